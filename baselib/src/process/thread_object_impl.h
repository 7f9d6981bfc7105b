// Internals of the worker thread object that the library's tests reach.
#pragma once

#include <baselib/export.h>

namespace kvo::process {

/// How long a worker object's destructor waits for its thread (15 s) before it shows the time-out
/// and goes on waiting. Sets the wait for a test and returns the one before.
BASELIB_TEST_API unsigned setThreadDestroyWaitForTest(unsigned ms);

} // namespace kvo::process

// Internals of the process hooks shared with the library's start-up and tests.
#pragma once

#include <baselib/export.h>

#include <cstdint>

namespace kvo::process {

/// Builds the single-instance mutex object (unnamed, not created) before start-up runs.
void buildProcessObjects();
/// The registered-message number of a name.
BASELIB_TEST_API unsigned registerMessage(const char* name);
/// Takes one message another instance sent to this one; false when none is waiting.
BASELIB_TEST_API bool receiveAppMessage(unsigned* msg, std::uint64_t* wp, std::int64_t* lp);

} // namespace kvo::process

// Where the debug trace's lines go, and the hook through which tests read them.
#pragma once

#include <pfxlib/export.h>

namespace tev {

/// Receives every finished trace line (NUL-terminated, code page 1251).
using TvTraceSink = void (*)(const char* line);

/// Installs a receiver of trace lines beside the debugger output (null removes it).
PFXLIB_TEST_API void tevSetTraceSink(TvTraceSink sink);

/// The start-up rule of the environment variable "pfxkit_debug": a value shorter than 32 characters
/// that reads as a non-zero number (automatic base) writes the trace's state line. Returns whether it did.
PFXLIB_TEST_API bool tevTraceStartFromEnvironment(const char* value);

/// Hands one finished line to the debugger output and the installed receiver.
void traceOutput(const char* line);

} // namespace tev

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

/// Mask bit of this library's lines in the journal's debug output.
constexpr int kTvTraceDebugMask = 0x4000;

/// Hands one finished line to the installed receiver and, once the library has started, to the
/// journal's debug output (a line written during the start waits for the first line after it).
void traceOutput(const char* line);

/// Marks the end of the library's start: lines may reach the journal's debug output from now on.
void tevTraceStarted();

} // namespace tev

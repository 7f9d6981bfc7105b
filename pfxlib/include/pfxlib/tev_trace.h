// Debug trace of the PKCS#12 library: one line per call, prefixed with the trace name and the
// writer's thread, for the debugger. It is on for the whole life of the library.
#pragma once

#include <pfxlib/export.h>

#include <cstdarg>

namespace tev {

/// Writes one trace line from an 8-bit printf format. Lines longer than the line buffer are cut.
PFXLIB_API void tevTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The same with an argument list.
PFXLIB_API void tevTraceV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
/// Writes the one state line "Setting new debug state: enabled (current state: enabled)".
PFXLIB_API void tevTraceEnable();
/// Sets the name that begins every line (null or empty: no name).
PFXLIB_API void tevSetTraceName(const char* name);

} // namespace tev

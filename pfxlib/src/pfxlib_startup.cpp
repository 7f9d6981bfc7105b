// Start-up of the library when it is loaded: the trace is named "pfxkit", and a non-zero number in
// the environment variable "pfxkit_debug" writes the trace's state line.
#include "trace_impl.h"

#include <pfxlib/tev_trace.h>

#include <cstdlib>
#include <cstring>

namespace tev {
namespace {

// Longer values are not numbers a user set on purpose; they write no state line. The number is read
// with automatic base: "0x" hexadecimal, a leading "0" octal, otherwise decimal.
constexpr std::size_t kDebugValueLimit = 32;

struct LibraryStart
{
    LibraryStart()
    {
        tevSetTraceName("pfxkit");
        tevTraceStartFromEnvironment(std::getenv("pfxkit_debug"));
        tevTraceStarted();
    }
};

const LibraryStart g_start;

} // namespace

bool tevTraceStartFromEnvironment(const char* value)
{
    if (value == nullptr || std::strlen(value) >= kDebugValueLimit || std::strtoul(value, nullptr, 0) == 0) {
        return false;
    }
    tevTraceEnable();
    return true;
}

} // namespace tev

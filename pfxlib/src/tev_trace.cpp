// Debug trace: lines "name:thread: text" for the debugger output. Linux has no channel for
// debugger texts, so a line reaches only a receiver installed by the library's tests; the lines
// are built exactly as elsewhere so that what a debugger would see stays one code path.
#include <pfxlib/tev_trace.h>

#include "trace_impl.h"

#include <platform/kernel_objects.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace tev {
namespace {

constexpr std::size_t kLineBuffer = 16384;
constexpr std::size_t kStateBuffer = 1024;
constexpr std::size_t kPrefixBuffer = 128;

std::atomic<TvTraceSink> g_sink{nullptr};

// The name is set once at library start; the lock only covers a later change by a caller.
std::mutex g_nameLock;
char g_name[64] = "";

std::string traceName()
{
    const std::lock_guard<std::mutex> lock(g_nameLock);
    return g_name;
}

} // namespace

void tevSetTraceSink(TvTraceSink sink)
{
    g_sink.store(sink);
}

void traceOutput(const char* line)
{
    if (const TvTraceSink sink = g_sink.load(); sink != nullptr) {
        sink(line);
    }
}

void tevSetTraceName(const char* name)
{
    const std::lock_guard<std::mutex> lock(g_nameLock);
    std::snprintf(g_name, sizeof g_name, "%s", name != nullptr ? name : "");
}

void tevTraceV(const char* format, va_list args)
{
    char line[kLineBuffer];
    int prefix = std::snprintf(line, sizeof line, "%s:%u: ", traceName().c_str(),
                               static_cast<unsigned>(kvo::platform::currentThreadId()));
    if (prefix < 0) {
        prefix = 0;
    }
    // Room for the text: the buffer less the prefix, the line feed and the terminator.
    const std::size_t textRoom = kLineBuffer - 3 - static_cast<std::size_t>(prefix);
    int n = 0;
    if (format != nullptr) {
        n = std::vsnprintf(line + prefix, textRoom + 1, format, args);
    }
    if (n < 0) {
        n = 0;
    }
    std::size_t end = static_cast<std::size_t>(prefix) + std::min(static_cast<std::size_t>(n), textRoom);
    line[end++] = '\n';
    line[end] = '\0';
    traceOutput(line);
}

void tevTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    tevTraceV(format, args);
    va_end(args);
}

void tevTraceEnable()
{
    const std::string name = traceName();
    char prefix[kPrefixBuffer] = "";
    if (!name.empty()) {
        std::snprintf(prefix, sizeof prefix, "%s:%u: ", name.c_str(),
                      static_cast<unsigned>(kvo::platform::currentThreadId()));
    }
    char line[kStateBuffer];
    std::snprintf(line, sizeof line, "%sSetting new debug state: %s (current state: %s)", prefix, "enabled",
                  "enabled");
    traceOutput(line);
}

} // namespace tev

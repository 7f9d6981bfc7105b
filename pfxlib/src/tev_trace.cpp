// Debug trace: lines "name:thread: text" for the debugger output. Linux has no channel for
// debugger texts: a line goes to the journal's debug output (the debug-log file and display of the
// service library, under its debug mask) when the process has the service library loaded, found
// by name at the first line so this library links nothing more, and to a receiver the tests set.
#include <pfxlib/tev_trace.h>

#include "trace_impl.h"

#include <platform/kernel_objects.h>
#include <platform/module_loader.h>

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

// The journal's debug output of the service library and the mask bit of this library's lines.
using DebugOutFn = void (*)(int mask, const char* format, ...);
constexpr const char* kDebugOutName = "csOutDbgText";

// Lines are routed only once the library has started: during its start the service library may
// not have started yet. A state line written then waits for the first line after start.
// Plain arrays and flags (constant-initialised): the library's start may write before the
// dynamic initialisation of this file has run.
std::atomic<bool> g_started{false};
std::mutex g_routeLock;
char g_pendingLine[1024] = "";
DebugOutFn g_debugOut = nullptr;
bool g_lookedUp = false;

// The debug output turns line feeds into blanks: a line's own end is left off.
void writeDebugLine(DebugOutFn out, const char* text)
{
    std::size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') {
        --n;
    }
    if (n > 0) {
        out(kTvTraceDebugMask, "%.*s", static_cast<int>(n), text);
    }
}

void toDebugOutput(const char* line)
{
    DebugOutFn out = nullptr;
    char pending[sizeof g_pendingLine];
    {
        const std::lock_guard<std::mutex> lock(g_routeLock);
        if (!g_lookedUp) {
            g_debugOut = reinterpret_cast<DebugOutFn>(kvo::platform::loadedSymbol(kDebugOutName));
            g_lookedUp = true;
        }
        out = g_debugOut;
        pending[0] = '\0';
        if (g_pendingLine[0] != '\0') {
            std::memcpy(pending, g_pendingLine, sizeof pending);
            g_pendingLine[0] = '\0';
        }
    }
    if (out != nullptr) {
        writeDebugLine(out, pending);
        writeDebugLine(out, line);
    }
}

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
    if (g_started.load()) {
        toDebugOutput(line);
    } else {
        const std::lock_guard<std::mutex> lock(g_routeLock);
        std::snprintf(g_pendingLine, sizeof g_pendingLine, "%s", line);
    }
}

void tevTraceStarted()
{
    g_started.store(true);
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

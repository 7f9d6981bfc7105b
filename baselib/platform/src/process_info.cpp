// The running process: its program file, loaded modules, heap statistics, standard error.
#include "platform/process_info.h"

#include <cstdio>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <unistd.h>

namespace kvo::platform {

std::string mainProgramPath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return {};
    }
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string moduleHandlePath(void* module)
{
    if (module == nullptr) {
        return mainProgramPath();
    }
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return {};
    }
    return map->l_name[0] != '\0' ? std::string(map->l_name) : mainProgramPath();
}

HeapCounters heapCounters() noexcept
{
    const struct mallinfo2 mi = ::mallinfo2();
    HeapCounters c;
    c.inUse = mi.uordblks + mi.hblkhd;
    c.mapped = mi.hblkhd;
    c.arena = mi.arena;
    c.freeTotal = mi.fordblks;
    c.freeSmall = mi.fsmblks;
    c.releasable = mi.keepcost;
    c.mappedBlocks = mi.hblks;
    return c;
}

void writeMessageBox(const char* caption, const char* text) noexcept
{
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    std::fflush(stderr);
}

} // namespace kvo::platform

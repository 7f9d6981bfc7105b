// The running process: its program file, loaded modules, heap statistics, standard error.
#include "platform/process_info.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kvo::platform {

// Reports on the running process and carries small messages between instances of the program.
// Module paths come from the loader, with /proc/self/exe serving for the main program.
// claimInstance binds a datagram socket and keeps it in the shared InstanceSocket, which
// receiveInstanceMessage polls, so nothing arrives before a successful claim. sendInstanceMessage
// needs no claim: it derives the same address from the name and uses a short-lived socket.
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
    // The loader lists the main program under an empty name, so its path is looked up instead.
    return map->l_name[0] != '\0' ? std::string(map->l_name) : mainProgramPath();
}

HeapCounters heapCounters() noexcept
{
    const struct mallinfo2 mi = ::mallinfo2();
    HeapCounters c;
    // uordblks leaves out the blocks malloc mapped separately, so hblkhd is added for the total in
    // use.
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

void raiseAbortIfHandled() noexcept
{
    struct sigaction current
    {
    };
    if (::sigaction(SIGABRT, nullptr, &current) != 0) {
        return;
    }
    // The default action would end the process, so the signal is raised only for an installed
    // handler; with SA_SIGINFO, sa_handler is not the valid member.
    const bool custom = (current.sa_flags & SA_SIGINFO) != 0 ||
                        (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (custom) {
        ::raise(SIGABRT);
    }
}

void terminateProcess(int code) noexcept
{
    ::_exit(code);
}

namespace {

// The single-instance name is an abstract local socket of the user: it vanishes with the process
// that holds it, so a crashed program never leaves a stale claim behind.
struct InstanceSocket
{
    std::mutex lock;
    int fd = -1;
};

InstanceSocket& instanceSocket()
{
    // Never destroyed, so calls during static destruction still find a live mutex.
    static InstanceSocket* s = new InstanceSocket;
    return *s;
}

socklen_t instanceAddress(const char* name, sockaddr_un* addr)
{
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    const std::string id = "kvo-instance." + std::to_string(::getuid()) + "." + (name != nullptr ? name : "");
    // A longer id is cut to fit after the leading zero byte, so names differing only past the cut
    // share an address.
    const std::size_t n = id.size() < sizeof addr->sun_path - 1 ? id.size() : sizeof addr->sun_path - 1;
    std::memcpy(addr->sun_path + 1, id.data(), n);
    // The length, not a terminator, ends an abstract name: user 1000 and "app" give a 21-byte id,
    // so 2 + 1 + 21 = 24.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

struct InstanceMessage
{
    std::uint32_t msg;
    std::uint64_t wp;
    std::int64_t lp;
};

} // namespace

int claimInstance(const char* name) noexcept
{
    InstanceSocket& s = instanceSocket();
    std::lock_guard<std::mutex> g(s.lock);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un addr;
    const socklen_t len = instanceAddress(name, &addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
        // Saved first because close may overwrite errno; a name already taken gives 0, other
        // failures -1.
        const int err = errno;
        ::close(fd);
        return err == EADDRINUSE ? 0 : -1;
    }
    // An earlier claim is released only once the new one holds.
    if (s.fd >= 0) {
        ::close(s.fd);
    }
    s.fd = fd;
    return 1;
}

bool sendInstanceMessage(const char* name, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) noexcept
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr;
    const socklen_t len = instanceAddress(name, &addr);
    const InstanceMessage m{msg, wp, lp};
    const bool sent =
        ::sendto(fd, &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                 len) == static_cast<ssize_t>(sizeof m);
    ::close(fd);
    return sent;
}

bool receiveInstanceMessage(std::uint32_t* msg, std::uint64_t* wp, std::int64_t* lp) noexcept
{
    InstanceSocket& s = instanceSocket();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.fd < 0) {
        return false;
    }
    InstanceMessage m{};
    // An empty queue or a datagram of another size leaves the outputs untouched.
    if (::recv(s.fd, &m, sizeof m, MSG_DONTWAIT) != static_cast<ssize_t>(sizeof m)) {
        return false;
    }
    *msg = m.msg;
    *wp = m.wp;
    *lp = m.lp;
    return true;
}

} // namespace kvo::platform

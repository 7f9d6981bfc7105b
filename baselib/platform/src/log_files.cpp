// Private log files in the user's own state folder.
#include "platform/log_files.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo::platform {
namespace {

bool makeDirs(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    std::size_t pos = 1;
    while (true) {
        pos = path.find('/', pos);
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (pos == std::string::npos) {
            break;
        }
        ++pos;
    }
    return isFolder(path.c_str());
}

} // namespace

const char* environmentValue(const char* name) noexcept
{
    return name != nullptr ? std::getenv(name) : nullptr;
}

StateDir userStateDir()
{
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr) {
            return {};
        }
        base = std::string(home) + "/.local/state";
    }
    StateDir out;
    const std::string dir = base + "/kvo";
    out.path = dir;
    if (!makeDirs(dir)) {
        return out;
    }
    // The folder may predate us, made by hand or by an older release with a wider mode: the daily
    // logs in it must not be listed or replaced by other users.
    struct stat sb
    {
    };
    if (::stat(dir.c_str(), &sb) != 0) {
        return out;
    }
    const unsigned mode = static_cast<unsigned>(sb.st_mode) & 07777u;
    if ((mode & 077u) != 0) {
        out.looseMode = mode;
        // Only the owner may change the mode; someone else's open folder is not ours to log in.
        if (sb.st_uid != ::geteuid() || ::chmod(dir.c_str(), 0700) != 0) {
            return out;
        }
        out.tightened = true;
    }
    out.usable = true;
    return out;
}

int openLogFile(const char* path) noexcept
{
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat sb
    {
    };
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool writeLogFile(int fd, const void* data, std::size_t n) noexcept
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void closeLogFile(int fd) noexcept
{
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace kvo::platform

// File handles over POSIX descriptors: share modes become flock locks, range locks are record locks.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo::platform {

namespace {

int notRegular(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : ENOTSUP;
}

} // namespace

int fileOpen(const char* name, const FileOpenMode& mode, int* err) noexcept
{
    int flags = O_CLOEXEC | (mode.readWrite ? O_RDWR : O_RDONLY);
    if (mode.create) {
        flags |= O_CREAT;
    }
    if (mode.mustCreate) {
        flags |= O_CREAT | O_EXCL;
    }
    if (mode.truncate && mode.readWrite) {
        flags |= O_TRUNC;
    }
    if (mode.regularOnly) {
        flags |= O_NONBLOCK | O_NOCTTY;
    }
    int fd;
    do {
        fd = ::open(name, flags, mode.ownerOnly ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (err != nullptr) {
            *err = errno;
        }
        return -1;
    }
    if (mode.regularOnly) {
        // The type is looked at on the open file, so nothing can be swapped in between; a regular
        // file then reads and writes as one opened without the flag.
        struct stat st
        {
        };
        int rc = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? notRegular(st.st_mode) : 0;
        if (rc == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            rc = errno;
        }
        if (rc != 0) {
            ::close(fd);
            if (err != nullptr) {
                *err = rc;
            }
            return -1;
        }
    }
    return fd;
}

int fileShareLock(int fd, bool exclusive) noexcept
{
    int rc;
    do {
        rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

namespace {

// A waiter's place in the queue of fileLockInTurn: a shared record lock on one byte of the file, at
// the offset of the moment it began waiting (nanoseconds of the monotonic clock, one clock for every
// process of the machine). Record locks and whole-file locks of one file are independent, so the
// places never stand in the way of the lock itself; a waiter that ends, however it ends, leaves its
// place with its descriptor.
int markPlace(int fd, long long place, short type) noexcept
{
    struct flock fl
    {
    };
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(place);
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// Whether another waiter took its place before `place`.
bool earlierWaiter(int fd, long long place) noexcept
{
    struct flock fl
    {
    };
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = static_cast<off_t>(place);
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Nanoseconds of the monotonic clock. Read here rather than through the time-zone module, which a
// module saving files would then carry with its fork handlers.
long long monotonicNs() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int fileLockInTurn(int fd, int waitMs) noexcept
{
    // How long the lock has to stay free while an earlier waiter does not take it before that waiter
    // counts as stopped: far longer than a waiter's longest pause between tries.
    constexpr long long kPassOverNs = 250'000'000;
    constexpr long kLongestPauseNs = 2'000'000;
    const long long start = monotonicNs();
    const long long deadline = start + static_cast<long long>(std::max(waitMs, 0)) * 1'000'000;
    const long long place = std::max(start, 1LL);
    // Without record locks on this file system the lock is still taken, only not in turn. A taker of
    // one try waits for nobody, so it takes no place and heeds none: a lock nobody holds is its, even
    // with waiters queued (it could never stay long enough to pass a stopped one over).
    const bool queued = waitMs > 0 && markPlace(fd, place, F_RDLCK) == 0;
    long long freeSince = -1;
    long pauseNs = 200'000;
    int rc = EWOULDBLOCK;
    for (;;) {
        const bool behind = queued && earlierWaiter(fd, place);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const long long now = monotonicNs();
            if (!behind || (freeSince >= 0 && now - freeSince >= kPassOverNs)) {
                rc = 0;
                break;
            }
            // Free, but an earlier waiter is due: it is left to that waiter.
            if (freeSince < 0) {
                freeSince = now;
            }
            ::flock(fd, LOCK_UN);
        } else if (errno == EWOULDBLOCK || errno == EINTR) {
            freeSince = -1;
        } else {
            rc = errno;
            break;
        }
        if (monotonicNs() >= deadline) {
            break;
        }
        const timespec pause{0, pauseNs};
        ::nanosleep(&pause, nullptr);
        pauseNs = std::min(pauseNs * 2, kLongestPauseNs);
    }
    if (queued) {
        markPlace(fd, place, F_UNLCK);
    }
    return rc;
}

bool fileStillAt(int fd, const char* name) noexcept
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &open) == 0 && ::stat(name, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool isShareConflict(int err) noexcept
{
    return err == EACCES || err == EAGAIN || err == EWOULDBLOCK || err == EBUSY;
}

long long fileRead(int fd, void* buf, std::size_t n, int* err) noexcept
{
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (err != nullptr) {
                *err = errno;
            }
            return done > 0 ? static_cast<long long>(done) : -1;
        }
        if (r == 0) {
            break;
        }
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(done);
}

long long fileWrite(int fd, const void* buf, std::size_t n, int* err) noexcept
{
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (err != nullptr) {
                *err = errno;
            }
            return done > 0 ? static_cast<long long>(done) : -1;
        }
        done += static_cast<std::size_t>(w);
    }
    return static_cast<long long>(done);
}

long long fileSeek(int fd, long long offset, int origin, int* err) noexcept
{
    const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    const off_t r = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (r < 0 && err != nullptr) {
        *err = errno;
    }
    return static_cast<long long>(r);
}

long long fileLength(int fd, int* err) noexcept
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        if (err != nullptr) {
            *err = errno;
        }
        return -1;
    }
    return static_cast<long long>(st.st_size);
}

int fileTruncate(int fd, long long length) noexcept
{
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int fileDup(int fd, int* err) noexcept
{
    const int d = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (d < 0 && err != nullptr) {
        *err = errno;
    }
    return d;
}

int fileSync(int fd) noexcept
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int fileClose(int fd) noexcept
{
    // The descriptor is gone even when close reports an interruption; never retry it.
    return ::close(fd) == 0 ? 0 : errno;
}

int fileSetTime(int fd, long long unixTime) noexcept
{
    struct timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(unixTime);
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    return ::futimens(fd, ts) == 0 ? 0 : errno;
}

namespace {

int rangeLock(int fd, short type, long long offset, long long length) noexcept
{
    struct flock fl
    {
    };
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    // Open-file-description locks belong to the handle, as the range locks of the handle layer do,
    // and are not dropped when some other descriptor of the same file is closed.
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// The longest name of one folder entry on the file systems in use.
constexpr std::size_t kMaxNameLength = 255;

// The process umask, read without changing it (changing it would race with other threads).
mode_t currentUmask() noexcept
{
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

} // namespace

int fileLockRange(int fd, long long offset, long long length) noexcept
{
    return rangeLock(fd, F_WRLCK, offset, length);
}

int fileUnlockRange(int fd, long long offset, long long length) noexcept
{
    return rangeLock(fd, F_UNLCK, offset, length);
}

namespace {

// The part of the target's name a temporary name keeps: all of it when the suffix still fits one
// folder entry, else as much as does.
std::string tempNameBase(const char* target, std::size_t suffixLength)
{
    std::string name(target);
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (name.size() - base + suffixLength > kMaxNameLength) {
        name.resize(base + (kMaxNameLength - suffixLength));
    }
    return name;
}

// The length of ".~" and eight hexadecimal digits.
constexpr std::size_t kTempSuffixLength = 10;

// The folder of a path ("." for a bare name).
} // namespace

int fileCreateTempBeside(const char* target, std::string* tempName, int* err, bool ownerOnly) noexcept
{
    try {
        struct stat st
        {
        };
        const bool targetExists = ::stat(target, &st) == 0;
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const unsigned salt = __atomic_add_fetch(&counter, 1u, __ATOMIC_RELAXED) * 2654435761u ^
                                  static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".~%08x", salt);
            // The suffix goes after as much of the target's own name as still fits one folder entry,
            // so a target whose name is near the longest allowed can be saved too.
            std::string name = tempNameBase(target, kTempSuffixLength);
            name += suffix;
            // Owner-only until the final permissions are set, so the new content is never readable
            // more widely than the target it replaces.
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST || errno == EINTR) {
                    continue;
                }
                if (err != nullptr) {
                    *err = errno;
                }
                return -1;
            }
            if (!ownerOnly) {
                ::fchmod(fd, targetExists ? (st.st_mode & 07777) : (0666 & ~currentUmask()));
            }
            *tempName = std::move(name);
            return fd;
        }
        if (err != nullptr) {
            *err = EEXIST;
        }
        return -1;
    } catch (...) {
        if (err != nullptr) {
            *err = ENOMEM;
        }
        return -1;
    }
}

int removeTempsBeside(const char* target) noexcept
{
    try {
        const std::string base = tempNameBase(target, kTempSuffixLength);
        const std::size_t slash = base.rfind('/');
        const std::string prefix = (slash == std::string::npos ? base : base.substr(slash + 1)) + ".~";
        const std::string folder = folderOfPath(base);
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            return 0;
        }
        int removed = 0;
        while (const dirent* e = ::readdir(dir)) {
            const std::size_t n = std::strlen(e->d_name);
            if (n != prefix.size() + 8 || std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) {
                continue;
            }
            bool hex = true;
            for (std::size_t i = prefix.size(); i < n && hex; ++i) {
                const char c = e->d_name[i];
                hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }
            if (!hex) {
                continue;
            }
            const std::string path = folder + "/" + e->d_name;
            struct stat st
            {
            };
            // Only plain files: a folder or link of that name is not a save's leftover.
            if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) {
                ++removed;
            }
        }
        ::closedir(dir);
        return removed;
    } catch (...) {
        return 0;
    }
}

std::string folderOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int folderLock(const char* target, int* err, int waitMs) noexcept
{
    try {
        const int fd = ::open(folderOfPath(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (err != nullptr) {
                *err = errno;
            }
            return -1;
        }
        const int rc = fileLockInTurn(fd, waitMs);
        if (rc != 0) {
            ::close(fd);
            if (err != nullptr) {
                *err = rc;
            }
            return -1;
        }
        return fd;
    } catch (...) {
        if (err != nullptr) {
            *err = ENOMEM;
        }
        return -1;
    }
}

int dirSync(const char* folder) noexcept
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

namespace {

FileStamp stampOf(const struct stat& st)
{
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.node = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return s;
}

} // namespace

int readRegularFile(const char* name, std::size_t maxSize, std::string* out, FileStamp* stamp) noexcept
{
    if (name == nullptr || out == nullptr) {
        return EINVAL;
    }
    // Only a regular file, opened without waiting (a FIFO would wait for a writer that may never
    // come); its size is then looked at on the open file, so nothing can be swapped in between.
    FileOpenMode mode;
    mode.regularOnly = true;
    int err = 0;
    const int fd = fileOpen(name, mode, &err);
    if (fd < 0) {
        return err;
    }
    try {
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0) {
            err = errno;
        } else if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
            err = EFBIG;
        } else {
            // One byte past the cap is asked for, so a file that grew after the look is caught too.
            std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
            std::size_t done = 0;
            for (;;) {
                if (done == text.size()) {
                    if (text.size() > maxSize) {
                        err = EFBIG;
                        break;
                    }
                    text.resize(std::min(maxSize + 1, std::max<std::size_t>(text.size() * 2, 4096)));
                }
                const std::size_t want = text.size() - done;
                const long long n = fileRead(fd, text.data() + done, want, &err);
                if (n < 0) {
                    break;
                }
                done += static_cast<std::size_t>(n);
                if (err != 0 || static_cast<std::size_t>(n) < want) {
                    break; // the end of the file, or a failure
                }
            }
            if (err == 0) {
                text.resize(done);
                *out = std::move(text);
                if (stamp != nullptr) {
                    *stamp = stampOf(st);
                }
            }
        }
    } catch (...) {
        err = ENOMEM;
    }
    ::close(fd);
    return err;
}

int fileStampOf(const char* name, FileStamp* stamp) noexcept
{
    struct stat st
    {
    };
    if (name == nullptr || stamp == nullptr) {
        return EINVAL;
    }
    if (::stat(name, &st) != 0) {
        return errno;
    }
    *stamp = stampOf(st);
    return 0;
}

std::string errorText(int err)
{
    char buf[256];
    buf[0] = '\0';
    // The GNU form returns the text, which may or may not be in buf.
    const char* t = ::strerror_r(err, buf, sizeof buf);
    return t != nullptr ? std::string(t) : std::string(buf);
}

} // namespace kvo::platform

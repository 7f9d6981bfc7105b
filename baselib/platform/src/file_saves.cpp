// Whole-file saves over a temporary file, fsync and rename, and the folder's save lock over flock.
#include "platform/file_saves.h"

#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kvo::platform {
namespace {

// Commits the content of a file that is no longer open here.
int syncByName(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return errno;
    }
    const int rc = fileSync(fd);
    ::close(fd);
    return rc;
}

} // namespace

int saveTargetOf(const char* name, std::string* target)
{
    if (name == nullptr || name[0] == '\0') {
        return ENOENT;
    }
    struct stat st
    {
    };
    // A name that is no link (or not there yet) is replaced itself; what lstat cannot tell, the save
    // reports when it fails.
    if (::lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) {
        *target = name;
        return 0;
    }
    char resolved[PATH_MAX];
    if (::realpath(name, resolved) == nullptr) {
        return errno != 0 ? errno : ENOENT;
    }
    *target = resolved;
    return 0;
}

AtomicSave::~AtomicSave()
{
    abandon();
}

AtomicSave::AtomicSave(AtomicSave&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::exchange(other.fd_, -1))
{
    other.temp_.clear();
}

AtomicSave& AtomicSave::operator=(AtomicSave&& other) noexcept
{
    if (this != &other) {
        abandon();
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        other.temp_.clear();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int AtomicSave::begin(const char* name, bool ownerOnly) noexcept
{
    try {
        abandon();
        std::string target;
        if (const int err = saveTargetOf(name, &target); err != 0) {
            return err;
        }
        std::string temp;
        int err = 0;
        const int fd = fileCreateTempBeside(target.c_str(), &temp, &err, ownerOnly);
        if (fd < 0) {
            return err != 0 ? err : EIO;
        }
        target_ = std::move(target);
        temp_ = std::move(temp);
        fd_ = fd;
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

int AtomicSave::releaseFd() noexcept
{
    return std::exchange(fd_, -1);
}

int AtomicSave::write(const void* data, std::size_t n) noexcept
{
    if (fd_ < 0) {
        return EBADF;
    }
    int err = 0;
    if (n != 0 && fileWrite(fd_, data, n, &err) != static_cast<long long>(n)) {
        return err != 0 ? err : EIO;
    }
    return 0;
}

int AtomicSave::commit() noexcept
{
    if (temp_.empty()) {
        return EBADF;
    }
    int err = 0;
    if (fd_ >= 0) {
        err = fileSync(fd_);
        const int closed = fileClose(std::exchange(fd_, -1));
        if (err == 0) {
            err = closed;
        }
    } else {
        err = syncByName(temp_);
    }
    if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        abandon();
        return err;
    }
    temp_.clear();
    try {
        dirSync(folderOfPath(target_).c_str());
    } catch (...) {
    }
    return 0;
}

void AtomicSave::abandon() noexcept
{
    if (fd_ >= 0) {
        fileClose(std::exchange(fd_, -1));
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

int saveWholeFile(const char* name, const void* data, std::size_t n, bool ownerOnly) noexcept
{
    AtomicSave save;
    int err = save.begin(name, ownerOnly);
    if (err == 0) {
        err = save.write(data, n);
    }
    return err == 0 ? save.commit() : err;
}

SaveLock::~SaveLock()
{
    if (fd_ >= 0) {
        // The lock belongs to the open folder, which a child forked meanwhile shares: closing only
        // this descriptor would leave the lock with the child for as long as it lives.
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

int SaveLock::take(const char* target, int waitMs) noexcept
{
    if (fd_ >= 0 || target == nullptr) {
        return 0;
    }
    // The folder, not the file: a save replaces the file by a rename, so a lock on the file's own node
    // would guard a node that is gone once the first saver is done; and a file not made yet has no
    // node at all.
    int err = 0;
    const int fd = folderLock(target, &err, waitMs);
    if (fd >= 0) {
        fd_ = fd;
        return 0;
    }
    // A folder that cannot be opened or locked is saved without the lock.
    return err == EWOULDBLOCK || err == ENOMEM ? err : 0;
}

int SaveLock::removeLeftovers(const char* target) const noexcept
{
    return fd_ >= 0 && target != nullptr ? removeTempsBeside(target) : 0;
}

} // namespace kvo::platform

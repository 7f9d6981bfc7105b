// Opening files by name with share-violation retries, the registry of open handles, handle
// operations and byte-range locks.
#include <baselib/file_handles.h>

#include "files_impl.h"

#include <platform/file_system.h>
#include <platform/files.h>
#include <platform/kernel_objects.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>

using namespace baselib_files;

namespace {

std::atomic<int> g_retries{40};
std::atomic<int> g_delayMs{200};
thread_local int t_lastError = 0;

// Every handle opened by name stays here until closeFile, so that what is left open can be closed
// at once; the registry closes what it still holds when the library unloads.
class HandleRegistry
{
public:
    ~HandleRegistry() { closeAll(); }

    void add(int h)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        handles_.insert(h);
    }
    /// Forgets h and tells whether it was registered.
    bool remove(int h)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return handles_.erase(h) != 0;
    }
    void closeAll()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const int h : handles_) {
            kvo::platform::fileClose(h);
        }
        handles_.clear();
    }

private:
    std::mutex mutex_;
    std::set<int> handles_;
};

HandleRegistry& registry()
{
    static HandleRegistry r;
    return r;
}

int remember(int err)
{
    t_lastError = err;
    return err;
}

// Opens with the flag word's access and share mode, retrying share conflicts when 0x08 is set. Every
// open takes its share lock: without 0x08 a shared one, tried once, so a file another holder keeps
// exclusively is refused rather than read or written under it. Truncation waits until the share lock
// is held, so an open that is refused never empties a file that another holder has locked.
// regularOnly: anything but a regular file is refused without waiting.
int openWithRetries(const char* name, int flags, bool create, bool truncate, const char* what,
                    bool regularOnly = false)
{
    const std::string osname = osName(name);
    const bool shareAware = (flags & kOpenShareAware) != 0;
    const bool exclusive = shareAware && (flags & kOpenExclusive) != 0;
    const int attempts = shareAware ? (g_retries.load() > 0 ? g_retries.load() : 1) : 1;

    kvo::platform::FileOpenMode mode;
    mode.readWrite = (flags & kOpenReadWrite) != 0 || create;
    mode.create = create;
    mode.regularOnly = regularOnly;

    int err = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        err = 0;
        int fd = kvo::platform::fileOpen(osname.c_str(), mode, &err);
        if (fd >= 0) {
            err = kvo::platform::fileShareLock(fd, exclusive);
            if (err != 0) {
                kvo::platform::fileClose(fd);
                fd = -1;
            }
        }
        if (fd >= 0 && truncate && mode.readWrite) {
            err = kvo::platform::fileTruncate(fd, 0);
            if (err != 0) {
                kvo::platform::fileClose(fd);
                fd = -1;
            }
        }
        if (fd >= 0) {
            registry().add(fd);
            return fd;
        }
        if (!(shareAware && attempt + 1 < attempts && kvo::platform::isShareConflict(err))) {
            break;
        }
        kvo::platform::sleepMs(g_delayMs.load());
    }
    remember(err);
    journalOs(err, "%s \"%s\". Системная ошибка %d: %s", what, name, err, osErrorText(err).c_str());
    return kErrOpen;
}

} // namespace

namespace baselib_files {

void setLastError(int err)
{
    t_lastError = err;
}

void registerHandle(int h)
{
    registry().add(h);
}

void forgetHandle(int h)
{
    registry().remove(h);
}

int openRegularFile(const char* name, int flags)
{
    if (name == nullptr) {
        return kErrNotFound;
    }
    if (!kvo::platform::pathExists(osName(name).c_str())) {
        remember(ENOENT);
        return kErrNotFound;
    }
    return openWithRetries(name, flags & ~(kOpenCreate | kOpenTruncate), false, false, "Открытие файла",
                           true);
}

} // namespace baselib_files

extern "C" {

int openFile(const char* name, int flags)
{
    if (name == nullptr) {
        return kErrNotFound;
    }
    if (!kvo::platform::pathExists(osName(name).c_str())) {
        if ((flags & (kOpenReadWrite | kOpenCreate)) != 0) {
            return createFile(name, flags);
        }
        remember(ENOENT);
        return kErrNotFound;
    }
    return openWithRetries(name, flags, false, (flags & kOpenTruncate) != 0, "Открытие файла");
}

int createFile(const char* name, int flags)
{
    if (name == nullptr) {
        return kErrOpen;
    }
    if ((flags & kOpenOverwrite) == 0 && kvo::platform::pathExists(osName(name).c_str())) {
        remember(EEXIST);
        return kErrExists;
    }
    return openWithRetries(name, flags, true, true, "Создание файла");
}

void closeFile(int handle)
{
    if (handle <= 0) {
        return;
    }
    // Only a handle this library opened and has not closed yet is closed. Any other number (closed
    // before, or never ours) may by now name a descriptor another part of the process owns: it is
    // left alone and reported as a close of a bad handle.
    const int err = registry().remove(handle) ? kvo::platform::fileClose(handle) : EBADF;
    if (err != 0) {
        remember(err);
        journalOs(err, "Закрытие файла. Системная ошибка %d: %s", err, osErrorText(err).c_str());
    }
}

void freePushedHandleList(void)
{
    registry().closeAll();
}

void setShareOpenAttemts(int count, int delayMs)
{
    g_retries = count;
    g_delayMs = delayMs;
}

int bxFileOpenRetries(void)
{
    return g_retries;
}

int bxFileOpenDelay(void)
{
    return g_delayMs;
}

int readFile(int h, void* buf, unsigned n)
{
    int err = 0;
    const long long r = kvo::platform::fileRead(h, buf, n, &err);
    if (r < 0) {
        remember(err);
        return -1;
    }
    return static_cast<int>(r);
}

int writeFile(int h, const void* buf, unsigned n)
{
    int err = 0;
    const long long w = kvo::platform::fileWrite(h, buf, n, &err);
    if (w < static_cast<long long>(n)) {
        remember(err);
    }
    return w < 0 ? -1 : static_cast<int>(w);
}

long seekFile(int h, long offset, int origin)
{
    int err = 0;
    const long long p = kvo::platform::fileSeek(h, offset, origin, &err);
    if (p < 0) {
        remember(err);
    }
    return static_cast<long>(p);
}

long filePos(int h)
{
    return seekFile(h, 0, 1);
}

long getFileLength(int h)
{
    int err = 0;
    const long long n = kvo::platform::fileLength(h, &err);
    if (n < 0) {
        remember(err);
    }
    return static_cast<long>(n);
}

int chFileSize(int h, long n)
{
    const int err = kvo::platform::fileTruncate(h, n);
    return err == 0 ? 0 : (remember(err), -1);
}

int dupHandle(int h)
{
    int err = 0;
    const int d = kvo::platform::fileDup(h, &err);
    if (d < 0) {
        remember(err);
    } else {
        registry().add(d); // so that closeFile can close the copy too
    }
    return d;
}

int getLastFError(void)
{
    return t_lastError;
}

int readFileCbk(void* h, void* buf, unsigned n)
{
    return readFile(static_cast<int>(reinterpret_cast<intptr_t>(h)), buf, n);
}

int writeFileCbk(void* h, const void* buf, unsigned n)
{
    return writeFile(static_cast<int>(reinterpret_cast<intptr_t>(h)), buf, n);
}

int lockFile(int h, long offset, long length)
{
    if (h <= 0) {
        return -1;
    }
    for (int attempt = 0; attempt < 6; ++attempt) {
        const int err = kvo::platform::fileLockRange(h, offset, length);
        if (err == 0) {
            return 0;
        }
        remember(err);
        if (kvo::platform::isShareConflict(err)) {
            kvo::platform::sleepMs(500);
        } else {
            journalOs(err, "Блокировка участка файла с %ld до %ld. %s", offset, length,
                      osErrorText(err).c_str());
        }
    }
    return kErrStaysLocked;
}

int unlockFile(int h, long offset, long length)
{
    if (h <= 0) {
        return -1;
    }
    const int err = kvo::platform::fileUnlockRange(h, offset, length);
    if (err == 0) {
        return 0;
    }
    remember(err);
    displayText(10, "Разблокировка участка файла с %ld до %ld. %s", offset, length, osErrorText(err).c_str());
    return kErrUnlock;
}

} // extern "C"

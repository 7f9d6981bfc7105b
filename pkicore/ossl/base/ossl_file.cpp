// Stream functions of the core's own run time: share-denied opens with retries, writes through a
// temporary file committed at close, and thin forms of the standard stream calls.
#include <pkicore/ossl/base/ossl_file.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <baselib/text_helpers.h>
#include <baselib/text_utf8.h>
#include <platform/file_saves.h>
#include <platform/file_system.h>
#include <platform/files.h>
#include <platform/kernel_objects.h>

#include "ossl_file_impl.h"

namespace kvo::ossl {

std::string osPath(const char* path)
{
    char* utf8 = nullptr;
    if (path == nullptr || *path == '\0' || utf8_encode(path, &utf8) != 0 || utf8 == nullptr) {
        return {};
    }
    std::string out(utf8);
    deleteString(utf8);
    return out;
}

} // namespace kvo::ossl

namespace {

using kvo::ossl::osPath;

constexpr int kOpenAttempts = 25;
constexpr int kRetryDelayMs = 20;

struct Mode
{
    char base = 0; // 'r', 'w' or 'a'
    bool plus = false;
    bool writes() const { return base != 'r' || plus; }
};

// The standard mode letters; 'b' and 't' change nothing here and other letters are refused.
bool parseMode(const char* text, Mode* mode)
{
    if (text == nullptr || (text[0] != 'r' && text[0] != 'w' && text[0] != 'a')) {
        return false;
    }
    mode->base = text[0];
    for (const char* p = text + 1; *p != '\0'; ++p) {
        if (*p == '+') {
            mode->plus = true;
        } else if (*p != 'b' && *p != 't') {
            return false;
        }
    }
    return true;
}

// A write in progress: the save behind the stream (its temporary file and the file it replaces), and
// the target's own descriptor that holds the share lock (-1 when the target did not exist).
struct Pending
{
    kvo::platform::AtomicSave save;
    int lockFd = -1;
};

std::mutex& pendingLock()
{
    static std::mutex m;
    return m;
}

std::map<std::FILE*, Pending>& pendingWrites()
{
    static std::map<std::FILE*, Pending> writes;
    return writes;
}

std::string errorText(int err)
{
    const std::string utf8 = kvo::platform::errorText(err);
    char* text = nullptr;
    if (utf8_decode(utf8.c_str(), &text) != 0 || text == nullptr) {
        return utf8;
    }
    std::string out(text);
    deleteString(text);
    return out;
}

// Copies what the target holds into the temporary file; 0 or the error number.
int copyContent(int from, int to)
{
    char block[65536];
    int err = 0;
    for (;;) {
        const long long got = kvo::platform::fileRead(from, block, sizeof block, &err);
        if (got < 0) {
            return err;
        }
        if (got == 0) {
            return 0;
        }
        if (kvo::platform::fileWrite(to, block, static_cast<std::size_t>(got), &err) != got) {
            return err != 0 ? err : EIO;
        }
        if (got < static_cast<long long>(sizeof block)) {
            return 0;
        }
    }
}

// A stream that only reads is read whole by the objects: only a regular file is opened, and without
// waiting, so a FIFO or a device in its place is refused at once.
std::FILE* openForReading(const std::string& name, int* err)
{
    kvo::platform::FileOpenMode mode;
    mode.regularOnly = true;
    const int fd = kvo::platform::fileOpen(name.c_str(), mode, err);
    if (fd < 0) {
        return nullptr;
    }
    *err = kvo::platform::fileShareLock(fd, true);
    std::FILE* f = *err == 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        if (*err == 0) {
            *err = errno;
        }
        kvo::platform::fileClose(fd);
    }
    return f;
}

// The stream over a temporary file beside the target, filled with the target's content for "a" and
// "r+", and registered for the commit at close. Through a symbolic link the file it leads to is the
// target (the link stays); a link that leads nowhere is refused.
std::FILE* openForWriting(const std::string& name, const Mode& mode, int* err)
{
    std::string target;
    if ((*err = kvo::platform::saveTargetOf(name.c_str(), &target)) != 0) {
        return nullptr;
    }
    kvo::platform::FileOpenMode existing;
    existing.readWrite = true;
    int lockFd = kvo::platform::fileOpen(target.c_str(), existing, err);
    if (lockFd < 0 && (*err != ENOENT || mode.base == 'r')) {
        return nullptr;
    }
    if (lockFd >= 0) {
        *err = kvo::platform::fileShareLock(lockFd, true);
        // A holder that replaced the file while this open waited for its lock leaves this lock on a
        // file that is gone: what it holds would be copied and saved over the holder's content. The
        // open is tried again on the file the name leads to now.
        if (*err == 0 && !kvo::platform::fileStillAt(lockFd, target.c_str())) {
            *err = EAGAIN;
        }
        if (*err != 0) {
            kvo::platform::fileClose(lockFd);
            return nullptr;
        }
    }
    Pending pending;
    pending.lockFd = lockFd;
    std::FILE* f = nullptr;
    *err = pending.save.begin(target.c_str());
    if (*err == 0) {
        const int fd = pending.save.fd();
        *err = lockFd >= 0 && mode.base != 'w' ? copyContent(lockFd, fd) : 0;
        int seekErr = 0;
        if (*err == 0 && kvo::platform::fileSeek(fd, 0, 0, &seekErr) < 0) {
            *err = seekErr;
        }
        const char* fdMode = mode.base == 'a' ? (mode.plus ? "a+b" : "ab") : mode.plus ? "r+b" : "wb";
        f = *err == 0 ? fdopen(fd, fdMode) : nullptr;
        if (f == nullptr && *err == 0) {
            *err = errno;
        }
    }
    if (f == nullptr) {
        if (lockFd >= 0) {
            kvo::platform::fileClose(lockFd);
        }
        return nullptr; // the save's end removes its temporary file
    }
    pending.save.releaseFd(); // the stream owns the descriptor now
    const std::lock_guard<std::mutex> lock(pendingLock());
    pendingWrites()[f] = std::move(pending);
    return f;
}

// Takes the stream's pending write out of the registry; false for a stream that writes in place.
bool takePending(std::FILE* f, Pending* out)
{
    const std::lock_guard<std::mutex> lock(pendingLock());
    auto it = pendingWrites().find(f);
    if (it == pendingWrites().end()) {
        return false;
    }
    *out = std::move(it->second);
    pendingWrites().erase(it);
    return true;
}

void journalOpenFailure(const char* path, const char* mode, int err)
{
    const bool creating = mode != nullptr && std::strchr(mode, '+') != nullptr;
    BX_HLogFmtText(static_cast<int>(bxl::osStatus(err)), "Ошибка %d %s файла \"%s\" : %s", err,
                   creating ? "создания" : "открытия", path != nullptr ? path : "", errorText(err).c_str());
}

bool badStream(const void* stream)
{
    if (stream == nullptr) {
        errno = EINVAL;
        return true;
    }
    return false;
}

} // namespace

extern "C" {

std::FILE* _ossl_fopen(const char* path, const char* mode)
{
    Mode m;
    const std::string name = osPath(path);
    if (name.empty() || !parseMode(mode, &m)) {
        journalOpenFailure(path, mode, EINVAL);
        errno = EINVAL;
        return nullptr;
    }
    int err = 0;
    for (int attempt = 1;; ++attempt) {
        std::FILE* f = m.writes() ? openForWriting(name, m, &err) : openForReading(name, &err);
        if (f != nullptr) {
            return f;
        }
        if (!kvo::platform::isShareConflict(err) || attempt >= kOpenAttempts) {
            break;
        }
        kvo::platform::sleepMs(kRetryDelayMs);
    }
    journalOpenFailure(path, mode, err);
    errno = err;
    return nullptr;
}

int _ossl_fclose(std::FILE* stream)
{
    if (badStream(stream)) {
        return EOF;
    }
    Pending pending;
    if (!takePending(stream, &pending)) {
        return std::fclose(stream);
    }
    // The new content replaces the target only when every byte reached the device.
    int err = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
        err = errno != 0 ? errno : EIO;
    }
    if (std::fclose(stream) != 0 && err == 0) {
        err = errno != 0 ? errno : EIO;
    }
    if (err == 0) {
        err = pending.save.commit();
    } else {
        pending.save.abandon();
    }
    if (pending.lockFd >= 0) {
        kvo::platform::fileClose(pending.lockFd);
    }
    if (err != 0) {
        errno = err;
        return EOF;
    }
    return 0;
}

std::FILE* _ossl_freopen(const char* path, const char* mode, std::FILE* stream)
{
    if (badStream(stream) || path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (stream == stdin || stream == stdout || stream == stderr) {
        const std::string name = osPath(path);
        return name.empty() ? nullptr : std::freopen(name.c_str(), mode, stream);
    }
    _ossl_fclose(stream);
    return _ossl_fopen(path, mode);
}

int _ossl_fflush(std::FILE* stream)
{
    return badStream(stream) ? EOF : std::fflush(stream);
}

int _ossl_fgetc(std::FILE* stream)
{
    return badStream(stream) ? EOF : std::fgetc(stream);
}

int _ossl_fgetpos(std::FILE* stream, std::fpos_t* pos)
{
    return badStream(stream) || badStream(pos) ? -1 : std::fgetpos(stream, pos);
}

char* _ossl_fgets(char* buf, int n, std::FILE* stream)
{
    return badStream(stream) || badStream(buf) || n <= 0 ? nullptr : std::fgets(buf, n, stream);
}

int _ossl_fputc(int c, std::FILE* stream)
{
    return badStream(stream) ? EOF : std::fputc(c, stream);
}

int _ossl_fputs(const char* text, std::FILE* stream)
{
    return badStream(stream) || badStream(text) ? EOF : std::fputs(text, stream);
}

std::size_t _ossl_fread(void* buf, std::size_t size, std::size_t count, std::FILE* stream)
{
    return badStream(stream) || badStream(buf) ? 0 : std::fread(buf, size, count, stream);
}

int _ossl_fseek(std::FILE* stream, long offset, int origin)
{
    return badStream(stream) ? -1 : std::fseek(stream, offset, origin);
}

int _ossl_fsetpos(std::FILE* stream, const std::fpos_t* pos)
{
    return badStream(stream) || badStream(pos) ? -1 : std::fsetpos(stream, pos);
}

long _ossl_ftell(std::FILE* stream)
{
    return badStream(stream) ? -1 : std::ftell(stream);
}

std::size_t _ossl_fwrite(const void* buf, std::size_t size, std::size_t count, std::FILE* stream)
{
    return badStream(stream) || badStream(buf) ? 0 : std::fwrite(buf, size, count, stream);
}

void _ossl_rewind(std::FILE* stream)
{
    if (!badStream(stream)) {
        std::rewind(stream);
    }
}

long _ossl_filelength(std::FILE* stream)
{
    if (badStream(stream)) {
        return -1;
    }
    const long pos = std::ftell(stream);
    if (pos < 0 || std::fseek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const long length = std::ftell(stream);
    if (std::fseek(stream, pos, SEEK_SET) != 0) {
        return -1;
    }
    return length;
}

std::FILE* getSTDFile(int n)
{
    switch (n) {
    case 0:
        return stdin;
    case 1:
        return stdout;
    case 2:
        return stderr;
    default:
        return nullptr;
    }
}

} // extern "C"

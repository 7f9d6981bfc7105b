// The container file on disk: reads and atomic writes under the folder's save lock, stale
// temporary copies, and the stamp of what this container last read or wrote.
#include "container_file_impl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include <openssl/evp.h>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/file_handles.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <baselib/text_helpers.h>
#include <pkiapi/kvo_status.h>
#include <platform/file_saves.h>
#include <platform/file_system.h>
#include <platform/files.h>

#include "../ossl/base/ossl_file_impl.h"

namespace kvo::keys {
namespace {

using FileStamp = TCBaseUserKeysContext::FileStamp;

KvoStatus fileError(int e)
{
    return KVO_E_FILE_WRITE_BASE | (static_cast<uint32_t>(-e) & 0xFFFFFu);
}

// The name as the file system takes it (UTF-8), through a symbolic link to the file it names (a
// save replaces that file and keeps the link); empty when it cannot be converted or is a link that
// leads nowhere.
std::string osPath(const char* path)
{
    const std::string name = kvo::ossl::osPath(path);
    if (name.empty()) {
        return {};
    }
    std::string target;
    return kvo::platform::saveTargetOf(name.c_str(), &target) == 0 ? target : std::string();
}

void digestOf(const void* data, std::size_t n, uint8_t* out)
{
    unsigned length = 0;
    if (EVP_Digest(data, n, out, &length, EVP_sha256(), nullptr) != 1) {
        std::memset(out, 0, FileStamp::kDigestSize);
    }
}

// The one spelling of a file for the stamp, the target of osPath (the links of its own name
// resolved): the identity of its folder (device and inode, however the folder is reached: "./",
// "..", "//", a link, relative or absolute) and its name there. Not the file's own inode: a save by
// any program puts a new file in its place. The absolute path when the folder cannot be reached.
std::string stampKey(const std::string& target)
{
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string entry = slash == std::string::npos ? target : target.substr(slash + 1);
    kvo::platform::FileInfo info;
    if (!entry.empty() && entry != "." && entry != ".." && kvo::platform::fileInfo(folder.c_str(), &info) &&
        info.isDir) {
        return std::to_string(info.device) + ':' + std::to_string(info.inode) + '/' + entry;
    }
    const std::string absolute = kvo::platform::absolutePath(target.c_str());
    return absolute.empty() ? target : absolute;
}

void recordStamp(FileStamp& stamp, const std::string& target, const void* data, std::size_t n)
{
    stamp.path = stampKey(target).c_str();
    digestOf(data, n, stamp.digest);
    stamp.known = true;
}

// The folder's save lock (the platform's SaveLock), held until destroyed. Every container read and
// save takes it, so while it is held no save of a file of the folder is under way in any process. A
// folder that cannot be opened (no read permission) is used without the lock.
class FolderLock
{
public:
    // 0, or a file error when other holders keep it for as long as the file layer's retries would
    // wait. The wait is taken in turn with the other waiters of the folder, so a saver that takes the
    // lock again the moment it lets go never keeps this one out.
    KvoStatus take(const std::string& target, const char* name)
    {
        const long long attempts = bxFileOpenRetries() > 0 ? bxFileOpenRetries() : 1;
        const long long waitMs = (attempts - 1) * std::max(bxFileOpenDelay(), 0);
        const int err = lock_.take(target.c_str(), static_cast<int>(std::min<long long>(waitMs, INT_MAX)));
        if (err != EWOULDBLOCK) {
            return 0;
        }
        csHLogFmtText(static_cast<int>(bxl::osStatus(err)),
                      "Файл контейнера \"%s\" сохраняется другой программой", name);
        return fileError(bxl::kFileLock);
    }
    // Deletes the copies unfinished saves of target left, when the lock is held.
    void removeLeftovers(const std::string& target) const { lock_.removeLeftovers(target.c_str()); }

private:
    kvo::platform::SaveLock lock_;
};

// The bytes of the file now; false when it does not exist or cannot be read whole.
bool currentBytes(const std::string& target, std::string& out)
{
    int err = 0;
    const int fd = kvo::platform::fileOpen(target.c_str(), kvo::platform::FileOpenMode{}, &err);
    if (fd < 0) {
        return false;
    }
    const long long length = kvo::platform::fileLength(fd, &err);
    bool ok = length >= 0;
    if (ok) {
        out.resize(static_cast<std::size_t>(length));
        ok = length == 0 || kvo::platform::fileRead(fd, out.data(), out.size(), &err) == length;
    }
    kvo::platform::fileClose(fd);
    return ok;
}

// True when the file at target is not what stamp recorded for it: saved by another program since.
// A file gone since counts as unchanged (the save puts it back).
bool changedSince(const FileStamp& stamp, const std::string& target)
{
    if (!stamp.known || stampKey(target) != stamp.path.c_str() ||
        !kvo::platform::pathExists(target.c_str())) {
        return false;
    }
    std::string bytes;
    if (!currentBytes(target, bytes)) {
        return true;
    }
    uint8_t now[FileStamp::kDigestSize];
    digestOf(bytes.data(), bytes.size(), now);
    return std::memcmp(now, stamp.digest, sizeof now) != 0;
}

void journalOs(int err, const char* what, const char* name)
{
    csHLogFmtText(static_cast<int>(bxl::osStatus(err)), "%s \"%s\". Системная ошибка %d", what, name, err);
}

} // namespace

KvoStatus readContainerFile(const char* path, TCMemoryIOStream& stream, FileStamp& stamp)
{
    stamp.known = false;
    const std::string target = osPath(path);
    FolderLock lock;
    if (!target.empty()) {
        const KvoStatus st = lock.take(target, path);
        if (st != 0) {
            return st;
        }
        lock.removeLeftovers(target);
    }
    const int r = stream.loadFromFile(path);
    if (r < 0) {
        return fileError(r);
    }
    recordStamp(stamp, target, stream.bufferPtr(), stream.length());
    return 0;
}

KvoStatus writeContainerFile(const char* path, TCMemoryIOStream& stream, FileStamp& stamp)
{
    const std::string target = osPath(path);
    if (target.empty()) {
        return fileError(bxl::kFileOpen);
    }
    FolderLock lock;
    KvoStatus st = lock.take(target, path);
    if (st != 0) {
        return st;
    }
    if (changedSince(stamp, target)) {
        csHLogFmtText(static_cast<int>(KVO_E_UPDATE_CONFLICT),
                      "Файл контейнера \"%s\" сохранен другой программой после его чтения: сохранение "
                      "отменено, загрузите контейнер заново",
                      path);
        return KVO_E_UPDATE_CONFLICT;
    }
    // A file its owner made read-only is not replaced behind his back.
    if (kvo::platform::pathExists(target.c_str()) && !kvo::platform::isWritable(target.c_str())) {
        journalOs(EACCES, "Открытие файла", path);
        return fileError(bxl::kFileOpen);
    }
    lock.removeLeftovers(target);

    kvo::platform::AtomicSave save;
    int err = save.begin(target.c_str(), true);
    if (err != 0) {
        journalOs(err, "Создание файла", path);
        return fileError(bxl::kFileOpen);
    }
    const unsigned n = stream.length();
    if ((err = save.write(stream.bufferPtr(), n)) != 0 || (err = save.commit()) != 0) {
        journalOs(err, "Запись файла", path);
        return fileError(bxl::kDataWrite);
    }
    recordStamp(stamp, target, stream.bufferPtr(), n);
    return 0;
}

} // namespace kvo::keys

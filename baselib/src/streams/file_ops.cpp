// Whole-file operations: read, write, CRC of a range, copy, move, back up and file times.
#include <baselib/file_ops.h>

#include "files_impl.h"

#include <baselib/crc32.h>
#include <baselib/file_handles.h>
#include <baselib/path_buffers.h>

#include <platform/file_system.h>
#include <platform/files.h>
#include <platform/process_info.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

using namespace baselib_files;

namespace {

constexpr unsigned kCopyBlock = 256 * 1024;
constexpr unsigned kCrcBlock = 1024;

// Closes a handle of the file layer when the scope ends, on every path.
class FileGuard
{
public:
    explicit FileGuard(int h) : h_(h) {}
    ~FileGuard() { closeFile(h_); }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;
    int get() const { return h_; }

private:
    int h_;
};

// The folder part of a name ("." for a bare name), as the file system takes it.
std::string folderPart(const std::string& name)
{
    std::string dir(name.size() + 1, '\0');
    extractDirectory(name.c_str(), dir.data());
    dir.resize(std::char_traits<char>::length(dir.c_str()));
    return osName(dir.empty() ? "." : dir.c_str());
}

// True when both names are one entry of one folder (however the folder is spelled): deleting one
// deletes the other. Two links to one file are two entries.
bool sameEntry(const std::string& a, const std::string& b)
{
    std::string nameA(a.size() + 1, '\0');
    std::string nameB(b.size() + 1, '\0');
    extractFileName(a.c_str(), nameA.data());
    extractFileName(b.c_str(), nameB.data());
    return std::string(nameA.c_str()) == nameB.c_str() &&
           kvo::platform::sameFile(folderPart(a).c_str(), folderPart(b).c_str());
}

// True when the name is a symbolic link whose chain ends at the entry `other` itself (not at a link
// there): deleting that entry deletes the file the name leads to.
bool linkEndsAt(const std::string& name, const std::string& other)
{
    kvo::platform::FileInfo self;
    kvo::platform::FileInfo entry;
    const std::string n = osName(name.c_str());
    const std::string o = osName(other.c_str());
    return kvo::platform::fileInfo(n.c_str(), &self, false) && self.isLink &&
           kvo::platform::fileInfo(o.c_str(), &entry, false) && !entry.isLink &&
           kvo::platform::sameFile(n.c_str(), o.c_str());
}

} // namespace

extern "C" {

int readBuff(const char* name, void* buf, int n)
{
    const int h = openRegularFile(name, kFlagsRead);
    if (h < 0) {
        return h;
    }
    const FileGuard guard(h);
    if (n < 0) {
        return kErrShortRead;
    }
    return readFile(h, buf, static_cast<unsigned>(n)) == n ? 0 : kErrShortRead;
}

void* readFileBuff(const char* name, int* len)
{
    const int h = openRegularFile(name, kFlagsRead);
    if (h < 0) {
        return nullptr;
    }
    const FileGuard guard(h);
    const long size = getFileLength(h);
    if (size < 0 || size > 0x7FFFFFFF) {
        return nullptr;
    }
    // One byte more than the file so that an empty file still gives a block to free.
    void* block = std::malloc(static_cast<size_t>(size) + 1);
    if (block == nullptr) {
        return nullptr;
    }
    if (readFile(h, block, static_cast<unsigned>(size)) != size) {
        std::free(block);
        return nullptr;
    }
    if (len != nullptr) {
        *len = static_cast<int>(size);
    }
    return block;
}

int writeBuff(const char* name, const void* buf, int n)
{
    if (n < 0) {
        return kErrShortWrite;
    }
    return saveFileAtomic(name, kFlagsReadWriteExclusive, [&](int h) {
        return writeFile(h, buf, static_cast<unsigned>(n)) == n ? 0 : kErrShortWrite;
    });
}

uint32_t countFileCRC(const char* name, long from, long to)
{
    const int h = openRegularFile(name, kFlagsRead);
    if (h < 0) {
        return 0;
    }
    const FileGuard guard(h);
    const long end = to > 0 ? to : getFileLength(h) + to;
    if (from < 0 || from >= end || seekFile(h, from, 0) != from) {
        return 0;
    }
    uint8_t block[kCrcBlock];
    uint32_t crc = 0;
    for (long left = end - from; left > 0;) {
        const unsigned want = left > static_cast<long>(kCrcBlock) ? kCrcBlock : static_cast<unsigned>(left);
        if (readFile(h, block, want) != static_cast<int>(want)) {
            break;
        }
        crc = zCrc32c(block, want, crc);
        left -= want;
    }
    return crc;
}

int copyFileEx(const char* src, const char* dst, int srcFlags, int dstFlags)
{
    if (src == nullptr || dst == nullptr) {
        return kErrNotFound;
    }
    // One file under two spellings (links, "./", case-folding file systems) would be emptied by the
    // copy before it is read; it is refused before anything is opened.
    const std::string s = osName(src);
    const std::string d = osName(dst);
    if (s == d || kvo::platform::sameFile(s.c_str(), d.c_str())) {
        return kErrSameFile;
    }
    const int hs = openRegularFile(src, srcFlags != 0 ? srcFlags : kFlagsReadExclusive);
    if (hs < 0) {
        return hs;
    }
    const FileGuard srcGuard(hs);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyBlock]);
    if (!buffer) {
        return kErrShortRead;
    }
    const long length = getFileLength(hs);
    return saveFileAtomic(dst, dstFlags != 0 ? dstFlags : kFlagsReadWriteExclusive, [&](int hd) {
        for (long left = length; left > 0;) {
            const unsigned want =
                left > static_cast<long>(kCopyBlock) ? kCopyBlock : static_cast<unsigned>(left);
            if (readFile(hs, buffer.get(), want) != static_cast<int>(want)) {
                return kErrShortRead;
            }
            if (writeFile(hd, buffer.get(), want) != static_cast<int>(want)) {
                return kErrShortWrite;
            }
            left -= want;
        }
        return 0;
    });
}

int copyFile(const char* src, const char* dst)
{
    return copyFileEx(src, dst, 0, 0);
}

int moveFile(const char* src, const char* dst)
{
    const int rc = copyFile(src, dst);
    if (rc == 0) {
        kvo::platform::removeFile(osName(src).c_str());
    }
    return rc;
}

int moveFileTo(const char* src, const char* dstFolder)
{
    if (src == nullptr || dstFolder == nullptr) {
        return kErrNotFound;
    }
    const std::string s = src;
    std::string fileName(s.size() + 1, '\0');
    extractFileName(s.c_str(), fileName.data());
    std::string target(std::string(dstFolder).size() + s.size() + 2, '\0');
    createFullName(target.data(), dstFolder, fileName.c_str());
    return moveFile(src, target.c_str());
}

int backupFile(const char* name, const char* newName, int maxNum)
{
    if (name == nullptr || !kvo::platform::pathExists(osName(name).c_str())) {
        return 0;
    }
    const std::string n = name;
    std::string root(n.size() + 1, '\0'), dir(n.size() + 1, '\0'), base(n.size() + 1, '\0'),
        ext(n.size() + 1, '\0');
    splitUncPath(n.c_str(), root.data(), dir.data(), base.data(), ext.data());
    root.resize(std::char_traits<char>::length(root.c_str()));
    dir.resize(std::char_traits<char>::length(dir.c_str()));
    base.resize(std::char_traits<char>::length(base.c_str()));
    ext.resize(std::char_traits<char>::length(ext.c_str()));

    if (newName == nullptr && maxNum < 0) {
        if (ext.empty()) {
            ext = ".~";
        } else if (ext.size() == 2) {
            ext += '~';
        } else if (ext.size() > 2) {
            ext[1] = '~';
        }
    }
    std::string target = root + dir + (newName != nullptr ? std::string(newName) : base) + ext;
    if (maxNum >= 0) {
        bool found = false;
        for (int i = 0; i <= maxNum; ++i) {
            const std::string probe = target + ".~" + std::to_string(i);
            if (!kvo::platform::pathExists(osName(probe.c_str()).c_str())) {
                target = probe;
                found = true;
                break;
            }
        }
        if (!found) {
            return -1;
        }
    } else {
        // A backup's name can work out to the file's own name (a backup of a backup, a name ending in
        // a dot, a new name equal to the base name): the "older backup" is then the file itself, and
        // nothing is deleted. No backup can be made.
        if (sameEntry(n, target)) {
            return -1;
        }
        // A symbolic link to its own backup name: deleting the "older backup" would delete the file
        // the link leads to and leave the link pointing at itself.
        if (linkEndsAt(n, target)) {
            return -1;
        }
        kvo::platform::removeFile(osName(target.c_str()).c_str());
    }
    const int err = kvo::platform::renameFile(osName(name).c_str(), osName(target.c_str()).c_str());
    if (err != 0) {
        kvo::platform::writeMessageBox("Error", kvo::platform::errorText(err).c_str());
        return -1;
    }
    return 0;
}

bool setFileDateTime(int h, long t)
{
    if (h <= 0) {
        return false;
    }
    // The DOS time keeps seconds in two-second units; local offsets are whole minutes, so dropping the
    // odd second of the time_t drops it from the local time as well.
    const long even = t - (((t % 2) + 2) % 2);
    return kvo::platform::fileSetTime(h, even) == 0;
}

bool fileExists(const char* name)
{
    return name != nullptr && kvo::platform::pathExists(osName(name).c_str());
}

bool dirExists(const char* name)
{
    return name != nullptr && kvo::platform::isFolder(osName(name).c_str());
}

} // extern "C"

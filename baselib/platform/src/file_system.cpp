// Names in the file system over POSIX stat, rename, unlink, mkdir and statvfs.
#include "platform/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kvo::platform {

// With `follow` false, lstat describes a link itself, the only way `isLink` can come out true;
// with `follow` true, stat describes what the link leads to. On failure `out` is left untouched.
bool fileInfo(const char* name, FileInfo* out, bool follow) noexcept
{
    struct stat st {};
    if ((follow ? ::stat(name, &st) : ::lstat(name, &st)) != 0) {
        return false;
    }
    out->isDir = S_ISDIR(st.st_mode);
    out->isLink = S_ISLNK(st.st_mode);
    // Judged by the owner's write bit alone, whoever the caller is: mode 0464 counts as read-only
    // although the group may write.
    out->readOnly = (st.st_mode & S_IWUSR) == 0;
    out->device = static_cast<std::uint64_t>(st.st_dev);
    out->inode = static_cast<std::uint64_t>(st.st_ino);
    out->size = static_cast<std::int64_t>(st.st_size);
    out->accessed = static_cast<std::int64_t>(st.st_atime);
    out->written = static_cast<std::int64_t>(st.st_mtime);
    out->changed = static_cast<std::int64_t>(st.st_ctime);
    return true;
}

// A link whose target is gone counts as absent, since stat follows links, and so does a name stat
// cannot reach for another reason.
bool pathExists(const char* name) noexcept
{
    struct stat st {};
    return ::stat(name, &st) == 0;
}

bool isFolder(const char* name) noexcept
{
    struct stat st {};
    return ::stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// Inode numbers are unique only within one device, so both are compared. Hard links and links to
// one file count as the same; a name that cannot be looked up equals nothing, not even itself.
bool sameFile(const char* a, const char* b) noexcept
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isWritable(const char* name) noexcept
{
    return ::access(name, W_OK) == 0;
}

int removeFile(const char* name) noexcept
{
    return ::unlink(name) == 0 ? 0 : errno;
}

int renameFile(const char* from, const char* to) noexcept
{
    return ::rename(from, to) == 0 ? 0 : errno;
}

int makeDir(const char* name) noexcept
{
    return ::mkdir(name, 0777) == 0 ? 0 : errno;
}

int removeDir(const char* name) noexcept
{
    return ::rmdir(name) == 0 ? 0 : errno;
}

int setWritable(const char* name, bool writable) noexcept
{
    struct stat st {};
    if (::stat(name, &st) != 0) {
        return errno;
    }
    // Taking write access away clears all three write bits, but giving it sets only the owner's,
    // so 0666 goes to 0444 and comes back as 0644.
    const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~static_cast<mode_t>(0222));
    return ::chmod(name, mode & 07777) == 0 ? 0 : errno;
}

std::int64_t freeSpace(const char* path) noexcept
{
    struct statvfs vs {};
    if (::statvfs(path, &vs) != 0) {
        return -1;
    }
    // `f_bavail` counts blocks open to unprivileged users, in units of `f_frsize`.
    return static_cast<std::int64_t>(vs.f_bavail) * static_cast<std::int64_t>(vs.f_frsize);
}

std::string currentDir()
{
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

// Resolves only when the last part of the path is a link; a plain file reached through a linked
// folder keeps its path as given. A dangling link makes realpath fail and also comes back
// unchanged.
std::string resolvedPath(const char* path)
{
    struct stat st {};
    if (path == nullptr || ::lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path != nullptr ? std::string(path) : std::string();
    }
    char buf[PATH_MAX];
    return ::realpath(path, buf) != nullptr ? std::string(buf) : std::string(path);
}

std::string absolutePath(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return currentDir();
    }
    if (path[0] == '/') {
        return path;
    }
    const std::string cwd = currentDir();
    if (cwd.empty()) {
        return {};
    }
    // A current folder of "/" already ends in the separator. Parts such as ".." are kept, not
    // folded.
    return cwd == "/" ? "/" + std::string(path) : cwd + "/" + path;
}

} // namespace kvo::platform

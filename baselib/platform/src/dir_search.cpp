// Folder listing over opendir/readdir with lstat: links are reported, not followed, so a scan cannot
// loop through a link to a parent or leave the tree it was asked for.
#include "platform/dir_search.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kvo::platform {

bool listDir(const char* folder, std::vector<DirEntry>* out)
{
    DIR* d = ::opendir(folder);
    if (d == nullptr) {
        return false;
    }
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        DirEntry de;
        de.name = e->d_name;
        de.isDir = S_ISDIR(st.st_mode);
        de.isLink = S_ISLNK(st.st_mode);
        de.readOnly = (st.st_mode & S_IWUSR) == 0;
        de.size = static_cast<std::int64_t>(st.st_size);
        de.accessed = static_cast<std::int64_t>(st.st_atime);
        de.written = static_cast<std::int64_t>(st.st_mtime);
        de.changed = static_cast<std::int64_t>(st.st_ctime);
        out->push_back(std::move(de));
    }
    ::closedir(d);
    return true;
}

bool matchMask(const char* mask, const char* name) noexcept
{
    // "*.*" is the conventional "everything", also for names without a dot.
    if (std::strcmp(mask, "*.*") == 0 || std::strcmp(mask, "*") == 0) {
        return true;
    }
    const char* starMask = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        if (*mask == '*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == '?' || *mask == *name) {
            ++mask;
            ++name;
        } else if (starMask != nullptr) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == '*') {
        ++mask;
    }
    return *mask == '\0';
}

} // namespace kvo::platform

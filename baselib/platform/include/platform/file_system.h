// Names in the file system: existence, identity, attributes, renames, deletions, folders and free space.
// Names are UTF-8 here; callers convert their texts before calling.
#pragma once

#include <cstdint>
#include <string>

namespace kvo::platform {

/// What the file system knows of a name (symbolic links are not followed).
struct FileInfo {
    bool isDir = false;
    bool isLink = false;
    bool readOnly = false;   ///< no write permission for its owner
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t accessed = -1; ///< seconds since 1970
    std::int64_t written = -1;
    std::int64_t changed = -1;  ///< status change, the nearest the platform has to a creation time
};

/// Facts about a name, following symbolic links when `follow`. False when the name does not exist.
bool fileInfo(const char* name, FileInfo* out, bool follow = true) noexcept;
/// True when the name exists (file, folder or anything else).
bool pathExists(const char* name) noexcept;
/// True when the name is a folder.
bool isFolder(const char* name) noexcept;
/// True when both names lead to the same file (same device and inode, however spelled).
bool sameFile(const char* a, const char* b) noexcept;
/// True when the calling process may write the existing file.
bool isWritable(const char* name) noexcept;

/// Deletes a file (not a folder). 0 or the error number.
int removeFile(const char* name) noexcept;
/// Renames, replacing an existing target atomically. 0 or the error number.
int renameFile(const char* from, const char* to) noexcept;
/// Creates one folder level (mode 0777 less the umask). 0 or the error number.
int makeDir(const char* name) noexcept;
/// Removes an empty folder. 0 or the error number.
int removeDir(const char* name) noexcept;
/// Adds (writable) or removes (read-only) the owner's write permission. 0 or the error number.
int setWritable(const char* name, bool writable) noexcept;

/// Free bytes for the caller on the file system holding `path`; -1 when it cannot be queried.
std::int64_t freeSpace(const char* path) noexcept;
/// The current folder, empty when it cannot be had.
std::string currentDir();
/// The path with every symbolic link resolved when it names a link (so a save through a link replaces
/// the file it points to, not the link); the path itself otherwise or when it cannot be resolved.
std::string resolvedPath(const char* path);
/// The absolute form of a path (not resolving symbolic links), empty on failure.
std::string absolutePath(const char* path);

} // namespace kvo::platform

// Folder listing for directory scans: entries with their attributes, symbolic links never followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvo::platform {

/// One entry of a folder. A symbolic link is reported as itself (isLink), never as what it points to.
struct DirEntry {
    std::string name;     ///< UTF-8
    bool isDir = false;
    bool isLink = false;
    bool readOnly = false;
    std::int64_t size = 0;
    std::int64_t accessed = -1;
    std::int64_t written = -1;
    std::int64_t changed = -1;
};

/// The entries of `folder` other than "." and ".."; false when the folder cannot be read.
bool listDir(const char* folder, std::vector<DirEntry>* out);

/// True when `name` matches the file mask: '*' any run, '?' any one character; "*.*" matches every name.
bool matchMask(const char* mask, const char* name) noexcept;

} // namespace kvo::platform

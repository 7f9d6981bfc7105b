// The path split shared by the path texts and the C path-buffer functions: separators ('/' and
// '\'), a leading drive letter, and the split into drive, folder, name and extension.
#pragma once

#include <cstddef>
#include <string_view>

namespace kvo::paths {

inline bool isSep(char c)
{
    return c == '/' || c == '\\';
}

/// Position of the last separator, or npos.
inline std::size_t lastSep(std::string_view p)
{
    return p.find_last_of("/\\");
}

/// Whether the path starts with a drive letter and a colon ("C:").
inline bool hasDrive(std::string_view p)
{
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

/// Splits a path into its drive ("C:" or empty), folder (with its trailing separator), name and
/// extension (from the file part's last dot, the dot included); all four view into p.
inline void splitPath(std::string_view p, std::string_view& drive, std::string_view& dir,
                      std::string_view& name, std::string_view& ext)
{
    drive = hasDrive(p) ? p.substr(0, 2) : std::string_view();
    p.remove_prefix(drive.size());
    const std::size_t s = lastSep(p);
    dir = s == std::string_view::npos ? std::string_view() : p.substr(0, s + 1);
    const std::string_view file = p.substr(dir.size());
    const std::size_t dot = file.rfind('.');
    name = dot == std::string_view::npos ? file : file.substr(0, dot);
    ext = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
}

} // namespace kvo::paths

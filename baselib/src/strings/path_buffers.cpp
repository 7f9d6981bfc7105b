// C path-text functions over '/' and '\' separators.
#include <baselib/path_buffers.h>

#include <platform/file_system.h>

#include "path_split_impl.h"
#include "system_text_impl.h"
#include "text_trim_impl.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// The longest current folder getDirName hands out, in characters: its callers' buffers are sized for it.
constexpr size_t kMaxCurrentDir = 128;

using kvo::paths::hasDrive;
using kvo::paths::isSep;
using kvo::paths::lastSep;

// Cuts and joins path texts held in C strings, treating '/' and '\' alike. The functions view
// their input, take parts of it with the split helpers, and write each result through put, which
// adds the terminator and skips a null output. No buffer size is passed, so the caller must
// provide room for the result and its NUL. Where a result is a view into the input, put copies it
// with memcpy, so the two buffers must not overlap; functions that build a std::string first are
// free of that rule.
void put(char* out, std::string_view s)
{
    if (out != nullptr) {
        if (!s.empty()) {
            std::memcpy(out, s.data(), s.size());
        }
        out[s.size()] = '\0';
    }
}

std::string_view trimmed(const char* s)
{
    return kvo::text::trimmedView(s != nullptr ? s : "", " ");
}

bool isUnc(std::string_view p)
{
    return p.size() >= 4 && isSep(p[0]) && isSep(p[1]);
}

// Length of the UNC root "\\server\share\" (with its separator when present), or npos without a share.
size_t uncRootLength(std::string_view p)
{
    // Skips the two leading separators. For "\\srv\share\x" the server ends at 5, the share runs
    // from 6 to 11, and the result is 12.
    size_t i = 2;
    while (i < p.size() && !isSep(p[i])) {
        ++i;
    }
    // Either nothing follows the server name or the name itself is empty.
    if (i >= p.size() || i == 2) {
        return std::string_view::npos;
    }
    const size_t shareStart = ++i;
    while (i < p.size() && !isSep(p[i])) {
        ++i;
    }
    if (i == shareStart) {
        return std::string_view::npos;
    }
    return i < p.size() ? i + 1 : i;
}

} // namespace

extern "C" {

void removeWhites(char* s)
{
    if (s == nullptr) {
        return;
    }
    const std::string_view t = trimmed(s);
    // The trimmed view lies inside s, so source and target may overlap and memmove is required.
    std::memmove(s, t.data(), t.size());
    s[t.size()] = '\0';
}

void removeBackSlash(char* s)
{
    removeWhites(s);
    if (s == nullptr) {
        return;
    }
    const size_t n = std::strlen(s);
    // Takes off one separator only, and a text that is just "/" becomes empty.
    if (n > 0 && isSep(s[n - 1])) {
        s[n - 1] = '\0';
    }
}

void createFullName(char* out, const char* folder, const char* name)
{
    std::string_view f = trimmed(folder);
    // Drops one trailing separator so that the '/' added below does not double it: "a/b\" and
    // "c.txt" give "a/b/c.txt". An empty folder gives "/c.txt".
    if (!f.empty() && isSep(f.back())) {
        f.remove_suffix(1);
    }
    std::string r(f);
    r += '/';
    r += trimmed(name);
    put(out, r);
}

void tempName(const char* path, char* out)
{
    std::string_view drive, dir, name, ext;
    kvo::paths::splitPath(path != nullptr ? path : "", drive, dir, name, ext);
    std::string r(drive);
    r += dir;
    // The name is fixed, so calls for paths in the same folder give the same result.
    r += "t$$$$$$$.$$$";
    put(out, r);
}

void extractDirectory(const char* path, char* out)
{
    const std::string_view p = path != nullptr ? path : "";
    const size_t s = lastSep(p);
    if (s == std::string_view::npos) {
        put(out, "");
    } else if (s == 0) {
        // A separator at the very start is the root and is kept: "/a" gives "/", while "a/b" gives
        // "a".
        put(out, p.substr(0, 1));
    } else {
        put(out, p.substr(0, s));
    }
}

void extractFileName(const char* path, char* out)
{
    const std::string_view p = path != nullptr ? path : "";
    const size_t s = lastSep(p);
    // A path ending in a separator gives an empty name. A drive is not split off, so "C:a.txt"
    // comes back whole.
    put(out, s == std::string_view::npos ? p : p.substr(s + 1));
}

void getDirName(const char* path, char* out)
{
    const std::string_view p = path != nullptr ? path : "";
    if (lastSep(p) == std::string_view::npos) {
        // A longer current folder cannot be handed out whole, and a cut one would name another folder:
        // the empty text then.
        const std::string cwd = kvo::text::fromFileName(kvo::platform::currentDir());
        put(out, cwd.size() <= kMaxCurrentDir ? std::string_view(cwd) : std::string_view());
    } else {
        extractDirectory(path, out);
    }
}

void get_fileName(const char* path, char* out)
{
    std::string_view drive, dir, name, ext;
    kvo::paths::splitPath(path != nullptr ? path : "", drive, dir, name, ext);
    // Only the last extension is dropped: "a/b.tar.gz" gives "b.tar", and ".profile" gives an
    // empty name.
    put(out, name);
}

void changeExt(char* path, const char* ext)
{
    if (path == nullptr) {
        return;
    }
    const std::string_view p = path;
    const size_t s = lastSep(p);
    const size_t fileStart = s == std::string_view::npos ? 0 : s + 1;
    const size_t dot = p.rfind('.');
    // A dot before fileStart belongs to a folder: "a.b/c" with ".txt" becomes "a.b/c.txt". The
    // copy is needed because the result is written back over path.
    std::string r(dot != std::string_view::npos && dot >= fileStart ? p.substr(0, dot) : p);
    // ext must bring its own dot; null just removes the old extension.
    r += ext != nullptr ? ext : "";
    put(path, r);
}

bool splitUncPath(const char* path, char* root, char* dir, char* name, char* ext)
{
    std::string_view p = path != nullptr ? path : "";
    std::string_view rootPart;
    if (isUnc(p)) {
        const size_t n = uncRootLength(p);
        if (n == std::string_view::npos) {
            // A UNC path without a share is handed out whole as the root, with the other parts
            // empty.
            put(root, p);
            put(dir, "");
            put(name, "");
            put(ext, "");
            return false;
        }
        rootPart = p.substr(0, n);
        p.remove_prefix(n);
    }
    std::string_view drive, d, nm, ex;
    kvo::paths::splitPath(p, drive, d, nm, ex);
    // "\\srv\share\d\f.txt" gives the root "\\srv\share\" and the folder "d\"; "C:\d\f.txt" gives
    // "C:" and "\d\".
    if (rootPart.empty()) {
        rootPart = drive;
    }
    put(root, rootPart);
    put(dir, d);
    put(name, nm);
    put(ext, ex);
    return true;
}

int getDirPart(const char* path, int level, char* out)
{
    std::string_view p = path != nullptr ? path : "";
    size_t prefix = 0;
    if (isUnc(p)) {
        prefix = uncRootLength(p);
        if (prefix == std::string_view::npos) {
            put(out, "");
            return -1;
        }
        // The share's separator belongs to what follows it.
        if (prefix > 0 && isSep(p[prefix - 1])) {
            --prefix;
        }
    } else if (hasDrive(p)) {
        prefix = 2;
    }
    // A trailing separator of the input is not a component of its own.
    while (p.size() > prefix + 1 && isSep(p.back())) {
        p.remove_suffix(1);
    }

    int reached = -1;
    size_t end = prefix;
    size_t i = prefix;
    if (i < p.size() && isSep(p[i])) {
        // Component 0 of an absolute path is its root separator.
        reached = 0;
        end = i + 1;
        ++i;
    }
    // For "C:\a\b" and level 1, the root sets reached to 0 and end to 3, then "a" makes them 1 and
    // 4, giving "C:\a". In a relative path the first name is component 0.
    while (i < p.size() && reached < level) {
        while (i < p.size() && isSep(p[i])) {
            ++i;
        }
        if (i >= p.size()) {
            break;
        }
        while (i < p.size() && !isSep(p[i])) {
            ++i;
        }
        ++reached;
        end = i;
    }
    put(out, p.substr(0, end));
    // Less than level when the path is not that deep; out then holds the path down to its last
    // component.
    return reached;
}

bool isEmpty(char* s)
{
    // Trims the caller's buffer as a side effect, so a text of spaces counts as empty and is left
    // empty.
    removeWhites(s);
    return s == nullptr || s[0] == '\0';
}

} // extern "C"

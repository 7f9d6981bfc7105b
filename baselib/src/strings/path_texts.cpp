// Path texts: splitting, joining and changing parts of file paths.
#include "baselib/path_texts.h"

#include "path_split_impl.h"
#include "system_text_impl.h"
#include "text_trim_impl.h"

#include <platform/process_info.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace {

using kvo::paths::isSep;

// The last separator's position as the int index the functions below count with; -1 for none.
int lastSep(const std::string& p)
{
    const auto pos = kvo::paths::lastSep(p);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// A folder written with backslashes only is joined with a backslash, any other with '/'.
char joinSep(const std::string& dir)
{
    return dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos ? '\\' : '/';
}

std::string str(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

std::string trimBlanks(const std::string& s)
{
    return std::string(kvo::text::trimmedView(s, " \t"));
}

} // namespace

int splitPath(const TCString& path, TCString& drive, TCString& dir, TCString& name, TCString& ext)
{
    const std::string p = str(path);
    std::string_view d, folder, n, e;
    kvo::paths::splitPath(p, d, folder, n, e);
    drive = std::string(d).c_str();
    dir = std::string(folder).c_str();
    name = std::string(n).c_str();
    ext = std::string(e).c_str();
    return (d.empty() ? 0 : 1) | (folder.empty() ? 0 : 2) | (n.empty() ? 0 : 4) | (e.empty() ? 0 : 8);
}

namespace {

// The four parts splitPath gives, for the getters that each want one.
struct PathParts
{
    explicit PathParts(const TCString& path) { splitPath(path, drive, dir, name, ext); }
    TCString drive, dir, name, ext;
};

} // namespace

TCString getDrive(const TCString& path)
{
    return PathParts(path).drive;
}

TCString getDir(const TCString& path)
{
    return PathParts(path).dir;
}

TCString getName(const TCString& path)
{
    return PathParts(path).name;
}

TCString getExt(const TCString& path)
{
    return PathParts(path).ext;
}

TCString makePath(const TCString& drive, const TCString& dir, const TCString& name, const TCString& ext)
{
    std::string out = str(drive);
    if (!out.empty() && out.back() != ':') {
        out += ':';
    }
    const std::string folder = str(dir);
    out += folder;
    if (!folder.empty() && !isSep(folder.back())) {
        out += joinSep(folder);
    }
    out += str(name);
    const std::string e = str(ext);
    if (!e.empty() && e.front() != '.') {
        out += '.';
    }
    out += e;
    return TCString(out.c_str());
}

TCString extractDirectory(const TCString& path, bool withBackslash)
{
    const std::string p = str(path);
    const int sep = lastSep(p);
    if (sep < 0) {
        return TCString();
    }
    if (sep == 0) {
        return TCString(p.substr(0, 1).c_str());
    }
    return TCString(p.substr(0, static_cast<std::size_t>(sep) + (withBackslash ? 1 : 0)).c_str());
}

TCString extractFileName(const TCString& path)
{
    const std::string p = str(path);
    return TCString(p.substr(static_cast<std::size_t>(lastSep(p) + 1)).c_str());
}

TCString changeFileName(const TCString& path, const char* name)
{
    const TCString dir = extractDirectory(path, true);
    if (dir.isEmpty()) {
        return TCString(name);
    }
    return makePathName(dir, TCString(name));
}

// Only a dot inside the file name starts an extension: a dot in a folder name ("~/.config")
// is part of the folder.
TCString changeFileExt(const TCString& path, const TCString& ext)
{
    const std::string p = str(path);
    const auto dot = p.rfind('.');
    const int sep = lastSep(p);
    std::string out = dot != std::string::npos && static_cast<int>(dot) > sep ? p.substr(0, dot) : p;
    out += str(ext);
    return TCString(out.c_str());
}

// An empty folder gives the name alone: joining it with a separator would turn a relative name
// into one at the root of the file system. The root folder ("/", or "\\" of a stored path) keeps
// its separator for the same reason the other way round: cut, it would leave a name relative to the
// current folder. The separator written is chosen from the folder as given, before its trailing
// one is cut, so "C:\\" joins with a backslash.
TCString makePathName(const TCString& dir, const TCString& name)
{
    std::string folder = trimBlanks(str(dir));
    const std::string n = trimBlanks(str(name));
    bool quoted = false;
    if (!folder.empty() && folder.back() == '"') {
        folder.pop_back();
        quoted = true;
    }
    const char sep = joinSep(folder);
    const bool root = !quoted && !folder.empty() && folder.find_first_not_of("/\\") == std::string::npos;
    std::string out;
    if (root) {
        out = folder.substr(0, 1) + (!n.empty() && isSep(n.front()) ? n.substr(1) : n);
    } else {
        if (!quoted && !folder.empty() && isSep(folder.back())) {
            folder.pop_back();
        }
        if (folder.empty() && !quoted) {
            out = n;
        } else if (!n.empty() && isSep(n.front())) {
            out = folder + n;
        } else {
            out = folder + sep + n;
        }
    }
    if (quoted) {
        out += '"';
    }
    return TCString(out.c_str());
}

TCString getMainPathName(const char* name)
{
    const std::string program = kvo::text::fromFileName(kvo::platform::mainProgramPath());
    const TCString folder = extractDirectory(TCString(program.c_str()), false);
    if (name == nullptr) {
        return folder;
    }
    return makePathName(folder, TCString(name));
}

TCString getFullPath(const TCString& path)
{
    try {
        const std::string p = kvo::text::toFileName(str(path));
        if (p.empty()) {
            return TCString();
        }
        const std::filesystem::path full = std::filesystem::absolute(p).lexically_normal();
        return TCString(kvo::text::fromFileName(full.string()).c_str());
    } catch (...) {
        return TCString();
    }
}

// '/' is removed as well: here it separates folders, so a name keeping it would reach outside
// the folder it is meant for.
TCString getValidFName(const TCString& name)
{
    std::string out;
    for (char c : str(name)) {
        switch (c) {
        case '<':
        case '>':
        case '\\':
        case '/':
        case '*':
        case '?':
        case '"':
        case ':':
            break;
        default:
            out += c;
        }
    }
    // A name made from outside text must stay in its folder: no ".." may remain, even one that the
    // removals above brought together.
    for (auto dots = out.find(".."); dots != std::string::npos; dots = out.find("..")) {
        out.erase(dots, 2);
    }
    return TCString(out.c_str());
}

TCString getModuleFileName(void* module)
{
    const std::string file = kvo::text::fromFileName(kvo::platform::moduleHandlePath(module));
    return extractFileName(TCString(file.c_str()));
}

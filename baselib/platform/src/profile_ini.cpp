// Private-profile ini reader: a line scan of the whole file for each lookup. Only regular files of
// a bounded length are read.
#include "platform/profile_ini.h"

#include "platform/file_saves.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>
#include <sys/stat.h>

namespace kvo::platform {
namespace {

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool sameName(const std::string& a, const char* b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

std::size_t copyOut(const std::string& value, char* buf, std::size_t size)
{
    if (buf == nullptr || size == 0) {
        return 0;
    }
    const std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return n;
}

// The name of a section header line ("[name]" after trimming), or false when the line is none.
bool sectionHeader(const std::string& trimmed, std::string* name)
{
    if (trimmed.empty() || trimmed[0] != '[') {
        return false;
    }
    const auto close = trimmed.find(']');
    *name = close == std::string::npos ? std::string() : trim(trimmed.substr(1, close - 1));
    return close != std::string::npos;
}

// The key of a key line, or the whole trimmed line when it has no '='.
std::string lineKey(const std::string& trimmed)
{
    const auto eq = trimmed.find('=');
    return eq == std::string::npos ? trimmed : trim(trimmed.substr(0, eq));
}

bool isComment(const std::string& trimmed)
{
    return trimmed.empty() || trimmed[0] == ';';
}

// Hands each trimmed, non-comment line inside the named section to `line` until it returns true;
// true when it did. A file that cannot be read (missing, not a regular file, too long) has no lines.
template <typename LineFn> bool findInSection(const char* fileName, const char* section, LineFn line)
{
    std::string content;
    if (readRegularFile(fileName, kProfileMaxFile, &content) != 0) {
        return false;
    }
    bool inSection = false;
    std::string name;
    for (std::size_t pos = 0; pos < content.size();) {
        const auto nl = content.find('\n', pos);
        const std::size_t end = nl == std::string::npos ? content.size() : nl;
        const std::string t = trim(content.substr(pos, end - pos));
        pos = end + 1;
        if (isComment(t)) {
            continue;
        }
        if (t[0] == '[') {
            inSection = sectionHeader(t, &name) && sameName(name, section);
            continue;
        }
        if (inSection && line(t)) {
            return true;
        }
    }
    return false;
}

// The value of key in section, quotes stripped; false when the file, section or key is missing.
bool findValue(const char* section, const char* key, const char* fileName, std::string* out)
{
    if (fileName == nullptr || key == nullptr || section == nullptr) {
        return false;
    }
    return findInSection(fileName, section, [&](const std::string& t) {
        const auto eq = t.find('=');
        if (eq == std::string::npos || !sameName(trim(t.substr(0, eq)), key)) {
            return false;
        }
        // A NUL byte (a damaged file) ends the value as it ends any text handed on.
        const std::string raw = t.substr(eq + 1);
        std::string value = trim(raw.substr(0, raw.find('\0')));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        *out = std::move(value);
        return true;
    });
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

bool fileExists(const char* fileName) noexcept
{
    struct stat sb
    {
    };
    return fileName != nullptr && ::stat(fileName, &sb) == 0 && S_ISREG(sb.st_mode);
}

std::size_t readProfileString(const char* section, const char* key, const char* def, char* buf,
                              std::size_t size, const char* fileName) noexcept
{
    try {
        std::string value;
        if (findValue(section, key, fileName, &value)) {
            return copyOut(value, buf, size);
        }
        return copyOut(def != nullptr ? trim(def) : std::string(), buf, size);
    } catch (...) {
        return copyOut(std::string(), buf, size);
    }
}

bool profileSectionHasKeys(const char* section, const char* fileName) noexcept
{
    try {
        if (section == nullptr || fileName == nullptr) {
            return false;
        }
        return findInSection(fileName, section, [](const std::string& t) { return !lineKey(t).empty(); });
    } catch (...) {
    }
    return false;
}

bool writeProfileString(const char* section, const char* key, const char* value,
                        const char* fileName) noexcept
{
    try {
        if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr ||
            key[0] == '\0') {
            return false;
        }
        // Through a link the file it leads to is changed; the link stays. The read, the change and
        // the save run under the folder's save lock, so a concurrent writer of the file (another
        // thread, another process, another link to it) never saves over this change unseen.
        std::string target;
        if (saveTargetOf(fileName, &target) != 0) {
            return false;
        }
        SaveLock lock;
        if (lock.take(target.c_str()) != 0) {
            return false;
        }
        // Copies of the file that saves killed part way left beside it go while the lock is held.
        lock.removeLeftovers(target.c_str());
        // Only a missing file starts empty: anything else that cannot be read whole (a FIFO, a
        // folder, a file too long) is left as it is rather than replaced by a file of one key.
        std::string text;
        if (const int err = readRegularFile(target.c_str(), kProfileMaxFile, &text);
            err != 0 && err != ENOENT) {
            return false;
        }
        // Split into lines, each keeping its own end, so untouched lines are written back byte-exact.
        std::vector<std::string> lines;
        for (std::size_t pos = 0; pos < text.size();) {
            const auto nl = text.find('\n', pos);
            const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
            lines.push_back(text.substr(pos, end - pos));
            pos = end;
        }
        const bool crlf = lines.empty() ||
                          (lines[0].size() >= 2 && lines[0].compare(lines[0].size() - 2, 2, "\r\n") == 0) ||
                          lines[0].find('\n') == std::string::npos;
        const std::string eol = crlf ? "\r\n" : "\n";
        const std::string newLine = std::string(key) + "=" + value + eol;

        std::size_t sectionStart = lines.size() + 1; // none yet
        std::size_t lastKeyLine = 0;
        std::size_t keyLine = lines.size() + 1;
        bool inSection = false;
        std::string name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string t = trim(lines[i]);
            if (isComment(t)) {
                continue;
            }
            if (t[0] == '[') {
                if (inSection) {
                    break; // only the first section of that name is used, as readers do
                }
                inSection = sectionHeader(t, &name) && sameName(name, section);
                if (inSection) {
                    sectionStart = i;
                    lastKeyLine = i;
                }
                continue;
            }
            if (inSection) {
                lastKeyLine = i;
                if (t.find('=') != std::string::npos && sameName(lineKey(t), key)) {
                    keyLine = i;
                    break;
                }
            }
        }
        // A last line without its end gets one before anything is added after it.
        const auto endLast = [&](std::size_t i) {
            if (i < lines.size() && (lines[i].empty() || lines[i].back() != '\n')) {
                lines[i] += eol;
            }
        };
        if (keyLine < lines.size()) {
            const bool hadEnd = !lines[keyLine].empty() && lines[keyLine].back() == '\n';
            lines[keyLine] = hadEnd ? newLine : newLine.substr(0, newLine.size() - eol.size());
        } else if (sectionStart < lines.size()) {
            endLast(lastKeyLine);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastKeyLine + 1), newLine);
        } else {
            if (!lines.empty()) {
                endLast(lines.size() - 1);
            }
            lines.push_back("[" + std::string(section) + "]" + eol);
            lines.push_back(newLine);
        }
        std::string out;
        for (const auto& l : lines) {
            out += l;
        }
        return saveWholeFile(target.c_str(), out.data(), out.size()) == 0;
    } catch (...) {
        return false;
    }
}

bool readProfileStruct(const char* section, const char* key, void* buf, std::size_t size,
                       const char* fileName) noexcept
{
    try {
        std::string value;
        if (buf == nullptr || !findValue(section, key, fileName, &value) || value.size() != 2 * (size + 1)) {
            return false;
        }
        std::vector<unsigned char> bytes(size + 1);
        for (std::size_t i = 0; i <= size; ++i) {
            const int hi = hexDigit(value[2 * i]);
            const int lo = hexDigit(value[2 * i + 1]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
        }
        unsigned sum = 0;
        for (std::size_t i = 0; i < size; ++i) {
            sum += bytes[i];
        }
        if ((sum & 0xFF) != bytes[size]) {
            return false;
        }
        if (size != 0) {
            std::memcpy(buf, bytes.data(), size);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool writeProfileStruct(const char* section, const char* key, const void* buf, std::size_t size,
                        const char* fileName) noexcept
{
    try {
        if (buf == nullptr && size != 0) {
            return false;
        }
        static const char kHex[] = "0123456789ABCDEF";
        std::string value;
        value.reserve(2 * (size + 1));
        unsigned sum = 0;
        const auto* p = static_cast<const unsigned char*>(buf);
        for (std::size_t i = 0; i < size; ++i) {
            value += kHex[p[i] >> 4];
            value += kHex[p[i] & 0xF];
            sum += p[i];
        }
        value += kHex[(sum >> 4) & 0xF];
        value += kHex[sum & 0xF];
        return writeProfileString(section, key, value.c_str(), fileName);
    } catch (...) {
        return false;
    }
}

} // namespace kvo::platform

// Private-profile ini reader: a line scan of the whole file for each lookup.
#include "platform/profile_ini.h"

#include <cstring>
#include <fstream>
#include <string>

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
    const std::string fallback = def != nullptr ? trim(def) : std::string();
    try {
        if (fileName == nullptr || key == nullptr || section == nullptr) {
            return copyOut(fallback, buf, size);
        }
        std::ifstream in(fileName, std::ios::binary);
        if (!in) {
            return copyOut(fallback, buf, size);
        }
        bool inSection = false;
        std::string line;
        while (std::getline(in, line)) {
            const std::string t = trim(line);
            if (t.empty() || t[0] == ';') {
                continue;
            }
            if (t[0] == '[') {
                const auto close = t.find(']');
                inSection = close != std::string::npos && sameName(trim(t.substr(1, close - 1)), section);
                continue;
            }
            if (!inSection) {
                continue;
            }
            const auto eq = t.find('=');
            if (eq == std::string::npos || !sameName(trim(t.substr(0, eq)), key)) {
                continue;
            }
            std::string value = trim(t.substr(eq + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return copyOut(value, buf, size);
        }
    } catch (...) {
    }
    return copyOut(fallback, buf, size);
}

} // namespace kvo::platform

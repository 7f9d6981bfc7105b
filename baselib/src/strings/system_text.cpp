// Texts at the edge of the system: printf into a new text, and system texts (code page 1251) as
// files, terminals and the file system take them (UTF-8), and back.
#include "system_text_impl.h"

#include "baselib/TCString.h"

#include <cstdio>

namespace kvo::text {

std::string vformat(const char* fmt, va_list args)
{
    if (fmt == nullptr) {
        return {};
    }
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string toOutputText(const std::string& text)
{
    if (text.empty()) {
        return text;
    }
    TCString out;
    out.toUtf8(text.c_str());
    return out.isEmpty() ? text : std::string(out.c_str(), out.length());
}

std::string toFileName(const std::string& text)
{
    return toOutputText(text);
}

std::string fromFileName(const std::string& name)
{
    if (name.empty()) {
        return name;
    }
    TCString out;
    out.fromUtf8(name.c_str());
    return out.isEmpty() ? name : std::string(out.c_str(), out.length());
}

} // namespace kvo::text

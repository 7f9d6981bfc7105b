// Text helpers: code page 1251 and UTF-8 to and from UTF-16, local time texts, string formatting.
#include <pfxlib/tev_text.h>

#include "tev_text_impl.h"

#include <codepages/codepage_tables.h>
#include <platform/time_zone.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace tev {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
// Text formatted into a string may not grow beyond this many bytes past its start.
constexpr std::size_t kFormatLimit = 0x8000;
constexpr std::size_t kFormatStep = 1024;

// The service library's code page 1251 table; its one unassigned byte (0x98) maps to U+0098 here so
// that every byte of a stored text round-trips through UTF-16.
char16_t cp1251Unit(unsigned char b)
{
    if (b < 0x80) {
        return b;
    }
    const char16_t u = kvo::text::kCp1251High[b - 0x80];
    return u != 0 ? u : static_cast<char16_t>(b);
}

void ansiToWide(const char* p, std::size_t n, std::u16string& out)
{
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(cp1251Unit(static_cast<unsigned char>(p[i])));
    }
}

char wideUnitToAnsi(char16_t u)
{
    if (u < 0x80) {
        return static_cast<char>(u);
    }
    for (unsigned b = 0x80; b < 0x100; ++b) {
        if (cp1251Unit(static_cast<unsigned char>(b)) == u) {
            return static_cast<char>(b);
        }
    }
    return '?';
}

void utf8ToWide(const char* p, std::size_t n, std::u16string& out)
{
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(p[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t minimum = 0;
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, minimum = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= extra && i + k < n; ++k) {
            const auto b = static_cast<unsigned char>(p[i + k]);
            if ((b & 0xC0) != 0x80) {
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k <= extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += k;
    }
}

// Hands the UTF-8 bytes of a code point to put, one at a time.
template <class Put> void putUtf8(std::uint32_t cp, Put&& put)
{
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

// Hands the UTF-8 bytes of n UTF-16 units to put: a surrogate pair is one character, a lone
// surrogate U+FFFD. At most three bytes a unit.
template <class Put> void wideToUtf8(const char16_t* text, std::size_t n, Put&& put)
{
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        std::uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cp = kReplacement;
        }
        putUtf8(cp, put);
    }
}

constexpr std::size_t kMaxUtf8PerUnit = 3;

} // namespace

std::u16string tevToWide(unsigned codePage, const char* text)
{
    if (text == nullptr) {
        return {};
    }
    return tevToWide(codePage, std::string(text));
}

std::u16string tevToWide(unsigned codePage, const std::string& text)
{
    std::u16string out;
    if (codePage == kTevCodePageUtf8) {
        utf8ToWide(text.data(), text.size(), out);
    } else {
        ansiToWide(text.data(), text.size(), out);
    }
    return out;
}

std::string tevFromWide(const char16_t* text, std::size_t n, unsigned codePage)
{
    std::string out;
    if (text == nullptr) {
        return out;
    }
    if (codePage == kTevCodePageUtf8) {
        out.reserve(n);
        wideToUtf8(text, n, [&out](std::uint32_t b) { out.push_back(static_cast<char>(b)); });
        return out;
    }
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        // A surrogate pair is one character the code page lacks: one '?'.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
        }
        out.push_back(wideUnitToAnsi(u));
    }
    return out;
}

CTvByteArray tevWideToUtf8Bytes(std::u16string_view text)
{
    // Room for the longest form at once, so the bytes are never copied to a larger block.
    CTvByteArray out(static_cast<std::uint32_t>(text.size() * kMaxUtf8PerUnit));
    std::uint8_t* p = out.mutableData();
    std::uint32_t n = 0;
    wideToUtf8(text.data(), text.size(), [p, &n](std::uint32_t b) { p[n++] = static_cast<std::uint8_t>(b); });
    out.setLength(n);
    return out;
}

std::string tevFromWide(const std::u16string& text, unsigned codePage)
{
    return tevFromWide(text.data(), text.size(), codePage);
}

std::u16string tevAnsiToWide(const std::string& text)
{
    return tevToWide(kTevCodePageAnsi, text);
}

std::string tevWideToAnsi(const std::u16string& text)
{
    return tevFromWide(text, kTevCodePageAnsi);
}

std::u16string tevUtf8ToWide(const std::string& text)
{
    return tevToWide(kTevCodePageUtf8, text);
}

std::string tevWideToUtf8(const std::u16string& text)
{
    return tevFromWide(text, kTevCodePageUtf8);
}

std::string tevAnsiToUtf8(const std::string& text)
{
    return tevWideToUtf8(tevAnsiToWide(text));
}

std::string tevUtf8ToAnsi(const std::string& text)
{
    return tevWideToAnsi(tevUtf8ToWide(text));
}

std::string tevTimeText(std::int64_t t)
{
    static const char* const kInvalid = "<Недопустимое значение времени>";
    if (t == -1) {
        return kInvalid;
    }
    const auto tt = static_cast<std::time_t>(t);
    std::tm local{};
    char buf[256];
    std::size_t n = 0;
    {
        // Both ask the C library's zone lookup: under the lock a fork holds.
        const std::lock_guard<std::mutex> lookup(kvo::platform::zoneLookupLock());
        if (localtime_r(&tt, &local) == nullptr) {
            return kInvalid;
        }
        n = std::strftime(buf, sizeof buf, "%c", &local);
    }
    if (n == 0) {
        return kInvalid;
    }
    return std::string(buf, n);
}

void string_vsprintf(std::string& s, const char* format, va_list args)
{
    const std::size_t start = s.size();
    s.resize(s.capacity());
    std::size_t room = s.size() - start;
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(s.data() + start, room + 1, format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<std::size_t>(n) <= room) {
            s.resize(start + static_cast<std::size_t>(n));
            return;
        }
        // Grow by a fixed step over the room tried (the string's own capacity may grow faster).
        const std::size_t target = s.size() + kFormatStep;
        if (target - start > kFormatLimit) {
            s.resize(start);
            throw std::runtime_error("string_vsprintf: buffer size exceeded 32K limit.");
        }
        s.resize(target);
        room = target - start - 1;
    }
}

std::string string_sprintf(const char* format, ...)
{
    std::string s;
    s.reserve(std::max<std::size_t>(2 * std::strlen(format), 32));
    va_list args;
    va_start(args, format);
    try {
        string_vsprintf(s, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return s;
}

} // namespace tev

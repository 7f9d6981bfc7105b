// Conversion of token texts between PKCS#11's UTF-8 and the system's code page 1251, over the
// service library's code-page table.
#include "p11_text_impl.h"

#include <codepages/codepage_tables.h>

#include <cstdint>
#include <cstring>

namespace tev::scm {
namespace {

// The next code point of valid UTF-8 at s[i..n), advancing i; -1 for an invalid sequence.
long nextCodePoint(const unsigned char* s, std::size_t n, std::size_t& i) noexcept
{
    const unsigned char c = s[i];
    std::size_t len;
    long cp;
    if (c < 0x80) {
        ++i;
        return c;
    }
    // Bytes 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only start an overlong
    // form, so none of them is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return -1;
    }
    // i is below n here, so the subtraction cannot wrap; a character cut off by the end of the
    // field is invalid.
    if (n - i < len) {
        return -1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
            return -1;
        }
        // Each continuation byte adds six bits: 0xD0 0x9F starts as 0x10 and becomes 0x10 << 6 |
        // 0x1F = 0x41F.
        cp = cp << 6 | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return -1;
    }
    i += len;
    return cp;
}

// Searches the upper half of the code page for the character and returns its position plus 0x80,
// so U+041F, found at position 79, gives 0xCF. The caller must pass a valid code point, not the -1
// of a failed decoding.
char toCp1251(long cp) noexcept
{
    if (cp < 0x80) {
        return static_cast<char>(cp);
    }
    for (int b = 0; b < 128; ++b) {
        if (kvo::text::kCp1251High[b] != 0 && kvo::text::kCp1251High[b] == cp) {
            return static_cast<char>(0x80 + b);
        }
    }
    return '?';
}

bool isUtf8(const unsigned char* s, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n;) {
        if (nextCodePoint(s, n, i) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

void copyP11Text(const unsigned char* field, std::size_t fieldSize, char* out, std::size_t outSize) noexcept
{
    if (outSize == 0) {
        return;
    }
    // Padding goes before the encoding test; a field of blanks alone ends as an empty string.
    std::size_t n = fieldSize;
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) {
        --n;
    }
    std::size_t w = 0;
    // The whole field is checked first, so the loop never meets -1 and a text is never half
    // converted.
    if (isUtf8(field, n)) {
        for (std::size_t i = 0; i < n && w + 1 < outSize;) {
            out[w++] = toCp1251(nextCodePoint(field, n, i));
        }
    } else {
        // outSize is at least 1 here, so outSize - 1 cannot wrap and one byte remains for the NUL.
        w = n < outSize - 1 ? n : outSize - 1;
        std::memcpy(out, field, w);
    }
    out[w] = '\0';
}

std::string cp1251ToUtf8(const char* text)
{
    std::string r;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const std::uint32_t cp = *p < 0x80 ? *p : kvo::text::kCp1251High[*p - 0x80];
        if (cp == 0) {
            r += '?';
        } else if (cp < 0x80) {
            r += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Byte 0xCF maps to 0x41F and is written as 0xD0 0x9F.
            r += static_cast<char>(0xC0 | cp >> 6);
            r += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes are enough, as code page 1251 has no character above U+FFFF: 0x2116
            // becomes 0xE2 0x84 0x96.
            r += static_cast<char>(0xE0 | cp >> 12);
            r += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            r += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return r;
}

std::string utf16ToCp1251(const char16_t* text, std::size_t n)
{
    std::string r;
    r.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        r += u >= 0xD800 && u <= 0xDFFF ? '?' : toCp1251(u);
    }
    return r;
}

} // namespace tev::scm

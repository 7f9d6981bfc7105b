// Code-page and case conversion of the system's texts over the project's own tables.
#include <baselib/text_codepage.h>

#include "text_convert_impl.h"

#include <cstring>

using kvo::text::CodePage;

extern "C" {

// The length passed on counts the NUL, which maps to itself and so ends dst as well. dst needs
// strlen(src) + 1 bytes and may be src.
char* toOem(const char* src, char* dst)
{
    if (!src || !dst) {
        return dst;
    }
    const std::size_t n = std::strlen(src);
    kvo::text::recode(src, dst, n + 1, CodePage::Cp1251, CodePage::Cp866);
    return dst;
}

// Characters that the target page lacks become '?', so toOem followed by toAnsi need not give the
// first text back.
char* toAnsi(const char* src, char* dst)
{
    if (!src || !dst) {
        return dst;
    }
    const std::size_t n = std::strlen(src);
    kvo::text::recode(src, dst, n + 1, CodePage::Cp866, CodePage::Cp1251);
    return dst;
}

// The case table is for code page 1251, so OEM bytes are mapped to that page before folding. The
// order is therefore that of folded 1251 bytes in both modes, and a null text compares as an empty
// one.
int rStrICmp(const char* a, const char* b, bool fromOem)
{
    if (!fromOem) {
        return kvo::text::compareFolded(a, b);
    }
    const std::uint8_t* map = kvo::text::recodeMap(CodePage::Cp866, CodePage::Cp1251);
    const auto* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++pa, ++pb) {
        const unsigned char la = kvo::text::lowerByte(static_cast<char>(map[*pa]));
        const unsigned char lb = kvo::text::lowerByte(static_cast<char>(map[*pb]));
        if (la != lb) {
            return la < lb ? -1 : 1;
        }
        // The bytes are equal here, so a zero means both texts ended together.
        if (la == 0) {
            return 0;
        }
    }
}

char* strLower(char* text)
{
    if (text) {
        for (char* p = text; *p; ++p) {
            *p = static_cast<char>(kvo::text::lowerByte(*p));
        }
    }
    return text;
}

char* strUpper(char* text)
{
    if (text) {
        for (char* p = text; *p; ++p) {
            *p = static_cast<char>(kvo::text::upperByte(*p));
        }
    }
    return text;
}

char* wc2ch(const char16_t* w, char* out, int n)
{
    if (!out || n <= 0) {
        return out;
    }
    int i = 0;
    for (; w && w[i] && i < n - 1; ++i) {
        const int b = kvo::text::unicodeToByte(w[i], CodePage::Cp1251);
        out[i] = static_cast<char>(b < 0 ? '?' : b);
    }
    out[i] = '\0';
    return out;
}

// n counts char16_t units, not bytes, with the terminating zero among them.
char16_t* ch2wc(const char* text, char16_t* out, int n)
{
    if (!out || n <= 0) {
        return out;
    }
    int i = 0;
    for (; text && text[i] && i < n - 1; ++i) {
        out[i] = kvo::text::byteToUnicode(static_cast<unsigned char>(text[i]), CodePage::Cp1251);
    }
    out[i] = 0;
    return out;
}

} // extern "C"

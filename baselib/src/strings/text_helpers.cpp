// Small C helpers of the service library over texts and buffers.
#include <baselib/text_helpers.h>

#include "hex_impl.h"

#include <cstdlib>
#include <cstring>

namespace {

using kvo::text::hexDigit;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

extern "C" {

// Reads pairs of digits until n bytes are stored or the text ends, and returns the count. Blanks
// are skipped only before a pair: in "4 1" the blank is taken as the second digit, so 0x04 is
// stored and the lone "1" is dropped.
int hex2bin(unsigned char* out, int n, const char* text)
{
    if (!out || !text || n <= 0) {
        return 0;
    }
    int stored = 0;
    const char* p = text;
    while (stored < n) {
        while (isSpace(*p)) {
            ++p;
        }
        if (p[0] == '\0' || p[1] == '\0') {
            break; // end of text, or a lone final digit
        }
        const int hi = hexDigit(p[0]);
        const int lo = hexDigit(p[1]);
        unsigned value = 0;
        // A bad pair still uses up two characters and stores a byte: 0 if the first is no digit,
        // the first digit alone if the second is none, so "4G" gives 0x04.
        if (hi >= 0) {
            value = lo >= 0 ? static_cast<unsigned>(hi * 16 + lo) : static_cast<unsigned>(hi);
        }
        out[stored++] = static_cast<unsigned char>(value);
        p += 2;
    }
    return stored;
}

// The copy comes from malloc and belongs to the caller, who releases it with deleteString. A null
// text gives an empty copy; null comes back only when the allocation fails.
char* newString(const char* text)
{
    if (!text) {
        text = "";
    }
    const std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) {
        std::memcpy(copy, text, n);
    }
    return copy;
}

int deleteString(void* p)
{
    std::free(p);
    return 0;
}

char* changeChar(char* text, char from, char to)
{
    if (!text || from == '\0') {
        return text;
    }
    for (char* p = text; *p; ++p) {
        if (*p == from) {
            *p = to;
        }
    }
    return text;
}

char* removeChar(char* text, char c)
{
    if (!text || c == '\0') {
        return text;
    }
    char* w = text;
    // The write position never passes the read position, so the text is closed up in place.
    for (const char* r = text; *r; ++r) {
        if (*r != c) {
            *w++ = *r;
        }
    }
    *w = '\0';
    return text;
}

// *pos is the index to start at, and the index of the first difference on return; it is unchanged
// when the rest is equal. Bytes compare as signed, unlike memcmp: 0x80 against 0x7F gives -128 -
// 127 = -255.
int memcmp_ex(const char* a, const char* b, int n, int* pos)
{
    int i = pos && *pos > 0 ? *pos : 0;
    for (; i < n; ++i) {
        if (a[i] != b[i]) {
            if (pos) {
                *pos = i;
            }
            return static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
        }
    }
    return 0;
}

// An n of zero or less reads nothing and gives true.
bool isZeroBuffer(const char* p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

} // extern "C"

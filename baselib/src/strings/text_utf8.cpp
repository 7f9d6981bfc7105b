// UTF-8 forms of the system's texts: to and from UTF-16 and the 8-bit code pages, and the
// hexadecimal listing of UTF-16 units.
#include <baselib/text_utf8.h>

#include "hex_impl.h"
#include "text_convert_impl.h"

#include <cstdlib>
#include <cstring>

using kvo::text::CodePage;

extern "C" {

// Converts zero-ended texts between UTF-16, UTF-8 and the 8-bit code pages. The two UTF-16
// functions read their input twice, first to check it and count the output, then to fill a block
// of exactly that size. The code page functions hand their result out through a pointer and report
// by return code, and the versions without a code page pass on kCodePageAnsi. Results of the C
// functions come from malloc, so the caller has to free them. The hexadecimal pair works on
// "#hex," lists instead and returns string objects.
char* make_utf8_string(const char16_t* text)
{
    if (!text) {
        return nullptr;
    }
    std::size_t size = 0;
    std::size_t i = 0;
    for (; text[i]; ++i) {
        const char16_t u = text[i];
        if (u < 0x80) {
            size += 1;
        } else if (u < 0x800) {
            size += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate at the very end is followed by the terminating zero, which fails
            // this test too, so the scan never steps over the end.
            if (text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return nullptr;
            }
            size += 4;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return nullptr;
        } else {
            size += 3;
        }
    }
    auto* out = static_cast<unsigned char*>(std::malloc(size + 1));
    if (!out) {
        return nullptr;
    }
    unsigned char* w = out;
    // The first pass has refused unpaired surrogates, so this one can join pairs without checking
    // again.
    for (i = 0; text[i]; ++i) {
        char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // For the pair D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        w += kvo::text::utf8Put(u, w);
    }
    *w = 0;
    return reinterpret_cast<char*>(out);
}

char16_t* make_unicode_string(const char* utf8)
{
    if (!utf8) {
        return nullptr;
    }
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8);
    const std::size_t n = std::strlen(utf8);
    std::size_t units = 0;
    for (std::size_t i = 0; i < n;) {
        char32_t u = 0;
        const std::size_t len = kvo::text::utf8Next(s + i, n - i, &u);
        // A length of 0 marks bytes that cannot be decoded; going on would leave i where it is and
        // loop forever.
        if (len == 0) {
            return nullptr;
        }
        units += u >= 0x10000 ? 2 : 1;
        i += len;
    }
    auto* out = static_cast<char16_t*>(std::malloc((units + 1) * sizeof(char16_t)));
    if (!out) {
        return nullptr;
    }
    std::size_t w = 0;
    for (std::size_t i = 0; i < n;) {
        char32_t u = 0;
        i += kvo::text::utf8Next(s + i, n - i, &u);
        if (u >= 0x10000) {
            // Splits the value above 0x10000 into two 10-bit halves: 0x1F600 leaves 0xF600, which
            // gives D83D and DE00.
            out[w++] = static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
            out[w++] = static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            out[w++] = static_cast<char16_t>(u);
        }
    }
    out[w] = 0;
    return out;
}

int utf8_encode_cp(const char* text, char** out, unsigned codePage)
{
    CodePage cp;
    // An empty text is reported just like a missing one, and *out is not written in either case.
    if (!out || !text || !*text || !kvo::text::codePageFromNumber(codePage, cp)) {
        return kUtf8NoText;
    }
    const std::size_t n = std::strlen(text);
    const std::size_t size = kvo::text::utf8EncodedSize(text, n, cp);
    char* result = static_cast<char*>(std::malloc(size + 1));
    if (!result) {
        return -1;
    }
    kvo::text::utf8EncodeTo(text, n, cp, result);
    result[size] = '\0';
    *out = result;
    return 0;
}

int utf8_decode_cp(const char* utf8, char** out, unsigned codePage)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    CodePage cp;
    if (!utf8 || !kvo::text::codePageFromNumber(codePage, cp)) {
        return -1;
    }
    const std::size_t n = std::strlen(utf8);
    // A character takes at least one byte in UTF-8 and one in the code page, so the input length
    // is room enough.
    char* result = static_cast<char*>(std::malloc(n + 1));
    if (!result) {
        return -1;
    }
    std::size_t size = 0;
    if (!kvo::text::utf8DecodeTo(utf8, n, cp, result, &size)) {
        std::free(result);
        return -1;
    }
    result[size] = '\0';
    *out = result;
    return 0;
}

int utf8_encode(const char* text, char** out)
{
    return utf8_encode_cp(text, out, kCodePageAnsi);
}

int utf8_decode(const char* utf8, char** out)
{
    return utf8_decode_cp(utf8, out, kCodePageAnsi);
}

} // extern "C"

// Lists the UTF-16 value of each byte, with a comma after the last one too: "Ab" becomes
// "#41,#62,". A null text or unknown code page gives an empty string.
TCString utf8_encodeHex(const char* text, unsigned codePage)
{
    TCString r;
    CodePage cp;
    if (!text || !kvo::text::codePageFromNumber(codePage, cp)) {
        return r;
    }
    for (const char* p = text; *p; ++p) {
        r.cat_printf("#%x,",
                     static_cast<unsigned>(kvo::text::byteToUnicode(static_cast<std::uint8_t>(*p), cp)));
    }
    return r;
}

TCString utf8_decodeHex(const char* text, unsigned codePage)
{
    TCString r;
    CodePage cp;
    if (!text || !kvo::text::codePageFromNumber(codePage, cp)) {
        return r;
    }
    const char* p = text;
    for (;;) {
        const char* end = std::strchr(p, ',');
        TCString part;
        // The last part has no comma after it and runs to the end of the text.
        part.setString(p, end ? static_cast<unsigned>(end - p) : static_cast<unsigned>(std::strlen(p)));
        part.trim();
        // "#hex": the digits are read into a 16-bit unit, higher digits falling off.
        unsigned unit = 0;
        if (part.first() == '#') {
            for (unsigned i = 1; i < part.length(); ++i) {
                const int d = kvo::text::hexDigit(part[i]);
                if (d < 0) {
                    break;
                }
                // Masking at each digit keeps the low 16 bits, so "#10041" is read as 0x0041.
                unit = (unit * 16 + static_cast<unsigned>(d)) & 0xFFFF;
            }
        }
        // Zero ends the list. It comes from "#0", from a part without '#', and from the empty part
        // after a trailing comma, as utf8_encodeHex leaves one.
        if (unit == 0) {
            break;
        }
        const int b = kvo::text::unicodeToByte(unit, cp);
        const char c[2] = {static_cast<char>(b < 0 ? '?' : b), '\0'};
        r += c;
        if (!end) {
            break;
        }
        p = end + 1;
    }
    return r;
}

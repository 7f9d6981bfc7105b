// Conversions between code page 1251, code page 866, UTF-16 and UTF-8. The reverse maps (Unicode
// to byte) and the UTF-8 forms of every byte are derived once from the code-page tables.
#include "text_convert_impl.h"

#include <cstring>

namespace kvo::text {
namespace {

// Every character of both code pages lies below U+2600.
constexpr char32_t kReverseLimit = 0x2600;

// Lookup tables for one code page, indexed by character for reverse and by byte for the UTF-8
// forms. A char16_t takes at most three UTF-8 bytes, so the rows of four have room to spare.
struct CodePageMaps
{
    std::uint8_t reverse[kReverseLimit]; // 0: none (U+0000 is handled before the lookup)
    std::uint8_t utf8Len[256];
    std::uint8_t utf8[256][4];
};

const char16_t* highTable(CodePage cp)
{
    return cp == CodePage::Cp1251 ? kCp1251High : kCp866High;
}

// Starts from zeroed maps, so a character the page lacks keeps 0 in reverse. ASCII gets no reverse
// entry either: whoever reads that map must deal with values below 0x80 first.
CodePageMaps makeMaps(CodePage cp)
{
    CodePageMaps m{};
    const char16_t* high = highTable(cp);
    for (unsigned b = 0; b < 256; ++b) {
        char16_t u = b < 0x80 ? static_cast<char16_t>(b) : high[b - 0x80];
        // A zero in the high table marks an unassigned byte. It is encoded as U+FFFD but must stay
        // out of reverse, whose index ends below 0x2600.
        if (b >= 0x80 && u == 0) {
            u = 0xFFFD;
        } else if (b >= 0x80) {
            m.reverse[u] = static_cast<std::uint8_t>(b);
        }
        m.utf8Len[b] = static_cast<std::uint8_t>(utf8Put(u, m.utf8[b]));
    }
    return m;
}

// Both sets are built on the first call, whichever page is asked for, and live until the program
// ends, so the reference may be kept. The language makes this first initialisation safe between
// threads.
const CodePageMaps& maps(CodePage cp)
{
    static const CodePageMaps m1251 = makeMaps(CodePage::Cp1251);
    static const CodePageMaps m866 = makeMaps(CodePage::Cp866);
    return cp == CodePage::Cp1251 ? m1251 : m866;
}

} // namespace

// cp is left untouched when the number is unknown.
bool codePageFromNumber(unsigned number, CodePage& cp)
{
    switch (number) {
    case 0:
    case 1251:
        cp = CodePage::Cp1251;
        return true;
    case 1:
    case 866:
        cp = CodePage::Cp866;
        return true;
    default:
        return false;
    }
}

char16_t byteToUnicode(std::uint8_t b, CodePage cp)
{
    if (b < 0x80) {
        return b;
    }
    const char16_t u = highTable(cp)[b - 0x80];
    return u ? u : char16_t{0xFFFD};
}

int unicodeToByte(char32_t u, CodePage cp)
{
    if (u < 0x80) {
        return static_cast<int>(u);
    }
    // This test guards the array index below. It also makes U+FFFD, the mark of an unassigned
    // byte, come back as -1.
    if (u >= kReverseLimit) {
        return -1;
    }
    const std::uint8_t b = maps(cp).reverse[u];
    return b ? b : -1;
}

namespace {

struct RecodeMap
{
    std::uint8_t v[256];
};

// Goes through Unicode: each byte is turned into its character, then looked up in the target page.
// An unassigned byte becomes U+FFFD, which has no byte, and so ends as '?'.
RecodeMap makeRecodeMap(CodePage from, CodePage to)
{
    RecodeMap m{};
    for (unsigned b = 0; b < 256; ++b) {
        const int r = unicodeToByte(byteToUnicode(static_cast<std::uint8_t>(b), from), to);
        m.v[b] = static_cast<std::uint8_t>(r < 0 ? '?' : r);
    }
    return m;
}

} // namespace

// The result points to one of three static 256-byte tables: callers must not free it and may keep
// it. With only two pages, any unequal pair is fully decided by `from`.
const std::uint8_t* recodeMap(CodePage from, CodePage to)
{
    static const RecodeMap toOem = makeRecodeMap(CodePage::Cp1251, CodePage::Cp866);
    static const RecodeMap toAnsi = makeRecodeMap(CodePage::Cp866, CodePage::Cp1251);
    static const RecodeMap same = [] {
        RecodeMap m{};
        for (unsigned b = 0; b < 256; ++b) {
            m.v[b] = static_cast<std::uint8_t>(b);
        }
        return m;
    }();
    if (from == to) {
        return same.v;
    }
    return from == CodePage::Cp1251 ? toOem.v : toAnsi.v;
}

void recode(const char* src, char* dst, std::size_t n, CodePage from, CodePage to)
{
    // Equal pages need only a copy, and memmove allows the buffers to overlap.
    if (from == to) {
        if (src != dst) {
            std::memmove(dst, src, n);
        }
        return;
    }
    const std::uint8_t* map = recodeMap(from, to);
    // Exactly n bytes are mapped and a zero byte does not stop the loop, so a caller that wants
    // the NUL carried over counts it in n. Each byte is read before its place is written, which is
    // what lets src and dst be the same buffer.
    for (std::size_t i = 0; i < n; ++i) {
        dst[i] = static_cast<char>(map[static_cast<std::uint8_t>(src[i])]);
    }
}

// Orders by the folded byte values, not by the alphabet of a language. A null text counts as
// empty.
int compareFolded(const char* a, const char* b)
{
    const auto* pa = reinterpret_cast<const std::uint8_t*>(a ? a : "");
    const auto* pb = reinterpret_cast<const std::uint8_t*>(b ? b : "");
    for (;; ++pa, ++pb) {
        const std::uint8_t ca = kCp1251Lower[*pa];
        const std::uint8_t cb = kCp1251Lower[*pb];
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

// Uses the same maps as utf8EncodeTo, so the size matches what that writes. Byte 0xC0 of code page
// 1251 (U+0410) counts 2, for D0 90.
std::size_t utf8EncodedSize(const char* src, std::size_t n, CodePage cp)
{
    const CodePageMaps& m = maps(cp);
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) {
        size += m.utf8Len[static_cast<std::uint8_t>(src[i])];
    }
    return size;
}

// dst must not overlap src: one byte can grow to three, so the writing would overtake the reading.
void utf8EncodeTo(const char* src, std::size_t n, CodePage cp, char* dst)
{
    const CodePageMaps& m = maps(cp);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = static_cast<std::uint8_t>(src[i]);
        const unsigned len = m.utf8Len[b];
        for (unsigned k = 0; k < len; ++k) {
            *dst++ = static_cast<char>(m.utf8[b][k]);
        }
    }
}

// Takes the shortest form that holds u: U+20AC is at least 0x800 and gives E2 82 AC. Surrogates
// are not refused here, so the caller has to pass a true scalar value.
std::size_t utf8Put(char32_t u, std::uint8_t* out)
{
    if (u < 0x80) {
        out[0] = static_cast<std::uint8_t>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | (u >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | (u >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | (u >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((u >> 12) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    return 4;
}

// *u is written only when a whole valid sequence was read; on a return of 0 it keeps its old
// value.
std::size_t utf8Next(const std::uint8_t* s, std::size_t n, char32_t* u)
{
    if (n == 0) {
        return 0;
    }
    const std::uint8_t lead = s[0];
    if (lead < 0x80) {
        *u = lead;
        return 1;
    }
    std::size_t len;
    char32_t v;
    // Bounds for the next continuation byte. Some leads narrow them for the second byte, which
    // alone shows whether the value is overlong, a surrogate or too large.
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        v = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        v = lead & 0x0F;
        if (lead == 0xE0) {
            lo = 0xA0; // shorter forms are overlong
        } else if (lead == 0xED) {
            hi = 0x9F; // surrogates are not characters
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        v = lead & 0x07;
        // F0 90 80 80 is U+10000; a smaller second byte would give a value that fits three bytes.
        if (lead == 0xF0) {
            lo = 0x90;
        } else if (lead == 0xF4) {
            hi = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return 0; // continuation byte, overlong lead 0xC0/0xC1, or 0xF5..0xFF
    }
    // A sequence cut by the end of the buffer looks the same to the caller as an invalid one, so
    // text read in blocks must be split between characters.
    if (n < len) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const std::uint8_t c = s[k];
        if (c < lo || c > hi) {
            return 0;
        }
        // From the third byte on the full range 80 to BF applies again.
        lo = 0x80;
        hi = 0xBF;
        v = (v << 6) | (c & 0x3F);
    }
    *u = v;
    return len;
}

// Each sequence of one to four bytes yields one byte, so the write position never passes the read
// position and n bytes of room suffice. *outLen is set only on success.
bool utf8DecodeTo(const char* src, std::size_t n, CodePage cp, char* dst, std::size_t* outLen)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(src);
    const CodePageMaps& m = maps(cp);
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < n) {
        // ASCII has to be taken here: reverse holds 0 for it, and it would come out as '?'.
        if (s[i] < 0x80) {
            dst[out++] = static_cast<char>(s[i++]);
            continue;
        }
        char32_t u = 0;
        const std::size_t len = utf8Next(s + i, n - i, &u);
        if (len == 0) {
            return false;
        }
        // The limit test protects the index, and 0 means the page lacks the character. D0 90 gives
        // U+0410 and, in code page 1251, byte 0xC0; a four-byte sequence gives a single '?'.
        const std::uint8_t b = u < kReverseLimit ? m.reverse[u] : 0;
        dst[out++] = b ? static_cast<char>(b) : '?';
        i += len;
    }
    *outLen = out;
    return true;
}

} // namespace kvo::text

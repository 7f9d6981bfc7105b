// XML text forms: code page 1251 to UTF-8 and back for whole documents, names and values, and the
// escaped forms of attribute values and element text that the writer produces.
#include "xml_impl.h"

#include <baselib/text_codepage.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kvo::xml {

namespace {

// Code page 1251's upper half as Unicode code points, and the reverse pairs sorted by code point;
// built once from the service library's own table.
struct CodePageTables
{
    std::array<char16_t, 128> upper{};
    std::array<std::pair<uint32_t, uint8_t>, 128> reverse{};
    int reverseCount = 0;
    // Code page byte by code point below kDirectLimit (0: none), so the common letters are one
    // load; the code page's characters all lie there, the sorted pairs cover any that would not.
    static constexpr uint32_t kDirectLimit = 0x2200;
    std::array<uint8_t, kDirectLimit> direct{};

    CodePageTables()
    {
        for (int b = 0x80; b < 0x100; ++b) {
            const char in[2] = {static_cast<char>(b), '\0'};
            char16_t w[2] = {0, 0};
            ch2wc(in, w, 2);
            upper[b - 0x80] = w[0];
            // A byte the code page leaves unassigned must not take over another character's code.
            if (w[0] >= 0x80 && w[0] != u'?') {
                reverse[reverseCount++] = {w[0], static_cast<uint8_t>(b)};
            }
        }
        std::sort(reverse.begin(), reverse.begin() + reverseCount);
        for (int i = 0; i < reverseCount; ++i) {
            if (reverse[i].first < kDirectLimit) {
                direct[reverse[i].first] = reverse[i].second;
            }
        }
    }

    // The code page byte of code point cp, or -1 when the code page lacks it.
    int toByte(uint32_t cp) const
    {
        if (cp < 0x80) {
            return static_cast<int>(cp);
        }
        if (cp < kDirectLimit) {
            return direct[cp] != 0 ? direct[cp] : -1;
        }
        const auto* end = reverse.begin() + reverseCount;
        const auto* it = std::lower_bound(reverse.begin(), end, std::make_pair(cp, uint8_t{0}));
        return (it != end && it->first == cp) ? it->second : -1;
    }
};

const CodePageTables& tables()
{
    static const CodePageTables t;
    return t;
}

// Decodes one UTF-8 sequence at p (n bytes left); returns its length, or 0 when it is not a valid
// sequence (the caller then takes the byte as it is).
unsigned decodeUtf8(const unsigned char* p, unsigned n, uint32_t& cp)
{
    const unsigned char c = p[0];
    unsigned len = 0;
    uint32_t v = 0;
    uint32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        len = 2, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (len > n) {
        return 0;
    }
    for (unsigned i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        v = (v << 6) | (p[i] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        return 0;
    }
    cp = v;
    return len;
}

void appendReference(TCString& out, uint32_t cp)
{
    out.cat_printf("&#%u;", static_cast<unsigned>(cp));
}

bool isAscii(const char* text, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Appends a run of code page bytes; a run holding & < > goes in CDATA sections, split wherever
// "]]>" would end the section early.
void flushSegment(TCString& out, const TCString& seg, bool markup)
{
    if (seg.isEmpty()) {
        return;
    }
    if (!markup) {
        out += seg;
        return;
    }
    out += "<![CDATA[";
    const char* p = seg.c_str();
    const char* end = p + seg.length();
    while (p < end) {
        const char* cut = std::strstr(p, "]]>");
        if (cut == nullptr) {
            out += p;
            break;
        }
        TCString piece;
        piece.setString(p, static_cast<unsigned>(cut - p) + 2);
        out += piece;
        out += "]]><![CDATA[";
        p = cut + 2;
    }
    out += "]]>";
}

} // namespace

void ansiToUtf8(const char* text, unsigned n, TCString& out)
{
    if (isAscii(text, n)) {
        out.setString(text, n);
        return;
    }
    // Worst case three bytes per character; one allocation for the whole text.
    out.allocate(n * 3, false);
    out.setLength(static_cast<int>(ansiToUtf8(text, n, out.bufferPtr())));
}

unsigned ansiToUtf8(const char* text, unsigned n, char* out)
{
    const CodePageTables& t = tables();
    unsigned k = 0;
    for (unsigned i = 0; i < n; ++i) {
        // Runs of ASCII, the bulk of a document, are copied eight bytes at a time.
        while (n - i >= 8) {
            uint64_t word = 0;
            std::memcpy(&word, text + i, 8);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            std::memcpy(out + k, &word, 8);
            i += 8;
            k += 8;
        }
        if (i == n) {
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out[k++] = static_cast<char>(c);
            continue;
        }
        const uint32_t cp = t.upper[c - 0x80];
        if (cp < 0x800) {
            out[k++] = static_cast<char>(0xC0 | (cp >> 6));
            out[k++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out[k++] = static_cast<char>(0xE0 | (cp >> 12));
            out[k++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[k++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return k;
}

namespace {

// The code page form of UTF-8 text; with lineFeeds every backslash becomes a line feed on the way.
void convertToAnsi(const char* text, TCString& out, bool lineFeeds)
{
    const unsigned n = static_cast<unsigned>(std::strlen(text));
    const CodePageTables& t = tables();
    // The result is never longer than the input. A short one is built on the stack, so a value
    // that fits the string's inline buffer once converted takes no heap block on the way.
    // Short inputs are written straight into the string's inline buffer.
    constexpr unsigned kStackBytes = 512;
    char stack[kStackBytes];
    const bool onStack = n > TCString::kInlineChars && n <= kStackBytes;
    if (!onStack) {
        out.allocate(n, false);
    }
    char* o = onStack ? stack : out.bufferPtr();
    unsigned k = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kBackslashes = 0x5C5C5C5C5C5C5C5CULL;
    for (unsigned i = 0; i < n;) {
        // Runs of ASCII without a backslash to turn, the bulk of most values, go eight bytes at a
        // time (the output never runs ahead of the input, so the room holds them).
        while (n - i >= 8) {
            uint64_t word = 0;
            std::memcpy(&word, p + i, 8);
            if ((word & kHigh) != 0) {
                break;
            }
            if (lineFeeds) {
                const uint64_t x = word ^ kBackslashes; // a zero byte where a backslash was
                if (((x - kOnes) & ~x & kHigh) != 0) {
                    break;
                }
            }
            std::memcpy(o + k, &word, 8);
            i += 8;
            k += 8;
        }
        if (i == n) {
            break;
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            o[k++] = lineFeeds && c == '\\' ? '\n' : static_cast<char>(c);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        unsigned len = 0;
        if ((c & 0xE0) == 0xC0 && c >= 0xC2 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            // Two-byte sequences (Cyrillic letters among them) decoded in line.
            cp = (static_cast<uint32_t>(c & 0x1F) << 6) | (p[i + 1] & 0x3F);
            len = 2;
        } else {
            len = decodeUtf8(p + i, n - i, cp);
        }
        if (len == 0) {
            o[k++] = static_cast<char>(p[i++]);
            continue;
        }
        const int b = t.toByte(cp);
        o[k++] = b < 0 ? '?' : static_cast<char>(b);
        i += len;
    }
    if (onStack) {
        out.setString(stack, k);
    } else {
        out.setLength(static_cast<int>(k));
    }
}

} // namespace

void utf8ToAnsi(const char* text, TCString& out)
{
    convertToAnsi(text, out, false);
}

void utf8ToAnsiValue(const char* text, TCString& out)
{
    convertToAnsi(text, out, true);
}

bool fitsCodePage(const char* utf8, unsigned n)
{
    const CodePageTables& t = tables();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    for (unsigned i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const unsigned len = decodeUtf8(p + i, n - i, cp);
        if (len == 0) {
            ++i; // not UTF-8: a code page byte as it is
            continue;
        }
        if (t.toByte(cp) < 0) {
            return false;
        }
        i += len;
    }
    return true;
}

bool fitsCodePage(const char* utf8)
{
    if (utf8 == nullptr) {
        return true;
    }
    // One pass up to the terminator: a sequence is read only up to its first byte that does not
    // continue it, so the terminator ends a cut sequence as the end of a measured text would.
    const CodePageTables* t = nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    for (;;) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c == 0) {
                return true;
            }
            ++p;
            continue;
        }
        if (t == nullptr) {
            t = &tables();
        }
        uint32_t cp = 0;
        unsigned len = 0;
        if (c >= 0xC2 && c < 0xE0 && (p[1] & 0xC0) == 0x80) {
            // Two-byte sequences (Cyrillic letters among them) decoded in line.
            cp = (static_cast<uint32_t>(c & 0x1F) << 6) | (p[1] & 0x3F);
            len = 2;
        } else {
            len = decodeUtf8(p, 4, cp);
        }
        if (len == 0) {
            ++p; // not UTF-8: a code page byte as it is
            continue;
        }
        if (t->toByte(cp) < 0) {
            return false;
        }
        p += len;
    }
}

void appendName(TCString& out, const char* utf8)
{
    TCString ansi;
    utf8ToAnsi(utf8, ansi);
    out += ansi;
}

void appendAttrValue(TCString& out, const char* value, unsigned n)
{
    unsigned from = 0;
    for (unsigned i = 0; i < n; ++i) {
        const char* rep = nullptr;
        switch (value[i]) {
        case '&':
            rep = "&amp;";
            break;
        case '<':
            rep = "&lt;";
            break;
        case '>':
            rep = "&gt;";
            break;
        case '"':
            rep = "&quot;";
            break;
        case '\t':
            rep = "&#9;";
            break;
        case '\r':
            rep = "&#13;";
            break;
        case '\n':
            rep = "\\";
            break; // read back as a line feed
        default:
            break;
        }
        if (rep != nullptr) {
            TCString run;
            run.setString(value + from, i - from);
            out += run;
            out += rep;
            from = i + 1;
        }
    }
    TCString run;
    run.setString(value + from, n - from);
    out += run;
}

void appendText(TCString& out, const char* utf8, unsigned n)
{
    const CodePageTables& t = tables();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    TCString seg;
    bool markup = false;
    for (unsigned i = 0; i < n;) {
        uint32_t cp = 0;
        unsigned len = decodeUtf8(p + i, n - i, cp);
        int b = 0;
        if (len == 0) {
            b = p[i]; // not UTF-8: already a code page byte
            len = 1;
        } else {
            b = t.toByte(cp);
        }
        i += len;
        // Expat turns a raw carriage return into a line feed, so it travels as a reference.
        if (b < 0 || b == '\r') {
            flushSegment(out, seg, markup);
            seg.clear();
            markup = false;
            appendReference(out, b < 0 ? cp : '\r');
            continue;
        }
        markup = markup || b == '&' || b == '<' || b == '>';
        const char c[2] = {static_cast<char>(b), '\0'};
        seg += c;
    }
    flushSegment(out, seg, markup);
}

} // namespace kvo::xml

// The system's string: searching, pieces, edits in place and parsing of numbers, truth words
// and hexadecimal bytes.
#include <baselib/TCString.h>

#include <baselib/text_helpers.h>

#include "text_convert_impl.h"
#include "text_replace_impl.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// Searches, cuts, edits and parses the text of a TCString, addressing characters by zero-based
// byte index with -1 for "not found". The piece functions find a separator through the search
// functions and copy the part beside it with subString, so they leave the string itself alone. The
// edits work in the string's own buffer where the text cannot grow, and must keep len_ and the
// terminating NUL in step. The number parsers first trim the string itself, then pick a radix,
// read the digits with readNumber and check the range of their own result type. Blanks are just
// space and tab here, so trimming leaves line ends in place.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

int findFolded(const char* text, unsigned len, const char* pat, unsigned m, unsigned from)
{
    // An empty pattern matches right at the starting position, as std::string_view::find does in
    // findExact.
    if (m == 0) {
        return from <= len ? static_cast<int>(from) : -1;
    }
    // The last start tried is len - m: with len 5 and m 2 that is index 3, so text[i + k] stays
    // inside the text.
    for (unsigned i = from; i + m <= len; ++i) {
        unsigned k = 0;
        while (k < m && kvo::text::lowerByte(text[i + k]) == kvo::text::lowerByte(pat[k])) {
            ++k;
        }
        if (k == m) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int findExact(const char* text, unsigned len, const char* pat, unsigned m, unsigned from)
{
    const std::string_view hay(text, len);
    const std::size_t p = hay.find(std::string_view(pat, m), from);
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 folds ASCII capitals to small letters, so 'F' and 'f' both give 15.
    const char l = static_cast<char>(c | 0x20);
    if (l >= 'a' && l <= 'z') {
        return l - 'a' + 10;
    }
    // Larger than the highest radix the parsers accept (36), so a character that is no digit ends
    // the number in readNumber.
    return 99;
}

// What readNumber found. It judges nothing itself: the parsers decide from these fields whether
// the text is acceptable.
struct Number
{
    std::uint64_t magnitude = 0;
    bool negative = false;
    // Stays set once a digit did not fit; magnitude is then not the value of the text.
    bool overflow = false;
    // Zero tells a text without digits, such as "+", from a real 0.
    unsigned digits = 0;
    unsigned used = 0; // characters consumed, sign and prefix included
};

// Reads an optional sign, an optional "0x" when the radix is 16, and the digits of the radix.
Number readNumber(const char* s, unsigned len, int radix, bool allowMinus)
{
    Number r;
    unsigned i = 0;
    if (i < len && (s[i] == '+' || (allowMinus && s[i] == '-'))) {
        r.negative = s[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hexadecimal digit follows it. In "0xg" the 0 is read as
    // the number and reading stops at the x.
    if (radix == 16 && i + 2 < len && s[i] == '0' && (s[i + 1] | 0x20) == 'x' && digitValue(s[i + 2]) < 16) {
        i += 2;
    }
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    for (; i < len; ++i) {
        const int d = digitValue(s[i]);
        if (d >= radix) {
            break;
        }
        // Tests before multiplying, so the product cannot wrap. In radix 10, 1844674407370955161
        // still takes a final 5, giving the 64-bit maximum, but a final 6 is an overflow.
        if (r.magnitude > (limit - static_cast<unsigned>(d)) / static_cast<unsigned>(radix)) {
            r.overflow = true;
        } else {
            r.magnitude = r.magnitude * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
        }
        // Digits are counted and consumed after an overflow too, so used still covers the whole
        // number.
        ++r.digits;
    }
    r.used = i;
    return r;
}

// The radix rule of the parsers: a positive radix as given; otherwise hexadecimal for a text of
// more than two characters that starts "0x" or "0X", else decimal.
int chooseRadix(const char* s, unsigned len, int radix)
{
    if (radix > 0) {
        return radix;
    }
    if (len > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        return 16;
    }
    return 10;
}

} // namespace

// ---- search -----------------------------------------------------------------------------------

int TCString::charPos(unsigned pos, char c) const
{
    // A start at or past the end is a plain miss, which lets nthFromStart continue at p + 1
    // without checking for the end.
    if (pos >= len_) {
        return -1;
    }
    const void* p = std::memchr(text_ + pos, c, len_ - pos);
    return p ? static_cast<int>(static_cast<const char*>(p) - text_) : -1;
}

int TCString::charRevPos(unsigned pos, char c) const
{
    if (pos >= len_) {
        return -1;
    }
    // pos is the lowest index examined, not the place where the backward search begins. The
    // decrement inside the condition lets the unsigned index reach 0 without wrapping.
    for (unsigned i = len_; i-- > pos;) {
        if (text_[i] == c) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TCString::str_rchr(char c) const
{
    return len_ ? charRevPos(len_ - 1, c) : -1;
}

int TCString::str_r_chr(char c, int n) const
{
    if (n < 0) {
        return -1;
    }
    for (unsigned i = len_; i-- > 1;) {
        // n drops only on a match, so it counts occurrences from the right, starting with 0: in
        // "a.b.c" with n = 1 the dot at 3 is passed over and 1 is returned.
        if (text_[i] == c && n-- == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

unsigned TCString::countChar(char c) const
{
    unsigned n = 0;
    for (unsigned i = 0; i < len_; ++i) {
        n += text_[i] == c;
    }
    return n;
}

int TCString::pos(const TCString& t) const
{
    return findExact(text_, len_, t.text_, t.len_, 0);
}

int TCString::posIC(const TCString& t) const
{
    return findFolded(text_, len_, t.text_, t.len_, 0);
}

// ---- pieces -----------------------------------------------------------------------------------

TCString& TCString::subString(TCString* out, unsigned start, unsigned count) const
{
    // A start past the end gives an empty text rather than an error.
    if (start >= len_) {
        return out->setText("", 0);
    }
    const unsigned rest = len_ - start;
    // Comparing count with the rest, instead of adding it to start, avoids overflow for huge
    // counts such as kRest.
    return out->setText(text_ + start, count < rest ? count : rest);
}

TCString TCString::subString(unsigned start, unsigned count) const
{
    TCString r;
    subString(&r, start, count);
    return r;
}

namespace {

// Index of occurrence n of c, counted from 0, or -1 when there are too few: for '=' in "a=b=c", n
// = 1 gives 3.
int nthFromStart(const TCString& s, char c, int n)
{
    if (n < 0) {
        return -1;
    }
    int p = s.charPos(0, c);
    while (p >= 0 && n-- > 0) {
        p = s.charPos(static_cast<unsigned>(p) + 1, c);
    }
    return p;
}

// A count above any possible length; subString cuts it down to what is left of the text.
constexpr unsigned kRest = 0xFFFFFFFFu;

} // namespace

TCString TCString::beforeFirst(char c, int n) const
{
    const int p = nthFromStart(*this, c, n);
    return p < 0 ? TCString() : subString(0, static_cast<unsigned>(p));
}

TCString TCString::afterFirst(char c, int n) const
{
    const int p = nthFromStart(*this, c, n);
    return p < 0 ? TCString() : subString(static_cast<unsigned>(p) + 1, kRest);
}

TCString TCString::beforeLast(char c, int n) const
{
    const int p = str_r_chr(c, n);
    return p < 0 ? TCString() : subString(0, static_cast<unsigned>(p));
}

TCString TCString::afterLast(char c, int n) const
{
    const int p = str_r_chr(c, n);
    return p < 0 ? TCString() : subString(static_cast<unsigned>(p) + 1, kRest);
}

namespace {

// The first non-empty piece given by the characters of the set, tried in their order.
template <typename Piece> TCString firstNonEmpty(const char* set, Piece piece)
{
    // The order of the set decides, not the position in the text: beforeFirst(";,", 0) on "a,b;c"
    // tries ';' first and gives "a,b". A null or empty set gives an empty string.
    for (const char* p = set; p && *p; ++p) {
        TCString r = piece(*p);
        if (!r.isEmpty()) {
            return r;
        }
    }
    return TCString();
}

} // namespace

TCString TCString::beforeFirst(const char* set, int n) const
{
    return firstNonEmpty(set, [&](char c) { return beforeFirst(c, n); });
}

TCString TCString::beforeLast(const char* set, int n) const
{
    return firstNonEmpty(set, [&](char c) { return beforeLast(c, n); });
}

TCString TCString::afterFirst(const char* set, int n) const
{
    return firstNonEmpty(set, [&](char c) { return afterFirst(c, n); });
}

TCString TCString::afterLast(const char* set, int n) const
{
    return firstNonEmpty(set, [&](char c) { return afterLast(c, n); });
}

// The trimmed part before the first '='; a text without '=' has neither name nor value.
TCString TCString::name() const
{
    const int p = charPos(0, '=');
    if (p < 0) {
        return TCString();
    }
    TCString r = subString(0, static_cast<unsigned>(p));
    r.trim();
    return r;
}

TCString TCString::value() const
{
    const int p = charPos(0, '=');
    if (p < 0) {
        return TCString();
    }
    // Later '=' characters belong to the value: "a = b=c" gives "b=c".
    TCString r = subString(static_cast<unsigned>(p) + 1, kRest);
    r.trim();
    return r;
}

TCString TCString::upper() const
{
    TCString r(*this);
    r.toUpper();
    return r;
}

TCString TCString::lower() const
{
    TCString r(*this);
    r.toLower();
    return r;
}

TCString TCString::oem() const
{
    TCString r(*this);
    r.toOem();
    return r;
}

TCString TCString::ansi() const
{
    TCString r(*this);
    r.toAnsi();
    return r;
}

// ---- edits in place ---------------------------------------------------------------------------

TCString& TCString::cutFirst()
{
    return shl(0, 1);
}

TCString& TCString::cutLast()
{
    // Without this test an empty string's length would wrap around.
    if (len_) {
        text_[--len_] = '\0';
    }
    return *this;
}

// Removes n characters at pos by moving the tail left. An n beyond the end cuts the text off at
// pos, and a pos beyond the end changes nothing.
TCString& TCString::shl(unsigned pos, unsigned n)
{
    if (pos >= len_) {
        return *this;
    }
    const unsigned rest = len_ - pos;
    if (n > rest) {
        n = rest;
    }
    // The extra byte is the terminator. For "abcdef" with pos 1 and n 2, rest is 5 and the four
    // bytes of "def" and its NUL move, leaving "adef".
    std::memmove(text_ + pos, text_ + pos + n, rest - n + 1);
    len_ -= n;
    return *this;
}

TCString& TCString::removeChar(unsigned pos)
{
    return shl(pos, 1);
}

TCString& TCString::insertChar(unsigned pos, char c)
{
    // Inserts only before an existing character: pos == len_ does not append, and an empty string
    // stays empty.
    if (pos >= len_) {
        return *this;
    }
    // Must come before the move, which needs room for one more byte and uses text_ as it stands
    // after the allocation.
    allocate(len_ + 1, true);
    std::memmove(text_ + pos + 1, text_ + pos, len_ - pos + 1);
    text_[pos] = c;
    ++len_;
    return *this;
}

TCString& TCString::substChar(char from, char to)
{
    // changeChar gets no length, so the terminator is its only mark of the end; a NUL must not be
    // the character to change.
    if (from != '\0') {
        changeChar(text_, from, to);
    }
    return *this;
}

unsigned TCString::removeChars(const char* set, char replacement)
{
    if (!set || !*set) {
        return len_;
    }
    // Indexed by unsigned char, because Cyrillic bytes may be negative as plain char.
    bool inSet[256] = {};
    for (const char* p = set; *p; ++p) {
        inSet[static_cast<unsigned char>(*p)] = true;
    }
    // w never passes i, so the text can be rewritten in its own buffer.
    unsigned w = 0;
    for (unsigned i = 0; i < len_; ++i) {
        const char c = text_[i];
        // Each character of the set is handled on its own, so runs are not merged: "a--b" with '-'
        // replaced by '_' gives "a__b". A NUL replacement deletes instead.
        if (!inSet[static_cast<unsigned char>(c)]) {
            text_[w++] = c;
        } else if (replacement != '\0') {
            text_[w++] = replacement;
        }
    }
    len_ = w;
    text_[w] = '\0';
    return len_;
}

TCString& TCString::lTrim()
{
    unsigned i = 0;
    while (i < len_ && isBlank(text_[i])) {
        ++i;
    }
    return shl(0, i);
}

TCString& TCString::rTrim()
{
    // Stops at one character, so a text of blanks alone keeps one of them here.
    while (len_ > 1 && isBlank(text_[len_ - 1])) {
        --len_;
    }
    text_[len_] = '\0';
    return *this;
}

TCString& TCString::trim()
{
    // The left side goes first: it empties an all-blank text, of which rTrim alone would leave one
    // blank.
    lTrim();
    return rTrim();
}

TCString& TCString::toUpper()
{
    for (unsigned i = 0; i < len_; ++i) {
        text_[i] = static_cast<char>(kvo::text::upperByte(text_[i]));
    }
    return *this;
}

TCString& TCString::toLower()
{
    for (unsigned i = 0; i < len_; ++i) {
        text_[i] = static_cast<char>(kvo::text::lowerByte(text_[i]));
    }
    return *this;
}

TCString& TCString::operator-=(const TCString& t)
{
    // An empty pattern has nothing to remove, so it never reaches the replacement.
    if (t.len_ == 0) {
        return *this;
    }
    const TCString pattern(t); // t may be this very string
    kvo::text::replaceRepeated(*this, pattern.text_, pattern.len_, "", 0, false);
    return *this;
}

TCString TCString::operator-(const TCString& t) const
{
    TCString r(*this);
    r -= t;
    return r;
}

// Every c ends up preceded by exactly one backslash: one pass that inserts a backslash before a c
// unless the text built so far already ends with one.
int TCString::addSymBSlash(char c)
{
    // One extra byte per c is the most the result can need; a c already preceded by a backslash
    // leaves its byte unused.
    const unsigned extra = countChar(c);
    if (extra == 0) {
        // The result is -1 here and at the end alike, so it does not tell whether the text
        // changed.
        return -1;
    }
    TCString out;
    out.allocate(len_ + extra, false);
    unsigned w = 0;
    for (unsigned i = 0; i < len_; ++i) {
        // Looks at the output built so far, not the input: a"b\"c becomes a\"b\"c.
        if (text_[i] == c && (w == 0 || out.text_[w - 1] != '\\')) {
            out.text_[w++] = '\\';
        }
        out.text_[w++] = text_[i];
    }
    out.len_ = w;
    out.text_[w] = '\0';
    *this = static_cast<TCString&&>(out);
    return -1;
}

int TCString::removeQwotesBSlash()
{
    unsigned w = 0;
    for (unsigned i = 0; i < len_; ++i) {
        // Steps back over the backslash just written so that the quote overwrites it. Each quote
        // removes one backslash at most.
        if (text_[i] == '"' && w > 0 && text_[w - 1] == '\\') {
            --w;
        }
        text_[w++] = text_[i];
    }
    len_ = w;
    text_[w] = '\0';
    return -1;
}

// ---- parsing ----------------------------------------------------------------------------------

bool TCString::asUInt(unsigned& out, unsigned def, int radix)
{
    // Trims the string itself, a change that remains after the call. An empty text then counts as
    // a successful 0, not as def.
    trim();
    if (len_ == 0) {
        out = 0;
        return true;
    }
    radix = chooseRadix(text_, len_, radix);
    if (radix >= 2 && radix <= 36) {
        const Number n = readNumber(text_, len_, radix, false);
        // The whole text must be the number: "12a" fails and gives def. A minus is not read as a
        // sign, so "-1" has no digits and fails as well.
        if (n.digits && n.used == len_ && !n.overflow && n.magnitude <= 0xFFFFFFFFu) {
            out = static_cast<unsigned>(n.magnitude);
            return true;
        }
    }
    out = def;
    return false;
}

bool TCString::asInt(int& out, int def, int radix)
{
    trim();
    if (len_ == 0) {
        out = 0;
        return true;
    }
    // A leading sign hides the "0x" from the radix choice: "-0x10" fails with radix 0 but gives
    // -16 with radix 16.
    radix = chooseRadix(text_, len_, radix);
    if (radix >= 2 && radix <= 36) {
        const Number n = readNumber(text_, len_, radix, true);
        // Hexadecimal texts carry the 32 bits of the value (status codes such as 0xC0400000).
        const std::uint64_t limit = n.negative ? 0x80000000u : (radix == 16 ? 0xFFFFFFFFu : 0x7FFFFFFFu);
        if (n.digits && n.used == len_ && !n.overflow && n.magnitude <= limit) {
            const auto bits = static_cast<std::uint32_t>(n.magnitude);
            // Negating as unsigned also handles the lowest value: 0x80000000 negates to itself,
            // the bits of -2147483648. Without a sign, 0xC0400000 becomes -1069547520.
            out = static_cast<int>(n.negative ? 0u - bits : bits);
            return true;
        }
    }
    out = def;
    return false;
}

bool TCString::asUInt64(std::uint64_t& out, std::uint64_t def, int radix)
{
    trim();
    radix = chooseRadix(text_, len_, radix);
    // Radixes other than 10 and 16 give def, even for an empty text.
    if (radix == 10 || radix == 16) {
        if (len_ == 0) {
            return true; // nothing to read: the output keeps its value
        }
        const Number n = readNumber(text_, len_, radix, false);
        // Characters after the digits are accepted, unlike in asUInt: "12abc" gives 12.
        if (n.digits && !n.overflow) {
            out = n.magnitude;
            return true;
        }
    }
    out = def;
    return false;
}

bool TCString::asInt64(std::int64_t& out, unsigned def, int radix)
{
    trim();
    radix = chooseRadix(text_, len_, radix);
    if (radix == 10 || radix == 16) {
        if (len_ == 0) {
            return true; // as asUInt64
        }
        const Number n = readNumber(text_, len_, radix, true);
        const std::uint64_t limit =
            n.negative ? 0x8000000000000000u
                       : (radix == 16 ? std::numeric_limits<std::uint64_t>::max() : 0x7FFFFFFFFFFFFFFFu);
        // As in asUInt64, text after the digits does not matter; only the range for the sign and
        // radix is checked.
        if (n.digits && !n.overflow && n.magnitude <= limit) {
            out = static_cast<std::int64_t>(n.negative ? 0 - n.magnitude : n.magnitude);
            return true;
        }
    }
    // def is unsigned and widened without sign, so 0xFFFFFFFF arrives as 4294967295, not as -1.
    out = static_cast<std::int64_t>(static_cast<std::uint64_t>(def));
    return false;
}

bool TCString::asDobule(double& out, double def)
{
    trim();
    if (len_ == 0) {
        out = 0.0;
        return true;
    }
    const char* first = text_;
    const char* last = text_ + len_;
    // std::from_chars accepts no leading plus, so it is skipped here. In "+-5" it is kept, which
    // makes the conversion fail instead of reading -5.
    if (*first == '+' && len_ > 1 && first[1] != '-') {
        ++first;
    }
    double v = 0.0;
    const auto res = std::from_chars(first, last, v);
    // Requires the whole text to be used: "1,5" stops at the comma and gives def, as does a value
    // out of range.
    if (res.ec == std::errc() && res.ptr == last) {
        out = v;
        return true;
    }
    out = def;
    return false;
}

bool TCString::asBool(bool& out, bool def) const
{
    // Works on a copy, so unlike the number parsers it leaves the string untrimmed. An empty text
    // matches no word and gives def with false.
    TCString t(*this);
    t.trim();
    t.toLower();
    static const char* const yes[] = {"true", "yes", "y", "да", "д"};
    static const char* const no[] = {"false", "no", "n", "нет", "н"};
    for (const char* w : yes) {
        if (t == w) {
            out = true;
            return true;
        }
    }
    for (const char* w : no) {
        if (t == w) {
            out = false;
            return true;
        }
    }
    out = def;
    return false;
}

int TCString::asBuffer(void* buffer, unsigned n)
{
    trim();
    // hex2bin takes its room as an int; a plain conversion of a large n could turn negative,
    // 0xFFFFFFFF becoming -1.
    const int room = n > static_cast<unsigned>(std::numeric_limits<int>::max())
                         ? std::numeric_limits<int>::max()
                         : static_cast<int>(n);
    return hex2bin(static_cast<unsigned char*>(buffer), room, text_);
}

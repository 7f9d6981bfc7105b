// The system's string: storage, construction, assignment, appending, formatting and comparison.
// Searching, pieces, edits and parsing are in TCString_text.cpp, conversions in TCString_convert.cpp.
#include <baselib/TCString.h>

#include "TCString_impl.h"
#include "hex_impl.h"
#include "text_convert_impl.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Stores text either in a small buffer inside the object or in a heap block, and moves from the
// first to the second when the text outgrows it. Most changes end in setText or appendText, which
// make room through allocate, copy the bytes, and then set the length and the closing NUL. Numbers
// and printf output are built in scratch memory first and then handed to these two. A string may
// also carry an attached object, which is released through a callback and is not passed on by
// copies or moves.
std::atomic<unsigned> g_allocDelta{TCString::kDefaultAllocDelta};

using kvo::text::checkedLength;
using kvo::text::kMaxRoom;

bool pointsInto(const char* p, const char* block, std::size_t size)
{
    // The addresses are compared as integers because ordering pointers to unrelated objects has no
    // defined result in C++.
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const auto b = reinterpret_cast<std::uintptr_t>(block);
    return a >= b && a < b + size;
}

} // namespace

void setStringAllocMemDelta(unsigned n)
{
    // Zero selects the default, which also keeps allocate from dividing by zero.
    g_allocDelta.store(n ? n : TCString::kDefaultAllocDelta, std::memory_order_relaxed);
}

unsigned getCurrentStringAllocMemDelta()
{
    return g_allocDelta.load(std::memory_order_relaxed);
}

// ---- storage ----------------------------------------------------------------------------------

void TCString::startup()
{
    // Nothing is freed here, so this suits only an object that owns nothing yet. text_ points into
    // the object itself, which is why the fields can never be copied bytewise from one string to
    // another.
    text_ = inline_;
    len_ = 0;
    cap_ = 0;
    room_ = 0;
    std::memset(inline_, 0, sizeof inline_);
    object_ = nullptr;
    heap_ = false;
    freeCallback_ = nullptr;
}

std::uint32_t TCString::roomHeld() const
{
    // The count includes the byte for the closing NUL, so a text of n characters fits only while n
    // is less than this.
    return heap_ ? cap_ : kInlineChars + 1;
}

unsigned TCString::memSize() const
{
    return cap_ + static_cast<unsigned>(sizeof(TCString));
}

// The reported capacity follows the alloc delta exactly (a whole multiple of it, at least n + 1),
// but the block really held grows at least twofold, so that appending a character at a time
// costs amortised constant time instead of a full copy every delta characters. Every block
// carries one guard byte past its room that stays NUL.
void TCString::allocate(unsigned n, bool keep)
{
    // Short requests stay inline. len_ is not changed here, nor on the growing path below, so
    // callers set it and the NUL themselves.
    if (!heap_ && n <= kInlineChars) {
        if (!keep) {
            std::memset(inline_, 0, kInlineChars + 1);
        }
        return;
    }
    // A request for zero on a heap string gives the block back and empties the string, even when
    // keep is true.
    if (n == 0) {
        std::free(text_);
        text_ = inline_;
        heap_ = false;
        cap_ = 0;
        room_ = 0;
        len_ = 0;
        inline_[0] = '\0';
        return;
    }
    if (n >= cap_) {
        const std::uint64_t delta = getCurrentStringAllocMemDelta();
        // Rounds up to a multiple of delta that leaves space for the NUL. With a delta of 16, n =
        // 15 gives 31 / 16 * 16 = 16, and n = 16 gives 32. The 64-bit arithmetic keeps the sum
        // from wrapping before the limit test.
        const std::uint64_t newCap = (static_cast<std::uint64_t>(n) + delta) / delta * delta;
        if (newCap > kMaxRoom) {
            throw std::bad_alloc();
        }
        // If the block is already large enough, only the reported capacity moves. With a delta of
        // 16 and a room of 64, asking for 64 reports 80 but holds 128, so later requests up to 127
        // need no new block.
        if (newCap > room_) {
            std::uint64_t newRoom = newCap;
            const std::uint64_t doubled = 2 * static_cast<std::uint64_t>(room_);
            if (heap_ && doubled > newRoom) {
                newRoom = doubled > kMaxRoom ? kMaxRoom : doubled;
            }
            char* block;
            if (heap_ && keep) {
                block = static_cast<char*>(std::realloc(text_, newRoom + 1));
                if (!block) {
                    throw std::bad_alloc();
                }
                // realloc leaves the added bytes undefined. Clearing starts at the old guard byte
                // and runs through the new one.
                std::memset(block + room_, 0, newRoom + 1 - room_);
            } else {
                block = static_cast<char*>(std::calloc(newRoom + 1, 1));
                if (!block) {
                    throw std::bad_alloc();
                }
                if (keep) {
                    // Only inline text reaches this copy, since a heap string that keeps its text
                    // took the realloc branch. The extra byte is the NUL.
                    std::memcpy(block, text_, len_ + 1);
                }
                if (heap_) {
                    std::free(text_);
                }
            }
            text_ = block;
            room_ = static_cast<std::uint32_t>(newRoom);
        }
        cap_ = static_cast<std::uint32_t>(newCap);
    }
    // An inline string gets here only with a new block: its cap_ is 0, so the branch above must
    // have run.
    heap_ = true;
}

void TCString::setLength(int n)
{
    if (n < 0) {
        return;
    }
    // Equality also grows the buffer, because the NUL is written at index n.
    if (static_cast<std::uint32_t>(n) >= roomHeld()) {
        allocate(static_cast<unsigned>(n), true);
    }
    len_ = static_cast<std::uint32_t>(n);
    text_[len_] = '\0';
}

// Sources may lie inside this string's own buffer (its text, a tail of it, or bytes past a cut
// length): such a piece is moved within the buffer, or copied aside first when it would not
// survive the buffer being grown.
std::size_t TCString::blockSize() const
{
    // Uses the room really held rather than the reported capacity, so a source lying beyond cap_
    // is still recognised as the string's own.
    return heap_ ? static_cast<std::size_t>(room_) + 1 : sizeof inline_;
}

TCString& TCString::setText(const char* text, std::uint32_t n)
{
    if (pointsInto(text, text_, blockSize())) {
        if (n >= roomHeld()) {
            // Growing would discard the bytes being read. The copy has its own buffer, so the
            // nested call takes the other branch and goes no deeper.
            const TCString copy(text, n, 0);
            return setText(copy.text_, copy.len_);
        }
        // Source and destination may overlap, for example when a string is set to its own tail, so
        // memcpy would not do.
        std::memmove(text_, text, n);
    } else {
        allocate(n, false);
        std::memcpy(text_, text, n);
    }
    len_ = n;
    text_[n] = '\0';
    return *this;
}

TCString& TCString::appendText(const char* text, std::uint32_t n)
{
    if (n == 0) {
        return *this;
    }
    // The sum is formed in 64 bits so that it cannot wrap before it is checked.
    const std::uint32_t newLen = checkedLength(static_cast<std::uint64_t>(len_) + n);
    if (pointsInto(text, text_, blockSize())) {
        const std::size_t offset = static_cast<std::size_t>(text - text_);
        // Growth out of the inline buffer carries over only the text and its NUL, and the append
        // itself writes from len_ onward. A piece reaching past len_ could be lost either way, so
        // it is copied first.
        if (offset + n > len_) {
            const TCString copy(text, n, 0);
            return appendText(copy.text_, copy.len_);
        }
        allocate(newLen, true); // keeps the text, so the piece is still at offset
        std::memmove(text_ + len_, text_ + offset, n);
    } else {
        allocate(newLen, true);
        std::memcpy(text_ + len_, text, n);
    }
    len_ = newLen;
    text_[len_] = '\0';
    return *this;
}

// ---- construction -----------------------------------------------------------------------------

TCString::TCString()
{
    startup();
}

TCString::TCString(const char* text)
{
    // This must come before any assignment, because setText and allocate read text_, heap_ and
    // cap_.
    startup();
    assign(text);
}

// The unnamed int only selects this overload. Exactly n bytes are copied, NULs included, without
// looking for a terminator. setText and appendText rely on this constructor to set a piece aside.
TCString::TCString(const char* text, std::uint32_t n, int)
{
    startup();
    allocate(n, false);
    std::memcpy(text_, text, n);
    len_ = n;
    text_[n] = '\0';
}

TCString::TCString(const TCString& other)
{
    startup();
    setText(other.text_, other.len_);
}

TCString::TCString(TCString&& other) noexcept
{
    startup();
    // A heap block changes owner and the source falls back to its inline buffer, so it is freed
    // once. Inline text has to be copied, since its address belongs to the source object.
    if (other.heap_) {
        text_ = other.text_;
        len_ = other.len_;
        cap_ = other.cap_;
        room_ = other.room_;
        heap_ = true;
        other.text_ = other.inline_;
        other.heap_ = false;
        other.cap_ = 0;
        other.room_ = 0;
    } else {
        std::memcpy(inline_, other.inline_, sizeof inline_);
        len_ = other.len_;
    }
    other.len_ = 0;
    other.text_[0] = '\0';
}

TCString::TCString(unsigned int value, int radix)
{
    startup();
    assign(value, radix);
}

TCString::TCString(int value, int radix)
{
    startup();
    assign(value, radix);
}

TCString::TCString(std::int64_t value, int radix)
{
    startup();
    assign(value, radix);
}

TCString::TCString(std::uint64_t value, int radix)
{
    startup();
    assign(value, radix);
}

TCString::TCString(const char16_t* text)
{
    startup();
    assign(text);
}

TCString::TCString(bool value)
{
    startup();
    assign(value);
}

TCString::TCString(double value, const char* format)
{
    startup();
    assign(value, format);
}

TCString::TCString(char c)
{
    startup();
    assign(c);
}

TCString::TCString(char c, int count)
{
    startup();
    fill(c, count);
}

TCString::TCString(const char* text, TCStrConvertType type)
{
    startup();
    // The UTF-8 conversions start from the empty string, so a text that does not convert leaves it
    // empty rather than holding the unconverted bytes.
    switch (type) {
    case sctOemToAnsi:
        assign(text);
        toAnsi();
        break;
    case sctAnsiToOem:
        assign(text);
        toOem();
        break;
    case sctAnsiToUtf8:
        if (text != nullptr) {
            toUtf8(text);
        }
        break;
    case sctUtf8ToAnsi:
        if (text != nullptr) {
            fromUtf8(text);
        }
        break;
    default:
        assign(text);
        break;
    }
}

TCString::~TCString()
{
    // What TCString's own shutDown releases (a derived class releases what it owns in its own
    // destructor), without resetting fields of an object that is going: strings go by the
    // hundred thousand with the trees and lists that hold them.
    if (heap_) {
        std::free(text_);
    }
    if (object_ != nullptr && freeCallback_ != nullptr) {
        freeCallback_(object_);
    }
}

// ---- virtual slots ----------------------------------------------------------------------------

void TCString::clear()
{
    // Only the text goes: the buffer and its capacity stay for reuse, and the attached object is
    // untouched. shutDown also gives up the block.
    len_ = 0;
    text_[0] = '\0';
}

void TCString::shutDown()
{
    if (heap_) {
        std::free(text_);
        text_ = inline_;
        heap_ = false;
    }
    text_[0] = '\0';
    freeObject();
    cap_ = 0;
    room_ = 0;
    len_ = 0;
}

const char* TCString::object2text()
{
    return nullptr;
}

const void* TCString::object2data()
{
    return nullptr;
}

void TCString::freeObject()
{
    if (object_ && freeCallback_) {
        freeCallback_(object_);
    }
}

// ---- raw access -------------------------------------------------------------------------------

char TCString::character(unsigned i) const
{
    return i < len_ ? text_[i] : '\0';
}

char& TCString::operator[](unsigned i)
{
    if (i >= len_) {
        // Makes index i writable but leaves len_ alone, so characters stored past the end count as
        // text only after setLength. The reference is good only until the buffer is next replaced.
        allocate(i, true);
    }
    return text_[i];
}

int TCString::setChar(char c, unsigned pos)
{
    if (pos >= len_) {
        return static_cast<int>(pos);
    }
    text_[pos] = c;
    // Storing a NUL cuts the text: setting position 2 of "abcd" to NUL leaves "ab" with length 2.
    if (c == '\0') {
        len_ = pos;
    }
    return static_cast<unsigned char>(c);
}

char* TCString::strncpy(char* buffer, unsigned n) const
{
    if (!buffer) {
        return buffer;
    }
    // n counts characters without the terminator, so the buffer needs n + 1 bytes when the text is
    // that long.
    const unsigned m = n < len_ ? n : len_;
    std::memcpy(buffer, text_, m);
    buffer[m] = '\0';
    return buffer;
}

char16_t* TCString::w_text(char16_t* buffer, unsigned n) const
{
    if (!buffer || n == 0) {
        return buffer;
    }
    // Here n includes the terminator, unlike in strncpy: with n = 4 and a text of 10 characters,
    // three are converted and the fourth unit is the zero.
    const unsigned m = n - 1 < len_ ? n - 1 : len_;
    for (unsigned i = 0; i < m; ++i) {
        buffer[i] =
            kvo::text::byteToUnicode(static_cast<std::uint8_t>(text_[i]), kvo::text::CodePage::Cp1251);
    }
    buffer[m] = 0;
    return buffer;
}

// ---- assignment -------------------------------------------------------------------------------

TCString& TCString::assign(const char* text)
{
    // A null source leaves the current text as it is; it does not clear the string.
    if (!text) {
        return *this;
    }
    return setText(text, checkedLength(std::strlen(text)));
}

TCString& TCString::assign(const TCString& other)
{
    if (&other == this) {
        return *this;
    }
    return setText(other.text_, other.len_);
}

TCString& TCString::operator=(TCString&& other) noexcept
{
    if (&other == this) {
        return *this;
    }
    // Taking over the block avoids a copy, but this string's own block has to be freed first.
    // Attached objects stay where they were on both sides.
    if (other.heap_) {
        if (heap_) {
            std::free(text_);
        }
        text_ = other.text_;
        len_ = other.len_;
        cap_ = other.cap_;
        room_ = other.room_;
        heap_ = true;
        other.text_ = other.inline_;
        other.heap_ = false;
        other.cap_ = 0;
        other.room_ = 0;
        other.len_ = 0;
        other.inline_[0] = '\0';
        return *this;
    }
    // A short text fits any buffer this string holds: copy it without allocating.
    std::memcpy(text_, other.text_, other.len_ + 1);
    len_ = other.len_;
    other.len_ = 0;
    other.text_[0] = '\0';
    return *this;
}

TCString& TCString::setString(const char* text, unsigned n)
{
    if (!text) {
        return *this;
    }
    // strnlen looks at no more than n bytes, so the source needs no terminator within that range,
    // and a NUL found earlier ends the text.
    return setText(text, static_cast<std::uint32_t>(strnlen(text, n)));
}

TCString& TCString::assignDigits(std::uint64_t magnitude, bool negative, int radix)
{
    if (radix < 2 || radix > 36) {
        return setText("", 0);
    }
    // Radix 2 needs up to 64 digits, and one more place is kept for a sign. Digits are filled from
    // the end, lowest first: 255 in radix 16 stores 'f' twice and gives "ff". The loop body runs
    // at least once, so zero becomes "0".
    char scratch[66];
    int p = sizeof scratch;
    do {
        const unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(radix));
        scratch[--p] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    if (negative) {
        scratch[--p] = '-';
    }
    return setText(scratch + p, static_cast<std::uint32_t>(sizeof scratch - p));
}

TCString& TCString::assign(unsigned int value, int radix)
{
    return assignDigits(value, false, radix);
}

TCString& TCString::assign(int value, int radix)
{
    if (value < 0 && radix == 10) {
        // Widening before negating lets the smallest int, -2147483648, keep its magnitude, which
        // an int cannot hold.
        return assignDigits(static_cast<std::uint64_t>(-static_cast<std::int64_t>(value)), true, radix);
    }
    // In other radixes a negative value shows its 32-bit pattern without a sign: -1 in radix 16 is
    // "ffffffff".
    return assignDigits(static_cast<std::uint32_t>(value), false, radix);
}

TCString& TCString::assign(std::int64_t value, int radix)
{
    if (value < 0 && radix == 10) {
        // Negation is done on the unsigned value, so the smallest 64-bit integer gives 2 to the
        // power 63 without signed overflow.
        return assignDigits(~static_cast<std::uint64_t>(value) + 1, true, radix);
    }
    return assignDigits(static_cast<std::uint64_t>(value), false, radix);
}

TCString& TCString::assign(std::uint64_t value, int radix)
{
    return assignDigits(value, false, radix);
}

TCString& TCString::assign(bool value)
{
    return value ? setText("true", 4) : setText("false", 5);
}

TCString& TCString::assign(char c)
{
    // A NUL character gives the empty string, not a string holding one NUL.
    return setText(&c, c ? 1 : 0);
}

TCString& TCString::assign(double value, const char* format)
{
    return sprintf(format ? format : "%f", value);
}

TCString& TCString::assign(const char16_t* text)
{
    if (!text) {
        return *this;
    }
    std::size_t units = 0;
    while (text[units]) {
        ++units;
    }
    const std::uint32_t n = checkedLength(units);
    allocate(n, false);
    for (std::uint32_t i = 0; i < n; ++i) {
        const int b = kvo::text::unicodeToByte(text[i], kvo::text::CodePage::Cp1251);
        // Each 16-bit unit becomes exactly one byte, with '?' for one that has no counterpart, so
        // the length is known before converting.
        text_[i] = static_cast<char>(b < 0 ? '?' : b);
    }
    len_ = n;
    text_[n] = '\0';
    return *this;
}

TCString& TCString::fill(char c, int count)
{
    // A negative count is treated as zero and gives the empty string.
    const std::uint32_t n = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    allocate(n, false);
    std::memset(text_, c, n);
    len_ = n;
    text_[n] = '\0';
    return *this;
}

TCString& TCString::assignBuffer(const void* data, unsigned n)
{
    return assignBufferEx(data, n, biaByte, "", false);
}

TCString& TCString::assignBufferEx(const void* data, unsigned n, TBinImportAs width, const char* prefix,
                                   bool lowerCase)
{
    const unsigned w = static_cast<unsigned>(width);
    if (w != 1 && w != 2 && w != 4 && w != 8) {
        return setText("", 0);
    }
    const char* const digits = lowerCase ? kvo::text::kHexLower : kvo::text::kHexUpper;
    if (!prefix) {
        prefix = " ";
    }
    const std::size_t plen = std::strlen(prefix);
    // Bytes that do not fill a whole item are dropped: 7 bytes at width 2 give 3 items.
    const unsigned items = n / w;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The result is built in a separate string, so data and prefix may lie in this string's own
    // buffer.
    TCString out;
    // Each item takes the prefix plus two digits a byte. With the prefix "0x" and width 2 that is
    // 6 characters, and the bytes 34 12 come out as "0x1234".
    const std::uint32_t size = checkedLength(static_cast<std::uint64_t>(items) * (plen + 2 * w));
    out.allocate(size, false);
    char* dst = out.text_;
    for (unsigned i = 0; i < items; ++i) {
        std::memcpy(dst, prefix, plen);
        dst += plen;
        // Items are little-endian: the most significant byte is the last one.
        for (unsigned k = w; k-- > 0;) {
            const std::uint8_t b = p[i * w + k];
            *dst++ = digits[b >> 4];
            *dst++ = digits[b & 0x0F];
        }
    }
    out.len_ = size;
    out.text_[size] = '\0';
    return *this = static_cast<TCString&&>(out);
}

// ---- appending and formatting -----------------------------------------------------------------

TCString& TCString::operator+=(const char* text)
{
    if (!text) {
        return *this;
    }
    return appendText(text, checkedLength(std::strlen(text)));
}

TCString& TCString::operator+=(const TCString& other)
{
    // Appending a string to itself works because appendText recognises its own buffer and finds
    // the piece again by offset after growing.
    return appendText(other.text_, other.len_);
}

TCString TCString::operator+(const char* text) const
{
    TCString r(*this);
    r += text;
    return r;
}

TCString TCString::operator+(const TCString& other) const
{
    TCString r(*this);
    r += other;
    return r;
}

namespace {

// Formats into a scratch buffer first: the arguments may point into the string being changed.
class Formatted
{
public:
    Formatted(const char* format, va_list args)
    {
        va_list copy;
        // vsnprintf uses up the list it is given, and a long result needs a second pass, so each
        // pass works on its own copy.
        va_copy(copy, args);
        len_ = std::vsnprintf(small_, sizeof small_, format, copy);
        va_end(copy);
        text_ = small_;
        // The returned length leaves out the NUL, so 511 characters still fit in the small buffer
        // and 512 do not.
        if (len_ >= static_cast<int>(sizeof small_)) {
            big_ = static_cast<char*>(std::malloc(static_cast<std::size_t>(len_) + 1));
            if (!big_) {
                throw std::bad_alloc();
            }
            va_copy(copy, args);
            std::vsnprintf(big_, static_cast<std::size_t>(len_) + 1, format, copy);
            va_end(copy);
            text_ = big_;
        }
    }
    ~Formatted() { std::free(big_); }
    Formatted(const Formatted&) = delete;
    Formatted& operator=(const Formatted&) = delete;

    int length() const { return len_; }
    const char* text() const { return text_; }

private:
    char small_[512];
    char* big_ = nullptr;
    const char* text_;
    int len_;
};

} // namespace

int TCString::vprintf(const char* format, va_list args)
{
    if (!format) {
        return -1;
    }
    const Formatted f(format, args);
    // A formatting error is returned as the negative length, and the string keeps its old text.
    if (f.length() < 0) {
        return f.length();
    }
    setText(f.text(), static_cast<std::uint32_t>(f.length()));
    return f.length();
}

int TCString::cat_vprintf(const char* format, va_list args)
{
    if (!format) {
        return -1;
    }
    const Formatted f(format, args);
    if (f.length() < 0) {
        return f.length();
    }
    appendText(f.text(), static_cast<std::uint32_t>(f.length()));
    return f.length();
}

int TCString::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vprintf(format, args);
    va_end(args);
    return n;
}

TCString& TCString::sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is dropped in favour of chaining, so a failed format shows only as unchanged
    // text; printf returns the length or the error.
    vprintf(format, args);
    va_end(args);
    return *this;
}

int TCString::cat_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = cat_vprintf(format, args);
    va_end(args);
    return n;
}

TCString& TCString::cat_sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cat_vprintf(format, args);
    va_end(args);
    return *this;
}

// ---- comparison -------------------------------------------------------------------------------

int TCString::compare(const char* text) const
{
    // Null compares as the empty string. strcmp stops at the first NUL, so bytes after an embedded
    // NUL play no part here or in the equality operators.
    return std::strcmp(text_, text ? text : "");
}

int TCString::compareIC(const char* text) const
{
    return kvo::text::compareFolded(text_, text);
}

bool operator==(const TCString& a, const TCString& b)
{
    return a.compare(b.c_str()) == 0;
}

bool operator!=(const TCString& a, const TCString& b)
{
    return a.compare(b.c_str()) != 0;
}

// ---- printf-built string ----------------------------------------------------------------------

TCFString::TCFString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The base constructor has already set up an empty string, so a format that fails leaves it
    // empty.
    vprintf(format, args);
    va_end(args);
}

TCFString::~TCFString() = default;

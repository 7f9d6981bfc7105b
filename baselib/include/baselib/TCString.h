// The system's string: a growable, NUL-terminated 8-bit text in code page 1251, owned by value,
// with an inline buffer for short texts, and the printf-built TCFString.
#pragma once

#include <baselib/export.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class TCBaseIOStream;

/// Conversion applied by TCString(const char*, TCStrConvertType); any other value copies the text.
enum TCStrConvertType : int {
    sctOemToAnsi = 1,
    sctAnsiToOem = 2,
    sctAnsiToUtf8 = 3,
    sctUtf8ToAnsi = 4,
};

/// Item width, in bytes, of the hexadecimal item texts of TCString::assignBufferEx.
enum TBinImportAs : int {
    biaByte = 1,
    biaWord = 2,
    biaDWord = 4,
    biaQWord = 8,
};

/// Sets the process-wide alloc delta: heap blocks are whole multiples of it. 0 restores the
/// default of 65. Affects every string allocated afterwards; meant to be set at start-up.
BASELIB_API void setStringAllocMemDelta(unsigned n);
/// The current alloc delta.
BASELIB_API unsigned getCurrentStringAllocMemDelta();

/// A growable, NUL-terminated text of code page 1251 bytes. Texts of up to 32 characters live in
/// an inline buffer; longer ones move to a heap block whose reported capacity is a whole multiple
/// of the alloc delta and stay there until allocate(0, ...) or shutDown(). Positions and counts
/// are unsigned; a search result of -1 means "not found". Not safe for concurrent use.
/// Running out of memory throws std::bad_alloc, as does a text that would pass 4 GiB.
class BASELIB_API TCString
{
public:
    /// Called with the object word by freeObject(); set only by derived classes.
    using FreeObjectFunc = void (*)(void* object);
    /// Characters the inline buffer holds (plus the NUL).
    static constexpr unsigned kInlineChars = 32;
    /// Default alloc delta.
    static constexpr unsigned kDefaultAllocDelta = 65;

    // ---- construction ---------------------------------------------------------------------
    TCString();
    /// Copy of the C text; null gives the empty string. Implicit: texts pass where strings go.
    TCString(const char* text);
    /// Deep copy of the text; the object word and free callback are not copied.
    TCString(const TCString& other);
    /// Takes the other's text; the other is left empty. The object word is not moved.
    TCString(TCString&& other) noexcept;
    /// The digits of the value in the radix (2..36, lower-case letters; another radix gives the
    /// empty text). A minus sign only for a negative signed value in radix 10; otherwise a negative
    /// value shows its two's complement.
    TCString(unsigned int value, int radix);
    TCString(int value, int radix);
    TCString(std::int64_t value, int radix);
    TCString(std::uint64_t value, int radix);
    /// The UTF-16 text in code page 1251 (one byte per unit, '?' where none exists).
    explicit TCString(const char16_t* text);
    /// "true" or "false".
    explicit TCString(bool value);
    /// The value printed with the printf format; null means "%f".
    TCString(double value, const char* format);
    /// The one-character text; a NUL gives the empty string.
    explicit TCString(char c);
    /// count copies of c.
    TCString(char c, int count);
    /// The text converted by type (OEM to ANSI, ANSI to OEM, to UTF-8, from UTF-8); another type
    /// copies the text as it is. A failed UTF-8 conversion leaves the string empty.
    TCString(const char* text, TCStrConvertType type);
    /// Frees the heap block through TCString's own shutDown().
    virtual ~TCString();

    // ---- virtual slots --------------------------------------------------------------------
    /// Empties the text and keeps the buffer.
    virtual void clear();
    /// Frees a heap block, returns to the inline buffer, calls freeObject(); length and capacity 0.
    virtual void shutDown();
    /// A text describing the attached object; none (null) here.
    virtual const char* object2text();
    /// The attached object's data; none (null) here.
    virtual const void* object2data();
    /// Calls the free callback with the object word when both are set; the word is kept.
    virtual void freeObject();

    // ---- raw access and capacity ----------------------------------------------------------
    const char* c_str() const { return text_; }
    char* bufferPtr() { return text_; }
    char* nc_str() { return text_; }
    operator const char*() const { return text_; }
    unsigned length() const { return len_; }
    unsigned strLen() const { return len_; }
    bool isEmpty() const { return len_ == 0; }
    /// Capacity of the heap block (0 while inline) plus the size of the string object.
    unsigned memSize() const;
    /// Guarantees room for n characters and the NUL. keep: preserve the text; without it the
    /// caller writes the new text and length next. n = 0 on a heap string returns it inline.
    void allocate(unsigned n, bool keep);
    /// Sets the length to n and writes the NUL there; the room is grown (text kept) when n does
    /// not fit. A negative n changes nothing.
    void setLength(int n);
    /// The character at i; NUL when i >= length.
    char character(unsigned i) const;
    char operator[](unsigned i) const { return character(i); }
    char first() const { return len_ ? text_[0] : '\0'; }
    char last() const { return len_ ? text_[len_ - 1] : '\0'; }
    /// A writable reference to the character at i; the room is grown to hold i characters first.
    /// The length does not change.
    char& operator[](unsigned i);
    /// Stores c at pos when pos < length and returns c (as an unsigned byte); a NUL cuts the length
    /// to pos. When pos >= length nothing changes and pos is returned.
    int setChar(char c, unsigned pos);
    /// Copies at most n characters and a NUL into buffer (which holds n + 1 bytes); returns buffer.
    char* strncpy(char* buffer, unsigned n) const;
    /// The text in UTF-16 into buffer of n units: at most n - 1 units and a NUL (nothing when n is
    /// 0); returns buffer.
    char16_t* w_text(char16_t* buffer, unsigned n) const;

    // ---- assignment -----------------------------------------------------------------------
    /// Copy of the C text; null leaves the string unchanged. The text may lie inside this string.
    TCString& assign(const char* text);
    TCString& assign(const TCString& other);
    TCString& operator=(const char* text) { return assign(text); }
    TCString& operator=(const TCString& other) { return assign(other); }
    TCString& operator=(TCString&& other) noexcept;
    /// The first n characters of the text (fewer when a NUL comes first); null changes nothing.
    TCString& setString(const char* text, unsigned n);
    TCString& assign(unsigned int value, int radix);
    TCString& assign(int value, int radix);
    TCString& assign(std::int64_t value, int radix);
    TCString& assign(std::uint64_t value, int radix);
    TCString& assign(bool value);
    TCString& assign(char c);
    TCString& assign(double value, const char* format);
    TCString& assign(const char16_t* text);
    /// count copies of c; count <= 0 gives the empty string.
    TCString& fill(char c, int count);
    /// The n bytes as upper-case hexadecimal, two digits per byte, no separators.
    TCString& assignBuffer(const void* data, unsigned n);
    /// The bytes read as n / width little-endian items, each written as prefix (null: one blank)
    /// and 2 x width zero-padded hexadecimal digits; a remainder shorter than an item is ignored.
    /// An item width other than 1, 2, 4 or 8 gives the empty text.
    TCString& assignBufferEx(const void* data, unsigned n, TBinImportAs width, const char* prefix,
                             bool lowerCase);

    // ---- appending and building -----------------------------------------------------------
    /// Appends the C text (null appends nothing); the text may lie inside this string.
    TCString& operator+=(const char* text);
    TCString& operator+=(char* text) { return operator+=(static_cast<const char*>(text)); }
    TCString& operator+=(const TCString& other);
    TCString operator+(const char* text) const;
    TCString operator+(char* text) const { return operator+(static_cast<const char*>(text)); }
    TCString operator+(const TCString& other) const;
    /// The formatted text replaces the content; returns the number of characters formatted (a
    /// negative value, string unchanged, when the format cannot be applied).
    int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    TCString& sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Appends the formatted text; returns the number of characters appended.
    int cat_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int cat_vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    TCString& cat_sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- comparison -----------------------------------------------------------------------
    /// Byte-wise comparison (unsigned bytes): negative, 0 or positive. Null compares as empty.
    int compare(const char* text) const;
    bool operator==(const char* text) const { return compare(text) == 0; }
    bool operator!=(const char* text) const { return compare(text) != 0; }
    bool operator==(char* text) const { return compare(text) == 0; }
    bool operator!=(char* text) const { return compare(text) != 0; }
    /// Comparison ignoring case under code page 1251's case rules: -1, 0 or 1.
    int compareIC(const char* text) const;

    // ---- search (0-based positions, -1 when not found) --------------------------------------
    int charPos(unsigned pos, char c) const;
    int str_chr(char c) const { return charPos(0, c); }
    /// The last occurrence of c at or after pos.
    int charRevPos(unsigned pos, char c) const;
    /// length - 1 when the last character is c, else -1.
    int str_rchr(char c) const;
    /// The (n + 1)-th occurrence of c from the end, searching down to index 1 (index 0 is never
    /// examined).
    int str_r_chr(char c, int n) const;
    unsigned countChar(char c) const;
    int pos(const TCString& t) const;
    int posIC(const TCString& t) const;

    // ---- pieces (new strings; this one is unchanged) --------------------------------------
    /// At most count characters from start (all bits set: the whole rest) into *out; returns *out.
    TCString& subString(TCString* out, unsigned start, unsigned count) const;
    TCString subString(unsigned start, unsigned count) const;
    TCString beforeFirst(char c, int n = 0) const;
    TCString afterFirst(char c, int n = 0) const;
    TCString beforeLast(char c, int n = 0) const;
    TCString afterLast(char c, int n = 0) const;
    /// The characters of the set are tried in order; the first non-empty result is returned.
    TCString beforeFirst(const char* set, int n = 0) const;
    TCString beforeLast(const char* set, int n = 0) const;
    TCString afterFirst(const char* set, int n = 0) const;
    TCString afterLast(const char* set, int n = 0) const;
    /// The trimmed text before / after the first '='; empty without one.
    TCString name() const;
    TCString value() const;
    TCString upper() const;
    TCString lower() const;
    TCString oem() const;
    TCString ansi() const;

    // ---- edits in place -------------------------------------------------------------------
    TCString& cutFirst();
    TCString& cutLast();
    /// Removes n characters at pos (fewer when the text ends first).
    TCString& shl(unsigned pos, unsigned n);
    TCString& removeChar(unsigned pos);
    /// Inserts c before the character at pos; nothing when pos >= length.
    TCString& insertChar(unsigned pos, char c);
    /// Replaces every from (not NUL) by to.
    TCString& substChar(char from, char to);
    /// Each character found in set is replaced by replacement, or removed when it is NUL; returns
    /// the new length.
    unsigned removeChars(const char* set, char replacement);
    /// Leading blanks and tabs.
    TCString& lTrim();
    /// Trailing blanks and tabs down to index 1: the first character always stays.
    TCString& rTrim();
    TCString& trim();
    TCString& toUpper();
    TCString& toLower();
    /// Removes occurrences of t, searching again from the start after each, until none is left.
    TCString& operator-=(const TCString& t);
    TCString operator-(const TCString& t) const;
    /// Puts a backslash before each c that has none; returns -1.
    int addSymBSlash(char c);
    int addQwotesBSlash() { return addSymBSlash('"'); }
    /// Removes the backslash in front of every double quote that has one; returns -1.
    int removeQwotesBSlash();

    // ---- conversions ----------------------------------------------------------------------
    /// In place between code page 1251 and code page 866; the length does not change.
    TCString& toOem();
    TCString& toAnsi();
    /// This string becomes the UTF-8 form of text (of its own text when null); unchanged when the
    /// conversion fails (an empty text fails).
    TCString& toUtf8(const char* text = nullptr);
    /// This string becomes the code page 1251 form of the UTF-8 text (its own when null);
    /// unchanged when the text is not valid UTF-8.
    TCString& fromUtf8(const char* text = nullptr);
    /// This string becomes the base64 text of the n bytes; false for a negative n.
    bool toBase64(const void* data, int n);
    /// Decodes this string's base64 text into out; in: *outLen the room, out: bytes written.
    /// False when the room is short or the text ends inside a group.
    bool fromBase64(void* out, std::uint32_t* outLen) const;

    // ---- parsing (trims this string first; on failure writes def and returns false) --------
    /// Unsigned 32-bit; every character must be used; the empty text reads as 0. radix > 0 is used
    /// as given (2..36); otherwise "0x..." is hexadecimal and the rest decimal.
    bool asUInt(unsigned& out, unsigned def, int radix = 0);
    /// Signed 32-bit, as asUInt; hexadecimal reads the 32 bits as unsigned.
    bool asInt(int& out, int def, int radix = 0);
    /// Unsigned 64-bit; trailing characters are ignored; only radix 10 and 16 (or 0: automatic). The
    /// empty text succeeds and leaves out as it was.
    bool asUInt64(std::uint64_t& out, std::uint64_t def, int radix = 0);
    /// Signed 64-bit (hexadecimal as unsigned), as asUInt64; def is widened with zeros.
    bool asInt64(std::int64_t& out, unsigned def, int radix = 0);
    /// Decimal floating point; every character must be used.
    bool asDobule(double& out, double def);
    /// "true", "yes", "y", "да", "д" or "false", "no", "n", "нет", "н", ignoring case and blanks
    /// (on a copy: this string is not changed).
    bool asBool(bool& out, bool def) const;
    /// Hexadecimal bytes into buffer (room n); returns the number of bytes written.
    int asBuffer(void* buffer, unsigned n);

    // ---- dates and times (udate.h texts; time_t values are 64-bit) -------------------------
    /// The local date text of t ("dd-mm-yyyy"; "    -   " for 0).
    TCString& assignDate(long t);
    /// The local time-of-day text of t ("hh:mm:ss"; "  -   " for 0).
    TCString& assignTime(long t);
    /// assignDate and assignTime joined by one blank.
    TCString& assignDateTime(long t);
    /// Trims this string, then reads a date and time (or a date) as local time. The forms whose year
    /// width matches the text go first: for a year of more than two digits day first and month first
    /// with four-digit years, then the two-digit forms; otherwise day first and month first with
    /// two-digit years, then month first and day first with four-digit years. So every date text the
    /// library writes reads back as its own date. False, with out 0, when none gives a real date.
    bool asDateTime(long& out);
    bool asDate(long& out);
    /// Trims this string and reads "hh:mm:ss" as seconds of the day; always true.
    bool asTime(long& out);

    // ---- attached object ------------------------------------------------------------------
    void* assignObject(void* object)
    {
        object_ = object;
        return object;
    }
    void* objectPtr() const { return object_; }

    // ---- stream record (32-bit little-endian length, then the bytes, no NUL) --------------
    /// Writes the record; 0, or -203 when either write moves fewer bytes than asked.
    int strmWrite(TCBaseIOStream* s) const;
    /// Reads a record: 0 (a zero length leaves the string as it was), or -202 when the length or the
    /// bytes cannot be read whole; a length beyond the bytes the stream has left is refused before
    /// anything is allocated. The string is unchanged after a failure.
    int strmRead(TCBaseIOStream* s);

protected:
    /// Sets raw storage to the empty inline state; every constructor starts with it.
    void startup();

    // The flag sits beside the counts, so the object fills whole words: strings are made by the
    // hundred thousand in parsed trees.
    char* text_;
    std::uint32_t len_;
    std::uint32_t cap_;  // reported capacity: a multiple of the alloc delta, 0 while inline
    std::uint32_t room_; // bytes really held by the heap block (>= cap_); 0 while inline
    bool heap_;
    // One guard byte past the inline room stays NUL, so a write through operator[] at the end
    // of the room can never leave the text unterminated.
    char inline_[kInlineChars + 2];
    void* object_;
    FreeObjectFunc freeCallback_;

private:
    TCString& setText(const char* text, std::uint32_t n);
    TCString& appendText(const char* text, std::uint32_t n);
    TCString& assignDigits(std::uint64_t magnitude, bool negative, int radix);
    std::uint32_t roomHeld() const;
    std::size_t blockSize() const;
    TCString(const char* text, std::uint32_t n, int); // a copy of n bytes, NUL bytes included
};

/// Byte-wise equality of two strings.
BASELIB_API bool operator==(const TCString& a, const TCString& b);
BASELIB_API bool operator!=(const TCString& a, const TCString& b);

/// A TCString built from a printf format and its arguments.
class BASELIB_API TCFString : public TCString
{
public:
    explicit TCFString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ~TCFString() override;
};

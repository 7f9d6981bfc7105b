// Comparators, checksums, small conversions and keyboard-layout names.
#include "baselib/process_helpers.h"

#include "baselib/messages.h"
#include "baselib/status_codes.h"
#include "baselib/text_codepage.h"
#include "hex_impl.h"
#include "process_impl.h"

#include <platform/kernel_objects.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// strcmp promises only the sign of its result, so stringCmp passes it through here to return
// exactly -1, 0 or 1.
int sign(int v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Builds the value byte by byte with the lowest address least significant, so it works at any
// alignment and gives the same number on any host. The bytes 34 12 (hex) load as 0x1234.
template <typename T> T loadLe(const unsigned char* p)
{
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // The inner cast widens the byte before the shift; for a 64-bit T the last byte moves by
        // 56 bits, which an int could not hold.
        v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
    }
    return v;
}

// Compares instead of subtracting, because an unsigned difference wraps: 1 - 2 would come out as a
// huge positive number.
template <typename T> int cmp(T a, T b)
{
    return a > b ? 1 : a < b ? -1 : 0;
}

// Compares whole words of type T, then hands the tail to the next smaller word size.
template <typename T, typename Tail> int wordMemCmp(const void* a, const void* b, unsigned n, Tail tail)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    // The division drops the remainder, which goes to the tail. With 8-byte words and n = 13, one
    // word is compared here and 5 bytes are handed on.
    const unsigned words = n / sizeof(T);
    for (unsigned i = 0; i < words; ++i) {
        // The first unequal word decides. Within a word the byte at the highest address weighs
        // most, so the order is not that of memcmp: 01 02 against 02 01 as 16-bit words is 0x0201
        // against 0x0102 and gives 1, where memcmp gives a negative result.
        if (const int c = cmp(loadLe<T>(pa + i * sizeof(T)), loadLe<T>(pb + i * sizeof(T)))) {
            return c;
        }
    }
    const unsigned done = words * static_cast<unsigned>(sizeof(T));
    return tail(pa + done, pb + done, n - done);
}

} // namespace

namespace kvo::process {

// Names of a layout (409 English, 419 Russian, 422 Ukrainian) in long or short form.
BASELIB_TEST_API const char* kbLayoutName(int layout, bool capsLock, bool shortName)
{
    switch (layout) {
    case 409:
        return shortName ? (capsLock ? "EN" : "en") : (capsLock ? "ENGLISH" : "english");
    case 419:
        return shortName ? (capsLock ? "RU" : "ru") : (capsLock ? "РУССКАЯ" : "русская");
    case 422:
        return shortName ? (capsLock ? "UK" : "uk") : (capsLock ? "УКРАЇНСЬКА" : "українська");
    default:
        // Also reached with layout 0, which currentLayoutName passes when no provider is set. The
        // long form ignores Caps Lock here.
        return shortName ? (capsLock ? "DEF" : "def") : "Unknown !";
    }
}

} // namespace kvo::process

extern "C" {

// A null pointer counts as an empty string, so null and "" compare equal.
int stringCmp(const char* a, const char* b)
{
    return sign(std::strcmp(a != nullptr ? a : "", b != nullptr ? b : ""));
}

int stringICmp(const char* a, const char* b)
{
    return rStrICmp(a, b, false);
}

// A zero or negative length compares equal without reading either block. The result is memcmp's
// own, so only its sign has a meaning, also when it comes back through the word comparators as
// their tail.
int charMemCmp(const void* a, const void* b, int n)
{
    return n > 0 ? std::memcmp(a, b, static_cast<std::size_t>(n)) : 0;
}

// Takes pointers to the values, as a qsort comparator does. The order is unsigned: a stored -1
// reads as 0xFFFF and sorts above 1.
int shortCmp(const void* a, const void* b)
{
    return cmp(loadLe<std::uint16_t>(static_cast<const unsigned char*>(a)),
               loadLe<std::uint16_t>(static_cast<const unsigned char*>(b)));
}

int intCmp(const void* a, const void* b)
{
    return cmp(loadLe<std::uint32_t>(static_cast<const unsigned char*>(a)),
               loadLe<std::uint32_t>(static_cast<const unsigned char*>(b)));
}

int int64Cmp(const void* a, const void* b)
{
    return cmp(loadLe<std::uint64_t>(static_cast<const unsigned char*>(a)),
               loadLe<std::uint64_t>(static_cast<const unsigned char*>(b)));
}

int shortMemCmp(const void* a, const void* b, unsigned n)
{
    return wordMemCmp<std::uint16_t>(a, b, n, [](const void* x, const void* y, unsigned rest) {
        // At most one byte is left after the 16-bit words, so the cast to int loses nothing.
        return charMemCmp(x, y, static_cast<int>(rest));
    });
}

int intMemCmp(const void* a, const void* b, unsigned n)
{
    return wordMemCmp<std::uint32_t>(a, b, n, shortMemCmp);
}

// Starts the chain of falling word sizes: 8, 4, 2, then single bytes. A length of 15 with equal
// contents is compared as 8 + 4 + 2 + 1.
int int64MemCmp(const void* a, const void* b, unsigned n)
{
    return wordMemCmp<std::uint64_t>(a, b, n, intMemCmp);
}

int voidMemCmp(const void* a, const void* b, int n)
{
    // A negative length must stop here, since the cast would turn it into a count of billions.
    return n > 0 ? int64MemCmp(a, b, static_cast<unsigned>(n)) : 0;
}

// Adds the bytes modulo 65536 and returns the 16 bits as a signed value. For 300 bytes of 0xFF the
// sum 76500 wraps to 10964.
short checkSum(const void* p, unsigned n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    std::uint16_t sum = 0;
    for (unsigned i = 0; i < n; ++i) {
        sum = static_cast<std::uint16_t>(sum + b[i]);
    }
    return static_cast<short>(sum);
}

// The length selects the method: below 128 bytes single bytes are added, from 128 on little-endian
// 32-bit words. 127 bytes of value 1 give 127, but 128 of them give 32 * 0x01010101 = 0x20202020.
// A block therefore has to be summed in one call; sums of its pieces do not add up to the same
// value.
int longCheckSum(const void* p, unsigned n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    std::uint32_t sum = 0;
    if (n < 128) {
        for (unsigned i = 0; i < n; ++i) {
            sum += b[i];
        }
        return static_cast<int>(sum);
    }
    const unsigned words = n / 4;
    for (unsigned i = 0; i < words; ++i) {
        sum += loadLe<std::uint32_t>(b + 4 * i);
    }
    // The bytes after the last whole word count singly: for n = 130 these are bytes 128 and 129.
    for (unsigned i = words * 4; i < n; ++i) {
        sum += b[i];
    }
    return static_cast<int>(sum);
}

// Writes each byte as two digits and a space, high half first, so 0A FF becomes "0A FF " with the
// last space kept. If the text does not fit or the input is unusable, the buffer holds an empty
// string, never a cut-off dump.
void bin2hex(const void* data, int len, char* buf, int bufSize)
{
    if (buf == nullptr || bufSize <= 0) {
        return;
    }
    buf[0] = '\0';
    // Three characters per byte and the terminator: 2 bytes need a buffer of 7. The product is
    // made in long long because len * 3 can overflow an int.
    if (len < 0 || static_cast<long long>(len) * 3 + 1 > bufSize || (data == nullptr && len > 0)) {
        return;
    }
    const auto* b = static_cast<const unsigned char*>(data);
    const char* const kHex = kvo::text::kHexUpper;
    for (int i = 0; i < len; ++i) {
        buf[3 * i] = kHex[b[i] >> 4];
        buf[3 * i + 1] = kHex[b[i] & 15];
        buf[3 * i + 2] = ' ';
    }
    buf[3 * len] = '\0';
}

// Works in place: each step reads at least one character and writes at most one, so out never
// overtakes p. A lone \x03 is dropped, a pair becomes one, and a newline becomes a space.
void removeSpecial(char* s)
{
    if (s == nullptr) {
        return;
    }
    char* out = s;
    for (char* p = s; *p != '\0'; ++p) {
        if (*p == '\x03') {
            if (p[1] == '\x03') {
                ++p; // of two in a row only the first goes; the second stays
                *out++ = *p;
            }
            continue;
        }
        *out++ = *p == '\n' ? ' ' : *p;
    }
    *out = '\0';
}

// Narrower than the standard isspace: carriage return, vertical tab and form feed do not count.
bool r_isSpace(int c)
{
    return c == '\t' || c == '\n' || c == ' ';
}

void ipToText(unsigned ip, char* out)
{
    if (out == nullptr) {
        return;
    }
    unsigned char b[4];
    std::memcpy(b, &ip, 4);
    std::snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

unsigned textToIp(char* text)
{
    unsigned char b[4] = {0, 0, 0, 0};
    if (text != nullptr) {
        char* part = text;
        for (int i = 0; i < 4 && part != nullptr; ++i) {
            char* dot = std::strchr(part, '.');
            if (dot != nullptr) {
                *dot = '\0';
            }
            // Only the low eight bits of a part are kept, so 256 is stored as 0.
            b[i] = static_cast<unsigned char>(std::atol(part));
            part = dot != nullptr ? dot + 1 : nullptr;
        }
    }
    unsigned ip = 0;
    std::memcpy(&ip, b, 4);
    return ip;
}

// The strict reader: one character that is no hex digit fails the whole text. By then *v may
// already hold the digits before it, so it is meaningful only when the result is true. An empty
// text succeeds with 0.
bool hex2ui64(const char* s, uint64_t* v)
{
    // Sixteen digits of four bits fill the 64-bit value exactly; a longer text would push the
    // first digits out.
    if (s == nullptr || v == nullptr || std::strlen(s) > 16) {
        return false;
    }
    *v = 0;
    for (const char* p = s; *p != '\0'; ++p) {
        const int d = kvo::text::hexDigit(*p);
        if (d < 0) {
            return false;
        }
        *v = *v << 4 | static_cast<uint64_t>(d);
    }
    return true;
}

// The lenient counterpart of hex2ui64: it stops at the first character that is no digit, or after
// 16, and returns what it has. "1Fz" gives 31; a null pointer and a text without digits both give
// 0.
uint64_t hex2ui64_nc(const char* s)
{
    uint64_t v = 0;
    for (int i = 0; s != nullptr && i < 16 && kvo::text::hexDigit(s[i]) >= 0; ++i) {
        v = v << 4 | static_cast<uint64_t>(kvo::text::hexDigit(s[i]));
    }
    return v;
}

void Delay(int ms)
{
    kvo::platform::sleepMs(ms);
}

const char* rtlTextError(int code)
{
    // Codes outside the library's own range give an empty string, so the message lookup sees only
    // codes from that range.
    return isRTLError(code) ? bxlMessageByCode(code) : "";
}

bool isRTLError(int code)
{
    return code >= bxl::kFirstCode && code <= bxl::kLastCode;
}

// Linux gives a library no keyboard state of its own; a program with a toolkit provides it.
static std::atomic<TKBLayoutProvider> g_kbLayoutProvider{nullptr};

static const char* currentLayoutName(bool shortName)
{
    // Loaded once into a local, so that another thread replacing the provider cannot change it
    // between the null test and the call.
    const TKBLayoutProvider provider = g_kbLayoutProvider.load();
    bool capsLock = false;
    const int layout = provider != nullptr ? provider(&capsLock) : 0;
    return kvo::process::kbLayoutName(layout, capsLock, shortName);
}

TKBLayoutProvider setKBLayoutProvider(TKBLayoutProvider provider)
{
    // The swap is one atomic step, and the caller gets the earlier provider back so that it can
    // restore it.
    return g_kbLayoutProvider.exchange(provider);
}

const char* getKBLayoutName(void)
{
    return currentLayoutName(false);
}

const char* getKBLayoutNameSN(void)
{
    return currentLayoutName(true);
}

} // extern "C"

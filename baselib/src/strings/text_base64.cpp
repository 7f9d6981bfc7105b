// Base64 of byte buffers: the standard alphabet with "=" padding and no line breaks. Decoding
// skips every character outside the alphabet, so blanks and line ends may stand anywhere.
#include <baselib/text_base64.h>

#include <climits>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks lie above 63, the largest symbol value, so one table byte tells a symbol, a pad and a
// skipped character apart.
constexpr std::uint8_t kSkip = 0xFF;
constexpr std::uint8_t kPad = 0xFE;

struct DecodeTable
{
    std::uint8_t v[256];
    constexpr DecodeTable() : v()
    {
        // Everything starts as skipped; the alphabet and '=' then overwrite their own entries, so
        // this fill has to come first.
        for (auto& x : v) {
            x = kSkip;
        }
        for (unsigned i = 0; i < 64; ++i) {
            v[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
        }
        v[static_cast<std::uint8_t>('=')] = kPad;
    }
};

constexpr DecodeTable kDecode;

} // namespace

extern "C" {

// Length of the encoded text without its NUL: 4 bytes give (4 + 2) / 3 * 4 = 8. The sum is done in
// 64 bits, and a result beyond INT_MAX is reported as -1.
int base64_Size(int n)
{
    if (n <= 0) {
        return 0;
    }
    const std::int64_t size = (static_cast<std::int64_t>(n) + 2) / 3 * 4;
    return size <= INT_MAX ? static_cast<int>(size) : -1;
}

int base64_encode(const unsigned char* data, unsigned n, char* out, unsigned* outLen)
{
    if (!outLen) {
        return -1;
    }
    const std::uint64_t need = (static_cast<std::uint64_t>(n) + 2) / 3 * 4;
    // On entry *outLen is the room at out, NUL included. If that is too small or out is null, it
    // receives the size to provide, so a call with a null out asks for the size. On success it
    // holds the length without the NUL: for n = 4 a failed call reports 9, a good one 8.
    if (!out || need + 1 > *outLen) {
        *outLen = need + 1 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(need + 1);
        return -1;
    }
    if (n > 0 && !data) {
        return -1;
    }
    char* w = out;
    unsigned i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        *w++ = kAlphabet[(v >> 18) & 0x3F];
        *w++ = kAlphabet[(v >> 12) & 0x3F];
        *w++ = kAlphabet[(v >> 6) & 0x3F];
        *w++ = kAlphabet[v & 0x3F];
    }
    // One byte left fills 8 of the 24 bits, which takes two symbols: 0x4D becomes 0x4D0000,
    // symbols 19 and 16, written "TQ==".
    if (n - i == 1) {
        const std::uint32_t v = data[i] << 16;
        *w++ = kAlphabet[(v >> 18) & 0x3F];
        *w++ = kAlphabet[(v >> 12) & 0x3F];
        *w++ = '=';
        *w++ = '=';
    } else if (n - i == 2) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        *w++ = kAlphabet[(v >> 18) & 0x3F];
        *w++ = kAlphabet[(v >> 12) & 0x3F];
        *w++ = kAlphabet[(v >> 6) & 0x3F];
        *w++ = '=';
    }
    *w = '\0';
    *outLen = static_cast<unsigned>(need);
    return 0;
}

// Returns 0, -1 when out is null or too small for a group, and -2 for malformed text. *outLen is
// the room on entry and is changed only on success, though groups decoded before an error are
// already in out.
int base64_decode(const char* text, unsigned textLen, unsigned char* out, unsigned* outLen)
{
    if (!outLen || (textLen > 0 && !text)) {
        return -2;
    }
    const unsigned room = *outLen;
    unsigned written = 0;
    std::uint32_t acc = 0;
    unsigned symbols = 0; // symbols of the current group, pads included
    unsigned pads = 0;
    for (unsigned i = 0; i < textLen; ++i) {
        const std::uint8_t v = kDecode.v[static_cast<std::uint8_t>(text[i])];
        if (v == kSkip) {
            continue;
        }
        if (v == kPad) {
            // One byte needs at least two symbols (12 bits), so a pad can only be third or fourth
            // in its group.
            if (symbols < 2) {
                return -2;
            }
            ++pads;
        } else {
            if (pads) {
                return -2; // a symbol after a pad inside one group
            }
            acc = (acc << 6) | v;
        }
        if (++symbols < 4) {
            continue;
        }
        // Pads did not shift acc, so their 6 bits each are made up here and the first byte lands
        // in bits 16 to 23. "TQ==" gives 0x4D0, shifted by 12 to 0x4D0000, and one byte, 0x4D, is
        // stored.
        acc <<= 6 * pads;
        const unsigned bytes = 3 - pads;
        // Checked before the group is written, so written never exceeds room and the subtraction
        // cannot wrap.
        if (bytes > room - written || !out) {
            return -1;
        }
        out[written++] = static_cast<unsigned char>(acc >> 16);
        if (bytes > 1) {
            out[written++] = static_cast<unsigned char>(acc >> 8);
        }
        if (bytes > 2) {
            out[written++] = static_cast<unsigned char>(acc);
        }
        // A padded group does not end the decoding: the next symbol simply opens a new group.
        acc = 0;
        symbols = 0;
        pads = 0;
    }
    if (symbols != 0) {
        return -2;
    }
    *outLen = written;
    return 0;
}

} // extern "C"

// GOST 28147 MAC over whole 8-byte blocks under the forwarding library's own default S-block.
// Table-driven and so not constant time in the key-dependent round inputs, like every GOST 28147
// implementation with S-block lookups; the key itself never decides a branch.
#include <cstdint>

#include <algbridge/algbridge.h>
#include <algprov/csp_status.h>
#include <baselib/byte_order.h>
#include <platform/secure_zero.h>

namespace {

using kvo::bytes::loadLe32;
using kvo::bytes::storeLe32;

// One byte of the round input through S-block rows row (low nibble) and row + 1 (high nibble).
std::uint32_t byteThrough(const std::uint8_t* sblock, int row, std::uint32_t byte)
{
    const std::uint32_t lo = sblock[16 * row + (byte & 0xFu)] & 0xFu;
    const std::uint32_t hi = sblock[16 * (row + 1) + (byte >> 4)] & 0xFu;
    return lo | (hi << 4);
}

// Byte i of the round input goes through rows 2i and 2i + 1; the result is rotated left by 11.
// The four bytes are written out: kept as a loop, with its shifts by a count held in a register,
// a MAC (a database record's row ID among them) took half as many instructions again.
std::uint32_t roundFunction(const std::uint8_t* sblock, std::uint32_t s)
{
    const std::uint32_t out =
        byteThrough(sblock, 0, s & 0xFFu) | (byteThrough(sblock, 2, (s >> 8) & 0xFFu) << 8) |
        (byteThrough(sblock, 4, (s >> 16) & 0xFFu) << 16) | (byteThrough(sblock, 6, s >> 24) << 24);
    return (out << 11) | (out >> 21);
}

} // namespace

extern "C" CSPStatus Kvo_makeImit(const uint8_t* data, size_t blockCount, const uint8_t* key32,
                                  uint8_t* imit8)
{
    // Refused whatever the count: a null MAC value or key is never usable, and a null data
    // pointer is a caller's mistake even where no block would be read.
    if (data == nullptr || key32 == nullptr || imit8 == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    const std::uint8_t* sblock = Kvo_GetDefSBlock();
    const std::uint8_t* in = data;
    const std::uint8_t* keyBytes = key32;
    std::uint8_t* mac = imit8;

    std::uint32_t k[8];
    for (int i = 0; i < 8; ++i) {
        k[i] = loadLe32(keyBytes + 4 * i);
    }
    std::uint32_t n1 = loadLe32(mac);
    std::uint32_t n2 = loadLe32(mac + 4);
    // The full count: a run of more than 65535 blocks is MACed whole, not modulo 2^16.
    for (size_t b = 0; b < blockCount; ++b, in += 8) {
        n1 ^= loadLe32(in);
        n2 ^= loadLe32(in + 4);
        for (int r = 0; r < 16; ++r) {
            const std::uint32_t t = n2 ^ roundFunction(sblock, n1 + k[r & 7]);
            n2 = n1;
            n1 = t;
        }
    }
    storeLe32(mac, n1);
    storeLe32(mac + 4, n2);
    kvo::platform::secureZero(k, sizeof k);
    return 0;
}

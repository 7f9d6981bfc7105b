// The domain parameters of a DSTU 4145 key record read into plain values, for the views and hashes
// of the object layer (the key layer reads the same record into its parameter sets).
#pragma once

#include <cstdint>
#include <vector>

#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>

struct DSTU_KEYS;

namespace kvo::ossl {

/// What a key record says of its parameters. Numbers are kept as the parameter sets keep them: the
/// order most significant byte first, B and the base point reversed in the little-endian format.
struct DstuKeyParams
{
    /// A standard curve's algorithm word (0x401..0x40A), or 0x410 for explicit fields, with 0x20
    /// when the record carries a base point.
    uint16_t word = 0;
    uint16_t m = 0, k1 = 0, k2 = 0, k3 = 0, a = 0;
    std::vector<uint8_t> b, n, basePoint;
    /// The S-block's packed 64 bytes; empty when the record carries none.
    std::vector<uint8_t> sblock;

    bool isNamedCurve() const { return (word & 0x410) != 0x410; }
};

/// An S-block as records carry it, 64 packed bytes or 128 entries of 0..15, into its packed 64
/// bytes; false (packed untouched) for any other length or an entry above 15.
bool readSblockBytes(const unsigned char* bytes, int len, std::vector<uint8_t>& packed);

/// Reads the parameters and S-block of a key record. 0xC080000D for a missing or malformed record
/// (an S-block neither 64 packed bytes nor 128 entries of 0..15 among them), 0xC0800004 for a named
/// curve with no standard record. out is left empty on failure.
PKICORE_TEST_API KvoStatus readDstuKeyParams(const DSTU_KEYS* keys, DstuKeyParams& out);

} // namespace kvo::ossl

// The byte forms of a GOST 28147 S-block: 128 one-nibble entries, the packed 64 bytes and the
// row-pair 64 bytes.
#include <pkicore/ossl/dstu/sblock_forms.h>

#include <cstdint>

#include "sblock_forms_impl.h"

namespace kvo::ossl {

// Converts S-blocks between 128 one-nibble entries and two 64-byte layouts. The packed layout
// joins neighbouring entries; the row-pair layout joins entries 16 apart. sblockEntriesValid
// collects the high nibbles of all entries and holds only if none is set; the packing functions do
// not check this themselves.
bool sblockEntriesValid(const void* unpacked)
{
    const auto* in = static_cast<const uint8_t*>(unpacked);
    uint8_t high = 0;
    for (int i = 0; i < 128; ++i) {
        high |= static_cast<uint8_t>(in[i] & 0xF0);
    }
    return high == 0;
}

} // namespace kvo::ossl

extern "C" {

void unpackSblockData(const void* packed, void* out)
{
    const auto* in = static_cast<const uint8_t*>(packed);
    auto* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < 128; ++i) {
        const uint8_t b = in[i / 2];
        // The even entry is the high half: 0xA5 gives 0x0A, then 0x05.
        o[i] = (i % 2 == 0) ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
    }
}

void packSblockData(void* out, const void* unpacked)
{
    const auto* in = static_cast<const uint8_t*>(unpacked);
    auto* o = static_cast<uint8_t*>(out);
    // The loop below ORs halves in, so the output must start at zero and must not overlap the
    // input.
    for (int k = 0; k < 64; ++k) {
        o[k] = 0;
    }
    for (int i = 0; i < 128; ++i) {
        o[i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(in[i] << 4) : in[i];
    }
}

// Here the low nibble comes first: in[0] = 0xA5 gives o[0] = 5 and o[16] = 10.
void nki2vlm_sblock(const void* rowpair, void* out)
{
    const auto* in = static_cast<const uint8_t*>(rowpair);
    auto* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 16; ++j) {
            const uint8_t b = in[16 * i + j];
            o[32 * i + j] = static_cast<uint8_t>(b & 0x0F);
            o[32 * i + 16 + j] = static_cast<uint8_t>(b >> 4);
        }
    }
}

// Inverse of nki2vlm_sblock for entries of 0 to 15.
void vlm2nki_sblock(void* out, const void* unpacked)
{
    const auto* in = static_cast<const uint8_t*>(unpacked);
    auto* o = static_cast<uint8_t*>(out);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 16; ++j) {
            o[16 * i + j] = static_cast<uint8_t>((in[32 * i + 16 + j] << 4) | in[32 * i + j]);
        }
    }
}

} // extern "C"

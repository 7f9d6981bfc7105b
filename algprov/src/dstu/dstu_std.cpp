// DSTU 4145 free functions: the standard curves as parameter records, hexadecimal text to a
// number record, and byte-order reversal.
#include "dstu_curves_impl.h"
#include "dstu_impl.h"

#include "provider_state_impl.h"

#include <cstring>

using namespace algprov;

extern "C" {

// Fills caller-owned records from a built-in curve table or from hexadecimal text, and reverses a
// buffer in place. None of the functions needs a context, but the two that fill records require an
// initialized provider. They check all their input before touching the output, so an error leaves
// it unchanged. Curve numbers start at 1.
ALGPROV_API CSPStatus DSTUGetStdCurve(uint32_t number, __Kvo_CDSTUDomainParams* params)
{
    if (!providerInitialized()) {
        return CSP_ERR_NOT_INITIALIZED;
    }
    if (params == nullptr || number < 1 || number > kDstuStdCurveCount) {
        return DSTU_ERR_BAD_ARG;
    }
    const DstuStdCurve& c = kDstuStdCurves[number - 1];
    std::memset(params, 0, sizeof *params);
    storeLe32(params->m, c.m);
    storeLe32(params->k1, c.k1);
    storeLe32(params->k2, c.k2);
    storeLe32(params->k3, c.k3);
    storeLe32(params->a, c.a);
    auto put = [](__Kvo_CDSTUBigNum& num, const ByteSpan& s) {
        num.length = static_cast<std::uint8_t>(s.n);
        std::memcpy(num.value, s.p, s.n);
    };
    put(params->b, c.b);
    put(params->n, c.n);
    put(params->p.x, c.px);
    put(params->p.y, c.py);
    return CSP_OK;
}

ALGPROV_API CSPStatus DSTUTextToBigNum(const char* text, __Kvo_CDSTUBigNum* out)
{
    if (!providerInitialized()) {
        return CSP_ERR_NOT_INITIALIZED;
    }
    if (text == nullptr || out == nullptr) {
        return DSTU_ERR_BAD_ARG;
    }
    const std::size_t len = std::strlen(text);
    if (len == 0) {
        return DSTU_ERR_BAD_ARG;
    }
    // Digits from the least significant end, skipping leading zeros' bytes.
    std::uint8_t value[DSTU_BIGNUM_MAX + 1] = {};
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < len; ++i) {
        // Counting from the right makes i the digit's place, so an odd number of digits works:
        // "ABC" gives value[0] = BC and value[1] = 0A, stored as 0A BC with length 2.
        const char ch = text[len - 1 - i];
        unsigned v;
        if (ch >= '0' && ch <= '9') {
            v = static_cast<unsigned>(ch - '0');
        } else if (ch >= 'a' && ch <= 'f') {
            v = static_cast<unsigned>(ch - 'a' + 10);
        } else if (ch >= 'A' && ch <= 'F') {
            v = static_cast<unsigned>(ch - 'A' + 10);
        } else {
            return DSTU_ERR_BAD_ARG;
        }
        // Zeros are skipped only after the character is validated, so leading zeros neither
        // lengthen the number nor trip the size limit.
        if (v == 0) {
            continue;
        }
        const std::size_t byte = i / 2;
        if (byte >= 255) {
            return DSTU_ERR_BAD_ARG; // more than a length byte can state
        }
        value[byte] |= static_cast<std::uint8_t>(v << (4 * (i % 2)));
        if (byte + 1 > bytes) {
            bytes = byte + 1;
        }
    }
    std::memset(out, 0, sizeof *out);
    // Zero is stored as one zero byte, so "0" and "0000" give the same record.
    if (bytes == 0) {
        out->length = 1;
        return CSP_OK;
    }
    out->length = static_cast<std::uint8_t>(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        out->value[i] = value[bytes - 1 - i];
    }
    return CSP_OK;
}

ALGPROV_API void DSTUReverseByteOrder(uint8_t* buffer, uint32_t length)
{
    if (buffer == nullptr) {
        return;
    }
    // j is one past the right-hand byte, so length 0 never wraps below zero. For length 5, bytes 0
    // and 4 then 1 and 3 swap, and byte 2 stays.
    for (uint32_t i = 0, j = length; i + 1 < j; ++i, --j) {
        const uint8_t t = buffer[i];
        buffer[i] = buffer[j - 1];
        buffer[j - 1] = t;
    }
}

} // extern "C"

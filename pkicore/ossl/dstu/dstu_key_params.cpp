// The domain parameters of a DSTU 4145 key record read into plain values.
#include "dstu_key_params_impl.h"

#include <openssl/asn1.h>

#include <pkicore/ossl/dstu/dstu_helpers.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/dstu/sblock_forms.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>

namespace {

// Reads the domain parameters and S-block of a DSTU_KEYS record into a DstuKeyParams.
// readDstuKeyParams clears the output, lets readParams fill it step by step, and clears it again
// on failure. A named curve yields just its algorithm word, while explicit fields are
// range-checked, narrowed to 16 bits and put into a fixed byte order.
constexpr int kMaxNumBytes = 256;
constexpr int kPackedSblock = 64;
constexpr int kUnpackedSblock = 128;
constexpr uint16_t kExplicitWord = 0x410;
constexpr uint16_t kBasePointBit = 0x20;

// The bytes of an octet string, reversed when asked; false past kMaxNumBytes.
bool takeOctets(const ASN1_STRING* s, std::vector<uint8_t>& out, bool reverse)
{
    const int len = ASN1_STRING_length(s);
    if (len < 0 || len > kMaxNumBytes) {
        return false;
    }
    const unsigned char* p = ASN1_STRING_get0_data(s);
    out.assign(p, p + len);
    // Reversed in place: 01 02 03 becomes 03 02 01.
    if (reverse && len > 1) {
        ecReverceArray(out.data(), out.data(), len);
    }
    return true;
}

KvoStatus readParams(const DSTU_KEYS* keys, kvo::ossl::DstuKeyParams& out)
{
    if (keys == nullptr || keys->params == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    // Read ahead of the curve because a record with a named curve may carry an S-block too.
    // Without one, out.sblock stays empty.
    if (keys->sblock != nullptr &&
        !kvo::ossl::readSblockBytes(ASN1_STRING_get0_data(keys->sblock), ASN1_STRING_length(keys->sblock),
                                    out.sblock)) {
        return KVO_E_DECODE_ASN1;
    }
    const DSTU_PARAMS_VAR* pv = keys->params;
    if (pv->type == 1) {
        const int nid = pv->value.namedCurve != nullptr ? Kvo_OBJ_obj2nid(pv->value.namedCurve) : 0;
        const int word = nid2DSTUAlg(nid);
        // A number that maps to a word must also have a standard parameter record.
        if (word == 0 || getNamedCurveParams(static_cast<unsigned>(word)) == nullptr) {
            return KVO_E_BAD_NAMED_CURVE;
        }
        out.word = static_cast<uint16_t>(word);
        // m, the k values and the byte strings stay zero or empty for a named curve; the word
        // alone identifies it.
        return 0;
    }
    const DSTU_ECBINARY* ec = pv->type == 0 ? pv->value.ecBinary : nullptr;
    if (ec == nullptr || ec->binaryFiled == nullptr || ec->B == nullptr || ec->N == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    const bool le = keys->format == KVO_NID_DSTUkeyFormat_PB;
    const DSTU_BINARY_FIELD* bf = ec->binaryFiled;
    const DSTU_BF_PARS* f = bf->bfPars;
    // m and A go into uint16_t fields below, so larger values are refused here instead of being
    // cut.
    if (bf->m <= 0 || bf->m > 0xFFFF || ec->A < 0 || ec->A > 0xFFFF || f == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    if (f->type == 0) {
        // The middle exponent must lie strictly between 0 and m: with m = 163, 1 to 162 pass. The
        // pentanomial's three exponents meet the same bounds.
        if (f->value.trinomial <= 0 || f->value.trinomial >= bf->m) {
            return KVO_E_DECODE_ASN1;
        }
        out.k1 = static_cast<uint16_t>(f->value.trinomial);
    } else {
        const DSTU_PENTANOMIAL* p = f->type == 1 ? f->value.pentanomial : nullptr;
        if (p == nullptr || p->i <= 0 || p->j <= 0 || p->k <= 0 || p->i >= bf->m || p->j >= bf->m ||
            p->k >= bf->m) {
            return KVO_E_DECODE_ASN1;
        }
        out.k1 = static_cast<uint16_t>(p->i);
        out.k2 = static_cast<uint16_t>(p->j);
        out.k3 = static_cast<uint16_t>(p->k);
    }
    // The order: a positive number of fewer than 2049 bits, kept most significant byte first.
    if (ASN1_STRING_type(ec->N) != V_ASN1_INTEGER || !takeOctets(ec->N, out.n, false) ||
        !takeOctets(ec->B, out.b, le)) {
        return KVO_E_DECODE_ASN1;
    }
    out.word = kExplicitWord;
    if (ec->bp != nullptr && ec->bp->type == 0 && ec->bp->value.p != nullptr) {
        if (!takeOctets(ec->bp->value.p, out.basePoint, le)) {
            return KVO_E_DECODE_ASN1;
        }
        // Explicit fields with a base point give 0x410 | 0x20 = 0x430.
        out.word |= kBasePointBit;
    }
    out.m = static_cast<uint16_t>(bf->m);
    out.a = static_cast<uint16_t>(ec->A);
    return 0;
}

} // namespace

namespace kvo::ossl {

bool readSblockBytes(const unsigned char* bytes, int len, std::vector<uint8_t>& packed)
{
    if (len == kPackedSblock) {
        packed.assign(bytes, bytes + len);
        return true;
    }
    if (len == kUnpackedSblock) {
        for (int i = 0; i < len; ++i) {
            // All entries are checked before packed is resized, so a refusal leaves it untouched.
            if (bytes[i] > 15) {
                return false;
            }
        }
        packed.resize(kPackedSblock);
        packSblockData(packed.data(), bytes);
        return true;
    }
    return false;
}

KvoStatus readDstuKeyParams(const DSTU_KEYS* keys, DstuKeyParams& out)
{
    out = DstuKeyParams();
    const KvoStatus st = readParams(keys, out);
    if (st != 0) {
        // A late failure may leave the S-block or the exponents already filled in.
        out = DstuKeyParams();
    }
    return st;
}

} // namespace kvo::ossl

// Byte forms of DSTU 4145 numbers and points: number records, the DSTU point form (x with the
// compression bit, or x and y) and the octet form (0x02/0x03 + x, or 0x04 + x + y).
#include "dstu_impl.h"

#include <cstring>

namespace algprov {

static_assert(sizeof(__Kvo_CDSTUBigNum) == 257, "number record is 257 bytes");
// Two number records, x and y, with no padding between them: 2 * 257 = 514.
static_assert(sizeof(__Kvo_CDSTUPoint) == 514, "point record is 514 bytes");
static_assert(sizeof(__Kvo_CDSTUDomainParams) == 1052, "parameter record is 1052 bytes");

// Length 0 marks an absent number. A number whose value is zero is not singled out here, so
// callers that cannot take zero test for it themselves.
bool numToMp(const __Kvo_CDSTUBigNum& num, Mp& out)
{
    if (num.length == 0) {
        return false;
    }
    return mpFromBytes(out, num.value, num.length);
}

bool mpToNum(const Mp& v, __Kvo_CDSTUBigNum& num, unsigned len)
{
    if (len == 0) {
        len = mpByteLength(v);
        // Zero has no significant bytes but is written as one zero byte, since numToMp refuses a
        // record of length 0.
        if (len == 0) {
            len = 1;
        }
    }
    // The record is untouched on refusal. The value 300 needs two bytes, so len 1 is refused,
    // while len 4 pads it with zeros.
    if (len > 255 || len < mpByteLength(v)) {
        return false;
    }
    std::memset(&num, 0, sizeof num);
    num.length = static_cast<std::uint8_t>(len);
    mpToBytes(v, num.value, len);
    return true;
}

bool numToFe(const EcCurve& c, const __Kvo_CDSTUBigNum& num, Fe& out)
{
    return feFromBytes(c.f, out, num.value, num.length);
}

// Unlike mpToNum this does not check `len`, which must fit the length byte; the callers pass
// ceil(m/8).
void feToNum(const EcCurve& c, const Fe& v, __Kvo_CDSTUBigNum& num, unsigned len)
{
    std::memset(&num, 0, sizeof num);
    num.length = static_cast<std::uint8_t>(len);
    feToBytes(c.f, v, num.value, len);
}

namespace {

unsigned fieldBytes(const EcCurve& c)
{
    return (c.f.m + 7) / 8;
}

// `out` is written only when the pair satisfies the curve equation.
bool affineFrom(const EcCurve& c, const Fe& x, const Fe& y, EcPoint& out)
{
    EcPoint p;
    p.x = x;
    p.y = y;
    p.inf = false;
    if (!ecOnCurve(c, p)) {
        return false;
    }
    out = p;
    return true;
}

} // namespace

bool pointDecode(const EcCurve& c, const __Kvo_CDSTUPoint& rec, bool dstuForm, EcPoint& out)
{
    if (rec.x.length == 0) {
        return false;
    }
    // A filled y means plain coordinates in either form, so dstuForm matters only when y is empty.
    if (rec.y.length != 0) {
        Fe x, y;
        return numToFe(c, rec.x, x) && numToFe(c, rec.y, y) && affineFrom(c, x, y, out);
    }
    if (dstuForm) {
        Fe x;
        return numToFe(c, rec.x, x) && ecDstuDecompress(c, out, x);
    }
    const unsigned fb = fieldBytes(c);
    const std::uint8_t kind = rec.x.value[0];
    // Prefix and length must agree. For m = 163, fb is 21, so a compressed point has 22 bytes and
    // an uncompressed one 43. The prefix's low bit, 0 for 0x02 and 1 for 0x03, selects y.
    if ((kind == 0x02 || kind == 0x03) && rec.x.length == fb + 1) {
        Fe x;
        return feFromBytes(c.f, x, rec.x.value + 1, fb) && ecOctetDecompress(c, out, x, kind & 1U);
    }
    if (kind == 0x04 && rec.x.length == 2 * fb + 1) {
        Fe x, y;
        return feFromBytes(c.f, x, rec.x.value + 1, fb) && feFromBytes(c.f, y, rec.x.value + 1 + fb, fb) &&
               affineFrom(c, x, y, out);
    }
    return false;
}

void pointEncode(const EcCurve& c, const EcPoint& p, bool dstuForm, bool compressed, __Kvo_CDSTUPoint& rec)
{
    std::memset(&rec, 0, sizeof rec);
    const unsigned fb = fieldBytes(c);
    if (dstuForm) {
        if (compressed) {
            Fe x = p.x;
            // The lowest bit of x gives way to the compression bit: a low byte of 0xB5 with bit 0
            // is stored as 0xB4. ecDstuDecompress has to restore the lost bit.
            x.w[0] = (x.w[0] & ~std::uint64_t{1}) | ecDstuCompressBit(c, p);
            feToNum(c, x, rec.x, fb);
        } else {
            feToNum(c, p.x, rec.x, fb);
            feToNum(c, p.y, rec.y, fb);
        }
        return;
    }
    // y stays at length 0 in the octet form, which is what leads pointDecode to look at the
    // prefix.
    if (compressed) {
        rec.x.length = static_cast<std::uint8_t>(fb + 1);
        rec.x.value[0] = static_cast<std::uint8_t>(0x02 | ecOctetCompressBit(c, p));
        feToBytes(c.f, p.x, rec.x.value + 1, fb);
    } else {
        rec.x.length = static_cast<std::uint8_t>(2 * fb + 1);
        rec.x.value[0] = 0x04;
        feToBytes(c.f, p.x, rec.x.value + 1, fb);
        feToBytes(c.f, p.y, rec.x.value + 1 + fb, fb);
    }
}

} // namespace algprov

// BIT STRING value and the flag-word helper over bit strings.
#include <pkicore/objects/asn1/TCASN1BitString.h>

#include <cstring>
#include <vector>

#include <openssl/asn1.h>

#include "objects_impl.h"

namespace {

constexpr unsigned char kTagBitString = 0x03;

} // namespace

TCASN1BitString::TCASN1BitString()
{
    store(create());
}

TCASN1BitString::TCASN1BitString(const ASN1_STRING* v) : TCASN1String(v, true) {}

TCASN1BitString::TCASN1BitString(const TCASN1BitString& other) = default;

TCASN1BitString::TCASN1BitString(unsigned long v) : TCASN1BitString()
{
    setLong(v);
}

// TCASN1Base::i2d sizes its buffer by derSize() and then calls this, so both must run the same
// encoder on the same value; the room behind out is not checked here.
int TCASN1BitString::_do_i2d(unsigned char* out)
{
    const ASN1_STRING* v = value();
    // The encoder moves the pointer it is given past the bytes it wrote, so it works on this copy.
    unsigned char* p = out;
    const int n = v != nullptr
                      ? i2d_ASN1_BIT_STRING(const_cast<ASN1_BIT_STRING*>(v), out != nullptr ? &p : nullptr)
                      : 0;
    return n > 0 ? n : 0;
}

unsigned char* TCASN1BitString::d2i(unsigned char* in, int len)
{
    // The old value goes first, so a failed decode leaves the object without one. Handing back in
    // unmoved is what decoded() in TCASN1Base.cpp takes as failure.
    free();
    if (in == nullptr || len <= 0) {
        return in;
    }
    const unsigned char* p = in;
    ASN1_BIT_STRING* v = d2i_ASN1_BIT_STRING(nullptr, &p, len);
    if (v == nullptr) {
        return in;
    }
    store(v);
    return in + (p - in);
}

int TCASN1BitString::derSize() const
{
    const ASN1_STRING* v = value();
    const int n = v != nullptr ? i2d_ASN1_BIT_STRING(const_cast<ASN1_BIT_STRING*>(v), nullptr) : 0;
    return n > 0 ? n : 0;
}

ASN1_STRING* TCASN1BitString::create()
{
    return ASN1_BIT_STRING_new();
}

TCString TCASN1BitString::getString() const
{
    return toHex();
}

bool TCASN1BitString::setString(const char* s)
{
    if (s == nullptr) {
        return false;
    }
    // The characters are raw content octets, the first being the count of unused bits. The present
    // value is replaced only once they have decoded.
    const std::vector<unsigned char> der = kvo_objects::wrapContentOctets(kTagBitString, s, std::strlen(s));
    const unsigned char* p = der.data();
    ASN1_BIT_STRING* v = d2i_ASN1_BIT_STRING(nullptr, &p, static_cast<long>(der.size()));
    if (v == nullptr) {
        return false;
    }
    set(v, false);
    return true;
}

// Bit i of v becomes ASN.1 bit i, counted from the top of the first octet: v = 5 with n = 1 gives
// the octet A0. Bits beyond the first n octets keep their state.
void TCASN1BitString::setValue(std::uint64_t v, int n)
{
    ASN1_STRING* bs = get(true);
    if (bs == nullptr) {
        return;
    }
    const int bits = 8 * (n < 0 ? 0 : (n > 8 ? 8 : n));
    for (int i = 0; i < bits; ++i) {
        ASN1_BIT_STRING_set_bit(bs, i, static_cast<int>((v >> i) & 1u));
    }
}

std::uint64_t TCASN1BitString::getValue(int count) const
{
    const ASN1_STRING* bs = value();
    if (bs == nullptr || count <= 0) {
        return 0;
    }
    int n = ASN1_STRING_length(bs);
    if (count < n) {
        n = count;
    }
    if (n > 8) {
        n = 8;
    }
    std::uint64_t out = 0;
    // Reverses the mapping of setValue(): the octet A0 has bits 0 and 2 set, so out becomes 5.
    for (int i = 0; i < 8 * n; ++i) {
        if (ASN1_BIT_STRING_get_bit(bs, i) != 0) {
            out |= std::uint64_t{1} << i;
        }
    }
    return out;
}

TCString TCASN1BitString::toHex() const
{
    if (empty()) {
        return TCString("--");
    }
    return TCString(getValue(8), 16);
}

// A bit named in both masks ends up set. With old bits 6, setMask 1 and clearMask 3, next is 1 |
// (6 & ~3) = 5.
int changeBSbits32(ASN1_BIT_STRING* bs, unsigned long setMask, unsigned long clearMask, int count)
{
    if (bs == nullptr || count <= 0) {
        return 0;
    }
    if (count > 32) {
        count = 32;
    }
    std::uint32_t old = 0;
    for (int i = 0; i < count; ++i) {
        if (ASN1_BIT_STRING_get_bit(bs, i) != 0) {
            old |= std::uint32_t{1} << i;
        }
    }
    // This wipes the whole string, including bits from count upward, which are not carried over;
    // old must therefore be read before it.
    if (bs->data != nullptr && bs->length > 0) {
        std::memset(bs->data, 0, static_cast<std::size_t>(bs->length));
    }
    const std::uint32_t next =
        static_cast<std::uint32_t>(setMask) | (old & ~static_cast<std::uint32_t>(clearMask));
    for (int i = 0; i < count; ++i) {
        if ((next >> i) & 1u) {
            ASN1_BIT_STRING_set_bit(bs, i, 1);
        }
    }
    return count;
}

// GOST 28147 S-block and parameters: packing into 64 bytes, their DER forms and factories.
#include <pfxlib/crypto/CTvG28147Sblock.h>

#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>

#include <algprov/g28147.h>

#include <algorithm>
#include <cstring>

namespace tev::crypto {

CTvAlgorithmParameterSpec::~CTvAlgorithmParameterSpec() = default;
CTvCipherSpi::~CTvCipherSpi() = default;

namespace {

// Packs 128 four-bit values into 64 bytes, the even-indexed one in the high half: 0x0A, 0x05
// become 0xA5. unpacked() is the inverse.
void packValues(const std::uint8_t* values, std::uint8_t* out)
{
    for (std::uint32_t i = 0; i < CTvG28147Sblock::kPackedLength; ++i) {
        out[i] = static_cast<std::uint8_t>((values[2 * i] << 4) | (values[2 * i + 1] & 0x0F));
    }
}

/// The S-block of an OCTET STRING, or null for none or NULL; wrong lengths throw with lengthText.
const CTvByteArray* packedOf(const CTvObject* object, const char* lengthText)
{
    // An absent object and an ASN.1 NULL both mean the default S-block; any other type is refused
    // below rather than treated as default.
    if (object == nullptr || dynamic_cast<const asn1::CTvDERNull*>(object) != nullptr) {
        return nullptr;
    }
    const auto* os = dynamic_cast<const asn1::CTvDEROctetString*>(object);
    if (os == nullptr) {
        throw asn1::factoryError(object, "TvG28147Sblock");
    }
    if (os->bytes().length() != CTvG28147Sblock::kPackedLength) {
        throw new asn1::CASN1Exception(lengthText);
    }
    // Points into the caller's object, so it must be used while that object lives; both callers
    // unpack it at once.
    return &os->bytes();
}

// Null yields the default S-block. Otherwise 64 bytes are read without a check, which packedOf()
// has already made.
CTvG28147Sblock unpacked(const CTvByteArray* packed)
{
    if (packed == nullptr) {
        return CTvG28147Sblock();
    }
    std::uint8_t values[CTvG28147Sblock::kValues];
    const std::uint8_t* p = packed->data();
    for (std::uint32_t i = 0; i < CTvG28147Sblock::kPackedLength; ++i) {
        values[2 * i] = static_cast<std::uint8_t>(p[i] >> 4);
        values[2 * i + 1] = static_cast<std::uint8_t>(p[i] & 0x0F);
    }
    return CTvG28147Sblock(values);
}

} // namespace

CTvG28147Sblock::CTvG28147Sblock() = default;

// Reads 128 values and keeps the low four bits of each, so 0x1F is stored as 0x0F and packing
// loses nothing.
CTvG28147Sblock::CTvG28147Sblock(const std::uint8_t* values) : default_(false)
{
    for (std::uint32_t i = 0; i < kValues; ++i) {
        values_[i] = static_cast<std::uint8_t>(values[i] & 0x0F);
    }
}

asn1::CASN1Object* CTvG28147Sblock::clone() const
{
    return new CTvG28147Sblock(*this);
}

// A default S-block equals only another default one: an explicit block with the same values
// compares as different. Values matter only when both are explicit.
bool CTvG28147Sblock::equals(const asn1::CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvG28147Sblock*>(other);
    if (o == nullptr || o->default_ != default_) {
        return false;
    }
    return default_ || o->values_ == values_;
}

// Writes kPackedLength bytes to out. A default block is filled in from the provider's table, so
// the result is explicit in either case.
void CTvG28147Sblock::pack(std::uint8_t* out) const
{
    packValues(default_ ? CSPGetDefaultSblock() : values_.data(), out);
}

void CTvG28147Sblock::encode(ITvOutputStream& out) const
{
    // A default S-block writes no bytes at all; the reader gets it back from the missing element.
    if (default_) {
        return;
    }
    std::uint8_t packed[kPackedLength];
    pack(packed);
    asn1::CTvDEROctetString(packed, kPackedLength).encode(out);
}

CTvG28147Sblock CTvG28147Sblock::getInstance(const CTvObject* object)
{
    if (const auto* s = dynamic_cast<const CTvG28147Sblock*>(object)) {
        return *s;
    }
    return unpacked(packedOf(object, "CTvG28147Sblock: недопустимая длина S-блока - должна равняться 64."));
}

// Like getInstance(), but the result is a new shared object, even when the argument already is an
// S-block, so it never aliases the argument. The refusal text is worded differently too.
std::shared_ptr<CTvG28147Sblock> CTvG28147Sblock::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* s = dynamic_cast<const CTvG28147Sblock*>(object)) {
        return std::make_shared<CTvG28147Sblock>(*s);
    }
    return std::make_shared<CTvG28147Sblock>(
        unpacked(packedOf(object, "CTvG28147Sblock: недопустимая длина S-блока. Должна равняться 64.")));
}

// A null S-block is replaced by a default one, so equals() and encode() may dereference sblock_
// unchecked.
CTvGost28147AlgorithmParameterSpec::CTvGost28147AlgorithmParameterSpec(TvG28147SblockPtr sblock,
                                                                       const CTvByteArray& iv)
    : sblock_(sblock ? std::move(sblock) : std::make_shared<CTvG28147Sblock>())
{
    // Copies at most kIVLength bytes: a longer iv loses its tail, and a shorter one leaves the
    // remaining bytes of iv_ at their initial value.
    std::memcpy(iv_.data(), iv.data(), std::min<std::uint32_t>(iv.length(), kIVLength));
}

asn1::CASN1Object* CTvGost28147AlgorithmParameterSpec::clone() const
{
    return new CTvGost28147AlgorithmParameterSpec(*this);
}

bool CTvGost28147AlgorithmParameterSpec::equals(const asn1::CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvGost28147AlgorithmParameterSpec*>(other);
    return o != nullptr && o->iv_ == iv_ && sblock_->equals(o->sblock_.get());
}

void CTvGost28147AlgorithmParameterSpec::encode(ITvOutputStream& out) const
{
    std::uint8_t packed[CTvG28147Sblock::kPackedLength];
    // Uses pack() and not the S-block's own encode(), which writes nothing for the default and
    // would leave the SEQUENCE one element short.
    sblock_->pack(packed);
    asn1::CTvDERSequence seq;
    // The order is fixed: first the IV, then the S-block.
    seq.add(new asn1::CTvDEROctetString(iv_.data(), kIVLength));
    seq.add(new asn1::CTvDEROctetString(packed, CTvG28147Sblock::kPackedLength));
    seq.encode(out);
}

} // namespace tev::crypto

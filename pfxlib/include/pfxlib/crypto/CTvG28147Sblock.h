// GOST 28147 S-block and the GOST 28147 parameters (IV and S-block) as DER values.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/crypto/CTvCipherSpi.h>

#include <array>
#include <cstdint>
#include <memory>

namespace tev::crypto {

/// Eight rows of sixteen 4-bit values, one value per byte. A default S-block holds zeros and
/// stands for the provider's default table.
class PFXLIB_API CTvG28147Sblock : public asn1::CASN1Object
{
public:
    static constexpr std::uint32_t kValues = 128;
    static constexpr std::uint32_t kPackedLength = 64;

    /// The default S-block.
    CTvG28147Sblock();
    /// in values: 128 values (only the low four bits of each are kept).
    explicit CTvG28147Sblock(const std::uint8_t* values);

    asn1::CASN1Object* clone() const override;
    bool equals(const asn1::CASN1Object* other) const override;
    /// Nothing for a default S-block, else an OCTET STRING of the 64 packed bytes.
    void encode(ITvOutputStream& out) const override;

    bool isDefault() const { return default_; }
    /// The 128 values (zeros for a default S-block).
    const std::uint8_t* values() const { return values_.data(); }
    /// The 128 values the provider takes, or null for its default table.
    const std::uint8_t* providerValues() const { return default_ ? nullptr : values_.data(); }
    /// out: 64 bytes, two values per byte, the even one in the high half; a default S-block is
    /// packed from the provider's default table.
    void pack(std::uint8_t* out) const;

    /// None or NULL: the default; an OCTET STRING of 64 bytes: unpacked; other lengths and other
    /// objects throw CASN1Exception.
    static CTvG28147Sblock getInstance(const CTvObject* object);
    static std::shared_ptr<CTvG28147Sblock> getInstanceSPtr(const CTvObject* object);

private:
    std::array<std::uint8_t, kValues> values_{};
    bool default_ = true;
};

using TvG28147SblockPtr = std::shared_ptr<CTvG28147Sblock>;

/// GOST 28147 parameters: SEQUENCE { iv OCTET STRING (8), sbox OCTET STRING (64) }.
class PFXLIB_API CTvGost28147AlgorithmParameterSpec : public asn1::CASN1Object,
                                                      public CTvAlgorithmParameterSpec
{
public:
    static constexpr std::uint32_t kIVLength = 8;

    /// in sblock: shared (null gives a default S-block); in iv: a shorter IV is followed by zeros,
    /// a longer one gives its first 8 bytes.
    CTvGost28147AlgorithmParameterSpec(TvG28147SblockPtr sblock, const CTvByteArray& iv);

    asn1::CASN1Object* clone() const override;
    bool equals(const asn1::CASN1Object* other) const override;
    /// Always writes the 64 S-block bytes; a default S-block as the provider's default table.
    void encode(ITvOutputStream& out) const override;

    const TvG28147SblockPtr& sblock() const { return sblock_; }
    const std::uint8_t* iv() const { return iv_.data(); }

private:
    TvG28147SblockPtr sblock_;
    std::array<std::uint8_t, kIVLength> iv_{};
};

} // namespace tev::crypto

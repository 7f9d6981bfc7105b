// DER BIT STRING: the bits as bytes plus the count of unused bits in the last byte.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CASN1Object.h>

namespace tev::asn1 {

/// BIT STRING; encodes as the unused-bits byte followed by the bytes.
class PFXLIB_API CTvDERBitString : public CASN1Object
{
public:
    /// A count of 8 or more throws CASN1Exception "DERBitString: Недопустимое значение pad_bits.".
    CTvDERBitString(std::uint8_t unusedBits, const CTvByteArray& bytes);
    CTvDERBitString(std::uint8_t unusedBits, const std::uint8_t* p, std::uint32_t n);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    std::uint8_t unusedBits() const { return unused_; }
    const CTvByteArray& bytes() const { return bytes_; }
    /// The bytes read as one DER value; null when they are not one (CASN1Exception).
    TvASN1ObjectPtr decodeContent() const;

    /// A BIT STRING (shared), or an OCTET STRING whose first byte is the unused-bits count (empty:
    /// CTvEndOfFileException); anything else is refused under the name "TvDERBitString".
    static std::shared_ptr<CTvDERBitString> getInstanceSPtr(const CTvObject* object);

private:
    std::uint8_t unused_;
    CTvByteArray bytes_;
};

} // namespace tev::asn1

// DER INTEGER and ENUMERATED: two's-complement content bytes, most significant first.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CASN1Object.h>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// INTEGER. Bytes read from DER are kept as they came; values made from numbers or copied byte
/// ranges are in minimal form.
class PFXLIB_API CTvDERInteger : public CASN1Object
{
public:
    /// Shares the bytes as they are.
    explicit CTvDERInteger(const CTvByteArray& bytes) : bytes_(bytes) {}
    /// Copies n bytes and reduces them to minimal form.
    CTvDERInteger(const std::uint8_t* p, std::uint32_t n);
    /// The number's eight bytes, reduced to minimal form.
    explicit CTvDERInteger(std::int64_t value);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    /// Shares the other's bytes.
    virtual void assign(const CTvDERInteger& other);

    /// 0 bytes give 0, 1 to 3 bytes are sign-extended, 4 taken as they are; more throw CASN1Exception.
    std::int32_t toInt32() const;
    /// 1 when the value has more than 4 bytes, else -1, 0 or 1 by toInt32.
    int sign() const;
    const CTvByteArray& bytes() const { return bytes_; }

    /// An INTEGER (its bytes shared), or the bytes of an OCTET STRING or byte array as they are;
    /// anything else is refused under the name "DERInteger".
    static CTvDERInteger getInstance(const CTvObject* object);
    static std::shared_ptr<CTvDERInteger> getInstanceSPtr(const CTvObject* object);
    /// The same for the inner object of a tagged value.
    static CTvDERInteger fromTagged(const CTvDERTaggedObject& tagged);

protected:
    CTvByteArray bytes_;
};

/// ENUMERATED, always in minimal form.
class PFXLIB_API CTvDEREnumerated : public CASN1Object
{
public:
    /// Shares the bytes, then reduces them to minimal form.
    explicit CTvDEREnumerated(const CTvByteArray& bytes);
    explicit CTvDEREnumerated(std::int32_t value);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    virtual void assign(const CTvDEREnumerated& other);

    /// As CTvDERInteger::toInt32.
    std::int32_t toInt32() const;
    const CTvByteArray& bytes() const { return bytes_; }

private:
    CTvByteArray bytes_;
};

/// Minimal two's-complement form: a leading run of 00 or FF bytes is removed except for the one that
/// keeps the sign (00 00 7F -> 7F, 00 80 stays, FF FF 80 -> 80, FF 7F stays).
PFXLIB_API CTvByteArray tevMinimalInteger(const CTvByteArray& bytes);

} // namespace tev::asn1

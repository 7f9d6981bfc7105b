// DER OCTET STRING.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CASN1Object.h>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// OCTET STRING over a shared byte array.
class PFXLIB_API CTvDEROctetString : public CASN1Object
{
public:
    /// Shares the bytes.
    explicit CTvDEROctetString(const CTvByteArray& bytes) : bytes_(bytes) {}
    CTvDEROctetString(const std::uint8_t* p, std::uint32_t n) : bytes_(p, n) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvByteArray& bytes() const { return bytes_; }
    /// The bytes read as one DER value; errors go on to the caller.
    TvASN1ObjectPtr decodeContent() const;

    /// An OCTET STRING or a byte array (bytes shared); anything else is refused under the name
    /// "DEROctetString".
    static CTvDEROctetString getInstance(const CTvObject* object);
    static std::shared_ptr<CTvDEROctetString> getInstanceSPtr(const CTvObject* object);
    static CTvDEROctetString fromTagged(const CTvDERTaggedObject& tagged);

private:
    CTvByteArray bytes_;
};

} // namespace tev::asn1

// DER OCTET STRING and BIT STRING: byte contents, encapsulated values and their factories.
#include <pfxlib/asn1/CTvDEROctetString.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

namespace tev::asn1 {

// Holds the contents of OCTET STRING and BIT STRING values and can decode a DER object
// encapsulated in them. An octet string is written as plain content, while a bit string puts its
// count of unused trailing bits, 0 to 7, before the data. The factories build either type from
// another object, and a bit string can also be made from an octet string that holds its raw
// content.
CASN1Object* CTvDEROctetString::clone() const
{
    return new CTvDEROctetString(*this);
}

bool CTvDEROctetString::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDEROctetString*>(other);
    return o != nullptr && bytes_.compare(o->bytes_) == 0;
}

void CTvDEROctetString::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    der.writeObject(0x04, bytes_);
}

TvASN1ObjectPtr CTvDEROctetString::decodeContent() const
{
    // A decoding error reaches the caller here, unlike in the bit string version, which returns
    // null.
    return decodeDER(bytes_);
}

CTvDEROctetString CTvDEROctetString::getInstance(const CTvObject* object)
{
    if (const CTvByteArray* octets = octetsOf(object)) {
        return CTvDEROctetString(*octets);
    }
    throw factoryError(object, "DEROctetString");
}

std::shared_ptr<CTvDEROctetString> CTvDEROctetString::getInstanceSPtr(const CTvObject* object)
{
    return std::make_shared<CTvDEROctetString>(getInstance(object));
}

CTvDEROctetString CTvDEROctetString::fromTagged(const CTvDERTaggedObject& tagged)
{
    return getInstance(tagged.getObject());
}

CTvDERBitString::CTvDERBitString(std::uint8_t unusedBits, const CTvByteArray& bytes)
    : unused_(unusedBits), bytes_(bytes)
{
    // The count refers to the last byte, so 8 or more would mean a whole byte is unused.
    if (unusedBits >= 8) {
        throw new CASN1Exception("DERBitString: Недопустимое значение pad_bits.");
    }
}

CTvDERBitString::CTvDERBitString(std::uint8_t unusedBits, const std::uint8_t* p, std::uint32_t n)
    : unused_(unusedBits)
{
    if (unusedBits >= 8) {
        throw new CASN1Exception("DERBitString: Недопустимое значение pad_bits.");
    }
    bytes_ = CTvByteArray(p, n);
}

CASN1Object* CTvDERBitString::clone() const
{
    return new CTvDERBitString(*this);
}

bool CTvDERBitString::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERBitString*>(other);
    return o != nullptr && o->unused_ == unused_ && bytes_.compare(o->bytes_) == 0;
}

void CTvDERBitString::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    // Summed in 64 bits, since adding the count byte to a length of FFFFFFFF would wrap to zero in
    // 32.
    const std::uint64_t total = static_cast<std::uint64_t>(bytes_.length()) + 1;
    if (total > 0xFFFFFFFFu) {
        throw new CASN1Exception("DERBitString: слишком длинное значение.");
    }
    // Written piece by piece because writeObject expects the content in one block, and here the
    // count byte comes from a separate field. One byte F0 with 4 unused bits gives 03 02 04 F0.
    der.writeByte(0x03);
    der.writeLength(static_cast<std::uint32_t>(total));
    der.writeByte(unused_);
    der.write(bytes_);
}

TvASN1ObjectPtr CTvDERBitString::decodeContent() const
{
    // Bits need not contain DER at all, so a CASN1Exception becomes a null result that callers
    // must check for.
    try {
        return decodeDER(bytes_);
    } catch (CASN1Exception* e) {
        const TvExceptionHolder held(e);
        return nullptr;
    }
}

std::shared_ptr<CTvDERBitString> CTvDERBitString::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* bits = dynamic_cast<const CTvDERBitString*>(object)) {
        return std::make_shared<CTvDERBitString>(*bits);
    }
    if (const auto* os = dynamic_cast<const CTvDEROctetString*>(object)) {
        const CTvByteArray& b = os->bytes();
        // The octets are read as bit string content: 04 F0 becomes 4 unused bits and the data byte
        // F0.
        const std::uint8_t unused = b.byteAt(0);
        return std::make_shared<CTvDERBitString>(unused, b.data() + 1, b.length() - 1);
    }
    throw factoryError(object, "TvDERBitString");
}

} // namespace tev::asn1

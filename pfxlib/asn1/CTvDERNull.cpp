// DER NULL and BOOLEAN.
#include <pfxlib/asn1/CTvDERNull.h>

#include <pfxlib/asn1/CTvDERBoolean.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>

namespace tev::asn1 {

// Implements the content-free NULL and the one-byte BOOLEAN, which encode themselves through a
// CTvDEROutputStream wrapped around the caller's stream.
CASN1Object* CTvDERNull::clone() const
{
    return new CTvDERNull();
}

bool CTvDERNull::equals(const CASN1Object* other) const
{
    return dynamic_cast<const CTvDERNull*>(other) != nullptr;
}

void CTvDERNull::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    der.writeObject(0x05, nullptr, 0);
}

// Stores the raw byte, so a value read as 01 is encoded as 01 again.
CTvDERBoolean CTvDERBoolean::fromByte(std::uint8_t b)
{
    CTvDERBoolean v(false);
    v.value_ = b;
    return v;
}

CASN1Object* CTvDERBoolean::clone() const
{
    return new CTvDERBoolean(*this);
}

bool CTvDERBoolean::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERBoolean*>(other);
    // Compares truth, not bytes: 01 equals FF although the two encode differently.
    return o != nullptr && (o->value_ != 0) == (value_ != 0);
}

void CTvDERBoolean::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    der.writeObject(0x01, &value_, 1);
}

void CTvDERBoolean::assign(const CTvDERBoolean& other)
{
    value_ = other.value_;
}

} // namespace tev::asn1

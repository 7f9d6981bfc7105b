// DER INTEGER and ENUMERATED: minimal form, 32-bit values and the integer factories.
#include <pfxlib/asn1/CTvDERInteger.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

#include <typeinfo>

namespace tev::asn1 {
namespace {

// Stores DER INTEGER and ENUMERATED values as big-endian two's complement bytes and converts them
// to and from native integers. The constructors here pass their bytes through tevMinimalInteger,
// so a number has one stored form and equality can compare bytes. bigEndian feeds the constructors
// that take native values, while int32Of serves both toInt32 methods and throws a CASN1Exception
// pointer when the content is longer than four bytes. Encoding writes the stored bytes unchanged
// under the type's tag.
CTvByteArray bigEndian(std::uint64_t v, unsigned n)
{
    std::uint8_t b[8];
    for (unsigned i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
    }
    return CTvByteArray(b, n);
}

std::int32_t int32Of(const CTvByteArray& bytes)
{
    const std::uint32_t n = bytes.length();
    if (n > 4) {
        throw new CASN1Exception("Попытка преобразовать число с длиной больше 32-х бит к 32-х битовому.");
    }
    if (n == 0) {
        return 0;
    }
    const std::uint8_t* p = bytes.data();
    // Starting from all ones for a negative number carries the sign into short content: FF 7F
    // gives FFFFFF7F, which is -129.
    std::uint32_t v = (p[0] & 0x80) != 0 ? 0xFFFFFFFFu : 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        v = (v << 8) | p[i];
    }
    return static_cast<std::int32_t>(v);
}

} // namespace

// Strips leading bytes that only repeat the sign: 00 00 7F becomes 7F and FF FF 80 becomes 80,
// while 00 80 stays, since 80 alone would read as -128. Nonempty input keeps at least one byte, so
// 00 00 gives 00.
CTvByteArray tevMinimalInteger(const CTvByteArray& bytes)
{
    const std::uint32_t n = bytes.length();
    if (n < 2) {
        return bytes;
    }
    const std::uint8_t* p = bytes.data();
    const std::uint8_t lead = p[0];
    if (lead != 0x00 && lead != 0xFF) {
        return bytes;
    }
    std::uint32_t skip = 0;
    while (skip + 1 < n && p[skip + 1] == lead) {
        ++skip;
    }
    // p[skip] is the last of the leading run; drop it too when the next byte keeps the sign.
    if (skip + 1 < n && ((p[skip + 1] & 0x80) != 0) == (lead == 0xFF)) {
        ++skip;
    }
    if (skip == 0) {
        return bytes;
    }
    return CTvByteArray(p + skip, n - skip);
}

CTvDERInteger::CTvDERInteger(const std::uint8_t* p, std::uint32_t n)
    : bytes_(tevMinimalInteger(CTvByteArray(p, n)))
{
}

// 128 widens to seven 00 bytes and an 80, then shrinks to 00 80; -1 shrinks to a single FF.
CTvDERInteger::CTvDERInteger(std::int64_t value)
    : bytes_(tevMinimalInteger(bigEndian(static_cast<std::uint64_t>(value), 8)))
{
}

CASN1Object* CTvDERInteger::clone() const
{
    return new CTvDERInteger(*this);
}

bool CTvDERInteger::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERInteger*>(other);
    // The typeid test keeps a derived type from equalling a plain integer with the same bytes.
    return o != nullptr && typeid(*o) == typeid(*this) && bytes_.compare(o->bytes_) == 0;
}

void CTvDERInteger::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    der.writeObject(0x02, bytes_);
}

void CTvDERInteger::assign(const CTvDERInteger& other)
{
    bytes_ = other.bytes_;
}

std::int32_t CTvDERInteger::toInt32() const
{
    return int32Of(bytes_);
}

int CTvDERInteger::sign() const
{
    if (bytes_.length() > 4) {
        return 1;
    }
    const std::int32_t v = toInt32();
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

CTvDERInteger CTvDERInteger::getInstance(const CTvObject* object)
{
    if (const auto* i = dynamic_cast<const CTvDERInteger*>(object)) {
        return CTvDERInteger(i->bytes_);
    }
    if (const CTvByteArray* octets = octetsOf(object)) {
        return CTvDERInteger(*octets);
    }
    throw factoryError(object, "DERInteger");
}

std::shared_ptr<CTvDERInteger> CTvDERInteger::getInstanceSPtr(const CTvObject* object)
{
    return std::make_shared<CTvDERInteger>(getInstance(object));
}

CTvDERInteger CTvDERInteger::fromTagged(const CTvDERTaggedObject& tagged)
{
    return getInstance(tagged.getObject());
}

CTvDEREnumerated::CTvDEREnumerated(const CTvByteArray& bytes) : bytes_(tevMinimalInteger(bytes)) {}

// Four bytes are taken, so the sign bit of value lands at the top of the first one, where
// tevMinimalInteger looks for it.
CTvDEREnumerated::CTvDEREnumerated(std::int32_t value)
    : bytes_(tevMinimalInteger(bigEndian(static_cast<std::uint32_t>(value), 4)))
{
}

CASN1Object* CTvDEREnumerated::clone() const
{
    return new CTvDEREnumerated(*this);
}

bool CTvDEREnumerated::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDEREnumerated*>(other);
    return o != nullptr && bytes_.compare(o->bytes_) == 0;
}

void CTvDEREnumerated::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    der.writeObject(0x0A, bytes_);
}

void CTvDEREnumerated::assign(const CTvDEREnumerated& other)
{
    bytes_ = other.bytes_;
}

std::int32_t CTvDEREnumerated::toInt32() const
{
    return int32Of(bytes_);
}

} // namespace tev::asn1

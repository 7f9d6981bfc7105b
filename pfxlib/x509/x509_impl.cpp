// Writing constructed and tagged values of the X.509 and CMS structures.
#include "x509_impl.h"

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

namespace tev::asn1 {

// Keeps the complete encoding of the object and puts a constructed context tag around it: tag 0
// gives A0, tag 1 gives A1. The number must stay below 31 to fit in one byte.
void writeExplicit(ITvOutputStream& out, std::uint32_t tagNumber, const CASN1Object& object)
{
    CTvDEROutputStream der(&out);
    der.writeObject(static_cast<std::uint8_t>(0xA0 | tagNumber), encodeDER(object));
}

void writeImplicit(ITvOutputStream& out, std::uint32_t tagNumber, const CASN1Object& object)
{
    const CTvByteArray bytes = encodeDER(object);
    CTvDEROutputStream der(&out);
    // Replaces the first byte but keeps its constructed bit: 04 under tag 0 becomes 80, and 30
    // under tag 1 becomes A1. Length and content follow unchanged.
    der.writeByte(static_cast<std::uint8_t>((bytes.byteAt(0) & 0x20) | 0x80 | tagNumber));
    der.write(bytes.data() + 1, bytes.length() - 1);
}

std::shared_ptr<CTvDEROctetString> wrapInOctets(const CASN1Object& object)
{
    return std::make_shared<CTvDEROctetString>(encodeDER(object));
}

TvASN1ObjectPtr decodeOptional(const CTvByteArray& bytes)
{
    if (bytes.length() == 0) {
        return nullptr;
    }
    return decodeDER(bytes);
}

// Re-encodes the first count elements as a SEQUENCE of their own, or the whole one if count covers
// it.
std::shared_ptr<const CTvByteArray> derAsRead(const CTvDERSequence& read, std::uint32_t count)
{
    if (count >= read.count()) {
        return std::make_shared<const CTvByteArray>(encodeDER(read));
    }
    CTvByteArrayOutputStream bytes;
    writeConstructed(bytes, 0x30, [&](ITvOutputStream& body) {
        for (std::uint32_t i = 0; i < count; ++i) {
            read.elementAt(i)->encode(body);
        }
    });
    return std::make_shared<const CTvByteArray>(bytes.bytes());
}

// False means there are no saved bytes and nothing was written, so the caller still has to encode.
bool writeAsRead(ITvOutputStream& out, const std::shared_ptr<const CTvByteArray>& der)
{
    if (!der) {
        return false;
    }
    out.write(der->data(), der->length());
    return true;
}

// Reads one object; whole turns false when bytes remain after it.
TvASN1ObjectPtr decodeWhole(const CTvByteArray& bytes, bool& whole)
{
    CTvByteArrayInputStream in(bytes);
    CTvDERInputStream der(&in);
    TvASN1ObjectPtr object(der.readObject());
    whole = in.atEnd();
    return object;
}

TvASN1ObjectPtr implicitContent(const CTvDERTaggedObject& tagged)
{
    const CASN1Object* inner = tagged.getObject();
    // Empty implicit content can arrive as a NULL object; it is turned into an empty OCTET STRING
    // so that callers expecting octets can read it.
    if (!tagged.isExplicit() && dynamic_cast<const CTvDERNull*>(inner) != nullptr) {
        return std::make_shared<CTvDEROctetString>(CTvByteArray());
    }
    return sharedClone(inner);
}

void refuseNestedOctets(const CASN1Object* decoded, const char* factory)
{
    if (octetsOf(decoded) != nullptr) {
        throw factoryError(decoded, factory);
    }
}

} // namespace tev::asn1

// General names, lists of general names and issuer-serials.
#include <pfxlib/x509/CTvGeneralName.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/x509/CTvX509Certificate.h>

namespace tev::asn1 {

namespace {

// directoryName is set apart from the other tags because its value is itself a CHOICE and needs
// explicit tagging.
constexpr std::uint32_t kDirectoryName = 4;
constexpr std::uint32_t kLastTag = 8;

// Tags 1, 2 and 6 are rfc822Name, dNSName and uniformResourceIdentifier, the three names held as
// an IA5String.
bool isTextTag(std::uint32_t tag)
{
    return tag == 1 || tag == 2 || tag == 6;
}

} // namespace

CTvGeneralName::CTvGeneralName(std::uint32_t tag, std::shared_ptr<CTvDERIA5String> text)
    : tag_(tag), member_(std::move(text))
{
    if (!isTextTag(tag)) {
        throw new CASN1Exception("GeneralName: недопустимый тэг для типа IA5String.");
    }
}

// Tags 0, 3 and 5 are otherName, x400Address and ediPartyName. The two last can be made in code
// and encoded, but getInstanceSPtr refuses them.
CTvGeneralName::CTvGeneralName(std::uint32_t tag, TvASN1ObjectPtr object)
    : tag_(tag), member_(std::move(object))
{
    if (tag != 0 && tag != 3 && tag != 5) {
        throw new CASN1Exception("GeneralName: недопустимый тэг для типа ASN1ObjectPtr.");
    }
}

CTvGeneralName::CTvGeneralName(TvX509NamePtr name) : tag_(kDirectoryName), member_(std::move(name)) {}

CTvGeneralName::CTvGeneralName(std::shared_ptr<CTvDEROctetString> address)
    : tag_(7), member_(std::move(address))
{
}

CTvGeneralName::CTvGeneralName(std::shared_ptr<CTvDERObjectIdentifier> id) : tag_(8), member_(std::move(id))
{
}

CASN1Object* CTvGeneralName::clone() const
{
    return new CTvGeneralName(*this);
}

bool CTvGeneralName::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvGeneralName*>(other);
    // The tag takes part in the comparison: the same text as an rfc822Name (1) and as a dNSName
    // (2) makes two different names.
    return o != nullptr && o->tag_ == tag_ && optionalEqual(member_, o->member_);
}

void CTvGeneralName::encode(ITvOutputStream& out) const
{
    // Both checks come before any output, so a name that cannot be encoded leaves the stream
    // untouched.
    if (tag_ > kLastTag) {
        throw asn1Error("CTvGeneralName::encode: неподдерживаемый номер тэга: %u", tag_);
    }
    if (!member_) {
        throw asn1Error("CTvGeneralName::encode: нет значения для тэга %u", tag_);
    }
    // An implicit tag replaces the value's own tag: a dNSName starts with 0x82 in place of the
    // IA5String's 0x16. A CHOICE would lose the tag that tells its variants apart, so
    // directoryName keeps its own and is wrapped: 0xA4 around the name's 0x30.
    if (tag_ == kDirectoryName) {
        writeExplicit(out, tag_, *member_);
    } else {
        writeImplicit(out, tag_, *member_);
    }
}

// Gives null when the tag is not a text one. The result shares ownership of the held string and is
// not a copy, so a change made through it shows in this name as well.
std::shared_ptr<CTvDERIA5String> CTvGeneralName::getIA5String() const
{
    return isTextTag(tag_) ? std::dynamic_pointer_cast<CTvDERIA5String>(member_) : nullptr;
}

TvX509NamePtr CTvGeneralName::getDirectoryName() const
{
    return tag_ == kDirectoryName ? std::dynamic_pointer_cast<CTvX509Name>(member_) : nullptr;
}

// Copies a ready name or reads a tagged object, where the tag number alone decides how the content
// is understood.
std::shared_ptr<CTvGeneralName> CTvGeneralName::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* name = dynamic_cast<const CTvGeneralName*>(object)) {
        return cloneAs(*name);
    }
    const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(object);
    if (tagged == nullptr) {
        throw new CASN1Exception("GeneralName: неподдерживаемый тип объекта: " + tevTypeName(object));
    }
    const std::uint32_t tag = tagged->tagNumber();
    // Numbers above 8 get a message with the number in it; 3 and 5 pass this test and are refused
    // in the default branch.
    if (tag > kLastTag) {
        throw asn1Error("GeneralName: неизвестный тэг: %u", tag);
    }
    const TvASN1ObjectPtr content = implicitContent(*tagged);
    // A borrowed pointer: content must stay alive for as long as inner is used.
    const CASN1Object* inner = content.get();
    switch (tag) {
    case 0:
        // The [0] tag stands in place of the SEQUENCE's own, so the SEQUENCE is rebuilt from the
        // tagged object instead of being taken from inner.
        return std::make_shared<CTvGeneralName>(
            tag, std::make_shared<CTvDERSequence>(CTvDERSequence::fromTagged(*tagged)));
    case 1:
    case 2:
    case 6:
        return std::make_shared<CTvGeneralName>(tag, CTvDERIA5String::getInstanceSPtr(inner));
    case kDirectoryName:
        // The name is read from the tagged object as a whole, since its tag is explicit, unlike
        // the tags of the cases around it.
        return std::make_shared<CTvGeneralName>(decodeX509Name(*tagged));
    case 7:
        return std::make_shared<CTvGeneralName>(CTvDEROctetString::getInstanceSPtr(inner));
    case 8:
        return std::make_shared<CTvGeneralName>(CTvDERObjectIdentifier::getInstanceSPtr(inner));
    default:
        // x400Address and ediPartyName are never read.
        throw new CASN1Exception("GeneralName: неподдерживаемый тип объекта: " + tevTypeName(object));
    }
}

CASN1Object* CTvGeneralNames::clone() const
{
    return new CTvGeneralNames(*this);
}

bool CTvGeneralNames::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvGeneralNames*>(other);
    return o != nullptr && listsEqual(names_, o->names_);
}

void CTvGeneralNames::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) { encodeAll(body, names_); });
}

namespace {

// Keeps the order of the names. A single name that cannot be read throws, so there is no partial
// list.
std::vector<TvGeneralNamePtr> namesOf(const CTvDERSequence& seq)
{
    std::vector<TvGeneralNamePtr> names;
    names.reserve(seq.count());
    for (std::uint32_t i = 0; i < seq.count(); ++i) {
        names.push_back(CTvGeneralName::getInstanceSPtr(seq.elementAt(i)));
    }
    return names;
}

} // namespace

// Accepts a ready list, a SEQUENCE, or an OCTET STRING whose bytes are the DER of a SEQUENCE, the
// way an extension carries its value.
TvGeneralNamesPtr decodeGeneralNames(const CTvObject* object)
{
    if (const auto* names = dynamic_cast<const CTvGeneralNames*>(object)) {
        return cloneAs(*names);
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        return std::make_shared<CTvGeneralNames>(namesOf(*seq));
    }
    if (const auto* octets = dynamic_cast<const CTvDEROctetString*>(object)) {
        // Bytes that do not decode are refused as any other content that is no SEQUENCE, under this
        // factory's name, not as the reader's end of data.
        TvASN1ObjectPtr decoded;
        // Only the decoding of the bytes is inside the try. Errors from namesOf below are outside
        // it and keep their own text, such as an unknown tag number.
        try {
            decoded = decodeOptional(octets->bytes());
        } catch (CTvException* e) {
            // Exceptions here are thrown as pointers, so the handler that swallows one has to
            // delete it.
            delete e;
            throw factoryError(object, "CTvGeneralNames");
        }
        // Content that decodes to nothing or to another type falls through to the same error at
        // the end.
        if (const auto* seq = dynamic_cast<const CTvDERSequence*>(decoded.get())) {
            return std::make_shared<CTvGeneralNames>(namesOf(*seq));
        }
    }
    throw factoryError(object, "CTvGeneralNames");
}

// The same reading into an existing object, but without the OCTET STRING form. The target is
// assigned after namesOf has succeeded, so a failure leaves it unchanged.
void decodeGeneralNamesValue(const CTvObject* object, CTvGeneralNames& into)
{
    if (const auto* names = dynamic_cast<const CTvGeneralNames*>(object)) {
        into = *names;
        return;
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        into = CTvGeneralNames(namesOf(*seq));
        return;
    }
    throw factoryError(object, "CTvGeneralNames");
}

TvGeneralNamesPtr decodeGeneralNames(const CTvDERTaggedObject& tagged)
{
    // An implicit tag hides the SEQUENCE tag, so the SEQUENCE is rebuilt first and then read like
    // an untagged one.
    const CTvDERSequence seq = CTvDERSequence::fromTagged(tagged);
    return decodeGeneralNames(&seq);
}

void decodeGeneralNamesValue(const CTvDERTaggedObject& tagged, CTvGeneralNames& into)
{
    const CTvDERSequence seq = CTvDERSequence::fromTagged(tagged);
    decodeGeneralNamesValue(&seq, into);
}

CASN1Object* CTvX509IssuerSerial::clone() const
{
    return new CTvX509IssuerSerial(*this);
}

bool CTvX509IssuerSerial::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509IssuerSerial*>(other);
    return o != nullptr && optionalEqual(issuer_, o->issuer_) && optionalEqual(serial_, o->serial_);
}

void CTvX509IssuerSerial::encode(ITvOutputStream& out) const
{
    // Issuer first, then serial, as fromSequence reads them by index.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        if (issuer_) {
            issuer_->encode(body);
        }
        if (serial_) {
            serial_->encode(body);
        }
    });
}

namespace {

std::shared_ptr<CTvX509IssuerSerial> fromSequence(const CTvDERSequence& seq)
{
    if (seq.count() != 2) {
        throw asn1Error("X509IssuerSerial: неверный размер SEQUENCE: %u.", seq.count());
    }
    TvGeneralNamesPtr issuer = decodeGeneralNames(seq.elementAt(0));
    // The constructor takes the serial before the issuer, the reverse of the encoded order.
    return std::make_shared<CTvX509IssuerSerial>(CTvDERInteger::getInstanceSPtr(seq.elementAt(1)),
                                                 std::move(issuer));
}

} // namespace

// Also accepts a certificate and takes the issuer and serial from its signed part. getInstanceSPtr
// has no such branch and answers a certificate with factoryError.
CTvX509IssuerSerial CTvX509IssuerSerial::getInstance(const CTvObject* object)
{
    if (const auto* is = dynamic_cast<const CTvX509IssuerSerial*>(object)) {
        return *is;
    }
    if (const auto* cert = dynamic_cast<const CTvX509Certificate*>(object)) {
        return *makeIssuerSerial(cert->tbsCertificate());
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        return *fromSequence(*seq);
    }
    throw factoryError(object, "X509IssuerSerial");
}

std::shared_ptr<CTvX509IssuerSerial> CTvX509IssuerSerial::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* is = dynamic_cast<const CTvX509IssuerSerial*>(object)) {
        return cloneAs(*is);
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        return fromSequence(*seq);
    }
    throw factoryError(object, "X509IssuerSerial");
}

} // namespace tev::asn1

// The extension pattern, the generic extension, extension lists and the extension factory.
#include <pfxlib/x509/CTvX509Extension.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvDERBoolean.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/x509/CTvX509Attribute.h>
#include <pfxlib/x509/CTvX509CRLEntry.h>
#include <pfxlib/x509/CTvX509CertificatePolicies.h>
#include <pfxlib/x509/CTvX509DistributionPoint.h>
#include <pfxlib/x509/CTvX509KeyExtensions.h>

namespace tev::asn1 {

// Writes the frame shared by the extensions: identifier, critical flag, value. A derived class
// supplies just getExtnId and getExtnValue and does not deal with the frame itself.
void CTvX509Extension::encode(ITvOutputStream& out) const
{
    // The value is built before the SEQUENCE is opened, so if a derived class throws while
    // building it, this method has written nothing yet.
    const std::shared_ptr<CTvDEROctetString> value = getExtnValue();
    writeConstructed(out, 0x30, [&](ITvOutputStream& body) {
        getExtnId().encode(body);
        // critical has the default FALSE, and DER leaves default values out. X509ExtensionFactory
        // refuses a written FALSE, so the flag goes out only when it is true.
        if (critical_) {
            CTvDERBoolean(true).encode(body);
        }
        value->encode(body);
    });
}

CASN1Object* CTvX509ExtensionGeneric::clone() const
{
    return new CTvX509ExtensionGeneric(*this);
}

bool CTvX509ExtensionGeneric::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509ExtensionGeneric*>(other);
    return o != nullptr && id_.equals(&o->id_) && critical_ == o->critical_ &&
           optionalEqual(value_, o->value_);
}

namespace {

// The extensions read into a class of their own: the identifier, the name the class's refusals
// begin with, and the reading of the value.
struct ExtensionKind
{
    // The entry holds the identifier's address, not a copy, so the identifier has to stay alive as
    // long as the table is used.
    const CTvDERObjectIdentifier* id;
    const char* name;
    // A plain function pointer: the readers in the table are lambdas without captures, which
    // convert to it. All get the identifier, though only readDistributionPoints uses it.
    TvX509ExtensionPtr (*read)(const CTvDERObjectIdentifier& id, const CTvDEROctetString& value,
                               bool critical);
};

// The distribution points and the freshest CRL share their class, which keeps the identifier.
TvX509ExtensionPtr readDistributionPoints(const CTvDERObjectIdentifier& id, const CTvDEROctetString& value,
                                          bool critical)
{
    // The SEQUENCE is a local whose address is lent to the decoder for the call only, so the
    // decoder must not keep pointers into it.
    const CTvDERSequence seq = CTvDERSequence::getInstance(&value);
    return CCRLDistributionPointsExtension::getInstanceSPtr(&seq, id, critical);
}

// To support a further extension, add its row here; one without a row is still read, but as a
// generic extension with an undecoded value. The readers differ in what they pass on: some decode
// the SEQUENCE first, others hand over the OCTET STRING and leave the decoding to the class.
const ExtensionKind kExtensionKinds[] = {
    {&id_ce_authorityKeyIdentifier, "X509AuthorityKeyIdentifier",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         // Some writers put the key identifier alone, a bare OCTET STRING, in place of the SEQUENCE.
         const TvASN1ObjectPtr inner = decodeOptional(value.bytes());
         // The content is decoded once to see its type. If it is not an OCTET STRING, or nothing
         // was decoded, the cast gives null and the regular SEQUENCE form is read from the value
         // afresh.
         if (dynamic_cast<const CTvDEROctetString*>(inner.get()) != nullptr) {
             return CTvX509AuthorityKeyIdentifier::getInstanceSPtr(inner.get(), critical);
         }
         const CTvDERSequence seq = CTvDERSequence::getInstance(&value);
         return CTvX509AuthorityKeyIdentifier::getInstanceSPtr(&seq, critical);
     }},
    {&id_ce_subjectKeyIdentifier, "X509SubjectKeyIdentifier",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         return CTvX509SubjectKeyIdentifier::getInstanceSPtr(&value, critical);
     }},
    {&id_ce_keyUsage, "KeyUsage",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         const TvASN1ObjectPtr bits = decodeOptional(value.bytes());
         const auto* bitString = dynamic_cast<const CTvDERBitString*>(bits.get());
         // This covers a value of another type and also a null result, since casting a null
         // pointer gives null again.
         if (bitString == nullptr) {
             throw new CASN1Exception("X509ExtensionFactory: недопустимый формат KeyUsage");
         }
         return CTvKeyUsage::getInstanceSPtr(*bitString, critical);
     }},
    {&id_ce_privateKeyUsagePeriod, "PrivateKeyUsagePeriod",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         const CTvDERSequence seq = CTvDERSequence::getInstance(&value);
         return CTvPrivateKeyUsagePeriod::getInstanceSPtr(&seq, critical);
     }},
    {&id_ce_certificatePolicies, "X509CertificatePolicies",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         const CTvDERSequence seq = CTvDERSequence::getInstance(&value);
         return CTvX509CertificatePolicies::getInstanceSPtr(&seq, critical);
     }},
    {&id_ce_subjectAltName, "X509SubjectAltName",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         const CTvDERSequence seq = CTvDERSequence::getInstance(&value);
         return CTvX509SubjectAltName::getInstanceSPtr(&seq, critical);
     }},
    {&id_ce_issuerAltName, "X509IssuerAltName",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         const CTvDERSequence seq = CTvDERSequence::getInstance(&value);
         return CTvX509IssuerAltName::getInstanceSPtr(&seq, critical);
     }},
    {&id_ce_subjectDirectoryAttributes, "X509SubjectDirectoryAttributes",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         const CTvDERSequence seq = CTvDERSequence::getInstance(&value);
         return CTvX509SubjectDirectoryAttributes::decode(critical, &seq);
     }},
    {&id_ce_extKeyUsage, "ExtendedKeyUsage",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         return CTvExtendedKeyUsage::getInstanceSPtr(&value, critical);
     }},
    {&id_pe_qcStatements, "QCStatements",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         return CQCStatements::getInstanceSPtr(&value, critical);
     }},
    {&id_ce_basicConstraints, "BasicConstraints",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         return CTvBasicConstraints::getInstanceSPtr(&value, critical);
     }},
    {&id_ce_cRLDistributionPoints, "CRLDistributionPointsExtension", readDistributionPoints},
    {&id_ce_freshestCRL, "CRLDistributionPointsExtension", readDistributionPoints},
    {&id_ce_cRLReasons, "CrlReasonCode",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         return CTvX509CrlReasonCode::getInstanceSPtr(&value, critical);
     }},
    {&id_ce_invalidityDate, "X509CrlInvalidityDate",
     [](const CTvDERObjectIdentifier&, const CTvDEROctetString& value, bool critical) -> TvX509ExtensionPtr {
         return CTvX509CrlInvalidityDate::getInstanceSPtr(&value, critical);
     }},
};

// The class of the identifier, given the extension's value; a generic extension for any other.
TvX509ExtensionPtr extensionFor(const CTvDERObjectIdentifier& id, const CTvDEROctetString& value,
                                bool critical)
{
    // The search is linear and the first matching row wins, so an identifier should have one row
    // only.
    for (const ExtensionKind& kind : kExtensionKinds) {
        if (!id.equals(kind.id)) {
            continue;
        }
        // Only the end-of-input exception is translated here; other refusals pass through
        // unchanged, as they come with a message of their own.
        try {
            return kind.read(id, value, critical);
        } catch (CTvEndOfFileException* e) {
            // An empty or cut value runs its reading past the end, which says nothing by itself:
            // the refusal names the extension, as those of a value of the wrong kind do.
            const TvExceptionHolder held(e);
            throw asn1Error(
                "%s: недопустимый формат - DEROctetString должна содержать инкапсулированный объект.",
                kind.name);
        }
    }
    // An unknown identifier is not an error, even when the extension is critical. The value is
    // copied as it stands and the flag is kept, so a caller can still find the extension and
    // decide about it.
    return std::make_shared<CTvX509ExtensionGeneric>(id, std::make_shared<CTvDEROctetString>(value),
                                                     critical);
}

} // namespace

// Turns one element of an extension list into an object of the matching class. It checks the
// frame, meaning the identifier, the optional flag and the value, and leaves the content of the
// value to extensionFor.
TvX509ExtensionPtr X509ExtensionFactory(const CTvObject* object)
{
    if (const auto* ext = dynamic_cast<const CTvX509Extension*>(object)) {
        // clone returns a CASN1Object pointer that the caller owns. The downcast holds because the
        // object is known to be an extension, and the shared pointer takes over the ownership at
        // once.
        return TvX509ExtensionPtr(static_cast<CTvX509Extension*>(ext->clone()));
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "X509ExtensionFactory");
    }
    // At least an identifier and a value are needed; the test also makes the access to element 1
    // below valid.
    if (seq->count() < 2) {
        throw new CASN1Exception("X509ExtensionFactory: недопустимый размер SEQUENCE");
    }
    const CTvDERObjectIdentifier id = CTvDERObjectIdentifier::getInstance(seq->elementAt(0));
    bool critical = false;
    std::uint32_t valueIndex = 1;
    if (const auto* flag = dynamic_cast<const CTvDERBoolean*>(seq->elementAt(1))) {
        // An explicit FALSE is refused, because DER requires a default value to be left out. Past
        // this point a flag that is present means critical.
        if (!flag->value()) {
            throw new CASN1Exception("X509ExtensionFactory: недопустимое значение поля 'critical' - должно "
                                     "иметь значение 'true' или не указываться.");
        }
        critical = true;
        valueIndex = 2;
    }
    // Reached when a flag was read but no value follows: identifier and TRUE give a count of 2 and
    // a valueIndex of 2. Without a flag valueIndex is 1, which the earlier size test already
    // covers.
    if (valueIndex >= seq->count()) {
        throw new CASN1Exception("X509ExtensionFactory: недопустимый размер SEQUENCE");
    }
    // The value must be the last element. Identifier, value and one more object give 1 + 1 < 3 and
    // are refused.
    if (valueIndex + 1 < seq->count()) {
        throw new CASN1Exception("X509ExtensionFactory: лишние объекты в SEQUENCE");
    }
    const CTvDEROctetString value = CTvDEROctetString::getInstance(seq->elementAt(valueIndex));
    return extensionFor(id, value, critical);
}

CASN1Object* CTvX509Extensions::clone() const
{
    return new CTvX509Extensions(*this);
}

void CTvX509Extensions::encode(ITvOutputStream& out) const
{
    // X.509 does not allow an empty extension list, so nothing at all is written. A caller that
    // wraps the list in a tag has to test count() first, as CTvX509TBSCertList::encode does.
    if (items_.empty()) {
        return;
    }
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) { encodeAll(body, items_, "Extensions"); });
}

// Returns the first extension with this identifier, or null if there is none. The pointer shares
// the object with the list and is not a copy, so changes made through it show in the list too.
TvX509ExtensionPtr CTvX509Extensions::findExtension(const CTvDERObjectIdentifier& id) const
{
    for (const auto& ext : items_) {
        // Null entries are skipped, so a list built with gaps can still be searched.
        if (ext && ext->getExtnId().equals(&id)) {
            return ext;
        }
    }
    return nullptr;
}

// Fills an existing list from another list or from a SEQUENCE, replacing what it held. The new
// items are gathered in a local vector and assigned at the end, so if one extension is malformed,
// the target keeps its old content.
void decodeExtensionsValue(const CTvObject* object, CTvX509Extensions& into)
{
    if (const auto* list = dynamic_cast<const CTvX509Extensions*>(object)) {
        into = *list;
        return;
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "X509Extensions");
    }
    std::vector<TvX509ExtensionPtr> items;
    items.reserve(seq->count());
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        items.push_back(X509ExtensionFactory(seq->elementAt(i)));
    }
    into = CTvX509Extensions(std::move(items));
}

TvX509ExtensionsPtr decodeExtensions(const CTvObject* object)
{
    auto list = std::make_shared<CTvX509Extensions>();
    decodeExtensionsValue(object, *list);
    return list;
}

// Removes the tag without looking at its number or form. The caller has to check these first, as
// decodeTBSCertList does for its explicit [0].
TvX509ExtensionsPtr decodeTaggedExtensions(const CTvDERTaggedObject& tagged)
{
    return decodeExtensions(tagged.getObject());
}

} // namespace tev::asn1

// Key usage, private-key usage period, basic constraints, extended key usage, alternative names
// and key identifiers.
#include <pfxlib/x509/CTvX509KeyExtensions.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERBoolean.h>
#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

// --- key usage

CASN1Object* CTvKeyUsage::clone() const
{
    return new CTvKeyUsage(*this);
}

// The critical flag takes part, so the same bits under a different flag compare unequal. A null
// pointer or an object of another type fails the cast and gives false.
bool CTvKeyUsage::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvKeyUsage*>(other);
    return o != nullptr && critical_ == o->critical_ && bits_.equals(&o->bits_);
}

const CTvDERObjectIdentifier& CTvKeyUsage::getExtnId() const
{
    return id_ce_keyUsage;
}

// The result is two encodings deep: the DER of the BIT STRING becomes the content of the OCTET
// STRING that an extension carries.
std::shared_ptr<CTvDEROctetString> CTvKeyUsage::getExtnValue() const
{
    return wrapInOctets(bits_);
}

std::shared_ptr<CTvKeyUsage> CTvKeyUsage::getInstanceSPtr(const CTvDERBitString& value, bool critical)
{
    return std::make_shared<CTvKeyUsage>(value, critical);
}

// --- private-key usage period

CASN1Object* CTvPrivateKeyUsagePeriod::clone() const
{
    return new CTvPrivateKeyUsagePeriod(*this);
}

// Compares the two times alone. Neither the critical flag nor the tagging form kept in
// implicitTags_ takes part, so two periods that are equal here may still encode to different
// bytes.
bool CTvPrivateKeyUsagePeriod::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPrivateKeyUsagePeriod*>(other);
    return o != nullptr && optionalEqual(notBefore_, o->notBefore_) && optionalEqual(notAfter_, o->notAfter_);
}

const CTvDERObjectIdentifier& CTvPrivateKeyUsagePeriod::getExtnId() const
{
    return id_ce_privateKeyUsagePeriod;
}

// Puts notBefore under tag 0 and notAfter under tag 1, in that order, and leaves out a time that
// is null. With both null the OCTET STRING holds an empty SEQUENCE, 30 00.
std::shared_ptr<CTvDEROctetString> CTvPrivateKeyUsagePeriod::getExtnValue() const
{
    CTvDERSequence seq;
    const auto put = [&](std::uint32_t tag, const std::shared_ptr<CTvDERGeneralizedTime>& t) {
        if (t) {
            // The first argument asks for explicit tagging unless this time is marked implicit, so
            // each time keeps its own form when a decoded period is written again. A clone goes
            // into the sequence because the period keeps its own time.
            seq.add(new CTvDERTaggedObject(!isImplicit(tag), tag, t->clone()));
        }
    };
    put(0, notBefore_);
    put(1, notAfter_);
    return wrapInOctets(seq);
}

// Expects the already decoded SEQUENCE, not the OCTET STRING around it. An empty SEQUENCE is
// accepted and leaves both times null, and the two tags may come in either order.
std::shared_ptr<CTvPrivateKeyUsagePeriod> CTvPrivateKeyUsagePeriod::getInstanceSPtr(const CASN1Object* value,
                                                                                    bool critical)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    if (seq == nullptr) {
        throw factoryError(value, "PrivateKeyUsagePeriod");
    }
    // The exceptions created with new here are thrown as pointers, so a handler has to catch
    // CASN1Exception* to see them.
    if (seq->count() > 2) {
        throw new CASN1Exception("PrivateKeyUsagePeriod: слишком много объектов в SEQUENCE");
    }
    // Indexed by tag number: slot 0 becomes notBefore and slot 1 notAfter, whatever position the
    // element had in the SEQUENCE.
    std::shared_ptr<CTvDERGeneralizedTime> times[2];
    std::uint8_t implicitTags = 0;
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(i));
        if (tagged == nullptr) {
            throw new CASN1Exception("PrivateKeyUsagePeriod: недопустимый объект в SEQUENCE");
        }
        const std::uint32_t tag = tagged->tagNumber();
        // This check must stay ahead of the lookups below, because the tag is used directly as an
        // index into the two-element array.
        if (tag > 1) {
            throw new CASN1Exception("PrivateKeyUsagePeriod: неизвестный номер тега объекта в SEQUENCE");
        }
        // A filled slot means the tag has been seen before. Without this test a second time with
        // the same tag would silently replace the first.
        if (times[tag]) {
            throw new CASN1Exception("PrivateKeyUsagePeriod: несколько объектов с одинаковым тегом");
        }
        // The standard's module tags both times implicitly (the DER reader hands their content over
        // as an OCTET STRING); the explicit form is what this library writes.
        const auto* raw = dynamic_cast<const CTvDEROctetString*>(tagged->getObject());
        // Both conditions are needed: an implicitly tagged object whose content is not an OCTET
        // STRING still goes to the general factory below, and its bit in the mask stays clear.
        if (!tagged->isExplicit() && raw != nullptr) {
            times[tag] = std::make_shared<CTvDERGeneralizedTime>(raw->bytes().data(), raw->bytes().length());
            // One bit per tag: an implicit notBefore sets 1, an implicit notAfter sets 2, and both
            // together give 3.
            implicitTags = static_cast<std::uint8_t>(implicitTags | (1u << tag));
        } else {
            times[tag] = CTvDERGeneralizedTime::getInstanceSPtr(tagged->getObject());
        }
    }
    auto period = std::make_shared<CTvPrivateKeyUsagePeriod>(times[0], times[1], critical);
    // The constructor is not given the mask, so it is stored afterwards. Without this step a
    // period read with implicit tags would lose that form and no longer reproduce its bytes.
    period->implicitTags_ = implicitTags;
    return period;
}

// --- basic constraints

CASN1Object* CTvBasicConstraints::clone() const
{
    return new CTvBasicConstraints(*this);
}

// The critical flag is left out of the comparison, unlike in the key usage class, so a critical
// and a non-critical extension with the same content are equal.
bool CTvBasicConstraints::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvBasicConstraints*>(other);
    return o != nullptr && cA_ == o->cA_ && optionalEqual(pathLen_, o->pathLen_);
}

const CTvDERObjectIdentifier& CTvBasicConstraints::getExtnId() const
{
    return id_ce_basicConstraints;
}

// A false cA is not written, since DER omits default values, and an end entity gives the empty
// SEQUENCE 30 00. A CA with path length 0 gives 30 06 01 01 FF 02 01 00. A path length held while
// cA is false is not written either.
std::shared_ptr<CTvDEROctetString> CTvBasicConstraints::getExtnValue() const
{
    CTvDERSequence seq;
    if (cA_) {
        seq.add(new CTvDERBoolean(true));
        if (pathLen_) {
            seq.add(pathLen_->clone());
        }
    }
    return wrapInOctets(seq);
}

// Takes three kinds of input: an OCTET STRING that is decoded first, an existing object that is
// copied, or the decoded SEQUENCE. The critical argument is not applied to a copy, which comes
// from the source object as it stands.
std::shared_ptr<CTvBasicConstraints> CTvBasicConstraints::getInstanceSPtr(const CTvObject* value,
                                                                          bool critical)
{
    if (const CTvByteArray* octets = octetsOf(value)) {
        // The local pointer keeps the decoded tree alive through the recursive call, which
        // receives a raw pointer into it.
        const TvASN1ObjectPtr decoded = decodeDER(*octets);
        // Limits the recursion to one level: if the content were again an OCTET STRING, the call
        // below would unwrap it once more, and so on for as deep as the input is nested.
        refuseNestedOctets(decoded.get(), "CTvBasicConstraints");
        return getInstanceSPtr(decoded.get(), critical);
    }
    if (const auto* bc = dynamic_cast<const CTvBasicConstraints*>(value)) {
        return cloneAs(*bc);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    if (seq == nullptr) {
        throw factoryError(value, "CTvBasicConstraints");
    }
    bool cA = false;
    // Position of the element expected to be the path length. It stays 0 when the BOOLEAN is
    // absent and becomes 1 when one was read, so 30 03 01 01 FF ends with cA true and nothing left
    // to read.
    std::uint32_t at = 0;
    if (seq->count() > 0) {
        if (const auto* flag = dynamic_cast<const CTvDERBoolean*>(seq->elementAt(0))) {
            // An explicitly encoded FALSE is accepted on reading, although getExtnValue leaves it
            // out when writing.
            cA = flag->value();
            at = 1;
        }
    }
    std::shared_ptr<CTvDERInteger> pathLen;
    if (at < seq->count()) {
        const auto* n = dynamic_cast<const CTvDERInteger*>(seq->elementAt(at));
        if (n == nullptr) {
            throw factoryError(seq->elementAt(at), "BasicConstraints");
        }
        // This also catches a SEQUENCE that starts with the INTEGER: no BOOLEAN was found, cA is
        // still false, and the path length is refused.
        if (!cA) {
            throw new CASN1Exception(
                "BasicConstraints: указание pathLenConstraint возможно только при cA=true");
        }
        if (n->sign() < 0) {
            throw asn1Error("BasicConstraints: отрицательное значение pathLenConstraint: %d", n->toInt32());
        }
        // Copied because the element belongs to the sequence, which in the OCTET STRING case is
        // destroyed when the outer call returns.
        pathLen = cloneAs(*n);
    }
    auto bc = std::make_shared<CTvBasicConstraints>(cA, std::move(pathLen));
    // Certificates of end entities may carry the extension non-critical; the flag stays as read so
    // that they are read at all and write back the bytes that were signed.
    bc->critical_ = critical;
    return bc;
}

// --- extended key usage

CASN1Object* CTvKeyPurposeId::clone() const
{
    return new CTvKeyPurposeId(*this);
}

// Accepts an object identifier and nothing else; the purpose is not checked against a list of
// known ones.
CTvKeyPurposeId CTvKeyPurposeId::getInstance(const CTvObject* object)
{
    if (const auto* oid = dynamic_cast<const CTvDERObjectIdentifier*>(object)) {
        return CTvKeyPurposeId(*oid);
    }
    throw new CASN1Exception("KeyPurposeId: недопустимый объект в фабрике:" + tevTypeName(object));
}

CASN1Object* CTvExtendedKeyUsage::clone() const
{
    return new CTvExtendedKeyUsage(*this);
}

// Returns the position of the first match, or -1 if the purpose is absent. An empty list therefore
// gives -1 for every purpose.
int CTvExtendedKeyUsage::indexOf(const CTvDERObjectIdentifier& purpose) const
{
    for (std::size_t i = 0; i < purposes_.size(); ++i) {
        // The qualified name bypasses virtual dispatch, so the two are compared as plain object
        // identifiers even though the stored element has the derived type CTvKeyPurposeId.
        if (purposes_[i].CTvDERObjectIdentifier::equals(&purpose)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Purposes are looked up rather than compared by position, so the lists A, B and B, A are equal.
// The critical flag plays no part.
bool CTvExtendedKeyUsage::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvExtendedKeyUsage*>(other);
    if (o == nullptr || o->purposes_.size() != purposes_.size()) {
        return false;
    }
    for (const auto& p : purposes_) {
        if (o->indexOf(p) < 0) {
            return false;
        }
    }
    return true;
}

const CTvDERObjectIdentifier& CTvExtendedKeyUsage::getExtnId() const
{
    return id_ce_extKeyUsage;
}

// Purposes are written in the order they are stored, which for a decoded extension is the order in
// which they were read.
std::shared_ptr<CTvDEROctetString> CTvExtendedKeyUsage::getExtnValue() const
{
    CTvDERSequence seq;
    for (const auto& p : purposes_) {
        seq.add(p.clone());
    }
    return wrapInOctets(seq);
}

// Follows the same three paths as the basic constraints factory: unwrap an OCTET STRING once, copy
// an existing object, or read the SEQUENCE. An empty SEQUENCE gives an object without purposes,
// and one element that is not an object identifier fails the whole call.
std::shared_ptr<CTvExtendedKeyUsage> CTvExtendedKeyUsage::getInstanceSPtr(const CTvObject* value,
                                                                          bool critical)
{
    if (const CTvByteArray* octets = octetsOf(value)) {
        const TvASN1ObjectPtr decoded = decodeDER(*octets);
        refuseNestedOctets(decoded.get(), "ExtendedKeyUsage");
        return getInstanceSPtr(decoded.get(), critical);
    }
    if (const auto* eku = dynamic_cast<const CTvExtendedKeyUsage*>(value)) {
        return cloneAs(*eku);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    if (seq == nullptr) {
        throw factoryError(value, "ExtendedKeyUsage");
    }
    std::vector<CTvKeyPurposeId> purposes;
    purposes.reserve(seq->count());
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        purposes.push_back(CTvKeyPurposeId::getInstance(seq->elementAt(i)));
    }
    return std::make_shared<CTvExtendedKeyUsage>(std::move(purposes), critical);
}

// --- alternative names

CASN1Object* CTvX509SubjectAltName::clone() const
{
    return new CTvX509SubjectAltName(*this);
}

bool CTvX509SubjectAltName::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509SubjectAltName*>(other);
    return o != nullptr && critical_ == o->critical_ && optionalEqual(names_, o->names_);
}

const CTvDERObjectIdentifier& CTvX509SubjectAltName::getExtnId() const
{
    return id_ce_subjectAltName;
}

// Names can be null in an object built directly. It is then written as an empty list instead of
// dereferencing the null pointer.
std::shared_ptr<CTvDEROctetString> CTvX509SubjectAltName::getExtnValue() const
{
    if (!names_) {
        return wrapInOctets(CTvGeneralNames());
    }
    return wrapInOctets(*names_);
}

// Works on the decoded names, without unwrapping an OCTET STRING. The critical argument applies to
// a SEQUENCE; an existing object is copied as it stands.
std::shared_ptr<CTvX509SubjectAltName> CTvX509SubjectAltName::getInstanceSPtr(const CASN1Object* value,
                                                                              bool critical)
{
    if (const auto* san = dynamic_cast<const CTvX509SubjectAltName*>(value)) {
        return cloneAs(*san);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    if (seq == nullptr) {
        throw factoryError(value, "X509SubjectAltName");
    }
    // The refusal belongs to reading alone: getExtnValue will still write an empty list for an
    // object that has no names.
    if (seq->count() == 0) {
        throw asn1Error("%s: недопустимо пустое SubjectAltName", "X509SubjectAltName");
    }
    return std::make_shared<CTvX509SubjectAltName>(decodeGeneralNames(seq), critical);
}

CASN1Object* CTvX509IssuerAltName::clone() const
{
    return new CTvX509IssuerAltName(*this);
}

bool CTvX509IssuerAltName::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509IssuerAltName*>(other);
    return o != nullptr && critical_ == o->critical_ && names_.equals(&o->names_);
}

const CTvDERObjectIdentifier& CTvX509IssuerAltName::getExtnId() const
{
    return id_ce_issuerAltName;
}

std::shared_ptr<CTvDEROctetString> CTvX509IssuerAltName::getExtnValue() const
{
    return wrapInOctets(names_);
}

// Here the names are a plain member rather than a pointer, so they are decoded into a local object
// first and the extension is built only once that has succeeded.
std::shared_ptr<CTvX509IssuerAltName> CTvX509IssuerAltName::getInstanceSPtr(const CASN1Object* value,
                                                                            bool critical)
{
    if (const auto* ian = dynamic_cast<const CTvX509IssuerAltName*>(value)) {
        return cloneAs(*ian);
    }
    CTvGeneralNames names;
    decodeGeneralNamesValue(value, names);
    return std::make_shared<CTvX509IssuerAltName>(names, critical);
}

// --- subject key identifier

CASN1Object* CTvX509SubjectKeyIdentifier::clone() const
{
    return new CTvX509SubjectKeyIdentifier(*this);
}

bool CTvX509SubjectKeyIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509SubjectKeyIdentifier*>(other);
    return o != nullptr && critical_ == o->critical_ && optionalEqual(keyId_, o->keyId_);
}

const CTvDERObjectIdentifier& CTvX509SubjectKeyIdentifier::getExtnId() const
{
    return id_ce_subjectKeyIdentifier;
}

// A missing identifier is written as an empty inner OCTET STRING, making the whole result 04 02 04
// 00.
std::shared_ptr<CTvDEROctetString> CTvX509SubjectKeyIdentifier::getExtnValue() const
{
    return wrapInOctets(keyId_ ? *keyId_ : CTvDEROctetString(CTvByteArray()));
}

// Unlike the alternative name factories, this one needs the outer OCTET STRING, since the
// identifier is itself an OCTET STRING inside it. An outer value 04 16 04 14 followed by 20 bytes
// yields a key identifier of those 20 bytes.
std::shared_ptr<CTvX509SubjectKeyIdentifier>
CTvX509SubjectKeyIdentifier::getInstanceSPtr(const CTvObject* value, bool critical)
{
    if (const auto* ski = dynamic_cast<const CTvX509SubjectKeyIdentifier*>(value)) {
        return cloneAs(*ski);
    }
    const auto* octets = dynamic_cast<const CTvDEROctetString*>(value);
    if (octets == nullptr) {
        throw factoryError(value, "X509SubjectKeyIdentifier");
    }
    // Empty content gives a null pointer here instead of reaching the decoder, which lets the next
    // check report it with its own message.
    const TvASN1ObjectPtr inner = decodeOptional(octets->bytes());
    if (!inner) {
        throw new CASN1Exception("X509SubjectKeyIdentifier: недопустимый формат - DEROctetString должна "
                                 "содержать инкапсулированный объект");
    }
    const auto* keyId = dynamic_cast<const CTvDEROctetString*>(inner.get());
    if (keyId == nullptr) {
        throw new CASN1Exception("X509SubjectKeyIdentifier: недопустимый формат - DEROctetString должна "
                                 "содержать инкапсулированную DEROctetString");
    }
    // The identifier is cloned because inner owns the decoded one and releases it when this
    // function returns.
    auto ski = std::make_shared<CTvX509SubjectKeyIdentifier>(cloneAs(*keyId));
    // The identifier ought never to be critical, but one that is keeps the flag: dropping it would
    // change the bytes the certificate's issuer signed.
    ski->critical_ = critical;
    return ski;
}

// --- authority key identifier

CASN1Object* CTvX509AuthorityKeyIdentifier::clone() const
{
    return new CTvX509AuthorityKeyIdentifier(*this);
}

// The form counts: a key identifier read as a bare OCTET STRING differs from the same identifier
// inside a SEQUENCE. The critical flag does not count.
bool CTvX509AuthorityKeyIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509AuthorityKeyIdentifier*>(other);
    return o != nullptr && bare_ == o->bare_ && optionalEqual(keyId_, o->keyId_) &&
           optionalEqual(issuer_, o->issuer_) && optionalEqual(serial_, o->serial_);
}

const CTvDERObjectIdentifier& CTvX509AuthorityKeyIdentifier::getExtnId() const
{
    return id_ce_authorityKeyIdentifier;
}

// Normally writes a SEQUENCE of the fields that are present, under implicit tags 0, 1 and 2. A
// lone 20-byte key identifier becomes 30 16 80 14 and its bytes, or 04 14 and its bytes in the
// bare form.
std::shared_ptr<CTvDEROctetString> CTvX509AuthorityKeyIdentifier::getExtnValue() const
{
    CTvByteArrayOutputStream bytes;
    {
        CTvDEROutputStream der(&bytes);
        // The bare form has room for the key identifier alone, so an object that also has an
        // issuer or serial is written as a SEQUENCE even when bare_ is set.
        if (bare_ && keyId_ && !issuer_ && !serial_) {
            keyId_->encode(der);
        } else {
            writeConstructed(der, 0x30, [this](ITvOutputStream& body) {
                if (keyId_) {
                    writeImplicit(body, 0, *keyId_);
                }
                if (issuer_) {
                    writeImplicit(body, 1, *issuer_);
                }
                if (serial_) {
                    writeImplicit(body, 2, *serial_);
                }
            });
        }
    }
    // The buffer is read after the block above has closed the DER stream that writes into it.
    return std::make_shared<CTvDEROctetString>(bytes.bytes());
}

std::shared_ptr<CTvX509AuthorityKeyIdentifier>
CTvX509AuthorityKeyIdentifier::getInstanceSPtr(const CASN1Object* value, bool critical)
{
    if (const auto* aki = dynamic_cast<const CTvX509AuthorityKeyIdentifier*>(value)) {
        return cloneAs(*aki);
    }
    // Some values hold the key identifier directly, without the SEQUENCE. The bare_ mark records
    // this so that getExtnValue can write the same form again.
    if (const auto* bare = dynamic_cast<const CTvDEROctetString*>(value)) {
        auto aki = std::make_shared<CTvX509AuthorityKeyIdentifier>(cloneAs(*bare), nullptr, nullptr);
        aki->bare_ = true;
        aki->critical_ = critical;
        return aki;
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    if (seq == nullptr) {
        throw factoryError(value, "X509AuthorityKeyIdentifier");
    }
    std::shared_ptr<CTvDEROctetString> keyId;
    TvGeneralNamesPtr issuer;
    std::shared_ptr<CTvDERInteger> serial;
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(i));
        if (tagged == nullptr) {
            throw factoryError(seq->elementAt(i), "X509AuthorityKeyIdentifier",
                               "ожидается tagged object, но обнаружен:");
        }
        switch (tagged->tagNumber()) {
        case 0:
            // The temporary returned by implicitContent lives until the end of this statement, so
            // the raw pointer stays valid throughout the factory call. The serial below relies on
            // the same rule.
            keyId = CTvDEROctetString::getInstanceSPtr(implicitContent(*tagged).get());
            break;
        case 1:
            // The tagged object is handed over whole, leaving the treatment of its tagging to
            // decodeGeneralNames.
            issuer = decodeGeneralNames(*tagged);
            break;
        case 2:
            serial = CTvDERInteger::getInstanceSPtr(implicitContent(*tagged).get());
            break;
        default:
            throw asn1Error("X509AuthorityKeyIdentifier: недопустимый номер тэга: %u", tagged->tagNumber());
        }
    }
    auto aki = std::make_shared<CTvX509AuthorityKeyIdentifier>(std::move(keyId), std::move(issuer),
                                                               std::move(serial));
    // As the subject key identifier: the flag stays as read, so the signed bytes do.
    aki->critical_ = critical;
    return aki;
}

} // namespace tev::asn1

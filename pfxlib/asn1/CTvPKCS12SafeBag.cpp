// PKCS#12 safe bags: the common encoding and comparison, and each kind's value, encoding and
// comparison.
#include <pfxlib/asn1/CTvPKCS12SafeBag.h>

#include "x509_impl.h"

#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

namespace {

// A missing set and an empty one are treated alike, so an empty attribute SET is not written.
bool hasAttributes(const TvX509AttributeSetPtr& set)
{
    return set && !set->attributes().empty();
}

// The same kind as this bag, equal in the common part and in the kind's own test.
template <class T, class F> bool sameBag(const T* self, const CASN1Object* other, F&& compare)
{
    if (other == self) {
        return true;
    }
    const auto* o = dynamic_cast<const T*>(other);
    // The qualified name calls the base comparison directly. A virtual call would land in the
    // kind's own equals, which calls sameBag again, and the recursion would not end.
    return o != nullptr && self->CTvPKCS12SafeBag::equals(o) && compare(*o);
}

// SEQUENCE { type, [0] EXPLICIT inner } (inner taken over): the value of the kinds that write
// their own encoding.
CTvDERSequence typedValue(const CTvDERObjectIdentifier& type, CASN1Object* inner)
{
    // The SEQUENCE takes over what is added to it, so the identifier is cloned while inner is
    // passed on as it is. Callers hand in a new object or a clone, not a pointer they still own.
    CTvDERSequence seq;
    seq.add(type.clone());
    seq.add(inner == nullptr ? nullptr : new CTvDERTaggedObject(true, 0, inner));
    return seq;
}

} // namespace

// --- base

bool CTvPKCS12SafeBag::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS12SafeBag*>(other);
    // Compares only the attributes, the part common to the kinds. Two bags of different kinds can
    // pass this test, which is why the kinds go through sameBag with its type check.
    return o != nullptr && optionalEqual(attributes_, o->attributes_);
}

// Serves the kinds whose value exists as an object that bagValue can lend. Kinds that have to
// assemble their value first override this and call encodeWith themselves.
void CTvPKCS12SafeBag::encode(ITvOutputStream& out) const
{
    const CASN1Object* value = bagValue();
    if (value == nullptr) {
        throw factoryError(this, "SafeBag", "отсутствует значение bagValue");
    }
    encodeWith(out, *value);
}

void CTvPKCS12SafeBag::encodeWith(ITvOutputStream& out, const CASN1Object& value) const
{
    // Writes SEQUENCE { bagId, [0] EXPLICIT value, attributes }, leaving the attributes out when
    // there are none. As bagId is virtual, one body serves the different kinds.
    writeConstructed(out, 0x30, [&](ITvOutputStream& body) {
        bagId().encode(body);
        writeExplicit(body, 0, value);
        if (hasAttributes(attributes_)) {
            attributes_->encode(body);
        }
    });
}

std::uint32_t CTvPKCS12SafeBag::bagType() const
{
    // The last arc tells the PKCS#12 bag kinds apart: the certificate bag's identifier ends in 3,
    // so this returns 3.
    return static_cast<std::uint32_t>(bagId().arc(-1));
}

// --- key bag

CASN1Object* CTvPKCS12KeyBag::clone() const
{
    return new CTvPKCS12KeyBag(*this);
}

bool CTvPKCS12KeyBag::equals(const CASN1Object* other) const
{
    return sameBag(this, other,
                   [this](const CTvPKCS12KeyBag& o) { return optionalEqual(keyInfo_, o.keyInfo_); });
}

const CTvDERObjectIdentifier& CTvPKCS12KeyBag::bagId() const
{
    return keyBag;
}

// --- shrouded key bag

CASN1Object* CTvPKCS8ShroudedKeyBag::clone() const
{
    return new CTvPKCS8ShroudedKeyBag(*this);
}

bool CTvPKCS8ShroudedKeyBag::equals(const CASN1Object* other) const
{
    // Compares the encrypted form, so the same key shrouded under another salt or IV makes a
    // different bag.
    return sameBag(this, other, [this](const CTvPKCS8ShroudedKeyBag& o) {
        return sameEncryptedKey(key_.get(), o.key_.get());
    });
}

const CTvDERObjectIdentifier& CTvPKCS8ShroudedKeyBag::bagId() const
{
    return pkcs8ShroudedKeyBag;
}

// --- certificate bag

CASN1Object* CTvPKCS12CertBag::clone() const
{
    return new CTvPKCS12CertBag(*this);
}

bool CTvPKCS12CertBag::equals(const CASN1Object* other) const
{
    return sameBag(this, other, [this](const CTvPKCS12CertBag& o) {
        // If either bag has a parsed certificate, only the certificates are compared; the other
        // value counts only when neither has one. A parsed certificate therefore does not match a
        // bag holding some other value.
        if (certificate_ || o.certificate_) {
            return optionalEqual(certificate_, o.certificate_);
        }
        return optionalEqual(other_, o.other_);
    });
}

void CTvPKCS12CertBag::encode(ITvOutputStream& out) const
{
    // A parsed certificate takes precedence over other_. It is written as SEQUENCE {
    // x509Certificate, [0] { OCTET STRING { certificate DER } } }, and encodeWith then puts that
    // inside the bag's own [0].
    if (certificate_) {
        encodeWith(out, typedValue(x509Certificate, new CTvDEROctetString(encodeDER(*certificate_))));
        return;
    }
    // With neither a certificate nor another value there is nothing to write, and the bag is
    // refused before any output.
    if (!other_) {
        throw factoryError(this, "PKCS12CertBag", "отсутствует значение сертификата");
    }
    // Another value goes back as it was read: wrapping it in an OCTET STRING on every write would
    // nest it one level deeper each time a container is saved.
    encodeWith(out, typedValue(sdsiCertificate, other_->clone()));
}

const CTvDERObjectIdentifier& CTvPKCS12CertBag::bagId() const
{
    return certBag;
}

// --- CRL bag

CASN1Object* CTvPKCS12CrlBag::clone() const
{
    return new CTvPKCS12CrlBag(*this);
}

bool CTvPKCS12CrlBag::equals(const CASN1Object* other) const
{
    return sameBag(this, other, [this](const CTvPKCS12CrlBag& o) { return optionalEqual(crl_, o.crl_); });
}

void CTvPKCS12CrlBag::encode(ITvOutputStream& out) const
{
    // The CRL is dereferenced for encoding below, so a bag without one is refused first.
    if (!crl_) {
        throw factoryError(this, "PKCS12CrlBag", "отсутствует СОС");
    }
    encodeWith(out, typedValue(x509Certificate, new CTvDEROctetString(encodeDER(*crl_))));
}

const CTvDERObjectIdentifier& CTvPKCS12CrlBag::bagId() const
{
    return crlBag;
}

// --- secret bag

CASN1Object* CTvPKCS12SecretBag::clone() const
{
    return new CTvPKCS12SecretBag(*this);
}

bool CTvPKCS12SecretBag::equals(const CASN1Object* other) const
{
    return sameBag(this, other, [this](const CTvPKCS12SecretBag& o) {
        // The type is part of the comparison: equal values under different secret types are
        // different secrets.
        return type_.equals(&o.type_) && optionalEqual(value_, o.value_);
    });
}

void CTvPKCS12SecretBag::encode(ITvOutputStream& out) const
{
    if (!value_) {
        throw factoryError(this, "PKCS12SecretBag", "отсутствует значение секрета");
    }
    // typedValue takes over its second argument, so it gets a clone and the bag keeps its own
    // value for later writes. The type goes back as stored.
    encodeWith(out, typedValue(type_, value_->clone()));
}

const CTvDERObjectIdentifier& CTvPKCS12SecretBag::bagId() const
{
    return secretBag;
}

// --- safe-contents bag

CTvPKCS12SafeContentsBag::CTvPKCS12SafeContentsBag(std::shared_ptr<CTvPKCS12SafeContents> contents,
                                                   TvX509AttributeSetPtr attributes)
    : CTvPKCS12SafeBag(std::move(attributes)), contents_(std::move(contents))
{
}

CASN1Object* CTvPKCS12SafeContentsBag::clone() const
{
    return new CTvPKCS12SafeContentsBag(*this);
}

bool CTvPKCS12SafeContentsBag::equals(const CASN1Object* other) const
{
    // Compares the nested contents as a whole, so bags inside them are compared in turn.
    return sameBag(this, other, [this](const CTvPKCS12SafeContentsBag& o) {
        return optionalEqual(contents_, o.contents_);
    });
}

const CASN1Object* CTvPKCS12SafeContentsBag::bagValue() const
{
    // Lends the contents to the base encode without giving up ownership. If there are none, the
    // result is null and the base refuses to write the bag.
    return contents_.get();
}

const CTvDERObjectIdentifier& CTvPKCS12SafeContentsBag::bagId() const
{
    return safeContentsBag;
}

// --- generic bag

CASN1Object* CTvPKCS12SafeBagGeneric::clone() const
{
    return new CTvPKCS12SafeBagGeneric(*this);
}

bool CTvPKCS12SafeBagGeneric::equals(const CASN1Object* other) const
{
    return sameBag(this, other, [this](const CTvPKCS12SafeBagGeneric& o) {
        // The identifier is a stored field here, not a constant of the class, so two generic bags
        // can differ in kind and it has to be compared along with the value.
        return id_.equals(&o.id_) && optionalEqual(value_, o.value_);
    });
}

} // namespace tev::asn1

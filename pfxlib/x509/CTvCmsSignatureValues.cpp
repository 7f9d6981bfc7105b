// Values of the CMS advanced-signature attributes.
#include <pfxlib/x509/CTvCmsSignatureValues.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/crypto/CTvHash.h>
#include <pfxlib/x509/CTvX509Certificate.h>

namespace tev::asn1 {

// --- other hash

CASN1Object* CTvPKCS7OtherHashAlgAndValue::clone() const
{
    return new CTvPKCS7OtherHashAlgAndValue(*this);
}

bool CTvPKCS7OtherHashAlgAndValue::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS7OtherHashAlgAndValue*>(other);
    return o != nullptr && optionalEqual(algorithm_, o->algorithm_) && value_.equals(&o->value_);
}

void CTvPKCS7OtherHashAlgAndValue::encode(ITvOutputStream& out) const
{
    // Checked before the SEQUENCE is opened, so a value without an algorithm fails with nothing
    // written to the stream.
    if (!algorithm_) {
        throw asn1Error("PKCS7OtherHashAlgAndValue: отсутствует алгоритм хэширования.");
    }
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        algorithm_->encode(body);
        value_.encode(body);
    });
}

// Copies an object already of this type; otherwise expects a SEQUENCE with the algorithm at 0 and
// the hash value at 1, the order encode writes. A null pointer fails both casts and ends in
// factoryError.
CTvPKCS7OtherHashAlgAndValue CTvPKCS7OtherHashAlgAndValue::getInstance(const CTvObject* object)
{
    if (const auto* h = dynamic_cast<const CTvPKCS7OtherHashAlgAndValue*>(object)) {
        return *h;
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "PKCS7OtherHashAlgAndValue");
    }
    if (seq->count() != 2) {
        throw asn1Error("PKCS7OtherHashAlgAndValue: неверный размер SEQUENCE: %u.", seq->count());
    }
    TvAlgorithmIdentifierPtr algorithm = TvAlgorithmIdentifierFactory(seq->elementAt(0));
    return CTvPKCS7OtherHashAlgAndValue(std::move(algorithm),
                                        CTvDEROctetString::getInstance(seq->elementAt(1)));
}

// --- policy qualifiers and policy id

CASN1Object* CTvPKCS7SigPolicyQualifierInfo::clone() const
{
    return new CTvPKCS7SigPolicyQualifierInfo(*this);
}

bool CTvPKCS7SigPolicyQualifierInfo::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS7SigPolicyQualifierInfo*>(other);
    return o != nullptr && id_.equals(&o->id_) && optionalEqual(qualifier_, o->qualifier_);
}

void CTvPKCS7SigPolicyQualifierInfo::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        id_.encode(body);
        // The qualifier is optional: without it the SEQUENCE holds the id alone.
        if (qualifier_) {
            qualifier_->encode(body);
        }
    });
}

CASN1Object* CTvPKCS7SigPolicyQualifiers::clone() const
{
    return new CTvPKCS7SigPolicyQualifiers(*this);
}

bool CTvPKCS7SigPolicyQualifiers::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS7SigPolicyQualifiers*>(other);
    return o != nullptr && listsEqual(items_, o->items_);
}

void CTvPKCS7SigPolicyQualifiers::encode(ITvOutputStream& out) const
{
    // An empty list still gives an empty SEQUENCE here. Leaving it out is up to the owner, as
    // CTvPKCS7SignaturePolicyId::encode does.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) { encodeAll(body, items_); });
}

CASN1Object* CTvPKCS7SignaturePolicyId::clone() const
{
    return new CTvPKCS7SignaturePolicyId(*this);
}

bool CTvPKCS7SignaturePolicyId::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS7SignaturePolicyId*>(other);
    // The qualifiers are compared even when there is no hash, although encode writes them only
    // after one.
    return o != nullptr && id_.equals(&o->id_) && optionalEqual(hash_, o->hash_) &&
           qualifiers_.equals(&o->qualifiers_);
}

void CTvPKCS7SignaturePolicyId::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        id_.encode(body);
        // The elements are told apart by position, so qualifiers may only follow a hash. With an
        // id and a hash but no qualifiers the SEQUENCE has two elements; with no hash it has one,
        // whatever the qualifiers hold.
        if (hash_) {
            hash_->encode(body);
            if (!qualifiers_.items().empty()) {
                qualifiers_.encode(body);
            }
        }
    });
}

// Copies an object that already has this type and refuses everything else, a parsed SEQUENCE
// included.
CTvPKCS7SignaturePolicyId CTvPKCS7SignaturePolicyId::getInstance(const CTvObject* object)
{
    if (const auto* p = dynamic_cast<const CTvPKCS7SignaturePolicyId*>(object)) {
        return *p;
    }
    throw new CASN1Exception("PKCS7SignaturePolicyId: неподдерживаемый объект в фабрике:" +
                             tevTypeName(object));
}

// --- signature policy identifier

CTvPKCS7SignaturePolicyIdentifier::CTvPKCS7SignaturePolicyIdentifier(
    const CTvPKCS7SignaturePolicyId& policyId)
    : policyId_(cloneAs(policyId))
{
}

CASN1Object* CTvPKCS7SignaturePolicyIdentifier::clone() const
{
    return new CTvPKCS7SignaturePolicyIdentifier(*this);
}

bool CTvPKCS7SignaturePolicyIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS7SignaturePolicyIdentifier*>(other);
    return o != nullptr && optionalEqual(policyId_, o->policyId_);
}

// The identifier is a CHOICE, so there is no outer SEQUENCE: the stream gets either the policy id
// itself or a NULL (05 00) when no policy is set.
void CTvPKCS7SignaturePolicyIdentifier::encode(ITvOutputStream& out) const
{
    if (policyId_) {
        policyId_->encode(out);
    } else {
        CTvDERNull().encode(out);
    }
}

// Reads the two forms that encode writes. The NULL test has to come before the policy id, because
// CTvPKCS7SignaturePolicyId::getInstance throws on a NULL.
std::shared_ptr<CTvPKCS7SignaturePolicyIdentifier>
CTvPKCS7SignaturePolicyIdentifier::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* p = dynamic_cast<const CTvPKCS7SignaturePolicyIdentifier*>(object)) {
        return cloneAs(*p);
    }
    if (dynamic_cast<const CTvDERNull*>(object) != nullptr) {
        // A default-made identifier carries no policy id, so it is written back as NULL.
        return std::make_shared<CTvPKCS7SignaturePolicyIdentifier>();
    }
    return std::make_shared<CTvPKCS7SignaturePolicyIdentifier>(
        CTvPKCS7SignaturePolicyId::getInstance(object));
}

// --- ESS certificate id v2

CASN1Object* CTvESSCertIDv2::clone() const
{
    return new CTvESSCertIDv2(*this);
}

bool CTvESSCertIDv2::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvESSCertIDv2*>(other);
    return o != nullptr && optionalEqual(algorithm_, o->algorithm_) && hash_.equals(&o->hash_) &&
           optionalEqual(issuerSerial_, o->issuerSerial_);
}

void CTvESSCertIDv2::encode(ITvOutputStream& out) const
{
    // Every element is required: an id made in code without one has nothing it could write.
    if (!algorithm_) {
        throw asn1Error("ESSCertIDv2: отсутствует алгоритм хэширования.");
    }
    if (!issuerSerial_) {
        throw asn1Error("ESSCertIDv2: отсутствует 'issuerSerial'.");
    }
    // getInstanceSPtr reads these by index, so the order must stay algorithm 0, hash 1,
    // issuer-serial 2.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        algorithm_->encode(body);
        hash_.encode(body);
        issuerSerial_->encode(body);
    });
}

// Builds the id from one of three sources: a copy of an existing id, a parsed SEQUENCE, or a
// certificate, for which the hash and the issuer-serial are worked out here. Anything else, null
// included, ends in factoryError.
std::shared_ptr<CTvESSCertIDv2> CTvESSCertIDv2::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* id = dynamic_cast<const CTvESSCertIDv2*>(object)) {
        return cloneAs(*id);
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        // All three elements must be there, matching encode. The standard lets the algorithm
        // default and the issuer-serial be left out, but such shorter forms, with a count of 1 or
        // 2, are refused.
        if (seq->count() != 3) {
            throw asn1Error("ESSCertIDv2: неверный размер SEQUENCE: %u.", seq->count());
        }
        TvAlgorithmIdentifierPtr algorithm = TvAlgorithmIdentifierFactory(seq->elementAt(0));
        const CTvDEROctetString hash = CTvDEROctetString::getInstance(seq->elementAt(1));
        // The constructor takes the issuer-serial before the hash, the reverse of their order in
        // the SEQUENCE.
        return std::make_shared<CTvESSCertIDv2>(
            std::move(algorithm), CTvX509IssuerSerial::getInstanceSPtr(seq->elementAt(2)), hash);
    }
    if (const auto* cert = dynamic_cast<const CTvX509Certificate*>(object)) {
        // The hash is looked up from the OID of the certificate's own signature algorithm, so the
        // caller has no say in which one is used.
        const crypto::TvHashPtr hash = crypto::hashForOid(cert->signatureAlgorithm()->algorithmOID());
        const CTvByteArray digest = crypto::digestThroughStream(hash, *cert);
        // The identifier is the hash's own, written in full.
        TvAlgorithmIdentifierPtr algorithm = hash->getAlgorithmIdentifier();
        // A hash may come without an identifier of its own. Since encode refuses an id that has no
        // algorithm, the GOST 34.311 identifier fills the gap.
        if (!algorithm) {
            algorithm = TvAlgorithmIdentifierPtr(new CTvGOST34311AlgorithmIdentifier());
        }
        return std::make_shared<CTvESSCertIDv2>(
            std::move(algorithm), makeIssuerSerial(cert->tbsCertificate()), CTvDEROctetString(digest));
    }
    throw factoryError(object, "ESSCertIDv2");
}

// --- other certificate id

CASN1Object* CTvOtherCertID::clone() const
{
    return new CTvOtherCertID(*this);
}

bool CTvOtherCertID::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvOtherCertID*>(other);
    return o != nullptr && hash_.equals(&o->hash_) && optionalEqual(issuerSerial_, o->issuerSerial_);
}

void CTvOtherCertID::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        hash_.encode(body);
        // With no issuer-serial the SEQUENCE holds just the hash, which getInstanceSPtr accepts as
        // a count of 1.
        if (issuerSerial_) {
            issuerSerial_->encode(body);
        }
    });
}

// Reads a parsed SEQUENCE only. Unlike CTvESSCertIDv2::getInstanceSPtr, it has no branch that
// copies an object already of this type.
std::shared_ptr<CTvOtherCertID> CTvOtherCertID::getInstanceSPtr(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "OtherCertID");
    }
    if (seq->count() < 1 || seq->count() > 2) {
        throw new CASN1Exception("OtherCertID: неверный размер SEQUENCE.");
    }
    const CTvPKCS7OtherHashAlgAndValue hash = CTvPKCS7OtherHashAlgAndValue::getInstance(seq->elementAt(0));
    // Stays null when the SEQUENCE has one element, and encode then leaves the issuer-serial out
    // again.
    std::shared_ptr<CTvX509IssuerSerial> issuerSerial;
    if (seq->count() == 2) {
        issuerSerial =
            std::make_shared<CTvX509IssuerSerial>(CTvX509IssuerSerial::getInstance(seq->elementAt(1)));
    }
    return std::make_shared<CTvOtherCertID>(hash, std::move(issuerSerial));
}

// --- signing certificate v2

CASN1Object* CTvPKCS7SigningCertificateV2::clone() const
{
    return new CTvPKCS7SigningCertificateV2(*this);
}

bool CTvPKCS7SigningCertificateV2::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPKCS7SigningCertificateV2*>(other);
    return o != nullptr && listsEqual(certs_, o->certs_) && listsEqual(policies_, o->policies_);
}

// Writes an outer SEQUENCE around one or two inner ones. The certificate list is written even when
// empty, because the reader expects it at index 0; the policy list is left out when empty. A value
// read with an empty policy SEQUENCE is therefore written back with one element.
void CTvPKCS7SigningCertificateV2::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        writeConstructed(body, 0x30, [this](ITvOutputStream& list) { encodeAll(list, certs_); });
        if (!policies_.empty()) {
            writeConstructed(body, 0x30, [this](ITvOutputStream& list) { encodeAll(list, policies_); });
        }
    });
}

// Checks the shape of both inner lists first and decodes the certificate ids afterwards, so a
// misshapen policy list is reported before any error inside an id.
std::shared_ptr<CTvPKCS7SigningCertificateV2>
CTvPKCS7SigningCertificateV2::getInstanceSPtr(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "PKCS7SigningCertificateV2");
    }
    if (seq->count() < 1 || seq->count() > 2) {
        throw asn1Error("PKCS7SigningCertificateV2: неверное кол-во объектов (%u) в SEQUENCE", seq->count());
    }
    const auto* certs = dynamic_cast<const CTvDERSequence*>(seq->elementAt(0));
    if (certs == nullptr) {
        throw new CASN1Exception(
            "PKCS7SigningCertificateV2: Ожидается SEQUENCE OF ESSCertIDv2, обнаружено: " +
            tevTypeName(seq->elementAt(0)));
    }
    // Null means that the policy list is absent, which is allowed; a second element that is no
    // SEQUENCE is an error.
    const CTvDERSequence* policies = nullptr;
    if (seq->count() == 2) {
        policies = dynamic_cast<const CTvDERSequence*>(seq->elementAt(1));
        if (policies == nullptr) {
            throw new CASN1Exception(
                "PKCS7SigningCertificateV2: Ожидается SEQUENCE OF PolicyInformation, обнаружено: " +
                tevTypeName(seq->elementAt(1)));
        }
    }
    std::vector<std::shared_ptr<CTvESSCertIDv2>> ids;
    ids.reserve(certs->count());
    // The order of the ids is kept. One id that cannot be read throws and so rejects the whole
    // attribute.
    for (std::uint32_t i = 0; i < certs->count(); ++i) {
        ids.push_back(CTvESSCertIDv2::getInstanceSPtr(certs->elementAt(i)));
    }
    std::vector<TvASN1ObjectPtr> kept;
    if (policies != nullptr) {
        kept.reserve(policies->count());
        for (std::uint32_t i = 0; i < policies->count(); ++i) {
            // The policies are kept as generic ASN.1 objects and are not interpreted as
            // PolicyInformation. Their content is not checked here, and encode writes them back in
            // the same order.
            kept.push_back(sharedClone(policies->elementAt(i)));
        }
    }
    return std::make_shared<CTvPKCS7SigningCertificateV2>(std::move(ids), std::move(kept));
}

} // namespace tev::asn1

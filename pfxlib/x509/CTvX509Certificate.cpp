// X.509 certificates and their TBS part.
#include <pfxlib/x509/CTvX509Certificate.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/x509/CTvPublicKeyGeneric.h>

namespace tev::asn1 {

// Only stores the parts; missing ones may be null and are noticed first in encode(). asRead_ is
// not a parameter, so an object built here is encoded from its fields, and decodeTBSCertificate
// attaches the original bytes afterwards.
CTvTBSCertificate::CTvTBSCertificate(std::int32_t version, std::shared_ptr<CTvDERInteger> serialNumber,
                                     TvAlgorithmIdentifierPtr signature, TvX509NamePtr issuer,
                                     const CTvX509Validity& validity, TvX509NamePtr subject,
                                     TvSubjectPublicKeyInfoPtr publicKey,
                                     std::shared_ptr<CTvDERBitString> issuerUniqueID,
                                     std::shared_ptr<CTvDERBitString> subjectUniqueID,
                                     TvX509ExtensionsPtr extensions)
    : version_(version), serial_(std::move(serialNumber)), signature_(std::move(signature)),
      issuer_(std::move(issuer)), validity_(validity), subject_(std::move(subject)),
      publicKey_(std::move(publicKey)), issuerUniqueID_(std::move(issuerUniqueID)),
      subjectUniqueID_(std::move(subjectUniqueID)), extensions_(std::move(extensions))
{
}

CASN1Object* CTvTBSCertificate::clone() const
{
    return new CTvTBSCertificate(*this);
}

bool CTvTBSCertificate::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvTBSCertificate*>(other);
    // The parts held by pointer go through optionalEqual because they may be null. asRead_ is left
    // out, so two objects with equal fields are equal even if the bytes they would write differ.
    return o != nullptr && version_ == o->version_ && optionalEqual(serial_, o->serial_) &&
           optionalEqual(signature_, o->signature_) && optionalEqual(issuer_, o->issuer_) &&
           validity_.equals(&o->validity_) && optionalEqual(subject_, o->subject_) &&
           optionalEqual(publicKey_, o->publicKey_) && optionalEqual(issuerUniqueID_, o->issuerUniqueID_) &&
           optionalEqual(subjectUniqueID_, o->subjectUniqueID_) && optionalEqual(extensions_, o->extensions_);
}

void CTvTBSCertificate::encode(ITvOutputStream& out) const
{
    // What was read goes back as read: a version worked out from the contents, an empty extension
    // list left out or a critical flag an extension class does not keep would change the bytes the
    // issuer signed.
    if (writeAsRead(out, asRead_)) {
        return;
    }
    // All mandatory parts are fetched before the SEQUENCE is opened, so a missing one is reported
    // before any of the structure is written.
    const CTvDERInteger& serial = requiredPart(serial_, "TBSCertificate", "serialNumber");
    const CTvAlgorithmIdentifier& signature = requiredPart(signature_, "TBSCertificate", "signature");
    const CTvX509Name& issuer = requiredPart(issuer_, "TBSCertificate", "issuer");
    const CTvX509Name& subject = requiredPart(subject_, "TBSCertificate", "subject");
    const auto& publicKey = requiredPart(publicKey_, "TBSCertificate", "subjectPublicKeyInfo");
    // An empty extension list counts as no list: it neither raises the version nor produces an
    // element.
    const bool hasExtensions = extensions_ && extensions_->count() > 0;
    // The version is worked out from the contents, and version_ is not consulted. The number is
    // one less than the usual name: extensions need v3, written as 2, and unique identifiers alone
    // need v2, written as 1. A certificate with both gets 2, because extensions are tested first.
    std::int64_t version = 0;
    if (hasExtensions) {
        version = 2;
    } else if (issuerUniqueID_ || subjectUniqueID_) {
        version = 1;
    }
    writeConstructed(out, 0x30, [&](ITvOutputStream& body) {
        writeExplicit(body, 0, CTvDERInteger(version));
        serial.encode(body);
        signature.encode(body);
        issuer.encode(body);
        validity_.encode(body);
        subject.encode(body);
        publicKey.encode(body);
        if (issuerUniqueID_) {
            // Implicit tagging replaces the BIT STRING tag with the context tag, while the version
            // and the extensions use explicit tags that wrap a complete object. The order 1, 2, 3
            // matters, as decodeTBSCertificate looks for the tags in that order.
            writeImplicit(body, 1, *issuerUniqueID_);
        }
        if (subjectUniqueID_) {
            writeImplicit(body, 2, *subjectUniqueID_);
        }
        if (hasExtensions) {
            writeExplicit(body, 3, *extensions_);
        }
    });
}

CASN1Object* CTvX509Certificate::clone() const
{
    return new CTvX509Certificate(*this);
}

bool CTvX509Certificate::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509Certificate*>(other);
    // Compares the parsed content and the signature value; the kept bytes play no part. Nothing is
    // verified cryptographically.
    return o != nullptr && tbs_.equals(&o->tbs_) &&
           optionalEqual(signatureAlgorithm_, o->signatureAlgorithm_) &&
           signatureValue_.equals(&o->signatureValue_);
}

void CTvX509Certificate::encode(ITvOutputStream& out) const
{
    // The outer object has its own kept bytes, separate from those of tbs_. When they exist, the
    // whole certificate is written from them and the fields are not used.
    if (writeAsRead(out, asRead_)) {
        return;
    }
    const CTvAlgorithmIdentifier& algorithm =
        requiredPart(signatureAlgorithm_, "CTvX509Certificate", "signatureAlgorithm");
    writeConstructed(out, 0x30, [&](ITvOutputStream& body) {
        // Even when the outer structure is rebuilt, tbs_ writes its own kept bytes if it has them,
        // so the part covered by the signature stays as it was read.
        tbs_.encode(body);
        algorithm.encode(body);
        signatureValue_.encode(body);
    });
}

namespace {

// tbsCertificate, signatureAlgorithm, signatureValue.
constexpr std::uint32_t kCertificateElements = 3;

// How many certificate readings are under way on this thread.
thread_local unsigned t_certificateNesting = 0;

// The tagged element at i when it has the tag number, else null.
const CTvDERTaggedObject* taggedAt(const CTvDERSequence& seq, std::uint32_t i, std::uint32_t tagNumber)
{
    // Lets the caller ask for the position just past the last element, which happens whenever the
    // optional fields have run out.
    if (i >= seq.count()) {
        return nullptr;
    }
    const auto* t = dynamic_cast<const CTvDERTaggedObject*>(seq.elementAt(i));
    return t != nullptr && t->tagNumber() == tagNumber ? t : nullptr;
}

} // namespace

void decodeTBSCertificate(const CTvObject* object, std::unique_ptr<CTvTBSCertificate>& into)
{
    // A finished object is copied with its members.
    if (const auto* tbs = dynamic_cast<const CTvTBSCertificate*>(object)) {
        into = std::make_unique<CTvTBSCertificate>(*tbs);
        return;
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "TBSCertificate");
    }
    // Seven is the version tag plus the six mandatory fields: serial number, signature algorithm,
    // issuer, validity, subject and public key. Indexes 0 to 6 can be read after this check.
    if (seq->count() < 7) {
        throw new CASN1Exception("TBSCertificate: в SEQUENCE должно быть не менее 7 элементов.");
    }
    std::shared_ptr<CTvDERInteger> serial = CTvDERInteger::getInstanceSPtr(seq->elementAt(1));
    TvAlgorithmIdentifierPtr signature = TvAlgorithmIdentifierFactory(seq->elementAt(2));
    TvX509NamePtr issuer = decodeX509Name(seq->elementAt(3));
    // decodeValidity fills a pointer supplied by the caller; the value is copied into the new
    // object further down.
    std::unique_ptr<CTvX509Validity> validity;
    decodeValidity(seq->elementAt(4), validity);
    TvX509NamePtr subject = decodeX509Name(seq->elementAt(5));
    TvSubjectPublicKeyInfoPtr publicKey = decodeSubjectPublicKeyInfo(seq->elementAt(6));

    // The version is examined after the other mandatory fields, so if both it and, say, the issuer
    // are malformed, the error for the issuer is the one reported.
    const auto* versionTag = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(0));
    if (versionTag == nullptr) {
        throw factoryError(seq->elementAt(0), "DERTaggedObject");
    }
    if (versionTag->tagNumber() != 0) {
        throw new CASN1Exception("TBSCertificate: неверный номер тэга версии.");
    }
    if (versionTag->getObject() == nullptr) {
        throw new CASN1Exception("TBSCertificate: неверный формат сертификата.");
    }
    const std::int32_t version = CTvDERInteger::getInstance(versionTag->getObject()).toInt32();

    // i is the next element not yet used. With eight elements and only extensions present, tags 1
    // and 2 are not found at index 7, tag 3 is, and i becomes 8, equal to the count.
    std::uint32_t i = 7;
    std::shared_ptr<CTvDERBitString> issuerUniqueID, subjectUniqueID;
    TvX509ExtensionsPtr extensions;
    if (const CTvDERTaggedObject* t = taggedAt(*seq, i, 1)) {
        // With implicit tagging the inner type is not in the data, so the field's position in the
        // structure is what says to read it as a BIT STRING.
        issuerUniqueID = CTvDERBitString::getInstanceSPtr(implicitContent(*t).get());
        ++i;
    }
    if (const CTvDERTaggedObject* t = taggedAt(*seq, i, 2)) {
        subjectUniqueID = CTvDERBitString::getInstanceSPtr(implicitContent(*t).get());
        ++i;
    }
    if (const CTvDERTaggedObject* t = taggedAt(*seq, i, 3)) {
        extensions = decodeTaggedExtensions(*t);
        ++i;
    }
    // Catches unknown, repeated and misordered elements alike. If tag 3 comes before tag 1 in a
    // nine-element SEQUENCE, i stops at 8 and one extra object is reported.
    if (i < seq->count()) {
        throw asn1Error("TBSCertificate: лишние объекты(%u) в структуре сертификата.", seq->count() - i);
    }
    auto tbs = std::make_unique<CTvTBSCertificate>(
        version, std::move(serial), std::move(signature), std::move(issuer), *validity, std::move(subject),
        std::move(publicKey), std::move(issuerUniqueID), std::move(subjectUniqueID), std::move(extensions));
    // Attached only after every field has been read. From then on encode() prefers these bytes to
    // the fields, so code that changes a field of a decoded object would also have to drop them.
    tbs->asRead_ = derAsRead(*seq, seq->count());
    // into is assigned last, so when an exception is thrown the caller's pointer still holds what
    // it held before.
    into = std::move(tbs);
}

TvX509CertificatePtr decodeCertificate(const CTvObject* object)
{
    if (const auto* cert = dynamic_cast<const CTvX509Certificate*>(object)) {
        return cloneAs(*cert);
    }
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        // A certificate's extensions may hold attributes that hold certificates (certificate
        // values in subject directory attributes), each read afresh from its extension's bytes.
        const NestedReading scope(t_certificateNesting, kMaxEncapsulatedNesting,
                                  "CTvX509Certificate: глубина вложенности сертификатов");
        // Guards the reads of elements 0 to 2 below.
        if (seq->count() < kCertificateElements) {
            throw asn1Error("CTvX509Certificate: в SEQUENCE должно быть не менее 3 элементов, обнаружено %u.",
                            seq->count());
        }
        std::unique_ptr<CTvTBSCertificate> tbs;
        decodeTBSCertificate(seq->elementAt(0), tbs);
        TvAlgorithmIdentifierPtr algorithm = TvAlgorithmIdentifierFactory(seq->elementAt(1));
        const std::shared_ptr<CTvDERBitString> signature =
            CTvDERBitString::getInstanceSPtr(seq->elementAt(2));
        // The signature is stored as read. Decoding does not check it against the issuer's key, so
        // a returned certificate is well formed but not verified.
        auto cert = std::make_shared<CTvX509Certificate>(*tbs, std::move(algorithm), *signature);
        cert->asRead_ = derAsRead(*seq, kCertificateElements);
        return cert;
    }
    // Raw bytes are parsed first and the result goes through this function again, so both input
    // forms share one set of checks.
    if (const auto* bytes = dynamic_cast<const CTvByteArray*>(object)) {
        bool whole = false;
        const TvASN1ObjectPtr decoded = decodeWhole(*bytes, whole);
        // Bytes that decode to another byte array must not be passed on, since they would enter
        // this branch again. They drop to the error at the end. A null result does pass this test,
        // and the call below then rejects it.
        if (dynamic_cast<const CTvByteArray*>(decoded.get()) == nullptr) {
            // The nesting count is raised in the SEQUENCE branch of this inner call, so a
            // certificate given as bytes counts once, not twice.
            TvX509CertificatePtr cert = decodeCertificate(decoded.get());
            // Bytes that hold the certificate and nothing else are kept themselves: a length the
            // reader takes in a longer form than DER's then comes back as it was signed.
            const auto* seq = dynamic_cast<const CTvDERSequence*>(decoded.get());
            // Both conditions are needed: whole is false if other data follows the certificate,
            // and a SEQUENCE of four elements holds more than the fields read. In either case the
            // certificate keeps what the inner call gave it.
            if (whole && seq != nullptr && seq->count() == kCertificateElements) {
                // Replaces the bytes set by the inner call with a copy of the input, so the
                // caller's buffer need not outlive the certificate.
                cert->asRead_ = std::make_shared<const CTvByteArray>(*bytes);
            }
            return cert;
        }
    }
    throw factoryError(object, "CTvX509Certificate");
}

std::shared_ptr<CTvX509IssuerSerial> makeIssuerSerial(const CTvTBSCertificate& tbs)
{
    // Names the certificate by its issuer, not its subject, since a serial number is unique only
    // within one issuer. The name is wrapped twice because the structure takes a list of general
    // names, here with a single entry.
    auto issuer = std::make_shared<CTvGeneralNames>(std::make_shared<CTvGeneralName>(tbs.issuer()));
    return std::make_shared<CTvX509IssuerSerial>(tbs.serialNumber(), std::move(issuer));
}

} // namespace tev::asn1

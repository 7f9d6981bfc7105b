// X.509 CRLs and their TBS part.
#include <pfxlib/x509/CTvX509Crl.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

namespace tev::asn1 {

// Takes over the parts of the list and settles how a missing revoked list is represented. A null
// argument becomes an empty list object, so encode can use revoked_ without a null check. A list
// that was given but is empty sets kEmptyRevokedList, since the two cases would otherwise look the
// same: the first is written with no revokedCertificates field, the second with an empty one.
CTvX509TBSCertList::CTvX509TBSCertList(const CTvDERInteger& version, TvAlgorithmIdentifierPtr signature,
                                       TvX509NamePtr issuer, const CTvASN1Time& thisUpdate,
                                       std::shared_ptr<CTvASN1Time> nextUpdate,
                                       std::shared_ptr<CTvX509CRLEntryList> revoked,
                                       TvX509ExtensionsPtr extensions)
    : version_(version), signature_(std::move(signature)), issuer_(std::move(issuer)),
      thisUpdate_(thisUpdate), nextUpdate_(std::move(nextUpdate)), revoked_(std::move(revoked)),
      extensions_(std::move(extensions))
{
    if (!revoked_) {
        revoked_ = std::make_shared<CTvX509CRLEntryList>();
    } else if (revoked_->entries().empty()) {
        flags_ |= kEmptyRevokedList;
    }
}

CASN1Object* CTvX509TBSCertList::clone() const
{
    return new CTvX509TBSCertList(*this);
}

bool CTvX509TBSCertList::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509TBSCertList*>(other);
    // The parts held by value are compared directly, those held by pointer through optionalEqual,
    // as the latter may be null.
    return o != nullptr && version_.equals(&o->version_) && optionalEqual(signature_, o->signature_) &&
           optionalEqual(issuer_, o->issuer_) && thisUpdate_.equals(&o->thisUpdate_) &&
           optionalEqual(nextUpdate_, o->nextUpdate_) && optionalEqual(revoked_, o->revoked_) &&
           optionalEqual(extensions_, o->extensions_);
}

void CTvX509TBSCertList::encode(ITvOutputStream& out) const
{
    // A list read goes back as read: a v1 CRL given a version INTEGER, or a v2 CRL without
    // extensions written as v1, would no longer match the signature over it.
    if (writeAsRead(out, asRead_)) {
        return;
    }
    // Both mandatory parts are fetched before any output starts, so a missing one is reported
    // before this method has written a byte.
    const CTvAlgorithmIdentifier& signature = requiredPart(signature_, "TBSCertList", "signature");
    const CTvX509Name& issuer = requiredPart(issuer_, "TBSCertList", "issuer");
    // A list object with no extensions counts as none, so that the [0] wrapper is not opened
    // around nothing: CTvX509Extensions::encode writes no bytes for an empty list.
    const bool hasExtensions = extensions_ && extensions_->count() > 0;
    bool entryExtensions = false;
    for (const auto& entry : revoked_->entries()) {
        // A null entry is refused by the list as it is written.
        entryExtensions = entryExtensions || (entry && entry->crlEntryExtensions().count() > 0);
    }
    writeConstructed(out, 0x30, [&](ITvOutputStream& body) {
        // The version is worked out from the content, not taken from version_. INTEGER 1 means v2,
        // which X.509 requires once extensions appear on the list or on an entry. With no list
        // extensions and one entry carrying a reason code the value is 1; with no extensions
        // anywhere it is 0.
        CTvDERInteger(std::int64_t{hasExtensions || entryExtensions ? 1 : 0}).encode(body);
        signature.encode(body);
        issuer.encode(body);
        thisUpdate_.encode(body);
        if (nextUpdate_) {
            nextUpdate_->encode(body);
        }
        if (!revoked_->entries().empty() || (flags_ & kEmptyRevokedList) != 0) {
            revoked_->encode(body);
        }
        if (hasExtensions) {
            writeExplicit(body, 0, *extensions_);
        }
    });
}

CASN1Object* CTvX509Crl::clone() const
{
    return new CTvX509Crl(*this);
}

bool CTvX509Crl::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509Crl*>(other);
    return o != nullptr && tbs_.equals(&o->tbs_) &&
           optionalEqual(signatureAlgorithm_, o->signatureAlgorithm_) &&
           signatureValue_.equals(&o->signatureValue_);
}

void CTvX509Crl::encode(ITvOutputStream& out) const
{
    // A CRL that was decoded goes out with the bytes it came with, since encoding it anew could
    // differ from what was signed. The parts below are encoded only for a CRL without such bytes.
    if (writeAsRead(out, asRead_)) {
        return;
    }
    const CTvAlgorithmIdentifier& algorithm =
        requiredPart(signatureAlgorithm_, "CTvX509Crl", "signatureAlgorithm");
    writeConstructed(out, 0x30, [&](ITvOutputStream& body) {
        tbs_.encode(body);
        algorithm.encode(body);
        signatureValue_.encode(body);
    });
}

// Decodes the signed part into the caller's pointer, which is assigned only once everything has
// been read; if decoding throws, it keeps its former value. Optional fields are recognised by the
// type of the element at the current position, so the order of the tests below has to follow the
// order of the fields in the standard.
void decodeTBSCertList(const CTvObject* object, std::unique_ptr<CTvX509TBSCertList>& into)
{
    if (const auto* tbs = dynamic_cast<const CTvX509TBSCertList*>(object)) {
        into = std::make_unique<CTvX509TBSCertList>(*tbs);
        return;
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "TBSCertList");
    }
    if (seq->count() < 3) {
        throw new CASN1Exception("TBSCertList: неверный размер SEQUENCE (<3).");
    }
    CTvDERInteger version(std::int64_t{0});
    std::uint32_t p = 0;
    // The version is optional and the only INTEGER that can come first. When it is present, p
    // shifts the mandatory fields by one.
    if (const auto* v = dynamic_cast<const CTvDERInteger*>(seq->elementAt(0))) {
        version = *v;
        p = 1;
    }
    // The earlier test guarantees at least 3 elements, so this unsigned subtraction cannot wrap. A
    // version followed by two elements gives 3 - 1 = 2 and is refused.
    if (seq->count() - p < 3) {
        throw new CASN1Exception("TBSCertList: неверный размер SEQUENCE (<4).");
    }
    TvAlgorithmIdentifierPtr signature = TvAlgorithmIdentifierFactory(seq->elementAt(p));
    TvX509NamePtr issuer = decodeX509Name(seq->elementAt(p + 1));
    const CTvASN1Time thisUpdate = decodeASN1Time(seq->elementAt(p + 2));
    // From here i marks the next unread element. In a full list of 7 with a version, i starts at
    // 4, passes nextUpdate, the revoked entries and the extensions, and ends at 7. In the shortest
    // list of 3 it starts at 3 and the optional parts are skipped.
    std::uint32_t i = p + 3;
    std::shared_ptr<CTvASN1Time> nextUpdate;
    if (i < seq->count() && dynamic_cast<const CTvDERTime*>(seq->elementAt(i)) != nullptr) {
        nextUpdate = decodeASN1TimeShared(seq->elementAt(i));
        ++i;
    }
    std::shared_ptr<CTvX509CRLEntryList> revoked;
    if (i < seq->count() && dynamic_cast<const CTvDERSequence*>(seq->elementAt(i)) != nullptr) {
        revoked = CTvX509CRLEntryList::getInstanceSPtr(seq->elementAt(i));
        ++i;
    }
    TvX509ExtensionsPtr extensions;
    if (i < seq->count()) {
        const auto* t = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(i));
        // A last element that is not an explicit [0] is left unconsumed on purpose, so the check
        // below reports it as surplus.
        if (t != nullptr && t->tagNumber() == 0 && t->isExplicit()) {
            extensions = decodeTaggedExtensions(*t);
            ++i;
        }
    }
    if (i < seq->count()) {
        throw asn1Error("TBSCertList: %u лишних объектов в SEQUENCE", seq->count() - i);
    }
    auto tbs = std::make_unique<CTvX509TBSCertList>(version, std::move(signature), std::move(issuer),
                                                    thisUpdate, std::move(nextUpdate), std::move(revoked),
                                                    std::move(extensions));
    // The bytes are attached after construction because the constructor starts a list without
    // them; from then on encode returns them in place of a fresh encoding.
    tbs->asRead_ = derAsRead(*seq, seq->count());
    into = std::move(tbs);
}

// Accepts a CRL object, raw bytes or a parsed SEQUENCE. Bytes are decoded and handed to this same
// function, so the structure is checked in one place.
TvX509CrlPtr decodeCrl(const CTvObject* object)
{
    if (const auto* crl = dynamic_cast<const CTvX509Crl*>(object)) {
        return cloneAs(*crl);
    }
    if (const auto* bytes = dynamic_cast<const CTvByteArray*>(object)) {
        bool whole = false;
        const TvASN1ObjectPtr decoded = decodeWhole(*bytes, whole);
        // Bytes that decode to yet another byte array are not followed further; control falls to
        // the SEQUENCE test below, which limits the unwrapping to one level.
        if (dynamic_cast<const CTvByteArray*>(decoded.get()) == nullptr) {
            TvX509CrlPtr crl = decodeCrl(decoded.get());
            // Bytes that hold the CRL and nothing else are kept themselves: a length the reader
            // takes in a longer form than DER's then comes back as it was signed.
            if (whole) {
                // This replaces the bytes that the inner call set from the parsed SEQUENCE. It is
                // done only when the CRL fills the whole input, as trailing data would otherwise
                // be written out with it.
                crl->asRead_ = std::make_shared<const CTvByteArray>(*bytes);
            }
            return crl;
        }
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "X509Crl");
    }
    if (seq->count() != 3) {
        throw asn1Error("X509Crl: неверное кол-во объектов (%u) в SEQUENCE (должно быть 3).", seq->count());
    }
    std::unique_ptr<CTvX509TBSCertList> tbs;
    decodeTBSCertList(seq->elementAt(0), tbs);
    TvAlgorithmIdentifierPtr algorithm = TvAlgorithmIdentifierFactory(seq->elementAt(1));
    const std::shared_ptr<CTvDERBitString> signature = CTvDERBitString::getInstanceSPtr(seq->elementAt(2));
    auto crl = std::make_shared<CTvX509Crl>(*tbs, std::move(algorithm), *signature);
    crl->asRead_ = derAsRead(*seq, seq->count());
    return crl;
}

} // namespace tev::asn1

// Revoked-certificate entries, their list, reason codes and invalidity dates.
#include <pfxlib/x509/CTvX509CRLEntry.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

// --- reason code

CASN1Object* CTvX509CrlReasonCode::clone() const
{
    return new CTvX509CrlReasonCode(*this);
}

bool CTvX509CrlReasonCode::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509CrlReasonCode*>(other);
    // The reason number alone decides; the critical flag is not compared.
    return o != nullptr && o->reason_ == reason_;
}

const CTvDERObjectIdentifier& CTvX509CrlReasonCode::getExtnId() const
{
    return id_ce_cRLReasons;
}

std::shared_ptr<CTvDEROctetString> CTvX509CrlReasonCode::getExtnValue() const
{
    // The extension value is the DER of the ENUMERATED placed inside an OCTET STRING. Reason 1,
    // for example, is 0A 01 01 as an ENUMERATED and 04 03 0A 01 01 once wrapped.
    return wrapInOctets(CTvDEREnumerated(reason_));
}

std::shared_ptr<CTvX509CrlReasonCode> CTvX509CrlReasonCode::getInstanceSPtr(const CTvObject* value,
                                                                            bool critical)
{
    // Raw extension content arrives as an OCTET STRING and is checked in full. The critical flag
    // matters only in this branch, as an already decoded reason code below is taken without
    // looking at it.
    if (const auto* octets = dynamic_cast<const CTvDEROctetString*>(value)) {
        if (critical) {
            throw new CASN1Exception(
                "Расширение id-ce-cRLReasonCode не должно быть помечено как критическое.");
        }
        // Undoes the wrapping made by getExtnValue(). A null result means that there was no object
        // inside, and it gets its own message, apart from the one for an object of the wrong type.
        const TvASN1ObjectPtr inner = decodeOptional(octets->bytes());
        if (!inner) {
            throw new CASN1Exception("CrlReasonCode: недопустимый формат - DEROctetString должна содержать "
                                     "инкапсулированный объект.");
        }
        const auto* reason = dynamic_cast<const CTvDEREnumerated*>(inner.get());
        if (reason == nullptr) {
            throw new CASN1Exception("CrlReasonCode: недопустимый формат - DEROctetString должна содержать "
                                     "инкапсулированный объект типа DEREnumerated.");
        }
        // inner owns the ENUMERATED and reason only points into it, so the number is copied out
        // before inner goes out of scope.
        return std::make_shared<CTvX509CrlReasonCode>(reason->toInt32());
    }
    if (const auto* code = dynamic_cast<const CTvX509CrlReasonCode*>(value)) {
        return cloneAs(*code);
    }
    throw factoryError(value, "CRLReasonCode");
}

// --- invalidity date

CASN1Object* CTvX509CrlInvalidityDate::clone() const
{
    return new CTvX509CrlInvalidityDate(*this);
}

bool CTvX509CrlInvalidityDate::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509CrlInvalidityDate*>(other);
    // Compares the stored time values, not their encoded text.
    return o != nullptr && o->time_ == time_;
}

const CTvDERObjectIdentifier& CTvX509CrlInvalidityDate::getExtnId() const
{
    return id_ce_invalidityDate;
}

std::shared_ptr<CTvDEROctetString> CTvX509CrlInvalidityDate::getExtnValue() const
{
    // The date is written as GeneralizedTime, the one form that getInstanceSPtr accepts back.
    return wrapInOctets(CTvDERGeneralizedTime(time_));
}

std::shared_ptr<CTvX509CrlInvalidityDate> CTvX509CrlInvalidityDate::getInstanceSPtr(const CTvObject* value,
                                                                                    bool critical)
{
    // The same course as for the reason code: refuse the critical flag, open the OCTET STRING,
    // check the inner type, then take the value.
    if (const auto* octets = dynamic_cast<const CTvDEROctetString*>(value)) {
        if (critical) {
            throw new CASN1Exception(
                "Расширение id-ce-invalidityDate не должно быть помечено как критическое.");
        }
        const TvASN1ObjectPtr inner = decodeOptional(octets->bytes());
        if (!inner) {
            throw new CASN1Exception("X509CrlInvalidityDate: недопустимый формат - DEROctetString должна "
                                     "содержать инкапсулированный объект.");
        }
        // Only GeneralizedTime is allowed here. This is stricter than the revocation date of an
        // entry, which goes through decodeASN1Time.
        const auto* time = dynamic_cast<const CTvDERGeneralizedTime*>(inner.get());
        if (time == nullptr) {
            throw new CASN1Exception("X509CrlInvalidityDate: недопустимый формат - DEROctetString должна "
                                     "содержать инкапсулированный объект типа DERGeneralizedTime.");
        }
        return std::make_shared<CTvX509CrlInvalidityDate>(time->getTime());
    }
    if (const auto* date = dynamic_cast<const CTvX509CrlInvalidityDate*>(value)) {
        return cloneAs(*date);
    }
    throw factoryError(value, "X509CrlInvalidityDate");
}

// --- entries

CTvX509CRLEntry::CTvX509CRLEntry(std::shared_ptr<CTvDERInteger> userCertificate,
                                 const CTvASN1Time& revocationDate, const CTvX509Extensions& extensions)
    : userCertificate_(std::move(userCertificate)), revocationDate_(revocationDate), extensions_(extensions)
{
    // Copies the reason out of the extension list so that it can be read without a search. A
    // missing extension, or one with this identifier but held as another class, leaves reasonCode_
    // at its initial value.
    if (const auto* code =
            dynamic_cast<const CTvX509CrlReasonCode*>(extensions_.findExtension(id_ce_cRLReasons).get())) {
        reasonCode_ = code->reason();
    }
    // The invalidity date is copied in the same way. Both copies are taken once, in this
    // constructor, so code that changed extensions_ later would have to refresh them.
    if (const auto* date = dynamic_cast<const CTvX509CrlInvalidityDate*>(
            extensions_.findExtension(id_ce_invalidityDate).get())) {
        invalidityDate_ = date->time();
    }
}

CASN1Object* CTvX509CRLEntry::clone() const
{
    return new CTvX509CRLEntry(*this);
}

bool CTvX509CRLEntry::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509CRLEntry*>(other);
    // The cheap fields go first and the extension lists are compared only if these match.
    // reasonCode_ and invalidityDate_ need no test of their own, since they are derived from the
    // extensions.
    if (o == nullptr || !optionalEqual(userCertificate_, o->userCertificate_) ||
        !revocationDate_.equals(&o->revocationDate_)) {
        return false;
    }
    // Extension lists compare element by element here: each entry holds its own list by value.
    const auto& mine = extensions_.extensions();
    // References avoid copying the lists, and they stay valid because both entries outlive this
    // call.
    const auto& theirs = o->extensions_.extensions();
    return listsEqual(mine, theirs);
}

void CTvX509CRLEntry::encode(ITvOutputStream& out) const
{
    // Fetched before the SEQUENCE is opened, so an entry without a serial number fails before any
    // of it is written.
    const CTvDERInteger& serial = requiredPart(userCertificate_, "CRLEntry", "userCertificate");
    writeConstructed(out, 0x30, [&](ITvOutputStream& body) {
        serial.encode(body);
        revocationDate_.encode(body);
        extensions_.encode(body);
    });
}

std::shared_ptr<CTvX509CRLEntry> CTvX509CRLEntry::getInstanceSPtr(const CTvObject* object)
{
    // Accepts a finished entry as well as a parsed SEQUENCE, like the other factories in this
    // file.
    if (const auto* entry = dynamic_cast<const CTvX509CRLEntry*>(object)) {
        return cloneAs(*entry);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "CRLEntry");
    }
    // Two elements are the serial number and the revocation date; a third is the extension list.
    // With the bounds checked here, elements 0 and 1 can be read without another test.
    if (seq->count() < 2 || seq->count() > 3) {
        throw new CASN1Exception("CRLEntry: неверный размер SEQUENCE (2<=size<=3).");
    }
    std::shared_ptr<CTvDERInteger> serial = CTvDERInteger::getInstanceSPtr(seq->elementAt(0));
    const CTvASN1Time date = decodeASN1Time(seq->elementAt(1));
    // Stays empty for a two-element entry. The entry holds its extensions by value, so absence is
    // an empty list and not a null pointer.
    CTvX509Extensions extensions;
    if (seq->count() == 3) {
        decodeExtensionsValue(seq->elementAt(2), extensions);
    }
    // The constructor picks the reason code and the invalidity date out of extensions, so they
    // need no handling here.
    return std::make_shared<CTvX509CRLEntry>(std::move(serial), date, extensions);
}

CASN1Object* CTvX509CRLEntryList::clone() const
{
    return new CTvX509CRLEntryList(*this);
}

bool CTvX509CRLEntryList::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509CRLEntryList*>(other);
    // Entries are compared through listsEqual, which takes the two lists as they are stored;
    // nothing is sorted by serial number first.
    return o != nullptr && listsEqual(entries_, o->entries_);
}

void CTvX509CRLEntryList::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) { encodeAll(body, entries_, "CRLEntryList"); });
}

std::shared_ptr<CTvX509CRLEntryList> CTvX509CRLEntryList::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* list = dynamic_cast<const CTvX509CRLEntryList*>(object)) {
        return cloneAs(*list);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "CRLEntryList");
    }
    // Filled locally and moved into the list object at the end, so no partly read list can reach a
    // caller.
    std::vector<TvX509CRLEntryPtr> entries;
    entries.reserve(seq->count());
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        // One bad entry makes the whole list fail. Skipping it would hide a revoked certificate
        // from anyone searching the list. An empty SEQUENCE is accepted and gives an empty list.
        entries.push_back(CTvX509CRLEntry::getInstanceSPtr(seq->elementAt(i)));
    }
    return std::make_shared<CTvX509CRLEntryList>(std::move(entries));
}

} // namespace tev::asn1

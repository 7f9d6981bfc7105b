// Certificate policies, policy qualifiers and qualified-certificate statements.
#include <pfxlib/x509/CTvX509CertificatePolicies.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

// --- qualifiers

CASN1Object* CTvPolicyQualifierInfo::clone() const
{
    // The copy comes back as a raw owning pointer, so the caller has to put it into a smart
    // pointer or delete it.
    return new CTvPolicyQualifierInfo(*this);
}

bool CTvPolicyQualifierInfo::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPolicyQualifierInfo*>(other);
    // dynamic_cast gives null for a null argument as well as for an object of another class, so
    // both compare unequal instead of failing.
    return o != nullptr && id_.equals(&o->id_) && optionalEqual(qualifier_, o->qualifier_);
}

void CTvPolicyQualifierInfo::encode(ITvOutputStream& out) const
{
    // 0x30 is the DER tag of a constructed SEQUENCE. The identifier has to come first, because
    // getInstanceSPtr finds the parts by position, not by tag.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        id_.encode(body);
        if (qualifier_) {
            qualifier_->encode(body);
        }
    });
}

// Takes either an object already of this class, which is copied, or a parsed SEQUENCE, which is
// taken apart by position. CTvX509PolicyInformation::getInstanceSPtr calls this for each element
// of its qualifier list, so a refusal here ends the reading of the whole policy.
std::shared_ptr<CTvPolicyQualifierInfo> CTvPolicyQualifierInfo::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* q = dynamic_cast<const CTvPolicyQualifierInfo*>(object)) {
        return cloneAs(*q);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "PolicyQualifierInfo");
    }
    // The count is settled before elements 0 and 1 are touched. The exception is thrown as a
    // pointer, so a handler has to catch CASN1Exception*; one that catches by reference will not
    // see it.
    if (seq->count() != 2) {
        throw new CASN1Exception("PolicyQualifierInfo: Недопустимый размер SEQUENCE");
    }
    const CTvDERObjectIdentifier id = CTvDERObjectIdentifier::getInstance(seq->elementAt(0));
    // What the qualifier holds depends on the identifier, so it is kept as a general object and
    // not interpreted here. It is cloned because the SEQUENCE belongs to the caller and may not
    // outlive the result.
    return std::make_shared<CTvPolicyQualifierInfo>(id, sharedClone(seq->elementAt(1)));
}

// --- policy information

CASN1Object* CTvX509PolicyInformation::clone() const
{
    return new CTvX509PolicyInformation(*this);
}

bool CTvX509PolicyInformation::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509PolicyInformation*>(other);
    return o != nullptr && id_.equals(&o->id_) && listsEqual(qualifiers_, o->qualifiers_);
}

void CTvX509PolicyInformation::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        id_.encode(body);
        // An empty vector stands for an absent policyQualifiers field. Writing an empty SEQUENCE
        // instead would produce a value that getInstanceSPtr refuses.
        if (!qualifiers_.empty()) {
            writeConstructed(body, 0x30, [this](ITvOutputStream& list) { encodeAll(list, qualifiers_); });
        }
    });
}

std::shared_ptr<CTvX509PolicyInformation> CTvX509PolicyInformation::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* p = dynamic_cast<const CTvX509PolicyInformation*>(object)) {
        return cloneAs(*p);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "X509PolicyInformation");
    }
    // One element is a policy identifier alone, two are an identifier and its qualifier list; 0 or
    // 3 elements are refused before anything is read.
    if (seq->count() != 1 && seq->count() != 2) {
        throw asn1Error("%s: недопустимый размер SEQUENCE: %u", "X509PolicyInformation", seq->count());
    }
    const CTvDERObjectIdentifier id = CTvDERObjectIdentifier::getInstance(seq->elementAt(0));
    std::vector<std::shared_ptr<CTvPolicyQualifierInfo>> qualifiers;
    if (seq->count() == 2) {
        const auto* list = dynamic_cast<const CTvDERSequence*>(seq->elementAt(1));
        if (list == nullptr) {
            throw factoryError(seq->elementAt(1), "X509PolicyInformation");
        }
        // A list that is present must hold something, since absence is expressed by leaving the
        // field out. An identifier followed by 30 00 is therefore an error, while the identifier
        // alone leaves the vector empty.
        if (list->count() == 0) {
            throw asn1Error("%s: не допускается пустое множество 'policyQualifiers'",
                            "X509PolicyInformation");
        }
        qualifiers.reserve(list->count());
        for (std::uint32_t i = 0; i < list->count(); ++i) {
            qualifiers.push_back(CTvPolicyQualifierInfo::getInstanceSPtr(list->elementAt(i)));
        }
    }
    return std::make_shared<CTvX509PolicyInformation>(id, std::move(qualifiers));
}

// --- certificate policies

CTvX509CertificatePolicies::CTvX509CertificatePolicies(const CTvDERSequence& policies, bool critical)
    : CTvX509Extension(critical)
{
    // getInstanceSPtr makes the same test, but the constructor can also be called directly with a
    // SEQUENCE; checking here keeps the list non-empty on both ways in.
    if (policies.count() == 0) {
        throw new CASN1Exception("X509CertificatePolicies: пустое множество политик не допускается.");
    }
    policies_.reserve(policies.count());
    for (std::uint32_t i = 0; i < policies.count(); ++i) {
        // A malformed element throws out of the constructor, so no object with only part of its
        // policies comes into being.
        policies_.push_back(CTvX509PolicyInformation::getInstanceSPtr(policies.elementAt(i)));
    }
}

CASN1Object* CTvX509CertificatePolicies::clone() const
{
    return new CTvX509CertificatePolicies(*this);
}

bool CTvX509CertificatePolicies::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509CertificatePolicies*>(other);
    return o != nullptr && listsEqual(policies_, o->policies_);
}

const CTvDERObjectIdentifier& CTvX509CertificatePolicies::getExtnId() const
{
    return id_ce_certificatePolicies;
}

// Builds the inner encoding that CTvX509Extension::encode puts into the extnValue field: the
// SEQUENCE of policies is written to memory, then its bytes are wrapped in an OCTET STRING. The
// identifier and the critical flag are written by the base class and do not belong here.
std::shared_ptr<CTvDEROctetString> CTvX509CertificatePolicies::getExtnValue() const
{
    CTvByteArrayOutputStream bytes;
    {
        // The block ends the DER stream's life before the bytes are read below. Keep that order,
        // so that nothing the stream may still hold is missing from the value.
        CTvDEROutputStream der(&bytes);
        writeConstructed(der, 0x30, [this](ITvOutputStream& body) { encodeAll(body, policies_); });
    }
    return std::make_shared<CTvDEROctetString>(bytes.bytes());
}

std::shared_ptr<CTvX509CertificatePolicies>
CTvX509CertificatePolicies::getInstanceSPtr(const CASN1Object* value, bool critical)
{
    // An object already of this class is simply copied; the critical argument counts only when a
    // SEQUENCE is read.
    if (const auto* p = dynamic_cast<const CTvX509CertificatePolicies*>(value)) {
        return cloneAs(*p);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    if (seq == nullptr) {
        throw factoryError(value, "X509CertificatePolicies");
    }
    if (seq->count() == 0) {
        throw new CASN1Exception("X509CertificatePolicies: пустое множество политик не допустимо.");
    }
    return std::make_shared<CTvX509CertificatePolicies>(*seq, critical);
}

// --- QC statements

CASN1Object* CQCStatement::clone() const
{
    return new CQCStatement(*this);
}

bool CQCStatement::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CQCStatement*>(other);
    return o != nullptr && id_.equals(&o->id_) && optionalEqual(info_, o->info_);
}

void CQCStatement::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        id_.encode(body);
        if (info_) {
            info_->encode(body);
        }
    });
}

// Reads one statement: an identifier and, optionally, one further object whose form depends on
// that identifier. The further object is carried along uninterpreted and written back by encode.
std::shared_ptr<CQCStatement> CQCStatement::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        if (seq->count() != 1 && seq->count() != 2) {
            throw asn1Error("QCStatement: недопустимый размер SEQUENCE: %u", seq->count());
        }
        // The cast is made here, not left to CTvDERObjectIdentifier::getInstance, so that the
        // refusal can say what was expected and what was found.
        const auto* id = dynamic_cast<const CTvDERObjectIdentifier*>(seq->elementAt(0));
        if (id == nullptr) {
            throw factoryError(seq->elementAt(0), "QCStatement", "ожидается OBJECT IDENTIFIER, но обнаружен");
        }
        // With two elements the second is cloned, so the statement does not depend on the parsed
        // SEQUENCE; with one, info_ stays null and encode writes the identifier alone.
        return std::make_shared<CQCStatement>(*id,
                                              seq->count() == 2 ? sharedClone(seq->elementAt(1)) : nullptr);
    }
    if (const auto* s = dynamic_cast<const CQCStatement*>(object)) {
        return cloneAs(*s);
    }
    throw factoryError(object, "QCStatement");
}

CASN1Object* CQCStatements::clone() const
{
    return new CQCStatements(*this);
}

const CTvDERObjectIdentifier& CQCStatements::getExtnId() const
{
    return id_pe_qcStatements;
}

std::shared_ptr<CTvDEROctetString> CQCStatements::getExtnValue() const
{
    CTvByteArrayOutputStream bytes;
    {
        CTvDEROutputStream der(&bytes);
        writeConstructed(der, 0x30, [this](ITvOutputStream& body) { encodeAll(body, statements_); });
    }
    return std::make_shared<CTvDEROctetString>(bytes.bytes());
}

// Accepts a SEQUENCE, bytes that encode one, or an object of this class. The extension factory
// passes the raw OCTET STRING, so its calls take the second way first and reach the first through
// the recursive call. An empty SEQUENCE gives an empty list.
std::shared_ptr<CQCStatements> CQCStatements::getInstanceSPtr(const CTvObject* value, bool critical)
{
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(value)) {
        std::vector<std::shared_ptr<CQCStatement>> statements;
        statements.reserve(seq->count());
        for (std::uint32_t i = 0; i < seq->count(); ++i) {
            statements.push_back(CQCStatement::getInstanceSPtr(seq->elementAt(i)));
        }
        return std::make_shared<CQCStatements>(std::move(statements), critical);
    }
    if (const CTvByteArray* octets = octetsOf(value)) {
        const TvASN1ObjectPtr decoded = decodeDER(*octets);
        // This refusal stands before the recursion, so that octets wrapped in octets are turned
        // away and not unwrapped level after level.
        refuseNestedOctets(decoded.get(), "QCStatements");
        // decoded owns the parsed tree and lives until the call returns, which is long enough
        // because the statements take copies of what they keep.
        return getInstanceSPtr(decoded.get(), critical);
    }
    if (const auto* s = dynamic_cast<const CQCStatements*>(value)) {
        return cloneAs(*s);
    }
    throw factoryError(value, "QCStatements");
}

} // namespace tev::asn1

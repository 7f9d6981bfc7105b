// Filling a database record from a PKI object: the whole record with its DER, or chosen owner
// fields, and matching an object against a filter record.
#include <pkiapi/TKvoDBDescriptor.h>

#include <ctime>
#include <initializer_list>
#include <optional>
#include <typeinfo>

#include <openssl/x509.h>

#include <baselib/journal.h>
#include <baselib/udate.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "db_fields_impl.h"

namespace {

using kvo::ossl::kNidCommonName;
using kvo::ossl::kNidOrganizationalUnitName;
using kvo::ossl::kNidOrganizationName;
using kvo::ossl::kNidSerialNumber;
using kvo::ossl::kNidSubjectDirectoryAttributes;
using kvo::ossl::kNidTitle;
// Flags that mark an object issued under a base profile.
constexpr std::int32_t kBaseProfileFlags = 0x4001;

// The subject directory attributes kept in the record, by the attribute's long name.
struct DirAttribute
{
    int field;
    const char* longName;
};
constexpr DirAttribute kDirAttributes[] = {
    {kvoFldExternalUserID, "Внешний идентификатор"},
    {kvoFldDRFOUCode, "ИНН"},
    {kvoFldEDRPOUCode, "Код ЕДРПОУ"},
    {kvoFldPSPNumber, "Паспортные данные"},
    {kvoFldTelephoneNumber, "Телефон"},
    {kvoFldUnzr, "№ записи в дем. реестре"},
    {kvoFldCardID, "№ удостоверения"},
};

// The value an owner field takes from the object, as the whole-record fill takes it.
TCString ownerValue(TKvo509Base* object, int field)
{
    for (const DirAttribute& a : kDirAttributes) {
        if (a.field == field) {
            TCString v = getSubjectDirAttributeStr(object, a.longName);
            if (field == kvoFldExternalUserID) {
                v.toUpper();
            }
            return v;
        }
    }
    TKvo509Name* subject = object->getSubject();
    switch (field) {
    case kvoFldSubjectCommonName:
        return object->commonName();
    case kvoFldSubjectOrganizationName:
        return subject != nullptr ? subject->getEntryByNid(kNidOrganizationName) : TCString();
    case kvoFldSubjectOrganizationalUnitName:
        return subject != nullptr ? subject->getEntryByNid(kNidOrganizationalUnitName) : TCString();
    case kvoFldTitle:
        return subject != nullptr ? subject->getEntryByNid(kNidTitle) : TCString();
    case kvoFldSubjectUID:
        return object->getUserIDStr().toUpper();
    case kvoFldSubjectKeyID:
        return object->getKeyIDStr().toUpper();
    case kvoFldSubjectEMail:
        return object->getEmail(0);
    case kvoFldLockPassword: {
        const TCString* p = object->getLockPassword();
        return p != nullptr ? *p : TCString();
    }
    case kvoFldTokenSerial:
        return object->getMediaInfoStr();
    default:
        return TCString();
    }
}

// The issuer name's entries the record keeps, read where the name is held. Copying a name
// (TKvo509Name's copy) decodes it anew with its canonical form, the dearest step of filling a
// record; so a certificate's own issuer name is read in place, and so is the subject of an issuer
// certificate. Other objects give their issuer name as a copy.
class IssuerNameReader
{
public:
    IssuerNameReader(TKvo509Base* object, TKvo509* issuer)
    {
        if (issuer != nullptr) {
            name_ = issuer->getSubject();
        } else if (typeid(*object) == typeid(TKvo509)) {
            // Exactly a certificate: its issuer name is the one getIssuer() would copy.
            X509* cert = static_cast<TKvo509*>(object)->getCert();
            raw_ = cert != nullptr ? X509_get_issuer_name(cert) : nullptr;
        } else {
            copy_.emplace(object->getIssuer());
            name_ = &*copy_;
        }
    }

    /// The first entry with that object number, as TKvo509Name::getEntryByNid gives it.
    TCString entry(int nid) const
    {
        return name_ != nullptr ? name_->getEntryByNid(nid) : TKvo509Name::entryByNid(raw_, nid);
    }

private:
    const TKvo509Name* name_ = nullptr;
    const X509_NAME* raw_ = nullptr;
    std::optional<TKvo509Name> copy_;
};

} // namespace

void TKvoDBDescriptor::assignObjectByFlags(TKvo509Base* object, std::uint64_t fields)
{
    if (object == nullptr) {
        return;
    }
    for (const int field : kvo::pkiapi::kOwnerFields) {
        if ((fields & kvoFieldBit(field)) == 0) {
            continue;
        }
        const TCString value = ownerValue(object, field);
        setStrValue(field, value);
        kvo::pkiapi::logFieldSet(field, value.c_str());
    }
}

void TKvoDBDescriptor::assignObject(TKvo509Base* object, std::int32_t registrationDate, std::int32_t status,
                                    std::int32_t flags, TKvo509* issuer)
{
    if (object == nullptr) {
        return;
    }
    UsedFields = 0;
    ObjectClass = object->getClass();

    setSubjectCommonName(ownerValue(object, kvoFldSubjectCommonName));
    setSubjectOrganizationName(ownerValue(object, kvoFldSubjectOrganizationName));
    setSubjectOrganizationalUnitName(ownerValue(object, kvoFldSubjectOrganizationalUnitName));
    setTitle(ownerValue(object, kvoFldTitle));
    setSubjectUID(object->getUserIDStr());

    if (issuer != nullptr) {
        setIssuerUID(issuer->getUserIDStr());
    }
    const IssuerNameReader issuerName(object, issuer);
    setIssuerCommonName(issuerName.entry(kNidCommonName));
    setIssuerOrganizationName(issuerName.entry(kNidOrganizationName));
    setIssuerOrganizationalUnitName(issuerName.entry(kNidOrganizationalUnitName));
    setIssuerSerialNumber(issuerName.entry(kNidSerialNumber));

    setSubjectEMail(object->getEmail(0));
    setSerialNumber(object->getSerialStr());
    setSubjectKeyID(object->getDBIDStr());
    setIssuerKeyID(object->getIssuerKeyIDStr());

    // Without the subject directory attributes extension none of the seven is there: the
    // extension list is searched once here, not once for each attribute.
    TX509v3ExtList* exts = object->getExtList();
    const bool hasDirAttributes = exts != nullptr && exts->byNid(kNidSubjectDirectoryAttributes) != nullptr;
    for (const DirAttribute& a : kDirAttributes) {
        setStrValue(a.field, hasDirAttributes ? getSubjectDirAttributeStr(object, a.longName) : TCString());
    }

    setLockPassword(ownerValue(object, kvoFldLockPassword));
    setRevokeReason(object->getRevokeReason());
    setRevokationDate(static_cast<std::int32_t>(object->getRevokeTime()));
    setObjectPofileID(getBaseProfileID(object));
    setAlgorithmID(object->algID_sn());
    setTokenSerial(object->getMediaInfoStr());

    if (auto* crt = dynamic_cast<TKvo509*>(object)) {
        setNotBeforeDate(static_cast<std::int32_t>(crt->getNotBefore_time(false)));
        setNotAfterDate(static_cast<std::int32_t>(crt->getNotAfter_time(false)));
    }

    setRegistrationDate(registrationDate);
    setStatus(status != 0 ? status : static_cast<std::int32_t>(object->getDefStatus()));
    setFlags(static_cast<std::int32_t>(object->getFlags()) | flags);
    if (ObjectPofileID == 0 && (Flags & kBaseProfileFlags) != 0) {
        setObjectPofileID(1);
    }
    for (const int field : {kvoFldSubjectUID, kvoFldExternalUserID}) {
        TCString v = getStrValue(kvoFieldBit(field));
        setStrValue(field, v.toUpper());
    }
    initRowID();

    unsigned length = 0;
    void* der = object->i2d(length, nullptr);
    if (der != nullptr) {
        setObject(der, length, false);
    } else {
        freeBlob();
    }
}

bool TKvoDBDescriptor::matchObject(TKvo509Base* object, const TKvo509ObjInfo* filter, bool ignoreCase)
{
    // The service library's conversion: its zone lookups are held across forks.
    assignObject(object, static_cast<std::int32_t>(today(false)), 0, 0, nullptr);
    return matchFields(filter, ignoreCase);
}

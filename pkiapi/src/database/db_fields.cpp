// The database record's field table, in used-bit order.
#include "db_fields_impl.h"

#include <cstddef>

#include <baselib/journal.h>

namespace kvo::pkiapi {
namespace {

using C = FieldCompare;
using M = FieldMatch;

#define KVO_TEXT(f, cmp, match, upper, colons)                                                               \
    RecordField                                                                                              \
    {                                                                                                        \
        kvoFld##f, offsetof(TKvo509ObjInfo, f), sizeof(TKvo509ObjInfo::f), true, cmp, match, upper, colons,  \
            #f                                                                                               \
    }
#define KVO_NUM(f, match)                                                                                    \
    RecordField                                                                                              \
    {                                                                                                        \
        kvoFld##f, offsetof(TKvo509ObjInfo, f), 4, false, C::number, match, false, false, #f                 \
    }

constexpr RecordField kFields[] = {
    KVO_TEXT(SubjectCommonName, C::noCase, M::mask, true, false),
    KVO_TEXT(SubjectOrganizationName, C::noCase, M::mask, true, false),
    KVO_TEXT(SubjectOrganizationalUnitName, C::noCase, M::mask, true, false),
    KVO_TEXT(SubjectUID, C::noCase, M::mask, true, false),
    KVO_TEXT(IssuerCommonName, C::noCase, M::mask, true, false),
    KVO_TEXT(IssuerOrganizationName, C::noCase, M::mask, true, false),
    KVO_TEXT(IssuerOrganizationalUnitName, C::noCase, M::mask, true, false),
    KVO_TEXT(IssuerSerialNumber, C::noCase, M::mask, true, true),
    KVO_TEXT(SubjectEMail, C::noCase, M::mask, true, false),
    KVO_TEXT(IssuerEMail, C::noCase, M::mask, true, false),
    KVO_TEXT(SerialNumber, C::exact, M::mask, true, true),
    KVO_TEXT(IssuerUID, C::exact, M::mask, true, false),
    KVO_TEXT(SubjectKeyID, C::exact, M::mask, true, true),
    KVO_TEXT(IssuerKeyID, C::exact, M::mask, true, true),
    KVO_NUM(NotBeforeDate, M::equal),
    KVO_NUM(NotAfterDate, M::equal),
    KVO_NUM(RevokationDate, M::equal),
    KVO_NUM(RegistrationDate, M::equal),
    KVO_NUM(Status, M::equal),
    KVO_NUM(RevokeReason, M::equal),
    KVO_NUM(Flags, M::allBits),
    KVO_TEXT(AlgorithmID, C::exact, M::mask, true, false),
    KVO_TEXT(ExternalUserID, C::exact, M::mask, true, false),
    KVO_TEXT(EDRPOUCode, C::exact, M::mask, true, false),
    KVO_NUM(ObjectPofileID, M::equal),
    KVO_TEXT(DRFOUCode, C::exact, M::mask, true, false),
    KVO_TEXT(PSPNumber, C::noCase, M::mask, true, false),
    KVO_TEXT(TokenSerial, C::exact, M::mask, true, false),
    KVO_TEXT(LockPassword, C::exact, M::none, true, false),
    KVO_TEXT(CardID, C::exact, M::none, true, false),
    KVO_TEXT(Title, C::exact, M::none, true, false),
    KVO_TEXT(Unzr, C::exact, M::none, false, false),
    KVO_TEXT(TelephoneNumber, C::exact, M::none, false, false),
};

#undef KVO_TEXT
#undef KVO_NUM

constexpr int kFieldCount = static_cast<int>(sizeof(kFields) / sizeof(kFields[0]));
static_assert(kFieldCount == 33);

} // namespace

void logFieldSet(int field, const char* value)
{
    const RecordField* f = recordField(field);
    if (f == nullptr) {
        return;
    }
    if (field == kvoFldLockPassword) {
        csOutDbgText(kDebugRecordMask, "set%s", f->name);
    } else {
        csOutDbgText(kDebugRecordMask, "set%s '%s'", f->name, value != nullptr ? value : "");
    }
}

const RecordField* recordField(int bit)
{
    for (const RecordField& f : kFields) {
        if (f.bit == bit) {
            return &f;
        }
    }
    return nullptr;
}

const RecordField* recordFieldByMask(std::uint64_t bit)
{
    if (bit == 0 || (bit & (bit - 1)) != 0) {
        return nullptr;
    }
    return recordField(__builtin_ctzll(bit));
}

const RecordField* recordFields(int& count)
{
    count = kFieldCount;
    return kFields;
}

} // namespace kvo::pkiapi

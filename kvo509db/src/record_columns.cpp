// The record columns and the matching function of the module's table.
#include "record_columns.h"

#include <cstddef>
#include <string>

#include <sqlite3.h>

#include <baselib/wildcard_mask.h>
#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/TKvoDBDescriptor.h>

namespace kvo::db509 {
namespace {

using M = ColumnMatch;

#define KVO_TEXT(f, match)                                                                                   \
    RecordColumn                                                                                             \
    {                                                                                                        \
        kvoFld##f, offsetof(TKvo509ObjInfo, f), sizeof(TKvo509ObjInfo::f), true, match, #f                   \
    }
#define KVO_NUM(f, match)                                                                                    \
    RecordColumn                                                                                             \
    {                                                                                                        \
        kvoFld##f, offsetof(TKvo509ObjInfo, f), 4, false, match, #f                                          \
    }

// Matching follows the record's rules: names, codes and identifiers by wildcard mask; dates,
// status, reason and profile by equal value; Flags by all the filter's bits; the lock password,
// card, title, record number and telephone never select.
constexpr RecordColumn kColumns[] = {
    KVO_TEXT(SubjectCommonName, M::mask),
    KVO_TEXT(SubjectOrganizationName, M::mask),
    KVO_TEXT(SubjectOrganizationalUnitName, M::mask),
    KVO_TEXT(SubjectUID, M::mask),
    KVO_TEXT(IssuerCommonName, M::mask),
    KVO_TEXT(IssuerOrganizationName, M::mask),
    KVO_TEXT(IssuerOrganizationalUnitName, M::mask),
    KVO_TEXT(IssuerSerialNumber, M::mask),
    KVO_TEXT(SubjectEMail, M::mask),
    KVO_TEXT(IssuerEMail, M::mask),
    KVO_TEXT(SerialNumber, M::mask),
    KVO_TEXT(IssuerUID, M::mask),
    KVO_TEXT(SubjectKeyID, M::mask),
    KVO_TEXT(IssuerKeyID, M::mask),
    KVO_NUM(NotBeforeDate, M::equal),
    KVO_NUM(NotAfterDate, M::equal),
    KVO_NUM(RevokationDate, M::equal),
    KVO_NUM(RegistrationDate, M::equal),
    KVO_NUM(Status, M::equal),
    KVO_NUM(RevokeReason, M::equal),
    KVO_NUM(Flags, M::allBits),
    KVO_TEXT(AlgorithmID, M::mask),
    KVO_TEXT(ExternalUserID, M::mask),
    KVO_TEXT(EDRPOUCode, M::mask),
    KVO_NUM(ObjectPofileID, M::equal),
    KVO_TEXT(DRFOUCode, M::mask),
    KVO_TEXT(PSPNumber, M::mask),
    KVO_TEXT(TokenSerial, M::mask),
    KVO_TEXT(LockPassword, M::none),
    KVO_TEXT(CardID, M::none),
    KVO_TEXT(Title, M::none),
    KVO_TEXT(Unzr, M::none),
    KVO_TEXT(TelephoneNumber, M::none),
};

#undef KVO_TEXT
#undef KVO_NUM

constexpr int kColumnCount = static_cast<int>(sizeof(kColumns) / sizeof(kColumns[0]));
static_assert(kColumnCount == 33);
static_assert(kColumns[kvoFldSubjectKeyID].bit == kvoFldSubjectKeyID);

// A text or blob argument as a terminated text; a NUL inside ends it, as it ends a record field.
std::string textArg(sqlite3_value* v)
{
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(v));
    const int n = sqlite3_value_bytes(v);
    if (bytes == nullptr || n <= 0) {
        return {};
    }
    return std::string(bytes, static_cast<std::size_t>(n)).c_str();
}

void maskFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 3) {
        sqlite3_result_error(ctx, "kvo_mask takes three arguments", -1);
        return;
    }
    try {
        const std::string text = textArg(argv[0]);
        const std::string mask = textArg(argv[1]);
        const bool ignoreCase = sqlite3_value_int(argv[2]) != 0;
        const bool hit = ignoreCase ? containsMaskIC(text.c_str(), mask.c_str())
                                    : containsMask(text.c_str(), mask.c_str());
        sqlite3_result_int(ctx, hit ? 1 : 0);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

} // namespace

const RecordColumn* recordColumns(int& count)
{
    count = kColumnCount;
    return kColumns;
}

const RecordColumn& keyIdColumn()
{
    return kColumns[kvoFldSubjectKeyID];
}

int registerMatchFunctions(sqlite3* db)
{
    return sqlite3_create_function_v2(db, kMaskFunction, 3,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                      maskFunction, nullptr, nullptr, nullptr);
}

} // namespace kvo::db509

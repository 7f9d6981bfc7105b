// The database record's fields: offset, width, kind and the rules each field takes part in
// (comparison, matching against a filter, upper-casing and wildcard clean-up). The client
// library's records and filters and the certificate database module's table both read this one
// table, so the two cannot disagree about a field.
#pragma once

#include <cstddef>
#include <cstdint>

#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/TKvoDBDescriptor.h>

namespace kvo::pkiapi {

/// How two records' values of a field compare: text ignoring case, text exactly, or as numbers.
enum class FieldCompare : std::uint8_t { noCase, exact, number };
/// How a filter's field selects records: not at all, by wildcard mask, by equal value, or by all
/// the filter's bits being present in the record's.
enum class FieldMatch : std::uint8_t { none, mask, equal, allBits };

struct RecordField
{
    int bit;              // used-field bit of the record
    std::uint16_t offset; // in the record
    std::uint8_t width;   // 4 for numbers, the text width with its NUL otherwise
    bool text;            // code page 1251 text
    FieldCompare compare;
    FieldMatch match;
    bool upper;       // upper-cased, and emptied when only a wildcard
    bool colons;      // hexadecimal pairs whose ':' separators are removed for searching
    const char* name; // the record's field name (and the module's column name)
};

#define KVO_TEXT(f, cmp, match, upper, colons)                                                               \
    RecordField                                                                                              \
    {                                                                                                        \
        kvoFld##f, offsetof(TKvo509ObjInfo, f), sizeof(TKvo509ObjInfo::f), true, FieldCompare::cmp,          \
            FieldMatch::match, upper, colons, #f                                                             \
    }
#define KVO_NUM(f, match)                                                                                    \
    RecordField                                                                                              \
    {                                                                                                        \
        kvoFld##f, offsetof(TKvo509ObjInfo, f), 4, false, FieldCompare::number, FieldMatch::match, false,    \
            false, #f                                                                                        \
    }

/// All fields in used-bit order. Matching follows the record's rules: names, codes and identifiers
/// by wildcard mask; dates, status, reason and profile by equal value; Flags by all the filter's
/// bits; the lock password, card, title, record number and telephone never select.
inline constexpr RecordField kRecordFields[] = {
    KVO_TEXT(SubjectCommonName, noCase, mask, true, false),
    KVO_TEXT(SubjectOrganizationName, noCase, mask, true, false),
    KVO_TEXT(SubjectOrganizationalUnitName, noCase, mask, true, false),
    KVO_TEXT(SubjectUID, noCase, mask, true, false),
    KVO_TEXT(IssuerCommonName, noCase, mask, true, false),
    KVO_TEXT(IssuerOrganizationName, noCase, mask, true, false),
    KVO_TEXT(IssuerOrganizationalUnitName, noCase, mask, true, false),
    KVO_TEXT(IssuerSerialNumber, noCase, mask, true, true),
    KVO_TEXT(SubjectEMail, noCase, mask, true, false),
    KVO_TEXT(IssuerEMail, noCase, mask, true, false),
    KVO_TEXT(SerialNumber, exact, mask, true, true),
    KVO_TEXT(IssuerUID, exact, mask, true, false),
    KVO_TEXT(SubjectKeyID, exact, mask, true, true),
    KVO_TEXT(IssuerKeyID, exact, mask, true, true),
    KVO_NUM(NotBeforeDate, equal),
    KVO_NUM(NotAfterDate, equal),
    KVO_NUM(RevokationDate, equal),
    KVO_NUM(RegistrationDate, equal),
    KVO_NUM(Status, equal),
    KVO_NUM(RevokeReason, equal),
    KVO_NUM(Flags, allBits),
    KVO_TEXT(AlgorithmID, exact, mask, true, false),
    KVO_TEXT(ExternalUserID, exact, mask, true, false),
    KVO_TEXT(EDRPOUCode, exact, mask, true, false),
    KVO_NUM(ObjectPofileID, equal),
    KVO_TEXT(DRFOUCode, exact, mask, true, false),
    KVO_TEXT(PSPNumber, noCase, mask, true, false),
    KVO_TEXT(TokenSerial, exact, mask, true, false),
    KVO_TEXT(LockPassword, exact, none, true, false),
    KVO_TEXT(CardID, exact, none, true, false),
    KVO_TEXT(Title, exact, none, true, false),
    KVO_TEXT(Unzr, exact, none, false, false),
    KVO_TEXT(TelephoneNumber, exact, none, false, false),
};

#undef KVO_TEXT
#undef KVO_NUM

/// The number of fields (bit 26 is not a field).
inline constexpr int kRecordFieldCount = static_cast<int>(sizeof(kRecordFields) / sizeof(kRecordFields[0]));
static_assert(kRecordFieldCount == 33);
static_assert(kRecordFields[kvoFldSubjectKeyID].bit == kvoFldSubjectKeyID);

} // namespace kvo::pkiapi

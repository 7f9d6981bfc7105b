// Looking up the database record's fields (their table is shared with the database module), the
// record's head and the owner fields the by-flags operations move.
#pragma once

#include <cstdint>

#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/db_record_fields.h>

namespace kvo::pkiapi {

/// The field of a used bit number (0 to 33), or null (bit 26 and any other).
const RecordField* recordField(int bit);
/// The field whose one-bit mask is bit, or null.
const RecordField* recordFieldByMask(std::uint64_t bit);
/// All fields in bit order.
const RecordField* recordFields(int& count);

/// Offsets of the record's head.
constexpr std::uint16_t kOffSize = 0;
constexpr std::uint16_t kOffUsedFields = 4;
constexpr std::uint16_t kOffClass = 12;
/// Mask bits a record may carry: 0 to 33.
constexpr std::uint64_t kRecordBitsMask = (std::uint64_t{1} << 34) - 1;

/// The fields of the object's owner that the by-flags operations move, in their order.
inline constexpr int kOwnerFields[] = {
    kvoFldSubjectCommonName,
    kvoFldSubjectOrganizationName,
    kvoFldSubjectOrganizationalUnitName,
    kvoFldTitle,
    kvoFldSubjectUID,
    kvoFldSubjectKeyID,
    kvoFldSubjectEMail,
    kvoFldExternalUserID,
    kvoFldDRFOUCode,
    kvoFldEDRPOUCode,
    kvoFldPSPNumber,
    kvoFldTelephoneNumber,
    kvoFldUnzr,
    kvoFldCardID,
    kvoFldLockPassword,
    kvoFldTokenSerial,
};

/// The debug-log mask of the record's setter lines.
constexpr int kDebugRecordMask = 0x2000;
/// The debug line of a by-flags setter: the field and its value, except the lock password, a
/// secret, whose line names the setter only.
void logFieldSet(int field, const char* value);

} // namespace kvo::pkiapi

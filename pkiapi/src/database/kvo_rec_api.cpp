// The client record setters: each works in place on a caller's 2409-byte record, storing one
// field and keeping that field's used bit in step with its value.
#include <pkiapi/kvo_db_api.h>

#include "db_fields_impl.h"
#include "dstu_records_impl.h"

#include <baselib/TCString.h>
#include <baselib/byte_order.h>
#include <pkiapi/kvo_status.h>

#include <cstring>

using kvo::pkiapi::RecordField;
using kvo::pkiapi::recordField;

namespace {

std::uint8_t* bytesOf(TKvo509ObjInfo* record)
{
    // Fields are reached as bytes at their table offsets, which leaves the record free of
    // alignment needs and lets the number helpers fix the byte order.
    return reinterpret_cast<std::uint8_t*>(record);
}

std::uint64_t loadMask(const std::uint8_t* r)
{
    // The mask is two little-endian words, low word first, whatever the machine's own order: bit
    // 33 is found as 0x2 in the second word.
    return std::uint64_t{kvo::bytes::loadLe32(r + kvo::pkiapi::kOffUsedFields)} |
           (std::uint64_t{kvo::bytes::loadLe32(r + kvo::pkiapi::kOffUsedFields + 4)} << 32);
}

void storeMask(std::uint8_t* r, std::uint64_t mask)
{
    // Must mirror loadMask, low word first, or bits would move between the halves on the next
    // load.
    kvo::bytes::storeLe32(r + kvo::pkiapi::kOffUsedFields, static_cast<std::uint32_t>(mask));
    kvo::bytes::storeLe32(r + kvo::pkiapi::kOffUsedFields + 4, static_cast<std::uint32_t>(mask >> 32));
}

// Sets or clears the field's bit alone; the bit's value when set, its complement when cleared.
std::uint32_t markUsed(std::uint8_t* r, int bit, bool used)
{
    const std::uint64_t b = kvoFieldBit(bit);
    const std::uint64_t mask = loadMask(r);
    // The whole mask is read and written back, so the other fields' bits survive.
    storeMask(r, used ? mask | b : mask & ~b);
    // The result holds the low 32 bits only. A bit of value 0x8 gives 0x8 when set and 0xFFFFFFF7
    // when cleared; a bit in the upper half gives 0 when set and 0xFFFFFFFF when cleared.
    const auto low = static_cast<std::uint32_t>(b);
    return used ? low : ~low;
}

// Stores the text cut to the field's width less one; the rest of the field is zeroed.
bool storeText(std::uint8_t* r, const RecordField& f, const char* text)
{
    std::uint8_t* p = r + f.offset;
    // Zeroing comes first so that a shorter text leaves no tail of a longer one, and so that null
    // empties the field. For the same reason text must not point into this field: it would be
    // wiped before it is read.
    std::memset(p, 0, f.width);
    if (text == nullptr) {
        return false;
    }
    // At most width less one bytes are read, so the last byte stays zero as the terminator. A
    // 12-byte text for a field of width 9 keeps its first 8 bytes.
    const std::size_t n = strnlen(text, f.width - 1u);
    std::memcpy(p, text, n);
    // An empty text counts as unused, which makes the caller clear the bit just as for null.
    return n > 0;
}

// A null record is answered as every client function answers a null argument: 0xC0800005 (no
// field's bit, nor the complement of one, has that value).
std::uint32_t setText(TKvo509ObjInfo* record, int bit, const char* text, bool withBit)
{
    if (record == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    std::uint8_t* r = bytesOf(record);
    // The table entry is used without a null test, so bit must be a field that recordField knows.
    const bool used = storeText(r, *recordField(bit), text);
    // Without withBit the mask is left as it was and the answer is 0.
    return withBit ? markUsed(r, bit, used) : 0;
}

std::uint32_t setNumber(TKvo509ObjInfo* record, int bit, std::int32_t value)
{
    if (record == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    std::uint8_t* r = bytesOf(record);
    // The value is stored as its 32-bit pattern, so -1 becomes 0xFFFFFFFF and counts as used; 0 is
    // stored too but clears the bit, and so can't be told from a field never set.
    kvo::bytes::storeLe32(r + recordField(bit)->offset, static_cast<std::uint32_t>(value));
    return markUsed(r, bit, value != 0);
}

bool fieldUsed(const std::uint8_t* r, const RecordField& f)
{
    // The first byte is enough for text: storeText zeroes the field before copying, so an empty
    // value starts with a zero byte. This gives the same verdict as the setters.
    if (f.text) {
        return r[f.offset] != 0;
    }
    return kvo::bytes::loadLe32(r + f.offset) != 0;
}

void setKeyIdBin(TKvo509ObjInfo* record, int bit, const __Kvo_CDSTUBigNum* keyId)
{
    TCString text;
    // With a null key ID the text stays empty, so the call below empties the field and clears its
    // bit.
    if (keyId != nullptr) {
        text.assignBuffer(kvo::pkiapi::numValue(*keyId), kvo::pkiapi::numLength(*keyId));
    }
    // The status is dropped because the callers return void: a null record is passed over without
    // any report.
    setText(record, bit, text.c_str(), true);
}

} // namespace

extern "C" {

// Each use defines one exported function whose field constant picks both the storage slot and the
// used bit.
#define KVO_REC_TEXT_SETTER(name, field)                                                                     \
    uint32_t KvoRec_##name(TKvo509ObjInfo* record, const char* text)                                         \
    {                                                                                                        \
        return setText(record, field, text, true);                                                           \
    }
#define KVO_REC_NUMBER_SETTER(name, field)                                                                   \
    uint32_t KvoRec_##name(TKvo509ObjInfo* record, int32_t value)                                            \
    {                                                                                                        \
        return setNumber(record, field, value);                                                              \
    }

// The function name and the field constant are paired by hand. setObjectBasePolicy writes the
// kvoFldAlgorithmID slot, so it and anything else storing that field overwrite each other.
KVO_REC_TEXT_SETTER(setSubjectCommonName, kvoFldSubjectCommonName)
KVO_REC_TEXT_SETTER(setSubjectOrganizationName, kvoFldSubjectOrganizationName)
KVO_REC_TEXT_SETTER(setSubjectOrganizationalUnitName, kvoFldSubjectOrganizationalUnitName)
KVO_REC_TEXT_SETTER(setSubjectUID, kvoFldSubjectUID)
KVO_REC_TEXT_SETTER(setIssuerCommonName, kvoFldIssuerCommonName)
KVO_REC_TEXT_SETTER(setIssuerOrganizationName, kvoFldIssuerOrganizationName)
KVO_REC_TEXT_SETTER(setIssuerOrganizationalUnitName, kvoFldIssuerOrganizationalUnitName)
KVO_REC_TEXT_SETTER(setIssuerSerialNumber, kvoFldIssuerSerialNumber)
KVO_REC_TEXT_SETTER(setSubjectEMail, kvoFldSubjectEMail)
KVO_REC_TEXT_SETTER(setSerialNumber, kvoFldSerialNumber)
KVO_REC_TEXT_SETTER(setIssuerUID, kvoFldIssuerUID)
KVO_REC_TEXT_SETTER(setSubjectKeyID, kvoFldSubjectKeyID)
KVO_REC_TEXT_SETTER(setIssuerKeyID, kvoFldIssuerKeyID)
KVO_REC_NUMBER_SETTER(setNotBeforeDate, kvoFldNotBeforeDate)
KVO_REC_NUMBER_SETTER(setNotAfterDate, kvoFldNotAfterDate)
KVO_REC_NUMBER_SETTER(setRevokationDate, kvoFldRevokationDate)
KVO_REC_NUMBER_SETTER(setRegistrationDate, kvoFldRegistrationDate)
KVO_REC_NUMBER_SETTER(setStatus, kvoFldStatus)
KVO_REC_NUMBER_SETTER(setRevokeReason, kvoFldRevokeReason)
KVO_REC_NUMBER_SETTER(setFlags, kvoFldFlags)
KVO_REC_TEXT_SETTER(setObjectBasePolicy, kvoFldAlgorithmID)
KVO_REC_TEXT_SETTER(setExternalUserID, kvoFldExternalUserID)
KVO_REC_TEXT_SETTER(setEDRPOUCode, kvoFldEDRPOUCode)
KVO_REC_NUMBER_SETTER(setObjectPofileID, kvoFldObjectPofileID)
KVO_REC_TEXT_SETTER(setDRFOUCode, kvoFldDRFOUCode)
KVO_REC_TEXT_SETTER(setPSPNumber, kvoFldPSPNumber)
KVO_REC_TEXT_SETTER(setTokenSerial, kvoFldTokenSerial)
KVO_REC_TEXT_SETTER(setLockPassword, kvoFldLockPassword)
KVO_REC_TEXT_SETTER(setCardID, kvoFldCardID)
KVO_REC_TEXT_SETTER(setTitle, kvoFldTitle)

uint32_t KvoRec_setUnzr(TKvo509ObjInfo* record, const char* text)
{
    // The used bit is not touched, so success returns 0, and emptying the text does not clear a
    // bit that is already set.
    return setText(record, kvoFldUnzr, text, false);
}

uint32_t KvoRec_setTelephoneNumber(TKvo509ObjInfo* record, const char* text)
{
    return setText(record, kvoFldTelephoneNumber, text, false);
}

void KvoRec_setSubjectKeyIDBin(TKvo509ObjInfo* record, const __Kvo_CDSTUBigNum* keyId)
{
    setKeyIdBin(record, kvoFldSubjectKeyID, keyId);
}

void KvoRec_setIssuerKeyIDBin(TKvo509ObjInfo* record, const __Kvo_CDSTUBigNum* keyId)
{
    setKeyIdBin(record, kvoFldIssuerKeyID, keyId);
}

uint32_t KvoRec_setUsedFieldsDef(TKvo509ObjInfo* record)
{
    if (record == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    std::uint8_t* r = bytesOf(record);
    // The mask is rebuilt from nothing, not merged with the old one. A field left out by the loop
    // loses its bit even if its setter had just set it: after KvoRec_setTitle, this call clears
    // the Title bit while the text stays. Call it before the setters of such fields.
    std::uint64_t mask = 0;
    for (int bit = 0; bit <= kvoFldTelephoneNumber; ++bit) {
        // IssuerEMail, the object bit and the fields from TokenSerial to Title are left out.
        if (bit == kvoFldIssuerEMail || bit == kvoFldObject ||
            (bit >= kvoFldTokenSerial && bit <= kvoFldTitle)) {
            continue;
        }
        // Bit numbers without a table entry are passed over, so gaps in the numbering do no harm
        // here.
        const RecordField* f = recordField(bit);
        if (f != nullptr && fieldUsed(r, *f)) {
            mask |= kvoFieldBit(bit);
        }
    }
    storeMask(r, mask);
    // Only the low half is returned; bits from 32 up must be read from the record itself.
    return static_cast<std::uint32_t>(mask);
}

TKvo509ObjInfo* KvoRec_Clear(TKvo509ObjInfo* record)
{
    if (record == nullptr) {
        return nullptr;
    }
    std::uint8_t* r = bytesOf(record);
    // The caller must own at least KVO_REC_CLIENT_SIZE writable bytes, since the old size word is
    // not consulted.
    std::memset(r, 0, KVO_REC_CLIENT_SIZE);
    // The size is written after the wipe, which would otherwise zero it; recordTooSmall refuses a
    // record whose size word is below this value.
    kvo::bytes::storeLe32(r + kvo::pkiapi::kOffSize, KVO_REC_CLIENT_SIZE);
    return record;
}

} // extern "C"

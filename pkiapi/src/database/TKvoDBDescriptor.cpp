// The certificate database record: field access by bit, the mask, comparison and filter matching,
// wildcard clean-up and upper-casing, revocation and locking, the owned DER block, the row ID and
// the conversions between the client and module forms.
#include <pkiapi/TKvoDBDescriptor.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <openssl/crypto.h>

#include <algbridge/algbridge.h>
#include <baselib/byte_order.h>
#include <baselib/journal.h>
#include <baselib/text_codepage.h>
#include <baselib/wildcard_mask.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>

#include "db_fields_impl.h"

using kvo::pkiapi::FieldCompare;
using kvo::pkiapi::FieldMatch;
using kvo::pkiapi::kOwnerFields;
using kvo::pkiapi::logFieldSet;
using kvo::pkiapi::RecordField;
using kvo::pkiapi::recordField;
using kvo::pkiapi::recordFieldByMask;
using kvo::pkiapi::recordFields;

namespace {

// Keeps one database record as a packed block of bytes and reaches its fields through a table
// giving each one's offset, width, kind and mask bit. Data enters from a client or module form,
// which is checked and has its texts terminated, or through the setters, and leaves through the
// two conversions. UsedFields tells which fields count, so setters, comparison and matching all
// depend on it. The DER block and the row ID are kept beside the client form: the block has a
// single owner and is not copied with the record, and the row ID is computed when it is still 0.
std::uint64_t loadLe64(const std::uint8_t* p)
{
    // The upper half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. Bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
    return kvo::bytes::loadLe32(p) | (std::uint64_t{kvo::bytes::loadLe32(p + 4)} << 32);
}

void storeLe64(std::uint8_t* p, std::uint64_t v)
{
    kvo::bytes::storeLe32(p, static_cast<std::uint32_t>(v));
    kvo::bytes::storeLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// A text field's length: up to its NUL, never past the width less one (a client's or a module's
// record may arrive unterminated).
std::size_t textLength(const std::uint8_t* rec, const RecordField& f)
{
    // In a field of 64 bytes without a NUL the length is 63, which always leaves room for a
    // terminator.
    return strnlen(reinterpret_cast<const char*>(rec + f.offset), f.width - 1u);
}

TCString textOf(const std::uint8_t* rec, const RecordField& f)
{
    // The length is passed explicitly because the field itself may lack a NUL.
    TCString out;
    out.setString(reinterpret_cast<const char*>(rec + f.offset), static_cast<unsigned>(textLength(rec, f)));
    return out;
}

std::int32_t numberOf(const std::uint8_t* rec, const RecordField& f)
{
    // The stored bits are taken as signed, so FF FF FF FF reads as -1.
    return static_cast<std::int32_t>(kvo::bytes::loadLe32(rec + f.offset));
}

// strcmp and memcmp promise only the sign of their result, so it is reduced to -1, 0 or 1 here and
// callers can rely on those values.
int signOf(long long v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The order in which matchFields tests the filter's fields.
constexpr int kMatchOrder[] = {
    kvoFldFlags,
    kvoFldStatus,
    kvoFldRevokeReason,
    kvoFldObjectPofileID,
    kvoFldExternalUserID,
    kvoFldSubjectCommonName,
    kvoFldSubjectOrganizationName,
    kvoFldSubjectOrganizationalUnitName,
    kvoFldSubjectUID,
    kvoFldIssuerCommonName,
    kvoFldIssuerOrganizationName,
    kvoFldIssuerOrganizationalUnitName,
    kvoFldIssuerSerialNumber,
    kvoFldSubjectEMail,
    kvoFldIssuerEMail,
    kvoFldSerialNumber,
    kvoFldIssuerUID,
    kvoFldSubjectKeyID,
    kvoFldIssuerKeyID,
    kvoFldNotBeforeDate,
    kvoFldNotAfterDate,
    kvoFldRevokationDate,
    kvoFldRegistrationDate,
    kvoFldAlgorithmID,
    kvoFldEDRPOUCode,
    kvoFldDRFOUCode,
    kvoFldPSPNumber,
    kvoFldTokenSerial,
};

} // namespace

TKvoDBDescriptor::TKvoDBDescriptor()
{
    std::memset(raw(), 0, KVO_REC_CLIENT_SIZE);
    // Set after the zeroing, which covers the size word as well. The record states the module size
    // from the start; toClientForm() writes the smaller client size into its output.
    Size = KVO_REC_MODULE_SIZE;
}

TKvoDBDescriptor::TKvoDBDescriptor(int objectClass) : TKvoDBDescriptor()
{
    ObjectClass = objectClass;
}

// Makes a record that only names the source's object by class and key ID, with the status if asked
// for. Neither the DER block nor the row ID is taken over, and a null source gives an empty
// record.
TKvoDBDescriptor::TKvoDBDescriptor(TKvoDBDescriptor* source, bool withStatus) : TKvoDBDescriptor()
{
    if (source != nullptr) {
        ObjectClass = source->ObjectClass;
        setSubjectKeyID(source->getStrValue(kvoFieldBit(kvoFldSubjectKeyID)));
        if (withStatus) {
            setStatus(source->Status);
        }
    }
}

TKvoDBDescriptor::TKvoDBDescriptor(const TKvoDBDescriptor& other) : TKvoDBDescriptor()
{
    // The delegated constructor has already made an empty record without a DER block, so the copy
    // ends up without one even when the source holds one.
    copyFrom(&other);
}

TKvoDBDescriptor& TKvoDBDescriptor::operator=(const TKvoDBDescriptor& other)
{
    if (this != &other) {
        copyFrom(&other);
    }
    return *this;
}

TKvoDBDescriptor::~TKvoDBDescriptor()
{
    freeBlob();
}

void TKvoDBDescriptor::clear()
{
    freeBlob();
    std::memset(raw(), 0, KVO_REC_CLIENT_SIZE);
    rowID_ = 0;
    // The size word lies inside the bytes just zeroed, so it has to be written again or the record
    // would no longer state its size.
    Size = sizeOfThis();
}

void TKvoDBDescriptor::copyFrom(const TKvoDBDescriptor* source)
{
    if (source == nullptr || source == this) {
        return;
    }
    // The DER block stays with its owner: a copy that took the reference would free it twice.
    const bool holdsDer = der_ != nullptr;
    std::memcpy(raw(), source->raw(), KVO_REC_CLIENT_SIZE);
    // The copied mask speaks of the source's DER block, so that one bit is set again from the
    // block held here. If the source has a block and this record has none, the bit ends up clear.
    UsedFields = (UsedFields & ~kvoFieldBit(kvoFldObject)) | (holdsDer ? kvoFieldBit(kvoFldObject) : 0);
    rowID_ = source->rowID_;
    Size = sizeOfThis();
}

// ---- forms -----------------------------------------------------------------------------------

void TKvoDBDescriptor::toClientForm(TKvo509ObjInfo& out) const
{
    auto* dst = reinterpret_cast<std::uint8_t*>(&out);
    std::memcpy(dst, raw(), KVO_REC_CLIENT_SIZE);
    // The record's own size word states the larger module form, so the copy gets the size the
    // client's structure really has.
    kvo::bytes::storeLe32(dst + kvo::pkiapi::kOffSize, KVO_REC_CLIENT_SIZE);
}

// The output borrows the DER block by address: it stays valid only while this descriptor lives and
// its block is neither replaced nor freed.
void TKvoDBDescriptor::toModuleForm(TKvo509ObjInfoEx& out) const
{
    auto* dst = reinterpret_cast<std::uint8_t*>(&out);
    std::memcpy(dst, raw(), KVO_REC_CLIENT_SIZE);
    kvo::bytes::storeLe32(dst + kvo::pkiapi::kOffSize, KVO_REC_MODULE_SIZE);
    storeLe64(dst + offsetof(TKvo509ObjInfoEx, DerAddress), reinterpret_cast<std::uintptr_t>(der_));
    // Without a block both address and length are 0, so the module is never given a length that
    // has no data behind it.
    kvo::bytes::storeLe32(dst + offsetof(TKvo509ObjInfoEx, DerLength), der_ != nullptr ? derLength_ : 0);
    kvo::bytes::storeLe32(dst + offsetof(TKvo509ObjInfoEx, Reserved), 0);
    storeLe64(dst + offsetof(TKvo509ObjInfoEx, RowID), rowID_);
}

// Takes over a client's record. A null source or a size word that is too small returns false
// before anything here has changed; on success the former DER block is gone.
bool TKvoDBDescriptor::fromClientForm(const TKvo509ObjInfo* source)
{
    if (source == nullptr) {
        return false;
    }
    const auto* src = reinterpret_cast<const std::uint8_t*>(source);
    // Only a smaller size is refused. A module record states a larger one and passes too, which
    // lets fromModuleForm() use this method for its first part.
    if (kvo::bytes::loadLe32(src + kvo::pkiapi::kOffSize) < KVO_REC_CLIENT_SIZE) {
        return false;
    }
    freeBlob();
    std::memcpy(raw(), src, KVO_REC_CLIENT_SIZE);
    int count = 0;
    const RecordField* fields = recordFields(count);
    for (int i = 0; i < count; ++i) {
        if (fields[i].text) {
            // Everything from the first NUL on is zero, so equal texts give equal record bytes.
            std::uint8_t* p = raw() + fields[i].offset;
            const std::size_t n = textLength(raw(), fields[i]);
            // The length is at most the width less one, so at least one byte is cleared and each
            // text ends in a NUL.
            std::memset(p + n, 0, fields[i].width - n);
        }
    }
    // Bits that name no record field are dropped, and so is the DER bit, because this form brings
    // no block with it.
    UsedFields &= kvo::pkiapi::kRecordBitsMask & ~kvoFieldBit(kvoFldObject);
    // The client form has no row ID; 0 makes initRowID() compute one.
    rowID_ = 0;
    Size = sizeOfThis();
    return true;
}

bool TKvoDBDescriptor::fromModuleForm(const TKvo509ObjInfoEx* source)
{
    if (source == nullptr || !fromClientForm(&source->Info)) {
        return false;
    }
    // Must follow fromClientForm(), which sets the row ID to 0. The DER address and length in the
    // source are not taken over.
    rowID_ = loadLe64(reinterpret_cast<const std::uint8_t*>(source) + offsetof(TKvo509ObjInfoEx, RowID));
    return true;
}

// ---- setters ---------------------------------------------------------------------------------

void TKvoDBDescriptor::setStrValue(int field, const char* text)
{
    const RecordField* f = recordField(field);
    // A field number that is unknown or belongs to a numeric field is ignored without a report.
    if (f == nullptr || !f->text) {
        return;
    }
    std::uint8_t* p = raw() + f->offset;
    const std::size_t n = text != nullptr ? strnlen(text, f->width - 1u) : 0;
    // The whole width is cleared first, so nothing of a longer former text remains behind the new
    // one. For the same reason text must not point into this field: it would be wiped before it is
    // copied.
    std::memset(p, 0, f->width);
    if (n > 0) {
        std::memcpy(p, text, n);
        UsedFields |= kvoFieldBit(field);
    } else {
        // A null or empty text counts as no value, so the field leaves the mask.
        UsedFields &= ~kvoFieldBit(field);
    }
}

void TKvoDBDescriptor::setLongValue(int field, std::int32_t value)
{
    const RecordField* f = recordField(field);
    if (f == nullptr || f->text) {
        return;
    }
    kvo::bytes::storeLe32(raw() + f->offset, static_cast<std::uint32_t>(value));
    // Zero stands for "no value" here. A field that should count although it is 0 needs its bit
    // set separately, as setStrFlgValue() does.
    if (value != 0) {
        UsedFields |= kvoFieldBit(field);
    } else {
        UsedFields &= ~kvoFieldBit(field);
    }
}

void TKvoDBDescriptor::setRegistrationDate(std::int32_t v)
{
    // A date of 0 is replaced by the current time, so this setter cannot be used to empty the
    // field.
    setLongValue(kvoFldRegistrationDate, v != 0 ? v : static_cast<std::int32_t>(std::time(nullptr)));
}

// ---- mask ------------------------------------------------------------------------------------

std::uint32_t TKvoDBDescriptor::setUsedFields(std::uint32_t bits, bool reset)
{
    // With reset the given bits replace the mask, otherwise they are added. The return value is
    // the argument, not the resulting mask.
    if (reset) {
        UsedFields = 0;
    }
    UsedFields |= bits;
    return bits;
}

std::uint32_t TKvoDBDescriptor::setupUsedFields()
{
    // The DER bit follows the block actually held; the other bits are derived from the field
    // contents below.
    std::uint64_t mask = der_ != nullptr ? kvoFieldBit(kvoFldObject) : 0;
    int count = 0;
    const RecordField* fields = recordFields(count);
    for (int i = 0; i < count; ++i) {
        const RecordField& f = fields[i];
        // A text counts when it is not empty and a number when it is not 0, the same rule as in
        // the setters. A bit set by hand for a zero field is therefore lost in this pass.
        const bool used = f.text ? textLength(raw(), f) > 0 : numberOf(raw(), f) != 0;
        if (used) {
            mask |= kvoFieldBit(f.bit);
        }
    }
    // The full 64-bit mask is stored, while the return value carries only its lower 32 bits.
    UsedFields = mask;
    return static_cast<std::uint32_t>(mask);
}

// ---- access by bit ---------------------------------------------------------------------------

TCString TKvoDBDescriptor::getStrValue(std::uint64_t bit) const
{
    const RecordField* f = recordFieldByMask(bit);
    // A mask that names no field gives an empty text, which a caller cannot tell from an empty
    // text field.
    if (f == nullptr) {
        return TCString();
    }
    if (f->text) {
        return textOf(raw(), *f);
    }
    return TCString(static_cast<int>(numberOf(raw(), *f)), 10);
}

bool TKvoDBDescriptor::setStrFlgValue(const char* text, std::uint64_t bit)
{
    const RecordField* f = recordFieldByMask(bit);
    if (f == nullptr) {
        return false;
    }
    if (f->text) {
        setStrValue(f->bit, text);
    } else {
        TCString t(text != nullptr ? text : "");
        int value = 0;
        // A number that reads neither as decimal nor as "0x" hexadecimal is refused whole.
        if (!t.asInt(value, 0, 0)) {
            return false;
        }
        setLongValue(f->bit, value);
    }
    // Set again on purpose after the setters: they clear the bit for "0" or an empty text, while
    // here the field was named by the caller and has to count, for instance as a filter condition
    // of 0.
    UsedFields |= bit;
    return true;
}

void TKvoDBDescriptor::setLongFlgValue(std::int32_t value, std::uint64_t fields)
{
    int count = 0;
    const RecordField* all = recordFields(count);
    for (int i = 0; i < count; ++i) {
        // Text fields named in the mask are skipped. A value of 0 clears the bits of the numbers
        // it is written to, as in setLongValue().
        if (!all[i].text && (fields & kvoFieldBit(all[i].bit)) != 0) {
            setLongValue(all[i].bit, value);
        }
    }
}

// ---- update, compare, match --------------------------------------------------------------------

void TKvoDBDescriptor::updateFrom(const TKvoDBDescriptor& source, std::uint64_t fields)
{
    // An own class is kept; only a record without one takes the source's.
    if (ObjectClass == 0) {
        ObjectClass = source.ObjectClass;
    }
    // A mask of 0 means all fields the source marks as used. With an explicit mask a named field
    // is copied even when it is empty in the source, and that empties it here.
    if (fields == 0) {
        fields = source.UsedFields;
    }
    int count = 0;
    const RecordField* all = recordFields(count);
    for (int i = 0; i < count; ++i) {
        const RecordField& f = all[i];
        if ((fields & kvoFieldBit(f.bit)) == 0) {
            continue;
        }
        if (f.text) {
            // textOf() gives a separate copy, as setStrValue() needs: it clears the field before
            // it reads the text.
            setStrValue(f.bit, textOf(source.raw(), f));
        } else {
            setLongValue(f.bit, numberOf(source.raw(), f));
        }
    }
}

// Describes the issuer in this record: the issuer's own subject fields become the issuer fields
// here. The bits in fields name the subject side, so the subject key ID's bit is what fills the
// issuer key ID.
void TKvoDBDescriptor::assignIssuer(const TKvoDBDescriptor& issuer, std::uint64_t fields)
{
    if (fields == 0) {
        fields = issuer.UsedFields;
    }
    static constexpr int kPairs[][2] = {
        {kvoFldSubjectCommonName, kvoFldIssuerCommonName},
        {kvoFldSubjectOrganizationName, kvoFldIssuerOrganizationName},
        {kvoFldSubjectOrganizationalUnitName, kvoFldIssuerOrganizationalUnitName},
        {kvoFldSubjectUID, kvoFldIssuerUID},
        {kvoFldSubjectKeyID, kvoFldIssuerKeyID},
    };
    for (const auto& pair : kPairs) {
        if ((fields & kvoFieldBit(pair[0])) != 0) {
            setStrValue(pair[1], issuer.getStrValue(kvoFieldBit(pair[0])));
        }
    }
}

int TKvoDBDescriptor::compare(const TKvoDBDescriptor* other, std::uint64_t field) const
{
    if (other == nullptr) {
        return 1;
    }
    const RecordField* f = recordFieldByMask(field);
    // A mask that names no single field compares the module forms byte by byte, up to the size the
    // other record states or the structure's size, whichever is smaller. Zero then means those
    // bytes are the same.
    if (f == nullptr) {
        TKvo509ObjInfoEx mine{};
        TKvo509ObjInfoEx theirs{};
        toModuleForm(mine);
        other->toModuleForm(theirs);
        const std::size_t n = std::min<std::size_t>(other->Size, sizeof(TKvo509ObjInfoEx));
        return signOf(std::memcmp(&mine, &theirs, n));
    }
    switch (f->compare) {
    case FieldCompare::noCase:
        return rStrICmp(textOf(raw(), *f), textOf(other->raw(), *f), false);
    case FieldCompare::exact:
        return signOf(std::strcmp(textOf(raw(), *f), textOf(other->raw(), *f)));
    case FieldCompare::number:
        break;
    }
    // The subtraction is done in 64 bits: 2147483647 compared with -1 gives 2147483648 and so 1,
    // where 32 bits would overflow.
    return signOf(static_cast<long long>(numberOf(raw(), *f)) - numberOf(other->raw(), *f));
}

// Compares only the fields the other record marks as used, in the order of their bits, and returns
// the first difference. Because the other's mask decides, swapping the two records may compare
// different fields.
int TKvoDBDescriptor::compareVs(const TKvoDBDescriptor* other) const
{
    if (other == nullptr) {
        return 1;
    }
    for (int bit = 0; bit <= kvoFldTelephoneNumber; ++bit) {
        if (bit == kvoFldObject || (other->UsedFields & kvoFieldBit(bit)) == 0) {
            continue;
        }
        const int r = compare(other, kvoFieldBit(bit));
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

bool TKvoDBDescriptor::matchFields(const TKvo509ObjInfo* filter, bool ignoreCase) const
{
    // No filter matches every record, and so does a filter whose mask is empty.
    if (filter == nullptr) {
        return true;
    }
    const auto* flt = reinterpret_cast<const std::uint8_t*>(filter);
    const std::uint64_t mask = loadLe64(flt + kvo::pkiapi::kOffUsedFields);
    for (const int bit : kMatchOrder) {
        if ((mask & kvoFieldBit(bit)) == 0) {
            continue;
        }
        // The table entry is used without a null test, so every field listed in kMatchOrder must
        // have one. A filter bit for a field outside that list has no effect.
        const RecordField& f = *recordField(bit);
        bool ok = true;
        switch (f.match) {
        case FieldMatch::allBits: {
            const std::uint32_t want = static_cast<std::uint32_t>(numberOf(flt, f));
            // The record may have more bits than the filter asks for: a filter of 5 accepts 7 but
            // not 4, and a filter of 0 accepts everything.
            ok = (static_cast<std::uint32_t>(numberOf(raw(), f)) & want) == want;
            break;
        }
        case FieldMatch::equal:
            ok = numberOf(raw(), f) == numberOf(flt, f);
            break;
        case FieldMatch::mask: {
            const TCString text = textOf(raw(), f);
            const TCString pattern = textOf(flt, f);
            // The filter's text is the pattern and the record's text is what it is tried on.
            ok = ignoreCase ? containsMaskIC(text, pattern) : containsMask(text, pattern);
            break;
        }
        case FieldMatch::none:
            break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

void TKvoDBDescriptor::removeDumbMasks()
{
    int count = 0;
    const RecordField* all = recordFields(count);
    for (int i = 0; i < count; ++i) {
        const RecordField& f = all[i];
        if (!f.text || !f.upper) {
            continue;
        }
        TCString text = textOf(raw(), f);
        // A lone "*", with or without spaces around it, would accept any text, so the field is
        // emptied and leaves the mask. The trimming is done on a copy to keep the text for the
        // next step.
        if (TCString(text).trim() == "*") {
            setStrValue(f.bit, "");
            continue;
        }
        if (f.colons && text.str_chr(':') >= 0) {
            TCString packed;
            for (unsigned k = 0; k < text.length(); ++k) {
                if (text[k] != ':') {
                    packed += TCString(text[k]);
                }
            }
            // A number written with colons is packed and left open at its end: "AB:CD:01" becomes
            // "ABCD01*". Texts without a colon do not get the added mask.
            packed += "*";
            setStrValue(f.bit, packed);
        }
    }
}

void TKvoDBDescriptor::toUpperCase()
{
    int count = 0;
    const RecordField* all = recordFields(count);
    for (int i = 0; i < count; ++i) {
        if (all[i].text && all[i].upper) {
            // The field stays terminated: case mapping in code page 1251 keeps the length.
            char buffer[KVO_REC_TEXT_LONG] = {};
            // At most the width less one is copied into the zeroed buffer, so the text is
            // terminated for strUpper(). The buffer must stay at least as wide as the widest field
            // marked for upper-casing.
            std::memcpy(buffer, raw() + all[i].offset, textLength(raw(), all[i]));
            strUpper(buffer);
            std::memcpy(raw() + all[i].offset, buffer, textLength(raw(), all[i]));
        }
    }
}

// ---- DER block -------------------------------------------------------------------------------

bool TKvoDBDescriptor::setObject(void* der, std::uint32_t length, bool copy)
{
    // The former block goes first, whatever happens next: after a false return the record holds no
    // DER. The pointer given must therefore not be the block already held.
    freeBlob();
    if (der == nullptr) {
        return false;
    }
    if (copy) {
        // One byte is requested for length 0, so that a null result can only mean that memory ran
        // out.
        auto* block = static_cast<std::uint8_t*>(OPENSSL_malloc(length > 0 ? length : 1));
        if (block == nullptr) {
            return false;
        }
        std::memcpy(block, der, length);
        der_ = block;
    } else {
        // Ownership passes to this record, so the block must come from OPENSSL_malloc: freeBlob()
        // returns it with OPENSSL_free.
        der_ = static_cast<std::uint8_t*>(der);
    }
    derLength_ = length;
    UsedFields |= kvoFieldBit(kvoFldObject);
    return true;
}

void TKvoDBDescriptor::freeBlob()
{
    // OPENSSL_free accepts null, so this can be called with no block held. Pointer, length and
    // mask bit are reset together to keep them in agreement.
    OPENSSL_free(der_);
    der_ = nullptr;
    derLength_ = 0;
    UsedFields &= ~kvoFieldBit(kvoFldObject);
}

// ---- row ID, status, revocation ------------------------------------------------------------------

void TKvoDBDescriptor::initRowID()
{
    // An ID that came with a module record is kept; only a missing one is computed.
    if (rowID_ != 0) {
        return;
    }
    // The 72 bytes are 8 for the class and 64 for the key ID text, with zeros after a shorter one.
    // The result depends on nothing else, so the same class and key ID always give the same row
    // ID.
    std::uint8_t block[72] = {};
    storeLe64(block, static_cast<std::uint64_t>(static_cast<std::int64_t>(ObjectClass)));
    const RecordField& skid = *recordField(kvoFldSubjectKeyID);
    std::memcpy(block + 8, raw() + skid.offset, textLength(raw(), skid));
    std::uint8_t mac[8] = {};
    Kvo_makeImit(block, 9, block + 8, mac);
    rowID_ = loadLe64(mac);
}

void TKvoDBDescriptor::lock(bool on)
{
    // Only the lock mark changes; the other status bits stay, so unlocking brings back the status
    // that was there before.
    Status = on ? (Status | kKvoStatusLockMark) : (Status & ~kKvoStatusLockMark);
}

// Applies a reason to the record in memory and returns false when it changes nothing. The final
// reasons replace the whole status, while a hold only adds the lock mark to it and its removal
// takes the mark away, so the state underneath survives a hold.
bool TKvoDBDescriptor::doRevoke(int reason, std::int32_t date)
{
    std::int32_t status = Status;
    switch (reason) {
    case kvoRrUnspecified:
    case kvoRrKeyCompromise:
    case kvoRrCACompromise:
    case kvoRrAffiliationChanged:
    case kvoRrSuperseded:
    case kvoRrCessationOfOperation:
    case kvoRrPrivilegeWithdrawn:
        // Repeating the same reason leaves the first revocation date in place; a different reason
        // replaces both the date and the reason.
        if (Status == kKvoStatusCertRevoked && RevokeReason == reason) {
            return false;
        }
        status = kKvoStatusCertRevoked;
        setRevokationDate(date);
        setRevokeReason(reason);
        break;
    case kvoRrCertificateHold:
        if (isLocked()) {
            return false;
        }
        status |= kKvoStatusLockMark;
        break;
    case kvoRrRemoveFromCRL:
        // Only a held record can be released; for others the call reports no change.
        if (!isLocked()) {
            return false;
        }
        status &= ~kKvoStatusLockMark;
        setRevokeReason(kvoRrNone);
        break;
    default:
        return false;
    }
    setStatus(status);
    return true;
}

// ---- texts ---------------------------------------------------------------------------------------

TCString TKvoDBDescriptor::strDateTime(std::int32_t time, bool withTime)
{
    TCString out;
    // Time 0 means no date and gives an empty text instead of the start of the epoch.
    if (time != 0) {
        if (withTime) {
            out.assignDateTime(time);
        } else {
            out.assignDate(time);
        }
    }
    return out;
}

TCString TKvoDBDescriptor::getRevReasonStr() const
{
    // The status must equal the revoked value exactly; with any other value a stored reason is not
    // shown.
    if (Status != kKvoStatusCertRevoked) {
        return TCString();
    }
    const char* text = getRevokedReason(RevokeReason);
    return TCString(text != nullptr ? text : "");
}

TCString TKvoDBDescriptor::statusText() const
{
    const char* text = getXStatusText(static_cast<unsigned>(Status));
    // The lookup may find no text for a status, and null becomes an empty string so that callers
    // need no test.
    return TCString(text != nullptr ? text : "");
}

TCString TKvoDBDescriptor::clCaption() const
{
    const char* text = getKvoCaption(ObjectClass, false);
    return TCString(text != nullptr ? text : "");
}

TCString TKvoDBDescriptor::clGi_Caption() const
{
    const char* text = getKvoGI_caption(ObjectClass);
    return TCString(text != nullptr ? text : "");
}

bool TKvoDBDescriptor::isNoDelivered(const char* email) const
{
    const TCString issuerEMail = getStrValue(kvoFieldBit(kvoFldIssuerEMail));
    // A stored issuer e-mail settles the question with false unless flag 0x800 is set. With the
    // flag, or with no stored e-mail, a null argument gives true, and otherwise the given address
    // has to equal the stored one, ignoring case.
    if ((Flags & 0x800) == 0 && !issuerEMail.isEmpty()) {
        return false;
    }
    return email == nullptr || rStrICmp(issuerEMail, email, false) == 0;
}

void TKvoDBDescriptor::assignDBRecByFlags(TKvoDBDescriptor* target, std::uint64_t fields) const
{
    if (target == nullptr) {
        return;
    }
    for (const int bit : kOwnerFields) {
        const std::uint64_t b = kvoFieldBit(bit);
        // The key ID is never copied, since it is what the target record is known by. A field must
        // be both asked for and used here, so an empty one does not wipe the target's value,
        // unlike in updateFrom().
        if (bit == kvoFldSubjectKeyID || (fields & b) == 0 || (UsedFields & b) == 0) {
            continue;
        }
        const TCString value = textOf(raw(), *recordField(bit));
        target->setStrValue(bit, value);
        logFieldSet(bit, value.c_str());
    }
}

// The certificate database record with its operations: filling from a PKI object, copying and
// updating fields, comparing, matching against a filter record, revoking and locking, holding the
// object's DER, and the conversions between the client and the module forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include <baselib/TCString.h>
#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/export.h>

class TKvo509;
class TKvo509Base;

/// Used bits of the record's fields (bit numbers of the 64-bit used-field mask).
enum TKvoDBField : int {
    kvoFldSubjectCommonName = 0,
    kvoFldSubjectOrganizationName = 1,
    kvoFldSubjectOrganizationalUnitName = 2,
    kvoFldSubjectUID = 3,
    kvoFldIssuerCommonName = 4,
    kvoFldIssuerOrganizationName = 5,
    kvoFldIssuerOrganizationalUnitName = 6,
    kvoFldIssuerSerialNumber = 7,
    kvoFldSubjectEMail = 8,
    kvoFldIssuerEMail = 9,
    kvoFldSerialNumber = 10,
    kvoFldIssuerUID = 11,
    kvoFldSubjectKeyID = 12,
    kvoFldIssuerKeyID = 13,
    kvoFldNotBeforeDate = 14,
    kvoFldNotAfterDate = 15,
    kvoFldRevokationDate = 16,
    kvoFldRegistrationDate = 17,
    kvoFldStatus = 18,
    kvoFldRevokeReason = 19,
    kvoFldFlags = 20,
    kvoFldAlgorithmID = 21,
    kvoFldExternalUserID = 22,
    kvoFldEDRPOUCode = 23,
    kvoFldObjectPofileID = 24,
    kvoFldDRFOUCode = 25,
    kvoFldObject = 26,
    kvoFldPSPNumber = 27,
    kvoFldTokenSerial = 28,
    kvoFldLockPassword = 29,
    kvoFldCardID = 30,
    kvoFldTitle = 31,
    kvoFldUnzr = 32,
    kvoFldTelephoneNumber = 33,
};

/// The mask bit of a field.
constexpr std::uint64_t kvoFieldBit(int field)
{
    return std::uint64_t{1} << field;
}

/// Status values the record operations use.
constexpr std::int32_t kKvoStatusCertValid = 0x2002;
constexpr std::int32_t kKvoStatusCertRevoked = 0x2005;
/// The lock mark inside Status; not part of the state.
constexpr std::int32_t kKvoStatusLockMark = 0x100;

/// A record owned by the process (the module form in memory). Copies never share a DER block: a
/// copy's DER reference is left empty. Not locked: one thread at a time.
class PKIAPI_API TKvoDBDescriptor : public TKvo509ObjInfo
{
public:
    /// All fields zero, size word the module size.
    TKvoDBDescriptor();
    explicit TKvoDBDescriptor(int objectClass);
    /// An empty record with the source's class and SubjectKeyID, and its Status when withStatus.
    TKvoDBDescriptor(TKvoDBDescriptor* source, bool withStatus);
    /// An empty record, then copyFrom.
    TKvoDBDescriptor(const TKvoDBDescriptor& other);
    TKvoDBDescriptor& operator=(const TKvoDBDescriptor& other);
    /// Releases the DER block the record owns.
    virtual ~TKvoDBDescriptor();

    /// Copies every selected field (all bits but 26; 0: the source's mask) through its setter;
    /// takes the source's class when this one has none.
    virtual void updateFrom(const TKvoDBDescriptor& source, std::uint64_t fields);
    /// The issuer's subject names, UID and key ID (bits 0, 1, 2, 3, 12 of fields; 0: the issuer's
    /// mask) become this record's issuer fields.
    virtual void assignIssuer(const TKvoDBDescriptor& issuer, std::uint64_t fields);
    /// Copies the record fields and the row ID; the DER reference is not copied (this record keeps
    /// and goes on owning its own block, if any).
    virtual void copyFrom(const TKvoDBDescriptor* source);
    /// One field compared as its kind says (text ignoring case, byte text, signed difference); for
    /// 0 or an unknown bit, the two records' module forms byte by byte over the other's size.
    virtual int compare(const TKvoDBDescriptor* other, std::uint64_t field) const;
    /// Fills the fields chosen by fields from the object; one debug line per field (LockPassword's
    /// value is never written).
    virtual void assignObjectByFlags(TKvo509Base* object, std::uint64_t fields);

    /// All record bytes zero and size word the module size; an owned DER block is released.
    virtual void clear();

    // ---- conversions between forms ---------------------------------------------------------
    /// The client form (2409 bytes, size word 2409).
    void toClientForm(TKvo509ObjInfo& out) const;
    /// The module form: the DER address and length when the record holds DER, else 0.
    void toModuleForm(TKvo509ObjInfoEx& out) const;
    /// Takes the 2409 record bytes of a client (whose size word must be at least 2409) or of a
    /// module record; texts are cut to their width less one, bits 34-63 and bit 26 cleared, the row
    /// ID taken as given (0 from a client). A DER reference of the source is never taken or read.
    /// False, nothing changed, for a null source or a short size word.
    bool fromClientForm(const TKvo509ObjInfo* source);
    bool fromModuleForm(const TKvo509ObjInfoEx* source);

    // ---- setters: texts cut to their width less one; the used bit follows the value --------
    void setSubjectCommonName(const char* text) { setStrValue(kvoFldSubjectCommonName, text); }
    void setSubjectOrganizationName(const char* text) { setStrValue(kvoFldSubjectOrganizationName, text); }
    void setSubjectOrganizationalUnitName(const char* text)
    {
        setStrValue(kvoFldSubjectOrganizationalUnitName, text);
    }
    void setSubjectUID(const char* text) { setStrValue(kvoFldSubjectUID, text); }
    void setIssuerCommonName(const char* text) { setStrValue(kvoFldIssuerCommonName, text); }
    void setIssuerOrganizationName(const char* text) { setStrValue(kvoFldIssuerOrganizationName, text); }
    void setIssuerOrganizationalUnitName(const char* text)
    {
        setStrValue(kvoFldIssuerOrganizationalUnitName, text);
    }
    void setIssuerSerialNumber(const char* text) { setStrValue(kvoFldIssuerSerialNumber, text); }
    void setSubjectEMail(const char* text) { setStrValue(kvoFldSubjectEMail, text); }
    void setIssuerEMail(const char* text) { setStrValue(kvoFldIssuerEMail, text); }
    void setSerialNumber(const char* text) { setStrValue(kvoFldSerialNumber, text); }
    void setIssuerUID(const char* text) { setStrValue(kvoFldIssuerUID, text); }
    void setSubjectKeyID(const char* text) { setStrValue(kvoFldSubjectKeyID, text); }
    void setIssuerKeyID(const char* text) { setStrValue(kvoFldIssuerKeyID, text); }
    void setAlgorithmID(const char* text) { setStrValue(kvoFldAlgorithmID, text); }
    void setExternalUserID(const char* text) { setStrValue(kvoFldExternalUserID, text); }
    void setEDRPOUCode(const char* text) { setStrValue(kvoFldEDRPOUCode, text); }
    void setDRFOUCode(const char* text) { setStrValue(kvoFldDRFOUCode, text); }
    void setPSPNumber(const char* text) { setStrValue(kvoFldPSPNumber, text); }
    void setTokenSerial(const char* text) { setStrValue(kvoFldTokenSerial, text); }
    void setLockPassword(const char* text) { setStrValue(kvoFldLockPassword, text); }
    void setCardID(const char* text) { setStrValue(kvoFldCardID, text); }
    void setTitle(const char* text) { setStrValue(kvoFldTitle, text); }
    void setUnzr(const char* text) { setStrValue(kvoFldUnzr, text); }
    void setTelephoneNumber(const char* text) { setStrValue(kvoFldTelephoneNumber, text); }
    void setNotBeforeDate(std::int32_t v) { setLongValue(kvoFldNotBeforeDate, v); }
    void setNotAfterDate(std::int32_t v) { setLongValue(kvoFldNotAfterDate, v); }
    void setRevokationDate(std::int32_t v) { setLongValue(kvoFldRevokationDate, v); }
    /// 0 stores the current time.
    void setRegistrationDate(std::int32_t v);
    void setRevokeReason(std::int32_t v) { setLongValue(kvoFldRevokeReason, v); }
    void setObjectPofileID(std::int32_t v) { setLongValue(kvoFldObjectPofileID, v); }
    void setFlags(std::int32_t v) { setLongValue(kvoFldFlags, v); }
    void setStatus(std::int32_t v) { setLongValue(kvoFldStatus, v); }

    /// The general setters by field bit number; an unknown field or one of the other kind is
    /// passed over.
    void setStrValue(int field, const char* text);
    void setLongValue(int field, std::int32_t value);

    // ---- mask ------------------------------------------------------------------------------
    /// reset: the mask becomes 0 first; then bits is added to its low word. Returns bits.
    std::uint32_t setUsedFields(std::uint32_t bits, bool reset);
    /// Recomputes the mask from the values (bit 26 while DER is held); returns its low word.
    std::uint32_t setupUsedFields();

    // ---- access by one field bit -----------------------------------------------------------
    /// The field as text (numbers in decimal); "" for an unknown bit.
    TCString getStrValue(std::uint64_t bit) const;
    /// A text field takes the text; a number field the decimal (or "0x" hexadecimal) number. The
    /// bit is then set even for an empty value. False, nothing stored, for an unknown bit or a
    /// number text that does not read.
    bool setStrFlgValue(const char* text, std::uint64_t bit);
    /// Stores value into every number field whose bit is in fields.
    void setLongFlgValue(std::int32_t value, std::uint64_t fields);

    // ---- filling from objects --------------------------------------------------------------
    /// Fills the whole record from the object (registrationDate 0: now; status 0: the object's
    /// default; flags ORed with the object's; issuer: the issuing certificate when known) and takes
    /// over its DER.
    void assignObject(TKvo509Base* object, std::int32_t registrationDate, std::int32_t status,
                      std::int32_t flags, TKvo509* issuer);
    /// Copies into target the owner fields of the object list (SubjectKeyID excepted) whose bits
    /// are in fields and in this record's mask.
    void assignDBRecByFlags(TKvoDBDescriptor* target, std::uint64_t fields) const;
    /// assignObject (start of the local day, default status) then matchFields.
    bool matchObject(TKvo509Base* object, const TKvo509ObjInfo* filter, bool ignoreCase);

    // ---- comparing and matching --------------------------------------------------------------
    /// compare over each field used by the other record, bit 0 to 33 (26 excepted); the first
    /// difference, else 0.
    int compareVs(const TKvoDBDescriptor* other) const;
    /// Whether every test the filter's mask selects holds (texts as wildcard masks "*", "?").
    bool matchFields(const TKvo509ObjInfo* filter, bool ignoreCase) const;
    /// Empties wildcard-only texts ("*" between blanks) with their bits; removes ':' from the four
    /// hexadecimal fields and appends "*" so they search as a prefix.
    void removeDumbMasks();
    /// Upper-cases the text fields that search by mask (code page 1251 rules).
    void toUpperCase();

    // ---- DER block ---------------------------------------------------------------------------
    /// Releases the block held so far; copy: a new block with the bytes, else takes over der
    /// (which must come from the OpenSSL allocator). Sets bit 26. False when a copy cannot be made.
    bool setObject(void* der, std::uint32_t length, bool copy);
    void freeBlob();
    const std::uint8_t* objectDER() const { return der_; }
    std::uint32_t objectLength() const { return derLength_; }

    // ---- row ID, status, revocation ----------------------------------------------------------
    /// When the row ID is 0: the GOST 28147 MAC of the class (signed 64-bit) and SubjectKeyID
    /// padded to 64 bytes, keyed by the first 32 padded bytes.
    void initRowID();
    std::uint64_t rowID() const { return rowID_; }
    void setRowID(std::uint64_t id) { rowID_ = id; }
    std::int32_t getStatus() const { return Status & ~kKvoStatusLockMark; }
    bool isLocked() const { return (Status & kKvoStatusLockMark) != 0; }
    /// Sets or clears the lock mark; the mask is not touched.
    void lock(bool on);
    /// Revokes (reasons 0-5, 9), puts on hold (6) or releases a hold (8); false when nothing
    /// changes or for another reason.
    bool doRevoke(int reason, std::int32_t date);

    // ---- texts --------------------------------------------------------------------------------
    static TCString strDateTime(std::int32_t time, bool withTime);
    TCString regDate(bool withTime) const { return strDateTime(RegistrationDate, withTime); }
    TCString nbDate(bool withTime) const { return strDateTime(NotBeforeDate, withTime); }
    TCString naDate(bool withTime) const { return strDateTime(NotAfterDate, withTime); }
    TCString revDate(bool withTime) const { return strDateTime(RevokationDate, withTime); }
    TCString getRevReasonStr() const;
    TCString statusText() const;
    TCString clCaption() const;
    TCString clGi_Caption() const;
    /// Bit 0x800 of Flags, or no IssuerEMail; with email, IssuerEMail must also equal it (no case).
    bool isNoDelivered(const char* email) const;

protected:
    std::uint8_t* raw() { return reinterpret_cast<std::uint8_t*>(static_cast<TKvo509ObjInfo*>(this)); }
    const std::uint8_t* raw() const
    {
        return reinterpret_cast<const std::uint8_t*>(static_cast<const TKvo509ObjInfo*>(this));
    }
    /// The size word this object's class carries.
    virtual std::uint32_t sizeOfThis() const { return KVO_REC_MODULE_SIZE; }

private:
    std::uint8_t* der_ = nullptr;
    std::uint32_t derLength_ = 0;
    std::uint64_t rowID_ = 0;
};

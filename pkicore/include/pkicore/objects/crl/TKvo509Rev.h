// One entry of a certificate revocation list (serial, revocation date, reason, invalidity date,
// the revoked key's identifier), the free functions over raw OpenSSL entries and the reason texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <pkicore/objects/asn1/TCASN1Base.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1Time.h>

class TKvo509;
class x509v3ext;
class TX509v3ExtList;

/// CRLReason codes and the two pseudo codes of the system.
enum TKvoRevReason : int {
    kvoRrUndefined = -2, ///< the state could not be found out
    kvoRrNone = -1,      ///< not listed, or listed without a reason
    kvoRrUnspecified = 0,
    kvoRrKeyCompromise = 1,
    kvoRrCACompromise = 2,
    kvoRrAffiliationChanged = 3,
    kvoRrSuperseded = 4,
    kvoRrCessationOfOperation = 5,
    kvoRrCertificateHold = 6,
    kvoRrRemoveFromCRL = 8,
    kvoRrPrivilegeWithdrawn = 9,
};

/// One revoked entry (object class 10) over an owned X509_REVOKED, with the owner's common name
/// and a cached revocation identifier. Not safe for concurrent use.
class PKICORE_API TKvo509Rev : public TCASN1Base
{
public:
    /// A new empty entry.
    TKvo509Rev();
    /// A duplicate of entry (no entry for null).
    explicit TKvo509Rev(const X509_REVOKED* entry);
    /// A new entry with that serial and revocation date.
    TKvo509Rev(const TCASN1Integer& serial, const TCASN1Time& date);
    /// The entry of a certificate: date 0 is now (seconds since 1970), invalidityDate 0 is date;
    /// the reason code is added unless reason is -1, the invalidity date always; the owner is the
    /// certificate's common name. A null certificate gives an entry without serial.
    TKvo509Rev(const TKvo509* cert, int reason, long date, long invalidityDate);
    TKvo509Rev(const TKvo509Rev& other);
    TKvo509Rev& operator=(const TKvo509Rev& other);
    ~TKvo509Rev() override;

    /// Equal serial numbers and equal revocation dates; reason and extensions are not compared.
    bool operator==(const TKvo509Rev& other) const;
    bool operator!=(const TKvo509Rev& other) const { return !(*this == other); }

    /// Frees the held entry; holds a duplicate of entry (dup true) or entry itself (ownership
    /// passes).
    void set(X509_REVOKED* entry, bool dup);
    /// dup: a duplicate the caller frees with X509_REVOKED_free; else the held entry (may be null).
    X509_REVOKED* get(bool dup) const;

    TCASN1Integer getSerial() const;
    /// False without an entry or when memory cannot be had.
    bool setSerial(const TCASN1Integer& serial);
    /// The held serial itself (null without an entry).
    const ASN1_INTEGER* getSerialNum() const;
    /// "%02X" of each content byte of the serial; empty without one.
    TCString getSerialStr() const;
    /// A copy of the revocation date (now when there is no entry).
    TCASN1Time getDate() const;
    bool setDate(long t);
    /// The date in its UTC form (UTCTime for 1950 to 2049).
    bool setDate(const TCASN1Time& t);
    /// out receives the invalidity date; false when the entry has none.
    bool getInvalidityDate(TCASN1Time& out) const;
    /// Adds the invalidity date; false when the entry has one already or it cannot be added.
    bool setInvalidityDate(const TCASN1Time& t);
    /// The reason code; -1 without an entry or without a reason code.
    int getReason() const;
    /// Adds the reason code; false for -1 (nothing added), when the entry has one already, or
    /// when it cannot be added.
    bool setReason(int reason);
    /// out given: the identifier's bytes copied into out, which is returned. out null: a new
    /// decoded identifier the caller frees. Null when the entry has none.
    ASN1_OCTET_STRING* getSubjectKeyID(ASN1_OCTET_STRING* out) const;
    /// Upper-case hexadecimal of the identifier; empty when absent.
    TCString getSubjectKeyIDStr() const;
    /// Adds the identifier; false for null, when present already, or when it cannot be added.
    bool setSubjectKeyID(ASN1_OCTET_STRING* id);
    /// Deletes the subject key identifier extension; true when one was deleted.
    bool removeSKID_ext();
    /// The entry has a basic constraints extension.
    bool isCA() const;
    /// Appends a copy of the extension; false when the entry or the extension is missing.
    bool addExtension(const x509v3ext* ext);
    /// Appends copies of the list's extensions in order; returns the list's count.
    int addExtensions(TX509v3ExtList& list);
    /// The owner's common name.
    TCString& commonName() { return owner_; }

    /// The revocation identifier of serial, date and reason, computed once and kept; 0 without an
    /// entry.
    std::uint64_t id();
    /// out = id(); true when it is not 0.
    bool getRevokeID(std::uint64_t& out);
    /// id() in upper-case hexadecimal without leading zeros; empty for 0.
    TCString getRevokeIDStr();

    /// Appends the HTML view (owner row, serial and dates table, extensions); the flag is unused.
    TCString& getView(TCString& out, bool unused) const;
    /// out becomes five lines: serial, date, reason text, invalidity date or "-", "+"/"-" for CA.
    TCString& getDescription(TCString& out) const;
    /// One line: serial, reason text and date.
    TCString shortDescr() const;

    int _do_i2d(unsigned char* out) override;
    /// Frees the held entry and decodes a new one; the position after the decoded bytes, or null
    /// when nothing was decoded (the object then holds no entry).
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;

private:
    X509_REVOKED* entry_ = nullptr;
    TCString owner_;
    std::uint64_t id_ = 0;
};

/// The reason code of a raw entry; -1 when it has none. entry must not be null.
PKICORE_API int getRevRevokeReason(X509_REVOKED* entry);
/// The revocation date in seconds (local: the local wall-clock count); 0 for null.
PKICORE_API long getRevokationDate(X509_REVOKED* entry, bool local);
/// The invalidity date in seconds; 0 for null or when the entry has none.
PKICORE_API long getInvalidityDate(X509_REVOKED* entry, bool local);
/// The subject key identifier as upper-case hexadecimal with a terminating zero into out, which
/// holds size bytes; true when it was there and fitted. Otherwise out becomes empty (when size
/// is positive) and false is returned.
PKICORE_API bool getRevokedSKID(X509_REVOKED* entry, char* out, std::size_t size);
/// The record identifier of a raw entry (as TKvo509Rev::id, not cached); 0 for null.
PKICORE_API std::uint64_t getRevRecID(X509_REVOKED* entry);
/// The text of a reason code (code page 1251, static).
PKICORE_API const char* getRevokedReason(int reason);

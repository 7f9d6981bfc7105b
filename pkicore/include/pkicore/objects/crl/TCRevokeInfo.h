// Revocation records: one CRL entry as a fixed-size plain record (serial text, reason, dates,
// record identifier) and the sorted vector that keeps one record per serial.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <baselib/TCVector.h>
#include <pkicore/export.h>

class TKvo509Rev;

/// One CRL entry in plain form, stored by value in vectors.
struct PKICORE_API TCRevokeInfo
{
    /// Characters of the serial text and of the record identifier text (each with a terminating zero).
    static constexpr int kSerialChars = 40;
    static constexpr int kRecIdChars = 16;

    /// Upper-case hexadecimal of the serial's content bytes ("%02X" per byte). A serial longer
    /// than 20 bytes does not fit: its text keeps the first 23 characters, then '~' and the 16
    /// hexadecimal digits of its serial key (mapSerialNmber), so two long serials that share a
    /// beginning never become one record.
    char serial[kSerialChars + 1];
    /// CRLReason code, 0 when the entry has none (never negative).
    std::int32_t reason;
    /// Revocation date, local wall-clock seconds.
    std::int32_t revocationDate;
    /// Invalidity date, UTC seconds; 0 when absent.
    std::int32_t invalidityDate;
    /// getRevRecID of the entry, upper-case hexadecimal without leading zeros; empty when not computed.
    char recId[kRecIdChars + 1];

    /// A cleared record.
    TCRevokeInfo() { clear(); }
    /// clear, then every field from the entry.
    explicit TCRevokeInfo(X509_REVOKED* rev) { set(rev); }
    explicit TCRevokeInfo(const TKvo509Rev& rev);

    /// Empties both texts and zeroes reason and dates.
    void clear();
    /// clear, then every field from the entry (a null entry leaves the record cleared).
    void set(X509_REVOKED* rev);
    void set(const TKvo509Rev* rev);
    /// Serial, reason and dates without clearing first; the record identifier is left as it is.
    void simpleSet(X509_REVOKED* rev);
    /// The serial field from the content bytes of a serial (the rule of `serial`).
    void setSerial(const ASN1_INTEGER* serial);
};

/// Writes the serial text of the n content bytes into out (room for kSerialChars + 1), by the rule
/// of TCRevokeInfo::serial.
PKICORE_API void revokeSerialText(const unsigned char* bytes, int n, char* out);

/// Records sorted by serial text (plain byte order), one per serial; grows by 256 records.
class PKICORE_API TCRevokeVector : public TCSortedVector
{
public:
    /// An empty vector with room for limit records.
    explicit TCRevokeVector(int limit);

    TCRevokeInfo* at(int index) const { return static_cast<TCRevokeInfo*>(TCSortedVector::at(index)); }
    /// The record of the serial text, or null. A text longer than the serial field is the full
    /// hexadecimal of a long serial and is reduced the way such serials are stored; a text that is
    /// not hexadecimal then finds nothing.
    TCRevokeInfo* find(const char* serialText);
    /// The record's reason, -1 when the serial has no record.
    int getLastReason(const char* serialText);
};

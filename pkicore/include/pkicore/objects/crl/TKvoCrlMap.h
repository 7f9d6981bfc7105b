// The CRL map: each serial's latest revocation state for one issuer, keyed by a 64-bit serial key,
// built from a base CRL with its delta and brought up to date with the entries added since.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <baselib/TCCriticalSection.h>
#include <baselib/TCSortedCollection.h>
#include <baselib/TCString.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TKvo509Name.h>

class TCASN1Integer;
class TKvo509Rev;
class TKvoCrl;

/// The 64-bit key of a serial number: a serial of at most 8 content bytes is its value (negated
/// for a negative INTEGER); a longer one is the 8-byte GOST 28147 MAC of its content bytes under
/// the built-in default key, read little-endian (each serial on its own). 0 for null or when the
/// MAC cannot be computed.
PKICORE_API std::uint64_t mapSerialNmber(const ASN1_INTEGER* serial);
/// The same for the n content bytes of a positive serial.
PKICORE_API std::uint64_t mapSerialBytes(const unsigned char* bytes, int n);

/// One serial's latest state in the map.
struct PKICORE_API TKvo509RevInfo
{
    std::uint64_t serialKey;     ///< mapSerialNmber of the serial
    std::int32_t reason;         ///< reason code, 0 when the entry has none
    std::int32_t revocationDate; ///< local wall-clock seconds
    std::int32_t invalidityDate; ///< local wall-clock seconds, 0 when absent

    TKvo509RevInfo() { clear(); }
    explicit TKvo509RevInfo(X509_REVOKED* rev) { set(rev); }
    explicit TKvo509RevInfo(const TKvo509Rev& rev);
    void clear();
    /// clear, then every field from the entry (a null entry leaves the record cleared).
    void set(X509_REVOKED* rev);
    void set(const TKvo509Rev* rev);
};

/// Sorted by serial key, one record per key, owning its records. The map's lock guards records
/// and counters; lookups take it. Lock order: map, then base CRL, then delta CRL.
class PKICORE_API TKvoCrlMap : public TCSortedCollection<TKvo509RevInfo>
{
public:
    TKvoCrlMap();
    ~TKvoCrlMap() override;
    TKvoCrlMap(const TKvoCrlMap&) = delete;
    TKvoCrlMap& operator=(const TKvoCrlMap&) = delete;

    /// Unsigned comparison of two serial keys: -1, 0, 1.
    int compare(void* keyA, void* keyB) override;
    void* keyOf(void* item) override;
    /// The general search's result (the key's record or its insertion point), found by a halving
    /// over the records without a virtual call per step.
    bool search(void* key, int& index) override;

    /// Enter and leave the map's lock; lock returns 0.
    int lock();
    void unlock();
    /// Under the lock: releases every record, both counters 0 (key ID and issuer stay).
    void clean();

    /// Takes a whole base CRL with its attached delta: every serial's newest entry. The old records
    /// are released under the map's lock. 0.
    KvoStatus assign(const TKvoCrl& crl);
    /// Brings the map up to date with the entries the base CRL (and its delta) gained since the last
    /// take. 0xC0800047 for a delta CRL (logged) or a CRL of another issuer (map unchanged); 0.
    KvoStatus update(const TKvoCrl& crl);
    /// Takes the entries from combined index `from` on; later entries win. 0.
    KvoStatus updateDowm(const TKvoCrl& crl, int from);

    /// Under the lock, the record of the key or null. The record stays owned by the map and is
    /// valid until the map next changes.
    TKvo509RevInfo* bySerial(std::uint64_t key);
    TKvo509RevInfo* bySerial(const ASN1_INTEGER* serial);
    TKvo509RevInfo* bySerial(const TCASN1Integer& serial);

    /// The record's reason, with the record copied into out when given; -1 when the key is absent.
    /// The text form holds the key as hexadecimal; -2 when it does not parse.
    int getLastReason(std::uint64_t key, TKvo509RevInfo* out = nullptr);
    int getLastReason(const ASN1_INTEGER* serial, TKvo509RevInfo* out = nullptr);
    int getLastReason(const TCASN1Integer& serial, TKvo509RevInfo* out = nullptr);
    int getLastReason(const TCString& keyText, TKvo509RevInfo* out = nullptr);

    /// Whether an entry with newReason may follow the serial's current state (the CRL's reason
    /// rule); current (out, optional) receives getLastReason. For a key text that does not parse,
    /// current receives -2 and the result is false.
    bool isCompartibleReason(std::uint64_t key, long newReason, long* current = nullptr);
    bool isCompartibleReason(const ASN1_INTEGER* serial, long newReason, long* current = nullptr);
    bool isCompartibleReason(const TCASN1Integer& serial, long newReason, long* current = nullptr);
    bool isCompartibleReason(const TCString& keyText, long newReason, long* current = nullptr);

    const TCASN1OctetString& keyID() const { return keyID_; }
    const TKvo509Name& issuer() const { return issuer_; }
    int lastNumRevoked() const { return lastNumRevoked_; }
    int crlNumber() const { return crlNumber_; }

private:
    TCASN1OctetString keyID_;
    TCCriticalSection lock_;
    int lastNumRevoked_ = 0;
    int crlNumber_ = 0;
    TKvo509Name issuer_;
};

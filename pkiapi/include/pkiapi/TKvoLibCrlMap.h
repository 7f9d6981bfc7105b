// Revocation map of one CRL issuer: each serial's latest revocation entry with its hold count,
// sorted by serial text and built from a base CRL with its delta.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <vector>

#include <openssl/types.h>

#include <baselib/TCCriticalSection.h>
#include <baselib/TCSortedCollection.h>
#include <baselib/TCString.h>
#include <pkiapi/export.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/crl/TCRevokeInfo.h>

class TKvoCrl;

/// One serial's latest revocation entry and how often the serial was put on hold (reason 6).
/// Unlike the revocation record it extends, its revocation date is the instant (UTC seconds), as
/// the database record's dates and the entry's invalidity date are.
struct PKIAPI_API TKvo509LibRevInfo : public TCRevokeInfo
{
    /// 1 when the entry was made from a hold, plus one for every further hold entry met.
    std::int32_t holdCount = 0;

    TKvo509LibRevInfo() = default;
    /// The entry's fields, the revocation date as UTC seconds; a hold count of 1 for a hold entry.
    explicit TKvo509LibRevInfo(X509_REVOKED* rev);
};

/// The revocation map of one issuer, ordered by serial text (byte order, one entry per serial).
/// A reader-writer lock guards the entries and the counters: clearing, loading and extending
/// take it alone, lookups share it, so a lookup never meets an insertion half done. Loading and
/// extending read the CRL's entries (under the CRL's own lock) into sorted records before they
/// take it, so in time and memory they grow with the number of entries, and lookups answer from
/// the old records meanwhile. A second lock keeps writers one after the other for their whole
/// run; it is taken first, then the CRL's, then the reader-writer lock.
class PKIAPI_API TKvoLibCrlMap : public TCSortedCollection<TKvo509LibRevInfo>
{
public:
    TKvoLibCrlMap();
    ~TKvoLibCrlMap() override;
    TKvoLibCrlMap(const TKvoLibCrlMap&) = delete;
    TKvoLibCrlMap& operator=(const TKvoLibCrlMap&) = delete;

    void* keyOf(void* item) override;
    int compare(void* keyA, void* keyB) override;
    /// A halving over the entries' serial texts without a virtual call per step.
    bool search(void* key, int& index) override;

    /// Frees every entry; last update, entry count and CRL number 0. The issuer key stays.
    void clear();
    /// Rebuilds the map from crl (base and attached delta together): the issuer key of the CRL
    /// becomes the map's, each serial takes its latest entry, every hold entry of a serial adds
    /// one to its hold count.
    void loadBase(TKvoCrl& crl);
    /// Takes the CRL's entries from combined index first on, in order: a new serial is inserted,
    /// a known one takes the later entry, a hold adds one to its hold count. The CRL number
    /// becomes the greater of base and delta.
    void addEntries(TKvoCrl& crl, int first);
    /// loadBase when the CRL's issuer key differs from the map's; otherwise addEntries for the
    /// entries the CRL gained since the map last took it.
    void update(TKvoCrl& crl);

    /// The entry of the serial text, or null. The entry stays owned by the map and is valid only
    /// until the map next changes: a caller that may meet a concurrent refresh uses lookup.
    TKvo509LibRevInfo* find(const char* serialText);
    /// The entry's reason with a copy of the entry in *copy (when given); -1 when the serial is
    /// not in the map. Safe beside a concurrent load.
    int lookup(const char* serialText, TKvo509LibRevInfo* copy);

    /// The issuer key ID as upper-case hexadecimal text.
    TCString keyIdText() const;
    TCASN1OctetString keyId() const;
    /// UTC seconds of the CRL's last update; entries taken; CRL number.
    std::int64_t lastUpdate() const;
    int entryCount() const;
    long crlNumber() const;

private:
    void clearLocked();
    /// Under the lock: the records become the items, in their order (sorted); the items held
    /// before are appended to old, unreleased. When no room can be had, throws and changes
    /// nothing.
    void placeItems(const std::vector<TKvo509LibRevInfo*>& records, std::vector<TKvo509LibRevInfo*>& old);

    std::int64_t lastUpdate_ = 0;
    TCASN1OctetString keyId_;
    mutable std::shared_mutex lock_;
    TCCriticalSection writeLock_;
    int entryCount_ = 0;
    long crlNumber_ = 0;
    TCString keyIdText_;
};

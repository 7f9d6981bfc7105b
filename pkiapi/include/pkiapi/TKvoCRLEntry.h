// Cache entry of one CRL issuer: the base CRL with its newest delta, the issuer certificate and
// the revocation map, read from the certificate database and verified.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <baselib/TCCriticalSection.h>
#include <baselib/TCString.h>
#include <pkiapi/TKvoLibCrlMap.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/x509/TKvo509.h>

/// The entry of one issuer. The object itself is the base CRL; it owns the delta CRL attached to
/// it. Loading and refreshing hold the entry's own lock, so a long read of one issuer's lists
/// keeps no other issuer waiting; two refreshes of one entry run one after the other. Readers
/// outside use the map's lookups and the issuer certificate, which a refresh never touches: new
/// lists are checked with a copy of it made at the first load. Once the entry is in the cache's
/// list, the issuer certificate is read and copied under the list's lock only
/// (TKvoLibCrlList::copyIssuer).
class PKIAPI_API TKvoCRLEntry : public TKvoCrl
{
public:
    /// Seconds an entry answers from memory before it asks the database again.
    static constexpr std::int64_t kRefreshSeconds = 20;

    TKvoCRLEntry();
    ~TKvoCRLEntry() override;
    TKvoCRLEntry(const TKvoCRLEntry&) = delete;
    TKvoCRLEntry& operator=(const TKvoCRLEntry&) = delete;

    /// Empties the map and the CRL, drops the delta and the issuer certificate's cached values;
    /// load time 0.
    void reset();
    /// First load: the base CRL (class 6) and the issuer certificate (class 2) stored under
    /// idText, the base verified with the certificate, then the delta; the map is built on
    /// success. A failure is journalled and returned: 0xC0800047 when the database holds no CRL
    /// under idText, other database and verification codes as they are; the entry is then not
    /// loaded (load time 0). For an entry no one else reads yet: it replaces the issuer
    /// certificate.
    KvoStatus loadFromDB(HKvoDB db, const char* idText);
    using TKvoCrl::verify;
    /// Checks crl's signature with the issuer certificate; a failure is journalled and returned.
    KvoStatus verify(TKvoCrl& crl);
    /// Reads the delta CRL stored under deltaIdText when the database holds one with a higher
    /// number than the attached delta: 0 when none is stored or nothing newer, 0x40800002 when a
    /// new verified delta was attached, else the failure (the attached delta stays as it was).
    KvoStatus loadDelta(HKvoDB db, const char* deltaIdText);
    /// Reads crl again when the number stored in its database record differs: 0 when it is the
    /// same, 0x40800002 when a new verified CRL replaced it, 0xC0800047 when the database has no
    /// CRL under idText (load time then 0), else the failure (crl stays as it was).
    KvoStatus refreshCrl(HKvoDB db, TKvoCrl& crl, const char* idText);
    /// Within 20 seconds of the last load or refresh, 0 at once. Otherwise the base and the delta
    /// are brought up to date from the database and the map follows: a new base rebuilds it, a
    /// new delta adds its new entries. 0, or the first failure (the entry keeps its data).
    KvoStatus refresh(HKvoDB db, const char* idText);

    TKvoLibCrlMap& map() { return map_; }
    /// The issuer certificate read with the base CRL.
    TKvo509& issuer() { return issuer_; }
    /// Clock seconds of the last successful load or refresh; 0 while not loaded.
    std::int64_t loadTime() const { return loadTime_.load(std::memory_order_relaxed); }

private:
    KvoStatus readCrl(HKvoDB db, const char* idText, TKvoCrl& into);

    TKvoLibCrlMap map_;
    std::atomic<std::int64_t> loadTime_{0};
    TKvo509 issuer_;
    std::unique_ptr<TKvoCrl> delta_;
    /// The issuer certificate again, for this entry's own signature checks.
    TKvo509 signer_;
    TCCriticalSection loadLock_;
};

// The process-wide CRL cache: one entry per CRL issuer, answering revocation questions about
// database records and certificate IDs, supplying issuer certificates and collecting CA chains.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <baselib/TCCollection.h>
#include <baselib/TCCriticalSection.h>
#include <baselib/TCFlags.h>
#include <baselib/TCString.h>
#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/TKvoCRLEntry.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_status.h>

class TCXCertsChain;
class TKvo509;

/// Flags of initCAsChain.
enum TKvoCAsChainFlag : unsigned {
    kvoCacOwnChain = 0x1,     ///< the given certificate's own chain
    kvoCacSameCAChains = 0x2, ///< the chains of issuers whose serialNumber has the certificate's CA prefix
    kvoCacSelfIssued = 0x4,   ///< every valid self-issued issuer
    kvoCacAllIssuers = 0x8,   ///< every valid issuer
};

/// One per process (instance()); entries are appended by the first question about an issuer and
/// live until the library unloads. The list's lock is held only to find, append and walk entries,
/// never across a database read or a parse: an issuer's first load builds its entry aside and
/// appends it finished, and a refresh runs under the entry's own lock, so questions about other
/// issuers go on meanwhile. A question about an issuer whose first load is under way waits for
/// that load and then answers from its entry: one entry, read once. Revocation lookups read the
/// issuer's map under its own shared lock. The entries' issuer certificates are read, changed
/// (their status, by initCAsChain) and copied only under the list's lock.
class PKIAPI_API TKvoLibCrlList : public TCCollection<TKvoCRLEntry>
{
public:
    TKvoLibCrlList();
    ~TKvoLibCrlList() override;
    TKvoLibCrlList(const TKvoLibCrlList&) = delete;
    TKvoLibCrlList& operator=(const TKvoLibCrlList&) = delete;

    /// The process's cache.
    static TKvoLibCrlList& instance();

    /// The entry whose map has the issuer key ID text keyIdText (hexadecimal, any letter case),
    /// or null. Entries are never removed, so the pointer stays valid.
    TKvoCRLEntry* findEntry(const char* keyIdText);
    /// Loads the entry of keyIdText on the first question (appended only when it loaded and holds
    /// the CRL of that key), else refreshes it. 0, or the load or refresh failure.
    KvoStatus getEntry(HKvoDB db, const char* keyIdText);
    /// The revocation answer for a database record (its IssuerKeyID and SerialNumber): 0 when not
    /// revoked (not listed, or released with reason 8); 0xC080002C when revoked or held, with
    /// answer filled when given; 0xC080002E for an issuer without entry; 0xC0800005 for a null
    /// record; else the failure of getEntry.
    KvoStatus checkRecord(HKvoDB db, const TKvo509ObjInfo* record, TKvoCrlStatusRec* answer);
    /// The same for the certificate stored under idText; a start certificate is answered by its
    /// issuer's state. 0xC080002E when the issuer key cannot be resolved.
    KvoStatus checkCertificate(HKvoDB db, const char* idText, TKvoCrlStatusRec* answer);
    /// The entry whose issuer certificate has the subject key ID keyId, or null. The entry's
    /// issuer certificate is shared: initCAsChain updates its status under the list's lock, so a
    /// caller that wants the certificate takes it with copyIssuer.
    TKvoCRLEntry* findIssuer(const TCASN1OctetString& keyId);
    /// A copy of the issuer certificate whose subject key ID is keyId into copy, made under the
    /// list's lock; false (copy untouched) when no entry has it or keyId is empty.
    bool copyIssuer(const TCASN1OctetString& keyId, TKvo509& copy);
    /// Adds CA certificates of the cache to chain by flags (TKvoCAsChainFlag); returns the chain's
    /// count. With no flag set only the given certificate's chain question is settled (nothing).
    int initCAsChain(TCXCertsChain* chain, const TCFlags<unsigned int>& flags, TKvo509* certificate);

private:
    struct FirstLoad;

    TKvoCRLEntry* findEntryLocked(const TCString& keyIdText);
    TKvoCRLEntry* findIssuerLocked(const TCASN1OctetString& keyId);
    KvoStatus loadEntry(HKvoDB db, const TCString& keyIdText, FirstLoad& load);
    KvoStatus answer(TKvoCRLEntry* entry, const char* serialText, TKvoCrlStatusRec* out);

    /// Guards the entries and the first loads under way.
    TCCriticalSection lock_;
    std::vector<std::shared_ptr<FirstLoad>> loads_;
};

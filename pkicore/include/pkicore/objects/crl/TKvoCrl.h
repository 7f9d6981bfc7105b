// Certificate revocation list (base or delta), a PKI object of class 6: pairing of a base CRL with
// its delta, numbering and issue, revocation state and reason rules, hold and release, files,
// verification, views and the diagnostic dump.
#pragma once

#include <cstdint>
#include <ctime>

#include <openssl/types.h>

#include <baselib/TCCriticalSection.h>
#include <baselib/TCString.h>
#include <baselib/TCVector.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/x509/TKvo509Base.h>

class TKvo509;
class TKvo509Csp;
class TKvo509Rev;
class TKvoCRLCacheBLOB;
class TCRevokeVector;
class TCStringList;
class x509v3ext;
struct TCRevokeInfo;

/// Whether an entry with newReason may follow a serial whose current reason is currentReason:
/// never the same reason again; nothing after a final revocation (0 to 5, 9); after no entry (-1)
/// or a release (8) anything but a release; after a hold (6) and any other code anything else.
PKICORE_API bool isCompartibleCrlReasons(int newReason, int currentReason);

/// An X.509 CRL held as an owned X509_CRL. A base CRL may have a newer delta CRL attached (not
/// owned); queries then answer for the pair, the delta first. Entries are kept in the order of
/// events and never sorted: a serial's state is that of its last entry. Each object has its own
/// re-entrant lock; lock() takes it and then the attached delta's (lock order base before delta).
/// The values filled on first use (issuer key ID, numbers, issuer name, delta points) are tested
/// and filled under that lock, once: threads may share a CRL and ask them at the same time, and a
/// reference handed out stays valid until the CRL itself is replaced or changed.
/// Pairings are kept consistent in both directions: destroying either object of a pair detaches
/// it from the other, and pairings that would form a cycle are refused.
///
/// The issuer-certificate pointer is not owned and never read by the CRL itself. A certificate
/// that links this CRL as the one it issued (TKvo509::setIssuedCrl) clears it again whenever it
/// lets go of the link; a pointer set by issuing or copied from another CRL is the caller's to
/// keep valid.
class PKICORE_API TKvoCrl : public TKvo509Base
{
    // The certificate side of the issued-CRL link keeps linkedIssuer_.
    friend class TKvo509;

public:
    /// An empty version-2 CRL with an empty entry list.
    TKvoCrl();
    /// Reads the file; on failure the object holds an empty version-2 CRL as the default
    /// constructor makes it. Not modified afterwards.
    explicit TKvoCrl(const TCString& fileName);
    TKvoCrl(const TKvoCrl& other);
    /// A duplicate of the other's CRL, its issuer-certificate pointer, file state, modified flag
    /// and caches; neither the delta pairing nor the cache buffer is copied. An issuer pointer that
    /// is a certificate's link to the other object is not taken: that certificate tells only the
    /// object it linked when it goes. A certificate linked to this object lets go of it.
    TKvoCrl& operator=(const TKvoCrl& other);
    /// Frees the CRL; detaches the attached delta and the base this object is attached to, and
    /// the certificate that linked it as its issued CRL.
    ~TKvoCrl() override;

    // ---- DER and object slots ----
    int _do_i2d(unsigned char* out) override;
    /// Replaces the CRL by the decoding (caches and file name dropped, not modified); the position
    /// after the decoded bytes, or null when nothing was decoded.
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    /// Reads the file as DER, else as PEM ("X509 CRL"); false when neither gives a CRL.
    bool read(const TCString& fileName) override;
    /// Writes DER or PEM, replacing the file whole (a failed write leaves an existing file as it
    /// was); false without a CRL or on failure.
    bool write(const TCString& fileName, bool pem) override;
    /// No CRL, or a CRL without extensions.
    bool empty() override;
    /// Frees the CRL (null afterwards); file size and time 0.
    void free() override;
    /// The base's clean, free, no file name, a new empty version-2 CRL, not modified. The number
    /// caches stay, so numbering continues.
    void clean() override;
    /// Appends the HTML view (issuer, dates, entry count, extensions); nothing when empty().
    TCString& getView(TCString& out, bool unused) override;
    /// The CRL issuer's name (cached).
    TKvo509Name* getSubject() const override;
    /// A new name object of the CRL issuer.
    TKvo509Name getIssuer() const override;
    /// 0xC0800023 when the certificate did not issue the CRL or lacks the CRL-signing key usage;
    /// else verify() with its public key. 0xC0800005 for a null certificate.
    int x509verify(TKvo509* cert) override;
    /// Signs with the context's default signing key (the key type chooses the digest). 0,
    /// 0xC0800025 without a context, 0xC0800020 when signing fails.
    int sign(TKvo509Csp* csp) override;
    /// issue() with the certificate's context, no next update, last update now.
    int x509Sign(TKvo509* cert) override;
    /// 0 when the signature verifies with key; 0xC0800019 without a key, 0xC0800007 without a
    /// CRL, else 0xC0800021.
    int verify(TVmEvpKey* key) override;
    /// A new object (owned by the caller) with a duplicate of the CRL, its file state and flag.
    TKvo509Base* duplicate() override;
    /// The issuer key ID (the key ID of a CRL is its issuer's).
    TCASN1OctetString getKeyID() override;
    /// An empty octet string.
    TCASN1OctetString getUserID() override;
    TCASN1OctetString getIssuerKeyID() override;
    /// A copy of the CRL number.
    TCASN1Integer getSerial() override;
    /// Hexadecimal issuer key ID; for a delta CRL reduced to its first half (64 characters or
    /// more).
    TCString getDBIDStr() override;

    // ---- holding ----
    /// Takes crl over (null allowed): caches dropped, an attached delta of another issuer detached.
    void set(X509_CRL* crl);
    /// dup false: the held CRL; dup true: a duplicate owned by the caller (null on failure).
    X509_CRL* get(bool dup);
    /// Drops the issuer key ID, CRL number and base CRL number caches and the cache buffer.
    void clearCaches();

    // ---- identity ----
    /// The issuer key ID cache, filled from the authority key identifier, else from the CRL's own
    /// subject key identifier.
    TCASN1OctetString& getIssuerKeyIDRef();
    /// "СОС", or "дельта-СОС" ("Дельта-СОС" with capital) for a delta CRL.
    TCString crlCapt(bool capital);
    /// Zero-fills buffer and copies as many leading signature bytes as fit; how many (0 without a
    /// CRL or for a non-positive size).
    int getSignBuf(void* buffer, int size);
    TCASN1Integer getVersion();

    // ---- numbers ----
    /// The CRL number cache (from the CRL number extension on first use).
    TCASN1Integer& crlNumber();
    long longNumber();
    /// The base CRL number cache (from the delta CRL indicator on first use); non-empty exactly
    /// for a delta CRL.
    TCASN1Integer& getBaseCrlNumber();
    bool isDelta();
    void setBaseCrlNumber(const TCASN1Integer& n);
    void setBaseCrlNumber(long n);
    /// The own number, or the attached delta's when greater.
    long getPrevCrlNumber();
    /// Without a delta the own number (not below 0); with one the greater of the two.
    long absCrlNumber();
    /// The attached delta's number; 0 without one.
    long deltaLongNumber();

    // ---- delta pairing ----
    /// Attaches delta (null detaches) and sets its base CRL number to this CRL's number. A delta
    /// attached elsewhere is moved here. False, nothing changed, for this object itself or for a
    /// delta whose own chain of deltas leads back to this object.
    bool assignDeltaCrl(TKvoCrl* delta);
    TKvoCrl* getDelta() const { return delta_; }
    /// The base this object is attached to as delta, or null.
    TKvoCrl* getBase() const { return base_; }
    /// A delta is attached and its number is greater than this CRL's.
    bool haseActualDelta();
    /// Moves every entry of the attached delta, in order, to the end of this list; false without a
    /// delta. Neither locks nor marks modified.
    bool copyDeltaElements();
    bool isLatestThan(const TKvoCrl* other);
    /// Null when the issuer key IDs differ; else the one with the later last update, other on a tie.
    TKvoCrl* whoIsLatest(TKvoCrl* other);

    // ---- times ----
    TCASN1Time getLastUpdate();
    TCASN1Time getNextUpdate();
    void setLastUpdate(const TCASN1Time& t);
    void setNextUpdate(const TCASN1Time& t);
    /// Removes the next-update field (the encoding is rebuilt).
    void clearNextUpdate();
    const ASN1_TIME* nextUpdate();
    bool isOrdered() { return nextUpdate() != nullptr; }
    /// Seconds (local wall-clock count with local); 0 without a next update.
    long getNextUpdateTime(bool local);
    /// True without a next update; time 0 is now (local seconds); false when the next update is
    /// before time; with withDelta a non-empty attached delta decides.
    bool isActual(long time, bool withDelta);
    /// False for 0 seconds or without a next update; else whether now + seconds reaches it.
    bool isSoonOrExpired(int seconds);

    // ---- entries ----
    int numRev();
    /// numRev() plus the delta's when an actual delta is attached.
    int totalRev();
    /// The raw entry at a combined index (own entries, then the delta's); null past the end. Owned
    /// by its CRL.
    X509_REVOKED* at(int index);
    /// A copy of own entry index (no entry outside the list).
    TKvo509Rev getRev(int index);
    /// The serial text of the entry at a combined index: "%02X" per byte up to 8 bytes, else the
    /// integer's hexadecimal text; empty past the end. Returns out.
    TCString& getSerialAt(TCString& out, int index);
    /// Appends a duplicate of the entry; marks modified. False only when it cannot be appended.
    bool addRev(const TKvo509Rev& rev);
    /// Appends a copy of the extension to the CRL; marks modified.
    bool addV3ext(const x509v3ext& ext);
    /// The last own index before from (from the end when from is negative) with that serial and,
    /// when reason is not negative, that reason; -1 when none.
    int getRevokedIndex(const TCASN1Integer& serial, int reason, int from);
    /// Removes the serial's last hold entry; true when there was one. Marks modified.
    bool unhold(const TCASN1Integer& serial);
    /// The first own index whose serial text equals serialHex, reason equals reason and date (local
    /// seconds) is not before since; -1 when none.
    int findRevoked(const char* serialHex, int reason, long since);
    /// The first own entry with the serial and (reason 0: any) reason into out; false when none.
    bool findRevoked(const TCASN1Integer& serial, TKvo509Rev& out, int reason);
    /// The serial's latest entry, the attached delta first: its reason (-1 without reason code or
    /// without entry). The entry (owned by its CRL) into *entry when given, null when none.
    int lastRevokedEntry(const TCASN1Integer& serial, X509_REVOKED** entry);
    /// The serial's current reason (delta first, then own entries from the last); info, when
    /// given, is filled from that entry. -1 when none.
    int getCurrentReason(const TCASN1Integer& serial, TCRevokeInfo* info);
    /// The same over the own entries only.
    int getLastReasonOld(const TCASN1Integer& serial, TCRevokeInfo* info);
    /// current (when given) receives the current reason; isCompartibleCrlReasons of the two.
    bool isCompartibleReasons(const TCASN1Integer& serial, int newReason, int* current);

    // ---- record vectors ----
    // Sorted vectors of TCRevokeInfo records, made with room for numRev() records, growth 8.
    /// The serial's own entries ordered by revocation date; of equal dates the first stays.
    TCSortedVector getCertVector(const TCASN1Integer& serial);
    /// Own entries ordered by serial text, date and reason; an equal record replaces the earlier.
    TCSortedVector getRITVector();
    /// Own entries that base (ordered as getRITVector) lacks, or holds with other reason and date.
    TCSortedVector getDeltaRITVector(const TCSortedVector& base);
    /// Own entries from the last into v where its serial is new (v keeps each serial's latest);
    /// v's count.
    int getLastReasonsVector(TCRevokeVector& v);
    /// Entries from combined index from on into v, later ones replacing earlier of a serial; each
    /// record identifier text appended to ids. v's count.
    int getRevokesInfo(TCRevokeVector& v, TCStringList& ids, int from);

    // ---- issue and checks ----
    /// Issues the CRL with the context's own certificate: 0xC0800025 without context, 0xC080002B
    /// without its certificate, 0xC080002D when it has expired, 0xC0800023 when it may not sign
    /// CRLs, 0xC0800020 when preparing or signing fails; else sign()'s result. nextUpdate 0: no
    /// next update; lastUpdate 0: now (seconds since 1970).
    int issue(TKvo509Csp* csp, long nextUpdate, long lastUpdate);
    /// Prepares the CRL for signing by issuer: times, issuer name, next number, extensions rebuilt.
    /// 0, or 0xC0800005 for a null issuer; 0xC0800020 when an extension cannot be made.
    int createCrl(TKvo509* issuer, long lastUpdate, long nextUpdate);
    /// Does nothing: entries are never sorted.
    void setDefOrder() {}

    // ---- files ----
    /// Sets the file name; remembers the file's size and time; false when its status cannot be read.
    bool updateFStat(const TCString& fileName);
    /// The remembered file changed (size or time); false without file name or status.
    bool fileModified();
    /// Reloads from the file through x509Load when fileModified(); true when that succeeds.
    bool fileUpdate(int (*callback)(TKvo509Base*, void*), void* user);
    /// The file name becomes the hexadecimal issuer key ID + ".crl", under folder when given.
    TCString autoFileName(const TCString& folder);
    const TCString& getFileName() const { return fileName_; }
    void setFileName(const TCString& name) { fileName_ = name; }
    bool modified() const { return modified_; }
    void setModified(bool m) { modified_ = m; }
    TKvoCRLCacheBLOB* blobRef() const { return blob_; }
    void setBlobRef(TKvoCRLCacheBLOB* blob) { blob_ = blob; }
    /// A cache buffer is set and holds this CRL's number.
    bool haseCachedBLOB();

    // ---- views and dump ----
    /// The full HTML page of the CRL and its entries, then the attached delta's; no lock.
    TCString& htmlView(TCString& out, bool compact);
    /// htmlView(.., false) written to the file (replaced whole); true when written.
    bool saveToHtml(const char* fileName);
    /// Appends the HTML of the CRL's extensions.
    TCString& printV3ext(TCString& out);
    /// Writes a text dump into a new file "crl_<hex seconds>.log" (a suffix "_<n>" when that name is
    /// taken) in folder; source, when given, is named first. True when the body was written.
    bool makeDump(const char* folder, const char* source);

    // ---- delta distribution points ----
    TCString& getHttpDCDP();
    TCString& getLdapDCDP();
    void setHttpDCDP(const char* uri) { httpDCDP_ = uri; }
    void setLdapDCDP(const char* uri) { ldapDCDP_ = uri; }
    /// Fills both points from the freshest-CRL extension when both are empty.
    void loadDCDP();

    // ---- locking ----
    /// This CRL's lock, then the attached delta's lock().
    void lock();
    /// The delta's unlock(), then this CRL's lock.
    void unlock();

private:
    void initEmpty();
    void detachDelta();
    bool writeFromCache(const TCString& fileName);
    X509_REVOKED* ownAt(int index);
    int ownLastIndex(const TCASN1Integer& serial, int reason, int from);
    void fillInfo(TCRevokeInfo* info, X509_REVOKED* entry);
    /// The issuer-certificate pointer becomes crt; a certificate linked to this CRL other than
    /// crt lets go of it.
    void takeIssuer(TKvo509* crt);

    X509_CRL* crl_ = nullptr;
    long fileSize_ = 0;
    std::time_t fileTime_ = 0;
    TCString fileName_;
    bool modified_ = false;
    mutable TCCriticalSection lock_;
    TKvoCRLCacheBLOB* blob_ = nullptr;
    TCASN1OctetString issuerKeyID_;
    TCASN1Integer crlNumber_;
    TCASN1Integer baseCrlNumber_;
    TKvoCrl* delta_ = nullptr;
    TKvoCrl* base_ = nullptr;
    // The certificate whose issued-CRL link is this object; it clears this when it lets go.
    TKvo509* linkedIssuer_ = nullptr;
    TCString httpDCDP_;
    TCString ldapDCDP_;
};

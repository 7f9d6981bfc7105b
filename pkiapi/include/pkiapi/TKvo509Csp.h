// Key-container context: one key container and the algorithm objects through which its keys are
// used; the keys through which the PKI objects sign, the container's own certificate, and where
// the certificates and requests made with those keys are kept.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <algbridge/algbridge_types.h>

#include <baselib/TCString.h>
#include <pkiapi/TCNSDstu4145.h>
#include <pkiapi/TCNSG28147Cipher.h>
#include <pkiapi/TCNSImitMaker.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCNSBasicCSP.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/dstu_records.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/ossl/dstu/TKvoEVP_MD.h>
#include <pkicore/ossl/dstu/TVmEvpKey.h>

class TCBaseDomainPars;
class TCBaseUserKeysContext;
class TCIdentifier;
class TCPrivateKey;
class TCSBaseKey;
class TCStringList;
class TCXCertsChain;
class TKvo509;
class TKvo509Base;
class TKvo509Req;
class TKvoCrl;
class TKvoP12Template;
class TKvoSign;

struct TVmNDefKeysChkInfo;

namespace kvo::pkiapi {
struct CspCalls;
}

/// The client-side context of one key container. Owns the container (made on first use) and the
/// algorithm objects; PKI objects keep a pointer to it (setCSP) and sign through it; they never
/// own it. Every change of keys or items saves the container unless an update bracket is open.
/// Not safe for concurrent use.
class PKIAPI_API TKvo509Csp : public TCNSBasicCSP
{
public:
    TKvo509Csp();
    /// As the default constructor, then copyFrom(other).
    TKvo509Csp(const TKvo509Csp& other);
    TKvo509Csp& operator=(const TKvo509Csp&) = delete;
    /// freeContainer, then the members in reverse order.
    ~TKvo509Csp() override;

    // ---- Virtual operations, in slot order after the base's.
    /// The other object must be a TKvo509Csp (else 0xC0800011); this context's container copies
    /// itself into the other's. Its status.
    KvoStatus duplicate(TCNSBasicCSP& other) override;
    /// Has the container's own certificate issue cert with validity from
    /// ajustCertNBDate(notBefore) to notAfter (UTC time_t). 0xC0800019 without an own certificate;
    /// otherwise the issuing status.
    virtual KvoStatus produceCertificate(TKvo509* cert, long notBefore, long notAfter);
    /// The CRL issued with this context (b = -1 passed as 0); the CRL's status.
    virtual KvoStatus issueCrl(TKvoCrl* crl, long a, long b);
    /// freeContainer, empties the caches, reset().
    virtual void clear();
    /// Returns 0 and does nothing.
    virtual KvoStatus addIssuersExtensions(TKvo509* cert);
    /// A new owning container made as a copy of the other context's; caches emptied; 0.
    virtual KvoStatus copyFrom(const TKvo509Csp& other);

    // ---- Container binding.
    /// The container, made (owning, bound to this context) on first use.
    TCBaseUserKeysContext* container();
    /// Frees the current container (when owned), takes ctx, empties the caches, binds it to this
    /// context and sets up its volatile parameters. 0.
    KvoStatus setContainer(TCBaseUserKeysContext* ctx);
    /// Deletes the container when it owns its objects, then forgets it.
    void freeContainer();
    /// Frees the held signing key and forgets what was derived from it: the key-ID and algorithm
    /// texts and a digest bound to it (initSign must then bind one again).
    void reset();
    /// True when there is no container or the container is empty.
    bool empty() const;
    /// The container's load; on success the container is bound to this context. The load status.
    KvoStatus open(const char* name, const char* password);
    /// open, a failure journalled under "Загрузка контейнера" with the name.
    KvoStatus load(const char* name, const char* password);
    /// updateCtx, then the container's clear; the update status.
    KvoStatus close();
    /// 0xC0800007 for an empty container; else saved under name.
    KvoStatus Kvo_SaveAs(const char* name);
    /// The container's password check and decipherment.
    KvoStatus passwordDecode(const char* password);
    /// The container's password change, saved; a failed save takes it back (the container stays
    /// under the password its file keeps).
    KvoStatus changePassword(const char* oldPassword, const char* newPassword);
    void beginUpdate();
    KvoStatus endUpdate(bool force);
    /// 0 while an update bracket is open; else the container's update (saves when modified and
    /// named).
    KvoStatus updateCtx();

    // ---- Objects (owned by the container; certificates bound to this context).
    /// The own active certificate, else the active key-agreement key's certificate; null when none.
    TKvo509* getSelfCrt();
    /// The own new certificate, else the new key-agreement key's certificate; null when none.
    TKvo509* getSelfNewCrt();
    /// The PKCS#10 request of the own request, else of the new key-agreement key's; null when none.
    TKvo509Req* getSelfReq();
    /// The root certificate; null when none.
    TKvo509* getRootCACrt();
    /// getSelfCrt, else getSelfNewCrt, else getSelfReq.
    TKvo509Base* getActiveX509Object();
    /// The DER of an own object by kind, the kinds of the client function Kvo_GetX509Object (1/2
    /// the own request as PKCS#10/signed request, 3 to 6 own, new, root and issuer certificates,
    /// 7/8 the key-agreement request as PKCS#10/signed request, 9/10 key-agreement certificates).
    /// buf (out) may be null to ask the length only; size (in/out, required): the room of buf,
    /// then the DER length. 0; 0xC0800005 for a null size; 0xC0800019 when the context has no
    /// such object (the signed form of a PKCS#10 request included); 0xC080000F for another kind;
    /// 0xC0800006, with *size set to the length needed, when the room is short.
    KvoStatus Kvo_GetX509Object(void* buf, unsigned* size, int kind);
    TCString commonName();
    TCString findKeyID();
    /// The key-ID text, cached.
    const TCString& keyIDStr();
    /// The algorithm text, cached.
    const TCString& algIDStr();
    uint64_t getUserID();
    int getProfileID();
    /// 0 for an empty container, else its UID.
    uint64_t getContainerId();
    /// Copies the active (false) or new (true) sign key's identifier; false when absent.
    bool getContainersDefKeyID(TCIdentifier* id, bool next);
    /// The same identifier as an octet string, empty when absent.
    TCASN1OctetString getContainersDefKeyID(bool next);
    /// The default signature parameters with their S-block; 0xC0800005 when missing or not DSTU.
    KvoStatus getSignParams(__Kvo_CDSTUDomainParamsSB* out);
    /// Parameters of the active sign key, else the new one, else null.
    TCBaseDomainPars* getSignPars();
    uint32_t targetSignAlgorithm();
    uint32_t algorithmSignFlags();
    /// Public keys as number records; 0xC0800019 when the key or its public key is absent.
    KvoStatus getSignPublicKey(__Kvo_CDSTUBigNum* out);
    KvoStatus getNextSignKey(__Kvo_CDSTUBigNum* out);
    KvoStatus velmarGetActiveEncodeKey(__Kvo_CDSTUBigNum* out);
    KvoStatus velmarGetNextEncodeKey(__Kvo_CDSTUBigNum* out);
    KvoStatus velmarGet_DHPubKey(__Kvo_CDSTUBigNum* out);
    /// A new key object (freed by the caller) of key; null for a null key, one without public
    /// key, or a failed build.
    EVP_PKEY* velmarGetEVP_Key(TCPrivateKey* key);
    /// velmarGetEVP_Key of the active (false) or new (true) signing key.
    EVP_PKEY* velmarGetEVP_SignKey(bool next);
    /// The same for the active or new key-agreement key.
    EVP_PKEY* velmarGetEVP_EncodeKey(bool next);
    /// holder (the context's own when null) takes velmarGetEVP_SignKey(next); returns it.
    TVmEvpKey* getDefSignKey(TVmEvpKey* holder, bool next);
    /// holder (the context's own when null) takes velmarGetEVP_EncodeKey(next); returns it.
    TVmEvpKey* getDefEncodeKey(TVmEvpKey* holder, bool next);
    /// holder (the context's own when null) takes the private key whose key ID is the
    /// certificate's key ID; without one the same as getDefSignKey(holder, false).
    TVmEvpKey* getEvpPKey(TVmEvpKey* holder, TKvo509* cert);
    /// The holder of the signing key, filled with the active signing key when empty. Owned by the
    /// context; may stay empty, and signing with it then fails.
    TVmEvpKey* signPrivateKey();
    /// The digest of the digest context when usable, else null.
    const EVP_MD* getDigest(int kind);
    /// A copy of the stored certificate with keyID; 0xC080002A when absent.
    KvoStatus getCertificate(TKvo509& out, const TCASN1OctetString& keyID);
    /// obj checked against its issuer among the stored certificates; 0xC080002B without issuer.
    KvoStatus verifyKvo509Base(TKvo509Base* obj);
    /// The certificate list's chain for getSelfCrt; 0xC0800019 without own certificate.
    KvoStatus loadChain(TCXCertsChain* chain);
    /// addCertificate for each certificate of the chain; how many were stored.
    int saveCrtChain(TCXCertsChain* chain);
    int reqCount();
    TKvo509Req* getReqAt(int index);
    /// Appends the hexadecimal identifiers of stored requests of no active key; the count.
    int getReqsIDList(TCStringList& list);
    bool useDiffEncodeCert();
    KvoStatus deleteAllKeyData(const TCASN1OctetString& id);
    KvoStatus cancelReqGeneration(const TKvo509Req& req);

    // ---- Stored items (a null identifier means the own item).
    /// Adds the certificate DER as one change: saved unless a caller's update bracket is open. When
    /// the add or the save fails the container is put back as it was before the call (what a
    /// caller changed before stays pending); the add's status, or the save's failure.
    KvoStatus putStorageCertificate(const void* der, unsigned size);
    KvoStatus deleteStorageCertificate(const __Kvo_CDSTUBigNum* id);
    /// Copied into buf (null: asks for the size; null size: 0xC0800005); 0xC080002A when absent.
    KvoStatus getStorageCertificate(void* buf, unsigned* size, const __Kvo_CDSTUBigNum* id);
    KvoStatus getDefRootCertificate(void* buf, unsigned* size);
    /// fn per item in list order; a non-zero answer stops. The index where it stopped, or -1.
    int enumStorageCerts(TKvoEnumItemsFn fn, void* user);
    int enumStorageReqs(TKvoEnumItemsFn fn, void* user);
    int enumStorageSblocks(TKvoEnumItemsFn fn, void* user);
    /// 0xC0800019 when absent.
    KvoStatus getStorageRequest(void* buf, unsigned* size, const __Kvo_CDSTUBigNum* id);
    KvoStatus putStorageRequest(const void* der, unsigned size, int objectClass);
    KvoStatus deleteStorageRequest(const __Kvo_CDSTUBigNum* id);
    /// A 128-byte S-block: the default (null id) or a stored one, kept once per identifier; an
    /// empty id record receives the computed identifier.
    KvoStatus addStorageSblock(const void* sblock, __Kvo_CDSTUBigNum* id);
    /// The default (null id) or stored S-block unpacked to 128 bytes; 0xC0800019 when absent.
    KvoStatus getStorageSblock(void* out, const __Kvo_CDSTUBigNum* id);
    KvoStatus delStorageSblock(const __Kvo_CDSTUBigNum* id);
    /// Adds the certificate to the container; true when that succeeded. Journalled.
    bool addCertificate(const TKvo509* cert);
    /// The same with the container's status (0xC0800005 for a null certificate).
    KvoStatus storeCertificate(const TKvo509* cert);
    /// Adds the request to the container, then saves; true when that succeeded. Journalled.
    bool addRequest(const TKvo509Req* req, bool flag);

    // ---- Hash, sign, verify, MAC, random.
    /// Starts a digest bound to key (null: the context's signing key): 0, 0xC0800019 without a
    /// key, 0xC080001B when the digest cannot be bound or started, 0xC0800017 when the key's digest
    /// is not usable. The caller keeps a given key alive until the digest is finished.
    KvoStatus initSign(EVP_PKEY* key);
    /// Restarts the digest: 0, 0xC0800017 without usable digest, 0xC080001B.
    KvoStatus hashBegin(const void* unused);
    /// Feeds size bytes to the digest: 0, or 0xC0800017 when no usable digest was started.
    KvoStatus hashUpdate(const void* data, unsigned int size);
    /// Ends the digest into out (length byte, then the value): 0, 0xC0800005 for a null out,
    /// 0xC0800017 when no usable digest was started.
    KvoStatus hashFinal(__Kvo_CDSTUBigNum* out);
    /// Signs the hash with the key the digest was started with into sig (at most 2048 bytes,
    /// else 0xC0800006 and sig unchanged): 0, 0xC0800019 without a key, 0xC0800020.
    KvoStatus signHash(const __Kvo_CDSTUBigNum* hash, TCSBaseKey* sig);
    /// Checks sig over the hash with the key the digest was started with: 0, 0xC0800019 without
    /// a key, 0xC0800021 for a bad signature.
    KvoStatus verifyHash(const __Kvo_CDSTUBigNum* hash, const TCSBaseKey* sig);
    /// hashFinal, then signHash.
    KvoStatus signFinal(TCSBaseKey* sig);
    /// Signs data with the active signing key; sig also receives the key's identifier.
    KvoStatus signData(const void* data, unsigned size, TKvoSign& sig);
    /// Checks sig over data with the certificate's public key: 0, 0xC0800021 for a bad signature.
    KvoStatus verifyData(const void* data, unsigned size, const TKvoSign& sig, const TKvo509* cert);
    /// GOST 34.311 hash of data; out holds 32 bytes on success.
    KvoStatus makeHash(const void* data, unsigned size, __Kvo_CDSTUBigNum* out);
    /// MAC and cipher (simple substitution, enciphering) under key (32 bytes) and S-block.
    KvoStatus initCiphers(const void* key, const void* sblock);
    KvoStatus resetCiphers();
    KvoStatus makeMAC(const void* data, unsigned size, void* out);
    KvoStatus macUpdate(const void* data, unsigned size);
    KvoStatus macFinal(void* out);
    /// size random bytes into buf; 0xC080001B when no generator can be made.
    KvoStatus genRandom(void* buf, unsigned size);
    /// The 64-bit MAC identifier of data; 0 when none results.
    uint64_t mkObjectID(const void* data, unsigned size);

    // ---- Key agreement.
    /// The shared key with the peer's public key into keyOut; the key-agreement S-block (128
    /// bytes) into sblockOut when given. 0xC0800027 without key, 0xC0800028 without S-block.
    KvoStatus velmarGet_DHEncodeKey(const __Kvo_CDSTUBigNum* peerPublic, void* keyOut, void* sblockOut,
                                    const __Kvo_CDSTUBigNum* keyID);
    /// The same with the peer's certificate; 0xC0800029 when it has no key-agreement key.
    KvoStatus velmarGet_DHEncodeKeyCrt(const void* der, unsigned size, void* keyOut, void* sblockOut,
                                       const __Kvo_CDSTUBigNum* keyID);

    // ---- Key life cycle.
    /// generateNextKeys(0x40000), journalled under "Генерация очередных ключей"; id (when given)
    /// receives the new sign key's identifier.
    KvoStatus generate(TCIdentifier* id);
    KvoStatus generateNextKeys(unsigned flags);
    KvoStatus generateNewSignKeys(TCIdentifier* newID);
    KvoStatus generateNewEncodeKeysEx(TCIdentifier* newID, TCBaseDomainPars* pars);
    KvoStatus generateNewEncodeKeys(TCIdentifier* newID);
    KvoStatus velmarCreateNextEncodeKey(__Kvo_CDSTUBigNum* unused);
    /// Puts the new keys into service (0x20000 sign, 0x10000 key agreement, 0 both), then saves
    /// (unless a caller's update bracket is open); when that fails the keys stay waiting.
    KvoStatus activateNextKeys(unsigned flags);
    /// Puts the due new keys into service and saves as activateNextKeys does: 0x40800005 when put
    /// into service, 0 when none is due, else the failure (the keys then stay waiting).
    KvoStatus Kvo_ActivateDefaultNewKeys();
    bool needActivateKey(TCPrivateKey* key, TCString& name);
    KvoStatus Kvo_NeedChangeDefaultKeys(int days, TVmNDefKeysChkInfo* info);
    KvoStatus Kvo_NeedSearchNewKeysCertificate(__Kvo_CDSTUBigNum* id);
    KvoStatus makeSignedRequest(TKvo509Req* req, void* buf, unsigned* size, unsigned flags);
    KvoStatus Kvo_GetDefKeysRequest(void* buf, unsigned* size, unsigned flags);
    /// Next keys for cert's kind and their request signed with the current key, kept in the
    /// container and copied into buf (in/out size), saved once as one change: when the request
    /// cannot be made, signed or saved, the keys go again and nothing is saved.
    KvoStatus doChangeDefaultKeys(TKvo509* cert, void* buf, unsigned* size, unsigned flags);
    KvoStatus Kvo_ChangeDefaultKeys(void* buf, unsigned* size, unsigned flags);
    KvoStatus Kvo_ChangeDefaultKeysEx(unsigned flags, void* signBuf, unsigned* signSize, void* encBuf,
                                      unsigned* encSize);
    /// A new key-agreement key and its request signed with the current key, as one change in the
    /// same way as doChangeDefaultKeys.
    KvoStatus genEncodeRequest(TKvo509* cert, void* buf, unsigned* size, bool byKACert,
                               TKvoP12Template* tmpl);
    KvoStatus addEncodeKeys(void* buf, unsigned* size, TKvoP12Template* tmpl);
    KvoStatus fillSignPrivateKey(TCPrivateKey* key, __Kvo_CDSTUDomainKey* rec, bool convert);
    KvoStatus Kvo_GetDefSignPrivateKey(__Kvo_CDSTUDomainKey* rec, int next, bool convert);
    KvoStatus Kvo_GetDefEncodePrivateKey(__Kvo_CDSTUDomainKey* rec, int next);
    /// fn(user, record): non-zero stops the walk.
    using TKvoEnumKeyFn = int (*)(void* user, __Kvo_CDSTUDomainKey* record);
    KvoStatus Kvo_EnumStoragePrivateKeys(TKvoEnumKeyFn fn, void* user, int newKeys, bool convert);

    // ---- Journal.
    /// Journals a failure status (at or above 0xC0000000) as "text. status text"; returns status.
    static KvoStatus iLogError(KvoStatus status, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    /// text journalled as it stands (never as a format) for a failure status; true when status
    /// is below 0xC0000000.
    static bool logError(const char* text, KvoStatus status);
    /// Journals what a change of the container did, as TCBaseUserKeysContext::journalChange: held
    /// while a change of the container is open, out once it is in the container's file, never
    /// when it is taken back.
    void journalChange(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    /// holder takes key; when holder is the held signing key, a digest bound to the former one is
    /// cleared.
    void setKey(TVmEvpKey& holder, EVP_PKEY* key);

    TCBaseUserKeysContext* container_ = nullptr;
    TCNSImitMaker mac_;
    TCNSDstu4145 dstu_;
    TCNSG28147Cipher cipher_;
    TKvoEVP_MD md_;
    TVmEvpKey signKey_;
    TCString keyIDText_;
    TCString algText_;

    // Client calls running on the context through its handle, and whether it is being destroyed
    // (then no call finds it); kept by the client API under its own lock.
    friend struct kvo::pkiapi::CspCalls;
    int calls_ = 0;
    bool closing_ = false;
};

extern "C" {
/// t (UTC time_t), except that a time on today's local calendar date becomes the current time.
PKIAPI_API long ajustCertNBDate(long t);
}

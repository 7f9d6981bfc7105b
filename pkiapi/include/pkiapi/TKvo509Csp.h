// Key-container context: the keys through which the PKI objects sign, the container's own
// certificate, and where the certificates and requests made with those keys are kept.
#pragma once

#include <openssl/types.h>

#include <algbridge/algbridge_types.h>

#include <baselib/TCString.h>
#include <pkiapi/TCNSBasicCSP.h>
#include <pkiapi/TCNSDstu4145.h>
#include <pkiapi/TCNSG28147Cipher.h>
#include <pkiapi/TCNSImitMaker.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/ossl/TKvoEVP_MD.h>
#include <pkicore/ossl/TVmEvpKey.h>

class TCBaseUserKeysContext;
class TCIdentifier;
class TCSBaseKey;
class TKvo509;
class TKvo509Req;
class TKvoCspKeySource;

/// The client-side context of one key container. PKI objects keep a pointer to it (setCSP) and
/// sign through it; they never own it. Until the context holds a key container it answers from
/// its key source, or as a context without keys when it has none. Not safe for concurrent use.
class PKIAPI_API TKvo509Csp : public TCNSBasicCSP
{
public:
    TKvo509Csp();
    /// As the default constructor, then copyFrom(other).
    TKvo509Csp(const TKvo509Csp& other);
    TKvo509Csp& operator=(const TKvo509Csp&) = delete;
    ~TKvo509Csp() override;

    /// The other object must be a TKvo509Csp (else 0xC0800011); it then answers from the same
    /// keys. 0 on success.
    KvoStatus duplicate(TCNSBasicCSP& other) override;
    /// Has the container's own certificate issue cert with validity from
    /// ajustCertNBDate(notBefore) to notAfter (UTC time_t). 0xC0800019 without an own certificate;
    /// otherwise the issuing status.
    virtual KvoStatus produceCertificate(TKvo509* cert, long notBefore, long notAfter);
    /// Forgets the keys and empties the caches, then reset().
    virtual void clear();
    /// Returns 0 and does nothing.
    virtual KvoStatus addIssuersExtensions(TKvo509* cert);
    /// Answers from the other context's keys from now on; empties the caches; 0.
    virtual KvoStatus copyFrom(const TKvo509Csp& other);

    /// Frees the held signing key.
    void reset();
    /// True when the context has no keys to answer from.
    bool empty() const;

    /// The container's own active certificate, else the certificate of its active key-agreement
    /// key; bound to this context (setCSP); null when there is neither. Owned by the container.
    TKvo509* getSelfCrt();
    /// The holder of the signing key, filled with the active signing key when empty. Owned by the
    /// context; may stay empty, and signing with it then fails.
    TVmEvpKey* signPrivateKey();
    /// A new key object (freed by the caller) of the new (next) or active signing key; null
    /// when there is none or it cannot be built.
    EVP_PKEY* velmarGetEVP_SignKey(bool next);
    /// The same for the new or active key-agreement key.
    EVP_PKEY* velmarGetEVP_EncodeKey(bool next);
    /// holder (the context's own when null) takes velmarGetEVP_SignKey(next); returns it.
    TVmEvpKey* getDefSignKey(TVmEvpKey* holder, bool next);
    /// holder (the context's own when null) takes velmarGetEVP_EncodeKey(next); returns it.
    TVmEvpKey* getDefEncodeKey(TVmEvpKey* holder, bool next);
    /// holder (the context's own when null) takes the private key whose key ID is the
    /// certificate's key ID; without one the same as getDefSignKey(holder, false).
    TVmEvpKey* getEvpPKey(TVmEvpKey* holder, TKvo509* cert);
    /// Generates the container's next keys; on success id (when given) receives the default key
    /// ID. The generation status; journalled under "Генерация очередных ключей".
    KvoStatus generate(TCIdentifier* id);
    /// Puts the new keys into service; the first failure, else 0.
    KvoStatus activateNextKeys(unsigned flags);
    /// Adds the request to the container's request list; true when that succeeded. Journalled.
    bool addRequest(const TKvo509Req* req, bool flag);
    /// Adds the certificate to the container's certificate list; true when that succeeded.
    bool addCertificate(const TKvo509* cert);
    /// Adds the certificate to the container's certificate list and returns the container's
    /// status (0xC080000F when the context has no container to keep it).
    KvoStatus storeCertificate(const TKvo509* cert);

    /// Opens the key container name with password. While no container class is bound here the
    /// key source answers (0xC080000F without one). Failures are journalled under "Загрузка
    /// контейнера" with the name.
    KvoStatus load(const char* name, const char* password);

    /// Starts a digest bound to key (null: the context's signing key): 0, 0xC0800019 without a
    /// key, 0xC080001B when the digest cannot be bound or started, 0xC0800017 when the key's digest
    /// is not usable. The caller keeps a given key alive until the digest is finished.
    KvoStatus initSign(EVP_PKEY* key);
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

    /// Journals a failure status (at or above 0xC0000000) as "text. status text"; returns status.
    static KvoStatus iLogError(KvoStatus status, const char* format, ...);

private:
    friend void setCspKeySource(TKvo509Csp& csp, TKvoCspKeySource* source);

    TCBaseUserKeysContext* container_ = nullptr;
    TCNSImitMaker mac_;
    TCNSDstu4145 dstu_;
    TCNSG28147Cipher cipher_;
    TKvoEVP_MD md_;
    TVmEvpKey signKey_;
    TCString keyIDText_;
    TCString algText_;
    TKvoCspKeySource* keys_ = nullptr;
};

extern "C" {
/// t (UTC time_t), except that a time on today's local calendar date becomes the current time.
PKIAPI_API long ajustCertNBDate(long t);
}

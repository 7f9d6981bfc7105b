// Key-bound digest context: hashes with the digest the key type prescribes (GOST 34.311 under the
// key's S-block for DSTU 4145 keys, the crypto library's default digest for RSA and EC keys) and
// signs or verifies the result or a given hash.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>

/// Cleared -> bound and good (setEVP_PKEY) -> hashing (init, update, final) -> used up by a
/// successful sign, verify, signHash or verifyHash (no longer good) -> bound again. A failed
/// signing or verification leaves the context as it was. One thread at a time.
class PKICORE_API TKvoEVP_MD
{
public:
    TKvoEVP_MD();
    /// Cleared, then bound to key.
    explicit TKvoEVP_MD(const EVP_PKEY* key);
    TKvoEVP_MD(const TKvoEVP_MD&) = delete;
    TKvoEVP_MD& operator=(const TKvoEVP_MD&) = delete;
    ~TKvoEVP_MD();

    /// Forgets the key and resets the digest context.
    void clear();
    /// Binds the context to key (the caller keeps it alive while the context is used) and starts
    /// signing with the key type's default digest. False on failure, and for a key whose type
    /// signs no hash (Ed25519, key-agreement keys): the crypto library's error queue says why; the
    /// context is then reset (not good).
    bool setEVP_PKEY(const EVP_PKEY* key);
    bool isGood() const;
    const EVP_MD* md() const;
    /// The digest's system number; 0 when none.
    int nid() const;
    const EVP_PKEY* getEVP_PKEY() const { return m_key; }
    /// Starts the digest again; true, also when the context is not good (then nothing happens).
    bool init();
    bool update(const void* data, int len);
    /// Ends the digest into out (its length into *len); with out null into the internal buffer,
    /// whose length becomes lastLength() (len is then neither read nor written).
    bool final(void* out, unsigned* len);
    uint8_t lastLength() const { return m_lastLen; }
    const uint8_t* buffer() const { return m_buf; }

    /// Signs the digest so far; sig must hold the key's signature size (*len in/out). 0xC0800019
    /// without a key, 0xC0800020 when signing fails, 0 on success.
    KvoStatus sign(void* sig, unsigned* len);
    /// 0 when sig matches the digest so far; 0xC0800019 without a key, 0xC0800021 otherwise.
    KvoStatus verify(const void* sig, unsigned len);
    /// Signs a given hash; a DSTU 4145 signature comes out in the bare form (the two numbers,
    /// bytes reversed, without the DER wrapping). *sigLen in/out: room, then length.
    /// 0xC0800019 without a key, 0xC0800020 when signing fails.
    KvoStatus signHash(const void* hash, unsigned hashLen, void* sig, unsigned* sigLen);
    /// Verifies a bare signature of a given hash: 0, 0xC0800019 without a key, 0xC0800021.
    KvoStatus verifyHash(const void* hash, unsigned hashLen, const void* sig, unsigned sigLen);

private:
    EVP_MD_CTX* m_ctx = nullptr;
    uint8_t m_lastLen = 0;
    uint8_t m_buf[256] = {};
    const EVP_PKEY* m_key = nullptr;
};

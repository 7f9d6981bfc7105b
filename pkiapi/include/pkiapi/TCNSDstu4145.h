// DSTU 4145 signature wrapper: one signature context and one GOST 34.311 hash context of the
// forwarding library, with copies of the domain parameters, the S-block and the key pair.
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

/// A DSTU 4145 signer and verifier with its own hash. Provider contexts are made lazily by the
/// first operation that needs them. Every status result is 0 or a status code of the system
/// (DSTU codes in facility 0x007, hash codes in facility 0x010). The private key is wiped when
/// the object is cleared or destroyed. One thread at a time.
class PKIAPI_API TCNSDstu4145
{
public:
    TCNSDstu4145();
    /// in params: domain parameters to copy (may be null); in sblock: 128-byte S-block for the
    /// hash (null: the provider's default).
    TCNSDstu4145(const __Kvo_CDSTUDomainParams* params, const void* sblock);
    ~TCNSDstu4145();
    TCNSDstu4145(const TCNSDstu4145&) = delete;
    TCNSDstu4145& operator=(const TCNSDstu4145&) = delete;

    /// Zeroes parameters, S-block and keys; check and compressed flags become 1; contexts stay.
    void clear();
    void destroySignCtx();
    void destroyHeshCtx();

    /// Copies the parameters; sets them on an existing signature context (checked when the
    /// check flag is set).
    KvoStatus setPars(const __Kvo_CDSTUDomainParams* params);
    /// False when no parameters are held; else copies them out (with withBasePoint the base
    /// point is rewritten compressed and that result, 0, is returned).
    int getPars(__Kvo_CDSTUDomainParams* params, bool withBasePoint);
    /// Changes the hash S-block (in sblock: 128 bytes, or null for the provider's default); a
    /// change drops the signature context so it is made again.
    void setSBlock(const void* sblock);
    /// Makes the signature context when there is none and sets the held parameters.
    KvoStatus initSignCSP();

    /// Sets the public key (taken compressed: an uncompressed record is rewritten in the caller's
    /// memory into its compressed form) and/or the private key.
    KvoStatus setXY(__Kvo_CDSTUPoint* y, const __Kvo_CDSTUBigNum* x);
    KvoStatus generateBasePoint(__Kvo_CDSTUPoint* out);
    /// Generates a key pair; out y, x: copies of the public and private key when given.
    KvoStatus generateXY(__Kvo_CDSTUPoint* y, __Kvo_CDSTUBigNum* x);
    /// Signature length in bits the provider gives these (or the held) parameters; 0 on failure.
    uint32_t getSignLength(const __Kvo_CDSTUDomainParams* params);

    /// Starts a new hash: with a given S-block (128 bytes) setSBlock first; under the held S-block,
    /// or the provider's default when none is held.
    KvoStatus beginHash(const void* sblock);
    KvoStatus updateHash(const void* data, int length);
    KvoStatus getHash(void* out32);
    KvoStatus setHash(const void* value32);
    /// out: length byte 32 and the finished hash, byte-reversed when reverse is set.
    KvoStatus getHash(__Kvo_CDSTUBigNum* out, bool reverse);
    /// Presets the hash from the 32 bytes after the record's length byte.
    KvoStatus setHash(const __Kvo_CDSTUBigNum* value);

    KvoStatus produseSign(__Kvo_CDSTUBigNum* sig, bool reverse);
    KvoStatus verifySign(const __Kvo_CDSTUBigNum* sig, bool reverse);
    KvoStatus produseSign(__Kvo_CDSTUBigNum* sig, const __Kvo_CDSTUBigNum* hash);
    KvoStatus verifySign(const __Kvo_CDSTUBigNum* sig, const __Kvo_CDSTUBigNum* hash);
    KvoStatus produseMemSign(const void* data, int length, __Kvo_CDSTUBigNum* sig);
    KvoStatus verifyMemSign(const void* data, int length, const __Kvo_CDSTUBigNum* sig);

    /// Copies this object (hash state, parameters, S-block, held keys) into target.
    KvoStatus duplicate(TCNSDstu4145& target);

    CSPHandle context() const { return signCtx_; }
    CSPHandle hashContext() const { return hashCtx_; }
    bool empty() const;
    /// The stored S-block's bytes (all zero while none is held).
    void* getSBlock() { return sblock_; }
    __Kvo_CDSTUPoint* keyY() { return &keyY_; }
    /// The held private key, inside this object (wiped with it).
    __Kvo_CDSTUBigNum* keyX() { return &keyX_; }

private:
    // The held parameters as they are set on the provider: signature length left to it.
    __Kvo_CDSTUDomainParams setupRecord() const;
    // The held S-block, or null for the provider's default.
    const uint8_t* heldSBlock() const { return sblockHeld_ ? sblock_ : nullptr; }

    CSPHandle signCtx_;
    CSPHandle hashCtx_;
    __Kvo_CDSTUDomainParams params_;
    uint8_t sblock_[128];
    // An S-block was given: told apart from its bytes, since any value may open an S-block.
    bool sblockHeld_ = false;
    __Kvo_CDSTUPoint keyY_;
    __Kvo_CDSTUBigNum keyX_;
    uint32_t checkFlag_;      // passed when parameters and keys are set
    uint32_t compressedFlag_; // passed when parameters and keys are read back
    bool parsSet_;            // the held parameters are set on the current context
    bool poolable_;           // the context holds exactly the held parameters and public key, checked
    bool privateSet_;         // a private key was ever given to the current context
};

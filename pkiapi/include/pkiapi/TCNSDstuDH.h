// DSTU 4145 key-agreement wrapper: one key-agreement context of the forwarding library with
// copies of the domain parameters, the S-block and the key pair.
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <pkiapi/TCNSSecretNum.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

/// Diffie-Hellman key agreement over a DSTU 4145 curve. The peer's public key is always checked
/// (on the curve, order n) before a shared key is derived. The private key is wiped when the
/// object is cleared or destroyed. One thread at a time.
class PKIAPI_API TCNSDstuDH
{
public:
    TCNSDstuDH();
    TCNSDstuDH(const __Kvo_CDSTUDomainParams* params, const void* sblock);
    ~TCNSDstuDH();
    TCNSDstuDH(const TCNSDstuDH&) = delete;
    TCNSDstuDH& operator=(const TCNSDstuDH&) = delete;

    /// Zeroes parameters, S-block and keys; check flag 0, compressed flag 1; the context stays.
    void clear();
    void destroyCSP();
    KvoStatus setPars(const __Kvo_CDSTUDomainParams* params);
    /// in sblock: 128 bytes, or null for the provider's default; a change drops the context.
    void setSBlock(const void* sblock);
    /// False when no parameters are held, else copies them out and returns true.
    bool getPars(__Kvo_CDSTUDomainParams* params);
    /// Makes the context when there is none and sets the held parameters, always checked.
    KvoStatus initCSP();
    /// Public key taken compressed (an uncompressed record is rewritten compressed in place).
    KvoStatus setXY(__Kvo_CDSTUPoint* y, const __Kvo_CDSTUBigNum* x);
    KvoStatus generateBasePoint(__Kvo_CDSTUPoint* out);
    KvoStatus generateXY(__Kvo_CDSTUPoint* y, __Kvo_CDSTUBigNum* x);
    /// in peer: the other side's public key; out out32: the 32-byte shared key.
    KvoStatus getEncodeKey(const __Kvo_CDSTUPoint* peer, void* out32);
    KvoStatus duplicate(TCNSDstuDH& target);

    CSPHandle context() const { return ctx_; }
    bool empty() const;
    /// The stored S-block's bytes (all zero while none is held).
    void* getSBlock() { return sblock_; }
    __Kvo_CDSTUPoint* keyY() { return &keyY_; }
    /// A copy of the private key that wipes itself when it goes.
    TCNSSecretNum keyX() const { return TCNSSecretNum(keyX_); }

    uint32_t checkFlag;
    uint32_t compressedFlag;

private:
    __Kvo_CDSTUDomainParams setupRecord() const;
    // The held S-block, or null for the provider's default.
    const uint8_t* heldSBlock() const { return sblockHeld_ ? sblock_ : nullptr; }

    CSPHandle ctx_;
    __Kvo_CDSTUDomainParams params_;
    uint8_t sblock_[128];
    // An S-block was given: told apart from its bytes, since any value may open an S-block.
    bool sblockHeld_ = false;
    __Kvo_CDSTUPoint keyY_;
    __Kvo_CDSTUBigNum keyX_;
    bool parsSet_; // the held parameters are set on the current context
};

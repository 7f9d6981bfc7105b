// GOST 28147 cipher wrapper: one cipher context of the forwarding library.
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

/// Wrapper modes: low four bits 1 simple replacement encrypting, 2 gamma encrypting, 3 gamma with
/// feedback encrypting, 4..6 the same decrypting; 0x10 adds the MAC of the plaintext; 0x20 takes
/// a random key instead of the built-in default when no key is given.
class PKIAPI_API TCNSG28147Cipher
{
public:
    TCNSG28147Cipher();
    TCNSG28147Cipher(unsigned mode, const void* key, const void* sync, const void* sblock, const void* imit);
    ~TCNSG28147Cipher();
    TCNSG28147Cipher(const TCNSG28147Cipher&) = delete;
    TCNSG28147Cipher& operator=(const TCNSG28147Cipher&) = delete;

    /// The provider's mode flags for a wrapper mode; 0 for a mode that means nothing.
    static uint32_t mapMode(unsigned mode);
    /// (Re)creates and starts the context. Returns 0, or the mapped failure of the first failing
    /// step; a mode that maps to nothing gives 0xC1002712 and no context.
    KvoStatus initCtx(unsigned mode, const void* key, const void* sync, const void* sblock, const void* imit);
    KvoStatus begin();
    void clear();
    /// Ciphers length bytes in place; a length not a multiple of 8 gives 0xC1002717 after the
    /// whole blocks.
    KvoStatus cipher(void* data, unsigned length);
    KvoStatus getImit(void* out8);
    KvoStatus getGamma(void* out8);
    KvoStatus getKey(void* out32);
    void setImit(const void* imit8);
    void setGamma(const void* sync8);
    void setKey(const void* key32);
    void setMode(unsigned mode);
    /// The provider does not duplicate cipher contexts: reports its code (0xC1002712).
    KvoStatus duplicate(TCNSG28147Cipher& target);
    CSPHandle context() const { return ctx_; }

private:
    CSPHandle ctx_;
};

// Symmetric key material: the GOST 28147 key item with derivation, generation and simple
// replacement encipherment, and the plain GOST key record.
#pragma once

#include <cstdint>

#include <pkicore/objects/TCSBaseBuff.h>

/// A GOST 28147 key (or any key-material item) on a heap block of at least 256 bytes, wiped on
/// release.
class PKICORE_API TCSBaseKey : public TCDynBuff
{
public:
    TCSBaseKey();
    TCSBaseKey(const void* data, int n);
    TCSBaseKey(const unsigned char* data, int n);
    /// Derives the key from the text (GOST 34.311 hash of its characters).
    explicit TCSBaseKey(const char* text);
    explicit TCSBaseKey(const __Kvo_CDSTUBigNum* num);
    TCSBaseKey(const TCSBaseKey& other);
    TCSBaseKey& operator=(const TCSBaseKey& other);
    ~TCSBaseKey() override;

    /// As the base; the long-size flag 0x20 is set when the size becomes 256 or more (never
    /// cleared: a smaller key keeps the prefix form it came with).
    KvoStatus setData(const void* data, int n) override;
    KvoStatus fromHex(const char* text) override;
    /// The other item's bytes, flags and marker; 0x20 as setData.
    KvoStatus copy(const TCSBaseBuff& other) override;
    KvoStatus readSize(KvoReadFn read, void* user) override;
    /// 32 bits with flag 0x20, else one byte; 0xC0800003 for a size of 256 or more without the
    /// flag, which one byte cannot carry.
    KvoStatus writeSize(KvoWriteFn write, void* user) override;

    /// The key becomes the 32-byte GOST 34.311 hash of the n bytes; false (key empty) when the
    /// hash fails.
    bool fromData(const void* data, int n);
    /// fromData over the text's characters; null stands for the default key-derivation password.
    bool fromPassw(const char* text);
    /// A fresh random key unless the key is non-empty and force is false. Returns 0, 0xC0800010
    /// when no generator could be made, or the generator's mapped failure.
    KvoStatus generate(bool force);
    /// This key with its first min(sizes) bytes XORed with the other's.
    TCSBaseKey operator^(const TCSBaseBuff& other) const;
    /// GOST 28147 simple replacement of n bytes in place under this key; sblock null: the
    /// default S-block object while it holds data, else the provider's. 0xC0800008 / 0xC0800009
    /// when enciphering / deciphering fails.
    KvoStatus gostSSEncode(bool encrypt, void* data, int n, TCSBaseBuff* sblock) const;

    void getBigNum(__Kvo_CDSTUBigNum* out) const;
};

/// A plain GOST 28147 key with its 64-bit identifier; all zero when empty. Wiped when it goes.
struct PKICORE_API TKvoGostKey
{
    uint8_t key[32];
    uint32_t idLow;
    uint32_t idHigh;

    TKvoGostKey();
    ~TKvoGostKey();
    void clear();
    KvoStatus generate(bool force);
    /// A 32-byte key is taken as it is, any other is replaced by its GOST 34.311 hash.
    KvoStatus fromBaseKey(const TCSBaseBuff& base);
    void toBaseKey(TCSBaseBuff& base) const;
};

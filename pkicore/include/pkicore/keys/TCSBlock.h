// The GOST 28147 S-block item: 64 packed bytes with an 8-byte MAC identifier.
#pragma once

#include <cstdint>

#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/objects/TCIdentifier.h>

/// An S-block kept packed (two entries a byte) with its identifier and an unpacked cache.
class PKICORE_API TCSBlock : public TCSBaseKey
{
public:
    TCSBlock();
    TCSBlock(const TCSBlock& other);
    TCSBlock& operator=(const TCSBlock& other);
    ~TCSBlock() override;

    void clear() override;
    KvoStatus read(KvoReadFn read, void* user) override;
    KvoStatus write(KvoWriteFn write, void* user) override;
    bool empty() const override;
    /// Only another S-block is copied; any other item leaves this one unchanged.
    KvoStatus copy(const TCSBaseBuff& other) override;
    TCIdentifier* getID() override { return &id_; }
    /// The unpacked 128 entries, as the cipher takes an S-block; null when empty or under 64 bytes.
    const uint8_t* getUnpacked() override;

    /// The unpacked 128 entries (cached), or null when empty or under 64 bytes.
    const uint8_t* get();
    /// Packs 128 entries into the item (size 64); null empties the item. 0xC0800005 when an entry
    /// is above 15 (the item is then unchanged), else 0 or the buffer's failure.
    KvoStatus set(const void* unpacked);
    /// Unpacks into out (128 bytes), or acts as get() when out is null.
    const uint8_t* unpack_to(void* out);
    /// The identifier becomes the MAC of the packed bytes; true on success (false when empty).
    bool initID();
    bool haseID() const { return !id_.TCSBaseBuff::empty(); }
    bool haseData() const { return size_ > 0 && buffPtr()[0] != 0; }
    uint64_t i64ID() const { return id_.getIn64(); }

    uint32_t fromList;

private:
    void dropCache();

    TCIdentifier id_;
    uint8_t* unpacked_;
};

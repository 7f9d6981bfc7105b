// Buffers kept at their enciphered size and their owning list with a CRC of the plain items.
#pragma once

#include <cstdint>

#include <baselib/TCNSCollection.h>
#include <pkicore/objects/TCSBaseBuff.h>

/// A heap buffer whose storage and stream form always take the enciphered size (whole 8-byte
/// blocks) of its size.
class PKICORE_API TCEncodedBuff : public TCDynBuff
{
public:
    TCEncodedBuff();
    TCEncodedBuff(const TCEncodedBuff& other);
    TCEncodedBuff(const void* data, int n);
    ~TCEncodedBuff() override;

    int allocate(int n) override;
    int getFileSize() const override;
    /// As the base, and the padding up to the enciphered size becomes zeros: bytes an earlier,
    /// longer content left there would otherwise be written (and enciphered) with the item.
    KvoStatus setData(const void* data, int n) override;
    KvoStatus fromHex(const char* text) override;
    /// As the base; a plain buffer cut shorter gets zeros in its padding as setData gives.
    void setSize(int n) override;
    /// Takes another item's bytes and size.
    KvoStatus setBuff(const TCSBaseBuff& item);
    /// Copies this buffer's bytes into item (its size field is left to the caller);
    /// 0xC0800006 when the item has no room for them.
    KvoStatus getBuff(TCSBaseBuff& item) const;
};

/// An owning list of TCEncodedBuff items, enciphered and deciphered together, with the CRC-32 of
/// the plain items checked after deciphering.
class PKICORE_API TCEncodedBuffList : public TCNSCollection
{
public:
    TCEncodedBuffList();
    ~TCEncodedBuffList() override;

    void freeItem(void* item) override;
    /// Appends a new buffer holding the n bytes; null when it cannot be made.
    TCEncodedBuff* addData(const void* data, int n);
    TCEncodedBuff* at(int i) const { return static_cast<TCEncodedBuff*>(TCNSCollection::at(i)); }
    bool isEncoded() const { return (flags_ & 1) != 0; }
    uint32_t crc() const { return crc_; }
    /// Stores the CRC of the plain items, then enciphers every item (the first failure is
    /// returned). Nothing happens when the list is already enciphered.
    KvoStatus encode(TCSBaseBuff* key, TCSBaseBuff* sblock);
    /// Deciphers every item and checks the CRC (0xC080000E on a mismatch, the list then stays
    /// marked enciphered). Nothing happens when the list is not enciphered.
    KvoStatus decode(TCSBaseBuff* key, TCSBaseBuff* sblock);
    /// Flag byte, CRC, count, items; a failing item stops the read with its code.
    KvoStatus read(KvoReadFn read, void* user);
    KvoStatus write(KvoWriteFn write, void* user);

private:
    uint32_t plainCrc() const;

    uint8_t flags_;
    uint32_t crc_;
};

// Key-material buffers: the abstract item every key-container entry derives from, and its two
// storage variants (a heap block, an inline array of 256 bytes).
#pragma once

#include <cstdint>

#include <algbridge/algbridge.h>
#include <baselib/TCString.h>
#include <pkicore/export.h>
#include <pkicore/objects/key_types.h>

class TCIdentifier;
class TCSBaseKey;

extern "C" {

/// n rounded up to a multiple of the 8-byte GOST 28147 block; -1 when that would pass INT_MAX.
PKICORE_API int calcEncodedSize(int n);
/// Write-transfer function feeding n bytes into a TCNSImitMaker (maker); n, or 0 on failure.
PKICORE_API int hashFunc_cbk(void* maker, const void* data, unsigned n);

} // extern "C"

/// Flag bits of an item.
constexpr uint8_t KVO_BUFF_LONG_SIZE = 0x20; ///< size written as 32 bits in streams
constexpr uint8_t KVO_BUFF_ENCODED = 0x80;   ///< stored bytes are GOST 28147 ciphertext

/// An item of key material: a size, a flag byte, a marker byte and bytes held by a derived class.
/// Items are used by one thread at a time. Derived storage is wiped when it is released.
class PKICORE_API TCSBaseBuff
{
public:
    TCSBaseBuff();
    virtual ~TCSBaseBuff();

    virtual uint8_t* buffPtr() const;
    virtual int getAllocSize() const;
    virtual int getSize() const;
    /// Makes room for n bytes (contents not kept); returns the room now available.
    virtual int allocate(int n);
    virtual void free();
    virtual void clear();
    /// Copies n bytes in (null data clears); 0xC0800006 when the storage cannot hold them.
    virtual KvoStatus setData(const void* data, int n);
    virtual KvoStatus fromHex(const char* text);
    virtual KvoStatus readSize(KvoReadFn read, void* user);
    virtual KvoStatus writeSize(KvoWriteFn write, void* user);
    /// Size prefix and bytes; 0xC0800002 on a short or malformed read (size left 0).
    virtual KvoStatus read(KvoReadFn read, void* user);
    /// Size prefix and bytes; 0xC0800003 on a short write.
    virtual KvoStatus write(KvoWriteFn write, void* user);
    virtual void setSize(int n);
    virtual bool empty() const;
    virtual uint32_t crc32(uint32_t start) const;
    virtual KvoStatus copy(const TCSBaseBuff& other);
    virtual int compare(const TCSBaseBuff& other) const;
    /// GOST 28147 MAC of the stream form into mac (8 bytes, in/out); key null: the default
    /// container key. Returns mac, or null on failure.
    virtual uint8_t* makeHash(uint8_t* mac, TCSBaseBuff* key, TCSBaseBuff* sblock);
    /// Enciphers in place (simple replacement) under key (null: the default container key).
    virtual KvoStatus encode(TCSBaseBuff* key, TCSBaseBuff* sblock);
    virtual KvoStatus decode(TCSBaseBuff* key, TCSBaseBuff* sblock);
    virtual KvoStatus recode(TCSBaseBuff* oldKey, TCSBaseBuff* newKey, TCSBaseBuff* sblock);
    virtual uint32_t algIDFlags() const;
    virtual int getFileSize() const;
    virtual void updateEncTail();
    /// The bytes as the cipher takes an S-block (128 one-nibble entries).
    virtual const uint8_t* getUnpacked();
    virtual TCIdentifier* getID();
    virtual void* hPfx() const;
    virtual void setHPfx(void* h);

    int getEncodedSize() const;
    bool encoded() const { return (flags_ & KVO_BUFF_ENCODED) != 0; }
    void setFlags(uint8_t bits, bool on);
    /// Two upper-case hexadecimal digits per meaningful byte.
    TCString asHex() const;
    bool checkFlags(uint8_t bits) const { return (flags_ & bits) == bits; }
    uint8_t flags() const { return flags_; }
    uint8_t marker() const { return marker_; }
    void setMarker(uint8_t m) { marker_ = m; }
    bool operator==(const TCSBaseBuff& other) const { return compare(other) == 0; }
    bool operator!=(const TCSBaseBuff& other) const { return compare(other) != 0; }
    TCSBaseBuff& operator=(const TCSBaseBuff& other);

protected:
    TCSBaseBuff(const TCSBaseBuff& other);
    /// Reads exactly n bytes; false on a short read.
    static bool readAll(KvoReadFn read, void* user, void* buf, unsigned n);
    static bool writeAll(KvoWriteFn write, void* user, const void* buf, unsigned n);
    static KvoStatus readSize32(KvoReadFn read, void* user, int32_t& size);
    static KvoStatus writeSize32(KvoWriteFn write, void* user, int32_t size);

    int32_t size_;
    uint8_t flags_;
    uint8_t marker_;
};

/// Release function of a block adopted by TCDynBuff::setAllocated.
typedef void (*KvoReleaseFn)(void* block);

/// Key material on a heap block.
class PKICORE_API TCDynBuff : public TCSBaseBuff
{
public:
    explicit TCDynBuff(int n = 0);
    TCDynBuff(const TCDynBuff& other);
    TCDynBuff& operator=(const TCDynBuff& other);
    ~TCDynBuff() override;

    uint8_t* buffPtr() const override;
    int getAllocSize() const override;
    int allocate(int n) override;
    void free() override;
    void clear() override;
    KvoStatus readSize(KvoReadFn read, void* user) override;
    void setSize(int n) override;
    void updateEncTail() override;

    /// Releases the own block and adopts the given one as it is (size and room n).
    void setAllocated(void* block, int n, KvoReleaseFn release);

protected:
    uint8_t* block_;
    int32_t alloc_;
    KvoReleaseFn release_;
};

/// Key material in an inline array of 256 bytes; one-byte size prefix in streams.
class PKICORE_API TCStKey : public TCSBaseBuff
{
public:
    TCStKey();
    TCStKey(const void* data, int n);
    TCStKey(const unsigned char* data, int n);
    explicit TCStKey(const __Kvo_CDSTUBigNum* num);
    TCStKey(const TCStKey& other);
    TCStKey& operator=(const TCStKey& other);
    ~TCStKey() override;

    uint8_t* buffPtr() const override;
    int getAllocSize() const override;
    int allocate(int n) override;
    void clear() override;
    KvoStatus readSize(KvoReadFn read, void* user) override;
    KvoStatus writeSize(KvoWriteFn write, void* user) override;
    void setSize(int n) override;

    /// Writes the bytes as a number record.
    void getBigNum(__Kvo_CDSTUBigNum* out) const;

protected:
    mutable uint8_t data_[256];
};

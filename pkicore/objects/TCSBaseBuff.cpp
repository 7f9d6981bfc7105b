// Key-material buffers: the abstract item, its stream form, encipherment and MAC, and the heap
// and inline storage variants.
#include <pkicore/objects/TCSBaseBuff.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <baselib/byte_order.h>
#include <baselib/crc32.h>
#include <baselib/text_helpers.h>
#include <pkiapi/TCNSImitMaker.h>
#include <platform/secure_zero.h>

#include "items_impl.h"

namespace {

// Holds key material as items that can be streamed, enciphered in place and MACed. The base class
// does the work through virtual storage calls; TCDynBuff backs them with a heap block and TCStKey
// with 256 inline bytes. size_ is the plain length throughout, while getFileSize gives the stored
// length, rounded up to 8 once the item is enciphered. read and write pass a size prefix and then
// that many body bytes, and makeHash runs write into a MAC maker. Enciphering needs a cipher
// installed through setItemCipher first.
constexpr int kStKeySize = 256;
// Sizes come from outside input: storage past this is taken only as the bytes actually arrive,
// so a forged size prefix cannot make an item reserve (and wipe) gigabytes.
constexpr int kDirectRead = 1 << 20;

// Shared by all items and replaced without a lock, so install the cipher before other threads use
// items.
kvo::objects::ItemCipher g_cipher;

// The given key, else the default container key (null while none is installed).
const TCSBaseBuff* keyOrDefault(const TCSBaseBuff* key)
{
    if (key != nullptr) {
        return key;
    }
    return g_cipher.defaultKey != nullptr ? g_cipher.defaultKey() : nullptr;
}

// A missing key or cipher is reported as a failure of the requested direction, so encode and
// decode need no check of their own.
KvoStatus simpleReplace(const TCSBaseBuff* key, bool encrypt, void* data, int n, TCSBaseBuff* sblock)
{
    if (key == nullptr || g_cipher.simpleReplace == nullptr) {
        return encrypt ? KVO_E_ENCRYPT : KVO_E_DECRYPT;
    }
    return g_cipher.simpleReplace(*key, encrypt, data, n, sblock);
}

} // namespace

void kvo::objects::setItemCipher(const ItemCipher& cipher)
{
    g_cipher = cipher;
}

extern "C" {

// Rounds up to whole 8-byte blocks: 5 gives 8, 8 stays 8, 9 gives 16. Zero and negative sizes give
// 0. The -1 for sizes too large to round is what read() catches by comparing the body with the
// size.
int calcEncodedSize(int n)
{
    if (n <= 0) {
        return 0;
    }
    if (n > INT_MAX - 7) {
        return -1; // rounding up would pass the largest int
    }
    return (n + 7) & ~7;
}

// Has the shape of a write callback, so write() can feed a MAC maker: it returns the count taken,
// or 0 on failure, whereas update() returns 0 on success.
int hashFunc_cbk(void* maker, const void* data, unsigned n)
{
    if (maker == nullptr) {
        return 0;
    }
    return static_cast<TCNSImitMaker*>(maker)->update(data, n) == 0 ? static_cast<int>(n) : 0;
}

} // extern "C"

// ---- TCSBaseBuff ----

TCSBaseBuff::TCSBaseBuff() : size_(0), flags_(0), marker_(0) {}

// Copies nothing: while the base is being constructed, virtual calls cannot reach the derived
// storage. The derived copy constructors bring the bytes over themselves.
TCSBaseBuff::TCSBaseBuff(const TCSBaseBuff&) : size_(0), flags_(0), marker_(0) {}

TCSBaseBuff::~TCSBaseBuff() = default;

TCSBaseBuff& TCSBaseBuff::operator=(const TCSBaseBuff& other)
{
    if (this != &other) {
        copy(other);
    }
    return *this;
}

uint8_t* TCSBaseBuff::buffPtr() const
{
    return nullptr;
}

int TCSBaseBuff::getAllocSize() const
{
    return 0;
}

int TCSBaseBuff::getSize() const
{
    return size_;
}

// Returns the capacity now available, not a status, so callers test allocate(n) < n. The base has
// no storage and answers 0.
int TCSBaseBuff::allocate(int)
{
    return 0;
}

void TCSBaseBuff::free() {}

void TCSBaseBuff::clear()
{
    size_ = 0;
    flags_ = 0;
    marker_ = 0;
}

// Null data clears the item and counts as success, whatever n is. If there is not enough room, the
// old contents stay. The flags are not changed when bytes are stored.
KvoStatus TCSBaseBuff::setData(const void* data, int n)
{
    if (data == nullptr) {
        clear();
        return 0;
    }
    if (n < 0 || allocate(n) < n) {
        return KVO_E_BUFFER_TOO_SMALL;
    }
    if (n > 0) {
        // memmove, because the source may overlap the item's own storage.
        std::memmove(buffPtr(), data, static_cast<std::size_t>(n));
    }
    size_ = n;
    return 0;
}

KvoStatus TCSBaseBuff::fromHex(const char* text)
{
    const std::size_t len = text != nullptr ? std::strlen(text) : 0;
    // An odd digit counts as a byte: "ABC" gives 2 bytes, AB 00. Null text gives size 0.
    const int n = static_cast<int>((len + 1) / 2);
    if (allocate(n) < n) {
        return KVO_E_BUFFER_TOO_SMALL;
    }
    if (n > 0) {
        // Whole digit pairs fill the bytes from the left; a lone last digit leaves its byte 0.
        std::memset(buffPtr(), 0, static_cast<std::size_t>(n));
        hex2bin(buffPtr(), n, text);
    }
    size_ = n;
    return 0;
}

bool TCSBaseBuff::readAll(KvoReadFn read, void* user, void* buf, unsigned n)
{
    return kvo::keys::readExact(read, user, buf, n);
}

bool TCSBaseBuff::writeAll(KvoWriteFn write, void* user, const void* buf, unsigned n)
{
    return kvo::keys::writeExact(write, user, buf, n);
}

// Sizes with the top bit set come out negative and are refused: FF FF FF FF reads as -1.
KvoStatus TCSBaseBuff::readSize32(KvoReadFn read, void* user, int32_t& size)
{
    uint8_t b[4];
    if (!readAll(read, user, b, sizeof b)) {
        return KVO_E_READ;
    }
    size = static_cast<int32_t>(kvo::bytes::loadLe32(b));
    return size < 0 ? KVO_E_READ : 0;
}

KvoStatus TCSBaseBuff::writeSize32(KvoWriteFn write, void* user, int32_t size)
{
    uint8_t b[4];
    kvo::bytes::storeLe32(b, static_cast<uint32_t>(size));
    return writeAll(write, user, b, sizeof b) ? 0 : KVO_E_WRITE;
}

KvoStatus TCSBaseBuff::readSize(KvoReadFn read, void* user)
{
    int32_t size = 0;
    const KvoStatus st = readSize32(read, user, size);
    if (st != 0) {
        size_ = 0;
        return st;
    }
    size_ = size;
    return 0;
}

KvoStatus TCSBaseBuff::writeSize(KvoWriteFn write, void* user)
{
    return writeSize32(write, user, size_);
}

// The stream does not say whether the body is enciphered, so the encoded flag must be right before
// the call: with it set, a size of 5 is followed by 8 body bytes. On failure the size becomes 0.
KvoStatus TCSBaseBuff::read(KvoReadFn read, void* user)
{
    KvoStatus st = readSize(read, user);
    if (st != 0) {
        size_ = 0;
        return st;
    }
    if (size_ == 0) {
        return 0;
    }
    const int body = getFileSize();
    // Growing a TCDynBuff resets size_, so the size is saved here and put back after allocate().
    const int32_t keep = size_;
    // A size whose enciphered form cannot be stated is malformed, never a short or negative body.
    if (body < size_) {
        size_ = 0;
        return KVO_E_READ;
    }
    // The usual road for plain items, as TCDynBuff::readSize has already made room for sizes up to
    // 1 MiB. A new enciphered item of size 5 has only 5 bytes at this point and goes on to the
    // next road for 8.
    if (getAllocSize() >= body) {
        if (!readAll(read, user, buffPtr(), static_cast<unsigned>(body))) {
            size_ = 0;
            return KVO_E_READ;
        }
        return 0;
    }
    // The storage must hold the whole body (an enciphered item is longer than its size).
    if (body <= kDirectRead) {
        if (allocate(body) < body) {
            size_ = 0;
            return KVO_E_BUFFER_TOO_SMALL;
        }
        size_ = keep;
        if (!readAll(read, user, buffPtr(), static_cast<unsigned>(body))) {
            size_ = 0;
            return KVO_E_READ;
        }
        return 0;
    }
    std::vector<uint8_t> staged;
    try {
        // Takes at most 1 MiB per turn: a body of 2.5 MiB arrives as 1, 1 and 0.5 MiB. If the
        // stream ends early, only the pieces reached so far have cost memory.
        for (int got = 0; got < body;) {
            const int piece = body - got < kDirectRead ? body - got : kDirectRead;
            staged.resize(static_cast<std::size_t>(got + piece));
            if (!readAll(read, user, staged.data() + got, static_cast<unsigned>(piece))) {
                kvo::platform::secureZero(staged.data(), staged.size());
                size_ = 0;
                return KVO_E_READ;
            }
            got += piece;
        }
    } catch (const std::bad_alloc&) {
        // A failed resize leaves the earlier pieces in the vector, so they are still there to be
        // wiped.
        kvo::platform::secureZero(staged.data(), staged.size());
        size_ = 0;
        return KVO_E_BUFFER_TOO_SMALL;
    }
    st = 0;
    if (allocate(body) < body) {
        st = KVO_E_BUFFER_TOO_SMALL;
        size_ = 0;
    } else {
        std::memcpy(buffPtr(), staged.data(), staged.size());
        size_ = keep;
    }
    kvo::platform::secureZero(staged.data(), staged.size());
    return st;
}

// An empty item is just its size prefix.
KvoStatus TCSBaseBuff::write(KvoWriteFn write, void* user)
{
    KvoStatus st = writeSize(write, user);
    if (st != 0 || size_ == 0) {
        return st;
    }
    const int body = getFileSize();
    // Storage shorter than the stored form would make the write run past its end.
    if (getAllocSize() < body) {
        return KVO_E_WRITE;
    }
    return writeAll(write, user, buffPtr(), static_cast<unsigned>(body)) ? 0 : KVO_E_WRITE;
}

// Only records the size; the base neither makes room nor checks it against the storage. The
// long-size flag is set from 256 up and is not taken back by a smaller size.
void TCSBaseBuff::setSize(int n)
{
    size_ = n;
    if (n >= 256) {
        flags_ |= KVO_BUFF_LONG_SIZE;
    }
}

bool TCSBaseBuff::empty() const
{
    return size_ == 0;
}

// Covers size_ bytes only, not the padding of an enciphered body.
uint32_t TCSBaseBuff::crc32(uint32_t start) const
{
    if (size_ <= 0 || buffPtr() == nullptr) {
        return zCrc32c(nullptr, 0, start);
    }
    return zCrc32c(buffPtr(), static_cast<unsigned>(size_), start);
}

// Takes the whole stored body, then corrects the size: an enciphered item of size 5 hands over 8
// bytes, setData records 8, and the source's 5 is restored below. The flags follow the bytes
// because clear() has reset them. If setData fails, the item stays cleared.
KvoStatus TCSBaseBuff::copy(const TCSBaseBuff& other)
{
    if (&other == this) {
        return 0;
    }
    clear();
    if (other.getSize() > 0 && other.buffPtr() != nullptr) {
        const KvoStatus st = setData(other.buffPtr(), other.getFileSize());
        if (st != 0) {
            return st;
        }
    }
    flags_ = other.flags_;
    marker_ = other.marker_;
    // An enciphered body is longer than its size: the copy keeps the size, not the body length.
    if (getSize() > 0) {
        size_ = other.size_;
    }
    return 0;
}

// Size decides first, so a shorter item sorts before a longer one whatever its bytes. Only the
// sign of the result has meaning.
int TCSBaseBuff::compare(const TCSBaseBuff& other) const
{
    if (getSize() != other.getSize()) {
        return getSize() - other.getSize();
    }
    if (getSize() <= 0) {
        return 0;
    }
    return std::memcmp(buffPtr(), other.buffPtr(), static_cast<std::size_t>(getSize()));
}

// Null means failure. An empty item returns mac with its bytes untouched, so the caller must have
// set them beforehand.
uint8_t* TCSBaseBuff::makeHash(uint8_t* mac, TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    if (empty()) {
        return mac;
    }
    const TCSBaseBuff* k = keyOrDefault(key);
    // The maker needs a 32-byte key, and it is the key's storage that is measured, not its size.
    if (k == nullptr || k->getAllocSize() < 32) {
        return nullptr;
    }
    // The start value handed to the MAC maker has no effect: item MACs are not chained, each one
    // starts from 0, and containers written by the system depend on exactly that.
    TCNSImitMaker maker(k->buffPtr(), sblock != nullptr ? sblock->getUnpacked() : nullptr, mac);
    // The MAC covers the size prefix and the body as they would be stored, so the enciphered and
    // plain forms of an item give different MACs. An item that write() refuses, such as a TCStKey
    // over 127 bytes, gives null.
    if (write(hashFunc_cbk, &maker) != 0) {
        return nullptr;
    }
    if (maker.get(mac) != 0) {
        return nullptr;
    }
    return mac;
}

// An item already enciphered is left as it is and reported as success, even if another key is
// given; recode() is the way to change keys.
KvoStatus TCSBaseBuff::encode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    if (encoded()) {
        return 0;
    }
    const int enc = getEncodedSize();
    // Must come before the capacity check and before buffPtr() is taken: TCDynBuff may move to a
    // larger block here, for instance from 5 bytes to 8.
    updateEncTail();
    if (getAllocSize() < enc) {
        return KVO_E_ENCRYPT;
    }
    const KvoStatus st = simpleReplace(keyOrDefault(key), true, buffPtr(), enc, sblock);
    if (st == 0) {
        flags_ |= KVO_BUFF_ENCODED;
    }
    return st;
}

// Unlike encode, does not look at the encoded flag and runs the cipher over whatever is stored;
// recode() tests the flag before calling. size_ is unchanged, so the padding stays outside the
// item. On failure the flag remains as it was.
KvoStatus TCSBaseBuff::decode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    const int enc = getEncodedSize();
    if (getAllocSize() < enc) {
        return KVO_E_DECRYPT;
    }
    const KvoStatus st = simpleReplace(keyOrDefault(key), false, buffPtr(), enc, sblock);
    if (st == 0) {
        flags_ &= static_cast<uint8_t>(~KVO_BUFF_ENCODED);
    }
    return st;
}

// A plain item is simply enciphered under newKey. If encode fails after a successful decode, the
// item is left without the encoded flag.
KvoStatus TCSBaseBuff::recode(TCSBaseBuff* oldKey, TCSBaseBuff* newKey, TCSBaseBuff* sblock)
{
    if (encoded()) {
        const KvoStatus st = decode(oldKey, sblock);
        if (st != 0) {
            return st;
        }
    }
    return encode(newKey, sblock);
}

uint32_t TCSBaseBuff::algIDFlags() const
{
    return 0;
}

// Depends on the encoded flag, whereas getEncodedSize gives the padded length in either state.
int TCSBaseBuff::getFileSize() const
{
    return encoded() ? calcEncodedSize(size_) : size_;
}

// Zeroes the bytes between the size and the block boundary, so equal items encipher equally and no
// old bytes get in: with size 5 and room for 8, bytes 5 to 7 are cleared. It stops at the end of
// the storage.
void TCSBaseBuff::updateEncTail()
{
    const int enc = getEncodedSize();
    const int room = getAllocSize();
    const int end = enc < room ? enc : room;
    if (size_ >= 0 && end > size_) {
        std::memset(buffPtr() + size_, 0, static_cast<std::size_t>(end - size_));
    }
}

const uint8_t* TCSBaseBuff::getUnpacked()
{
    return buffPtr();
}

TCIdentifier* TCSBaseBuff::getID()
{
    return nullptr;
}

void* TCSBaseBuff::hPfx() const
{
    return nullptr;
}

void TCSBaseBuff::setHPfx(void*) {}

int TCSBaseBuff::getEncodedSize() const
{
    return calcEncodedSize(size_);
}

TCString TCSBaseBuff::asHex() const
{
    TCString text;
    if (size_ > 0 && buffPtr() != nullptr) {
        text.assignBuffer(buffPtr(), static_cast<unsigned>(size_));
    }
    return text;
}

void TCSBaseBuff::setFlags(uint8_t bits, bool on)
{
    if (on) {
        flags_ |= bits;
    } else {
        flags_ &= static_cast<uint8_t>(~bits);
    }
}

// ---- TCDynBuff ----

TCDynBuff::TCDynBuff(int n) : block_(nullptr), alloc_(0), release_(nullptr)
{
    if (n > 0) {
        allocate(n);
    }
}

TCDynBuff::TCDynBuff(const TCDynBuff& other)
    : TCSBaseBuff(other), block_(nullptr), alloc_(0), release_(nullptr)
{
    setData(other.buffPtr(), other.getSize());
}

TCDynBuff& TCDynBuff::operator=(const TCDynBuff& other)
{
    if (this != &other) {
        copy(other);
    }
    return *this;
}

TCDynBuff::~TCDynBuff()
{
    TCDynBuff::free();
}

uint8_t* TCDynBuff::buffPtr() const
{
    return block_;
}

int TCDynBuff::getAllocSize() const
{
    return alloc_;
}

// Only grows, and growing discards: with 16 bytes held, a request for 8 changes nothing, while one
// for 32 gives a zeroed block and size 0. If memory runs out, the old block and its contents
// remain, because the new one is obtained before the old is freed.
int TCDynBuff::allocate(int n)
{
    if (n < 0) {
        return alloc_;
    }
    if (alloc_ < n) {
        auto* fresh = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(n)));
        if (fresh == nullptr) {
            return alloc_;
        }
        free();
        std::memset(fresh, 0, static_cast<std::size_t>(n));
        block_ = fresh;
        alloc_ = n;
    }
    return alloc_;
}

void TCDynBuff::free()
{
    if (block_ != nullptr) {
        // Key material: the bytes never go back to the heap readable.
        kvo::platform::secureZero(block_, static_cast<std::size_t>(alloc_));
        if (release_ != nullptr) {
            release_(block_);
        } else {
            std::free(block_);
        }
    }
    block_ = nullptr;
    alloc_ = 0;
    // Later blocks come from malloc and must not go to a release function meant for a block handed
    // in by setAllocated.
    release_ = nullptr;
    size_ = 0;
}

// Wipes the whole block but keeps it for reuse; free() is what gives it back.
void TCDynBuff::clear()
{
    if (block_ != nullptr) {
        kvo::platform::secureZero(block_, static_cast<std::size_t>(alloc_));
        size_ = 0;
    }
    flags_ = 0;
}

KvoStatus TCDynBuff::readSize(KvoReadFn read, void* user)
{
    int32_t size = 0;
    const KvoStatus st = readSize32(read, user, size);
    if (st != 0) {
        size_ = 0;
        return st;
    }
    // Large sizes are made room for by read() as their bytes arrive.
    if (size <= kDirectRead && allocate(size) < size) {
        size_ = 0;
        return KVO_E_BUFFER_TOO_SMALL;
    }
    // Set after allocate(), which zeroes size_ when it grows.
    size_ = size;
    return 0;
}

// Going past the capacity replaces the block, so the old bytes are lost; within it they stay. If
// memory runs out, the size is cut to what is there. Negative sizes are ignored.
void TCDynBuff::setSize(int n)
{
    if (n < 0) {
        return;
    }
    if (alloc_ < n) {
        allocate(n);
    }
    size_ = n <= alloc_ ? n : alloc_;
    if (size_ >= 256) {
        flags_ |= KVO_BUFF_LONG_SIZE;
    }
}

void TCDynBuff::updateEncTail()
{
    const int enc = getEncodedSize();
    // allocate() cannot be used here, since it drops the contents when it grows. If malloc fails,
    // the block stays short and encode() reports it through its capacity check.
    if (alloc_ < enc && size_ > 0) {
        // Grow, keeping the bytes: the padding up to the enciphered size must exist.
        auto* fresh = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(enc)));
        if (fresh != nullptr) {
            std::memcpy(fresh, block_, static_cast<std::size_t>(size_));
            // free() below zeroes size_, so the size is carried across it.
            const int32_t keep = size_;
            const uint8_t keepFlags = flags_;
            free();
            block_ = fresh;
            alloc_ = enc;
            size_ = keep;
            flags_ = keepFlags;
        }
    }
    // Clears the padding, which in a fresh block is still uninitialised.
    TCSBaseBuff::updateEncTail();
}

// Takes ownership of the block. n must be its true length, because that many bytes are wiped on
// release. Without a release function the block goes to std::free and so must come from malloc. It
// must not be the item's own block, which is freed first.
void TCDynBuff::setAllocated(void* block, int n, KvoReleaseFn release)
{
    free();
    block_ = static_cast<uint8_t*>(block);
    alloc_ = block != nullptr && n > 0 ? n : 0;
    size_ = alloc_;
    release_ = release;
}

// ---- TCStKey ----

TCStKey::TCStKey() : data_{} {}

// More than 256 bytes leaves the key empty, as setData refuses them and the constructor does not
// pass the status on.
TCStKey::TCStKey(const void* data, int n) : data_{}
{
    if (data != nullptr) {
        setData(data, n);
    }
}

TCStKey::TCStKey(const unsigned char* data, int n) : data_{}
{
    if (data != nullptr) {
        setData(data, n);
    }
}

TCStKey::TCStKey(const __Kvo_CDSTUBigNum* num) : data_{}
{
    if (num != nullptr) {
        // The number is read as raw bytes: the first is the length, and the value follows. A
        // length of at most 255 fits the inline storage.
        const auto* b = reinterpret_cast<const uint8_t*>(num);
        setData(b + 1, b[0]);
    }
}

TCStKey::TCStKey(const TCStKey& other) : TCSBaseBuff(other), data_{}
{
    // data_ is already set up and virtual calls reach TCStKey here, so the shared copy can fill
    // the inline storage, flags included.
    TCSBaseBuff::copy(other);
}

TCStKey& TCStKey::operator=(const TCStKey& other)
{
    if (this != &other) {
        copy(other);
    }
    return *this;
}

TCStKey::~TCStKey()
{
    kvo::platform::secureZero(data_, sizeof data_);
}

uint8_t* TCStKey::buffPtr() const
{
    return data_;
}

int TCStKey::getAllocSize() const
{
    return kStKeySize;
}

// The capacity is fixed whatever is asked, so setData and read see a longer request as too small.
int TCStKey::allocate(int)
{
    return kStKeySize;
}

void TCStKey::clear()
{
    size_ = 0;
    flags_ = 0;
    kvo::platform::secureZero(data_, sizeof data_);
}

// The prefix is one byte here, not four. Sizes run from 0 to 127, so even a padded body of 128
// bytes fits the inline storage and read() needs no staging.
KvoStatus TCStKey::readSize(KvoReadFn read, void* user)
{
    int8_t b = 0;
    if (!readAll(read, user, &b, 1)) {
        size_ = 0;
        return KVO_E_READ;
    }
    // The one-byte prefix is read as a signed value: a negative size is malformed input.
    if (b < 0) {
        size_ = 0;
        return KVO_E_READ;
    }
    size_ = b;
    return 0;
}

KvoStatus TCStKey::writeSize(KvoWriteFn write, void* user)
{
    // The prefix is read back as a signed byte: a longer item could not be read again.
    if (size_ > 127) {
        return KVO_E_WRITE;
    }
    const uint8_t b = static_cast<uint8_t>(size_);
    return writeAll(write, user, &b, 1) ? 0 : KVO_E_WRITE;
}

// Sizes above 256 are cut to 256 and negative ones ignored.
void TCStKey::setSize(int n)
{
    if (n < 0) {
        return;
    }
    size_ = n < kStKeySize ? n : kStKeySize;
}

// The reverse of the constructor from a number: bytes AA BB CC become 03 AA BB CC, with the rest
// of the structure zero.
void TCStKey::getBigNum(__Kvo_CDSTUBigNum* out) const
{
    auto* b = reinterpret_cast<uint8_t*>(out);
    std::memset(b, 0, sizeof *out);
    const int n = size_ < 256 ? size_ : 256;
    b[0] = static_cast<uint8_t>(n);
    std::memcpy(b + 1, data_, static_cast<std::size_t>(n));
}

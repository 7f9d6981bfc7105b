// Symmetric key items: derivation from data and passwords, generation, XOR and GOST 28147
// simple replacement; the plain GOST key record.
#include <pkicore/keys/TCSBaseKey.h>

#include <cstring>

#include <pkiapi/TCNSG28147Cipher.h>
#include <pkiapi/TCNSG3411Hash.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/key_defaults.h>
#include <pkicore/objects/TCIdentifier.h>
#include <platform/secure_zero.h>

#include "keys_impl.h"

namespace {

constexpr int kReserved = 256;
constexpr int kKeySize = 32;
// Far more bytes than a key holds; generate() hashes them down to the 32 bytes it keeps.
constexpr int kRandomSeedBytes = 1024;
// Wrapper modes of simple replacement.
constexpr unsigned kSimpleEncrypt = 1;
constexpr unsigned kSimpleDecrypt = 4;

} // namespace

namespace kvo::keys {

// Works in place on data. A null sblock means the default S-block, and one without an unpacked
// form is passed to the cipher as null. Any failure comes back as the single code for the
// direction asked.
KvoStatus gostSimpleReplace(const TCSBaseBuff& key, bool encrypt, void* data, int n, TCSBaseBuff* sblock)
{
    const KvoStatus failure = encrypt ? KVO_E_ENCRYPT : KVO_E_DECRYPT;
    // The cipher takes a 256-bit key, so 32 bytes must be allocated. The used size is not tested
    // here: a caller that needs a full key must check getSize() itself.
    if (key.getAllocSize() < kKeySize || key.buffPtr() == nullptr || n < 0) {
        return failure;
    }
    TCSBaseBuff* sb = sblock != nullptr ? sblock : getDefSblockPtr();
    const void* unpacked = sb != nullptr ? sb->getUnpacked() : nullptr;
    TCNSG28147Cipher cipher;
    if (cipher.initCtx(encrypt ? kSimpleEncrypt : kSimpleDecrypt, key.buffPtr(), nullptr, unpacked,
                       nullptr) != 0) {
        return failure;
    }
    // Zero bytes succeed without touching data, but only after the key and S-block were accepted
    // by initCtx.
    if (n > 0 && cipher.cipher(data, static_cast<unsigned>(n)) != 0) {
        return failure;
    }
    return 0;
}

} // namespace kvo::keys

TCSBaseKey::TCSBaseKey() : TCDynBuff(kReserved) {}

TCSBaseKey::TCSBaseKey(const void* data, int n) : TCDynBuff(kReserved)
{
    if (data != nullptr) {
        setData(data, n);
    }
}

TCSBaseKey::TCSBaseKey(const unsigned char* data, int n) : TCDynBuff(kReserved)
{
    setData(data, n);
}

// Unlike the void and unsigned char overloads, which store the bytes as they are, text is hashed
// into a 32-byte key. The pointer type alone picks the behaviour, so a cast changes the key. Null
// text is hashed as zero-length input.
TCSBaseKey::TCSBaseKey(const char* text) : TCDynBuff(kReserved)
{
    fromData(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

TCSBaseKey::TCSBaseKey(const __Kvo_CDSTUBigNum* num) : TCDynBuff(kReserved)
{
    if (num != nullptr) {
        const auto* b = reinterpret_cast<const uint8_t*>(num);
        // The record starts with its length: a first byte of 32 means the value is in bytes 1 to
        // 32.
        setData(b + 1, b[0]);
    }
}

TCSBaseKey::TCSBaseKey(const TCSBaseKey& other) : TCDynBuff(kReserved)
{
    copy(other);
}

TCSBaseKey& TCSBaseKey::operator=(const TCSBaseKey& other)
{
    if (this != &other) {
        copy(other);
    }
    return *this;
}

TCSBaseKey::~TCSBaseKey()
{
    clear();
}

KvoStatus TCSBaseKey::setData(const void* data, int n)
{
    const KvoStatus st = TCSBaseBuff::setData(data, n);
    // One byte can state a size up to 255, so from 256 on the flag selects the long size form in
    // readSize() and writeSize().
    if (st == 0 && size_ >= 256) {
        flags_ |= KVO_BUFF_LONG_SIZE;
    }
    return st;
}

KvoStatus TCSBaseKey::fromHex(const char* text)
{
    const KvoStatus st = TCDynBuff::fromHex(text);
    if (st == 0 && size_ >= 256) {
        flags_ |= KVO_BUFF_LONG_SIZE;
    }
    return st;
}

KvoStatus TCSBaseKey::copy(const TCSBaseBuff& other)
{
    // The other item's flags come with its bytes; a plain buffer of 256 bytes or more does not
    // carry the long size its copy needs to be written and read back.
    const KvoStatus st = TCDynBuff::copy(other);
    if (st == 0 && size_ >= 256) {
        flags_ |= KVO_BUFF_LONG_SIZE;
    }
    return st;
}

KvoStatus TCSBaseKey::readSize(KvoReadFn read, void* user)
{
    // The stream does not tell which form it has. The flag must already match the one the item was
    // written with, or the size is misread.
    if (checkFlags(KVO_BUFF_LONG_SIZE)) {
        return TCDynBuff::readSize(read, user);
    }
    uint8_t b = 0;
    if (!readAll(read, user, &b, 1)) {
        size_ = 0;
        return KVO_E_READ;
    }
    // Room is made before size_ is set, so size_ does not exceed the buffer. On failure the item
    // is left with size 0.
    if (allocate(b) < b) {
        size_ = 0;
        return KVO_E_BUFFER_TOO_SMALL;
    }
    size_ = b;
    return 0;
}

KvoStatus TCSBaseKey::writeSize(KvoWriteFn write, void* user)
{
    if (checkFlags(KVO_BUFF_LONG_SIZE)) {
        return writeSize32(write, user, size_);
    }
    // A size of 256 or more has no one-byte form: its low byte would read back as another size.
    if (size_ > 255) {
        return KVO_E_WRITE;
    }
    const uint8_t b = static_cast<uint8_t>(size_);
    return writeAll(write, user, &b, 1) ? 0 : KVO_E_WRITE;
}

// The key becomes the 32-byte GOST 34.311 digest of the input, whatever its length. The digest is
// finished in a local buffer before clear(), so data may point into this key's own bytes.
bool TCSBaseKey::fromData(const void* data, int n)
{
    uint8_t value[kKeySize];
    TCNSG3411Hash hash;
    bool ok = n >= 0 && hash.begin() == 0;
    if (ok && n > 0) {
        ok = hash.update(data, static_cast<unsigned>(n)) == 0;
    }
    ok = ok && hash.getHash(value);
    // Cleared even when hashing failed, so a failed derivation does not leave the previous key in
    // use.
    clear();
    allocate(kKeySize);
    if (ok) {
        ok = setData(value, kKeySize) == 0;
    }
    kvo::platform::secureZero(value, sizeof value);
    return ok && !empty();
}

bool TCSBaseKey::fromPassw(const char* text)
{
    // Only null selects the default password; an empty string is hashed as given.
    const char* t = text != nullptr ? text : kvo::keys::defaultKeyPassword();
    return fromData(t, static_cast<int>(std::strlen(t)));
}

KvoStatus TCSBaseKey::generate(bool force)
{
    // An existing key is kept and reported as success, so the caller cannot tell from the result
    // whether a new one was made.
    if (!empty() && !force) {
        return 0;
    }
    CSPHandle rng = 0;
    if (Kvo_CSPRandomCreateCtx(&rng) != 0 || rng == 0) {
        return KVO_E_KEY_GENERATION;
    }
    uint8_t seed[kRandomSeedBytes];
    const CSPStatus r = Kvo_CSPRandomGenerateBuffer(rng, seed, sizeof seed);
    Kvo_CSPRandomDestroyCtx(rng);
    KvoStatus st = v32CSPMapError(r);
    // The old key is replaced only here: if the random generator fails, it stays as it was.
    if (r == 0 && !fromData(seed, sizeof seed)) {
        st = KVO_E_KEY_GENERATION;
    }
    kvo::platform::secureZero(seed, sizeof seed);
    return st;
}

// The result has the size of the left operand, and only the common length is combined. With 32
// bytes on the left and 8 on the right, bytes 0 to 7 are XORed and bytes 8 to 31 are copied.
TCSBaseKey TCSBaseKey::operator^(const TCSBaseBuff& other) const
{
    TCSBaseKey result(*this);
    const int n = getSize() < other.getSize() ? getSize() : other.getSize();
    uint8_t* out = result.buffPtr();
    const uint8_t* in = other.buffPtr();
    for (int i = 0; i < n; ++i) {
        out[i] ^= in[i];
    }
    return result;
}

KvoStatus TCSBaseKey::gostSSEncode(bool encrypt, void* data, int n, TCSBaseBuff* sblock) const
{
    return kvo::keys::gostSimpleReplace(*this, encrypt, data, n, sblock);
}

void TCSBaseKey::getBigNum(__Kvo_CDSTUBigNum* out) const
{
    auto* b = reinterpret_cast<uint8_t*>(out);
    // The whole record is zeroed first, so bytes past the value do not carry old memory to the
    // caller.
    std::memset(b, 0, sizeof *out);
    const int n = size_ < 256 ? size_ : 256;
    b[0] = static_cast<uint8_t>(n);
    if (n > 0) {
        std::memcpy(b + 1, buffPtr(), static_cast<std::size_t>(n));
    }
}

// ---- TKvoGostKey ----

TKvoGostKey::TKvoGostKey()
{
    clear();
}

TKvoGostKey::~TKvoGostKey()
{
    kvo::platform::secureZero(key, sizeof key);
}

void TKvoGostKey::clear()
{
    kvo::platform::secureZero(key, sizeof key);
    idLow = 0;
    idHigh = 0;
}

// Exactly 32 bytes are taken as the key itself; any other size, such as 16, is hashed to 32 first.
// If hashing fails the record stays zeroed.
KvoStatus TKvoGostKey::fromBaseKey(const TCSBaseBuff& base)
{
    clear();
    if (base.getSize() == kKeySize) {
        std::memcpy(key, base.buffPtr(), kKeySize);
    } else {
        TCSBaseKey hashed;
        if (!hashed.fromData(base.buffPtr(), base.getSize())) {
            return KVO_E_KEY_GENERATION;
        }
        std::memcpy(key, hashed.buffPtr(), kKeySize);
    }
    TCIdentifier id;
    // The identifier is computed from the key bytes, so equal keys get equal identifiers. A value
    // of 0x1122334455667788 gives idLow 0x55667788 and idHigh 0x11223344. If it cannot be
    // computed, both halves stay zero and the key is still accepted.
    if (id.asImit(key, kKeySize, false)) {
        const uint64_t v = id.getIn64();
        idLow = static_cast<uint32_t>(v);
        idHigh = static_cast<uint32_t>(v >> 32);
    }
    return 0;
}

void TKvoGostKey::toBaseKey(TCSBaseBuff& base) const
{
    base.setData(key, kKeySize);
}

KvoStatus TKvoGostKey::generate(bool force)
{
    // Whether a key is present is judged by the identifier, not by the key bytes.
    if ((idLow != 0 || idHigh != 0) && !force) {
        return 0;
    }
    // Made in a separate key, so a generator failure leaves this record unchanged.
    TCSBaseKey fresh;
    const KvoStatus st = fresh.generate(true);
    if (st == 0) {
        return fromBaseKey(fresh);
    }
    return st;
}

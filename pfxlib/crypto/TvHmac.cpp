// HMAC over the library's hashes and PBKDF2 with HMAC as its pseudo-random function. Not constant
// time in the key length only (a long key is hashed first); the key bytes decide no branch.
#include <pfxlib/crypto/TvHmac.h>

#include "crypto_impl.h"
#include "hmac_impl.h"

#include <algprov/csp_status.h>
#include <algprov/g3411.h>
#include <platform/secure_zero.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tev::crypto {

namespace {

constexpr std::uint8_t kInnerPad = 0x36;
constexpr std::uint8_t kOuterPad = 0x5C;
constexpr std::uint32_t kMaxDigest = 64;

/// Destroys a provider hash context when leaving scope.
struct HashContext {
    std::uintptr_t handle = 0;
    HashContext() = default;
    HashContext(const HashContext&) = delete;
    HashContext& operator=(const HashContext&) = delete;
    ~HashContext()
    {
        if (handle != 0) {
            CSPG3411DestroyCtx(handle);
        }
    }
};

void check(CSPStatus rc)
{
    if (rc != CSP_OK) {
        throw cryptoError(rc, "TvG34311Hash:update: Ошибка хеширования. EC=%d", rc);
    }
}

/// Copies the state after a key block and hashes the rest of a message into out (32 bytes).
void finishFrom(std::uintptr_t state, const std::uint8_t* data, std::uint32_t length, std::uint8_t* out)
{
    HashContext work;
    CSPHandle handle = 0;
    check(CSPG3411DuplicateCtx(&handle, state));
    work.handle = handle;
    if (length != 0) {
        check(CSPG3411Update(work.handle, data, length));
    }
    std::uint32_t outLength = CTvG34311Hash::kLength;
    check(CSPG3411Final(work.handle, out, &outLength));
}

} // namespace

HmacKey::HmacKey(CTvHash& hash, const std::uint8_t* key, std::uint32_t keyLength) : hash_(hash)
{
    const std::uint32_t n = hash.getBlockLength();
    ipad_ = CTvByteArray(n);
    ipad_.setLength(n);
    std::uint8_t* k = ipad_.mutableData();
    std::memset(k, 0, n);
    if (keyLength > n) {
        CTvByteArray digest;
        hash.begin();
        hash.update(key, keyLength);
        hash.finalize(digest);
        hash.get_hash(k);
    } else if (keyLength != 0) {
        std::memcpy(k, key, keyLength);
    }
    opad_ = CTvByteArray(k, n);
    std::uint8_t* o = opad_.mutableData();
    for (std::uint32_t i = 0; i < n; ++i) {
        k[i] ^= kInnerPad;
        o[i] ^= kOuterPad;
    }
    auto* gost = dynamic_cast<CTvG34311Hash*>(&hash);
    if (gost == nullptr) {
        return;
    }
    // Each key block is exactly one hash block, so the provider state after it is the whole HMAC
    // key schedule; copying it replaces two block steps per message.
    CSPHandle handle = 0;
    gost->begin();
    gost->update(ipad_.data(), n);
    check(CSPG3411DuplicateCtx(&handle, gost->handle_));
    inner_ = handle;
    gost->begin();
    gost->update(opad_.data(), n);
    handle = 0;
    const CSPStatus rc = CSPG3411DuplicateCtx(&handle, gost->handle_);
    if (rc != CSP_OK) {
        CSPG3411DestroyCtx(inner_);
        check(rc);
    }
    outer_ = handle;
}

HmacKey::~HmacKey()
{
    if (inner_ != 0) {
        CSPG3411DestroyCtx(inner_);
    }
    if (outer_ != 0) {
        CSPG3411DestroyCtx(outer_);
    }
}

void HmacKey::mac(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out)
{
    if (inner_ != 0) {
        macPrecomputed(message, length, out);
    } else {
        macGeneric(message, length, out);
    }
}

void HmacKey::macPrecomputed(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out)
{
    std::uint8_t inner[CTvG34311Hash::kLength];
    finishFrom(inner_, message, length, inner);
    finishFrom(outer_, inner, CTvG34311Hash::kLength, out);
    kvo::platform::secureZero(inner, sizeof inner);
}

void HmacKey::macGeneric(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out)
{
    CTvByteArray inner;
    hash_.begin();
    hash_.update(ipad_.data(), ipad_.length());
    hash_.update(message, length);
    hash_.finalize(inner);
    CTvByteArray result;
    hash_.begin();
    hash_.update(opad_.data(), opad_.length());
    hash_.update(inner.data(), inner.length());
    hash_.finalize(result);
    std::memcpy(out, result.data(), result.length());
}

void TvHmac(CTvByteArray& out, CTvHash& hash, const std::uint8_t* key, std::uint32_t keyLength,
            const std::uint8_t* message, std::uint32_t messageLength)
{
    HmacKey hmac(hash, key, keyLength);
    std::uint8_t value[kMaxDigest];
    hmac.mac(message, messageLength, value);
    out = CTvByteArray(value, hmac.length());
    kvo::platform::secureZero(value, sizeof value);
}

void TvHmac(CTvByteArray& out, CTvHash& hash, const CTvByteArray& key, const CTvByteArray& message)
{
    TvHmac(out, hash, key.data(), key.length(), message.data(), message.length());
}

void pbkdf2With(CTvByteArray& out, CTvHash& hash, const std::uint8_t* password, std::uint32_t passwordLength,
                const std::uint8_t* salt, std::uint32_t saltLength, std::uint32_t iterations, std::uint32_t keyBits)
{
    HmacKey prf(hash, password, passwordLength);
    const std::uint32_t h = prf.length();
    const std::uint32_t keyLength = keyBits >> 3;
    const std::uint32_t blocks = keyLength / h + (keyLength % h != 0 ? 1 : 0);
    std::vector<std::uint8_t> first(static_cast<std::size_t>(saltLength) + 4);
    if (saltLength != 0) {
        std::memcpy(first.data(), salt, saltLength);
    }
    CTvByteArray result(keyLength);
    std::uint8_t u[kMaxDigest];
    std::uint8_t t[kMaxDigest];
    for (std::uint32_t i = 1; i <= blocks; ++i) {
        first[saltLength] = static_cast<std::uint8_t>(i >> 24);
        first[saltLength + 1] = static_cast<std::uint8_t>(i >> 16);
        first[saltLength + 2] = static_cast<std::uint8_t>(i >> 8);
        first[saltLength + 3] = static_cast<std::uint8_t>(i);
        prf.mac(first.data(), static_cast<std::uint32_t>(first.size()), u);
        std::memcpy(t, u, h);
        for (std::uint32_t c = 1; c < iterations; ++c) {
            prf.mac(u, h, u);
            for (std::uint32_t j = 0; j < h; ++j) {
                t[j] ^= u[j];
            }
        }
        const std::uint32_t take = std::min(h, keyLength - result.length());
        result.append(t, take);
    }
    kvo::platform::secureZero(u, sizeof u);
    kvo::platform::secureZero(t, sizeof t);
    out = result;
}

void TvPbkdf2(CTvByteArray& out, const std::uint8_t* password, std::uint32_t passwordLength, const std::uint8_t* salt,
              std::uint32_t saltLength, std::uint32_t iterations, std::uint32_t keyBits)
{
    CTvG34311Hash hash;
    pbkdf2With(out, hash, password, passwordLength, salt, saltLength, iterations, keyBits);
}

void TvPbkdf2(CTvByteArray& out, const CTvByteArray& password, const CTvByteArray& salt, std::uint32_t iterations,
              std::uint32_t keyBits)
{
    TvPbkdf2(out, password.data(), password.length(), salt.data(), salt.length(), iterations, keyBits);
}

} // namespace tev::crypto

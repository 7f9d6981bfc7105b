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

void check(CSPStatus rc)
{
    if (rc != CSP_OK) {
        throw cryptoError(rc, "TvG34311Hash:update: Ошибка хеширования. EC=%d", rc);
    }
}

/// One hash of a 32-byte key block followed by data, on a provider context kept for the key.
void hashAfterPad(std::uintptr_t ctx, const std::uint8_t* pad, const std::uint8_t* data, std::uint32_t length,
                  std::uint8_t* out)
{
    check(CSPG3411Begin(ctx));
    check(CSPG3411Update(ctx, pad, CTvG34311Hash::kLength));
    if (length != 0) {
        check(CSPG3411Update(ctx, data, length));
    }
    std::uint32_t outLength = CTvG34311Hash::kLength;
    check(CSPG3411Final(ctx, out, &outLength));
}

} // namespace

HmacKey::HmacKey(CTvHash& hash, const std::uint8_t* key, std::uint32_t keyLength, bool direct) : hash_(hash)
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
    auto* gost = direct ? dynamic_cast<CTvG34311Hash*>(&hash) : nullptr;
    if (gost == nullptr) {
        return;
    }
    // A context of its own (same S-block as the hash) serves every message of this key without
    // going through the hash object's checks and byte arrays.
    CSPHandle handle = 0;
    check(CSPG3411DuplicateCtx(&handle, gost->handle_));
    work_ = handle;
}

HmacKey::~HmacKey()
{
    if (work_ != 0) {
        CSPG3411DestroyCtx(work_);
    }
}

void HmacKey::mac(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out)
{
    if (work_ != 0) {
        macDirect(message, length, out);
    } else {
        macGeneric(message, length, out);
    }
}

void HmacKey::macDirect(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out)
{
    std::uint8_t inner[CTvG34311Hash::kLength];
    hashAfterPad(work_, ipad_.data(), message, length, inner);
    hashAfterPad(work_, opad_.data(), inner, CTvG34311Hash::kLength, out);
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
    // One message under the key: the steps run on the caller's hash, which is left finished with
    // the HMAC value (its get_hash gives it again). PBKDF2's thousands of messages under one key
    // take the direct route instead.
    HmacKey hmac(hash, key, keyLength, false);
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
                const std::uint8_t* salt, std::uint32_t saltLength, std::uint32_t iterations,
                std::uint32_t keyBits)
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
        const std::uint32_t rounds = derivationRounds(iterations);
        for (std::uint32_t c = 1; c < rounds; ++c) {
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

void TvPbkdf2(CTvByteArray& out, const std::uint8_t* password, std::uint32_t passwordLength,
              const std::uint8_t* salt, std::uint32_t saltLength, std::uint32_t iterations,
              std::uint32_t keyBits)
{
    CTvG34311Hash hash;
    pbkdf2With(out, hash, password, passwordLength, salt, saltLength, iterations, keyBits);
}

void TvPbkdf2(CTvByteArray& out, const CTvByteArray& password, const CTvByteArray& salt,
              std::uint32_t iterations, std::uint32_t keyBits)
{
    TvPbkdf2(out, password.data(), password.length(), salt.data(), salt.length(), iterations, keyBits);
}

} // namespace tev::crypto

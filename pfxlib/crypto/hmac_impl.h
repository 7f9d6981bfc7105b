// HMAC keyed once: the padded key blocks are hashed once and their hash states reused for every
// message, which is what makes thousands of PBKDF2 iterations cheap.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/crypto/CTvHash.h>
#include <pfxlib/export.h>

#include <cstdint>

namespace tev::crypto {

/// An HMAC key bound to a hash. With GOST 34.311 the provider contexts after the inner and outer
/// key blocks are kept and copied per message; any other hash hashes the blocks again each time.
class PFXLIB_TEST_API HmacKey
{
public:
    HmacKey(CTvHash& hash, const std::uint8_t* key, std::uint32_t keyLength);
    HmacKey(const HmacKey&) = delete;
    HmacKey& operator=(const HmacKey&) = delete;
    ~HmacKey();

    /// out: getDigestLength bytes of HMAC(message).
    void mac(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out);
    std::uint32_t length() const { return hash_.getDigestLength(); }

private:
    void macGeneric(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out);
    void macPrecomputed(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out);

    CTvHash& hash_;
    CTvByteArray ipad_;
    CTvByteArray opad_;
    std::uintptr_t inner_ = 0;
    std::uintptr_t outer_ = 0;
};

/// PBKDF2 with HMAC over the given hash; TvPbkdf2 runs it over GOST 34.311.
PFXLIB_TEST_API void pbkdf2With(CTvByteArray& out, CTvHash& hash, const std::uint8_t* password,
                                std::uint32_t passwordLength, const std::uint8_t* salt, std::uint32_t saltLength,
                                std::uint32_t iterations, std::uint32_t keyBits);

} // namespace tev::crypto

// HMAC keyed once: the padded key blocks are made once per key and, over GOST 34.311, every
// message is hashed on one provider context kept for the key, which keeps PBKDF2's thousands of
// iterations free of allocations and of the hash object's byte arrays.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/crypto/CTvHash.h>
#include <pfxlib/export.h>

#include <cstdint>

namespace tev::crypto {

/// An HMAC key bound to a hash. With GOST 34.311 and direct set, a provider context of its own
/// hashes each key block and message directly (the provider keeps the last block of a message
/// buffered until more data or the end comes, so a context copied after a key block would save no
/// step); otherwise every step runs through the hash's CTvHash operations, so that the hash ends
/// finished, holding the last HMAC value.
class PFXLIB_TEST_API HmacKey
{
public:
    HmacKey(CTvHash& hash, const std::uint8_t* key, std::uint32_t keyLength, bool direct = true);
    HmacKey(const HmacKey&) = delete;
    HmacKey& operator=(const HmacKey&) = delete;
    ~HmacKey();

    /// out: getDigestLength bytes of HMAC(message).
    void mac(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out);
    std::uint32_t length() const { return hash_.getDigestLength(); }

private:
    void macGeneric(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out);
    void macDirect(const std::uint8_t* message, std::uint32_t length, std::uint8_t* out);

    CTvHash& hash_;
    CTvByteArray ipad_;
    CTvByteArray opad_;
    std::uintptr_t work_ = 0;
};

/// PBKDF2 with HMAC over the given hash; TvPbkdf2 runs it over GOST 34.311.
PFXLIB_TEST_API void pbkdf2With(CTvByteArray& out, CTvHash& hash, const std::uint8_t* password,
                                std::uint32_t passwordLength, const std::uint8_t* salt,
                                std::uint32_t saltLength, std::uint32_t iterations, std::uint32_t keyBits);

} // namespace tev::crypto

// HMAC over any of the library's hashes and PBKDF2 with HMAC-GOST 34.311.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/crypto/CTvHash.h>
#include <pfxlib/export.h>

#include <cstdint>

namespace tev::crypto {

/// out: HMAC of the message under the key with the hash (the hash's block length pads the key;
/// a longer key is hashed first). The message may be empty. Throws CTvCryptoException.
PFXLIB_API void TvHmac(CTvByteArray& out, CTvHash& hash, const std::uint8_t* key, std::uint32_t keyLength,
                       const std::uint8_t* message, std::uint32_t messageLength);
PFXLIB_API void TvHmac(CTvByteArray& out, CTvHash& hash, const CTvByteArray& key,
                       const CTvByteArray& message);

/// out: keyBits / 8 bytes (bits beyond whole bytes are dropped) derived from the password and salt
/// with HMAC-GOST 34.311 (default S-block); an iteration count of 0 counts as 1. Throws
/// CTvCryptoException.
PFXLIB_API void TvPbkdf2(CTvByteArray& out, const std::uint8_t* password, std::uint32_t passwordLength,
                         const std::uint8_t* salt, std::uint32_t saltLength, std::uint32_t iterations,
                         std::uint32_t keyBits);
PFXLIB_API void TvPbkdf2(CTvByteArray& out, const CTvByteArray& password, const CTvByteArray& salt,
                         std::uint32_t iterations, std::uint32_t keyBits);

} // namespace tev::crypto

// Helpers shared inside the algorithm layer: refusals with formatted texts and random bytes.
#pragma once

#include <pfxlib/CTvException.h>

#include <cstddef>
#include <cstdint>

namespace tev::crypto {

/// A CTvCryptoException with a printf-formatted message and a provider code (the caller throws it).
CTvCryptoException* cryptoError(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Fills out with bytes of the provider's generator; its failure throws, so a salt or IV is never
/// left as zeros.
void randomBytes(std::uint8_t* out, std::size_t n);

} // namespace tev::crypto

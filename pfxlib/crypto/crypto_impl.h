// Helpers shared inside the algorithm layer: refusals with formatted texts, random bytes and the
// rounds a password-based key derivation runs.
#pragma once

#include <pfxlib/CTvException.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tev::crypto {

/// A CTvCryptoException with a printf-formatted message and a provider code (the caller throws it).
CTvCryptoException* cryptoError(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Fills out with bytes of the provider's generator; its failure throws, so a salt or IV is never
/// left as zeros.
void randomBytes(std::uint8_t* out, std::size_t n);

/// The rounds a password-based derivation (PBKDF2, the MAC key) runs for the count a file asks for.
/// Fuzz builds run at most a few, so that every fuzz run stays short whatever count the input
/// names: what they write and read still agrees with itself, and with the library proper for files
/// written with counts up to the cap (the seeds are). Every other build runs the count asked.
constexpr std::uint32_t derivationRounds(std::uint32_t asked) noexcept
{
#ifdef KVO_FUZZ_BUILD
    constexpr std::uint32_t kFuzzBuildRounds = 4;
    return std::min(asked, kFuzzBuildRounds);
#else
    return asked;
#endif
}

} // namespace tev::crypto

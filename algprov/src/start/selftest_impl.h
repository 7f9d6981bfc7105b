// Known-answer data of the provider's start-up self-tests. Held in writable storage so that the
// provider's own tests can spoil one byte and see the group fail.
#pragma once

#include <algprov/csp_status.h>
#include <algprov/export.h>

#include <cstddef>
#include <cstdint>

namespace algprov::selftest {

/// One GOST 28147 vector. Key, synchronisation value, input and output are stored with the order
/// of their 32-bit words reversed; each run works on a copy put back into order.
struct G28147Vector
{
    std::uint32_t mode; // CSP_G28147_* flags; 0 marks a MAC vector
    std::uint8_t key[32];
    std::uint8_t sync[8];
    std::uint32_t length;
    std::uint8_t in[32];
    std::uint8_t out[32];
};

struct Number
{
    std::uint8_t length;
    std::uint8_t value[64];
};

struct DstuSignVector
{
    std::uint32_t m, k1, k2, k3, a;
    Number b, n, px, py;
    Number d, qx, qy, hash, e, signature;
};

struct DstuAgreeVector
{
    Number dA, qA; // qA, qB: compressed octet form
    Number dB, qB;
    std::uint8_t sharedKey[32];
};

struct Data
{
    std::uint8_t sblock[128]; // the S-block of the GOST 28147 and GOST 34.311 vectors
    G28147Vector g28147[8];
    std::uint8_t hashMessage[50];
    std::uint8_t hashExpected[32];
    DstuSignVector sign;
    DstuAgreeVector agree;
};

ALGPROV_TEST_API extern Data gData;

/// Test seam: applied to the generator's 2500 bytes before their statistical test (null: none).
ALGPROV_TEST_API void setRngTestFilter(void (*filter)(std::uint8_t* data, std::size_t n)) noexcept;

CSPStatus testG28147() noexcept;
CSPStatus testG3411() noexcept;
CSPStatus testRng() noexcept;
CSPStatus testDstuSign() noexcept;
CSPStatus testKeyAgreement() noexcept;

/// Seeds the process-wide generator and runs the five groups (CSPInitialize's last step).
CSPStatus seedAndTest() noexcept;

/// The start-up failure message for a code, in the system's code page.
ALGPROV_TEST_API void startupFailureText(CSPStatus code, char* out, std::size_t size) noexcept;

} // namespace algprov::selftest

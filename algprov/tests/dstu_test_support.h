// Shared pieces of the DSTU 4145 tests: record builders and a replayable random source.
#pragma once

#include "dstu_impl.h"

#include <algprov/csp_init.h>
#include <algprov/dstu4145.h>
#include <gtest/gtest.h>
#include <testsupport/vectors.h>

#include <cstring>
#include <string>

namespace dstutest {

// The first hex pair lands in value[0], so "0102" gives length 2 and bytes 01 02. Length is a
// single byte, so hex must stay within 255 bytes.
inline __Kvo_CDSTUBigNum num(const std::string& hex)
{
    __Kvo_CDSTUBigNum n;
    std::memset(&n, 0, sizeof n);
    const testsupport::Bytes b = testsupport::fromHex(hex);
    n.length = static_cast<std::uint8_t>(b.size());
    std::memcpy(n.value, b.data(), b.size());
    return n;
}

inline std::string hexOf(const __Kvo_CDSTUBigNum& n)
{
    return testsupport::toHex(n.value, n.length);
}

inline void setU32(std::uint8_t* p, std::uint32_t v)
{
    algprov::storeLe32(p, v);
}

/// Replayable random bytes (splitmix64 from a fixed seed): a known nonce gives a known signature.
class ReplayableRandom
{
public:
    static void install(std::uint64_t seed)
    {
        state() = seed;
        algprov::dstuSetRandomSource(&fill);
    }
    static void uninstall() { algprov::dstuSetRandomSource(nullptr); }

private:
    // One state for the whole process, advanced without a lock, so tests that draw from several
    // threads must uninstall this source first.
    static std::uint64_t& state()
    {
        static std::uint64_t s = 0;
        return s;
    }
    static CSPStatus fill(std::uint8_t* buf, std::size_t len)
    {
        // Each byte takes a full generator step and keeps its low 8 bits, so two 4-byte draws give
        // the same bytes as one 8-byte draw.
        for (std::size_t i = 0; i < len; ++i) {
            std::uint64_t z = (state() += 0x9E3779B97F4A7C15ULL);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            buf[i] = static_cast<std::uint8_t>(z ^ (z >> 31));
        }
        return CSP_OK;
    }
};

class DstuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CSPInitialize(), CSP_OK);
        // Reseeding before each test keeps its bytes independent of which tests ran earlier.
        ReplayableRandom::install(42);
    }
    // The installed source outlives the fixture object, so it must be removed here.
    void TearDown() override { ReplayableRandom::uninstall(); }
};

} // namespace dstutest

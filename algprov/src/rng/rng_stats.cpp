// Statistical tests of random output over 20000 bits: monobit, poker, runs and long run, with
// the bounds of the FIPS 140-1 power-up tests.
#include "rng_impl.h"

namespace algprov::rng {
namespace {

constexpr std::size_t kBits = kStatBytes * 8;

// Bits are taken from the least significant end, so a run goes on from the top bit of one byte
// into bit 0 of the next: j = 10 reads bit 2 of byte 1.
inline int bitAt(const std::uint8_t* d, std::size_t j)
{
    return (d[j / 8] >> (j % 8)) & 1;
}

bool monobit(const std::uint8_t* d)
{
    std::size_t ones = 0;
    for (std::size_t i = 0; i < kStatBytes; ++i) {
        ones += static_cast<std::size_t>(__builtin_popcount(d[i]));
    }
    const std::size_t zeros = kBits - ones;
    // Testing zeros alone bounds the ones too, as the range is symmetric about 10000: 20000 - 9654
    // = 10346.
    return zeros >= 9654 && zeros <= 10346;
}

bool poker(const std::uint8_t* d)
{
    std::uint32_t count[16] = {};
    for (std::size_t i = 0; i < kStatBytes; ++i) {
        ++count[d[i] & 15];
        ++count[d[i] >> 4];
    }
    std::uint64_t sumSq = 0;
    for (const std::uint32_t c : count) {
        sumSq += static_cast<std::uint64_t>(c) * c;
    }
    // X = 16/5000 * sum - 5000 within 1.03..57.4, in integers: X * 5000 = 16 * sum - 5000^2.
    const std::int64_t x5000 = 16 * static_cast<std::int64_t>(sumSq) - 25000000;
    // Too even a spread fails as well: eight counts of 312 and eight of 313 give a sum of 1562504
    // and x5000 = 64, below 5150.
    return x5000 >= 5150 && x5000 <= 287000;
}

bool runs(const std::uint8_t* d, bool& longRunOk)
{
    static constexpr std::uint32_t lo[6] = {2267, 1079, 502, 223, 90, 90};
    static constexpr std::uint32_t hi[6] = {2733, 1421, 748, 402, 223, 223};
    std::uint32_t count[2][6] = {};
    std::size_t longest = 0;
    std::size_t len = 1;
    int prev = bitAt(d, 0);
    const auto close = [&](int bit, std::size_t n) {
        // Slot n - 1 holds runs of length n, and the last slot gathers those of 6 or more.
        ++count[bit][n >= 6 ? 5 : n - 1];
        if (n > longest) {
            longest = n;
        }
    };
    for (std::size_t j = 1; j < kBits; ++j) {
        const int b = bitAt(d, j);
        if (b == prev) {
            ++len;
        } else {
            close(prev, len);
            prev = b;
            len = 1;
        }
    }
    close(prev, len); // the run still open at the end counts too
    // Set before the count checks can return, so the caller gets it either way; a run of 33 equal
    // bits passes, 34 fails.
    longRunOk = longest < 34;
    for (int bit = 0; bit < 2; ++bit) {
        for (int i = 0; i < 6; ++i) {
            if (count[bit][i] < lo[i] || count[bit][i] > hi[i]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

CSPStatus statisticalTest(const std::uint8_t* data) noexcept
{
    if (data == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    bool longRunOk = false;
    // Called ahead of the && chain, so longRunOk is filled in before it is read.
    const bool runsOk = runs(data, longRunOk);
    return monobit(data) && poker(data) && runsOk && longRunOk ? CSP_OK : CSP_ERR_POOL_TEST;
}

} // namespace algprov::rng

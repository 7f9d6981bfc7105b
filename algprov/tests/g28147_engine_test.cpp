// GOST 28147-89 engine: known answers of an independent model, partial-state rules, and the
// accelerated kernels against the portable ones.
#include <algprov/g28147_engine.h>

#include "cpu_features_impl.h"
#include "g28147_impl.h"

#include <testsupport/vectors.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::Bytes;
using testsupport::readVectors;
using testsupport::toHex;

const std::string kVec = std::string(KVO_TEST_DATA) + "/g28147.vec";

std::vector<std::uint32_t> expand(const Bytes& sblock)
{
    std::vector<std::uint32_t> t(CSP_SBLOCK_TABLE_WORDS);
    tevCipherExpandSblock(sblock.data(), t.data());
    return t;
}

TEST(G28147Engine, SimpleReplacementVectorsBothDirections)
{
    const auto cases = readVectors(kVec, "ss");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const auto t = expand(c.bytes("sblock"));
        Bytes data = c.bytes("plain");
        // Works in place and counts 8-byte blocks, so size() / 8 would drop a partial block at the
        // end. The ciphertext left in data is the input of the decryption below.
        tevCipherCoderSS(0, data.data(), data.size() / 8, c.bytes("key").data(), t.data());
        EXPECT_EQ(toHex(data), toHex(c.bytes("cipher")));
        // The second exported name runs the same code.
        _tevCipherCoderSS(CSP_CODER_DECRYPT, data.data(), data.size() / 8, c.bytes("key").data(), t.data());
        EXPECT_EQ(toHex(data), toHex(c.bytes("plain")));
    }
}

// In GOST 28147-89 the two words of the gamma counter step with different moduli, 2^32 for the
// first and 2^32 - 1 for the second. The two moduli give different results only once the second
// word overflows, so a mix-up stays hidden until then.
TEST(G28147Engine, GammaVectorsIncludingSecondWordModulus)
{
    const auto cases = readVectors(kVec, "gamma");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const auto t = expand(c.bytes("sblock"));
        const std::uint32_t control = std::stoul(c.text("control"), nullptr, 16);
        Bytes data = c.bytes("plain");
        // state is both input and output: it goes in as the vector's start value and comes back as
        // the value a following call would continue from, so it is compared as well as the data.
        Bytes state = c.bytes("state");
        // Bit 0 is ignored by the gamma coder: decryption is the same operation.
        tevCipherCoderGamma(control | CSP_CODER_DECRYPT, data.data(), data.size() / 8, c.bytes("key").data(),
                            t.data(), state.data());
        EXPECT_EQ(toHex(data), toHex(c.bytes("cipher")));
        EXPECT_EQ(toHex(state), toHex(c.bytes("state_after")));
    }
}

TEST(G28147Engine, GammaWithFeedbackVectorsBothDirections)
{
    const auto cases = readVectors(kVec, "gammafb");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const auto t = expand(c.bytes("sblock"));
        Bytes data = c.bytes("plain");
        Bytes reg = c.bytes("sync");
        tevCipherCoderGammaFB(0, data.data(), data.size() / 8, c.bytes("key").data(), t.data(), reg.data());
        EXPECT_EQ(toHex(data), toHex(c.bytes("cipher")));
        EXPECT_EQ(toHex(reg), toHex(c.bytes("state_after")));
        // The encryption has moved the register on, so it is reloaded: decryption must start from
        // the same synchronisation value or the first block comes out wrong.
        reg = c.bytes("sync");
        tevCipherCoderGammaFB(CSP_CODER_DECRYPT, data.data(), data.size() / 8, c.bytes("key").data(),
                              t.data(), reg.data());
        EXPECT_EQ(toHex(data), toHex(c.bytes("plain")));
        // Decrypting, the register ends holding the last ciphertext block.
        EXPECT_EQ(toHex(reg), toHex(c.bytes("state_after")));
    }
}

TEST(G28147Engine, MacVectors)
{
    const auto cases = readVectors(kVec, "imit");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const auto t = expand(c.bytes("sblock"));
        const Bytes data = c.bytes("data");
        Bytes mac = c.bytes("mac_in");
        tevCipherMakeImit(data.data(), data.size() / 8, c.bytes("key").data(), t.data(), mac.data());
        EXPECT_EQ(toHex(mac), toHex(c.bytes("mac")));
    }
}

class G28147EngineState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first gamma vector lends its S-block, key and start value; its text and answers are
        // not used, since these tests compare the engine with itself.
        const auto c = readVectors(kVec, "gamma").front();
        table = expand(c.bytes("sblock"));
        key = c.bytes("key");
        sync = c.bytes("state");
        std::mt19937 rng(7);
        data.resize(8 * 13);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(rng());
        }
    }
    std::vector<std::uint32_t> table;
    Bytes key, sync, data;
};

TEST_F(G28147EngineState, ZeroBlocksChangeNothingButGammaStart)
{
    Bytes state = sync;
    tevCipherCoderGamma(0, data.data(), 0, key.data(), table.data(), state.data());
    // One block of simple replacement over the synchronisation value gives what the gamma start
    // must leave in the state when no data follows.
    Bytes expected = sync;
    tevCipherCoderSS(0, expected.data(), 1, key.data(), table.data());
    EXPECT_EQ(toHex(state), toHex(expected)) << "gamma start must encrypt the synchronisation value";

    // With CSP_CODER_GAMMA_READY the state counts as already encrypted, so the start step is
    // skipped and no blocks means no change.
    Bytes ready = sync;
    tevCipherCoderGamma(CSP_CODER_GAMMA_READY, data.data(), 0, key.data(), table.data(), ready.data());
    EXPECT_EQ(toHex(ready), toHex(sync));

    Bytes mac = sync;
    tevCipherMakeImit(data.data(), 0, key.data(), table.data(), mac.data());
    EXPECT_EQ(toHex(mac), toHex(sync)) << "MAC of no blocks is the value passed in";
}

TEST_F(G28147EngineState, SplitCallsEqualOneCall)
{
    // At split 0 the first call gets no blocks and at 13 the second gets none, so the empty call
    // is checked on both sides. At split 5 the first call covers bytes 0 to 39 and the second
    // starts at byte 40 with 8 blocks.
    for (std::size_t split = 0; split <= 13; ++split) {
        SCOPED_TRACE(split);
        Bytes whole = data, parts = data;
        Bytes s1 = sync, s2 = sync;
        tevCipherCoderGamma(0, whole.data(), 13, key.data(), table.data(), s1.data());
        tevCipherCoderGamma(0, parts.data(), split, key.data(), table.data(), s2.data());
        // Only the first call may encrypt the synchronisation value. Without the ready flag here
        // the state would be encrypted again, and the gamma from this block on would differ from
        // that of the single call.
        tevCipherCoderGamma(CSP_CODER_GAMMA_READY, parts.data() + 8 * split, 13 - split, key.data(),
                            table.data(), s2.data());
        EXPECT_EQ(toHex(parts), toHex(whole));
        EXPECT_EQ(toHex(s2), toHex(s1));

        // Feedback mode needs no ready flag: the register alone carries the state between calls,
        // so both parts are called with the same flags.
        for (const std::uint32_t dir : {0u, CSP_CODER_DECRYPT}) {
            Bytes w = data, p = data, r1 = sync, r2 = sync;
            tevCipherCoderGammaFB(dir, w.data(), 13, key.data(), table.data(), r1.data());
            tevCipherCoderGammaFB(dir, p.data(), split, key.data(), table.data(), r2.data());
            tevCipherCoderGammaFB(dir, p.data() + 8 * split, 13 - split, key.data(), table.data(), r2.data());
            EXPECT_EQ(toHex(p), toHex(w));
            EXPECT_EQ(toHex(r2), toHex(r1));
        }
    }
}

// Every accelerated kernel set the processor has must agree with the portable one on every block
// count, since the vector kernels take different paths for full groups, padded groups and tails
// (up to three groups of thirty-two and every tail length after them).
class G28147Kernels : public ::testing::TestWithParam<const char*>
{
protected:
    const algprov::g28147::Kernels* fast() const
    {
        using namespace algprov::g28147;
        return std::string(GetParam()) == "avx2" ? avx2Kernels() : avx512Kernels();
    }
};

TEST_P(G28147Kernels, AcceleratedMatchPortable)
{
    using namespace algprov::g28147;
    const Kernels* fast = this->fast();
    if (fast == nullptr) {
        GTEST_SKIP() << "the processor lacks the " << GetParam() << " kernels";
    }
    const Kernels& slow = portableKernels();
    std::mt19937 rng(11);
    Bytes sblock(128);
    for (int r = 0; r < 8; ++r) {
        for (int v = 0; v < 16; ++v) {
            // The multiplier 2r + 3 is odd, so modulo 16 each row is a permutation of 0..15, and
            // the rows differ. In row 0 the value 6 gives 18 & 15 = 2; in row 1 the value 3 gives
            // 16 & 15 = 0.
            sblock[16 * r + v] = static_cast<std::uint8_t>((v * (2 * r + 3) + r) & 15);
        }
    }
    const auto t = expand(sblock);
    std::uint32_t k[8];
    for (auto& w : k) {
        w = rng();
    }
    // Key bytes of 0x00 and 0xFF make the carries between the bytes of the key addition (and
    // their absence) frequent.
    k[2] = 0xFF00FF00u;
    k[5] = 0x00FFFF00u;
    // Kernels take the nibble tables from the caller or make their own.
    alignas(64) std::uint8_t nib[kNibbleBytes];
    nibbleTables(t.data(), nib);
    // The bound is inclusive: the last count is 129 blocks, one more than four groups of
    // thirty-two. Count 0 runs too, with empty buffers.
    for (std::size_t n = 0; n <= 3 * 32 + 33; ++n) {
        SCOPED_TRACE(n);
        Bytes data(8 * n);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(rng());
        }
        // The second state word starts within 16 of the top of the 32-bit range, from 0xFFFFFFF0
        // at n = 0 to 0xFFFFFFFF at n = 15, so the gamma counter overflows early and a wrong
        // modulus shows up even in short runs.
        const std::uint32_t s0[2] = {static_cast<std::uint32_t>(rng()),
                                     0xFFFFFFF0u + static_cast<std::uint32_t>(n & 15)};
        using Fn = Kernels::StateCoder;
        const std::pair<const char*, std::pair<Fn, Fn>> stateful[] = {
            {"gamma", {slow.gamma, fast->gamma}},
            {"fb-encrypt", {slow.gammaFbEncrypt, fast->gammaFbEncrypt}},
            {"fb-decrypt", {slow.gammaFbDecrypt, fast->gammaFbDecrypt}},
        };
        for (const auto& [name, fns] : stateful) {
            SCOPED_TRACE(name);
            Bytes a = data, b = data;
            std::uint32_t sa[2] = {s0[0], s0[1]}, sb[2] = {s0[0], s0[1]};
            fns.first(k, t.data(), nullptr, a.data(), n, sa);
            // Odd counts pass ready nibble tables and even counts pass null, so the kernel has to
            // make its own; both ways are held against the same portable result.
            fns.second(k, t.data(), (n & 1) != 0 ? nib : nullptr, b.data(), n, sb);
            EXPECT_EQ(toHex(a), toHex(b));
            EXPECT_EQ(sa[0], sb[0]);
            EXPECT_EQ(sa[1], sb[1]);
        }
        // Each set decrypts its own ciphertext in place, so encryption has to come first.
        // Comparing with data afterwards shows that both return the plaintext, and not just that
        // they agree with each other.
        Bytes a = data, b = data;
        slow.ecbEncrypt(k, t.data(), nullptr, a.data(), n);
        fast->ecbEncrypt(k, t.data(), nib, b.data(), n);
        EXPECT_EQ(toHex(a), toHex(b));
        slow.ecbDecrypt(k, t.data(), nullptr, a.data(), n);
        fast->ecbDecrypt(k, t.data(), nullptr, b.data(), n);
        EXPECT_EQ(toHex(a), toHex(data));
        EXPECT_EQ(toHex(b), toHex(data));
        std::uint32_t ma[2] = {s0[0], s0[1]}, mb[2] = {s0[0], s0[1]};
        slow.imit(k, t.data(), data.data(), n, ma);
        fast->imit(k, t.data(), data.data(), n, mb);
        EXPECT_EQ(ma[0], mb[0]);
        EXPECT_EQ(ma[1], mb[1]);
    }
    std::uint32_t keys[4][8];
    for (auto& row : keys) {
        for (auto& w : row) {
            w = rng();
        }
    }
    std::uint32_t a1[4], a2[4], b1[4], b2[4];
    for (int j = 0; j < 4; ++j) {
        a1[j] = b1[j] = rng();
        a2[j] = b2[j] = rng();
    }
    slow.encrypt4(keys, t.data(), nib, a1, a2);
    fast->encrypt4(keys, t.data(), nib, b1, b2);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(a1[j], b1[j]);
        EXPECT_EQ(a2[j], b2[j]);
    }
}

// The contexts run the kernels of the set chosen at start (the best one the processor has, or the
// one the environment capped it at), never another set's or a missing one.
TEST(G28147Dispatch, ChosenSetRuns)
{
    using namespace algprov::g28147;
    const Kernels* expected = &portableKernels();
    switch (algprov::kernelChoice().set) {
    case algprov::KernelSet::avx512vbmi:
        expected = avx512Kernels();
        break;
    case algprov::KernelSet::avx2:
        expected = avx2Kernels();
        break;
    case algprov::KernelSet::portable:
        break;
    }
    ASSERT_NE(expected, nullptr);
    // Compares addresses, so kernels() has to return a reference to the very object the getter
    // gives, not to a copy of it.
    EXPECT_EQ(&kernels(), expected);
}

INSTANTIATE_TEST_SUITE_P(Sets, G28147Kernels, ::testing::Values("avx2", "avx512vbmi"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

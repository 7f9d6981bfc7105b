// GOST 34.311-95 hash contexts: the standard's answers, buffering across updates, bit strings,
// the running value, and bad handles and buffers.
#include <algprov/g3411.h>

#include <algprov/g28147_engine.h>

#include "algprov_test_util.h"
#include "cpu_features_impl.h"
#include "g28147_impl.h"
#include "g3411_step_impl.h"

#include <testsupport/vectors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using algprov_test::Owned;
using testsupport::Bytes;
using testsupport::readVectors;
using testsupport::toHex;
using HashCtx = Owned<CSPG3411DestroyCtx>;

const std::string kVec = std::string(KVO_TEST_DATA) + "/g3411.vec";

class G3411 : public ::testing::Test
{
protected:
    // The provider has to be started before a context can be made. GoogleTest builds a new fixture
    // for each test, so no test sees the hash state of another.
    void SetUp() override
    {
        algprov_test::startProvider();
        sblock = readVectors(kVec, "sblock").front().bytes("sblock");
        ASSERT_EQ(CSPG3411CreateCtx(ctx.out(), sblock.data()), CSP_OK);
    }

    // Begin drops whatever message or start value the shared context held, so the result depends
    // on msg alone; a message in progress in ctx is lost.
    Bytes hashOf(const Bytes& msg)
    {
        EXPECT_EQ(CSPG3411Begin(ctx.get()), CSP_OK);
        EXPECT_EQ(CSPG3411Update(ctx.get(), msg.data(), msg.size()), CSP_OK);
        return finish(ctx.get());
    }

    static Bytes finish(CSPHandle h)
    {
        Bytes out(32);
        std::uint32_t len = 32;
        EXPECT_EQ(CSPG3411Final(h, out.data(), &len), CSP_OK);
        EXPECT_EQ(len, 32u);
        return out;
    }

    Bytes sblock;
    HashCtx ctx;
};

// A vector with repeat stands for len copies of its first byte: len 128 with repeat 55 would give
// 128 bytes of 0x55. Any other vector carries its message in full.
Bytes messageOf(const testsupport::VectorCase& c)
{
    if (c.has("repeat")) {
        return Bytes(std::stoul(c.text("len")), c.bytes("repeat").at(0));
    }
    return c.bytes("message");
}

TEST_F(G3411, PublishedAnswersInOneCallAndBytewise)
{
    const auto cases = readVectors(kVec, "hash");
    ASSERT_GE(cases.size(), 8u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        const Bytes msg = messageOf(c);
        EXPECT_EQ(toHex(hashOf(msg)), c.text("hash"));
        if (msg.size() > 200) {
            continue;
        }
        ASSERT_EQ(CSPG3411Begin(ctx.get()), CSP_OK);
        for (const std::uint8_t b : msg) {
            ASSERT_EQ(CSPG3411Update(ctx.get(), &b, 1), CSP_OK);
        }
        EXPECT_EQ(toHex(finish(ctx.get())), c.text("hash"));
    }
}

// Catches buffering faults at block edges: the last 1..32 bytes must stay buffered whatever the
// split, so every split of 1 KiB gives the one-call hash.
TEST_F(G3411, EverySplitOfOneKibEqualsOneCall)
{
    Bytes msg(1024);
    for (std::size_t i = 0; i < msg.size(); ++i) {
        // 131 is odd, so any 256 consecutive bytes are all different (7, 138, 13 and so on), and a
        // byte lost, doubled or moved at a split changes the message.
        msg[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    const std::string whole = toHex(hashOf(msg));
    for (std::size_t split = 0; split <= msg.size(); ++split) {
        ASSERT_EQ(CSPG3411Begin(ctx.get()), CSP_OK);
        ASSERT_EQ(CSPG3411Update(ctx.get(), msg.data(), split), CSP_OK);
        ASSERT_EQ(CSPG3411Update(ctx.get(), msg.data() + split, msg.size() - split), CSP_OK);
        ASSERT_EQ(toHex(finish(ctx.get())), whole) << "split at " << split;
    }
}

// With no message bytes the result is the zero start vector itself, so the length and control sum
// are not folded in. A second Final without Begin must return the finished value again.
TEST_F(G3411, EmptyMessageKeepsStartVectorAndSecondFinalChangesNothing)
{
    const Bytes empty = hashOf({});
    EXPECT_EQ(toHex(empty), std::string(64, '0'));
    const Bytes abc = hashOf({'a', 'b', 'c'});
    EXPECT_EQ(toHex(finish(ctx.get())), toHex(abc));
}

TEST_F(G3411, DuplicateBetweenUpdatesFinishesAlike)
{
    const Bytes msg(77, 0x3C);
    // No Begin is needed, as a new context is ready for Update. 45 bytes are one block of 32 and
    // 13 more, so the context is duplicated in the middle of a block.
    ASSERT_EQ(CSPG3411Update(ctx.get(), msg.data(), 45), CSP_OK);
    HashCtx copy;
    ASSERT_EQ(CSPG3411DuplicateCtx(copy.out(), ctx.get()), CSP_OK);
    ASSERT_NE(copy.get(), ctx.get());
    // Both contexts take the rest before either is finished, so state shared by the two would
    // spoil the digests.
    for (const CSPHandle h : {ctx.get(), copy.get()}) {
        ASSERT_EQ(CSPG3411Update(h, msg.data() + 45, 32), CSP_OK);
    }
    const std::string original = toHex(finish(ctx.get()));
    EXPECT_EQ(toHex(finish(copy.get())), original);
    EXPECT_EQ(original, toHex(hashOf(msg)));
}

TEST_F(G3411, RunningValueReadAndPreset)
{
    const std::uint8_t over[33] = {1};
    EXPECT_EQ(CSPG3411SetHesh(ctx.get(), over, 33), CSP_ERR_HASH_START_TOO_LONG);
    Bytes h(32, 0xEE);
    std::uint32_t len = 32;
    ASSERT_EQ(CSPG3411GetHesh(ctx.get(), h.data(), &len), CSP_OK);
    EXPECT_EQ(toHex(h), std::string(64, '0')) << "a refused start value must change nothing";

    const std::uint8_t five[5] = {1, 2, 3, 4, 5};
    // A start value shorter than 32 bytes is filled up with zeros at the end: 5 bytes are set and
    // 27 zero bytes follow, which is 54 hex digits.
    ASSERT_EQ(CSPG3411SetHesh(ctx.get(), five, 5), CSP_OK);
    ASSERT_EQ(CSPG3411GetHesh(ctx.get(), h.data(), nullptr), CSP_OK);
    EXPECT_EQ(toHex(h), "0102030405" + std::string(54, '0'));

    Bytes small(16, 0xEE);
    len = 16;
    // A short buffer is refused unwritten, and len is set to the size needed.
    EXPECT_EQ(CSPG3411GetHesh(ctx.get(), small.data(), &len), CSP_ERR_SHORT_BUFFER);
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(small, Bytes(16, 0xEE));
    len = 64;
    // A null buffer makes this a size query: it succeeds and replaces the 64 in len with 32.
    EXPECT_EQ(CSPG3411GetHesh(ctx.get(), nullptr, &len), CSP_OK);
    EXPECT_EQ(len, 32u);

    // A preset start vector changes the hash; Begin restores the zero one.
    const Bytes msg = {'a', 'b', 'c'};
    ASSERT_EQ(CSPG3411Update(ctx.get(), msg.data(), msg.size()), CSP_OK);
    const std::string preset = toHex(finish(ctx.get()));
    EXPECT_NE(preset, toHex(hashOf(msg)));
}

TEST_F(G3411, ShortFinalBufferFinishesThenFails)
{
    // The message is finished before the buffer is refused; the hash stays readable, and a
    // retried Final must not fold the length and control sum in a second time.
    const Bytes msg = {'a', 'b', 'c'};
    const std::string want = toHex(hashOf(msg));
    ASSERT_EQ(CSPG3411Begin(ctx.get()), CSP_OK);
    ASSERT_EQ(CSPG3411Update(ctx.get(), msg.data(), msg.size()), CSP_OK);
    Bytes out(32, 0xEE);
    std::uint32_t len = 31;
    EXPECT_EQ(CSPG3411Final(ctx.get(), out.data(), &len), CSP_ERR_SHORT_BUFFER);
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(out, Bytes(32, 0xEE)) << "a refused buffer must not be written";
    Bytes h(32);
    ASSERT_EQ(CSPG3411GetHesh(ctx.get(), h.data(), nullptr), CSP_OK);
    EXPECT_EQ(toHex(h), want);
    len = 32;
    ASSERT_EQ(CSPG3411Final(ctx.get(), out.data(), &len), CSP_OK);
    EXPECT_EQ(toHex(out), want);

    // Without an out buffer the length is not looked at.
    ASSERT_EQ(CSPG3411Begin(ctx.get()), CSP_OK);
    ASSERT_EQ(CSPG3411Update(ctx.get(), msg.data(), msg.size()), CSP_OK);
    len = 1;
    EXPECT_EQ(CSPG3411Final(ctx.get(), nullptr, &len), CSP_OK);
    ASSERT_EQ(CSPG3411GetHesh(ctx.get(), h.data(), nullptr), CSP_OK);
    EXPECT_EQ(toHex(h), want);
}

TEST_F(G3411, BitStrings)
{
    Bytes msg(70);
    for (std::size_t i = 0; i < msg.size(); ++i) {
        msg[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    }
    Bytes out(32);
    // The byte with the trailing bits comes first in the message, inside a block, or just after
    // one or two full blocks.
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{5}, std::size_t{32}, std::size_t{64}}) {
        SCOPED_TRACE(bytes);
        // Whole bytes: the same as Update and Final.
        if (bytes != 0) {
            ASSERT_EQ(CSPG3411Begin(ctx.get()), CSP_OK);
            ASSERT_EQ(CSPG3411FinalEx(ctx.get(), msg.data(), 8 * bytes, out.data(), nullptr), CSP_OK);
            EXPECT_EQ(toHex(out), toHex(hashOf(Bytes(msg.begin(), msg.begin() + bytes))));
        }
        // Trailing bits: only the low k bits of the last byte count, and each bit length differs.
        std::vector<std::string> seen;
        for (unsigned k = 1; k < 8; ++k) {
            Bytes noisy(msg.begin(), msg.begin() + bytes + 1);
            // Sets the bits above the low k, which clean below zeroes, so equal hashes show that
            // these bits are ignored. With bytes = 5 the last byte is 0xA5 ^ 5 = 0xA0; for k = 3
            // it becomes 0xF8 in noisy and 0x00 in clean.
            noisy.back() = static_cast<std::uint8_t>((noisy.back() & ((1u << k) - 1)) | (0xFFu << k));
            Bytes clean = noisy;
            clean.back() &= static_cast<std::uint8_t>((1u << k) - 1);
            Bytes a(32), b(32);
            ASSERT_EQ(CSPG3411Begin(ctx.get()), CSP_OK);
            ASSERT_EQ(CSPG3411FinalEx(ctx.get(), noisy.data(), 8 * bytes + k, a.data(), nullptr), CSP_OK);
            ASSERT_EQ(CSPG3411Begin(ctx.get()), CSP_OK);
            ASSERT_EQ(CSPG3411FinalEx(ctx.get(), clean.data(), 8 * bytes + k, b.data(), nullptr), CSP_OK);
            EXPECT_EQ(toHex(a), toHex(b)) << k << " bits";
            seen.push_back(toHex(a));
        }
        std::sort(seen.begin(), seen.end());
        // With bytes = 5 the kept bits are all zero for k = 1 to 5, so only the bit length can
        // tell these hashes apart. After sorting, equal hashes would be neighbours and unique
        // would return an earlier end.
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "bit lengths must enter the hash";
    }
}

// Zero, made-up, stale and other-kind handles are refused by every function, never followed.
TEST(G3411Handles, BadHandlesRefused)
{
    algprov_test::startProvider();
    // The stale handle is destroyed before live is made, so a slot taken over by the new context
    // must not bring the old handle back to life.
    CSPHandle stale = 0;
    ASSERT_EQ(CSPG3411CreateCtx(&stale, nullptr), CSP_OK);
    ASSERT_EQ(CSPG3411DestroyCtx(stale), CSP_OK);
    HashCtx live;
    ASSERT_EQ(CSPG3411CreateCtx(live.out(), nullptr), CSP_OK);
    // Besides zero and stale, these are two values close to a live handle, differing by one or in
    // bit 40, and a stack address that is no context. The shift by 40 needs a 64-bit uintptr_t.
    const CSPHandle bad[] = {0, stale, live.get() + 1, live.get() ^ (std::uintptr_t{1} << 40),
                             static_cast<CSPHandle>(reinterpret_cast<std::uintptr_t>(&stale))};
    std::uint8_t buf[64] = {};
    std::uint32_t len = 32;
    for (const CSPHandle h : bad) {
        SCOPED_TRACE(h);
        EXPECT_EQ(CSPG3411Begin(h), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG3411Update(h, buf, 8), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG3411Final(h, buf, &len), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG3411FinalEx(h, buf, 12, buf, &len), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG3411GetHesh(h, buf, &len), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG3411SetHesh(h, buf, 4), CSP_ERR_ZERO_HANDLE);
        CSPHandle out = 1;
        EXPECT_EQ(CSPG3411DuplicateCtx(&out, h), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(out, 0u);
        EXPECT_EQ(CSPG3411DestroyCtx(h), CSP_ERR_ZERO_HANDLE);
    }
    EXPECT_EQ(CSPG3411CreateCtx(nullptr, nullptr), CSP_ERR_BAD_ARG);
    // The live context still has to work after all the refused calls. A null data pointer is an
    // error with a length but allowed with none, which is what an empty vector may pass.
    EXPECT_EQ(CSPG3411Update(live.get(), nullptr, 3), CSP_ERR_BAD_ARG);
    EXPECT_EQ(CSPG3411Update(live.get(), nullptr, 0), CSP_OK);
}

// A provider whose start-up has not succeeded must make no hash contexts.
TEST(G3411Startup, CreateBeforeInitialiseRefused)
{
    const algprov_test::ProviderDown down;
    CSPHandle h = 1;
    EXPECT_EQ(CSPG3411CreateCtx(&h, nullptr), CSP_ERR_NOT_INITIALIZED);
}

} // namespace

namespace {

// The AVX-512 step must give the portable step's value for any running value, block and S-block.
TEST(G3411Step, AcceleratedMatchesPortable)
{
    if (!algprov::cpuFeaturesPresent().avx512vbmi) {
        GTEST_SKIP() << "no accelerated step on this processor";
    }
    std::mt19937_64 rng(5);
    std::uint8_t sblock[128];
    for (int r = 0; r < 8; ++r) {
        for (int v = 0; v < 16; ++v) {
            // As the multiplier 2r + 5 is odd, each row is a permutation of 0..15; in row 1 the
            // value 2 gives 17 & 15 = 1.
            sblock[16 * r + v] = static_cast<std::uint8_t>((v * (2 * r + 5) + 3 * r) & 15);
        }
    }
    alignas(64) std::uint32_t table[1024];
    alignas(64) std::uint8_t nib[128];
    // The order matters: the nibble tables are derived from the expanded table.
    tevCipherExpandSblock(sblock, table);
    algprov::g28147::nibbleTables(table, nib);
    std::uint32_t keys[4][8];
    for (int i = 0; i < 300; ++i) {
        std::uint64_t h1[4], h2[4], m[4];
        for (int j = 0; j < 4; ++j) {
            // Both steps get the same running value and block, and each updates its own copy of
            // the running value in place, so h1 and h2 are the results to compare.
            h1[j] = h2[j] = rng();
            m[j] = rng();
        }
        algprov::g3411::stepPortable(table, nib, keys, h1, m);
        algprov::g3411::stepAvx512(table, nib, keys, h2, m);
        ASSERT_EQ(toHex(reinterpret_cast<std::uint8_t*>(h1), 32),
                  toHex(reinterpret_cast<std::uint8_t*>(h2), 32))
            << "case " << i;
    }
}

} // namespace

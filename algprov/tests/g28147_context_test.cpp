// GOST 28147 cipher and MAC contexts: known answers through the contexts, round trips and MACs
// across modes and S-blocks, partial blocks, mode checks, out buffers and bad handles.
#include <algprov/g28147.h>
#include <algprov/g3411.h>

#include "algprov_test_util.h"
#include "g28147_sblocks_impl.h"

#include <testsupport/vectors.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using algprov_test::Owned;
using testsupport::Bytes;
using testsupport::readVectors;
using testsupport::toHex;
using CipherCtx = Owned<CSPG28147DestroyCtx>;
using ImitCtx = Owned<CSPImitDestroyCtx>;

// Drives the cipher and MAC contexts through their handle interface and compares them with a
// vector file, with each other and with themselves under other call orders. The helpers run and
// imitOf build a new context for each call and so give reference results; tests about state keep
// one context alive and compare it with those. A cipher message goes through create, set sync,
// begin and process, after which its MAC can be read. The default S-block is shared by all
// contexts made without one, so the test that changes it must put it back.
const std::string kVec = std::string(KVO_TEST_DATA) + "/g28147.vec";

// Gives repeatable bytes that depend only on index and seed, so a test can rebuild its input after
// in-place processing, and a shorter pattern is a prefix of a longer one. With seed 1, byte 0 is
// 29 and byte 8 is (584 + 29 + 1) & 0xFF = 102, so neighbouring blocks differ.
Bytes pattern(std::size_t n, unsigned seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>((i * 73 + seed * 29 + (i >> 3)) & 0xFF);
    }
    return b;
}

// The provider is started before each test, as contexts cannot be created without it. The helpers
// are static and keep nothing between calls, and their contexts are destroyed on return.
class G28147Ctx : public ::testing::Test
{
protected:
    void SetUp() override { algprov_test::startProvider(); }

    // Runs data through a new context with the given mode, key, S-block and sync.
    static Bytes run(std::uint32_t mode, const Bytes& key, const std::uint8_t* sblock, const Bytes& sync,
                     Bytes data, Bytes* mac = nullptr)
    {
        CipherCtx c;
        // A null sblock selects the current default, which is looked up through this call and not
        // by the helper.
        EXPECT_EQ(CSPG28147CreateCtx(c.out(), mode, sblock, key.data()), CSP_OK);
        // The sync value must be in place before Begin, which starts the message from it.
        EXPECT_EQ(CSPG28147SetSync(c.get(), sync.data()), CSP_OK);
        EXPECT_EQ(CSPG28147Begin(c.get()), CSP_OK);
        // Processing is in place. data was taken by value, so the caller's buffer keeps its
        // contents.
        EXPECT_EQ(CSPG28147ProcessData(c.get(), data.data(), data.size()), CSP_OK);
        if (mac != nullptr) {
            mac->assign(8, 0);
            // The length goes in as the capacity of the buffer; anything below 8 is refused.
            std::uint32_t len = 8;
            EXPECT_EQ(CSPG28147GetImit(c.get(), mac->data(), &len), CSP_OK);
        }
        return data;
    }

    // Makes one update call per piece, so the same message can be cut in different ways and the
    // MACs compared. An empty list goes straight from Begin to Final.
    static Bytes imitOf(const Bytes& key, const std::uint8_t* sblock, const std::vector<Bytes>& pieces)
    {
        ImitCtx m;
        EXPECT_EQ(CSPImitCreateCtx(m.out(), sblock, key.data()), CSP_OK);
        EXPECT_EQ(CSPImitBegin(m.get()), CSP_OK);
        for (const auto& p : pieces) {
            EXPECT_EQ(CSPImitUpdate(m.get(), p.data(), p.size()), CSP_OK);
        }
        Bytes out(8);
        std::uint32_t len = 8;
        EXPECT_EQ(CSPImitFinal(m.get(), out.data(), &len), CSP_OK);
        return out;
    }
};

TEST_F(G28147Ctx, KnownAnswersThroughContexts)
{
    struct Group
    {
        const char* name;
        std::uint32_t mode;
    };
    for (const Group& grp : {Group{"ss", CSP_G28147_SS}, Group{"gamma", CSP_G28147_GAMMA},
                             Group{"gammafb", CSP_G28147_GAMMA_FB}}) {
        for (const auto& c : readVectors(kVec, grp.name)) {
            if (c.has("control") && c.text("control") != "0000") {
                continue; // counter states preset directly are engine cases
            }
            SCOPED_TRACE(std::string(grp.name) + " " + c.text("Name"));
            const Bytes sb = c.bytes("sblock");
            // Vectors name their starting value either sync or state; those with neither get eight
            // zero bytes.
            const Bytes sync = c.has("sync") ? c.bytes("sync") : c.has("state") ? c.bytes("state") : Bytes(8);
            EXPECT_EQ(
                toHex(run(CSP_G28147_ENCRYPT | grp.mode, c.bytes("key"), sb.data(), sync, c.bytes("plain"))),
                c.text("cipher"));
            // The same vector is run backwards from the same starting value, so encryption and
            // decryption are each held to the file and not just to each other.
            EXPECT_EQ(
                toHex(run(CSP_G28147_DECRYPT | grp.mode, c.bytes("key"), sb.data(), sync, c.bytes("cipher"))),
                c.text("plain"));
        }
    }
    for (const auto& c : readVectors(kVec, "imit")) {
        SCOPED_TRACE("imit " + c.text("Name"));
        const Bytes sb = c.bytes("sblock");
        ImitCtx m;
        ASSERT_EQ(CSPImitCreateCtx(m.out(), sb.data(), c.bytes("key").data()), CSP_OK);
        // The vector's MAC starts from mac_in, so the value is loaded after creation and before
        // the first data.
        ASSERT_EQ(CSPImitSetImit(m.get(), c.bytes("mac_in").data()), CSP_OK);
        const Bytes data = c.bytes("data");
        ASSERT_EQ(CSPImitUpdate(m.get(), data.data(), data.size()), CSP_OK);
        Bytes out(8);
        // The length pointer may be null; the caller then answers for the buffer having room for 8
        // bytes.
        ASSERT_EQ(CSPImitFinal(m.get(), out.data(), nullptr), CSP_OK);
        EXPECT_EQ(toHex(out), c.text("mac"));
    }
}

// Every mode and S-block: decryption restores the data, and the MAC of a cipher context is the
// plaintext's in both directions, equal to the MAC context's.
TEST_F(G28147Ctx, RoundTripsAndMacsAgreeAcrossModesAndSblocks)
{
    const Bytes testSblock = readVectors(kVec, "ss").front().bytes("sblock");
    // The plaintext is 8 * 37 = 296 bytes, a whole number of blocks, because a trailing partial
    // block would make ProcessData return an error.
    const Bytes key = pattern(32, 1), sync = pattern(8, 2), plain = pattern(8 * 37, 3);
    // The null entry takes the path through the default S-block, the others pass a table
    // explicitly.
    const std::uint8_t* sblocks[] = {nullptr, testSblock.data(), algprov::g28147::kSblockDke1};
    for (const std::uint8_t* sb : sblocks) {
        // One MAC serves all modes below, since it depends on key, S-block and plaintext but not
        // on mode or sync.
        const Bytes expectedMac = imitOf(key, sb, {plain});
        for (const std::uint32_t mode : {CSP_G28147_SS, CSP_G28147_GAMMA, CSP_G28147_GAMMA_FB}) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << std::hex << mode << " sblock " << (sb == nullptr ? 0 : sb[0]));
            Bytes encMac, decMac;
            const Bytes cipher =
                run(CSP_G28147_ENCRYPT | CSP_G28147_IMIT | mode, key, sb, sync, plain, &encMac);
            EXPECT_NE(cipher, plain);
            // When decrypting, the MAC has to be taken over the output, as the input is
            // ciphertext; that is why decMac is compared with the same value as encMac.
            EXPECT_EQ(run(CSP_G28147_DECRYPT | CSP_G28147_IMIT | mode, key, sb, sync, cipher, &decMac),
                      plain);
            EXPECT_EQ(toHex(encMac), toHex(expectedMac));
            EXPECT_EQ(toHex(decMac), toHex(expectedMac));
            // Both direction flags: the context encrypts, and the MAC is still the plaintext's.
            Bytes bothMac;
            EXPECT_EQ(run(CSP_G28147_ENCRYPT | CSP_G28147_DECRYPT | CSP_G28147_IMIT | mode, key, sb, sync,
                          plain, &bothMac),
                      cipher);
            EXPECT_EQ(toHex(bothMac), toHex(expectedMac));
        }
        // With the MAC flag alone there is no coder, yet the call succeeds, unlike encryption
        // without a mode.
        Bytes onlyMac;
        EXPECT_EQ(run(CSP_G28147_IMIT, key, sb, sync, plain, &onlyMac), plain)
            << "MAC only leaves data as it is";
        EXPECT_EQ(toHex(onlyMac), toHex(expectedMac));
    }
}

TEST_F(G28147Ctx, ModeChecks)
{
    const Bytes key = pattern(32, 4);
    // Two kinds of refusal: more than one cipher mode at once, and decryption with no cipher mode,
    // which the MAC flag does not make up for.
    const std::uint32_t bad[] = {CSP_G28147_GAMMA | CSP_G28147_GAMMA_FB, CSP_G28147_SS | CSP_G28147_GAMMA,
                                 CSP_G28147_DECRYPT, CSP_G28147_DECRYPT | CSP_G28147_IMIT};
    for (const std::uint32_t mode : bad) {
        SCOPED_TRACE(mode);
        // The handle starts nonzero so that reading 0 afterwards proves the failed create cleared
        // it.
        CSPHandle h = 99;
        EXPECT_EQ(CSPG28147CreateCtx(&h, mode, nullptr, key.data()), CSP_ERR_BAD_ARG);
        EXPECT_EQ(h, 0u);
    }
    // A refused mode leaves the context as it was.
    CipherCtx c;
    ASSERT_EQ(CSPG28147CreateCtx(c.out(), CSP_G28147_ENCRYPT | CSP_G28147_SS, nullptr, key.data()), CSP_OK);
    EXPECT_EQ(CSPG28147SetMode(c.get(), CSP_G28147_DECRYPT), CSP_ERR_BAD_ARG);
    Bytes data = pattern(16, 5);
    // The result must match a new encrypting context, which shows that neither the direction nor
    // the mode was touched by the refused call. No sync is set here, since this mode gives the
    // same result as run with a zero one.
    ASSERT_EQ(CSPG28147ProcessData(c.get(), data.data(), data.size()), CSP_OK);
    EXPECT_EQ(data, run(CSP_G28147_ENCRYPT | CSP_G28147_SS, key, nullptr, Bytes(8), pattern(16, 5)));
}

// Encrypting without a mode has no coder; it must not hand back plaintext as a success.
TEST_F(G28147Ctx, EncryptionWithoutModeRefused)
{
    const Bytes key = pattern(32, 6);
    // Zero means no flags at all and is treated like encryption without a mode.
    for (const std::uint32_t mode : {CSP_G28147_ENCRYPT, CSP_G28147_ENCRYPT | CSP_G28147_IMIT, 0u}) {
        SCOPED_TRACE(mode);
        CipherCtx c;
        // Creation accepts these modes; the refusal comes only when data is processed. Decryption
        // without a mode is already refused at creation.
        ASSERT_EQ(CSPG28147CreateCtx(c.out(), mode, nullptr, key.data()), CSP_OK);
        Bytes data = pattern(16, 7);
        EXPECT_EQ(CSPG28147ProcessData(c.get(), data.data(), data.size()), CSP_ERR_BAD_ARG);
        // The buffer must be unchanged as well, so that a caller sees both an error and its own
        // input.
        EXPECT_EQ(data, pattern(16, 7));
    }
}

TEST_F(G28147Ctx, TrailingPartialBlocks)
{
    const Bytes key = pattern(32, 8), sync = pattern(8, 9);
    // The reference covers 24 bytes, three whole blocks, whose first 20 bytes of plaintext equal
    // the shorter input used below.
    const Bytes full = run(CSP_G28147_ENCRYPT | CSP_G28147_GAMMA, key, nullptr, sync, pattern(24, 10));

    CipherCtx c;
    ASSERT_EQ(CSPG28147CreateCtx(c.out(), CSP_G28147_ENCRYPT | CSP_G28147_GAMMA, nullptr, key.data()),
              CSP_OK);
    ASSERT_EQ(CSPG28147SetSync(c.get(), sync.data()), CSP_OK);
    ASSERT_EQ(CSPG28147Begin(c.get()), CSP_OK);
    Bytes data = pattern(20, 10);
    // 20 bytes are two blocks and 4 bytes over. The two blocks are encrypted in place, the last 4
    // stay as they were, and the error reports the remainder, so an error here does not mean an
    // untouched buffer.
    EXPECT_EQ(CSPG28147ProcessData(c.get(), data.data(), data.size()), CSP_ERR_DATA_LENGTH);
    EXPECT_EQ(toHex(Bytes(data.begin(), data.begin() + 16)), toHex(Bytes(full.begin(), full.begin() + 16)));
    const Bytes original = pattern(20, 10);
    EXPECT_EQ(toHex(Bytes(data.begin() + 16, data.end())),
              toHex(Bytes(original.begin() + 16, original.end())));

    // Three bytes: no data changes, but the gamma starts, so 8 more bytes continue from it.
    ASSERT_EQ(CSPG28147Begin(c.get()), CSP_OK);
    Bytes three = pattern(3, 11);
    EXPECT_EQ(CSPG28147ProcessData(c.get(), three.data(), three.size()), CSP_ERR_DATA_LENGTH);
    EXPECT_EQ(three, pattern(3, 11));
    // This is the first block of the reference plaintext, so matching its first 8 cipher bytes
    // shows that the three-byte call used up no gamma block.
    Bytes eight = pattern(8, 10);
    ASSERT_EQ(CSPG28147ProcessData(c.get(), eight.data(), eight.size()), CSP_OK);
    EXPECT_EQ(toHex(eight), toHex(Bytes(full.begin(), full.begin() + 8)));
}

TEST_F(G28147Ctx, SyncTakesEffectAtBegin)
{
    const Bytes key = pattern(32, 12), s1 = pattern(8, 13), s2 = pattern(8, 14);
    const Bytes withS2 = run(CSP_G28147_ENCRYPT | CSP_G28147_GAMMA, key, nullptr, s2, pattern(32, 15));
    CipherCtx c;
    ASSERT_EQ(CSPG28147CreateCtx(c.out(), CSP_G28147_ENCRYPT | CSP_G28147_GAMMA, nullptr, key.data()),
              CSP_OK);
    ASSERT_EQ(CSPG28147SetSync(c.get(), s1.data()), CSP_OK);
    ASSERT_EQ(CSPG28147Begin(c.get()), CSP_OK);
    Bytes data = pattern(32, 15);
    // Half a message under s1 moves the running state on, so a later match with s2 cannot come
    // from a context that was still fresh.
    ASSERT_EQ(CSPG28147ProcessData(c.get(), data.data(), 16), CSP_OK);
    ASSERT_EQ(CSPG28147SetSync(c.get(), s2.data()), CSP_OK);
    // Setting the sync in mid-message changes both the stored value and the running state, which
    // are read back separately here.
    Bytes out(8);
    ASSERT_EQ(CSPG28147GetSync(c.get(), out.data()), CSP_OK);
    EXPECT_EQ(out, s2);
    ASSERT_EQ(CSPG28147GetGamma(c.get(), out.data()), CSP_OK);
    EXPECT_EQ(out, s2) << "the running state is set to the new value";
    ASSERT_EQ(CSPG28147Begin(c.get()), CSP_OK);
    // The buffer holds 16 encrypted bytes by now, so the plaintext is built again before the full
    // message is sent.
    data = pattern(32, 15);
    ASSERT_EQ(CSPG28147ProcessData(c.get(), data.data(), data.size()), CSP_OK);
    EXPECT_EQ(data, withS2) << "after Begin the new value starts a fresh message";
}

TEST_F(G28147Ctx, RandomKeysAndSyncValues)
{
    const Bytes key = pattern(32, 16);
    CipherCtx a, b;
    // Neither context is given a sync value, so creation must supply one. Key and plaintext are
    // equal, so equal sync values would give equal ciphertext.
    ASSERT_EQ(CSPG28147CreateCtx(a.out(), CSP_G28147_ENCRYPT | CSP_G28147_GAMMA, nullptr, key.data()),
              CSP_OK);
    ASSERT_EQ(CSPG28147CreateCtx(b.out(), CSP_G28147_ENCRYPT | CSP_G28147_GAMMA, nullptr, key.data()),
              CSP_OK);
    Bytes x = pattern(16, 17), y = pattern(16, 17);
    ASSERT_EQ(CSPG28147ProcessData(a.get(), x.data(), x.size()), CSP_OK);
    ASSERT_EQ(CSPG28147ProcessData(b.get(), y.data(), y.size()), CSP_OK);
    EXPECT_NE(x, y) << "random synchronisation values must differ";

    CipherCtx k;
    // A null key makes the context generate its own; MAC contexts refuse a null key instead.
    ASSERT_EQ(CSPG28147CreateCtx(k.out(), CSP_G28147_ENCRYPT | CSP_G28147_SS, nullptr, nullptr), CSP_OK);
    Bytes k1(32), k2(32);
    ASSERT_EQ(CSPG28147GetKey(k.get(), k1.data(), nullptr), CSP_OK);
    // Generating again must replace the key already held, and SetKey below must replace the
    // generated one.
    ASSERT_EQ(CSPG28147GenerateKey(k.get()), CSP_OK);
    ASSERT_EQ(CSPG28147GetKey(k.get(), k2.data(), nullptr), CSP_OK);
    EXPECT_NE(k1, k2);
    EXPECT_NE(k1, Bytes(32));
    ASSERT_EQ(CSPG28147SetKey(k.get(), key.data()), CSP_OK);
    ASSERT_EQ(CSPG28147GetKey(k.get(), k2.data(), nullptr), CSP_OK);
    EXPECT_EQ(k2, key);
}

TEST_F(G28147Ctx, OutBuffersAndArguments)
{
    const Bytes key = pattern(32, 18);
    CipherCtx c;
    ASSERT_EQ(CSPG28147CreateCtx(c.out(), CSP_G28147_ENCRYPT | CSP_G28147_SS, nullptr, key.data()), CSP_OK);
    // The filler shows whether a refused call wrote anything into the buffer.
    Bytes out(32, 0xEE);
    // One byte short of the 32-byte key: the call fails, stores the needed size in len and leaves
    // the buffer alone.
    std::uint32_t len = 31;
    EXPECT_EQ(CSPG28147GetKey(c.get(), out.data(), &len), CSP_ERR_SHORT_BUFFER);
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(out, Bytes(32, 0xEE));
    len = 32;
    // A null buffer with a length pointer is accepted and copies no key.
    EXPECT_EQ(CSPG28147GetKey(c.get(), nullptr, &len), CSP_OK);
    len = 7;
    EXPECT_EQ(CSPG28147GetImit(c.get(), out.data(), &len), CSP_ERR_SHORT_BUFFER);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(CSPG28147SetImit(c.get(), nullptr), CSP_ERR_BAD_ARG);
    EXPECT_EQ(CSPG28147GetSync(c.get(), nullptr), CSP_ERR_BAD_ARG);
    EXPECT_EQ(CSPG28147GetGamma(c.get(), nullptr), CSP_ERR_BAD_ARG);
    // Null data is refused here with a length of 8, so the error comes from the pointer and not
    // from a partial block.
    EXPECT_EQ(CSPG28147ProcessData(c.get(), nullptr, 8), CSP_ERR_BAD_ARG);
    EXPECT_EQ(CSPG28147CreateCtx(nullptr, CSP_G28147_SS, nullptr, key.data()), CSP_ERR_BAD_ARG);

    CSPHandle dup = 5;
    // The handle is live and the out pointer valid, and duplication is still refused with the
    // output cleared. MAC contexts, in contrast, can be copied.
    EXPECT_EQ(CSPG28147DuplicateCtx(&dup, c.get()), CSP_ERR_BAD_ARG);
    EXPECT_EQ(dup, 0u);
    EXPECT_EQ(CSPG28147DuplicateCtx(nullptr, c.get()), CSP_ERR_BAD_ARG);

    ImitCtx m;
    // There is no random key for a MAC context, so the key is required even though the S-block may
    // be null.
    EXPECT_EQ(CSPImitCreateCtx(m.out(), nullptr, nullptr), CSP_ERR_BAD_ARG);
    ASSERT_EQ(CSPImitCreateCtx(m.out(), nullptr, key.data()), CSP_OK);
    len = 4;
    EXPECT_EQ(CSPImitGet(m.get(), out.data(), &len), CSP_ERR_SHORT_BUFFER);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(CSPImitSetKey(m.get(), nullptr), CSP_ERR_BAD_ARG);
    EXPECT_EQ(CSPImitSetImit(m.get(), nullptr), CSP_ERR_BAD_ARG);
    EXPECT_EQ(CSPImitUpdate(m.get(), nullptr, 3), CSP_ERR_BAD_ARG);
    EXPECT_EQ(CSPImitDuplicateCtx(nullptr, m.get()), CSP_ERR_BAD_ARG);
}

TEST_F(G28147Ctx, MacStreamSplitsAndPadding)
{
    const Bytes key = pattern(32, 19);
    // 37 bytes are four whole blocks and 5 bytes, so both block handling and the final padding are
    // exercised.
    const Bytes msg = pattern(37, 20);
    const Bytes sixteen(msg.begin(), msg.begin() + 16);
    const Bytes once = imitOf(key, nullptr, {sixteen});
    EXPECT_EQ(
        imitOf(key, nullptr, {Bytes(msg.begin(), msg.begin() + 8), Bytes(msg.begin() + 8, msg.begin() + 16)}),
        once);
    // A first piece of one byte forces the context to hold bytes back until a block is full.
    EXPECT_EQ(
        imitOf(key, nullptr, {Bytes(msg.begin(), msg.begin() + 1), Bytes(msg.begin() + 1, msg.begin() + 16)}),
        once);
    const Bytes whole = imitOf(key, nullptr, {msg});
    // The first cut takes each position from 0 to 37 and the second moves on from it in steps of
    // 3, so empty pieces occur too: a = 0 and b = 0 puts the whole message in the third. None of
    // this may change the MAC.
    for (std::size_t a = 0; a <= msg.size(); ++a) {
        for (std::size_t b = a; b <= msg.size(); b += 3) {
            ASSERT_EQ(imitOf(key, nullptr,
                             {Bytes(msg.begin(), msg.begin() + a), Bytes(msg.begin() + a, msg.begin() + b),
                              Bytes(msg.begin() + b, msg.end())}),
                      whole)
                << a << "/" << b;
        }
    }
    // A partial block is padded with zeros.
    Bytes padded = msg;
    // Three zero bytes bring 37 up to 40, the same block that Final forms from the 5 left-over
    // bytes.
    padded.resize(40, 0);
    EXPECT_EQ(imitOf(key, nullptr, {padded}), whole);
    EXPECT_EQ(imitOf(key, nullptr, {}), Bytes(8, 0)) << "an empty message keeps the start value";

    // Copy mid-stream finishes alike; a second final step without Begin folds the padded block
    // again (stored MACs made that way rely on it).
    ImitCtx m, copy;
    ASSERT_EQ(CSPImitCreateCtx(m.out(), nullptr, key.data()), CSP_OK);
    // A new context takes data without Begin. 21 bytes are two blocks and 5 bytes, so the copy
    // must carry the held bytes as well as the MAC state.
    ASSERT_EQ(CSPImitUpdate(m.get(), msg.data(), 21), CSP_OK);
    ASSERT_EQ(CSPImitDuplicateCtx(copy.out(), m.get()), CSP_OK);
    // Both contexts get the remaining 16 bytes separately, which also shows that feeding one does
    // not disturb the other.
    for (const CSPHandle h : {m.get(), copy.get()}) {
        ASSERT_EQ(CSPImitUpdate(h, msg.data() + 21, msg.size() - 21), CSP_OK);
    }
    Bytes a(8), b(8);
    // One byte short of the MAC. The size must be checked before padding, or the retry below would
    // fold the last block twice.
    std::uint32_t len = 7;
    EXPECT_EQ(CSPImitFinal(m.get(), a.data(), &len), CSP_ERR_SHORT_BUFFER);
    ASSERT_EQ(CSPImitFinal(m.get(), a.data(), nullptr), CSP_OK);
    ASSERT_EQ(CSPImitFinal(copy.get(), b.data(), nullptr), CSP_OK);
    EXPECT_EQ(a, whole) << "a refused final step must not fold the partial block";
    EXPECT_EQ(b, whole);
    ASSERT_EQ(CSPImitFinal(m.get(), a.data(), nullptr), CSP_OK);
    EXPECT_NE(a, whole);
    // Begin clears both the MAC state and the left-over bytes, so the context can be used again
    // for a new message.
    ASSERT_EQ(CSPImitBegin(m.get()), CSP_OK);
    ASSERT_EQ(CSPImitUpdate(m.get(), msg.data(), msg.size()), CSP_OK);
    ASSERT_EQ(CSPImitFinal(m.get(), a.data(), nullptr), CSP_OK);
    EXPECT_EQ(a, whole);
}

TEST_F(G28147Ctx, BadHandlesRefused)
{
    const Bytes key = pattern(32, 21);
    // These two are raw handles and not owned ones, because the test destroys them itself and then
    // keeps the dead values.
    CSPHandle staleCipher = 0, staleImit = 0;
    ASSERT_EQ(CSPG28147CreateCtx(&staleCipher, CSP_G28147_ENCRYPT | CSP_G28147_SS, nullptr, key.data()),
              CSP_OK);
    ASSERT_EQ(CSPG28147DestroyCtx(staleCipher), CSP_OK);
    ASSERT_EQ(CSPImitCreateCtx(&staleImit, nullptr, key.data()), CSP_OK);
    ASSERT_EQ(CSPImitDestroyCtx(staleImit), CSP_OK);
    Owned<CSPG3411DestroyCtx> hash;
    ASSERT_EQ(CSPG3411CreateCtx(hash.out(), nullptr), CSP_OK);
    CipherCtx liveCipher;
    ImitCtx liveImit;
    // The live contexts are made after the stale ones are gone, so a handle value given out again
    // at once would show up below as a stale handle that is accepted.
    ASSERT_EQ(CSPG28147CreateCtx(liveCipher.out(), CSP_G28147_ENCRYPT | CSP_G28147_SS, nullptr, key.data()),
              CSP_OK);
    ASSERT_EQ(CSPImitCreateCtx(liveImit.out(), nullptr, key.data()), CSP_OK);

    // The buffer and length are large enough for any of the calls, which leaves the handle as the
    // only thing wrong with them.
    std::uint8_t buf[64] = {};
    std::uint32_t len = 32;
    // Other kinds' live handles are as wrong as stale ones.
    for (const CSPHandle h : {CSPHandle{0}, staleCipher, staleImit, hash.get(), liveImit.get()}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(CSPG28147SetMode(h, CSP_G28147_SS), CSP_ERR_ZERO_HANDLE);
        // A null S-block is a valid argument meaning the default, so the error still comes from
        // the handle.
        EXPECT_EQ(CSPG28147SetSblock(h, nullptr), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147SetKey(h, buf), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147GenerateKey(h), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147SetSync(h, buf), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147Begin(h), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147ProcessData(h, buf, 8), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147GetKey(h, buf, &len), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147GetImit(h, buf, &len), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147SetImit(h, buf), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147GetSync(h, buf), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPG28147GetGamma(h, buf), CSP_ERR_ZERO_HANDLE);
        // Preset to nonzero so that the check for 0 proves the refused copy cleared its output.
        CSPHandle out = 3;
        EXPECT_EQ(CSPG28147DuplicateCtx(&out, h), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(out, 0u);
        // Destroying through the wrong kind must fail too; the hash handle is used again in the
        // second loop and released by its own owner.
        EXPECT_EQ(CSPG28147DestroyCtx(h), CSP_ERR_ZERO_HANDLE);
    }
    // The same checks for the MAC calls, with the live cipher context now standing as the wrong
    // kind.
    for (const CSPHandle h : {CSPHandle{0}, staleCipher, staleImit, hash.get(), liveCipher.get()}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(CSPImitBegin(h), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPImitUpdate(h, buf, 8), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPImitFinal(h, buf, &len), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPImitGet(h, buf, &len), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPImitSetImit(h, buf), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPImitSetKey(h, buf), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(CSPImitSetSblock(h, nullptr), CSP_ERR_ZERO_HANDLE);
        CSPHandle out = 3;
        EXPECT_EQ(CSPImitDuplicateCtx(&out, h), CSP_ERR_ZERO_HANDLE);
        EXPECT_EQ(out, 0u);
        EXPECT_EQ(CSPImitDestroyCtx(h), CSP_ERR_ZERO_HANDLE);
    }
}

// Each row of a GOST 28147 S-block must be a permutation of 0..15.
TEST(G28147Sblocks, DefaultIsDke1AndEveryRowAPermutation)
{
    const std::uint8_t* def = CSPGetDefaultSblock();
    ASSERT_NE(def, nullptr);
    // 128 bytes are 8 rows of 16 entries, one value per byte.
    EXPECT_EQ(toHex(def, 128), toHex(algprov::g28147::kSblockDke1, 128));
    for (int r = 0; r < 8; ++r) {
        unsigned seen = 0;
        for (int v = 0; v < 16; ++v) {
            // Each value sets its own bit, 3 setting 0x0008 for example. Sixteen entries fill all
            // 16 bits only if none repeats; a repeat leaves some bit clear.
            seen |= 1u << (algprov::g28147::kSblockDke1[16 * r + v] & 15);
        }
        EXPECT_EQ(seen, 0xFFFFu) << "row " << r;
    }
}

// Changing the default changes what contexts without an S-block use.
TEST_F(G28147Ctx, DefaultSblockChangeReachesNewContexts)
{
    const Bytes testSblock = readVectors(kVec, "ss").front().bytes("sblock");
    const Bytes key = pattern(32, 22);
    // One block is enough to tell the tables apart. Both results are taken before the default
    // changes, to serve as references for either side of it.
    const Bytes withTest =
        run(CSP_G28147_ENCRYPT | CSP_G28147_SS, key, testSblock.data(), Bytes(8), pattern(8, 23));
    const Bytes withDefault = run(CSP_G28147_ENCRYPT | CSP_G28147_SS, key, nullptr, Bytes(8), pattern(8, 23));
    EXPECT_NE(withTest, withDefault);
    CSPSetDefaultSblock(testSblock.data());
    EXPECT_EQ(run(CSP_G28147_ENCRYPT | CSP_G28147_SS, key, nullptr, Bytes(8), pattern(8, 23)), withTest);
    // The default outlives this test, so it is restored for the tests that follow. The checks
    // before it are non-fatal, so a mismatch does not skip this line.
    CSPSetDefaultSblock(algprov::g28147::kSblockDke1);
    EXPECT_EQ(run(CSP_G28147_ENCRYPT | CSP_G28147_SS, key, nullptr, Bytes(8), pattern(8, 23)), withDefault);
}

// A provider whose start-up has not succeeded must make no cipher or MAC contexts.
TEST(G28147Startup, CreateBeforeInitialiseRefused)
{
    // Keeps the provider down for the length of the test. The test does not use the fixture, whose
    // SetUp would start the provider first.
    const algprov_test::ProviderDown down;
    const Bytes key(32, 1);
    CSPHandle h = 1;
    // The arguments are otherwise valid, so the state of the provider is the only ground for
    // refusal.
    EXPECT_EQ(CSPG28147CreateCtx(&h, CSP_G28147_ENCRYPT | CSP_G28147_SS, nullptr, key.data()),
              CSP_ERR_NOT_INITIALIZED);
    EXPECT_EQ(CSPImitCreateCtx(&h, nullptr, key.data()), CSP_ERR_NOT_INITIALIZED);
}

} // namespace

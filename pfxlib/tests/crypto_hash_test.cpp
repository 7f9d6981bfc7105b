// GOST 34.311 hash objects, HMAC and PBKDF2: calling order, streams, and HMAC and PBKDF2 checked
// against published vectors through a standard hash and against a direct model over GOST 34.311.
#include "pfx_test_util.h"

#include "../crypto/hmac_impl.h"

#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/crypto/CTvHash.h>
#include <pfxlib/crypto/TvHmac.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tev::CTvByteArray;
using tev::crypto::CTvCryptoException;
using tev::crypto::CTvG34311Hash;
using tev::crypto::CTvHash;
using Bytes = std::vector<std::uint8_t>;

/// A standard hash behind the library's hash interface, so HMAC and PBKDF2 meet published vectors.
class EvpHash : public CTvHash
{
public:
    // The context is only allocated here; begin() loads md_ into it, so one object can be started
    // again for each of the hashes that an HMAC needs. The block size is passed by hand and must
    // be the real one of md, 64 bytes for SHA-1 and SHA-256, because HMAC pads its key to it.
    EvpHash(const EVP_MD* md, std::uint32_t block) : md_(md), block_(block), ctx_(EVP_MD_CTX_new()) {}
    ~EvpHash() override { EVP_MD_CTX_free(ctx_); }
    void begin() override { EVP_DigestInit_ex(ctx_, md_, nullptr); }
    void update(const void* data, std::uint32_t length) override { EVP_DigestUpdate(ctx_, data, length); }
    void finalize(CTvByteArray& out) override
    {
        unsigned int n = 0;
        // The digest goes into value_ and its real length into n. Keeping the bytes in the member
        // is what lets get_hash() return them after finalize() has filled out.
        EVP_DigestFinal_ex(ctx_, value_, &n);
        out = CTvByteArray(value_, n);
    }
    // Repeats the value saved by the last finalize(); out needs room for getDigestLength() bytes.
    // Before the first finalize() this gives zeros.
    void get_hash(void* out) override { std::memcpy(out, value_, getDigestLength()); }
    std::uint32_t getDigestLength() const override
    {
        return static_cast<std::uint32_t>(EVP_MD_get_size(md_));
    }
    std::uint32_t getBlockLength() const override { return block_; }

private:
    const EVP_MD* md_;
    std::uint32_t block_;
    EVP_MD_CTX* ctx_;
    // Sized for the largest digest, so one member serves any md; only the first getDigestLength()
    // bytes are used.
    std::uint8_t value_[EVP_MAX_MD_SIZE] = {};
};

/// GOST 34.311 seen only through the abstract interface: HMAC takes its generic path.
class PlainGost : public CTvHash
{
public:
    // Every call is forwarded, so the values equal those of CTvG34311Hash, yet a dynamic_cast to
    // that class fails on this wrapper.
    void begin() override { h_.begin(); }
    void update(const void* data, std::uint32_t length) override { h_.update(data, length); }
    void finalize(CTvByteArray& out) override { h_.finalize(out); }
    void get_hash(void* out) override { h_.get_hash(out); }
    std::uint32_t getDigestLength() const override { return 32; }
    // Block and digest are both 32 bytes here, so the HMAC key is padded to 32 bytes and not to
    // the 64 of SHA-1 or SHA-256.
    std::uint32_t getBlockLength() const override { return 32; }

private:
    CTvG34311Hash h_;
};

// One-shot hash with a fresh object for each call, so no state leaks between the steps of the
// models. Callers here pass at least one byte, since finalize() refuses a hash to which nothing
// was added.
Bytes gost(const Bytes& data)
{
    CTvG34311Hash h;
    h.begin();
    h.update(data.data(), static_cast<std::uint32_t>(data.size()));
    CTvByteArray out;
    h.finalize(out);
    return Bytes(out.data(), out.data() + out.length());
}

/// HMAC-GOST 34.311 written straight from its definition.
Bytes modelHmac(Bytes key, const Bytes& message)
{
    // Only a key longer than the block is hashed: 33 bytes become a 32-byte digest, while 32 bytes
    // are used as they are.
    if (key.size() > 32) {
        key = gost(key);
    }
    // Pads a short key with zeros; an empty key becomes 32 zero bytes. After the hashing above the
    // size is already 32 and nothing changes.
    key.resize(32, 0);
    Bytes inner(32);
    Bytes outer(32);
    for (int i = 0; i < 32; ++i) {
        inner[i] = key[i] ^ 0x36;
        outer[i] = key[i] ^ 0x5C;
    }
    // The padded key comes first, so even an empty message leaves 32 bytes to hash.
    inner.insert(inner.end(), message.begin(), message.end());
    const Bytes ih = gost(inner);
    // The outer input is always 64 bytes: the 32-byte pad and the 32-byte inner digest.
    outer.insert(outer.end(), ih.begin(), ih.end());
    return gost(outer);
}

// PBKDF2 over modelHmac, one 32-byte block at a time: each block is the XOR of a chain of HMAC
// values keyed with the password, and the blocks are joined and cut to the wanted length.
Bytes modelPbkdf2(const Bytes& password, const Bytes& salt, std::uint32_t iterations, std::uint32_t bytes)
{
    Bytes out;
    // Block numbers start at 1. For 65 bytes the loop runs three times and collects 96; for 0
    // bytes it does not run and the result is empty.
    for (std::uint32_t i = 1; out.size() < bytes; ++i) {
        Bytes s = salt;
        // The block number follows the salt as four bytes, most significant first: block 1 appends
        // 00 00 00 01.
        s.insert(s.end(),
                 {std::uint8_t(i >> 24), std::uint8_t(i >> 16), std::uint8_t(i >> 8), std::uint8_t(i)});
        Bytes u = modelHmac(password, s);
        Bytes t = u;
        // The first HMAC value is already in u and t, so the count starts at 1: 3 iterations mean
        // two more rounds.
        for (std::uint32_t c = 1; c < iterations; ++c) {
            u = modelHmac(password, u);
            for (int j = 0; j < 32; ++j) {
                t[j] ^= u[j];
            }
        }
        out.insert(out.end(), t.begin(), t.end());
    }
    // Drops the unused tail of the last block, such as 31 of 96 bytes when 65 are wanted.
    out.resize(bytes);
    return out;
}

Bytes asBytes(const CTvByteArray& a)
{
    return Bytes(a.data(), a.data() + a.length());
}

// The bytes of the literal without its closing zero; strlen would also stop at a zero inside the
// text.
Bytes ascii(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

const std::string kVectors = std::string(KVO_TEST_DATA) + "/hmac_pbkdf2.vec";

TEST(G34311Hash, CallingOrderIsChecked)
{
    CTvG34311Hash h;
    std::uint8_t value[32];
    CTvByteArray out;
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { h.update("a", 1); }),
              "E:CTvG34311Hash::update: хеширование не было начато.");
    h.begin();
    // begin() alone is not enough, some data must follow. The refusal leaves the hash started, so
    // the update() below works without another begin().
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { h.finalize(out); }),
              "E:CTvG34311Hash::finalize: хеширование пустых данных не допускается.");
    h.update("abc", 3);
    h.finalize(out);
    EXPECT_EQ(asBytes(out), gost(ascii("abc")));
    h.get_hash(value);
    EXPECT_EQ(Bytes(value, value + 32), asBytes(out)) << "the finished value can be read again";
    // finalize() ends the started state, so a second one is refused although get_hash() still
    // answers.
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { h.finalize(out); }),
              "E:CTvG34311Hash::finalize: хеширование не было начато.");
    // Starting again drops the finished value: get_hash() is refused until the next finalize().
    h.begin();
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { h.get_hash(value); }),
              "E:CTvG34311Hash::get_hash: хеширование не было завершено.");
}

TEST(G34311Hash, PiecesStreamsAndObjectsHashAlike)
{
    const Bytes data = [] {
        Bytes b(300);
        for (std::size_t i = 0; i < b.size(); ++i) {
            // The product wraps at 256, for example i = 20 gives 260 and is stored as 4.
            b[i] = static_cast<std::uint8_t>(i * 13);
        }
        return b;
    }();
    auto h = std::make_shared<CTvG34311Hash>();
    h->begin();
    // 300 bytes go in as eight pieces of 37 and a last one of 4. As 37 is no multiple of the
    // 32-byte block, the pieces cross block borders at changing offsets.
    for (std::size_t i = 0; i < data.size(); i += 37) {
        h->update(data.data() + i, static_cast<std::uint32_t>(std::min<std::size_t>(37, data.size() - i)));
    }
    CTvByteArray pieces;
    h->finalize(pieces);
    EXPECT_EQ(asBytes(pieces), gost(data));

    // The stream feeds the same object that h points to; begin() and finalize() are still called
    // on h itself.
    tev::crypto::CTvHashingOutputStream stream(h);
    h->begin();
    // 0x0201 enters the hash as 01 02 and 0x06050403 as 03 04 05 06, so the four writes together
    // give the bytes 1 to 15.
    stream.writeUInt16(0x0201);
    stream.writeUInt32(0x06050403);
    stream.writeUInt64(0x0E0D0C0B0A090807ull);
    stream.writeByte(0x0F);
    CTvByteArray written;
    h->finalize(written);
    EXPECT_EQ(asBytes(written), gost({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}))
        << "values are hashed least significant byte first";

    const tev::asn1::CTvDEROctetString os(data.data(), static_cast<std::uint32_t>(data.size()));
    const Bytes der = asBytes(tev::asn1::encodeDER(os));
    // h is finished at this point and no begin() is called here: both digest helpers start the
    // hash themselves. The digest covers the whole encoding, 04 82 01 2C and then the 300 bytes.
    EXPECT_EQ(asBytes(tev::crypto::digestThroughStream(h, os)), gost(der));
    CTvByteArray direct;
    h->digestOf(direct, os);
    EXPECT_EQ(asBytes(direct), gost(der));
}

TEST(G34311Hash, FactoryByObjectIdentifier)
{
    // The two DSTU 4145 identifiers select the same hash class as the identifier of the hash
    // itself. Pointers keep the list from copying the identifiers.
    for (const auto* oid : {&tev::asn1::id_dstu34311, &tev::asn1::id_dstu4145, &tev::asn1::id_dstu4145_be}) {
        SCOPED_TRACE(oid->toText());
        auto h = tev::crypto::hashForOid(*oid);
        EXPECT_NE(dynamic_cast<CTvG34311Hash*>(h.get()), nullptr);
    }
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([] { tev::crypto::hashForOid(tev::asn1::id_PBES2); }),
              "E:Неподдерживаемый алгоритм хеширования: 1.2.840.113549.1.5.13");
}

TEST(Hmac, StandardHashMatchesPublishedVectors)
{
    const auto cases = testsupport::readVectors(kVectors, "hmac-sha256");
    // The exact count stops an empty or shortened vector file from passing with few or no checks.
    ASSERT_EQ(cases.size(), 6u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        EvpHash sha256(EVP_sha256(), 64);
        CTvByteArray out;
        tev::crypto::TvHmac(out, sha256, pfxtest::bytes(c.bytes("Key")), pfxtest::bytes(c.bytes("Data")));
        EXPECT_EQ(asBytes(out), c.bytes("Mac"));
        std::uint8_t held[32] = {};
        sha256.get_hash(held);
        EXPECT_EQ(Bytes(held, held + 32), c.bytes("Mac")) << "the hash holds the HMAC value";
    }
}

// The HMAC's steps run on the caller's hash: afterwards it is finished and holds the HMAC value
// (a hash left untouched, or holding the hash of a long key, would answer get_hash otherwise).
TEST(Hmac, GostKeyStatesAgreeWithTheDefinition)
{
    // Keys around the 32-byte block: copied up to 32, hashed from 33; an empty message is allowed.
    for (const std::size_t keyLength : {0u, 1u, 31u, 32u, 33u, 100u}) {
        for (const std::size_t messageLength : {0u, 1u, 32u, 77u}) {
            SCOPED_TRACE(std::to_string(keyLength) + " byte key, " + std::to_string(messageLength) +
                         " byte message");
            const Bytes key(keyLength, 0xA5);
            const Bytes message(messageLength, 0x3C);
            const Bytes expected = modelHmac(key, message);
            CTvG34311Hash fast;
            CTvByteArray out;
            // For a length of 0 the vector's data() may be null, so these rows also cover an empty
            // range.
            tev::crypto::TvHmac(out, fast, key.data(), keyLength, message.data(), messageLength);
            EXPECT_EQ(asBytes(out), expected);
            std::uint8_t held[32] = {};
            fast.get_hash(held);
            EXPECT_EQ(Bytes(held, held + 32), expected) << "the hash holds the HMAC value";
            EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { fast.finalize(out); }),
                      "E:CTvG34311Hash::finalize: хеширование не было начато.")
                << "the hash is finished";
            // The same inputs go through the wrapper, so both HMAC paths must agree with the model
            // and not merely with each other.
            PlainGost plain;
            tev::crypto::TvHmac(out, plain, key.data(), keyLength, message.data(), messageLength);
            EXPECT_EQ(asBytes(out), expected);
            plain.get_hash(held);
            EXPECT_EQ(Bytes(held, held + 32), expected);
        }
    }
}

TEST(Pbkdf2, StandardHashMatchesPublishedVectors)
{
    const auto cases = testsupport::readVectors(kVectors, "pbkdf2-sha1");
    ASSERT_EQ(cases.size(), 5u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        EvpHash sha1(EVP_sha1(), 64);
        const Bytes password = c.bytes("Password");
        const Bytes salt = c.bytes("Salt");
        const Bytes key = c.bytes("Key");
        CTvByteArray out;
        // The key length is given in bits, hence the size times 8.
        tev::crypto::pbkdf2With(out, sha1, password.data(), password.size(), salt.data(), salt.size(),
                                std::stoul(c.text("Iterations")), static_cast<std::uint32_t>(key.size() * 8));
        EXPECT_EQ(asBytes(out), key);
    }
}

TEST(Pbkdf2, GostAgreesWithTheDefinition)
{
    // The Cyrillic bytes depend on the compiler's character set, which does not matter here: the
    // library and the model get the same bytes.
    const Bytes password = ascii("пароль-test");
    const Bytes salt(32, 0x5A);
    struct Row
    {
        std::uint32_t iterations;
        std::uint32_t bits;
        // The byte count is the bit count divided by 8 and rounded down: 264 gives 33, which needs
        // a second block, and 7 gives an empty key.
        std::uint32_t bytes;
    } rows[] = {{1, 256, 32}, {3, 264, 33}, {2, 7, 0}, {5, 520, 65}, {1000, 256, 32}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.iterations) + " iterations, " + std::to_string(r.bits) + " bits");
        CTvByteArray out;
        tev::crypto::TvPbkdf2(out, pfxtest::bytes(password), pfxtest::bytes(salt), r.iterations, r.bits);
        EXPECT_EQ(asBytes(out), modelPbkdf2(password, salt, r.iterations, r.bytes));
    }
    CTvByteArray zero;
    CTvByteArray one;
    tev::crypto::TvPbkdf2(zero, pfxtest::bytes(password), pfxtest::bytes(salt), 0, 256);
    tev::crypto::TvPbkdf2(one, pfxtest::bytes(password), pfxtest::bytes(salt), 1, 256);
    EXPECT_EQ(asBytes(zero), asBytes(one)) << "a count of 0 runs one iteration";
}

} // namespace

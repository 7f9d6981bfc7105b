// Private keys: the stream form over a table of flag combinations, truncated and non-canonical
// streams, encipherment with the CRC of the plain bytes, identifiers, generation, the client key
// record, key objects, key agreement and key files.
#include <pkicore/keys/TCPrivateKey.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/ossl/dstu/TVmEvpKey.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/temp_dir.h>

#include "mem_stream.h"

namespace {

class PrivateKey : public ::testing::Test
{
protected:
    // googletest runs this once before the first test of the suite. Engine setup has to come
    // first, because the tests below create keys and EVP_PKEY objects for its algorithms; a return
    // value other than KVO_NID_DSTUkeyFormat_PB is a fatal failure.
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

// Serialises the key through the write callback, with the MemStream as its user pointer. A failed
// write is a non-fatal failure, so the caller still gets whatever bytes arrived; the round-trip
// test checks for an empty result before it indexes them.
std::vector<uint8_t> streamOf(TCPrivateKey& key)
{
    MemStream s;
    EXPECT_EQ(0u, key.write(&MemStream::write, &s));
    return s.bytes;
}

// Byte i is seed + 13 * i modulo 256, so seed 1 gives 1, 14, 27. Since 13 is odd, the values
// repeat only after 256 bytes, and a shifted or shortened buffer fails memcmp. Seeds 1, 7 and 9
// keep key, public key and identifier bytes apart.
std::vector<uint8_t> pattern(int n, uint8_t seed)
{
    std::vector<uint8_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<std::size_t>(i)] = static_cast<uint8_t>(seed + i * 13);
    }
    return v;
}

// Fills 128 four-bit entries: 3, 8, 13, 2 and so on. As 5 is odd, each run of 16 holds every value
// from 0 to 15 once. The array is static and rewritten with the same values, so the returned
// pointer stays valid after the call.
const uint8_t* sblockEntries()
{
    static uint8_t sb[128];
    for (int i = 0; i < 128; ++i) {
        sb[i] = static_cast<uint8_t>((i * 5 + 3) & 0x0F);
    }
    return sb;
}

struct Row
{
    const char* name;
    unsigned kind; // parameters: 0 none, 0x180 GOST with S-block, 0x400 curve 1
    bool borrowed; // parameters borrowed from the container
    int keySize;
    int pubSize; // -1: no public key
    int idSize;
    uint16_t type;
    uint32_t extra;
    uint8_t extraFlags; // 0x08 key agreement, 0x10 primary
    bool enciphered;
    // First byte of the stream. Bits as the table shows them: 0x01 own parameters, 0x02
    // identifier, 0x04 public key, 0x08 key agreement, 0x10 primary, 0x20 32-bit sizes, 0x40 type
    // and extra trailer, 0x80 enciphered. Example: 0xF2 is an enciphered, primary 300-byte key
    // with trailer and identifier.
    uint8_t expectFlags;
};

// Assembles a key from a row. Encipherment comes last, since it works on the key bytes and, for
// key agreement, on the S-block set before it.
std::unique_ptr<TCPrivateKey> build(const Row& r)
{
    auto key = std::make_unique<TCPrivateKey>(0);
    if (r.kind == 0x180) {
        TCBaseDomainPars pars;
        pars.setAlgWord(0x180);
        pars.setSBlock(sblockEntries());
        key->setDomainPars(&pars, r.borrowed);
    } else if (r.kind == 0x400) {
        TCDSTUDomainPars pars;
        // The key-agreement variant of the algorithm word differs by bit 0x80: 0x481 against
        // 0x401, both for curve 1.
        pars.setAlgID(static_cast<uint16_t>((r.extraFlags & 0x08) != 0 ? 0x481 : 0x401));
        pars.setSBlock(sblockEntries());
        key->setDomainPars(&pars, r.borrowed);
    }
    const auto bytes = pattern(r.keySize, 1);
    key->setData(bytes.data(), r.keySize);
    // Size 0 still calls setPublicKey and so creates an empty holder, which the stream announces
    // with 0x04; -1 leaves the key without a holder.
    if (r.pubSize >= 0) {
        const auto pub = pattern(r.pubSize, 7);
        key->setPublicKey(pub.data(), r.pubSize);
    }
    if (r.idSize > 0) {
        const auto id = pattern(r.idSize, 9);
        key->getID()->setData(id.data(), r.idSize);
    }
    key->setType(r.type);
    key->setExtra(r.extra);
    key->setFlags(r.extraFlags, true);
    if (r.enciphered) {
        EXPECT_EQ(0u, key->encode(nullptr, nullptr));
    }
    return key;
}

// Writes each key, reads it back and writes the result again. Equal bytes show that the reader
// lost nothing; the field checks after that show that the values landed where they belong.
TEST_F(PrivateKey, FlagCombinationsRoundTripByteExact)
{
    const Row rows[] = {
        {"bare key", 0, false, 32, -1, 0, 0, 0, 0, false, 0x00},
        {"own GOST parameters", 0x180, false, 32, -1, 0, 0, 0, 0, false, 0x01},
        {"borrowed parameters write none", 0x180, true, 32, -1, 0, 0, 0, 0, false, 0x00},
        {"identifier", 0, false, 32, -1, 32, 0, 0, 0, false, 0x02},
        {"public key", 0x400, false, 32, 33, 32, 0, 0, 0, false, 0x07},
        {"empty public key holder", 0, false, 32, 0, 0, 0, 0, 0, false, 0x04},
        {"type and extra", 0, false, 32, -1, 0, 5, 0, 0, false, 0x40},
        {"extra alone", 0, false, 32, -1, 0, 0, 0x01020304, 0, false, 0x40},
        {"300-byte key", 0, false, 300, 33, 0, 0, 0, 0, false, 0x24},
        {"300-byte public key beside a 32-byte key", 0, false, 32, 300, 0, 0, 0, 0, false, 0x24},
        {"key agreement, primary, all parts", 0x400, false, 32, 33, 32, 2, 9, 0x18, false, 0x5F},
        {"enciphered key", 0, false, 30, -1, 0, 0, 0, 0, true, 0x80},
        {"enciphered key-agreement key with own S-block", 0x400, false, 32, 33, 32, 0, 0, 0x08, true, 0x8F},
        {"enciphered 300-byte key", 0, false, 300, -1, 8, 1, 0, 0x10, true, 0xF2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto key = build(r);
        const auto bytes = streamOf(*key);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(r.expectFlags, bytes[0]);
        MemStream s;
        s.bytes = bytes;
        TCPrivateKey back;
        ASSERT_EQ(0u, back.read(&MemStream::read, &s));
        // The reader has to stop exactly at the end of the key, neither leaving bytes behind nor
        // reading past them.
        EXPECT_EQ(bytes.size(), s.pos);
        EXPECT_EQ(bytes, streamOf(back));
        EXPECT_EQ(r.type, back.getType());
        EXPECT_EQ(r.extra, back.getExtra());
        // Borrowed parameters are left out of the stream, so the key read back has none, although
        // the source key was given some.
        EXPECT_EQ(r.kind != 0 && !r.borrowed, back.getDomainPars() != nullptr);
        if (r.pubSize >= 0) {
            ASSERT_NE(nullptr, back.getPublicKey(false));
            EXPECT_EQ(r.pubSize, back.getPublicKey(false)->getSize());
            if (r.pubSize > 0) {
                EXPECT_EQ(0, std::memcmp(pattern(r.pubSize, 7).data(), back.getPublicKey(false)->buffPtr(),
                                         static_cast<std::size_t>(r.pubSize)));
            }
        }
        // Deciphering waits until the streams have been compared, because it changes the body and
        // the 0x80 flag that the comparison covers.
        if (r.enciphered) {
            ASSERT_EQ(0u, back.decode(nullptr, nullptr));
            ASSERT_EQ(0u, key->decode(nullptr, nullptr));
        }
        // Compared after deciphering: the 30-byte row must come back as 30 bytes, whatever length
        // the enciphered body had.
        EXPECT_EQ(r.keySize, back.getSize());
        EXPECT_EQ(0, std::memcmp(pattern(r.keySize, 1).data(), back.buffPtr(),
                                 static_cast<std::size_t>(r.keySize)));
        if (r.kind != 0 && !r.borrowed) {
            // The S-block of an enciphered key-agreement key comes back deciphered.
            ASSERT_NE(nullptr, back.getSBlock());
            EXPECT_EQ(0, std::memcmp(sblockEntries(), back.getSBlock(), 128));
        }
    }
}

TEST_F(PrivateKey, LongSizesAndTrailerLayout)
{
    // The 300-byte public key does not fit a one-byte size, and that switches both sizes to 32
    // bits, including the one of the 32-byte key.
    Row r{"", 0, false, 32, 300, 0, 5, 0, 0, false, 0};
    auto key = build(r);
    const auto bytes = streamOf(*key);
    // Flag, 32-bit key size, key, 32-bit public size, public key, 6-byte trailer.
    ASSERT_EQ(1u + 4 + 32 + 4 + 300 + 6, bytes.size());
    EXPECT_EQ(32, bytes[1]);
    EXPECT_EQ(0, bytes[2]);
    // Offset 37 is 1 flag byte + 4 size bytes + 32 key bytes. The public size 300 is 0x012C,
    // stored low byte first as 0x2C, 0x01.
    EXPECT_EQ(0x2C, bytes[37]);
    EXPECT_EQ(0x01, bytes[38]);
    // The trailer starts with the low byte of the type. Of its 6 bytes, 2 belong to the 16-bit
    // type and 4 to the 32-bit extra value.
    EXPECT_EQ(5, bytes[bytes.size() - 6]);
    // With type and extra both zero the trailer is left out altogether, so the stream shrinks from
    // 347 to 341 bytes.
    r.type = 0;
    EXPECT_EQ(bytes.size() - 6, streamOf(*build(r)).size());
}

TEST_F(PrivateKey, TruncatedAndNonCanonicalStreamsAreRefused)
{
    const Row full{"", 0x400, false, 32, 33, 32, 2, 9, 0x18, false, 0};
    const auto bytes = streamOf(*build(full));
    // Tries every proper prefix of a stream that has all the optional parts, from the empty one to
    // the one a byte short.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        MemStream s;
        s.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        // Built with 0x400, the key starts out with domain parameters. Finding none after the
        // failed read shows that a refusal empties the key rather than leaving its earlier state.
        TCPrivateKey key(0x400);
        EXPECT_EQ(0xC0800002u, key.read(&MemStream::read, &s));
        EXPECT_EQ(0, key.getSize());
        EXPECT_EQ(nullptr, key.getDomainPars());
        EXPECT_EQ(nullptr, key.getPublicKey(false));
    }
    struct Bad
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The streams begin with flag, key size 1 and key byte 0xAA, apart from the last. An all-zero
    // trailer or an empty identifier is refused because a writer would have cleared the flag
    // instead. In the last row the size bytes give 0x7FFFFFFF with a single byte after them, so
    // the size must be checked against what the stream holds.
    const Bad bad[] = {
        {"trailer announced with zeros", {0x40, 0x01, 0xAA, 0, 0, 0, 0, 0, 0}},
        {"identifier announced empty", {0x02, 0x01, 0xAA, 0x00}},
        {"identifier of negative size", {0x02, 0x01, 0xAA, 0x80}},
        {"parameters of unknown class", {0x01, 0x01, 0xAA, 0x00, 0x03}},
        {"32-bit size past the bytes", {0x20, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        MemStream s;
        s.bytes = b.bytes;
        TCPrivateKey key;
        EXPECT_NE(0u, key.read(&MemStream::read, &s));
        EXPECT_EQ(0, key.getSize());
    }
}

TEST_F(PrivateKey, WritersRefuseWhatTheFormCannotCarry)
{
    TCPrivateKey key;
    key.setData(pattern(32, 1).data(), 32);
    // The identifier size is one signed byte: 128 would be stored as 0x80, the negative size
    // refused in the previous test. A long identifier does not switch the stream to 32-bit sizes
    // the way a long key does.
    key.getID()->setData(pattern(128, 2).data(), 128);
    MemStream s;
    EXPECT_EQ(0xC0800003u, key.write(&MemStream::write, &s));
    MemStream shortSink;
    // A sink that stops accepting bytes is reported with the same code as a key the form cannot
    // carry.
    shortSink.limit = 3;
    TCPrivateKey small;
    small.setData(pattern(32, 1).data(), 32);
    EXPECT_EQ(0xC0800003u, small.write(&MemStream::write, &shortSink));
}

TEST_F(PrivateKey, EncipheringKeepsTheCrcOfThePlainBytes)
{
    Row r{"", 0x400, false, 32, 33, 0, 0, 0, 0x08, false, 0};
    auto key = build(r);
    // Taken before encipherment, while the buffer still holds the plain bytes. The seed 7 must
    // match the starting value of crc below, since encodeKeys continues from the value passed in.
    const uint32_t plain = key->crc32(7);
    uint32_t crc = 7;
    ASSERT_EQ(0u, key->encodeKeys(nullptr, nullptr, &crc));
    EXPECT_EQ(plain, crc);
    EXPECT_TRUE(key->encoded());
    EXPECT_NE(0, std::memcmp(pattern(32, 1).data(), key->buffPtr(), 32));
    // The S-block is enciphered along with the key because this is a key-agreement key (0x08) that
    // owns its parameters.
    EXPECT_NE(0, std::memcmp(sblockEntries(), key->getSBlock(), 128));
    // A second encipherment changes nothing, the CRC included.
    uint32_t untouched = 99;
    ASSERT_EQ(0u, key->encodeKeys(nullptr, nullptr, &untouched));
    EXPECT_EQ(99u, untouched);
    // Back to the seed, because the last call left the finished CRC here. Deciphering computes it
    // over the restored bytes, so it must reach the same value.
    crc = 7;
    ASSERT_EQ(0u, key->decodeKeys(nullptr, nullptr, &crc));
    EXPECT_EQ(plain, crc);
    EXPECT_FALSE(key->encoded());
    EXPECT_EQ(0, std::memcmp(pattern(32, 1).data(), key->buffPtr(), 32));
    EXPECT_EQ(0, std::memcmp(sblockEntries(), key->getSBlock(), 128));
    // Deciphering a plain key leaves it as it is.
    ASSERT_EQ(0u, key->decode(nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(pattern(32, 1).data(), key->buffPtr(), 32));
    // Borrowed parameters are the container's: their S-block is not the key's to encipher.
    r.borrowed = true;
    auto borrowed = build(r);
    ASSERT_EQ(0u, borrowed->encode(nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(sblockEntries(), borrowed->getSBlock(), 128));
}

TEST_F(PrivateKey, IdentifiersAndCopies)
{
    TCPrivateKey empty;
    // With neither a public key of its own nor one passed in, there is nothing to derive an
    // identifier from.
    EXPECT_FALSE(empty.initID(nullptr));

    Row r{"", 0x400, false, 32, 33, 0, 3, 4, 0, false, 0};
    auto key = build(r);
    ASSERT_TRUE(key->initID(nullptr));
    TCIdentifier expected;
    // The identifier is the GOST 34.310 hash of the public key bytes, computed with the S-block of
    // the key's own parameters.
    ASSERT_TRUE(expected.asG34310Hesh(pattern(33, 7).data(), 33, sblockEntries()));
    EXPECT_TRUE(*key->getID() == expected);
    // A set identifier is kept.
    TCSBaseKey other(pattern(20, 3).data(), 20);
    EXPECT_TRUE(key->initID(&other));
    EXPECT_TRUE(*key->getID() == expected);

    TCPrivateKey copy(*key);
    EXPECT_EQ(streamOf(*key), streamOf(copy));
    EXPECT_EQ(0, copy.compare(*key));
    EXPECT_EQ(nullptr, copy.hPfx());

    // An enciphered body is longer than the key: a copy keeps the key's size and writes the same.
    auto enciphered = build({"", 0, false, 43, -1, 0, 0, 0, 0, true, 0});
    TCPrivateKey encipheredCopy(*enciphered);
    EXPECT_EQ(43, encipheredCopy.getSize());
    EXPECT_EQ(streamOf(*enciphered), streamOf(encipheredCopy));

    TCPrivateKey gost;
    ASSERT_EQ(0u, gost.gostGenerate(false));
    EXPECT_EQ(32, gost.getSize());
    // gostGenerate sets the identifier itself: 8 bytes, without a call to initID.
    EXPECT_EQ(8, gost.getID()->getSize());

    TCPrivateKey kinds(0x400);
    ASSERT_NE(nullptr, kinds.getDomainPars());
    EXPECT_TRUE(kinds.createDomainPars(0x180));
    const TCBaseDomainPars& made = *kinds.getDomainPars();
    // typeid on the reference gives the exact dynamic type, so a derived parameter class would
    // fail here. It shows that createDomainPars replaced the parameters made by the constructor.
    EXPECT_EQ(typeid(TCBaseDomainPars), typeid(made));
    EXPECT_FALSE(kinds.createDomainPars(0x800));
    EXPECT_EQ(nullptr, TCPrivateKey(0).getDomainPars());
}

TEST_F(PrivateKey, GenerationTheKeyRecordAndKeyObjects)
{
    for (bool le : {false, true}) {
        SCOPED_TRACE(le ? "LE" : "BE");
        TCDSTUDomainPars pars;
        pars.setLittleEndianMode(le);
        ASSERT_EQ(0u, pars.setAlgID(0x403));
        TCPrivateKey key;
        // A key without parameters cannot be generated when none are passed either. The failure
        // leaves the object usable, as the next call shows.
        EXPECT_EQ(0xC0800005u, key.generate(nullptr, false));
        ASSERT_EQ(0u, key.generate(&pars, false));
        ASSERT_NE(nullptr, key.getPublicKey(false));
        ASSERT_TRUE(key.initID(nullptr));
        key.setFlags(0x10, true);

        __Kvo_CDSTUDomainKey rec;
        ASSERT_EQ(0u, key.getAPIKeys(&rec));
        const auto* raw = reinterpret_cast<const uint8_t*>(&rec);
        EXPECT_EQ(3u, rec.params.getCurveFlags() & 0x0F);
        // The offsets advance by 257, one size byte and 256 data bytes: 1184 public key, 1441 its
        // y, 1698 private key, 1955 an entry that stays empty here, 2212 identifier, 2469 flags. A
        // change in the record's layout breaks these checks.
        EXPECT_EQ(key.getPublicKey(false)->getSize(), raw[1184]);
        EXPECT_EQ(0, raw[1184 + 257]); // compressed: no y
        EXPECT_EQ(key.getSize(), raw[1698]);
        EXPECT_EQ(0, std::memcmp(key.buffPtr(), raw + 1699, static_cast<std::size_t>(key.getSize())));
        EXPECT_EQ(0, raw[1955]);
        EXPECT_EQ(32, raw[2212]);
        EXPECT_EQ(0x10, raw[2469]);

        // Key object and back.
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_PKEY_new(), &EVP_PKEY_free);
        ASSERT_EQ(0u, key.getDomainPars()->initEVP_PKEY(pkey.get(), key.getPublicKey(false), &key));
        TCPrivateKey fromKey;
        ASSERT_EQ(0u, fromKey.fromEVP_PKEY(pkey.get()));
        EXPECT_EQ(static_cast<TCSBaseBuff&>(key).getSize(), fromKey.getSize());
        EXPECT_EQ(0, std::memcmp(key.buffPtr(), fromKey.buffPtr(), static_cast<std::size_t>(key.getSize())));
        EXPECT_EQ(key.getDomainPars()->algWord(), fromKey.getDomainPars()->algWord());
        // release() makes the unique_ptr give the object up, so that it is not freed a second time
        // once the holder has it.
        TVmEvpKey holder(pkey.release());
        ASSERT_EQ(0u, fromKey.pubKeyFromX509Base(holder));
        EXPECT_EQ(0, fromKey.getPublicKey(false)->compare(*key.getPublicKey(false)));
    }
    TCPrivateKey none;
    __Kvo_CDSTUDomainKey rec;
    EXPECT_EQ(0xC0800005u, none.getAPIKeys(&rec));
    TVmEvpKey emptyHolder(nullptr);
    EXPECT_EQ(0xC0800005u, none.pubKeyFromX509Base(emptyHolder));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", 1024),
                                                            &EVP_PKEY_free);
    // An EVP_PKEY of a foreign algorithm gets its own code, distinct from 0xC0800005 for missing
    // parts.
    EXPECT_EQ(0xC0800017u, none.fromEVP_PKEY(rsa.get()));
}

TEST_F(PrivateKey, KeyAgreementBetweenTwoKeys)
{
    TCDSTUDomainPars pars;
    ASSERT_EQ(0u, pars.setAlgID(0x2485));
    TCPrivateKey a, b;
    ASSERT_EQ(0u, a.generate(&pars, false));
    ASSERT_EQ(0u, b.generate(&pars, true));
    // Nobody called setFlags: generation sets the key-agreement flag from the algorithm word,
    // where 0x2485 contains bit 0x80.
    EXPECT_TRUE(a.checkFlags(0x08));
    TCSBaseKey ab, ba;
    // Each side combines its own private key with the other's public key, and both must arrive at
    // the same shared key.
    ASSERT_EQ(0u, a.makeEncodeKey(b.getPublicKey(false), &ab));
    ASSERT_EQ(0u, b.makeEncodeKey(a.getPublicKey(false), &ba));
    EXPECT_TRUE(ab == ba);
    TCDSTUDomainPars sign;
    // 0x405 has the same low digit, 5, as 0x2485 but lacks bit 0x80, so this key is refused for
    // key agreement even though its curve matches.
    ASSERT_EQ(0u, sign.setAlgID(0x405));
    TCPrivateKey s;
    ASSERT_EQ(0u, s.generate(&sign, false));
    EXPECT_EQ(0xC0800017u, s.makeEncodeKey(b.getPublicKey(false), &ab));
}

TEST_F(PrivateKey, KeyFiles)
{
    testsupport::TempDir dir;
    // Enciphered on purpose: the file carries the key in that form, and loading does not decipher
    // it, so the two streams can be compared directly.
    const Row r{"", 0x400, false, 32, 33, 32, 1, 2, 0x08, true, 0};
    auto key = build(r);
    const std::string path = dir.file("key.bin");
    ASSERT_EQ(0u, key->saveToile(path.c_str()));
    TCPrivateKey back;
    ASSERT_EQ(0u, back.loadFromFile(path.c_str()));
    EXPECT_EQ(streamOf(*key), streamOf(back));

    // One code covers both a file that cannot be opened for reading and one that cannot be created
    // because its folder is absent.
    EXPECT_EQ(0xC0800013u, back.loadFromFile(dir.file("missing.bin").c_str()));
    EXPECT_EQ(0xC0800013u, key->saveToile(dir.file("no/such/folder/key.bin").c_str()));
    // A key the format cannot carry is not saved, and the old file stays whole.
    const auto before = std::filesystem::file_size(path);
    TCPrivateKey broken;
    broken.setData(pattern(32, 1).data(), 32);
    broken.getID()->setData(pattern(128, 2).data(), 128);
    EXPECT_EQ(0xC0800003u, broken.saveToile(path.c_str()));
    EXPECT_EQ(before, std::filesystem::file_size(path));
    // A truncated file is refused and leaves nothing in the key.
    std::filesystem::resize_file(path, before - 3);
    EXPECT_EQ(0xC0800002u, back.loadFromFile(path.c_str()));
    EXPECT_EQ(0, back.getSize());
}

} // namespace

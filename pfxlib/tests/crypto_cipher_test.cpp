// GOST 28147 cipher object, S-block and parameters: modes, padding, buffering and room checks.
#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/crypto/CTvGOST28147Cipher.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tev::CTvByteArray;
using tev::crypto::CTvCryptoException;
using tev::crypto::CTvG28147Sblock;
using tev::crypto::CTvGost28147AlgorithmParameterSpec;
using tev::crypto::CTvGOST28147Cipher;
using Bytes = std::vector<std::uint8_t>;

// The default S-block in its published 64-byte packed form.
constexpr const char* kDefaultPacked = "A9D6EB45F13C708280C4967B231F5EADF658EBA4C037291D38D96BF025CA4E17"
                                       "F8E9720DC615B43A28975F0BC1DEA36438B564EA2C179FD0123E6DB8FAC57904";

// Byte i is seed + 7i, cut to eight bits, so pattern(3) is 01 08 0F. As 7 is odd, no value repeats
// within 256 bytes, and a lost, doubled or swapped piece of a test message shows up in a
// comparison.
Bytes pattern(std::size_t n, std::uint8_t seed = 1)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

// One row of the mode tables. Padding 1 fills the last block with its count, and padding 0 adds
// nothing. In mode 1 without padding the message must be a whole number of 8-byte blocks.
struct CipherSetup
{
    std::uint32_t mode;
    std::uint32_t padding;
};

/// A cipher ready for a message with a fixed key and IV.
std::unique_ptr<CTvGOST28147Cipher> makeCipher(CipherSetup s, bool encrypt)
{
    auto c = std::make_unique<CTvGOST28147Cipher>();
    c->setMode(s.mode);
    c->setPadding(s.padding);
    // Key and IV are the same on each call, so two ciphers made with equal setups must produce
    // equal text, and one made for decryption can open what another encrypted.
    const Bytes key = pattern(32, 0x11);
    const CTvGost28147AlgorithmParameterSpec params(nullptr, pfxtest::hexBytes("0102030405060708"));
    c->init(encrypt, key.data(), &params);
    c->reset();
    return c;
}

/// The whole message through update calls of the given sizes (cycled), then doFinal with nothing.
Bytes run(CTvGOST28147Cipher& c, const Bytes& in, const std::vector<std::uint32_t>& pieces)
{
    // Eight bytes beyond the cipher's own estimate, so a -1 for lack of room is not expected here
    // and counts as a test failure.
    Bytes out(c.getOutputSize(static_cast<std::uint32_t>(in.size())) + 8);
    std::uint32_t done = 0;
    std::uint32_t written = 0;
    // The index only walks the list of sizes; done decides when to stop, so a list needs a
    // non-zero size. An empty message skips the loop and reaches doFinal alone.
    for (std::size_t i = 0; done < in.size(); ++i) {
        // The last piece is cut to what is left: 31 bytes over {5, 16, 2} go in as 5, 16, 2, 5 and
        // 3.
        const std::uint32_t n = std::min<std::uint32_t>(pieces[i % pieces.size()], in.size() - done);
        const int w = c.update(in.data() + done, n, out.data() + written, out.size() - written);
        EXPECT_GE(w, 0);
        written += w;
        done += n;
    }
    const int w = c.doFinal(nullptr, 0, out.data() + written, out.size() - written);
    EXPECT_GE(w, 0);
    out.resize(written + w);
    return out;
}

Bytes oneShot(CTvGOST28147Cipher& c, const Bytes& in)
{
    Bytes out(c.getOutputSize(static_cast<std::uint32_t>(in.size())) + 8);
    const int w = c.doFinal(in.data(), in.size(), out.data(), out.size());
    EXPECT_GE(w, 0);
    // A -1 has already been reported above; turned into a size it would be huge, so the result
    // becomes empty instead.
    out.resize(w < 0 ? 0 : w);
    return out;
}

TEST(GOST28147Cipher, PiecesEqualOneShotAndDecryptBackInEveryMode)
{
    // Pairs of mode and padding. Mode 1 appears both ways because only there does padding decide
    // which lengths are accepted.
    const CipherSetup setups[] = {{0, 1}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 1}};
    const std::vector<std::vector<std::uint32_t>> splits = {{1}, {3}, {7, 9}, {8}, {5, 16, 2}, {64}};
    for (const CipherSetup s : setups) {
        // Lengths lie on both sides of block borders, where buffering changes: 7 and 8, 64 and 67,
        // and the empty message.
        for (const std::size_t length : {0u, 1u, 7u, 8u, 13u, 16u, 31u, 64u, 67u}) {
            if (s.padding == 0 && (s.mode == 1) && length % 8 != 0) {
                continue;
            }
            // Without padding an empty message encrypts to nothing, which would equal the
            // plaintext and fail the inequality check below.
            if (length == 0 && s.padding == 0) {
                continue;
            }
            SCOPED_TRACE("mode " + std::to_string(s.mode) + " padding " + std::to_string(s.padding) +
                         " length " + std::to_string(length));
            const Bytes plain = pattern(length);
            auto enc = makeCipher(s, true);
            const Bytes cipher = oneShot(*enc, plain);
            if (s.padding == 1) {
                // Padding adds 1 to 8 bytes and never none: 13 bytes become 16, 16 become 24, and
                // an empty message becomes 8.
                EXPECT_EQ(cipher.size(), (length / 8 + 1) * 8);
            } else {
                EXPECT_EQ(cipher.size(), length);
            }
            EXPECT_NE(cipher, plain);
            // doFinal restarts the message: the same key and IV give the same text again.
            EXPECT_EQ(oneShot(*enc, plain), cipher);
            // One encryptor serves every split, so each run also depends on the previous doFinal
            // having put the cipher back at the start of a message.
            for (const auto& split : splits) {
                EXPECT_EQ(run(*enc, plain, split), cipher);
            }
            auto dec = makeCipher(s, false);
            // The splits now cut the ciphertext, so a piece may end inside a block or on its
            // border. In padded setups the final block must still be recognised when doFinal
            // brings no more data.
            for (const auto& split : splits) {
                EXPECT_EQ(run(*dec, cipher, split), plain);
            }
        }
    }
}

TEST(GOST28147Cipher, PaddingFillsTheLastBlockWithItsCount)
{
    const Bytes plain = pattern(16);
    auto enc = makeCipher({1, 1}, true);
    const Bytes cipher = oneShot(*enc, plain);
    ASSERT_EQ(cipher.size(), 24u);
    // Decrypting without padding leaves the fill bytes in the output, where they can be compared
    // directly.
    auto raw = makeCipher({1, 0}, false);
    Bytes expected = plain;
    // Sixteen bytes already end on a block border, so a whole block of eight 08 bytes is added.
    // Without it a reader could not tell fill from data.
    expected.insert(expected.end(), 8, 8);
    EXPECT_EQ(oneShot(*raw, cipher), expected);

    auto enc13 = makeCipher({1, 1}, true);
    const Bytes cipher13 = oneShot(*enc13, pattern(13));
    auto raw13 = makeCipher({1, 0}, false);
    const Bytes opened = oneShot(*raw13, cipher13);
    // 13 bytes leave 3 free in the second block, hence three bytes of value 3.
    EXPECT_EQ(Bytes(opened.begin() + 13, opened.end()), Bytes(3, 3));
}

TEST(GOST28147Cipher, BadPaddingIsRefusedAndNothingWritten)
{
    // Each row gives the plaintext's final block and the expected message. A count outside 1 to 8
    // is reported by itself; otherwise the message names the byte that differs from the count and
    // its index in the block, as in "3 @6" when the count is 2.
    struct Row
    {
        const char* name;
        Bytes last;
        std::string text;
    } rows[] = {
        {"count 0", {1, 2, 3, 4, 5, 6, 7, 0}, "Неверное значение выравнивающего заполнения: 0."},
        {"count 9", {1, 2, 3, 4, 5, 6, 7, 9}, "Неверное значение выравнивающего заполнения: 9."},
        {"3 then 2", {1, 2, 3, 4, 5, 6, 3, 2}, "Неверное значение выравнивающего заполнения: 3 @6"},
        {"8 with a 7", {8, 8, 8, 7, 8, 8, 8, 8}, "Неверное значение выравнивающего заполнения: 7 @3"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A sound block comes first, so a decryptor that wrote blocks out before checking the last
        // one would disturb the 0xEE fill and be caught.
        Bytes plain = pattern(8);
        plain.insert(plain.end(), r.last.begin(), r.last.end());
        // Encrypting without padding puts the malformed block into the ciphertext just as it
        // stands.
        auto raw = makeCipher({1, 0}, true);
        const Bytes cipher = oneShot(*raw, plain);
        auto dec = makeCipher({1, 1}, false);
        Bytes out(32, 0xEE);
        EXPECT_EQ(pfxtest::thrown<CTvCryptoException>(
                      [&] { dec->doFinal(cipher.data(), cipher.size(), out.data(), out.size()); }),
                  "E:" + r.text);
        EXPECT_EQ(out, Bytes(32, 0xEE)) << "a refused padding must not leave plaintext behind";
    }
}

TEST(GOST28147Cipher, PaddedDecryptionRefusesLengthsOffTheBlock)
{
    // Zero is refused too, since a padded message has at least one block.
    for (const std::uint32_t length : {0u, 5u, 13u, 17u}) {
        SCOPED_TRACE(length);
        auto dec = makeCipher({1, 1}, false);
        const Bytes in = pattern(length);
        Bytes out(32);
        // The message reports the bytes still held when the data ends. The formula yields 1 to 8
        // for non-empty input, so a full last block counts as 8, not 0: 5 gives 5, 13 gives 5 and
        // 17 gives 1.
        const std::string held = std::to_string(length == 0 ? 0 : (length - 1) % 8 + 1);
        EXPECT_EQ(pfxtest::thrown<CTvCryptoException>(
                      [&] { dec->doFinal(in.data(), length, out.data(), out.size()); }),
                  "E:Размер данных не кратен размеру блока шифрования: " + held);
    }
    // Unpadded encryption in mode 1 refuses a partial block as well, but with a different text
    // that has no count.
    auto plain = makeCipher({1, 0}, true);
    const Bytes in = pattern(12);
    Bytes out(16);
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { plain->doFinal(in.data(), 12, out.data(), 16); }),
              "E:Длина данных должна быть кратной 8 байт.");
}

TEST(GOST28147Cipher, TooLittleRoomTakesNoInput)
{
    // A -1 must leave the cipher as it was, so the caller can repeat the call with more room.
    for (const CipherSetup s : {CipherSetup{1, 1}, CipherSetup{2, 0}, CipherSetup{3, 0}}) {
        SCOPED_TRACE(s.mode);
        const Bytes plain = pattern(29);
        auto ref = makeCipher(s, true);
        const Bytes expected = oneShot(*ref, plain);

        auto c = makeCipher(s, true);
        Bytes out(64);
        // Five bytes complete no block, so zero room is enough and they are held for the next
        // call.
        ASSERT_EQ(c->update(plain.data(), 5, out.data(), 0), 0);
        // The 5 held bytes and 20 new ones make 25, which is three blocks or 24 bytes of output; 8
        // bytes of room cannot take them.
        EXPECT_EQ(c->update(plain.data() + 5, 20, out.data(), 8), -1);
        const int w = c->update(plain.data() + 5, 20, out.data(), 64);
        ASSERT_EQ(w, 24);
        // One byte is held and 4 arrive. The end needs 8 bytes with padding or 5 without, so room
        // for 3 fails in all three setups.
        EXPECT_EQ(c->doFinal(plain.data() + 25, 4, out.data() + w, 3), -1);
        const int f = c->doFinal(plain.data() + 25, 4, out.data() + w, 40);
        ASSERT_GE(f, 0);
        out.resize(w + f);
        EXPECT_EQ(out, expected);
    }
    auto enc = makeCipher({1, 1}, true);
    const Bytes cipher = oneShot(*enc, pattern(16));
    auto dec = makeCipher({1, 1}, false);
    Bytes out(24);
    // Room is measured against the text without its padding: 24 bytes of ciphertext hold 16 of
    // text, so 15 is too little and 16 is exactly enough.
    EXPECT_EQ(dec->doFinal(cipher.data(), 24, out.data(), 15), -1);
    EXPECT_EQ(dec->doFinal(cipher.data(), 24, out.data(), 16), 16);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), pattern(16));
}

TEST(GOST28147Cipher, SizesModesAndCallingOrder)
{
    auto cfb = makeCipher({3, 0}, true);
    // Mode 3 reports block size 0, and its output is as long as its input, even for 13 bytes.
    EXPECT_EQ(cfb->getBlockSize(), 0u);
    EXPECT_EQ(oneShot(*cfb, pattern(13)).size(), 13u);
    auto ecb = makeCipher({1, 1}, true);
    EXPECT_EQ(ecb->getBlockSize(), 8u);
    EXPECT_EQ(ecb->getOutputSize(13), 16u);
    EXPECT_EQ(ecb->getOutputSize(16), 24u);

    // Never initialised until the last check, so the refusals before it come from the state or the
    // argument alone.
    CTvGOST28147Cipher fresh;
    std::uint8_t out[8];
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { fresh.doFinal(nullptr, 0, out, 8); }),
              "E:Шифратор не был инициализирован.");
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { fresh.setPadding(2); }),
              "E:Неподдерживаемый режим дополнения последнего блока: 2.");
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { fresh.setMode(5); }),
              "E:Неподдерживаемый режим шифратора: 5.");
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { fresh.setMode(0); }), "<none>");

    // It has the right base class but is not the GOST parameter type, so init has to check the
    // actual type of what it is given.
    struct Other : tev::crypto::CTvAlgorithmParameterSpec
    {
    } other;
    const Bytes key = pattern(32);
    EXPECT_EQ(pfxtest::thrown<CTvCryptoException>([&] { fresh.init(true, key.data(), &other); }),
              "E:GOST28147Cipher: недопустимый тип параметров алгоритма.");
}

TEST(GOST28147Cipher, DefaultParametersTakeARandomIV)
{
    const Bytes key = pattern(32);
    CTvGOST28147Cipher a;
    CTvGOST28147Cipher b;
    a.init(true, key.data(), nullptr);
    b.init(true, key.data(), nullptr);
    std::uint8_t ivA[8];
    std::uint8_t ivB[8];
    a.getIV(ivA);
    b.getIV(ivB);
    EXPECT_NE(std::memcmp(ivA, ivB, 8), 0);
    // The two IVs being different does not rule out that one of them was left as zeros.
    EXPECT_NE(Bytes(ivA, ivA + 8), Bytes(8, 0));
    // A null IV asks for a new random one. The second buffer is reused for it, so the comparison
    // is between the old and new IV of the same cipher.
    a.setIV(nullptr);
    a.getIV(ivB);
    EXPECT_NE(std::memcmp(ivA, ivB, 8), 0);
}

TEST(G28147Sblock, PacksAndUnpacksAsPublished)
{
    // The standard's test S-block in both layouts, as published with it.
    const CTvByteArray values = pfxtest::hexBytes(
        "040A09020D08000E060B010C070F05030E0B040C060D0F0A02030801000705090508010D0A0304020E0F0C070600090B070D"
        "0A010008090F0E04060C0B020503060C0701050F0D08040A090E00030B02040B0A000702010D03060805090C0F0E0D0B0401"
        "030F0509000A0E070608020C010F0D0005070A040902030E060B080C");
    // Two values share a byte, the first in the high half: 04 0A becomes 4A and 09 02 becomes 92.
    // The 128 values thus take 64 bytes, which is the 40 in the DER header 0440.
    const char* packed =
        "4A92D80E6B1C7F53EB4C6DFA23810759581DA342EFC7609B7DA1089FE46CB2536C715FD84A9E03B24BA0721D"
        "36859CFEDB413F590AE7682C1FD057A4923E6B8C";
    const CTvG28147Sblock sblock(values.data());
    EXPECT_EQ(pfxtest::derHex(sblock), std::string("0440") + packed);
    const tev::asn1::CTvDEROctetString os(pfxtest::hexBytes(packed));
    const CTvG28147Sblock back = CTvG28147Sblock::getInstance(&os);
    EXPECT_TRUE(back.equals(&sblock));
    EXPECT_EQ(pfxtest::hexOf(CTvByteArray(back.values(), 128)), pfxtest::hexOf(values));
    EXPECT_TRUE(CTvG28147Sblock::getInstanceSPtr(&os)->equals(&sblock));

    // The default S-block writes nothing itself, but parameters always carry it packed.
    const CTvG28147Sblock def;
    EXPECT_EQ(pfxtest::derHex(def), "");
    const CTvGost28147AlgorithmParameterSpec params(std::make_shared<CTvG28147Sblock>(),
                                                    pfxtest::hexBytes("0102030405060708"));
    // The sequence length 4C is 76: 2 + 8 bytes for the IV and 2 + 64 for the packed S-block.
    EXPECT_EQ(pfxtest::derHex(params), std::string("304C04080102030405060708") + "0440" + kDefaultPacked);
    const tev::asn1::CTvDERNull null;
    EXPECT_TRUE(CTvG28147Sblock::getInstance(&null).isDefault());
    EXPECT_TRUE(CTvG28147Sblock::getInstanceSPtr(nullptr)->isDefault());
    // The factories turn a DER null into the default S-block, but equals does not convert: the
    // null object itself is unequal, and only the S-block made from it matches.
    EXPECT_TRUE(def.equals(&null) == false);
    EXPECT_FALSE(def.equals(&sblock));
    EXPECT_FALSE(sblock.equals(&def));
    EXPECT_TRUE(def.equals(CTvG28147Sblock::getInstanceSPtr(&null).get()));
}

TEST(G28147Sblock, FactoriesRefuseOtherLengthsAndObjects)
{
    // The two factories word the length error differently, so each text is checked separately.
    const tev::asn1::CTvDEROctetString short63(pattern(63).data(), 63);
    EXPECT_EQ(pfxtest::thrown<tev::asn1::CASN1Exception>([&] { CTvG28147Sblock::getInstance(&short63); }),
              "E:CTvG28147Sblock: недопустимая длина S-блока - должна равняться 64.");
    EXPECT_EQ(pfxtest::thrown<tev::asn1::CASN1Exception>([&] { CTvG28147Sblock::getInstanceSPtr(&short63); }),
              "E:CTvG28147Sblock: недопустимая длина S-блока. Должна равняться 64.");
    const tev::asn1::CTvDERObjectIdentifier oid("1.2.3");
    // Only the start of the message is fixed here. If nothing were thrown the search would also
    // fail, so the exception itself is still required.
    EXPECT_NE(pfxtest::thrown<tev::asn1::CASN1Exception>([&] {
                  CTvG28147Sblock::getInstance(&oid);
              }).find("E:TvG28147Sblock"),
              std::string::npos);
}

TEST(Gost28147Parameters, IVIsCutOrFilledToEightBytes)
{
    // A short IV keeps its bytes in front and gets zeros behind; a long one keeps its first eight
    // bytes and loses the rest.
    const CTvGost28147AlgorithmParameterSpec shortIv(nullptr, pfxtest::hexBytes("AABB"));
    EXPECT_EQ(pfxtest::hexOf(CTvByteArray(shortIv.iv(), 8)), "AABB000000000000");
    const CTvGost28147AlgorithmParameterSpec longIv(nullptr, pfxtest::hexBytes("0102030405060708090A"));
    EXPECT_EQ(pfxtest::hexOf(CTvByteArray(longIv.iv(), 8)), "0102030405060708");
    // The caller owns the clone, so it is put in a unique_ptr. It is a separate object, so
    // equality here must come from the contents.
    std::unique_ptr<tev::asn1::CASN1Object> copy(longIv.clone());
    EXPECT_TRUE(copy->equals(&longIv));
    EXPECT_FALSE(shortIv.equals(&longIv));
}

} // namespace

// The PFX container and the integrity steps under it: how bags are sorted and written back, what a
// protected file holds for each mix of bags, the MAC over the stored bytes and over their
// re-encoding, and the refusals of the safe-contents reader.
#include "pfx_fixture.h"

#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvPKCS12SafeBag.h>
#include <pfxlib/asn1/CTvPfx.h>
#include <pfxlib/pki/CPKCS12Exception.h>
#include <pfxlib/pki/CPfxContainer.h>
#include <pfxlib/pki/pfx_auth_safe.h>
#include <pfxlib/pki/pfx_integrity.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pfxfix;
using namespace tev::pki;
using tev::CTvByteArray;
using tev::asn1::CTvPfx;

/// A PFX without MAC data around content infos given as hex.
std::string pfxOf(const std::string& contentInfos)
{
    const std::string authSafe =
        tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, tlv(0x30, contentInfos))));
    return tlv(0x30, "020103" + authSafe);
}

std::string dataContent(const std::string& bags)
{
    return tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, tlv(0x30, bags))));
}

std::shared_ptr<CPfxContainer> openHex(const std::string& hex, const std::u16string& password)
{
    const CTvByteArray b = bytesOf(hex);
    tev::CTvByteArrayInputStream in(b);
    return CPfxContainer::open(password, in);
}

std::shared_ptr<CTvPfx> encodedPfx(const CPfxContainer& c, bool protect)
{
    tev::CTvByteArrayOutputStream out;
    c.encode(out, protect);
    return CTvPfx::getInstanceSPtr(pfxtest::readStream(out.bytes()).get());
}

std::vector<std::string> contentTypes(const CTvPfx& pfx)
{
    std::vector<std::string> out;
    const auto safe = pfx.getAuthentificatedSafe();
    for (const auto& info : safe->contentInfos()) {
        out.push_back(info->contentType().toText());
    }
    return out;
}

std::vector<std::uint32_t> bagTypes(const tev::asn1::CTvPKCS12SafeContents& contents)
{
    std::vector<std::uint32_t> out;
    for (const auto& b : contents.bags()) {
        out.push_back(b->bagType());
    }
    return out;
}

std::string shroudedKeyBag(const std::u16string& password)
{
    const auto plain = tev::asn1::SafeBagFactory(
        pfxtest::parseHex(keyBag(dstuKeyInfo(9), localKeyIdAttributes("99"))).get());
    const auto& key = *dynamic_cast<const tev::asn1::CTvPKCS12KeyBag&>(*plain).privateKeyInfo();
    const tev::asn1::TvAlgorithmIdentifierPtr pbes2(
        PfxMakePbes2Identifier(std::make_shared<tev::crypto::CTvG28147Sblock>()));
    const tev::asn1::CTvPKCS8ShroudedKeyBag shrouded(
        tev::asn1::encryptPrivateKeyInfo(pbes2, key, passwordToUtf8(password)), plain->attributes());
    return pfxtest::derHex(shrouded);
}

/// A shrouded key bag under PKCS#12's own triple-DES scheme, which this library does not run.
std::string tripleDesShroudedKeyBag()
{
    const std::string algorithm =
        tlv(0x30, oidHex("1.2.840.113549.1.12.1.3") + tlv(0x30, tlv(0x04, "0102030405060708") + "020207D0"));
    return bag(2, tlv(0x30, algorithm + tlv(0x04, std::string(96, 'C'))));
}

/// The PFX around the safe contents of one data content, with MAC data under the password.
std::string withMacHex(const std::string& bags, const std::u16string& password)
{
    const auto plain = CTvPfx::getInstanceSPtr(pfxtest::parseHex(pfxOf(dataContent(bags))).get());
    return pfxtest::derHex(*PfxMakeWithMac(password, 1, *plain->getAuthentificatedSafe()));
}

// A bag no list takes and a key under an algorithm the library does not run go to the other bags;
// the bags of a nested safe-contents bag are sorted into the lists. Written back with protection,
// the foreign shrouded key lands unchanged in the plain data content beside the container's own
// shrouded key, and the unknown bag in the encrypted content.
TEST(PfxContainer, OtherBagsAndNestedContents)
{
    const std::string foreignKey = tripleDesShroudedKeyBag();
    const std::string nested =
        bag(6, tlv(0x30, certBag(certificateDer()) + keyBag(dstuKeyInfo(1), localKeyIdAttributes("01"))));
    const auto c = openHex(withMacHex(unknownBag() + foreignKey + nested, u"мій"), u"мій");
    EXPECT_EQ(c->keys().size(), 1u);
    EXPECT_EQ(c->certificates().size(), 1u);
    ASSERT_EQ(c->otherBags().size(), 2u);
    EXPECT_EQ(c->otherBags()[0]->bagType(), 7u);
    EXPECT_EQ(pfxtest::derHex(*c->otherBags()[1]), foreignKey);

    const auto pfx = encodedPfx(*c, true);
    EXPECT_EQ(contentTypes(*pfx), (std::vector<std::string>{"1.2.840.113549.1.7.1", "1.2.840.113549.1.7.6"}));
    const auto contents = PfxReadSafeContents(*pfx, u"мій");
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(bagTypes(*contents[0]), (std::vector<std::uint32_t>{2, 2}));
    EXPECT_EQ(pfxtest::derHex(*contents[0]->bags()[1]), foreignKey);
    EXPECT_EQ(bagTypes(*contents[1]), (std::vector<std::uint32_t>{3, 7}));
    EXPECT_TRUE(pfx->verifyMac(u"мій"));
    EXPECT_FALSE(pfx->verifyMac(u"мiй")) << "Latin i";
}

// A shrouded key that the library deciphers to no key information under a password the file has
// proved was enciphered otherwise (another password, another key derivation): the open used to
// succeed with the key among the other bags, so the container came back without it. The password
// is proved by the MAC, or, without MAC data, by another key that deciphers under it, also one
// that comes after the failing key in the file (so the outcome cannot be decided key by key); the
// file is refused as a structure fault that says what proved the password, nested keys included.
TEST(PfxContainer, KeyThatDoesNotDecipherUnderAProvedPassword)
{
    const std::string own = shroudedKeyBag(u"мій");
    const std::string foreign = shroudedKeyBag(u"чужий");
    const std::string nested = bag(6, tlv(0x30, foreign));
    const std::string byMac = "Pfx: личный ключ не расшифровывается, хотя MAC подтвердил пароль.";
    const std::string byKey =
        "Pfx: личный ключ не расшифровывается, хотя другая часть контейнера расшифрована этим паролем.";
    struct Row
    {
        const char* name;
        std::string file;
        const std::string& refusal;
    };
    const Row rows[] = {
        {"under a verified MAC", withMacHex(own + foreign, u"мій"), byMac},
        {"under a verified MAC, nested", withMacHex(own + nested, u"мій"), byMac},
        {"without MAC data, after the key that deciphers", pfxOf(dataContent(own + foreign)), byKey},
        {"without MAC data, before the key that deciphers", pfxOf(dataContent(foreign + own)), byKey},
        {"without MAC data, nested before the key", pfxOf(dataContent(nested + own)), byKey},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string thrown =
            pfxtest::thrown<tev::asn1::CASN1Exception>([&] { openHex(r.file, u"мій"); });
        EXPECT_EQ(thrown.rfind("E:" + r.refusal + " Причина: ", 0), 0u) << thrown;
    }
}

// What a protected file holds: nothing but MAC data for an empty container, only the encrypted
// content for certificates, only the plain content for keys; a plain file has one data content and
// no MAC data.
TEST(PfxContainer, ContentsOfWrittenFiles)
{
    const auto empty = CPfxContainer::create(u"pw");
    const auto emptyPfx = encodedPfx(*empty, true);
    EXPECT_TRUE(contentTypes(*emptyPfx).empty());
    ASSERT_NE(emptyPfx->macData(), nullptr);
    EXPECT_EQ(emptyPfx->macData()->iterations(), 10000);
    EXPECT_EQ(emptyPfx->macData()->macSalt().length(), 32u);
    EXPECT_TRUE(emptyPfx->verifyMac(u"pw"));

    const auto certs = CPfxContainer::create(u"pw");
    ASSERT_TRUE(certs->addBag(tev::asn1::SafeBagFactory(pfxtest::parseHex(certBag(certificateDer())).get())));
    EXPECT_EQ(contentTypes(*encodedPfx(*certs, true)), std::vector<std::string>{"1.2.840.113549.1.7.6"});

    const auto keys = CPfxContainer::create(u"pw");
    ASSERT_TRUE(keys->addBag(tev::asn1::SafeBagFactory(pfxtest::parseHex(keyBag(dstuKeyInfo(2))).get())));
    EXPECT_EQ(contentTypes(*encodedPfx(*keys, true)), std::vector<std::string>{"1.2.840.113549.1.7.1"});
    const auto plain = encodedPfx(*keys, false);
    EXPECT_EQ(plain->macData(), nullptr);
    EXPECT_EQ(bagTypes(*PfxReadSafeContents(*plain, u"")[0]), std::vector<std::uint32_t>{1});

    // Removing with the shrouded-key type removes from the key list.
    EXPECT_FALSE(keys->removeBag(2, 1));
    EXPECT_TRUE(keys->removeBag(2, 0));
    EXPECT_TRUE(keys->keys().empty());
}

/// A PFX whose authenticated safe is stored as the given bytes, with MAC data over macOver.
std::shared_ptr<CTvPfx> pfxWithMac(const std::string& storedSafe, const std::string& macOver,
                                   const std::u16string& password)
{
    const CTvByteArray salt = bytesOf("0102030405060708");
    const tev::asn1::CTvGOST34311AlgorithmIdentifier digest(true);
    const CTvByteArray mac = PfxComputeMac(password, bytesOf(macOver), digest, salt, 3);
    const std::string macData =
        tlv(0x30, tlv(0x30, pfxtest::derHex(digest) + tlv(0x04, pfxtest::hexOf(mac))) +
                      tlv(0x04, "0102030405060708") + "020103");
    const std::string authSafe = tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, storedSafe)));
    return CTvPfx::getInstanceSPtr(pfxtest::parseHex(tlv(0x30, "020103" + authSafe + macData)).get());
}

// The MAC is checked over the bytes the writer stored and, failing that, over their DER
// re-encoding: a safe written with a long-form length verifies whichever of the two its writer
// MACed, and neither verifies under another password or over other bytes.
TEST(PfxContainer, MacOverStoredBytesThenReencoding)
{
    const std::string content = dataContent(secretBag("AA"));
    const std::string canonical = tlv(0x30, content);
    std::string stored = canonical;
    stored.replace(0, 4, "3081" + canonical.substr(2, 2)); // the same SEQUENCE with a long-form length
    ASSERT_NE(stored, canonical);

    EXPECT_TRUE(pfxWithMac(stored, stored, u"pw")->verifyMac(u"pw"));
    EXPECT_TRUE(pfxWithMac(stored, canonical, u"pw")->verifyMac(u"pw"));
    EXPECT_FALSE(pfxWithMac(stored, stored, u"pw")->verifyMac(u"pW"));
    EXPECT_FALSE(pfxWithMac(stored, canonical + "00", u"pw")->verifyMac(u"pw"));
    EXPECT_TRUE(pfxWithMac(canonical, canonical, u"")->verifyMac(u""));
}

// A wrong password without MAC data shows as a decryption failure of the container; the refusals
// of the safe-contents reader name what they met.
TEST(PfxContainer, SafeContentsRefusals)
{
    const auto c = CPfxContainer::create(u"right");
    ASSERT_TRUE(c->addBag(tev::asn1::SafeBagFactory(pfxtest::parseHex(certBag(certificateDer())).get())));
    tev::CTvByteArrayOutputStream out;
    c->encode(out, true);
    // The same file without its MAC data: only the encrypted content guards the password.
    const auto pfx = CTvPfx::getInstanceSPtr(pfxtest::readStream(out.bytes()).get());
    const CTvPfx noMac(pfx->authSafe(), nullptr);
    const std::string withoutMac = pfxtest::derHex(noMac);
    EXPECT_EQ(openHex(withoutMac, u"right")->certificates().size(), 1u);
    const std::string wrong = pfxtest::thrown<CPKCS12Exception>([&] { openHex(withoutMac, u"wrong"); });
    EXPECT_EQ(wrong.rfind("E:Помилка розшифрування ключового контейнера. Причина: AuthenticatedSafe: ", 0),
              0u)
        << wrong;

    struct Row
    {
        const char* name;
        std::string contentInfo;
        std::string text;
    };
    const std::string eci =
        tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0x30, oidHex(tev::asn1::id_PBES2) + "0500"));
    const Row rows[] = {
        {"enveloped data", tlv(0x30, oidHex("1.2.840.113549.1.7.3") + tlv(0xA0, "0500")),
         "AuthenticatedSafe: неподдерживаемы тип content-type: 1.2.840.113549.1.7.3\n"},
        {"data that is no OCTET STRING", tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, "3000")),
         "AuthenticatedSafe: недопустимый тип content в content-info."},
        {"OCTET STRING that holds no safe contents",
         tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, "0500"))),
         "AuthenticatedSafe: ошибка в формате SafeContents."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto bad = CTvPfx::getInstanceSPtr(pfxtest::parseHex(pfxOf(r.contentInfo)).get());
        const std::string thrown =
            pfxtest::thrown<tev::asn1::CASN1Exception>([&] { PfxReadSafeContents(*bad, u""); });
        EXPECT_EQ(thrown.rfind("E:" + r.text, 0), 0u) << thrown;
    }
}

} // namespace

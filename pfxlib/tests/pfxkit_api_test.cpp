// The flat pfxkit_ interface: round trips through protected and plain files, every status of every
// call, damaged and hostile files refused with nothing kept, the trace lines of a failed open, the
// status texts, and a written file read by an independent PKCS#12 reader.
#include "PfxHandleRegistry.h"
#include "pfx_fixture.h"
#include "trace_impl.h"

#include "../pki/pfx_integrity_impl.h"

#include <pfxlib/asn1/CTvAuthentificatedSafe.h>
#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvPKCS12SafeBag.h>
#include <pfxlib/asn1/CTvPKCS7ContentInfo.h>
#include <pfxlib/asn1/CTvPKCS7EncryptedData.h>
#include <pfxlib/crypto/CTvG28147Sblock.h>
#include <pfxlib/pfxkit.h>
#include <pfxlib/pki/CPfxContainer.h>
#include <pfxlib/pki/pfx_auth_safe.h>
#include <pfxlib/pki/pfx_integrity.h>
#include <pfxlib/tev_text.h>

#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pfxfix;

const char16_t kPassword[] = u"Пароль 1";

/// Closes the handle it holds when the test ends.
struct Handle
{
    pfxkit_handle h = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (h != nullptr) {
            pfxkit_close(h);
        }
    }
};

PfxStatus add(pfxkit_handle h, const std::string& hex)
{
    const tev::CTvByteArray b = bytesOf(hex);
    return pfxkit_add_bag(h, b.data(), b.length());
}

/// The encoded container as bytes (empty on failure, which fails the test).
std::vector<std::uint8_t> encoded(pfxkit_handle h, int protect)
{
    char* buffer = nullptr;
    int length = -1;
    EXPECT_EQ(pfxkit_get_encoded(h, protect, &buffer, &length), PFX_OK);
    std::vector<std::uint8_t> out;
    if (buffer != nullptr) {
        out.assign(buffer, buffer + length);
        pfxkit_free_buffer(buffer);
    }
    return out;
}

PfxStatus open(Handle& handle, const std::vector<std::uint8_t>& der, const char16_t* password)
{
    return pfxkit_open(&handle.h, der.data(), static_cast<std::uint32_t>(der.size()), password);
}

/// Every bag of a type as hex, in list order.
std::vector<std::string> bagsOf(pfxkit_handle h, std::uint32_t type)
{
    int count = -1;
    EXPECT_EQ(pfxkit_get_bag_count(h, type, &count), PFX_OK);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        char* buffer = nullptr;
        int length = 0;
        EXPECT_EQ(pfxkit_get_bag(h, type, static_cast<std::uint32_t>(i), &buffer, &length), PFX_OK);
        out.push_back(
            testsupport::toHex(reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)));
        pfxkit_free_buffer(buffer);
    }
    return out;
}

/// Two DSTU keys (one with its localKeyId, one left to get it), three certificate bags told apart
/// by their localKeyId, two CRLs (v2 with extensions, v1 without a version field) and a secret.
struct Content
{
    std::vector<std::string> keys{keyBag(dstuKeyInfo(1), localKeyIdAttributes("0A0B0C")),
                                  keyBag(dstuKeyInfo(2))};
    std::vector<std::string> certs{certBag(certificateDer(), localKeyIdAttributes("01")),
                                   certBag(certificateDer(), localKeyIdAttributes("02")),
                                   certBag(certificateDer())};
    std::vector<std::string> crls{crlBag(crlDer()),
                                  crlBag(pfxtest::hexOf(pfxtest::readFixture("x509_crl_v1.der")))};
    std::string secret = secretBag("5EC2E7");

    void fill(pfxkit_handle h) const
    {
        for (const auto& list : {keys, certs}) {
            for (const std::string& b : list) {
                ASSERT_EQ(add(h, b), PFX_OK);
            }
        }
        for (const std::string& b : crls) {
            ASSERT_EQ(add(h, b), PFX_OK);
        }
        ASSERT_EQ(add(h, secret), PFX_OK);
    }
};

void expectSameContent(pfxkit_handle h, const Content& c, const std::vector<std::string>& keysAsStored)
{
    EXPECT_EQ(bagsOf(h, PFXKIT_BAG_KEY), keysAsStored);
    EXPECT_EQ(bagsOf(h, PFXKIT_BAG_CERT), c.certs);
    EXPECT_EQ(bagsOf(h, PFXKIT_BAG_CRL), c.crls);
    EXPECT_EQ(bagsOf(h, PFXKIT_BAG_SECRET), std::vector<std::string>{c.secret});
}

// Keys, certificates, CRLs and a secret come back unchanged and in order from a protected file
// under the same password and from a plain file under any password; the key without a localKeyId
// has gained one, and encoding twice gives new salts and IVs each time.
TEST(Pfxkit, RoundTripsThroughProtectedAndPlainFiles)
{
    const Content content;
    Handle made;
    ASSERT_EQ(pfxkit_create_new(&made.h, kPassword), PFX_OK);
    content.fill(made.h);
    const std::vector<std::string> keys = bagsOf(made.h, PFXKIT_BAG_KEY);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], content.keys[0]);
    EXPECT_NE(keys[1], content.keys[1]);
    EXPECT_NE(keys[1].find(oidHex(tev::asn1::pkcs_9_at_localKeyId)), std::string::npos) << "localKeyId added";

    const auto protectedFile = encoded(made.h, 1);
    EXPECT_NE(protectedFile, encoded(made.h, 1)) << "fresh salts and IVs";
    Handle reopened;
    ASSERT_EQ(open(reopened, protectedFile, kPassword), PFX_OK);
    ASSERT_NE(reopened.h, nullptr);
    expectSameContent(reopened.h, content, keys);

    const auto plainFile = encoded(made.h, 0);
    for (const char16_t* password : {u"", u"other"}) {
        Handle plain;
        ASSERT_EQ(open(plain, plainFile, password), PFX_OK);
        expectSameContent(plain.h, content, keys);
        // A plain file written again without protection is the same file.
        EXPECT_EQ(encoded(plain.h, 0), plainFile);
    }
}

// A new password takes effect at the next encoding: the old one is refused afterwards.
TEST(Pfxkit, NewPasswordAppliesToTheNextEncoding)
{
    Handle made;
    ASSERT_EQ(pfxkit_create_new(&made.h, u"old"), PFX_OK);
    ASSERT_EQ(add(made.h, keyBag(dstuKeyInfo(3))), PFX_OK);
    ASSERT_EQ(pfxkit_set_new_password(made.h, u"new"), PFX_OK);
    const auto file = encoded(made.h, 1);
    Handle refused;
    Handle opened;
    EXPECT_EQ(open(refused, file, u"old"), PFX_E_PKCS12);
    EXPECT_EQ(open(opened, file, u"new"), PFX_OK);
}

std::vector<std::uint8_t> smallProtectedFile(const char16_t* password)
{
    Handle h;
    EXPECT_EQ(pfxkit_create_new(&h.h, password), PFX_OK);
    EXPECT_EQ(add(h.h, secretBag("00112233")), PFX_OK);
    return encoded(h.h, 1);
}

// A wrong password, one flipped byte anywhere in the file and every truncation are refused; no
// handle is given out and nothing stays registered.
TEST(Pfxkit, DamagedFilesAndWrongPasswordsAreRefused)
{
    const auto file = smallProtectedFile(kPassword);
    ASSERT_FALSE(file.empty());
    const std::size_t live = tev::PfxHandleRegistry::instance().size();

    for (const char16_t* wrong : {u"", u"Пароль 2", u"Пароль 1 "}) {
        Handle h;
        h.h = reinterpret_cast<pfxkit_handle>(0x1);
        EXPECT_EQ(open(h, file, wrong), PFX_E_PKCS12);
        EXPECT_EQ(h.h, nullptr);
    }
    // Every fifth byte and the last one: each lands in a length, a tag, an identifier, the
    // encrypted content, the salt, the count or the MAC itself.
    for (std::size_t i = 0; i < file.size(); i += (i + 5 < file.size() ? 5 : 1)) {
        SCOPED_TRACE(i);
        auto flipped = file;
        flipped[i] ^= 0x10;
        Handle h;
        EXPECT_NE(open(h, flipped, kPassword), PFX_OK);
        EXPECT_EQ(h.h, nullptr);
    }
    for (std::size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE(n);
        Handle h;
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_NE(pfxkit_open(&h.h, n == 0 ? nullptr : cut.data(), static_cast<std::uint32_t>(n), kPassword),
                  PFX_OK);
        EXPECT_EQ(h.h, nullptr);
    }
    EXPECT_EQ(tev::PfxHandleRegistry::instance().size(), live);
}

/// A PFX with a data content of empty safe contents and MAC data of the given iteration count.
std::vector<std::uint8_t> pfxWithMacIterations(const std::string& iterationsHex)
{
    const std::string safe =
        tlv(0x30, tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, tlv(0x30, "")))));
    const std::string authSafe = tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, safe)));
    const std::string digest =
        tlv(0x30, tlv(0x30, oidHex(tev::asn1::id_dstu34311) + "0500") + tlv(0x04, std::string(64, '0')));
    const std::string mac = tlv(0x30, digest + tlv(0x04, std::string(64, '1')) + tlv(0x02, iterationsHex));
    const auto b = testsupport::fromHex(tlv(0x30, "020103" + authSafe + mac));
    return b;
}

/// A PFX without MAC data whose encrypted content names a PBKDF2 count of the given hex.
std::vector<std::uint8_t> pfxWithPbkdf2Iterations(const std::string& iterationsHex)
{
    const std::string prf = tlv(0x30, oidHex(tev::asn1::id_hmacWithDstu34311) + "0500");
    const std::string kdf =
        tlv(0x30, oidHex(tev::asn1::id_PBKDF2) +
                      tlv(0x30, tlv(0x04, std::string(64, 'A')) + tlv(0x02, iterationsHex) + prf));
    const std::string scheme =
        tlv(0x30, oidHex(tev::asn1::id_dstu28147_cfb) +
                      tlv(0x30, tlv(0x04, std::string(16, '0')) + tlv(0x04, std::string(128, '0'))));
    const std::string pbes2 = tlv(0x30, oidHex(tev::asn1::id_PBES2) + tlv(0x30, kdf + scheme));
    const std::string eci = tlv(0x30, oidHex(tev::asn1::id_data) + pbes2 + tlv(0x80, "00112233"));
    const std::string encrypted =
        tlv(0x30, oidHex(tev::asn1::id_encryptedData) + tlv(0xA0, tlv(0x30, "020100" + eci)));
    const std::string authSafe =
        tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, tlv(0x30, encrypted))));
    return testsupport::fromHex(tlv(0x30, "020103" + authSafe));
}

// Hostile and foreign files get the status of what is wrong with them, at once, without a handle:
// counts that would hold the reader for hours, an unknown version, and a file of another writer
// whose MAC uses SHA-256.
TEST(Pfxkit, HostileAndForeignFilesGetTheirStatus)
{
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> file;
        PfxStatus status;
    };
    const auto p12 = pfxtest::readFixture("container.p12");
    const Row rows[] = {
        {"MAC count 2^31 - 1", pfxWithMacIterations("7FFFFFFF"), PFX_E_FORMAT},
        {"negative MAC count", pfxWithMacIterations("FF"), PFX_E_FORMAT},
        // The password plays no part in a count the structure refuses.
        {"PBKDF2 count 2^31 - 1", pfxWithPbkdf2Iterations("7FFFFFFF"), PFX_E_FORMAT},
        {"negative PBKDF2 count", pfxWithPbkdf2Iterations("FF"), PFX_E_FORMAT},
        {"version 4",
         testsupport::fromHex(
             tlv(0x30, "020104" + tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, "0400")))),
         PFX_E_FORMAT},
        {"not DER", {0x04, 0x82, 0xFF}, PFX_E_FORMAT},
        {"SHA-256 MAC of another writer", std::vector<std::uint8_t>(p12.data(), p12.data() + p12.length()),
         PFX_E_CRYPTO},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Handle h;
        EXPECT_EQ(open(h, r.file, u"test"), r.status);
        EXPECT_EQ(h.h, nullptr);
    }
}

/// The minimal hex of an INTEGER's content for a count below 2^31.
std::string countHex(std::uint32_t count)
{
    std::string hex;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const std::uint8_t b = static_cast<std::uint8_t>(count >> shift);
        if (hex.empty() && b == 0 && shift > 0) {
            continue;
        }
        if (hex.empty() && (b & 0x80) != 0) {
            hex = "00";
        }
        hex += testsupport::toHex({b});
    }
    return hex;
}

/// A PBES2 identifier (HMAC-GOST 34.311, GOST 28147) asking for the PBKDF2 count.
std::string pbes2WithIterations(std::uint32_t count, const std::string& keyLengthHex = "")
{
    const std::string prf = tlv(0x30, oidHex(tev::asn1::id_hmacWithDstu34311) + "0500");
    const std::string kdf = tlv(0x30, oidHex(tev::asn1::id_PBKDF2) +
                                          tlv(0x30, tlv(0x04, std::string(64, 'A')) +
                                                        tlv(0x02, countHex(count)) + keyLengthHex + prf));
    const std::string scheme =
        tlv(0x30, oidHex(tev::asn1::id_dstu28147_cfb) +
                      tlv(0x30, tlv(0x04, std::string(16, '0')) + tlv(0x04, std::string(128, '0'))));
    return tlv(0x30, oidHex(tev::asn1::id_PBES2) + tlv(0x30, kdf + scheme));
}

/// A shrouded key bag whose key asks for the PBKDF2 count (and the key length given as DER, if
/// any); its encrypted bytes are filler.
std::string shroudedBagWithIterations(std::uint32_t count, const std::string& keyLengthHex = "")
{
    return bag(2, tlv(0x30, pbes2WithIterations(count, keyLengthHex) + tlv(0x04, std::string(96, 'C'))));
}

/// A PFX without MAC data: one plain data content of the bags, then the encrypted contents.
std::vector<std::uint8_t> pfxWithoutMac(const std::string& bags,
                                        const std::vector<std::uint32_t>& contentCounts)
{
    std::string infos = tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, tlv(0x30, bags))));
    for (const std::uint32_t count : contentCounts) {
        const std::string eci =
            tlv(0x30, oidHex(tev::asn1::id_data) + pbes2WithIterations(count) + tlv(0x80, "00112233"));
        infos += tlv(0x30, oidHex(tev::asn1::id_encryptedData) + tlv(0xA0, tlv(0x30, "020100" + eci)));
    }
    const std::string authSafe =
        tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, tlv(0x30, infos))));
    return testsupport::fromHex(tlv(0x30, "020103" + authSafe));
}

/// An encrypted content info of the plaintext (hex) under the password.
std::string encryptedContent(const std::string& plainHex, const char16_t* password)
{
    const auto identifier =
        tev::pki::PfxMakePbes2Identifier(std::make_shared<tev::crypto::CTvG28147Sblock>());
    const tev::CTvByteArray cipher =
        identifier->encrypt(bytesOf(plainHex), tev::pki::passwordToUtf8(password));
    const std::string eci = tlv(0x30, oidHex(tev::asn1::id_data) + pfxtest::derHex(*identifier) +
                                          tlv(0x80, pfxtest::hexOf(cipher)));
    return tlv(0x30, oidHex(tev::asn1::id_encryptedData) + tlv(0xA0, tlv(0x30, "020100" + eci)));
}

/// A PFX of the content infos (hex), with MAC data under kPassword or without.
std::vector<std::uint8_t> pfxOfContents(const std::string& contentInfos, bool withMac)
{
    const auto safe =
        tev::asn1::CTvAuthentificatedSafe::getInstanceSPtr(pfxtest::parseHex(tlv(0x30, contentInfos)).get());
    const auto pfx = withMac ? tev::pki::PfxMakeWithMac(kPassword, tev::pki::pfxWriteIterations(), *safe)
                             : tev::pki::PfxMakeWithoutMac(*safe);
    const tev::CTvByteArray der = tev::asn1::encodeDER(*pfx);
    return std::vector<std::uint8_t>(der.data(), der.data() + der.length());
}

// Without a MAC nothing stops a wrong password before the keys, and every shrouded key may ask for
// up to a million iterations: 64 KiB of such keys took minutes. One open may spend four times the
// cap in all; a file that asks more is refused before any key is derived (refused at once, so the
// rows over the bound cannot take long; before, they ran every derivation and opened).
TEST(Pfxkit, IterationsOfOneOpenAreBounded)
{
    constexpr std::uint32_t kCap = 1000000;
    std::string manyKeys;
    while (manyKeys.size() < 2 * 64 * 1024) {
        manyKeys += shroudedBagWithIterations(kCap);
    }
    std::string fiveKeys;
    for (int i = 0; i < 5; ++i) {
        fiveKeys += shroudedBagWithIterations(kCap);
    }
    std::string fewKeys;
    for (int i = 0; i < 4; ++i) {
        fewKeys += shroudedBagWithIterations(1);
    }
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> file;
        PfxStatus status;
    };
    const Row rows[] = {
        {"five keys at the cap", pfxWithoutMac(fiveKeys, {}), PFX_E_FORMAT},
        {"64 KiB of keys at the cap", pfxWithoutMac(manyKeys, {}), PFX_E_FORMAT},
        {"five encrypted contents at the cap", pfxWithoutMac("", {kCap, kCap, kCap, kCap, kCap}),
         PFX_E_FORMAT},
        // Within the budget the keys are derived; filler deciphers to junk, a wrong password.
        {"keys of small counts", pfxWithoutMac(fewKeys, {}), PFX_E_PKCS12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Handle h;
        EXPECT_EQ(open(h, r.file, u"test"), r.status);
        EXPECT_EQ(h.h != nullptr, r.status == PFX_OK);
    }
}

// A certificate whose authority key identifier is a bare OCTET STRING (a common JavaScript
// library writes it so) made the whole open fail as a wrong password, and the key was lost to the
// user. It is read and kept byte for byte; a certificate bag that does not read at all is kept as
// an other bag; a structure fault inside the contents has the format status, never the password's
// (only data decrypted without a MAC to vouch for the password stays a password failure).
TEST(Pfxkit, FaultsInsideTheContentsDoNotCostTheKeys)
{
    const auto fixture = pfxtest::readFixture("pfx_bare_aki.p12");
    const std::vector<std::uint8_t> bareAki(fixture.data(), fixture.data() + fixture.length());
    Handle opened;
    ASSERT_EQ(open(opened, bareAki, u""), PFX_OK);
    EXPECT_EQ(bagsOf(opened.h, PFXKIT_BAG_KEY).size(), 1u);
    const std::vector<std::string> certs = bagsOf(opened.h, PFXKIT_BAG_CERT);
    ASSERT_EQ(certs.size(), 1u);
    const auto cert = pfxtest::readFixture("pfx_bare_aki_cert.der");
    EXPECT_NE(certs[0].find(testsupport::toHex(cert.data(), cert.length())), std::string::npos);

    const std::string unreadableCert = certBag("3003020101");
    Handle kept;
    ASSERT_EQ(open(kept, pfxWithoutMac(keyBag(dstuKeyInfo(3)) + unreadableCert, {}), u"any"), PFX_OK);
    EXPECT_EQ(bagsOf(kept.h, PFXKIT_BAG_KEY).size(), 1u);
    EXPECT_TRUE(bagsOf(kept.h, PFXKIT_BAG_CERT).empty());
    const std::vector<std::uint8_t> written = encoded(kept.h, 0);
    EXPECT_NE(testsupport::toHex(written.data(), written.size()).find(unreadableCert), std::string::npos);

    // A SEQUENCE that holds no safe contents, bytes that are no SEQUENCE, nothing at all.
    const std::string notSafeContents = encryptedContent("3003020101", kPassword);
    const std::string noSequence = encryptedContent("0500", kPassword);
    const std::string empty = encryptedContent("", kPassword);
    // PBES2 asking for a 16-byte key, which this library does not derive.
    const std::string unrunnable =
        tlv(0x30, oidHex(tev::asn1::id_encryptedData) +
                      tlv(0xA0, tlv(0x30, "020100" + tlv(0x30, oidHex(tev::asn1::id_data) +
                                                                   pbes2WithIterations(1, "020110") +
                                                                   tlv(0x80, "00112233")))));
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> file;
        PfxStatus status;
    };
    // Under a verified MAC the password is right: whatever the encrypted content deciphers to, or
    // when it cannot be deciphered, the fault is the file's. Without MAC data the same junk is what
    // a wrong password gives.
    const Row rows[] = {
        {"key information that does not read", pfxWithoutMac(keyBag("3000"), {}), PFX_E_FORMAT},
        // Bags that may hold a key are never kept aside: the container would open without the key.
        {"shrouded key that does not read", pfxWithoutMac(bag(2, "0500"), {}), PFX_E_FORMAT},
        {"safe contents whose key does not read", pfxWithoutMac(bag(6, tlv(0x30, keyBag("3000"))), {}),
         PFX_E_FORMAT},
        {"decrypted junk under a verified MAC", pfxOfContents(notSafeContents, true), PFX_E_FORMAT},
        {"decrypted junk without a MAC", pfxOfContents(notSafeContents, false), PFX_E_PKCS12},
        {"junk that is no SEQUENCE under a verified MAC", pfxOfContents(noSequence, true), PFX_E_FORMAT},
        {"junk that is no SEQUENCE without a MAC", pfxOfContents(noSequence, false), PFX_E_PKCS12},
        {"nothing deciphered under a verified MAC", pfxOfContents(empty, true), PFX_E_FORMAT},
        {"a scheme the library does not run under a verified MAC", pfxOfContents(unrunnable, true),
         PFX_E_FORMAT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Handle h;
        EXPECT_EQ(open(h, r.file, kPassword), r.status);
        EXPECT_EQ(h.h, nullptr);
    }
}

// A bag whose value does not read, of a kind that holds no key, is kept among the other bags as
// read: the file opens with its keys, the lists the interface reaches leave the bag out, and every
// save writes it back. A CRL bag under the standard CRL type stopped the whole file from opening,
// and a certificate SEQUENCE of fewer than three elements ran past the rule with an exception of
// the run time. A key, or safe contents that may hold one, that does not read still refuses the
// file: the container would open as if the key were not there. pfxkit_add_bag refuses such a bag,
// as the caller offered it.
TEST(Pfxkit, BagsWhoseValueDoesNotReadAreKeptAside)
{
    const std::string standardCrl =
        bag(4, tlv(0x30, oidHex("1.2.840.113549.1.9.23.1") + tlv(0xA0, tlv(0x04, crlDer()))));
    const auto certificate = pfxtest::parseHex(certificateDer());
    const auto& elements = dynamic_cast<const tev::asn1::CTvDERSequence&>(*certificate);
    const std::string twoElements =
        tlv(0x30, pfxtest::derHex(*elements.elementAt(0)) + pfxtest::derHex(*elements.elementAt(1)));
    const struct
    {
        const char* name;
        std::string bag;
        std::string kept; // the bag written back (the one inside, for safe contents)
    } rows[] = {
        {"CRL under the standard CRL type", standardCrl, standardCrl},
        {"certificate SEQUENCE of two elements", certBag(twoElements), certBag(twoElements)},
        {"certificate that does not read", certBag("3003020101"), certBag("3003020101")},
        {"CRL that does not read", crlBag("3003020101"), crlBag("3003020101")},
        {"secret of another layout", bag(5, "0500", localKeyIdAttributes("05")),
         bag(5, "0500", localKeyIdAttributes("05"))},
        {"CRL under the standard CRL type inside safe contents", bag(6, tlv(0x30, standardCrl)), standardCrl},
    };
    const auto hexOf = [](const std::vector<std::uint8_t>& v) {
        return testsupport::toHex(v.data(), v.size());
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Handle h;
        ASSERT_EQ(open(h, pfxWithoutMac(keyBag(dstuKeyInfo(3)) + row.bag, {}), kPassword), PFX_OK);
        EXPECT_EQ(bagsOf(h.h, PFXKIT_BAG_KEY).size(), 1u);
        for (const std::uint32_t type : {PFXKIT_BAG_CERT, PFXKIT_BAG_CRL, PFXKIT_BAG_SECRET}) {
            EXPECT_TRUE(bagsOf(h.h, type).empty()) << type;
        }
        const std::vector<std::uint8_t> plain = encoded(h.h, 0);
        EXPECT_NE(hexOf(plain).find(row.kept), std::string::npos);
        // A protected save keeps it too, inside the encrypted content.
        Handle again;
        ASSERT_EQ(open(again, encoded(h.h, 1), kPassword), PFX_OK);
        EXPECT_EQ(bagsOf(again.h, PFXKIT_BAG_KEY).size(), 1u);
        EXPECT_NE(hexOf(encoded(again.h, 0)).find(row.kept), std::string::npos);

        Handle made;
        ASSERT_EQ(pfxkit_create_new(&made.h, kPassword), PFX_OK);
        if (row.bag == row.kept) {
            EXPECT_EQ(add(made.h, row.bag), PFX_E_FORMAT);
        }
    }
}

/// A shrouded key bag of a DSTU key encrypted under the password.
std::string shroudedUnder(const char16_t* password, unsigned seed)
{
    const auto identifier =
        tev::pki::PfxMakePbes2Identifier(std::make_shared<tev::crypto::CTvG28147Sblock>());
    const tev::CTvByteArray cipher =
        identifier->encrypt(bytesOf(dstuKeyInfo(seed)), tev::pki::passwordToUtf8(password));
    const tev::CTvByteArray id = tev::asn1::encodeDER(*identifier);
    return bag(2, tlv(0x30, testsupport::toHex(id.data(), id.length()) +
                                tlv(0x04, testsupport::toHex(cipher.data(), cipher.length()))));
}

// Without MAC data a wrong password showed only in keys quietly missing: the open succeeded and the
// container, saved again, lost them. A password under which nothing deciphers is refused as wrong,
// as the MAC refuses it. Any part that deciphers proves the password, a key to key information or
// an encrypted content to safe contents; a key or encrypted content that then does not decipher
// was dropped (the key) or answered as a wrong password (the content), and refuses the file as a
// format fault now, whichever comes first in the file. Keys the library cannot decipher at all
// decide nothing and stay among the other bags.
TEST(Pfxkit, WrongPasswordWithoutMacIsReportedAsSuch)
{
    const std::string underRight = shroudedUnder(kPassword, 4);
    const std::string underOther = shroudedUnder(u"другий", 5);
    // PBES2 asking for a 16-byte key, which this library does not derive.
    const std::string foreign = shroudedBagWithIterations(1, "020110");
    const auto data = [](const std::string& bags) {
        return tlv(0x30, oidHex(tev::asn1::id_data) + tlv(0xA0, tlv(0x04, tlv(0x30, bags))));
    };
    const std::string certs = tlv(0x30, certBag(certificateDer()));
    const std::string certsRight = encryptedContent(certs, kPassword);
    const std::string certsOther = encryptedContent(certs, u"другий");
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> file;
        const char16_t* password;
        PfxStatus status;
        std::size_t keys;
    };
    const Row rows[] = {
        {"right password", pfxWithoutMac(underRight, {}), kPassword, PFX_OK, 1},
        {"wrong password", pfxWithoutMac(underRight, {}), u"Пароль 2", PFX_E_PKCS12, 0},
        {"empty password", pfxWithoutMac(underRight, {}), u"", PFX_E_PKCS12, 0},
        {"a key under this password, then one under another", pfxWithoutMac(underRight + underOther, {}),
         kPassword, PFX_E_FORMAT, 0},
        {"a key under another password, then one under this", pfxWithoutMac(underOther + underRight, {}),
         kPassword, PFX_E_FORMAT, 0},
        {"a key under this password and one the library cannot decipher",
         pfxWithoutMac(underRight + foreign, {}), kPassword, PFX_OK, 1},
        {"a key the library cannot decipher", pfxWithoutMac(foreign + keyBag(dstuKeyInfo(3)), {}), u"any",
         PFX_OK, 1},
        {"contents and a key under this password", pfxOfContents(data(underRight) + certsRight, false),
         kPassword, PFX_OK, 1},
        {"contents under this password, then a key under another",
         pfxOfContents(certsRight + data(underOther), false), kPassword, PFX_E_FORMAT, 0},
        {"a key under this password, then contents under another",
         pfxOfContents(data(underRight) + certsOther, false), kPassword, PFX_E_FORMAT, 0},
        {"contents under another password, then a key under this",
         pfxOfContents(certsOther + data(underRight), false), kPassword, PFX_E_FORMAT, 0},
        {"contents under another password, then contents under this",
         pfxOfContents(certsOther + certsRight, false), kPassword, PFX_E_FORMAT, 0},
        {"nothing under this password", pfxOfContents(certsOther + data(underOther), false), kPassword,
         PFX_E_PKCS12, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Handle h;
        EXPECT_EQ(open(h, r.file, r.password), r.status);
        EXPECT_EQ(h.h != nullptr, r.status == PFX_OK);
        if (h.h != nullptr) {
            EXPECT_EQ(bagsOf(h.h, PFXKIT_BAG_KEY).size(), r.keys);
        }
    }
}

// Every call that takes a handle refuses a null, a made-up and a closed handle with the bad-handle
// status and writes none of its outputs.
TEST(Pfxkit, BadHandlesAreRefused)
{
    pfxkit_handle closed = nullptr;
    ASSERT_EQ(pfxkit_create_new(&closed, u""), PFX_OK);
    ASSERT_EQ(pfxkit_close(closed), PFX_OK);
    const tev::CTvByteArray bag = bytesOf(secretBag("00"));
    for (const pfxkit_handle h :
         {static_cast<pfxkit_handle>(nullptr), reinterpret_cast<pfxkit_handle>(0x12345), closed,
          reinterpret_cast<pfxkit_handle>(~std::uintptr_t{0})}) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(h));
        char* buffer = reinterpret_cast<char*>(0x1);
        int length = -7;
        EXPECT_EQ(pfxkit_close(h), PFX_E_BAD_HANDLE);
        EXPECT_EQ(pfxkit_get_encoded(h, 1, &buffer, &length), PFX_E_BAD_HANDLE);
        EXPECT_EQ(pfxkit_set_new_password(h, u"x"), PFX_E_BAD_HANDLE);
        EXPECT_EQ(pfxkit_get_bag_count(h, 1, &length), PFX_E_BAD_HANDLE);
        EXPECT_EQ(pfxkit_get_bag(h, 3, 0, &buffer, &length), PFX_E_BAD_HANDLE);
        EXPECT_EQ(pfxkit_add_bag(h, bag.data(), bag.length()), PFX_E_BAD_HANDLE);
        EXPECT_EQ(pfxkit_remove_bag(h, 3, 0), PFX_E_BAD_HANDLE);
        EXPECT_EQ(buffer, reinterpret_cast<char*>(0x1));
        EXPECT_EQ(length, -7);
    }
}

// Null pointers the caller must not pass are refused instead of followed.
TEST(Pfxkit, NullArgumentsAreRefused)
{
    const std::uint8_t byte = 0x30;
    pfxkit_handle h = nullptr;
    EXPECT_EQ(pfxkit_create_new(nullptr, u""), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_create_new(&h, nullptr), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_open(nullptr, &byte, 1, u""), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_open(&h, &byte, 1, nullptr), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_open(&h, nullptr, 10, u""), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(h, nullptr);

    Handle live;
    ASSERT_EQ(pfxkit_create_new(&live.h, u""), PFX_OK);
    char* buffer = nullptr;
    int length = 0;
    EXPECT_EQ(pfxkit_get_encoded(live.h, 0, nullptr, &length), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_get_encoded(live.h, 0, &buffer, nullptr), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_set_new_password(live.h, nullptr), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_get_bag_count(live.h, 1, nullptr), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_get_bag(live.h, 1, 0, nullptr, &length), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_add_bag(live.h, nullptr, 5), PFX_E_BAD_ARGUMENT);
    EXPECT_EQ(pfxkit_free_buffer(nullptr), PFX_OK);
}

// Bag types and indexes: types 2 and 6 count as empty, cannot be read (null buffer, length 0) nor
// removed; indexes at the end are out of range; removing moves later bags up; refused additions
// leave the lists as they were.
TEST(Pfxkit, BagTypesIndexesAndRefusedBags)
{
    Handle h;
    ASSERT_EQ(pfxkit_create_new(&h.h, u"pw"), PFX_OK);
    const std::string first = certBag(certificateDer(), localKeyIdAttributes("01"));
    const std::string second = certBag(certificateDer(), localKeyIdAttributes("02"));
    ASSERT_EQ(add(h.h, first), PFX_OK);
    ASSERT_EQ(add(h.h, second), PFX_OK);
    ASSERT_EQ(add(h.h, keyBag(dstuKeyInfo(4))), PFX_OK);

    for (const std::uint32_t type : {2u, 6u, 0u, 7u}) {
        SCOPED_TRACE(type);
        int count = -1;
        EXPECT_EQ(pfxkit_get_bag_count(h.h, type, &count), PFX_OK);
        EXPECT_EQ(count, 0);
        char* buffer = reinterpret_cast<char*>(0x1);
        int length = -1;
        EXPECT_EQ(pfxkit_get_bag(h.h, type, 0, &buffer, &length), PFX_E_UNKNOWN_BAG_TYPE);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(pfxkit_remove_bag(h.h, type, 0), PFX_E_BAD_ARGUMENT);
    }
    char* buffer = nullptr;
    int length = 0;
    EXPECT_EQ(pfxkit_get_bag(h.h, PFXKIT_BAG_CERT, 2, &buffer, &length), PFX_E_INDEX);
    EXPECT_EQ(pfxkit_get_bag(h.h, PFXKIT_BAG_CRL, 0, &buffer, &length), PFX_E_INDEX);
    EXPECT_EQ(pfxkit_remove_bag(h.h, PFXKIT_BAG_CERT, 2), PFX_E_INDEX);
    EXPECT_EQ(pfxkit_remove_bag(h.h, PFXKIT_BAG_SECRET, 0), PFX_E_INDEX);

    const auto before = encoded(h.h, 0);
    for (const std::string& refused :
         {unknownBag(), std::string("3003020100"), std::string("30"), bag(3, tlv(0x04, "00"))}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(add(h.h, refused), PFX_E_FORMAT);
    }
    EXPECT_EQ(encoded(h.h, 0), before);

    EXPECT_EQ(pfxkit_remove_bag(h.h, PFXKIT_BAG_CERT, 0), PFX_OK);
    EXPECT_EQ(bagsOf(h.h, PFXKIT_BAG_CERT), std::vector<std::string>{second});
    EXPECT_EQ(pfxkit_remove_bag(h.h, PFXKIT_BAG_KEY, 0), PFX_OK);
    EXPECT_TRUE(bagsOf(h.h, PFXKIT_BAG_KEY).empty());
}

/// The shrouded key bag of a DSTU key under a password (the decryption is what is tested here).
std::string shroudedKeyBag(const char16_t* password)
{
    const auto plain = tev::asn1::SafeBagFactory(
        pfxtest::parseHex(keyBag(dstuKeyInfo(5), localKeyIdAttributes("55"))).get());
    const auto* keyBag = dynamic_cast<const tev::asn1::CTvPKCS12KeyBag*>(plain.get());
    EXPECT_NE(keyBag, nullptr);
    const tev::asn1::TvAlgorithmIdentifierPtr pbes2(
        tev::pki::PfxMakePbes2Identifier(std::make_shared<tev::crypto::CTvG28147Sblock>()));
    const tev::asn1::CTvPKCS8ShroudedKeyBag shrouded(
        tev::asn1::encryptPrivateKeyInfo(pbes2, *keyBag->privateKeyInfo(),
                                         tev::pki::passwordToUtf8(password)),
        keyBag->attributes());
    return pfxtest::derHex(shrouded);
}

// A shrouded key is taken when it decrypts under the container's password or the empty one, comes
// out as a plain key bag with its attributes, and is refused under any other password.
TEST(Pfxkit, ShroudedKeysAreTakenUnderTheContainerOrTheEmptyPassword)
{
    const std::string plainKey = keyBag(dstuKeyInfo(5), localKeyIdAttributes("55"));
    struct Row
    {
        const char* name;
        const char16_t* bagPassword;
        const char16_t* containerPassword;
        PfxStatus status;
    };
    const Row rows[] = {{"container's password", u"ключ", u"ключ", PFX_OK},
                        {"empty password", u"", u"ключ", PFX_OK},
                        {"another password", u"чужий", u"ключ", PFX_E_FORMAT}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string shrouded = shroudedKeyBag(r.bagPassword);
        Handle h;
        ASSERT_EQ(pfxkit_create_new(&h.h, r.containerPassword), PFX_OK);
        EXPECT_EQ(add(h.h, shrouded), r.status);
        EXPECT_EQ(bagsOf(h.h, PFXKIT_BAG_KEY),
                  r.status == PFX_OK ? std::vector<std::string>{plainKey} : std::vector<std::string>{});
    }
}

/// A certificate bag that cannot be written.
class UnwritableBag : public tev::asn1::CTvPKCS12CertBag
{
public:
    UnwritableBag() : CTvPKCS12CertBag(tev::asn1::TvASN1ObjectPtr(new tev::asn1::CTvDERNull()), nullptr) {}
    CASN1Object* clone() const override { return new UnwritableBag(); }
    void encode(tev::ITvOutputStream&) const override
    {
        throw new tev::asn1::CASN1Exception("не записывается");
    }
};

// A container that cannot be encoded gives the encode status and writes no output, both for the
// whole file and for the bag itself; the container stays usable.
TEST(Pfxkit, EncodeFailuresGiveTheEncodeStatus)
{
    const auto container = tev::pki::CPfxContainer::create(u"pw");
    ASSERT_TRUE(container->addBag(std::make_shared<UnwritableBag>()));
    const std::uint32_t id = tev::PfxHandleRegistry::instance().add(container);
    ASSERT_NE(id, 0u);
    Handle h;
    h.h = reinterpret_cast<pfxkit_handle>(static_cast<std::uintptr_t>(id));
    for (const int protect : {0, 1}) {
        char* buffer = reinterpret_cast<char*>(0x1);
        int length = -7;
        EXPECT_EQ(pfxkit_get_encoded(h.h, protect, &buffer, &length), PFX_E_ENCODE);
        EXPECT_EQ(buffer, reinterpret_cast<char*>(0x1));
        EXPECT_EQ(length, -7);
    }
    char* buffer = nullptr;
    int length = 0;
    EXPECT_EQ(pfxkit_get_bag(h.h, PFXKIT_BAG_CERT, 0, &buffer, &length), PFX_E_ENCODE);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(pfxkit_remove_bag(h.h, PFXKIT_BAG_CERT, 0), PFX_OK);
    EXPECT_FALSE(encoded(h.h, 1).empty());
}

std::vector<std::string> g_trace;

void collect(const char* line)
{
    g_trace.emplace_back(line);
}

bool traced(const std::string& text)
{
    for (const std::string& line : g_trace) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A failed open names the exception's class and full text in the trace, then its status.
TEST(Pfxkit, FailedOpenIsTraced)
{
    const auto file = smallProtectedFile(u"a");
    g_trace.clear();
    tev::tevSetTraceSink(collect);
    Handle h;
    const PfxStatus status = open(h, file, u"b");
    tev::tevSetTraceSink(nullptr);
    EXPECT_EQ(status, PFX_E_PKCS12);
    EXPECT_TRUE(traced("pfxkit_open( "));
    EXPECT_TRUE(traced(
        "pfxkit_open: CPKCS12Exception: Невірний пароль або порушено цілісність ключового контейнера."));
    EXPECT_TRUE(traced("pfxkit_open: return status 0xcb000003"));
}

TEST(PfxkitStatusMessage, TextsByLanguage)
{
    struct Row
    {
        PfxStatus status;
        std::uint16_t language;
        const char* text;
    };
    const Row rows[] = {
        {PFX_E_PKCS12, 0x0009, "Error PFX-3: Invalid password. EC=0xcb000003"},
        {PFX_E_PKCS12, 0x0409, "Error PFX-3: Invalid password. EC=0xcb000003"},
        {PFX_E_INDEX, 0x0019, "Ошибка PFX-7: Индекс вне допустимого диапазона. EC=0xcb000007"},
        {PFX_E_BAD_HANDLE, 0x0022, "Помилка PFX-2: Невірний дескриптор. EC=0xcb000002"},
        {PFX_E_FORMAT, 0x0007, "Помилка PFX-4: Невірний формат. EC=0xcb000004"},
        {PFX_OK, 0x0009, " 0-0: Operation completed successfully. EC=00000000"},
        {PFX_E_UNKNOWN_BAG_TYPE, 0x0009, "Error 1-2: Invalid handle. EC=0xc0100002"},
        {0x4B000009u, 0x0009, "Info PFX-9: Insufficient buffer size. EC=0x4b000009"},
        {0xCB000010u, 0x0009, "Error PFX-16:  EC=0xcb000010"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        char buffer[256];
        EXPECT_EQ(pfxkit_get_status_message(r.status, buffer, sizeof buffer, r.language),
                  std::strlen(r.text) + 1);
        EXPECT_STREQ(buffer, r.text);
    }
}

// A null buffer or one a byte short gets the needed size and stays untouched.
TEST(PfxkitStatusMessage, ShortBuffersAreLeftAlone)
{
    EXPECT_EQ(pfxkit_get_status_message(PFX_E_PKCS12, nullptr, 1000, 0x0009), 45u);
    char buffer[45];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(pfxkit_get_status_message(PFX_E_PKCS12, buffer, 44, 0x0009), 45u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(buffer[43], 'x');
    EXPECT_EQ(pfxkit_get_status_message(PFX_E_PKCS12, buffer, 45, 0x0009), 45u);
    EXPECT_STREQ(buffer, "Error PFX-3: Invalid password. EC=0xcb000003");
}

/// Restores the iteration count of written files when a test ends.
struct WriteIterations
{
    explicit WriteIterations(std::uint32_t n) { tev::pki::pfxSetWriteIterations(n); }
    ~WriteIterations() { tev::pki::pfxSetWriteIterations(10000); }
    WriteIterations(const WriteIterations&) = delete;
    WriteIterations& operator=(const WriteIterations&) = delete;
};

// A protected file written here is read by an independent PKCS#12 reader (Python, no code shared
// with the library): the MAC verifies, the encrypted content and both shrouded keys decrypt, and
// it finds the same keys and certificates. The slow reader gets files written with 20 iterations.
TEST(Pfxkit, IndependentReaderReadsWrittenFiles)
{
    const WriteIterations fast(20);
    const std::u16string password = u"Пароль для читача";
    Handle h;
    ASSERT_EQ(pfxkit_create_new(&h.h, password.c_str()), PFX_OK);
    const std::string keyInfos[] = {dstuKeyInfo(6), ecKeyInfo()};
    for (const std::string& info : keyInfos) {
        ASSERT_EQ(add(h.h, keyBag(info, localKeyIdAttributes("77"))), PFX_OK);
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(add(h.h, certBag(certificateDer(), localKeyIdAttributes("0" + std::to_string(i)))), PFX_OK);
    }
    const auto file = encoded(h.h, 1);
    const testsupport::TempDir dir;
    {
        std::ofstream out(dir.file("written.pfx"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const std::string reader = std::string(KVO_REFERENCE_TOOLS) + "/pkcs12_ref.py";
    std::string out;
    ASSERT_EQ(testsupport::runShell("python3 '" + reader + "' read '" + dir.file("written.pfx") + "' '" +
                                        tev::tevWideToUtf8(password) + "'",
                                    &out),
              0)
        << out;
    std::string expected;
    for (const std::string& info : keyInfos) {
        expected += "key " + info + "\n";
    }
    for (int i = 0; i < 3; ++i) {
        expected += "cert " + certificateDer() + "\n";
    }
    EXPECT_EQ(out, expected + "mac ok\n");

    std::string refused;
    EXPECT_NE(testsupport::runShell("python3 '" + reader + "' read '" + dir.file("written.pfx") + "' wrong",
                                    &refused),
              0);
    EXPECT_NE(refused.find("MAC mismatch"), std::string::npos) << refused;
}

// A protected file written by the independent model (shrouded keys, encrypted certificates, MAC,
// five iterations) opens here with the same keys and certificates, and only under its password.
TEST(Pfxkit, FilesOfTheIndependentWriterOpen)
{
    const std::u16string password = u"Пароль автора";
    const std::string keyInfos[] = {dstuKeyInfo(7), ecKeyInfo()};
    const testsupport::TempDir dir;
    const std::string writer = std::string(KVO_REFERENCE_TOOLS) + "/pkcs12_ref.py";
    std::string command = "python3 '" + writer + "' write '" + dir.file("model.pfx") + "' '" +
                          tev::tevWideToUtf8(password) + "' 5";
    for (const std::string& info : keyInfos) {
        command += " key:" + info;
    }
    command += " cert:" + certificateDer() + " cert:" + certificateDer();
    std::string out;
    ASSERT_EQ(testsupport::runShell(command, &out), 0) << out;
    const std::vector<std::uint8_t> file = testsupport::readBytes(dir.file("model.pfx"));
    ASSERT_FALSE(file.empty());

    Handle wrong;
    EXPECT_EQ(open(wrong, file, u"Пароль автора!"), PFX_E_PKCS12);
    Handle h;
    ASSERT_EQ(open(h, file, password.c_str()), PFX_OK);
    // The keys come out as key bags; the DSTU key without a localKeyId has gained one, the other
    // kind of key has not.
    const auto keys = bagsOf(h.h, PFXKIT_BAG_KEY);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0].find(keyInfos[0]), std::string::npos);
    EXPECT_NE(keys[0].find(oidHex(tev::asn1::pkcs_9_at_localKeyId)), std::string::npos);
    EXPECT_EQ(keys[1], keyBag(keyInfos[1]));
    EXPECT_EQ(bagsOf(h.h, PFXKIT_BAG_CERT),
              (std::vector<std::string>{certBag(certificateDer()), certBag(certificateDer())}));
}

// Producers that leave the PBKDF2 function out of their parameters (the standard's default), or
// name another one, still derive the key with HMAC-GOST 34.311: their files open with the same
// keys and certificates, from the shrouded keys and from the encrypted content alike. A file whose
// key or content was really derived with what it names (or with HMAC-SHA1, the default) deciphers
// to junk although its MAC proves the password: such a key was dropped and the file opened without
// it, such a content was answered as a wrong password. Both are refused as a format fault now, with
// no handle given out; under a wrong password the MAC still answers as before. Without MAC data the
// part that deciphers proves the password in the MAC's place: a key derived otherwise beside
// certificates or another key that decipher was dropped with status 0, whether it came before or
// after them, and is refused the same way; a file in which nothing deciphers is a wrong password.
TEST(Pfxkit, FilesWhosePbkdf2NamesNoOrAnotherFunction)
{
    const std::u16string password = u"Пароль автора";
    const std::string writer = std::string(KVO_REFERENCE_TOOLS) + "/pkcs12_ref.py";
    const std::string key = dstuKeyInfo(8);
    const std::string cert = " cert:" + certificateDer();
    const std::string secondKey = " key:" + dstuKeyInfo(9);
    const std::string sha256 = "prf:" + tev::asn1::id_hmacWithSHA256.toText();
    struct Row
    {
        const char* name;
        std::string options;
        PfxStatus status;
    };
    const Row rows[] = {
        {"none named, HMAC-GOST 34.311 used", "prf:none" + cert, PFX_OK},
        {"HMAC-SHA256 named, HMAC-GOST 34.311 used", sha256 + cert, PFX_OK},
        {"none named, key derived with HMAC-SHA1", "prf:none keys-by:sha1" + cert, PFX_E_FORMAT},
        {"none named, content derived with HMAC-SHA1", "prf:none content-by:sha1" + cert, PFX_E_FORMAT},
        {"HMAC-SHA256 named, key derived with it", sha256 + " keys-by:sha256" + cert, PFX_E_FORMAT},
        {"HMAC-SHA256 named, content derived with it", sha256 + " content-by:sha256" + cert, PFX_E_FORMAT},
        {"HMAC-SHA256 named, both derived with it", sha256 + " keys-by:sha256 content-by:sha256" + cert,
         PFX_E_FORMAT},
        {"no MAC, HMAC-GOST 34.311 used", "prf:none mac:none" + cert, PFX_OK},
        {"no MAC, certificates HMAC-GOST 34.311, key HMAC-SHA1", "prf:none mac:none keys-by:sha1" + cert,
         PFX_E_FORMAT},
        {"no MAC, key HMAC-GOST 34.311, certificates HMAC-SHA1", "prf:none mac:none content-by:sha1" + cert,
         PFX_E_FORMAT},
        {"no MAC, two keys, the second HMAC-SHA1", "prf:none mac:none keys-by:gost,sha1" + secondKey,
         PFX_E_FORMAT},
        {"no MAC, two keys, the first HMAC-SHA1", "prf:none mac:none keys-by:sha1,gost" + secondKey,
         PFX_E_FORMAT},
        {"no MAC, everything HMAC-SHA1", "prf:none mac:none keys-by:sha1 content-by:sha1" + cert,
         PFX_E_PKCS12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const testsupport::TempDir dir;
        std::string out;
        ASSERT_EQ(testsupport::runShell("python3 '" + writer + "' write '" + dir.file("model.pfx") + "' '" +
                                            tev::tevWideToUtf8(password) + "' 5 key:" + key + " " + r.options,
                                        &out),
                  0)
            << out;
        const std::vector<std::uint8_t> file = testsupport::readBytes(dir.file("model.pfx"));
        ASSERT_FALSE(file.empty());
        const std::size_t live = tev::PfxHandleRegistry::instance().size();
        Handle h;
        h.h = reinterpret_cast<pfxkit_handle>(0x1);
        EXPECT_EQ(open(h, file, password.c_str()), r.status);
        if (r.status != PFX_OK) {
            EXPECT_EQ(h.h, nullptr);
            EXPECT_EQ(tev::PfxHandleRegistry::instance().size(), live);
            Handle wrong;
            EXPECT_EQ(open(wrong, file, u"Пароль автора!"), PFX_E_PKCS12);
            continue;
        }
        ASSERT_NE(h.h, nullptr);
        const auto keys = bagsOf(h.h, PFXKIT_BAG_KEY);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_NE(keys[0].find(key), std::string::npos);
        EXPECT_EQ(bagsOf(h.h, PFXKIT_BAG_CERT), std::vector<std::string>{certBag(certificateDer())});
    }
}

// Certificates whose signed bytes the object model would write otherwise (v3 without extensions,
// v3 with an empty extension list, a critical subject or authority key identifier) came back from
// pfxkit_get_bag, from every save and from pfxkit_add_bag with other bytes and a signature that no
// longer verified, while every call answered success. Read from a file of the independent model,
// after a protected and a plain save and reopen, and added to a new container, each comes back as
// its issuer signed it; the model finds them unchanged in the saved file.
TEST(Pfxkit, CertificatesComeBackAsTheirIssuerSignedThem)
{
    const WriteIterations fast(20);
    const tev::CTvByteArray issuerDer = pfxtest::readFixture("x509_shapes_issuer.der");
    const unsigned char* in = issuerDer.data();
    const std::unique_ptr<X509, decltype(&X509_free)> issuer(d2i_X509(nullptr, &in, issuerDer.length()),
                                                             X509_free);
    ASSERT_TRUE(issuer);
    std::vector<std::string> certs;
    std::vector<std::string> bags;
    for (const char* name : {"x509_v3_without_extensions.der", "x509_v3_empty_extensions.der",
                             "x509_critical_subject_key_id.der", "x509_critical_authority_key_id.der"}) {
        certs.push_back(pfxtest::hexOf(pfxtest::readFixture(name)));
        bags.push_back(certBag(certs.back()));
    }
    // Every certificate bag of the handle is the one read, and its certificate verifies.
    const auto expectSigned = [&](pfxkit_handle h) {
        const std::vector<std::string> got = bagsOf(h, PFXKIT_BAG_CERT);
        EXPECT_EQ(got, bags);
        for (const std::string& b : got) {
            // SafeBag { id, [0] { SEQUENCE { certType, [0] OCTET STRING } } }, read with the plain reader.
            const auto bagObject = pfxtest::parseHex(b);
            const auto* value = dynamic_cast<const tev::asn1::CTvDERTaggedObject*>(
                dynamic_cast<const tev::asn1::CTvDERSequence&>(*bagObject).elementAt(1));
            ASSERT_NE(value, nullptr);
            const auto* inner = dynamic_cast<const tev::asn1::CTvDERTaggedObject*>(
                dynamic_cast<const tev::asn1::CTvDERSequence&>(*value->getObject()).elementAt(1));
            ASSERT_NE(inner, nullptr);
            const tev::CTvByteArray& der =
                dynamic_cast<const tev::asn1::CTvDEROctetString&>(*inner->getObject()).bytes();
            const unsigned char* p = der.data();
            const std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, der.length()),
                                                                   X509_free);
            ASSERT_TRUE(cert);
            EXPECT_EQ(X509_verify(cert.get(), X509_get0_pubkey(issuer.get())), 1);
        }
    };

    const std::u16string password = u"Пароль сертифікатів";
    const std::string model = std::string(KVO_REFERENCE_TOOLS) + "/pkcs12_ref.py";
    const testsupport::TempDir dir;
    std::string command = "python3 '" + model + "' write '" + dir.file("model.pfx") + "' '" +
                          tev::tevWideToUtf8(password) + "' 5 key:" + dstuKeyInfo(10);
    for (const std::string& c : certs) {
        command += " cert:" + c;
    }
    std::string out;
    ASSERT_EQ(testsupport::runShell(command, &out), 0) << out;
    Handle read;
    ASSERT_EQ(open(read, testsupport::readBytes(dir.file("model.pfx")), password.c_str()), PFX_OK);
    expectSigned(read.h);

    for (const int protect : {1, 0}) {
        SCOPED_TRACE(protect);
        const std::vector<std::uint8_t> saved = encoded(read.h, protect);
        Handle reopened;
        ASSERT_EQ(open(reopened, saved, password.c_str()), PFX_OK);
        expectSigned(reopened.h);
        {
            std::ofstream file(dir.file("saved.pfx"), std::ios::binary);
            file.write(reinterpret_cast<const char*>(saved.data()),
                       static_cast<std::streamsize>(saved.size()));
        }
        ASSERT_EQ(testsupport::runShell("python3 '" + model + "' read '" + dir.file("saved.pfx") + "' '" +
                                            tev::tevWideToUtf8(password) + "'",
                                        &out),
                  0)
            << out;
        for (const std::string& c : certs) {
            EXPECT_NE(out.find("cert " + c + "\n"), std::string::npos);
        }
    }

    Handle made;
    ASSERT_EQ(pfxkit_create_new(&made.h, password.c_str()), PFX_OK);
    for (const std::string& b : bags) {
        ASSERT_EQ(add(made.h, b), PFX_OK);
    }
    expectSigned(made.h);
}

} // namespace

// Secrets in freed memory: every heap block the library frees while it opens, reads, re-protects
// and closes a container is searched for the passwords (UTF-16, UTF-8 and the MAC's big-endian
// form), the private key's bytes and the keys and HMAC blocks derived from the password; none may
// hold them.
#include "pfx_fixture.h"

#include "../pki/pfx_integrity_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvPKCS12SafeBag.h>
#include <pfxlib/asn1/CTvPfx.h>
#include <pfxlib/crypto/CTvHash.h>
#include <pfxlib/crypto/CTvPBES2Parameters.h>
#include <pfxlib/crypto/TvHmac.h>
#include <pfxlib/pfxkit.h>
#include <pfxlib/pki/pfx_auth_safe.h>
#include <pfxlib/pki/pfx_integrity.h>

#include <testsupport/freed_memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Longer than a string keeps inside itself, and not ASCII, so the UTF-8 form is longer than the
// password's count of characters.
const char16_t kPassword[] = u"Секретний пароль ключа 1";
const char8_t kPasswordUtf8[] = u8"Секретний пароль ключа 1";
const char16_t kNewPassword[] = u"Новий пароль ключа 2";
const char8_t kNewPasswordUtf8[] = u8"Новий пароль ключа 2";

Bytes utf16Of(const char16_t* text)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    return Bytes(p, p + std::char_traits<char16_t>::length(text) * sizeof(char16_t));
}

Bytes utf8Of(const char8_t* text)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    return Bytes(p, p + std::char_traits<char8_t>::length(text));
}

// The MAC's form (each unit high byte first) without its two closing zero bytes, which many
// unrelated blocks also hold.
Bytes bmpOf(const char16_t* text)
{
    Bytes out;
    for (; *text != 0; ++text) {
        out.push_back(static_cast<std::uint8_t>(*text >> 8));
        out.push_back(static_cast<std::uint8_t>(*text & 0xFF));
    }
    return out;
}

/// The key number d of pfxfix::dstuKeyInfo(seed) as the key bag stores it (least significant
/// byte first).
Bytes keyNumberOf(unsigned seed)
{
    Bytes d;
    for (unsigned i = 0; i < 31; ++i) {
        d.push_back(static_cast<std::uint8_t>(seed * 29 + i * 7 + 1));
    }
    d.push_back(1);
    return d;
}

Bytes reversed(Bytes b)
{
    std::reverse(b.begin(), b.end());
    return b;
}

// A secret's first 16 bytes: a copy left behind as a growing buffer moved holds only a leading
// part of it.
Bytes head(const Bytes& b)
{
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(b.size(), 16)));
}

/// Files written while it lives take few derivation rounds, so the scans stay quick.
struct FewIterations
{
    FewIterations() { tev::pki::pfxSetWriteIterations(20); }
    ~FewIterations() { tev::pki::pfxSetWriteIterations(10000); }
    FewIterations(const FewIterations&) = delete;
    FewIterations& operator=(const FewIterations&) = delete;
};

constexpr unsigned kKeySeed = 5;

/// A protected file under kPassword holding the DSTU key of kKeySeed.
Bytes protectedFile()
{
    pfxkit_handle h = nullptr;
    EXPECT_EQ(pfxkit_create_new(&h, kPassword), PFX_OK);
    const tev::CTvByteArray bag = pfxfix::bytesOf(pfxfix::keyBag(pfxfix::dstuKeyInfo(kKeySeed)));
    EXPECT_EQ(pfxkit_add_bag(h, bag.data(), bag.length()), PFX_OK);
    char* buffer = nullptr;
    int length = 0;
    EXPECT_EQ(pfxkit_get_encoded(h, 1, &buffer, &length), PFX_OK);
    Bytes file(buffer, buffer + (length > 0 ? length : 0));
    pfxkit_free_buffer(buffer);
    pfxkit_close(h);
    return file;
}

/// What opening the file derives from the password: the MAC key and the key of its shrouded key,
/// and the first HMAC blocks made of each (the key, or the hash of a longer one, XOR 0x36).
struct DerivedSecrets
{
    Bytes macKey;
    Bytes macInnerBlock;
    Bytes keyEncryptionKey;
    Bytes pbkdf2InnerBlock;
};

Bytes bytesOf(const tev::CTvByteArray& a)
{
    return Bytes(a.data(), a.data() + a.length());
}

Bytes xorEach(Bytes b, std::uint8_t pad)
{
    for (std::uint8_t& x : b) {
        x ^= pad;
    }
    return b;
}

DerivedSecrets derivedSecrets(const Bytes& file, const char16_t* password)
{
    using namespace tev;
    const CTvByteArray der(file.data(), static_cast<std::uint32_t>(file.size()));
    const asn1::TvASN1ObjectPtr object = asn1::decodeDER(der);
    const auto pfx = asn1::CTvPfx::getInstanceSPtr(object.get());
    DerivedSecrets out;
    const auto& mac = *pfx->macData();
    out.macKey = bytesOf(pki::PfxDeriveMacKey(static_cast<std::uint32_t>(mac.iterations()),
                                              pki::passwordToBmp(password), mac.macSalt()));
    out.macInnerBlock = xorEach(out.macKey, 0x36);

    const CTvByteArray text = pki::passwordToUtf8(password);
    for (const auto& contents : pfx->getAuthentificatedSafe()->getSafeContents(text)) {
        for (const auto& bag : contents->bags()) {
            const auto* shrouded = dynamic_cast<const asn1::CTvPKCS8ShroudedKeyBag*>(bag.get());
            if (shrouded == nullptr) {
                continue;
            }
            const auto* pbes2 = dynamic_cast<const asn1::CTvPBES2AlgorithmIdentifier*>(
                shrouded->encryptedPrivateKeyInfo()->encryptionAlgorithm().get());
            const auto& kdf = *pbes2->typedParameters()->keyDerivation();
            CTvByteArray key;
            crypto::TvPbkdf2(key, text, kdf.salt(), kdf.iterationCount(), 256);
            out.keyEncryptionKey = bytesOf(key);
        }
    }
    // The UTF-8 password is longer than a hash block: HMAC keys with its hash.
    crypto::CTvG34311Hash hash;
    hash.begin();
    hash.update(text.data(), text.length());
    CTvByteArray hashed;
    hash.finalize(hashed);
    out.pbkdf2InnerBlock = xorEach(bytesOf(hashed), 0x36);
    return out;
}

void readAndFree(pfxkit_handle h, std::uint32_t type)
{
    char* buffer = nullptr;
    int length = 0;
    ASSERT_EQ(pfxkit_get_bag(h, type, 0, &buffer, &length), PFX_OK);
    pfxkit_free_buffer(buffer);
}

void encodeAndFree(pfxkit_handle h, int protect)
{
    char* buffer = nullptr;
    int length = 0;
    ASSERT_EQ(pfxkit_get_encoded(h, protect, &buffer, &length), PFX_OK);
    pfxkit_free_buffer(buffer);
}

// Keeps the compiler from dropping an allocation whose contents nothing reads.
void escape(void* p)
{
    asm volatile("" : : "r"(p) : "memory");
}

// The scanner itself: a freed copy of a needle is found, once, and blocks without one are not
// counted (a scan that never sees a block would pass every test below).
TEST(FreedSecrets, ScanFindsAFreedCopy)
{
    const std::vector<Bytes> needles{utf16Of(kPassword)};
    auto* copy = new std::uint8_t[needles[0].size() + 16];
    std::memcpy(copy + 7, needles[0].data(), needles[0].size());
    auto* other = new std::uint8_t[needles[0].size() + 16]();
    escape(copy);
    escape(other);
    const testsupport::FreedMemoryScan scan(needles);
    delete[] other;
    delete[] copy;
    EXPECT_EQ(scan.hits(0), 1);
    EXPECT_GE(scan.blocksSeen(), 2);
}

// The passwords the container was given, the key it decrypted and what it derived from the
// password are in no block it frees: the container's copies, the C functions' passing of them, the
// UTF-8 and MAC forms, the MAC and PBKDF2 keys and HMAC blocks, the decrypted key and the buffers
// handed out (a plain key bag, a file without protection) that pfxkit_free_buffer takes back. A
// wrong password tried at an open is a secret too (one typing error from the right one).
TEST(FreedSecrets, NoFreedBlockHoldsAPasswordOrTheKey)
{
    const FewIterations rounds;
    const Bytes file = protectedFile();
    ASSERT_FALSE(file.empty());
    const Bytes key = keyNumberOf(kKeySeed);
    // Made before any scan: the fixture's own steps leave the key in blocks of their own.
    const tev::CTvByteArray keyBag = pfxfix::bytesOf(pfxfix::keyBag(pfxfix::dstuKeyInfo(kKeySeed)));
    const DerivedSecrets derived = derivedSecrets(file, kPassword);
    ASSERT_FALSE(derived.keyEncryptionKey.empty());
    const std::vector<testsupport::ScanNeedle> needles{
        {"password UTF-16", head(utf16Of(kPassword))},
        {"password UTF-8", head(utf8Of(kPasswordUtf8))},
        {"password BMP", head(bmpOf(kPassword))},
        {"new password UTF-16", head(utf16Of(kNewPassword))},
        {"new password UTF-8", head(utf8Of(kNewPasswordUtf8))},
        {"new password BMP", head(bmpOf(kNewPassword))},
        {"key (as stored)", head(key)},
        {"key (most significant first)", head(reversed(key))},
        {"MAC key", head(derived.macKey)},
        {"MAC key's inner HMAC block", head(derived.macInnerBlock)},
        {"shrouded key's PBKDF2 key", head(derived.keyEncryptionKey)},
        {"PBKDF2's inner HMAC block", head(derived.pbkdf2InnerBlock)},
    };
    const auto openFile = [&file](pfxkit_handle* h, const char16_t* password) {
        return pfxkit_open(h, file.data(), static_cast<std::uint32_t>(file.size()), password);
    };
    const std::vector<testsupport::ScanRow> rows{
        {"open, read the key, close",
         [&] {
             pfxkit_handle h = nullptr;
             ASSERT_EQ(openFile(&h, kPassword), PFX_OK);
             readAndFree(h, PFXKIT_BAG_KEY);
             pfxkit_close(h);
         }},
        {"open, change the password, write protected, close",
         [&] {
             pfxkit_handle h = nullptr;
             ASSERT_EQ(openFile(&h, kPassword), PFX_OK);
             ASSERT_EQ(pfxkit_set_new_password(h, kNewPassword), PFX_OK);
             encodeAndFree(h, 1);
             pfxkit_close(h);
         }},
        {"open, write without protection, close",
         [&] {
             pfxkit_handle h = nullptr;
             ASSERT_EQ(openFile(&h, kPassword), PFX_OK);
             encodeAndFree(h, 0);
             pfxkit_close(h);
         }},
        {"open under a wrong password",
         [&] {
             pfxkit_handle h = nullptr;
             ASSERT_EQ(openFile(&h, kNewPassword), PFX_E_PKCS12);
         }},
        {"create, add the key, write protected, close",
         [&] {
             pfxkit_handle h = nullptr;
             ASSERT_EQ(pfxkit_create_new(&h, kNewPassword), PFX_OK);
             ASSERT_EQ(pfxkit_add_bag(h, keyBag.data(), keyBag.length()), PFX_OK);
             encodeAndFree(h, 1);
             pfxkit_close(h);
         }},
    };
    testsupport::expectNoFreedBlockHolds(needles, rows);
}

} // namespace

// The key container's native stream and file: layout, password and MAC checks, damaged and
// crafted streams, update brackets, saves that fail, and the container key given by the caller.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/byte_order.h>
#include <baselib/crc32.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "nctx_fixture.h"

namespace {

using nctx::bytesOf;
using nctx::streamBytes;

class NctxContainer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    testsupport::TempDir dir_;
};

// Loads bytes as a stream under the password.
KvoStatus loadBytes(TCBaseUserKeysContext& c, const std::vector<uint8_t>& bytes, const char* password)
{
    TCMemoryIOStream s(bytes.data(), static_cast<unsigned>(bytes.size()), 0);
    return c.loadFromStream(s, password);
}

TEST_F(NctxContainer, EmptyContainerIsAHeaderOnly)
{
    TCBaseUserKeysContext c;
    const std::vector<uint8_t> b = streamBytes(c, "x");
    ASSERT_EQ(36u, b.size());
    EXPECT_EQ(0x43554B43u, kvo::bytes::loadLe32(b.data()));
    EXPECT_EQ(36u, kvo::bytes::loadLe16(b.data() + 4));
    EXPECT_EQ(0x1000u, kvo::bytes::loadLe32(b.data() + 8));
    EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(b.begin() + 20, b.begin() + 28));
    EXPECT_EQ(zCrc32c(b.data(), 32, 1), kvo::bytes::loadLe32(b.data() + 32));
    // The container itself stays plain.
    EXPECT_FALSE(c.encoded());

    TCBaseUserKeysContext back;
    EXPECT_EQ(0u, loadBytes(back, b, "x"));
    EXPECT_TRUE(back.checkFlags(0x2000));
    EXPECT_FALSE(back.encoded());
    EXPECT_EQ(0xC0800018u, loadBytes(back, b, "y"));
}

TEST_F(NctxContainer, KeysSurviveASaveAndReopenByteForByte)
{
    TCBaseUserKeysContext c;
    nctx::fill(c);
    const std::string path = dir_.file("keys.nctx");
    ASSERT_EQ(0u, c.save(path.c_str(), "пароль"));
    EXPECT_FALSE(c.encoded());
    const std::vector<uint8_t> file = testsupport::readBytes(path);

    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(path.c_str(), "пароль"));
    EXPECT_STREQ(path.c_str(), back.fileName());
    EXPECT_STREQ("пароль", back.dp());
    EXPECT_FALSE(back.modified());
    ASSERT_NE(nullptr, back.actSignKey());
    ASSERT_NE(nullptr, back.actEncodeKey());
    ASSERT_NE(nullptr, back.newSignKey());
    EXPECT_TRUE(*back.actSignKey() == *c.actSignKey());
    EXPECT_EQ(0, std::memcmp(back.actSignKey()->buffPtr(), c.actSignKey()->buffPtr(), 21));
    EXPECT_EQ(c.actEncodeKey()->getSize(), back.actEncodeKey()->getSize());
    EXPECT_EQ(0, std::memcmp(back.actEncodeKey()->buffPtr(), c.actEncodeKey()->buffPtr(),
                             static_cast<std::size_t>(c.actEncodeKey()->getSize())));
    // Keys without parameters of their own take the default set again, borrowed.
    ASSERT_NE(nullptr, back.actSignKey()->getDomainPars());
    EXPECT_TRUE(back.actSignKey()->getDomainPars()->borrowed());
    EXPECT_EQ(0x401, back.actSignKey()->getDomainPars()->algWord() & 0xFFF);
    EXPECT_EQ(1, back.list(KVO_LIST_SBLOCKS)->getCount());
    EXPECT_EQ(c.header().uid(), back.header().uid());
    // The request and the certificate come back as the same DER, bound to their keys again.
    for (uint8_t type : {KVO_LIST_REQUESTS, KVO_LIST_CERTS}) {
        ASSERT_EQ(1, back.list(type)->getCount());
        TCSBaseBuff* was = c.list(type)->atGet(0);
        TCSBaseBuff* now = back.list(type)->atGet(0);
        ASSERT_EQ(was->getSize(), now->getSize());
        EXPECT_EQ(0, std::memcmp(was->buffPtr(), now->buffPtr(), static_cast<std::size_t>(was->getSize())));
    }
    EXPECT_EQ(back.list(KVO_LIST_REQUESTS)->atGet(0), back.getSelfReqBuff());
    EXPECT_EQ(back.list(KVO_LIST_CERTS)->atGet(0), back.getSelfActCrtBuff());

    // Saved again under the same password, the stream is the same bytes but for the "loaded from a
    // native stream" bit and the header CRC; from then on it stays the same bytes.
    std::vector<uint8_t> again = streamBytes(back, "пароль");
    ASSERT_EQ(file.size(), again.size());
    EXPECT_EQ(0x2000u, kvo::bytes::loadLe32(again.data() + 8) ^ kvo::bytes::loadLe32(file.data() + 8));
    EXPECT_TRUE(std::equal(file.begin() + 12, file.begin() + 32, again.begin() + 12));
    EXPECT_TRUE(std::equal(file.begin() + 36, file.end(), again.begin() + 36));
    TCBaseUserKeysContext third;
    ASSERT_EQ(0u, loadBytes(third, again, "пароль"));
    EXPECT_EQ(again, streamBytes(third, "пароль"));
}

// A GOST 28147 storage key made in code keeps its parameters' class through a save: written
// with class 0, the save failed when the written container was read back.
TEST_F(NctxContainer, AStorageKeyMadeInCodeSurvivesASave)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    auto made = std::make_unique<TCPrivateKey>(0x180);
    ASSERT_EQ(0u, made->gostGenerate(true));
    made->setType(0x0A05);
    const std::vector<uint8_t> key(made->buffPtr(), made->buffPtr() + made->getSize());
    c.list(KVO_LIST_STORAGE_KEYS)->insert(made.release());
    const std::string path = dir_.file("storage.nctx");
    ASSERT_EQ(0u, c.save(path.c_str(), "пароль"));

    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(path.c_str(), "пароль"));
    ASSERT_EQ(1, back.list(KVO_LIST_STORAGE_KEYS)->getCount());
    TCPrivateKey* storage = back.list(KVO_LIST_STORAGE_KEYS)->asPrivateKey(0);
    ASSERT_NE(nullptr, storage);
    ASSERT_NE(nullptr, storage->getDomainPars());
    EXPECT_EQ(0x180, storage->getDomainPars()->algWord());
    EXPECT_EQ(0x0A05, storage->getType());
    EXPECT_EQ(key, std::vector<uint8_t>(storage->buffPtr(), storage->buffPtr() + storage->getSize()));
}

TEST_F(NctxContainer, PasswordRules)
{
    TCBaseUserKeysContext c;
    nctx::fill(c);
    const std::string path = dir_.file("p.nctx");
    ASSERT_EQ(0u, c.save(path.c_str(), nullptr));

    TCBaseUserKeysContext back;
    // A file never opens with an empty password, even one saved under the default.
    EXPECT_EQ(0xC0800042u, back.load(path.c_str(), ""));
    EXPECT_EQ(0xC0800042u, back.load(path.c_str(), nullptr));
    EXPECT_EQ(0xC0800018u, back.load(path.c_str(), "wrong"));
    EXPECT_EQ(0, back.list(KVO_LIST_KEYS)->getCount());
    EXPECT_STREQ("", back.fileName());
    EXPECT_EQ(0u, back.load(path.c_str(), kvoDefaultContainerPassword()));

    // As a stream, an empty password, null and the default password typed in are one password.
    const std::vector<uint8_t> b = testsupport::readBytes(path);
    for (const char* pw : {"", static_cast<const char*>(nullptr), kvoDefaultContainerPassword()}) {
        TCBaseUserKeysContext s;
        EXPECT_EQ(0u, loadBytes(s, b, pw));
        EXPECT_EQ(1, s.list(KVO_LIST_NEW_KEYS)->getCount());
    }
}

TEST_F(NctxContainer, NoSingleByteChangeLoads)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    const std::vector<uint8_t> good = streamBytes(c, "pw");
    ASSERT_GT(good.size(), 36u);
    ASSERT_EQ(0u, [&] {
        TCBaseUserKeysContext t;
        return loadBytes(t, good, "pw");
    }());
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8_t> bad = good;
        bad[i] ^= 0x01;
        TCBaseUserKeysContext t;
        const KvoStatus st = loadBytes(t, bad, "pw");
        ASSERT_NE(0u, st) << "byte " << i;
        // Nothing of a failed load stays behind.
        EXPECT_EQ(0, t.list(KVO_LIST_KEYS)->getCount()) << i;
        EXPECT_EQ(0u, t.header().uid()) << i;
        if (i < 36) {
            // A header byte breaks the header's CRC: the stream is read as PKCS#12, which it is not.
            EXPECT_EQ(0xC0800014u, st) << i;
        }
    }
}

// A native stream made by hand: header with the flag word, then the given section bytes.
std::vector<uint8_t> crafted(uint32_t flags, const std::vector<uint8_t>& sections, uint16_t size = 36)
{
    TCBaseUserKeysFileHeader h;
    h.flags = flags;
    h.size = size;
    std::vector<uint8_t> b(36);
    h.store(b.data());
    kvo::bytes::storeLe32(b.data() + 32, zCrc32c(b.data(), 32, 1));
    b.insert(b.end(), sections.begin(), sections.end());
    return b;
}

// Certificates are stored plain but under the MAC: a changed byte of one (inside its signature or
// its comment, so the DER still decodes) fails at the MAC and leaves the container empty. The large
// certificate is longer than the MAC's staging buffer; the independent model checks both MACs.
TEST_F(NctxContainer, AChangedCertificateFailsAtTheMac)
{
    for (const std::size_t commentSize : {std::size_t{0}, std::size_t{9000}}) {
        SCOPED_TRACE(commentSize);
        TCBaseUserKeysContext c;
        nctx::fillSmall(c);
        ctxfx::CertKind kind;
        kind.comment = std::string(commentSize, 'c');
        const std::vector<unsigned char> der = ctxfx::certFor(*c.actSignKey()->getID(), kind);
        ASSERT_EQ(0u, c.addCertificate(der.data(), static_cast<int>(der.size())));
        std::vector<uint8_t> b = streamBytes(c, "pw");
        TCBaseUserKeysContext back;
        ASSERT_EQ(0u, loadBytes(back, b, "pw"));
        ASSERT_EQ(1, back.list(KVO_LIST_CERTS)->getCount());
        EXPECT_EQ(back.list(KVO_LIST_CERTS)->atGet(0), back.getSelfActCrtBuff());

        // The independent model agrees on the MAC of the good stream.
        const std::string file = dir_.file("cert.nctx");
        {
            std::ofstream f(file, std::ios::binary);
            f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
        std::string out;
        EXPECT_EQ(0, testsupport::runShell("python3 '" + std::string(KVO_REFERENCE_TOOLS) +
                                               "/nctx_ref.py' '" + file + "' pw 2>&1",
                                           &out))
            << out;

        const auto at = std::search(b.begin(), b.end(), der.begin(), der.end());
        ASSERT_NE(b.end(), at);
        *(at + static_cast<std::ptrdiff_t>(commentSize > 0 ? der.size() / 2 : der.size() - 1)) ^= 0x01;
        EXPECT_EQ(0xC080000Eu, loadBytes(back, b, "pw"));
        EXPECT_EQ(0, back.list(KVO_LIST_CERTS)->getCount());
        EXPECT_EQ(0, back.list(KVO_LIST_KEYS)->getCount());
    }
}

TEST_F(NctxContainer, MalformedStreams)
{
    struct Row
    {
        const char* what;
        std::vector<uint8_t> bytes;
        KvoStatus status;
    };
    std::vector<uint8_t> wrongMagic = crafted(0x1000, {});
    wrongMagic[0] = 'X';
    kvo::bytes::storeLe32(wrongMagic.data() + 32, zCrc32c(wrongMagic.data(), 32, 1));
    std::vector<uint8_t> cut = crafted(0x1000, {});
    cut.pop_back();
    const Row rows[] = {
        {"35 bytes are never native", cut, 0xC0800014u},
        {"wrong magic", wrongMagic, 0xC0800011u},
        {"header size 40", crafted(0x1000, {1, 2, 3, 4}, 40), 0xC0800011u},
        {"header size 20", crafted(0x1000, {}, 20), 0xC0800011u},
        {"announced list missing", crafted(0x1008, {}), 0xC0800002u},
        {"list count past the bytes", crafted(0x1008, {1, 0xFF, 0xFF, 0x00}), 0xC0800002u},
        {"list of another type in the new-keys section", crafted(0x1008, {2, 0, 0}), 0xC0800011u},
        {"list type without item class", crafted(0x1008, {9, 1, 0, 0}), 0xC0800011u},
        {"parameters cut short", crafted(0x1001, {0x01}), 0xC0800002u},
        {"S-block cut short", crafted(0x1004, {8, 1, 2}), 0xC0800002u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TCBaseUserKeysContext c;
        EXPECT_EQ(r.status, loadBytes(c, r.bytes, "pw"));
        EXPECT_EQ(0, c.list(KVO_LIST_NEW_KEYS)->getCount());
        EXPECT_EQ(KVO_LIST_NEW_KEYS, c.list(KVO_LIST_NEW_KEYS)->getType());
    }
}

TEST_F(NctxContainer, KeyCheckZeroFailsAtTheMac)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    std::vector<uint8_t> b = streamBytes(c, "pw");
    std::memset(b.data() + 28, 0, 4);
    kvo::bytes::storeLe32(b.data() + 32, zCrc32c(b.data(), 32, 1));
    TCBaseUserKeysContext t;
    EXPECT_EQ(0xC080000Eu, loadBytes(t, b, "other"));
    EXPECT_EQ(0u, loadBytes(t, b, "pw"));
}

TEST_F(NctxContainer, AGivenKeyNeverComesFromAFile)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    TCSBaseKey key;
    ASSERT_EQ(0u, key.generate(true));
    c.setCxtKey(key);
    const std::string path = dir_.file("np.nctx");
    ASSERT_EQ(0u, c.save(path.c_str(), "ignored"));
    const std::vector<uint8_t> b = testsupport::readBytes(path);
    // Written as held.
    EXPECT_EQ(0x4000u, kvo::bytes::loadLe32(b.data() + 8) & 0x4000u);

    // Read from a file the bit does not skip the password: the key check refuses any password.
    TCBaseUserKeysContext t;
    EXPECT_EQ(0xC0800018u, t.load(path.c_str(), "ignored"));
    EXPECT_EQ(0xC0800018u, loadBytes(t, b, ""));

    // Only loadNP takes a key.
    EXPECT_EQ(0xC080000Fu, t.loadNP(dir_.file("np.p12").c_str(), key));
    TCSBaseKey other;
    ASSERT_EQ(0u, other.generate(true));
    EXPECT_EQ(0xC080000Eu, t.loadNP(path.c_str(), other));
    EXPECT_STREQ("", t.fileName());
    ASSERT_EQ(0u, t.loadNP(path.c_str(), key));
    EXPECT_TRUE(t.checkFlags(0x6000));
    EXPECT_STREQ(path.c_str(), t.fileName());
    EXPECT_EQ(1, t.list(KVO_LIST_KEYS)->getCount());
}

TEST_F(NctxContainer, UpdateBrackets)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    // No name: nothing written.
    c.setModified(true);
    EXPECT_EQ(0u, c.update());
    EXPECT_TRUE(c.modified());

    const std::string path = dir_.file("u.nctx");
    ASSERT_EQ(0u, c.save(path.c_str(), "pw"));
    ASSERT_EQ(0u, c.load(path.c_str(), "pw"));
    const auto stamp = [&] {
        return std::filesystem::exists(path) ? testsupport::readBytes(path).size() : 0;
    };

    std::filesystem::remove(path);
    c.beginUpdate();
    c.beginUpdate();
    c.setModified(true);
    EXPECT_EQ(0u, c.update());
    EXPECT_EQ(0u, c.endUpdate(false));
    EXPECT_EQ(0u, stamp());
    EXPECT_EQ(0u, c.endUpdate(false));
    EXPECT_NE(0u, stamp());
    EXPECT_FALSE(c.modified());

    std::filesystem::remove(path);
    c.beginUpdate();
    c.beginUpdate();
    c.setModified(true);
    EXPECT_EQ(0u, c.endUpdate(true));
    EXPECT_EQ(0, c.updateCount());
    EXPECT_NE(0u, stamp());

    std::filesystem::remove(path);
    c.beginUpdate();
    c.setModified(true);
    c.cancelUpdate();
    EXPECT_EQ(0u, c.update());
    EXPECT_EQ(0u, stamp());

    // Saved under the remembered password.
    c.setModified(true);
    EXPECT_EQ(0u, c.update());
    TCBaseUserKeysContext t;
    EXPECT_EQ(0u, t.load(path.c_str(), "pw"));
}

// A new container saved under a password keeps it: the next automatic save must not write the
// file under another one.
TEST_F(NctxContainer, ASaveRemembersItsPassword)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    const std::string path = dir_.file("new.nctx");
    ASSERT_EQ(0u, c.save(path.c_str(), "пароль"));
    c.setModified(true);
    ASSERT_EQ(0u, c.update());
    ASSERT_EQ(0u, c.saveAs(dir_.file("copy.nctx").c_str(), false));
    for (const std::string& name : {path, dir_.file("copy.nctx")}) {
        TCBaseUserKeysContext t;
        EXPECT_EQ(0u, t.load(name.c_str(), "пароль")) << name;
    }
}

TEST_F(NctxContainer, AFailedSaveKeepsTheOldFileAndTheModifiedMark)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    const std::string path = dir_.file("f.nctx");
    ASSERT_EQ(0u, c.save(path.c_str(), "pw"));
    const std::vector<uint8_t> before = testsupport::readBytes(path);

    // A given key too short to key the MAC makes the save fail before anything is written.
    const uint8_t shortKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    c.setCxtKey(TCSBaseKey(shortKey, 8));
    c.setModified(true);
    EXPECT_EQ(0xC0800012u, c.update());
    EXPECT_TRUE(c.modified());
    EXPECT_EQ(before, testsupport::readBytes(path));

    // A folder where the file should go: the write fails, the old file elsewhere stays.
    const std::string folder = dir_.file("taken.nctx");
    std::filesystem::create_directory(folder);
    TCBaseUserKeysContext d;
    nctx::fillSmall(d);
    const KvoStatus st = d.save(folder.c_str(), "pw");
    EXPECT_EQ(0xC0400000u, st & 0xFFF00000u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(NctxContainer, SaveAsKeepsThePasswordAndRemovesTheOldFile)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    const std::string a = dir_.file("a.nctx");
    ASSERT_EQ(0u, c.save(a.c_str(), "secret"));
    ASSERT_EQ(0u, c.load(a.c_str(), "secret"));

    const std::string b = dir_.file("b.nctx");
    ASSERT_EQ(0u, c.saveAs(b.c_str(), true));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_STREQ(b.c_str(), c.fileName());
    TCBaseUserKeysContext t;
    EXPECT_EQ(0u, t.load(b.c_str(), "secret"));

    // A name that differs only in letter case is another file (unless the file system folds case):
    // the old one went on holding the private keys, under the old password.
    const std::string upper = dir_.file("B.NCTX");
    const bool folds = std::filesystem::exists(upper);
    ASSERT_EQ(0u, c.saveAs(upper.c_str(), true));
    EXPECT_EQ(folds, std::filesystem::exists(b));
    EXPECT_EQ(0u, t.load(upper.c_str(), "secret"));
}

// A save-as under another spelling of the container's own file deleted, as "the old file", the file
// it had just written, private keys and all, and answered 0. Every name of the file saved stays and
// loads; a link stays a link. A hard link is another name of the file before the save: it is kept.
TEST_F(NctxContainer, SaveAsNeverRemovesTheFileItSaved)
{
    namespace fs = std::filesystem;
    const std::string d = dir_.path().string();
    const std::string rel = fs::relative(dir_.path(), fs::current_path()).string();
    fs::create_directory(dir_.file("sub"));
    fs::create_directory_symlink(dir_.path(), dir_.file("same"));
    fs::create_symlink("c.nctx", dir_.file("link.nctx"));
    fs::create_symlink("link.nctx", dir_.file("chain.nctx"));
    const std::string file = dir_.file("c.nctx");
    const std::string hard = dir_.file("hard.nctx");

    const struct
    {
        const char* name;
        std::string loaded;
        std::string savedAs;
    } rows[] = {
        {"dot segment", file, d + "/./c.nctx"},
        {"double slash", file, d + "//c.nctx"},
        {"parent segment", file, d + "/sub/../c.nctx"},
        {"link to the file", file, dir_.file("link.nctx")},
        {"chain of links", file, dir_.file("chain.nctx")},
        {"the file after its link", dir_.file("chain.nctx"), file},
        {"folder through a link", file, d + "/same/c.nctx"},
        {"relative after absolute", file, rel + "/c.nctx"},
        {"absolute after relative", rel + "/c.nctx", file},
        {"hard link", file, hard},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        {
            TCBaseUserKeysContext w;
            nctx::fillSmall(w);
            ASSERT_EQ(0u, w.save(file.c_str(), "secret"));
        }
        fs::remove(hard);
        fs::create_hard_link(file, hard);
        TCBaseUserKeysContext c;
        ASSERT_EQ(0u, c.load(r.loaded.c_str(), "secret"));
        EXPECT_EQ(0u, c.saveAs(r.savedAs.c_str(), true));
        for (const std::string& name : {r.loaded, r.savedAs}) {
            TCBaseUserKeysContext t;
            EXPECT_EQ(0u, t.load(name.c_str(), "secret")) << name;
            EXPECT_EQ(1, t.list(KVO_LIST_KEYS)->getCount()) << name;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_TRUE(fs::is_symlink(dir_.file("link.nctx")));
        EXPECT_TRUE(fs::is_symlink(dir_.file("chain.nctx")));
    }

    // Another file under the same name in another folder, as before, goes.
    TCBaseUserKeysContext c;
    ASSERT_EQ(0u, c.load(file.c_str(), "secret"));
    ASSERT_EQ(0u, c.saveAs(dir_.file("sub/c.nctx").c_str(), true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_TRUE(fs::is_regular_file(dir_.file("sub/c.nctx")));
}

TEST_F(NctxContainer, ChangePassword)
{
    TCBaseUserKeysContext c;
    nctx::fillSmall(c);
    const std::string path = dir_.file("c.nctx");
    ASSERT_EQ(0u, c.save(path.c_str(), "old password"));
    ASSERT_EQ(0u, c.load(path.c_str(), "old password"));
    const std::vector<uint8_t> key(c.getCtxKey()->buffPtr(), c.getCtxKey()->buffPtr() + 32);

    EXPECT_EQ(0xC080000Au, c.changePassword("not it", "new", false));
    EXPECT_EQ(key, std::vector<uint8_t>(c.getCtxKey()->buffPtr(), c.getCtxKey()->buffPtr() + 32));
    EXPECT_STREQ("old password", c.dp());

    // A long password is kept whole.
    const std::string longPw(70, 'q');
    ASSERT_EQ(0u, c.changePassword("old password", longPw.c_str(), false));
    EXPECT_EQ(longPw, c.dp());
    ASSERT_EQ(0u, c.save(path.c_str(), c.dp()));
    TCBaseUserKeysContext t;
    EXPECT_EQ(0xC0800018u, t.load(path.c_str(), longPw.substr(0, 31).c_str()));
    EXPECT_EQ(0u, t.load(path.c_str(), longPw.c_str()));
}

TEST_F(NctxContainer, StateHelpers)
{
    EXPECT_TRUE(isNctxFileName("/a/b/KEYS.NCTX"));
    EXPECT_TRUE(isNctxFileName("k.nCtx"));
    EXPECT_FALSE(isNctxFileName("k.nctx.p12"));
    EXPECT_FALSE(isNctxFileName(".nct"));
    EXPECT_FALSE(isNctxFileName(nullptr));
    EXPECT_EQ(44u, std::strlen(kvoDefaultContainerPassword()));

    TCBaseUserKeysContext c;
    EXPECT_STREQ("90516073", c.dp());
    EXPECT_TRUE(c.empty());
    const std::string longName(400, 'n');
    c.setFileName(longName.c_str());
    EXPECT_EQ(longName, c.fileName());
    EXPECT_EQ(0u, c.initID(false));
    const uint64_t uid = c.header().uid();
    EXPECT_NE(0u, uid);
    EXPECT_EQ(0u, c.initID(false));
    EXPECT_EQ(uid, c.header().uid());
    EXPECT_FALSE(c.empty());
    // Stream operations on a name that is no file are refused; the other stream form is PKCS#12.
    TCMemoryIOStream s;
    EXPECT_EQ(0xC080000Fu, c.readCtxData("", s));
    EXPECT_EQ(0u, c.saveToStream(s, "pw", false));
    EXPECT_GT(s.length(), 36u);
    c.clear();
    EXPECT_STREQ("", c.fileName());
    EXPECT_EQ(0u, c.header().flags);
}

} // namespace

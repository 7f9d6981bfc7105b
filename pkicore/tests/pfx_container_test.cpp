// Key containers kept in PKCS#12 files: items as safe bags and back, a saved file reopened with its
// keys sorted into new, active and previous keys by their requests and certificates, re-saves and
// deletions on the open PFX, passwords, what the openssl command line reads of a saved file, and
// broken files that leave the container as it was.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/TCMemoryIOStream.h>
#include <pfxlib/pfxkit.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/TKvoPKCS12SafeBag.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/keys/pfx_bags.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/pkcs/p12_safebag.h>
#include <testsupport/freed_memory.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>
#include <testsupport/vectors.h>

#include "cert_fixture.h"
#include <testsupport/container_fixture.h>

namespace {

using ctxfx::confExt;
using ctxfx::idBytes;
using ctxfx::idOf;
using ctxfx::issuerKey;
using ctxfx::keyIdExt;

using testsupport::readBytes;
using testsupport::runShell;
using testsupport::TempDir;

using Bytes = std::vector<unsigned char>;

using kvo::ossl::PkeyPtr;
using kvo::ossl::SafeBagPtr;

struct Closer
{
    pfxkit_handle h = nullptr;
    ~Closer()
    {
        if (h != nullptr) {
            pfxkit_close(h);
        }
    }
};

// A new DSTU 4145 key on curve 1 with its public key and identifier (the caller owns it).
TCPrivateKey* newKey()
{
    TCDSTUDomainPars pars;
    pars.setAlgID(ctxfx::kSignWord);
    auto* key = new TCPrivateKey(0);
    EXPECT_EQ(0u, key->generate(&pars, false));
    EXPECT_TRUE(key->initID(nullptr));
    return key;
}

// The key's public half as a crypto-library key object.
PkeyPtr publicOf(TCPrivateKey* key)
{
    PkeyPtr pkey(EVP_PKEY_new());
    EXPECT_EQ(0u, key->getDomainPars()->initEVP_PKEY(pkey.get(), key->getPublicKey(false), nullptr));
    return pkey;
}

// A certificate of the key (its identifier as subject key identifier), valid for a year from
// fromDays, issued under the tests' P-256 key.
Bytes certOf(TCPrivateKey* key, const char* cn, long fromDays, bool keyAgreement = false)
{
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 11);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    X509_set_subject_name(x, name);
    X509_set_issuer_name(x, name);
    X509_NAME_free(name);
    X509_gmtime_adj(X509_getm_notBefore(x), fromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(x), (fromDays + 365) * 86400L);
    const PkeyPtr pub = publicOf(key);
    X509_set_pubkey(x, pub.get());
    for (X509_EXTENSION* e :
         {keyIdExt(*key->getID()),
          confExt(NID_key_usage, keyAgreement ? "critical, keyAgreement" : "critical, digitalSignature")}) {
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    }
    X509_sign(x, issuerKey(), EVP_sha256());
    unsigned char* p = nullptr;
    const int n = i2d_X509(x, &p);
    Bytes der(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    X509_free(x);
    return der;
}

// A PKCS#10 request of the key (its identifier as subject key identifier).
Bytes requestOf(TCPrivateKey* key, bool keyAgreement)
{
    X509_REQ* r = X509_REQ_new();
    X509_REQ_set_version(r, 0);
    X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(r), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Requested"), -1, -1, 0);
    const PkeyPtr pub = publicOf(key);
    X509_REQ_set_pubkey(r, pub.get());
    STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
    sk_X509_EXTENSION_push(exts, keyIdExt(*key->getID()));
    sk_X509_EXTENSION_push(
        exts, confExt(NID_key_usage, keyAgreement ? "critical, keyAgreement" : "critical, digitalSignature"));
    X509_REQ_add_extensions(r, exts);
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
    X509_REQ_sign(r, issuerKey(), EVP_sha256());
    unsigned char* p = nullptr;
    const int n = i2d_X509_REQ(r, &p);
    Bytes der(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    X509_REQ_free(r);
    return der;
}

// The identifiers of a list's items, sorted.
std::vector<Bytes> idsOf(const TCSBaseKeysList& list)
{
    std::vector<Bytes> ids;
    for (int i = 0; i < list.getCount(); ++i) {
        const TCIdentifier* id = list.at(i)->getID();
        ids.emplace_back(id->buffPtr(), id->buffPtr() + id->getSize());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<Bytes> sorted(std::vector<Bytes> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Every bag of a PFX file as the library gives it back (type, DER), sorted.
std::vector<Bytes> bagsOf(const Bytes& file, const std::u16string& password)
{
    Closer pfx;
    EXPECT_EQ(PFX_OK, pfxkit_open(&pfx.h, file.data(), static_cast<uint32_t>(file.size()), password.c_str()));
    std::vector<Bytes> bags;
    for (uint32_t type : {PFXKIT_BAG_KEY, PFXKIT_BAG_CERT, PFXKIT_BAG_CRL, PFXKIT_BAG_SECRET}) {
        int count = 0;
        EXPECT_EQ(PFX_OK, pfxkit_get_bag_count(pfx.h, type, &count));
        for (int i = 0; i < count; ++i) {
            char* buffer = nullptr;
            int length = 0;
            EXPECT_EQ(PFX_OK, pfxkit_get_bag(pfx.h, type, static_cast<uint32_t>(i), &buffer, &length));
            Bytes bag(static_cast<std::size_t>(length) + 1);
            bag[0] = static_cast<unsigned char>(type);
            std::copy(buffer, buffer + length, bag.begin() + 1);
            pfxkit_free_buffer(buffer);
            bags.push_back(bag);
        }
    }
    return sorted(bags);
}

int bagCount(const Bytes& file, const std::u16string& password, uint32_t type)
{
    Closer pfx;
    int count = -1;
    if (pfxkit_open(&pfx.h, file.data(), static_cast<uint32_t>(file.size()), password.c_str()) == PFX_OK) {
        pfxkit_get_bag_count(pfx.h, type, &count);
    }
    return count;
}

// A PFX (unprotected, empty password) holding the bags.
Bytes pfxOf(std::initializer_list<PKCS12_SAFEBAG*> bags)
{
    Closer pfx;
    EXPECT_EQ(PFX_OK, pfxkit_create_new(&pfx.h, u""));
    for (PKCS12_SAFEBAG* bag : bags) {
        EXPECT_EQ(0u, hPfxAddBag(pfx.h, bag));
        PKCS12_SAFEBAG_free(bag);
    }
    char* buffer = nullptr;
    int length = 0;
    EXPECT_EQ(PFX_OK, pfxkit_get_encoded(pfx.h, 0, &buffer, &length));
    Bytes out(buffer, buffer + length);
    pfxkit_free_buffer(buffer);
    return out;
}

// The container's streamed content: the lists' identifiers by type.
std::vector<std::vector<Bytes>> contentOf(const TCBaseUserKeysContext& c)
{
    std::vector<std::vector<Bytes>> all;
    for (uint8_t t = 1; t <= 7; ++t) {
        all.push_back(idsOf(*c.list(t)));
    }
    return all;
}

class PfxContainer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    // A container with six keys and what decides where they go when the PFX is read again:
    // a valid certificate (active), a valid key-agreement certificate (active, key agreement), a
    // certificate not yet valid (new), an expired certificate (previous), a key-agreement request
    // (new, key agreement), nothing (previous); and a storage key.
    void SetUp() override
    {
        c_ = ctxfx::newContainer();
        for (auto& k : keys_) {
            k = newKey();
            ASSERT_EQ(0, k->getSize() > 0 ? 0 : 1);
            c_->list(KVO_LIST_NEW_KEYS)->insert(k);
        }
        struct
        {
            int key;
            const char* cn;
            long fromDays;
            bool keyAgreement;
        } const certs[] = {
            {kActive, "Active", -1, false},
            {kActiveKA, "Active KA", -1, true},
            {kFuture, "Future", 10, false},
            {kExpired, "Expired", -400, false},
        };
        for (const auto& cert : certs) {
            const Bytes der = certOf(keys_[cert.key], cert.cn, cert.fromDays, cert.keyAgreement);
            ASSERT_GE(c_->list(KVO_LIST_CERTS)->addCertificate(der.data(), static_cast<int>(der.size())), 0);
        }
        const Bytes req = requestOf(keys_[kRequested], true);
        ASSERT_EQ(0u, c_->addRequest(req.data(), static_cast<int>(req.size()), 3, true));

        auto* storage = new TCPrivateKey(0x180);
        ASSERT_EQ(0u, storage->gostGenerate(true));
        storage->setType(0x0A05);
        storageId_ = idBytes(storage);
        storageBytes_.assign(storage->buffPtr(), storage->buffPtr() + storage->getSize());
        c_->list(KVO_LIST_STORAGE_KEYS)->insert(storage);
    }

    Bytes id(int key) const { return idBytes(keys_[key]); }

    enum { kActive, kActiveKA, kFuture, kExpired, kRequested, kLoose, kKeyCount };
    std::unique_ptr<TCBaseUserKeysContext> c_;
    TCPrivateKey* keys_[kKeyCount] = {};
    Bytes storageId_;
    Bytes storageBytes_;
    TempDir dir_;
};

// The whole road: saved as x.pfx, reopened with the password, every key lands where its request or
// certificate puts it, with the public key taken from it and the key-agreement mark.
TEST_F(PfxContainer, SavedFileReopensWithKeysSorted)
{
    const std::string path = dir_.file("x.pfx");
    ASSERT_EQ(0u, c_->save(path.c_str(), "secret"));
    EXPECT_NE(nullptr, c_->hPfx()) << "the PFX stays open after a save";

    TCBaseUserKeysContext r;
    ASSERT_EQ(0u, r.load(path.c_str(), "secret"));
    EXPECT_NE(nullptr, r.hPfx());
    EXPECT_FALSE(r.checkFlags(KVO_CTX_NATIVE));
    EXPECT_STREQ("secret", r.dp());

    EXPECT_EQ(sorted({id(kFuture), id(kRequested)}), idsOf(*r.list(KVO_LIST_NEW_KEYS)));
    EXPECT_EQ(sorted({id(kActive), id(kActiveKA)}), idsOf(*r.list(KVO_LIST_KEYS)));
    EXPECT_EQ(sorted({id(kExpired), id(kLoose)}), idsOf(*r.list(KVO_LIST_PREV_KA_KEYS)));
    EXPECT_EQ(idsOf(*c_->list(KVO_LIST_CERTS)), idsOf(*r.list(KVO_LIST_CERTS)));
    EXPECT_EQ(idsOf(*c_->list(KVO_LIST_REQUESTS)), idsOf(*r.list(KVO_LIST_REQUESTS)));
    EXPECT_EQ(0, r.list(KVO_LIST_SBLOCKS)->getCount());

    // Keys are the same keys; those with a request or certificate got its public key back.
    for (uint8_t t : {KVO_LIST_NEW_KEYS, KVO_LIST_KEYS, KVO_LIST_PREV_KA_KEYS}) {
        for (int i = 0; i < r.list(t)->getCount(); ++i) {
            TCPrivateKey* got = r.list(t)->asPrivateKey(i);
            const Bytes gotId = idBytes(got);
            const auto* was = std::find_if(std::begin(keys_), std::end(keys_),
                                           [&](TCPrivateKey* k) { return idBytes(k) == gotId; });
            ASSERT_NE(std::end(keys_), was);
            SCOPED_TRACE(was - std::begin(keys_));
            EXPECT_EQ(Bytes((*was)->buffPtr(), (*was)->buffPtr() + (*was)->getSize()),
                      Bytes(got->buffPtr(), got->buffPtr() + got->getSize()));
            const bool pubExpected = was - std::begin(keys_) != kLoose;
            ASSERT_EQ(pubExpected, got->getPublicKey(false) != nullptr);
            if (pubExpected) {
                EXPECT_EQ(0, got->getPublicKey(false)->compare(*(*was)->getPublicKey(false)));
            }
            const bool ka = was - std::begin(keys_) == kActiveKA || was - std::begin(keys_) == kRequested;
            EXPECT_EQ(ka, (got->flags() & KVO_PKEY_KEY_AGREEMENT) != 0);
        }
    }
    EXPECT_EQ(idBytes(keys_[kActive]), idBytes(r.actSignKey()));
    EXPECT_EQ(idBytes(keys_[kActiveKA]), idBytes(r.actEncodeKey()));

    // The storage key comes back with its bytes and its type.
    ASSERT_EQ(1, r.list(KVO_LIST_STORAGE_KEYS)->getCount());
    TCPrivateKey* storage = r.list(KVO_LIST_STORAGE_KEYS)->asPrivateKey(0);
    EXPECT_EQ(storageId_, idBytes(storage));
    EXPECT_EQ(storageBytes_, Bytes(storage->buffPtr(), storage->buffPtr() + storage->getSize()));
    EXPECT_EQ(0x0A05, storage->getType());
}

// A loaded PFX saved again adds no bag and writes the same bags; a deleted certificate takes its
// bag with it, and its key then has nothing that places it but the previous keys.
TEST_F(PfxContainer, ResaveAddsNoBagsAndDeletionRemovesTheBag)
{
    const std::string path = dir_.file("x.pfx");
    ASSERT_EQ(0u, c_->save(path.c_str(), "secret"));
    const Bytes first = readBytes(path);
    EXPECT_EQ(6, bagCount(first, u"secret", PFXKIT_BAG_KEY));
    EXPECT_EQ(4, bagCount(first, u"secret", PFXKIT_BAG_CERT));
    EXPECT_EQ(2, bagCount(first, u"secret", PFXKIT_BAG_SECRET));

    // Saving the container that made the file again adds nothing either.
    ASSERT_EQ(0u, c_->save(path.c_str(), "secret"));
    EXPECT_EQ(bagsOf(first, u"secret"), bagsOf(readBytes(path), u"secret"));

    TCBaseUserKeysContext r;
    ASSERT_EQ(0u, r.load(path.c_str(), "secret"));
    ASSERT_EQ(0u, r.save(path.c_str(), "secret"));
    const Bytes second = readBytes(path);
    EXPECT_EQ(bagsOf(first, u"secret"), bagsOf(second, u"secret"));
    // The file is r's now: the container that made it would drop r's changes and is refused.
    EXPECT_EQ(KVO_E_UPDATE_CONFLICT, c_->save(path.c_str(), "secret"));
    EXPECT_EQ(second, readBytes(path));

    ASSERT_EQ(0u, r.deleteCertificate(idOf(id(kActive))));
    ASSERT_EQ(0u, r.save(path.c_str(), "secret"));
    const Bytes third = readBytes(path);
    EXPECT_EQ(3, bagCount(third, u"secret", PFXKIT_BAG_CERT));
    EXPECT_EQ(6, bagCount(third, u"secret", PFXKIT_BAG_KEY));
    TCBaseUserKeysContext again;
    ASSERT_EQ(0u, again.load(path.c_str(), "secret"));
    EXPECT_EQ(-1, again.list(KVO_LIST_CERTS)->indexById(idOf(id(kActive))));
    EXPECT_GE(again.list(KVO_LIST_PREV_KA_KEYS)->indexById(idOf(id(kActive))), 0);

    // A certificate replaced in place leaves one bag for its identifier.
    const Bytes renewed = certOf(keys_[kFuture], "Future renewed", -1);
    ASSERT_GE(again.list(KVO_LIST_CERTS)->addCertificate(renewed.data(), static_cast<int>(renewed.size())),
              0);
    ASSERT_EQ(0u, again.save(path.c_str(), "secret"));
    EXPECT_EQ(3, bagCount(readBytes(path), u"secret", PFXKIT_BAG_CERT));
}

// Passwords: a wrong one gives 0xC080001A and keeps what the container held; a changed password
// protects the next save; an empty one writes an unprotected PFX and journals a warning.
TEST_F(PfxContainer, Passwords)
{
    const std::string path = dir_.file("x.pfx");
    ASSERT_EQ(0u, c_->save(path.c_str(), "secret"));

    TCBaseUserKeysContext r;
    EXPECT_EQ(0xC080001Au, r.load(path.c_str(), "wrong"));
    EXPECT_EQ(nullptr, r.hPfx());

    ASSERT_EQ(0u, r.load(path.c_str(), "secret"));
    const auto before = contentOf(r);
    void* const open = r.hPfx();
    TCMemoryIOStream file;
    ASSERT_EQ(0, file.loadFromFile(path.c_str()));
    EXPECT_EQ(0xC080001Au, r.loadFromStream(file, "wrong"));
    EXPECT_TRUE(before == contentOf(r));
    EXPECT_EQ(open, r.hPfx());
    EXPECT_STREQ("secret", r.dp());

    ASSERT_EQ(0u, r.changePassword("secret", "другой", false));
    ASSERT_EQ(0u, r.save(path.c_str(), "другой"));
    TCBaseUserKeysContext other;
    EXPECT_EQ(0xC080001Au, other.load(path.c_str(), "secret"));
    ASSERT_EQ(0u, other.load(path.c_str(), "другой"));
    EXPECT_TRUE(before == contentOf(other));
    // A save under another password than the open PFX was read with is protected by the new one.
    ASSERT_EQ(0u, other.save(path.c_str(), "third"));
    EXPECT_EQ(0u, TCBaseUserKeysContext().load(path.c_str(), "third"));

    const JournalRecord journal;
    TCMemoryIOStream plain;
    ASSERT_EQ(0u, c_->saveToStream(plain, "", false));
    EXPECT_TRUE(journal.has(KVO_W_NO_PASSWORD));
    const auto* start = static_cast<const unsigned char*>(plain.bufferPtr());
    const Bytes bytes(start, start + plain.length());
    EXPECT_EQ(6, bagCount(bytes, u"", PFXKIT_BAG_KEY)) << "no password: no protection";
    TCBaseUserKeysContext fromPlain;
    plain.seek(0, 0);
    ASSERT_EQ(0u, fromPlain.loadFromStream(plain, ""));
    EXPECT_TRUE(before == contentOf(fromPlain));
}

// The openssl command line reads a saved file: an unprotected one lists its certificates; a
// protected one uses GOST algorithms OpenSSL does not know, so OpenSSL only parses its outer
// structure.
TEST_F(PfxContainer, OpensslReadsTheSavedFile)
{
    const std::string plain = dir_.file("plain.pfx");
    ASSERT_EQ(0u, c_->save(plain.c_str(), ""));
    std::string out;
    ASSERT_EQ(
        0, runShell("openssl pkcs12 -info -nokeys -nomacver -noenc -passin pass: -in '" + plain + "'", &out))
        << out;
    for (const char* cn : {"CN = Active", "CN = Active KA", "CN = Future", "CN = Expired"}) {
        EXPECT_NE(std::string::npos, out.find(cn)) << cn;
    }
    std::size_t certs = 0;
    for (std::size_t at = out.find("BEGIN CERTIFICATE"); at != std::string::npos;
         at = out.find("BEGIN CERTIFICATE", at + 1)) {
        ++certs;
    }
    EXPECT_EQ(4u, certs);

    const std::string locked = dir_.file("locked.pfx");
    ASSERT_EQ(0u, c_->save(locked.c_str(), "secret"));
    ASSERT_EQ(0, runShell("openssl asn1parse -inform DER -in '" + locked + "'", &out)) << out;
    EXPECT_NE(std::string::npos, out.find(":03")) << "PFX version 3";
    EXPECT_NE(std::string::npos, out.find("pkcs7-data"));
    EXPECT_EQ(std::string::npos, out.find("CN = Active")) << "nothing of it in the clear";
}

// Broken bags fail the load with their codes and the container keeps what it held. (Key,
// certificate and request bags that do not decode are refused by the PKCS#12 library already when
// a file is built, so such files are reached only through the fuzz target.)
TEST_F(PfxContainer, BrokenBagsLeaveTheContainerAsItWas)
{
    TCMemoryIOStream good;
    ASSERT_EQ(0u, c_->saveToStream(good, "pw", false));
    TCBaseUserKeysContext r;
    good.seek(0, 0);
    ASSERT_EQ(0u, r.loadFromStream(good, "pw"));
    const auto before = contentOf(r);

    auto storageBag = [](bool withType) {
        TCPrivateKey key(0x180);
        EXPECT_EQ(0u, key.gostGenerate(true));
        PKCS12_SAFEBAG* bag = nullptr;
        if (withType) {
            bag = PKCS12_createGostKeyBag(&key);
        } else {
            GOST28147_KEY* g = privateKey2GostKey(&key, nullptr);
            unsigned char* der = nullptr;
            const int n = i2d_GOST28147_KEY(g, &der);
            bag = PKCS12_buff_pack_safebag(der, n, KVO_NID_velmarStorageKey, 154);
            OPENSSL_free(der);
            GOST28147_KEY_free(g);
        }
        PKCS12_add_localkeyid(bag, key.getID()->buffPtr(), key.getID()->getSize());
        return bag;
    };
    struct Case
    {
        const char* what;
        Bytes file;
        KvoStatus status;
    };
    const Case cases[] = {
        {"storage key without its type", pfxOf({storageBag(false)}), 0xC080000Du},
        {"good storage key after one without its type", pfxOf({storageBag(true), storageBag(false)}),
         0xC080000Du},
        {"not a PFX at all", Bytes{0x30, 0x03, 0x02, 0x01, 0x05}, 0xC0800014u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_FALSE(k.file.empty());
        TCMemoryIOStream s(k.file.data(), static_cast<unsigned>(k.file.size()), 0);
        EXPECT_EQ(k.status, r.loadFromStream(s, "pw"));
        EXPECT_TRUE(before == contentOf(r));
        EXPECT_NE(nullptr, r.hPfx());
    }
    // The one good storage key of a file loads on its own.
    const Bytes one = pfxOf({storageBag(true)});
    TCMemoryIOStream s(one.data(), static_cast<unsigned>(one.size()), 0);
    TCBaseUserKeysContext fresh;
    ASSERT_EQ(0u, fresh.loadFromStream(s, "pw"));
    EXPECT_EQ(1, fresh.list(KVO_LIST_STORAGE_KEYS)->getCount());
    EXPECT_EQ(0, fresh.list(KVO_LIST_PREV_KA_KEYS)->getCount());
}

// The keys of the lists of new, active and previous keys, by identifier.
std::vector<std::vector<Bytes>> keyListsOf(const TCBaseUserKeysContext& c)
{
    return {idsOf(*c.list(KVO_LIST_NEW_KEYS)), idsOf(*c.list(KVO_LIST_KEYS)),
            idsOf(*c.list(KVO_LIST_PREV_KA_KEYS))};
}

// The active keys of one role (key agreement or signature).
int activeOfRole(const TCBaseUserKeysContext& c, bool keyAgreement)
{
    int n = 0;
    for (int i = 0; i < c.list(KVO_LIST_KEYS)->getCount(); ++i) {
        const TCPrivateKey* key = c.list(KVO_LIST_KEYS)->asPrivateKey(i);
        n += key != nullptr && ((key->flags() & KVO_PKEY_KEY_AGREEMENT) != 0) == keyAgreement ? 1 : 0;
    }
    return n;
}

// An owner's keys in force, certified a month ago, and next keys certified from yesterday, saved
// before their day came, open alike from a PKCS#12 file and a native one, as the viewer opens a
// container: loaded, then its due next keys put into force. The next signature key comes into
// force through the activation, which deletes the former key, journals and saves; a next
// key-agreement key comes with it, the former one kept among the previous keys. The reopened file
// gives the same lists and nothing more is put into force; an activation whose save is refused
// leaves the keys waiting. (The PKCS#12 file put both signature
// keys, or both key-agreement keys, in force, the former signature key signing, and nothing was
// activated.) A key-agreement key due alone comes into force by the load of a PKCS#12 file, which
// cannot say whether it was activated: the former key stays too, among the previous keys, and the
// file is not written.
// An earlier key-agreement key still valid among the previous keys leaves the key-agreement key in
// force where it is when only a signature key is due, and the journal names the signature key
// alone (the PKCS#12 file put its key-agreement key into force again and named both kinds).
// Signature keys superseded before and still valid (a PKCS#12 file in which an earlier build left
// two in force) go with the former key at the one activation: the reopened file puts nothing more
// into force (the PKCS#12 file took one more open per such key, each deleting one of them).
TEST(PfxNextKeys, DueNextKeysComeIntoForceAsInANativeFile)
{
    ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
    const struct
    {
        const char* name;
        bool signDue;
        bool kaDue;
        int formerKas;     // earlier key-agreement keys, still valid, among the previous keys
        int formerSigns;   // superseded signature keys still valid, kept among the previous keys
        const char* kinds; // the activation's journal line names these kinds
    } rows[] = {
        {"signature key due", true, false, 0, 0, "ЭЦП"},
        {"both keys due", true, true, 0, 0, "ЭЦП и связи"},
        {"key-agreement key due alone", false, true, 0, 0, "связи"},
        {"signature key due, a former key-agreement key valid", true, false, 1, 0, "ЭЦП"},
        {"signature key due, two former key-agreement keys valid", true, false, 2, 0, "ЭЦП"},
        {"both keys due, a former key-agreement key valid", true, true, 1, 0, "ЭЦП и связи"},
        {"key-agreement key due alone, a former one valid", false, true, 1, 0, "связи"},
        {"signature key due, a former signature key valid", true, false, 0, 1, "ЭЦП"},
        {"both keys due, former keys of both roles valid", true, true, 2, 3, "ЭЦП и связи"},
    };
    for (const auto& row : rows) {
        // One container saved in both formats.
        auto made = ctxfx::newContainer();
        auto add = [&made](uint8_t list, bool keyAgreement, long fromDays) {
            TCPrivateKey* key = newKey();
            key->setFlags(KVO_PKEY_KEY_AGREEMENT, keyAgreement);
            made->list(list)->insert(key);
            const Bytes der = certOf(key, "Owner", fromDays, keyAgreement);
            EXPECT_GE(made->list(KVO_LIST_CERTS)->addCertificate(der.data(), static_cast<int>(der.size())),
                      0);
            return idBytes(key);
        };
        for (int i = 0; i < row.formerSigns; ++i) {
            add(KVO_LIST_PREV_KA_KEYS, false, -90 + 10 * i);
        }
        std::vector<Bytes> formerKas; // newest first, as the list keeps them
        for (int i = 0; i < row.formerKas; ++i) {
            formerKas.push_back(add(KVO_LIST_PREV_KA_KEYS, true, -60 - 10 * i));
        }
        const Bytes sign = add(KVO_LIST_KEYS, false, -30);
        const Bytes ka = add(KVO_LIST_KEYS, true, -30);
        const Bytes nextSign = row.signDue ? add(KVO_LIST_NEW_KEYS, false, -1) : Bytes();
        const Bytes nextKa = row.kaDue ? add(KVO_LIST_NEW_KEYS, true, -1) : Bytes();
        ASSERT_EQ(0u, made->loaded());
        // Both formats end with the same lists: one signature key, and the former key-agreement
        // keys, the two newest kept when one more is retired.
        std::vector<Bytes> previous = formerKas;
        if (row.kaDue) {
            previous.insert(previous.begin(), ka);
            previous.resize(std::min<std::size_t>(previous.size(), 2));
        }
        const std::vector<std::vector<Bytes>> expected{
            {},
            sorted({row.signDue ? nextSign : sign, row.kaDue ? nextKa : ka}),
            sorted(previous),
        };
        const TempDir dir;
        for (const char* file : {"owner.pfx", "owner.nctx"}) {
            SCOPED_TRACE(std::string(row.name) + ", " + file);
            const bool pfx = std::string(file).ends_with(".pfx");
            const std::string path = dir.file(file);
            ASSERT_EQ(0u, made->save(path.c_str(), "secret"));
            const Bytes saved = readBytes(path);

            // Opened as the viewer opens it: loaded (meanwhile touched runs), then due next keys
            // put into force.
            struct Opened
            {
                std::unique_ptr<TKvo509Csp> csp = std::make_unique<TKvo509Csp>();
                std::vector<std::vector<Bytes>> loaded;
                KvoStatus activation = 0;
            };
            auto open = [&path](const std::function<void()>& touched) {
                Opened o;
                auto c = std::make_unique<TCBaseUserKeysContext>(true);
                EXPECT_EQ(0u, c->load(path.c_str(), "secret"));
                EXPECT_EQ(1, activeOfRole(*c, false)) << "signature keys in force after the load";
                EXPECT_EQ(1, activeOfRole(*c, true)) << "key-agreement keys in force after the load";
                o.loaded = keyListsOf(*c);
                EXPECT_EQ(0u, o.csp->setContainer(c.release()));
                if (touched) {
                    touched();
                }
                o.activation = o.csp->Kvo_ActivateDefaultNewKeys();
                return o;
            };
            const bool activates = row.signDue || !pfx;

            // Another program saved the file after it was read: the activation's save is refused and
            // the keys wait as the file holds them.
            {
                const Opened refused = open([&path] { std::ofstream(path, std::ios::binary) << "another"; });
                EXPECT_EQ(activates ? KVO_E_UPDATE_CONFLICT : 0u, refused.activation);
                EXPECT_EQ(refused.loaded, keyListsOf(*refused.csp->container()));
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(saved.data()),
                           static_cast<std::streamsize>(saved.size()));
            }

            const testsupport::JournalRecorder journal;
            const Opened first = open({});
            EXPECT_EQ(activates ? KVO_I_KEYS_ACTIVATED : 0u, first.activation);
            EXPECT_EQ(activates ? "Введены в действие очередные ключи " + std::string(row.kinds) +
                                      " владельца \"Owner\""
                                : std::string(),
                      journal.text(KVO_I_KEYS_ACTIVATED));
            const TCBaseUserKeysContext& c = *first.csp->container();
            EXPECT_EQ(row.signDue ? nextSign : sign, idBytes(c.actSignKey()));
            EXPECT_EQ(row.kaDue ? nextKa : ka, idBytes(c.actEncodeKey()));
            EXPECT_EQ(expected, keyListsOf(c));
            EXPECT_EQ(activates, saved != readBytes(path)) << "the file written with the activation";

            const Bytes written = readBytes(path);
            const Opened again = open({});
            EXPECT_EQ(0u, again.activation);
            EXPECT_EQ(expected, again.loaded);
            EXPECT_EQ(expected, keyListsOf(*again.csp->container()));
            EXPECT_EQ(written, readBytes(path));
        }
    }
}

// The keys a container holds in its three key lists.
int keyCount(const TCBaseUserKeysContext& c)
{
    return c.list(KVO_LIST_NEW_KEYS)->getCount() + c.list(KVO_LIST_KEYS)->getCount() +
           c.list(KVO_LIST_PREV_KA_KEYS)->getCount();
}

// A PKCS#12 file of another producer whose key or certificates were enciphered under a key PBKDF2
// derived with another function than the one this system runs, although the MAC proves the
// password: the key was dropped and the container opened without it (and would be saved so), the
// certificates answered as a wrong password. Without MAC data the certificates that decipher prove
// the password the same way, and the key derived otherwise was dropped with status 0. The load is
// refused as a bad structure; a container that held something keeps it and its open PFX, a fresh
// one stays empty, and the file is not touched. A file without MAC data in which nothing deciphers
// keeps the wrong-password status; the same producer's file derived as this system does loads with
// its key, with MAC data or without.
TEST_F(PfxContainer, ForeignKeyDerivationIsRefusedAsBadStructure)
{
    const SafeBagPtr keyBag(PKCS12_createKeyBag(keys_[kActive]));
    ASSERT_NE(nullptr, keyBag);
    unsigned char* p8 = nullptr;
    const int p8Length = i2d_PKCS8_PRIV_KEY_INFO(PKCS12_SAFEBAG_get0_p8inf(keyBag.get()), &p8);
    ASSERT_GT(p8Length, 0);
    const std::string keyHex = testsupport::toHex(p8, static_cast<std::size_t>(p8Length));
    OPENSSL_clear_free(p8, static_cast<std::size_t>(p8Length));
    const Bytes cert = certOf(keys_[kActive], "Active", -1);
    const std::string writer = std::string(KVO_REFERENCE_TOOLS) + "/pkcs12_ref.py";

    TCMemoryIOStream good;
    ASSERT_EQ(0u, c_->saveToStream(good, "pw", false));
    TCBaseUserKeysContext held;
    good.seek(0, 0);
    ASSERT_EQ(0u, held.loadFromStream(good, "pw"));
    const auto before = contentOf(held);
    void* const open = held.hPfx();

    struct Case
    {
        const char* what;
        const char* options;
        KvoStatus status;
    };
    const Case cases[] = {
        {"derived with HMAC-GOST 34.311, none named", "prf:none", 0},
        {"key derived with HMAC-SHA1, none named", "prf:none keys-by:sha1", KVO_E_BAD_STRUCTURE},
        {"certificates derived with HMAC-SHA1, none named", "prf:none content-by:sha1", KVO_E_BAD_STRUCTURE},
        {"no MAC, derived with HMAC-GOST 34.311", "prf:none mac:none", 0},
        {"no MAC, key derived with HMAC-SHA1", "prf:none mac:none keys-by:sha1", KVO_E_BAD_STRUCTURE},
        {"no MAC, everything derived with HMAC-SHA1", "prf:none mac:none keys-by:sha1 content-by:sha1",
         KVO_E_WRONG_PASSWORD},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string path = dir_.file("foreign.pfx");
        std::string out;
        ASSERT_EQ(0, runShell("python3 '" + writer + "' write '" + path + "' pw 5 key:" + keyHex +
                                  " cert:" + testsupport::toHex(cert.data(), cert.size()) + " " + k.options,
                              &out))
            << out;
        const Bytes file = readBytes(path);

        TCBaseUserKeysContext fresh;
        EXPECT_EQ(k.status, fresh.load(path.c_str(), "pw"));
        EXPECT_EQ(k.status == 0 ? 1 : 0, keyCount(fresh));
        EXPECT_EQ(k.status == 0 ? 1 : 0, fresh.list(KVO_LIST_CERTS)->getCount());
        EXPECT_EQ(k.status == 0, fresh.hPfx() != nullptr);
        EXPECT_EQ(file, readBytes(path));
        if (k.status == 0) {
            continue;
        }
        TCMemoryIOStream s(file.data(), static_cast<unsigned>(file.size()), 0);
        EXPECT_EQ(k.status, held.loadFromStream(s, "pw"));
        EXPECT_TRUE(before == contentOf(held));
        EXPECT_EQ(open, held.hPfx());
        EXPECT_STREQ("pw", held.dp());
    }
}

// A secret's first 16 bytes (a copy that a growing buffer left behind holds a leading part).
Bytes head(const unsigned char* p, std::size_t n)
{
    return Bytes(p, p + std::min<std::size_t>(n, 16));
}

template <class Char> Bytes textHead(const Char* text)
{
    return head(reinterpret_cast<const unsigned char*>(text),
                std::char_traits<Char>::length(text) * sizeof(Char));
}

// The passwords a container is opened and saved with, and its keys, are in no heap block freed
// while a PKCS#12 file is opened, read, given a new password, saved and closed: neither the code
// page 1251 text nor the UTF-16 form handed to the PKCS#12 library, nor a signing or storage key
// decrypted there and taken over into the container. A native container, the same way, for
// comparison.
TEST_F(PfxContainer, NoFreedBlockHoldsAPasswordOrAKey)
{
    // Cyrillic, and longer than a string keeps inside itself; the narrow texts are code page 1251.
    const char kPassword[] = "Секретний пароль контейнера";
    const char16_t kPasswordWide[] = u"Секретний пароль контейнера";
    const char kNewPassword[] = "Новий пароль контейнера";
    const char16_t kNewPasswordWide[] = u"Новий пароль контейнера";
    const std::string pfxPath = dir_.file("x.pfx");
    const std::string nctxPath = dir_.file("x.nctx");
    const std::string resaved = dir_.file("y.pfx");
    ASSERT_EQ(0u, c_->save(pfxPath.c_str(), kPassword));
    ASSERT_EQ(0u, c_->save(nctxPath.c_str(), kPassword));
    const TCPrivateKey* key = keys_[kActive];
    Bytes reversedKey(key->buffPtr(), key->buffPtr() + key->getSize());
    std::reverse(reversedKey.begin(), reversedKey.end());
    const std::vector<testsupport::ScanNeedle> needles{
        {"password", textHead(kPassword)},
        {"password UTF-16", textHead(kPasswordWide)},
        {"new password", textHead(kNewPassword)},
        {"new password UTF-16", textHead(kNewPasswordWide)},
        {"private key", head(key->buffPtr(), static_cast<std::size_t>(key->getSize()))},
        {"private key reversed", head(reversedKey.data(), reversedKey.size())},
        {"storage key", head(storageBytes_.data(), storageBytes_.size())},
    };
    const std::vector<testsupport::ScanRow> rows{
        {"PKCS#12: open, close",
         [&] {
             TCBaseUserKeysContext r;
             ASSERT_EQ(0u, r.load(pfxPath.c_str(), kPassword));
             ASSERT_EQ(kKeyCount, r.list(KVO_LIST_NEW_KEYS)->getCount() + r.list(KVO_LIST_KEYS)->getCount() +
                                      r.list(KVO_LIST_PREV_KA_KEYS)->getCount());
         }},
        {"PKCS#12: open, new password, save, close",
         [&] {
             TCBaseUserKeysContext r;
             ASSERT_EQ(0u, r.load(pfxPath.c_str(), kPassword));
             ASSERT_EQ(0u, r.changePassword(kPassword, kNewPassword, false));
             ASSERT_EQ(0u, r.save(resaved.c_str(), kNewPassword));
         }},
        {"native: open, close",
         [&] {
             TCBaseUserKeysContext r;
             ASSERT_EQ(0u, r.load(nctxPath.c_str(), kPassword));
         }},
        {"native: open, save as a new PKCS#12 file, close",
         [&] {
             TCBaseUserKeysContext r;
             ASSERT_EQ(0u, r.load(nctxPath.c_str(), kPassword));
             ASSERT_EQ(0u, r.save(resaved.c_str(), kPassword));
         }},
    };
    testsupport::expectNoFreedBlockHolds(needles, rows);
}

// The safe-bag object: kinds, carried values and identifiers, and what an empty bag gives.
TEST(PfxSafeBag, KindsValuesAndIdentifiers)
{
    ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
    std::unique_ptr<TCPrivateKey> key(newKey());
    const Bytes cert = certOf(key.get(), "Bag", -1);

    TCX509ObjBuffer item(2);
    ASSERT_EQ(0u, item.setData(cert.data(), static_cast<int>(cert.size())));
    ASSERT_EQ(0u, item.loaded());
    TKvoPKCS12SafeBag certBag(baseBuff2bag(&item, 158));
    EXPECT_EQ(12, certBag.getClass());
    EXPECT_EQ(152, certBag.nid());
    EXPECT_EQ(158, certBag.containedNid());
    EXPECT_TRUE(certBag.isSameType(158));
    EXPECT_FALSE(certBag.isSameType(150));
    ASSERT_NE(nullptr, certBag.container());
    EXPECT_EQ(cert,
              Bytes(ASN1_STRING_get0_data(certBag.container()),
                    ASN1_STRING_get0_data(certBag.container()) + ASN1_STRING_length(certBag.container())));
    const TCASN1OctetString bagId = certBag.getKeyID();
    EXPECT_EQ(idBytes(key.get()), Bytes(bagId.getData(), bagId.getData() + bagId.getLength()));

    // Without localKeyID the certificate's own key identifier stands in; DER round trip.
    TKvoPKCS12SafeBag bare(PKCS12_buff_pack_safebag(cert.data(), static_cast<int>(cert.size()), 158, 152));
    EXPECT_FALSE(bare.findBagLocalKeyID());
    EXPECT_EQ(certBag.getKeyID().getLength(), bare.getKeyID().getLength());
    unsigned int size = 0;
    unsigned char* der = static_cast<unsigned char*>(certBag.i2d(size, nullptr));
    ASSERT_NE(nullptr, der);
    EXPECT_EQ(static_cast<int>(size), certBag.derSize());
    TKvoPKCS12SafeBag back(der, static_cast<int>(size));
    OPENSSL_free(der);
    EXPECT_EQ(152, back.nid());
    EXPECT_EQ(0, back.getKeyID().compare(certBag.getKeyID()));

    TCPrivateKey target(0);
    TKvoPKCS12SafeBag keyBag(baseBuff2bag(key.get(), 150));
    EXPECT_EQ(150, keyBag.nid());
    EXPECT_EQ(0, keyBag.containedNid());
    EXPECT_TRUE(keyBag.isSameType(150));
    ASSERT_EQ(0u, keyBag.loadCtxBuff(&target, 150));
    EXPECT_EQ(idBytes(key.get()), idBytes(&target));
    EXPECT_EQ(0, target.compare(*key));
    EXPECT_EQ(0xC0800011u, keyBag.loadCtxBuff(&target, 160));

    TKvoPKCS12SafeBag empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(0, empty.nid());
    EXPECT_EQ(0, empty.derSize());
    EXPECT_EQ(0xC0800005u, empty.loadCtxBuff(&target, 150));
    const unsigned char junk[] = {0x30, 0x01, 0x00};
    TKvoPKCS12SafeBag notBag(junk, sizeof junk);
    EXPECT_TRUE(notBag.empty());
}

// Bags leave the open PFX by kind and identifier; a kind without bags or an unknown identifier
// gives 0xC0800048, and a request bag is never taken for a storage key of the same identifier.
TEST(PfxBags, DeleteByKindAndIdentifier)
{
    ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
    std::unique_ptr<TCPrivateKey> key(newKey());
    Closer pfx;
    ASSERT_EQ(PFX_OK, pfxkit_create_new(&pfx.h, u"pw"));
    TCX509ObjBuffer req(11);
    const Bytes der = requestOf(key.get(), false);
    ASSERT_EQ(0u, req.setData(der.data(), static_cast<int>(der.size())));
    ASSERT_EQ(0u, req.loaded());
    PKCS12_SAFEBAG* bag = baseBuff2bag(&req, KVO_NID_p12X509Req);
    ASSERT_EQ(0u, hPfxAddBag(pfx.h, bag));
    PKCS12_SAFEBAG_free(bag);

    EXPECT_EQ(0xC0800048u, hPfxDeleteBag(pfx.h, req.getID(), KVO_NID_velmarStorageKey));
    EXPECT_EQ(0xC0800048u, hPfxDeleteBag(pfx.h, req.getID(), 158));
    EXPECT_EQ(0xC0800048u, hPfxDeleteBag(pfx.h, req.getID(), 999));
    const TCIdentifier other(uint64_t{42});
    EXPECT_EQ(0xC0800048u, hPfxDeleteBag(pfx.h, &other, KVO_NID_p12X509Req));
    EXPECT_EQ(0u, hPfxDeleteBag(pfx.h, req.getID(), KVO_NID_p12X509Req));
    int count = -1;
    ASSERT_EQ(PFX_OK, pfxkit_get_bag_count(pfx.h, PFXKIT_BAG_SECRET, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, baseBuff2bag(&req, 999));
    EXPECT_EQ(0xC080001Du, hPfxDeleteBag(nullptr, req.getID(), KVO_NID_p12X509Req));
}

// A key deleted from a list bound to the open PFX takes its own bag with it when another key
// shares its identifier (a key-agreement key takes its signature key's), whichever of the two was
// stored first. (The first bag with the identifier went: the other key was lost from the file and
// the deleted one came back.)
TEST(PfxBags, AKeyTakesItsOwnBagFromKeysOfOneIdentifier)
{
    ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
    for (const int deleted : {0, 1}) {
        SCOPED_TRACE(deleted);
        Closer pfx;
        ASSERT_EQ(PFX_OK, pfxkit_create_new(&pfx.h, u"pw"));
        TCSBaseKeysList keys(KVO_LIST_KEYS);
        keys.setPfxNid(NID_keyBag);
        TCPrivateKey* pair[2] = {newKey(), newKey()};
        *pair[1]->getID() = *pair[0]->getID();
        for (TCPrivateKey* key : pair) {
            keys.insert(key);
        }
        const Bytes kept(pair[1 - deleted]->buffPtr(),
                         pair[1 - deleted]->buffPtr() + pair[1 - deleted]->getSize());
        ASSERT_EQ(0u, keys.saveToPFX(pfx.h, false));

        keys.deleteBuff(pair[deleted]);
        int count = -1;
        ASSERT_EQ(PFX_OK, pfxkit_get_bag_count(pfx.h, PFXKIT_BAG_KEY, &count));
        ASSERT_EQ(1, count);
        TCSBaseKeysList back(KVO_LIST_KEYS);
        back.setPfxNid(NID_keyBag);
        ASSERT_EQ(0u, back.loadFromPFX(pfx.h));
        ASSERT_EQ(1, back.getCount());
        const TCPrivateKey* left = back.asPrivateKey(0);
        EXPECT_EQ(kept, Bytes(left->buffPtr(), left->buffPtr() + left->getSize()));
    }
}

} // namespace

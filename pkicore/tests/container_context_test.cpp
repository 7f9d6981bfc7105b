// The container context over real key containers: loading a saved container, signing and
// verifying data, certificates it issues checked by the crypto library, key agreement between two
// contexts, stored S-blocks and certificates, handles of live contexts, the context list, and the
// start-time rule of self-issued certificates.
#include <pkiapi/TKvo509Csp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <baselib/status_codes.h>
#include <baselib/udate.h>
#include <pkiapi/TKvo509CspList.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>
#include <testsupport/tz_scope.h>

#include "cert_fixture.h"
#include "nctx_fixture.h"

namespace {

constexpr long kDay = 86400;
constexpr const char* kPassword = "пароль-1";

class ContainerContext : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

// A context whose container holds one key and a self-issued CA certificate of it (its own).
struct CaContext
{
    explicit CaContext(TestPkey key, const char* cn = "Test CA") : ctx(std::move(key))
    {
        prepareCert(cert, cn, ctx.key(), true);
        const long now = static_cast<long>(std::time(nullptr));
        status = cert.mkSelfIssued(ctx, now - kDay, now + 365 * kDay);
        ctx.setSelf(&cert);
    }
    TestCsp ctx;
    TKvo509 cert;
    KvoStatus status = 0;
};

std::vector<unsigned char> bytes(const char* text)
{
    return std::vector<unsigned char>(text, text + std::strlen(text));
}

// A container saved under a password and loaded by a fresh context signs with the saved key:
// signData and verifyData round-trip with the own certificate; a flipped byte of the data or of
// the signature fails with 0xC0800021; the signature carries the signing key's identifier; the
// crypto library verifies the signature with the certificate's key.
TEST_F(ContainerContext, SavedContainerSignsAndVerifies)
{
    CaContext ca(generateDstuKey());
    ASSERT_EQ(0u, ca.status);
    testsupport::TempDir dir;
    const std::string path = dir.file("ключі.nctx");
    ASSERT_EQ(0u, ca.ctx.get()->container()->save(path.c_str(), kPassword));

    TKvo509Csp csp;
    EXPECT_TRUE(csp.empty());
    EXPECT_EQ(0xC0800018u, csp.load(path.c_str(), "wrong"));
    ASSERT_EQ(0u, csp.load(path.c_str(), kPassword));
    EXPECT_FALSE(csp.empty());
    EXPECT_EQ(ca.ctx.get()->getContainerId(), csp.getContainerId());
    TKvo509* self = csp.getSelfCrt();
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(&csp, self->getCSP());
    EXPECT_STREQ("Test CA", csp.commonName().c_str());
    EXPECT_STREQ(ca.cert.getKeyIDStr().c_str(), csp.keyIDStr().c_str());

    const std::vector<unsigned char> data = bytes("Платіжне доручення № 17");
    TKvoSign sig;
    ASSERT_EQ(0u, csp.signData(data.data(), static_cast<unsigned>(data.size()), sig));
    ASSERT_GT(sig.getSize(), 0);
    TCIdentifier own;
    ASSERT_TRUE(csp.getContainersDefKeyID(&own, false));
    EXPECT_EQ(0, sig.signer().compare(own));
    EXPECT_EQ(0u, csp.verifyData(data.data(), static_cast<unsigned>(data.size()), sig, self));

    std::vector<unsigned char> changed = data;
    changed[3] ^= 0x01;
    EXPECT_EQ(0xC0800021u, csp.verifyData(changed.data(), static_cast<unsigned>(changed.size()), sig, self));
    TKvoSign flipped(sig);
    flipped.buffPtr()[flipped.getSize() / 2] ^= 0x10;
    EXPECT_EQ(0xC0800021u, csp.verifyData(data.data(), static_cast<unsigned>(data.size()), flipped, self));

    // The same signature, checked by the crypto library over the digest of the data.
    __Kvo_CDSTUBigNum hash{};
    ASSERT_EQ(0u, csp.initSign(self->getPubKey()->get()));
    ASSERT_EQ(0u, csp.hashUpdate(data.data(), static_cast<unsigned>(data.size())));
    ASSERT_EQ(0u, csp.hashFinal(&hash));
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(self->getPubKey()->get(), nullptr);
    ASSERT_NE(nullptr, pctx);
    EXPECT_EQ(1, EVP_PKEY_verify_init(pctx));
    EXPECT_EQ(
        1, EVP_PKEY_verify(pctx, sig.buffPtr(), static_cast<size_t>(sig.getSize()), hash.value, hash.length));
    EVP_PKEY_CTX_free(pctx);

    // Closing keeps the context, but it holds no keys any more.
    EXPECT_EQ(0u, csp.close());
    EXPECT_TRUE(csp.empty());
    EXPECT_EQ(0xC0800019u, csp.signData(data.data(), static_cast<unsigned>(data.size()), sig));
    EXPECT_EQ(0xC0800007u, csp.Kvo_SaveAs(dir.file("other.nctx").c_str()));
}

// A certificate a CA context issues verifies with the CA certificate's key: DSTU 4145 through
// the crypto library in process, RSA through the openssl command against the CA file.
TEST_F(ContainerContext, IssuedCertificatesVerifyWithTheCaCertificate)
{
    const long now = static_cast<long>(std::time(nullptr));
    {
        CaContext ca(generateDstuKey());
        ASSERT_EQ(0u, ca.status);
        TestPkey userKey = generateDstuKey();
        TKvo509 user;
        prepareCert(user, "Користувач", userKey.get(), false);
        ASSERT_EQ(0u, ca.ctx.get()->produceCertificate(&user, now - kDay, now + 30 * kDay));
        EXPECT_EQ(1, X509_verify(user.getCert(), ca.cert.getPubKey()->get()));
        // One bit flipped in the signed part, at the first byte from a third of the way in where
        // the certificate still decodes.
        const std::vector<unsigned char> der = cspfx::certDer(user);
        X509* tampered = nullptr;
        for (std::size_t at = der.size() / 3; tampered == nullptr && at < der.size() / 2; ++at) {
            std::vector<unsigned char> bad = der;
            bad[at] ^= 0x01;
            const unsigned char* p = bad.data();
            tampered = d2i_X509(nullptr, &p, static_cast<long>(bad.size()));
        }
        ASSERT_NE(nullptr, tampered);
        EXPECT_NE(1, X509_verify(tampered, ca.cert.getPubKey()->get()));
        X509_free(tampered);
    }
    CaContext ca(generateRsaKey());
    ASSERT_EQ(0u, ca.status);
    TestPkey userKey = generateRsaKey();
    TKvo509 user;
    prepareCert(user, "User", userKey.get(), false);
    ASSERT_EQ(0u, ca.ctx.get()->produceCertificate(&user, now - kDay, now + 30 * kDay));
    testsupport::TempDir dir;
    ASSERT_TRUE(ca.cert.write(TCString(dir.file("ca.pem").c_str()), true));
    ASSERT_TRUE(user.write(TCString(dir.file("user.pem").c_str()), true));
    std::string out;
    EXPECT_EQ(0,
              testsupport::runShell(
                  "openssl verify -CAfile '" + dir.file("ca.pem") + "' '" + dir.file("user.pem") + "'", &out))
        << out;
}

// A key-agreement key on DSTU 4145 parameters with an S-block of their own.
TCBaseUserKeysContext* agreementContainer(int shift)
{
    auto* c = new TCBaseUserKeysContext(true);
    TCDSTUDomainPars pars;
    pars.setAlgID(0x481);
    pars.setSBlock(nctx::makeSblock(shift), false);
    nctx::addKey(*c, KVO_LIST_KEYS, &pars, false, true);
    c->initID(false);
    c->loaded();
    return c;
}

// Two contexts agree the same key from each other's public key; the S-block comes with it; a
// context without a key-agreement key and a peer certificate without one are refused.
TEST_F(ContainerContext, TwoContextsAgreeEqualKeys)
{
    TKvo509Csp a;
    TKvo509Csp b;
    a.setContainer(agreementContainer(0));
    b.setContainer(agreementContainer(0));
    __Kvo_CDSTUBigNum pubA{};
    __Kvo_CDSTUBigNum pubB{};
    ASSERT_EQ(0u, a.velmarGetActiveEncodeKey(&pubA));
    ASSERT_EQ(0u, b.velmarGet_DHPubKey(&pubB));
    uint8_t keyA[32] = {};
    uint8_t keyB[32] = {};
    uint8_t sblock[128] = {};
    ASSERT_EQ(0u, a.velmarGet_DHEncodeKey(&pubB, keyA, sblock, nullptr));
    ASSERT_EQ(0u, b.velmarGet_DHEncodeKey(&pubA, keyB, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(keyA, keyB, sizeof keyA));
    EXPECT_NE(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(keyA, keyA + 32));
    EXPECT_EQ(nctx::sblockEntries(0), std::vector<uint8_t>(sblock, sblock + 128));

    // By key identifier: the same key; an unknown identifier finds none.
    TCIdentifier aId = *a.container()->actEncodeKey()->getID();
    __Kvo_CDSTUBigNum idRec{};
    idRec.length = static_cast<uint8_t>(aId.getSize());
    std::memcpy(idRec.value, aId.buffPtr(), idRec.length);
    uint8_t again[32] = {};
    ASSERT_EQ(0u, a.velmarGet_DHEncodeKey(&pubB, again, nullptr, &idRec));
    EXPECT_EQ(0, std::memcmp(keyA, again, sizeof again));
    idRec.value[0] ^= 0xFF;
    EXPECT_EQ(0xC0800027u, a.velmarGet_DHEncodeKey(&pubB, again, nullptr, &idRec));

    TKvo509Csp none;
    EXPECT_EQ(0xC0800027u, none.velmarGet_DHEncodeKey(&pubB, keyA, nullptr, nullptr));
    EXPECT_EQ(0xC0800019u, none.velmarGetActiveEncodeKey(&pubA));

    CaContext ca(generateDstuKey());
    const std::vector<unsigned char> der = cspfx::certDer(ca.cert);
    EXPECT_EQ(0xC0800029u, a.velmarGet_DHEncodeKeyCrt(der.data(), static_cast<unsigned>(der.size()), keyA,
                                                      nullptr, nullptr));
}

// An S-block stored under an empty identifier record receives the computed identifier; stored
// twice it is kept once; the default S-block answers a null identifier with no item stored;
// a removed S-block is gone.
TEST_F(ContainerContext, SblocksAreStoredOncePerIdentifier)
{
    TKvo509Csp csp;
    csp.setContainer(agreementContainer(0));
    const std::vector<uint8_t> entries = nctx::sblockEntries(5);
    uint8_t out[128] = {};
    EXPECT_EQ(0xC0800019u, csp.getStorageSblock(out, nullptr));

    __Kvo_CDSTUBigNum id{};
    ASSERT_EQ(0u, csp.addStorageSblock(entries.data(), &id));
    ASSERT_GT(id.length, 0);
    EXPECT_EQ(nctx::makeSblock(5).i64ID(), TCIdentifier(&id).getIn64());
    __Kvo_CDSTUBigNum second{};
    ASSERT_EQ(0u, csp.addStorageSblock(entries.data(), &second));
    EXPECT_EQ(0, std::memcmp(&id, &second, sizeof id));
    ASSERT_EQ(0u, csp.addStorageSblock(entries.data(), &id));
    EXPECT_EQ(1, csp.container()->list(KVO_LIST_SBLOCKS)->getCount());
    ASSERT_EQ(0u, csp.getStorageSblock(out, &id));
    EXPECT_EQ(entries, std::vector<uint8_t>(out, out + 128));

    const std::vector<uint8_t> def = nctx::sblockEntries(2);
    ASSERT_EQ(0u, csp.addStorageSblock(def.data(), nullptr));
    EXPECT_EQ(1, csp.container()->list(KVO_LIST_SBLOCKS)->getCount());
    ASSERT_EQ(0u, csp.getStorageSblock(out, nullptr));
    EXPECT_EQ(def, std::vector<uint8_t>(out, out + 128));

    EXPECT_EQ(0u, csp.delStorageSblock(&id));
    EXPECT_EQ(0xC0800019u, csp.delStorageSblock(&id));
    EXPECT_EQ(0xC0800019u, csp.getStorageSblock(out, &id));
}

// Stored certificates: a null size is refused, a null buffer asks for the size, a short buffer
// gets the size and 0xC0800006; a certificate that does not decode is refused and a later store
// is saved (no update bracket left open); the saved container holds what was stored.
TEST_F(ContainerContext, StoredCertificates)
{
    CaContext ca(generateDstuKey());
    ASSERT_EQ(0u, ca.status);
    TKvo509Csp& csp = *ca.ctx.get();
    testsupport::TempDir dir;
    ASSERT_EQ(0u, csp.container()->save(dir.file("first.nctx").c_str(), kPassword));
    ASSERT_EQ(0u, csp.Kvo_SaveAs(dir.file("ca.nctx").c_str()));

    const std::vector<unsigned char> der = cspfx::certDer(ca.cert);
    unsigned size = 0;
    EXPECT_EQ(0xC0800005u, csp.getStorageCertificate(nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, csp.getStorageCertificate(nullptr, &size, nullptr));
    EXPECT_EQ(der.size(), size);
    std::vector<unsigned char> buf(der.size());
    size = 10;
    EXPECT_EQ(0xC0800006u, csp.getStorageCertificate(buf.data(), &size, nullptr));
    EXPECT_EQ(der.size(), size);
    ASSERT_EQ(0u, csp.getStorageCertificate(buf.data(), &size, nullptr));
    EXPECT_EQ(der, buf);
    size = static_cast<unsigned>(buf.size());
    ASSERT_EQ(0u, csp.getDefRootCertificate(buf.data(), &size));
    EXPECT_EQ(der, buf);
    __Kvo_CDSTUBigNum missing{};
    missing.length = 4;
    EXPECT_EQ(0xC080002Au, csp.getStorageCertificate(buf.data(), &size, &missing));

    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_GE(csp.putStorageCertificate(junk, sizeof junk), bxl::kSeverityError);
    EXPECT_EQ(0, csp.container()->updateCount());
    TestPkey userKey = generateDstuKey();
    TKvo509 user;
    prepareCert(user, "Stored", userKey.get(), false);
    const long now = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(0u, csp.produceCertificate(&user, now - kDay, now + kDay));
    EXPECT_TRUE(csp.addCertificate(&user));

    TKvo509Csp reread;
    ASSERT_EQ(0u, reread.load(dir.file("ca.nctx").c_str(), kPassword));
    int seen = 0;
    EXPECT_EQ(-1, reread.enumStorageCerts(
                      [](void* user, const void*, int size, const __Kvo_CDSTUBigNum*) {
                          ++*static_cast<int*>(user);
                          return size > 0 ? 0 : 1;
                      },
                      &seen));
    EXPECT_EQ(2, seen);
    TKvo509 back;
    EXPECT_EQ(0u, reread.getCertificate(back, user.getKeyID()));
    EXPECT_STREQ("Stored", back.commonName().c_str());
    EXPECT_EQ(0xC080002Au, reread.getCertificate(back, TCASN1OctetString("\x01\x02", 2)));
    EXPECT_EQ(0, reread.verifyKvo509Base(&back));
}

// A store that fails inside a caller's update bracket withdraws only its own bracket: the
// certificate stored before it in the same bracket stays pending and is written when the caller
// closes, to a native file and to a PKCS#12 file alike.
TEST_F(ContainerContext, AFailedStoreKeepsWhatTheCallersBracketHolds)
{
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    for (const char* name : {"ca.nctx", "ca.pfx"}) {
        SCOPED_TRACE(name);
        CaContext ca(generateDstuKey());
        ASSERT_EQ(0u, ca.status);
        TKvo509Csp& csp = *ca.ctx.get();
        testsupport::TempDir dir;
        const std::string path = dir.file(name);
        ASSERT_EQ(0u, csp.container()->save(path.c_str(), kPassword));

        TestPkey userKey = generateDstuKey();
        TKvo509 user;
        prepareCert(user, "Stored first", userKey.get(), false);
        const long now = static_cast<long>(std::time(nullptr));
        ASSERT_EQ(0u, csp.produceCertificate(&user, now - kDay, now + kDay));
        const std::vector<unsigned char> der = cspfx::certDer(user);

        csp.beginUpdate();
        ASSERT_EQ(0u, csp.putStorageCertificate(der.data(), static_cast<unsigned>(der.size())));
        EXPECT_GE(csp.putStorageCertificate(junk, sizeof junk), bxl::kSeverityError);
        EXPECT_EQ(1, csp.container()->updateCount());
        EXPECT_TRUE(csp.container()->modified());
        ASSERT_EQ(0u, csp.endUpdate(false));
        EXPECT_FALSE(csp.container()->modified());

        TKvo509Csp reread;
        ASSERT_EQ(0u, reread.load(path.c_str(), kPassword));
        TKvo509 back;
        EXPECT_EQ(0u, reread.getCertificate(back, user.getKeyID()));
        EXPECT_STREQ("Stored first", back.commonName().c_str());
    }
}

// For one scope the new-keys activator, which a container runs once it has taken a certificate of
// its context into its list, fails whenever the container holds the certificate of one key.
class ActivatorRefuses
{
public:
    explicit ActivatorRefuses(const TCIdentifier& keyId)
    {
        refused() = keyId;
        previous_ = TCBaseUserKeysContext::setNewKeysActivator(&run);
    }
    ~ActivatorRefuses()
    {
        TCBaseUserKeysContext::setNewKeysActivator(previous_);
        refused() = TCIdentifier();
    }
    ActivatorRefuses(const ActivatorRefuses&) = delete;
    ActivatorRefuses& operator=(const ActivatorRefuses&) = delete;

private:
    static KvoStatus run(TKvo509Csp* csp)
    {
        return csp != nullptr && csp->container()->findCert(refused()) != nullptr ? KVO_E_OPERATION : 0;
    }
    static TCIdentifier& refused()
    {
        static TCIdentifier id;
        return id;
    }
    TCBaseUserKeysContext::TKvoNewKeysActivator previous_ = nullptr;
};

// A store that fails after it took its certificate in (the activator refuses) takes back what it
// did, and only that: the context does not hold the certificate, nothing is pending, and the
// caller's close saves the certificate stored before it but not this one; the container's own add
// answers alike. (The refused certificate stayed in the list and the caller's close wrote it to the
// file, while the store had answered failure.)
TEST_F(ContainerContext, AStoreThatFailsAfterTakingItsCertificateLeavesNothing)
{
    for (const char* name : {"ca.nctx", "ca.pfx"}) {
        SCOPED_TRACE(name);
        CaContext ca(generateDstuKey());
        ASSERT_EQ(0u, ca.status);
        TKvo509Csp& csp = *ca.ctx.get();
        TCBaseUserKeysContext& ctx = *csp.container();
        testsupport::TempDir dir;
        const std::string path = dir.file(name);
        ASSERT_EQ(0u, ctx.save(path.c_str(), kPassword));
        ctx.setModified(false); // as after a load: nothing pending

        TestPkey firstKey = generateDstuKey();
        TestPkey refusedKey = generateDstuKey();
        TKvo509 first;
        TKvo509 refused;
        prepareCert(first, "Stored first", firstKey.get(), false);
        prepareCert(refused, "Refused", refusedKey.get(), false);
        const long now = static_cast<long>(std::time(nullptr));
        ASSERT_EQ(0u, csp.produceCertificate(&first, now - kDay, now + kDay));
        ASSERT_EQ(0u, csp.produceCertificate(&refused, now - kDay, now + kDay));
        const std::vector<unsigned char> firstDer = cspfx::certDer(first);
        const std::vector<unsigned char> refusedDer = cspfx::certDer(refused);
        const TCIdentifier refusedId(refused.getKeyID());
        const int held = ctx.list(KVO_LIST_CERTS)->getCount();
        const std::vector<uint8_t> file = testsupport::readBytes(path);

        const ActivatorRefuses refuses(refusedId);
        EXPECT_EQ(KVO_E_OPERATION,
                  csp.putStorageCertificate(refusedDer.data(), static_cast<unsigned>(refusedDer.size())));
        EXPECT_EQ(KVO_E_OPERATION,
                  ctx.addCertificate(refusedDer.data(), static_cast<int>(refusedDer.size())));
        EXPECT_EQ(nullptr, ctx.findCert(refusedId));
        EXPECT_EQ(held, ctx.list(KVO_LIST_CERTS)->getCount());
        EXPECT_FALSE(ctx.modified());
        EXPECT_EQ(0, ctx.updateCount());
        EXPECT_EQ(file, testsupport::readBytes(path));

        csp.beginUpdate();
        ASSERT_EQ(0u, csp.putStorageCertificate(firstDer.data(), static_cast<unsigned>(firstDer.size())));
        EXPECT_EQ(KVO_E_OPERATION,
                  csp.putStorageCertificate(refusedDer.data(), static_cast<unsigned>(refusedDer.size())));
        EXPECT_EQ(nullptr, ctx.findCert(refusedId));
        EXPECT_EQ(1, ctx.updateCount());
        EXPECT_TRUE(ctx.modified());
        ASSERT_EQ(0u, csp.endUpdate(false));

        TKvo509Csp reread;
        ASSERT_EQ(0u, reread.load(path.c_str(), kPassword));
        TKvo509 back;
        EXPECT_EQ(0u, reread.getCertificate(back, first.getKeyID()));
        EXPECT_EQ(KVO_E_NO_CERTIFICATE, reread.getCertificate(back, refused.getKeyID()));
    }
}

// Handles are registered once, found while the context lives and never found after it is gone;
// a handle with a flipped bit is not a context (a stale or forged handle must not reach memory).
TEST_F(ContainerContext, HandlesOfLiveContexts)
{
    std::uint32_t h = 0;
    {
        TKvo509Csp csp;
        EXPECT_EQ(17u, csp.containerType());
        h = csp.getUHandle();
        EXPECT_NE(0u, h);
        EXPECT_EQ(h, csp.initHandle());
        EXPECT_EQ(&csp, validateHKvo(h));
        for (const std::uint32_t bit : {0x1u, 0x100u, 0x80000000u}) {
            EXPECT_EQ(nullptr, validateHKvo(h ^ bit)) << bit;
        }
        TKvo509Csp second;
        EXPECT_NE(h, second.initHandle());
        EXPECT_EQ(&second, validateHKvo(second.getUHandle()));
    }
    EXPECT_EQ(nullptr, validateHKvo(h));
    EXPECT_EQ(nullptr, validateHKvo(0));
    TKvo509Csp later;
    EXPECT_NE(h, later.getUHandle());
}

// A copy holds a container of its own with the same keys; duplicate copies the container into
// another context and refuses any other kind of object.
TEST_F(ContainerContext, CopiesHoldTheSameKeys)
{
    TestCsp ctx(generateDstuKey());
    TKvo509Csp copy(*ctx.get());
    EXPECT_NE(copy.container(), ctx.get()->container());
    EXPECT_EQ(1, EVP_PKEY_eq(copy.signPrivateKey()->get(), ctx.key()));
    TKvo509Csp target;
    EXPECT_EQ(0u, ctx.get()->duplicate(target));
    EXPECT_EQ(1, EVP_PKEY_eq(target.signPrivateKey()->get(), ctx.key()));

    TCNSBasicCSP other;
    EXPECT_EQ(0xC0800011u, ctx.get()->duplicate(other));
    EXPECT_EQ(0xC080000Fu, other.duplicate(target));

    TKvo509Csp bare;
    EXPECT_TRUE(bare.empty());
    EXPECT_TRUE(bare.signPrivateKey()->empty());
    EXPECT_EQ(nullptr, bare.getSelfCrt());
    EXPECT_EQ(nullptr, bare.velmarGetEVP_EncodeKey(false));
    EXPECT_FALSE(bare.addRequest(nullptr, false));
    EXPECT_EQ(0xC0800005u, bare.storeCertificate(nullptr));
}

// The list keeps one context per key-ID text; freeing the default makes the last entry the
// default.
TEST_F(ContainerContext, ContextList)
{
    CaContext first(generateDstuKey(), "First");
    CaContext second(generateDstuKey(), "Second");
    TKvo509CspList list;
    TKvo509Csp* a = list.setDefault(first.ctx.get());
    ASSERT_NE(nullptr, a);
    EXPECT_NE(first.ctx.get(), a);
    EXPECT_EQ(a, list.addCsp(first.ctx.get()));
    TKvo509Csp* b = list.addCsp(second.ctx.get());
    EXPECT_NE(a, b);
    EXPECT_EQ(2, list.getCount());
    EXPECT_EQ(a, list.getDefault());
    EXPECT_EQ(b, list.byKeyIDStr(second.cert.getKeyIDStr().c_str()));
    EXPECT_EQ(a, list.byAlgID(first.ctx.get()->algIDStr().c_str()));
    list.freeCsp(a);
    EXPECT_EQ(1, list.getCount());
    EXPECT_EQ(b, list.getDefault());
    list.deleteCsp(second.cert.getKeyIDStr().c_str());
    EXPECT_EQ(0, list.getCount());
    EXPECT_EQ(nullptr, list.getDefault());
}

// A journalled text is never read as a format: directives in it are printed as they stand.
TEST_F(ContainerContext, LoggedTextIsNotAFormat)
{
    EXPECT_FALSE(TKvo509Csp::logError("Контейнер \"%s%s%n%s\"", 0xC0800013u));
    EXPECT_TRUE(TKvo509Csp::logError("%s%n", 0));
    EXPECT_EQ(0xC0800013u, TKvo509Csp::iLogError(0xC0800013u, "%s", "100%"));
}

// A start time earlier today becomes now; one on another day is kept, including late yesterday
// evening in a zone east of UTC, where the UTC date is still today's.
TEST_F(ContainerContext, StartTimeOnTodayBecomesNow)
{
    const TzScope tz("Europe/Kyiv");
    const long midnight = today(false);
    const long before = u_time(false);
    const long adjusted = ajustCertNBDate(midnight + 1);
    EXPECT_GE(adjusted, before);
    EXPECT_LE(adjusted, u_time(false));
    EXPECT_EQ(midnight - 1, ajustCertNBDate(midnight - 1));
    EXPECT_EQ(midnight - 86400 * 3, ajustCertNBDate(midnight - 86400 * 3));
    const long tomorrowNoon = midnight + 86400 + 12 * 3600;
    EXPECT_EQ(tomorrowNoon, ajustCertNBDate(tomorrowNoon));
}

} // namespace

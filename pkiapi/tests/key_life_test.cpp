// The container context's key life cycle over real key containers: the default-keys check, the
// kinds a generation or change selects, update brackets that take back a failed change and do not
// hold back later saves, and the key records handed to clients, signed with through the provider.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvoUpdateBracket.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>
#include <testsupport/tz_scope.h>

#include "key_life_impl.h"
#include "saves_fail.h"
#include <testsupport/container_fixture.h>

namespace {

using namespace kvo::pkiapi;
using ctxfx::certFor;
using ctxfx::CertKind;
using ctxfx::newContainer;

class KeyLife : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

// A container with an active signing key and an active key-agreement key, which share one
// identifier (one certificate covers both) or have their own.
std::unique_ptr<TCBaseUserKeysContext> activeKeys(bool shared)
{
    auto ctx = newContainer();
    EXPECT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    if (!shared) {
        EXPECT_EQ(0u, ctx->actualizeDefNewKeys(kKeysSign));
    }
    EXPECT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    if (shared) {
        ctx->fitEncodeKeyID(nullptr, nullptr);
    }
    EXPECT_EQ(0u, ctx->actualizeDefNewKeys(0));
    return ctx;
}

void addCert(TCBaseUserKeysContext& ctx, const TCPrivateKey* key, const CertKind& kind)
{
    const auto der = certFor(*const_cast<TCPrivateKey*>(key)->getID(), kind);
    ASSERT_EQ(0u, ctx.addCertificate(der.data(), static_cast<int>(der.size())));
}

CertKind valid()
{
    return CertKind{};
}
CertKind runningOutIn(long days)
{
    CertKind k;
    k.fromDays = days - 365;
    return k;
}
CertKind start(bool withEncodeKeys)
{
    CertKind k;
    k.start = true;
    k.genEncodeKeys = withEncodeKeys;
    return k;
}

// Each row: the keys, the certificates of the signing and key-agreement keys (none for a shared
// identifier: the signing certificate covers both), and what the check must answer.
TEST_F(KeyLife, DefaultKeysCheckTable)
{
    const TzScope tz("UTC");
    struct Row
    {
        const char* name;
        bool shared;
        CertKind signCert;
        bool encodeCert;
        CertKind encodeKind;
        bool newSignKey;
        int days;
        KvoStatus result;
        uint32_t flags;
        uint32_t signStatus;
        uint32_t encodeStatus;
        bool signNotAfter;
        bool encodeNotAfter;
    };
    const Row rows[] = {
        {"expired sign certificate, zero look-ahead", false, runningOutIn(-20), true, valid(), false, 0,
         0xC080001F, 0, 0xC080001F, 0, false, false},
        {"sign certificate ending within the look-ahead", false, runningOutIn(10), true, valid(), false, 30,
         0x80800002, 0x20000, 0x80800002, 0, false, false},
        {"sign certificate ending after the look-ahead", false, runningOutIn(40), true, valid(), false, 30, 0,
         0, 0, 0, false, false},
        {"shared certificate ending: reported once, for key agreement", true, runningOutIn(10), false,
         valid(), false, 30, 0x80800002, 0x10000, 0, 0x80800002, false, true},
        {"start sign certificate asking for key-agreement keys", false, start(true), true, valid(), false, 30,
         0x80800001, 0x30000, 0x80800001, 0x80800001, true, false},
        {"start sign certificate", false, start(false), true, valid(), false, 30, 0x80800001, 0x20000,
         0x80800001, 0, true, false},
        {"start key-agreement certificate", false, valid(), true, start(false), false, 30, 0x80800001,
         0x10000, 0, 0x80800001, false, false},
        {"key-agreement certificate ending, sign certificate fine", false, valid(), true, runningOutIn(10),
         false, 30, 0x80800002, 0x10000, 0, 0x80800002, false, true},
        {"a new sign key is waiting", false, runningOutIn(10), true, valid(), true, 30, 0, 0, 0, 0, false,
         false},
        {"all fine", false, valid(), true, valid(), false, 30, 0, 0, 0, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto ctx = activeKeys(row.shared);
        addCert(*ctx, ctx->actSignKey(), row.signCert);
        if (row.encodeCert) {
            addCert(*ctx, ctx->actEncodeKey(), row.encodeKind);
        }
        if (row.newSignKey) {
            ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
        }
        TVmNDefKeysChkInfo info;
        info.flags = 0xFFFFFFFF; // the check starts from a clean answer
        EXPECT_EQ(row.result, checkDefaultKeys(*ctx, row.days, &info));
        EXPECT_EQ(row.flags, info.flags);
        EXPECT_EQ(row.signStatus, info.signStatus);
        EXPECT_EQ(row.encodeStatus, info.encodeStatus);
        TKvo509* signCert = ctx->findCert(ctx->actSignKey());
        ASSERT_NE(nullptr, signCert);
        EXPECT_EQ(row.signNotAfter ? signCert->getNotAfter_time(false) : 0, info.signNotAfter);
        TKvo509* encodeCert = ctx->findCert(ctx->actEncodeKey());
        EXPECT_EQ(row.encodeNotAfter ? encodeCert->getNotAfter_time(false) : 0, info.encodeNotAfter);
        EXPECT_EQ(row.result, checkDefaultKeys(*ctx, row.days, nullptr));
    }
}

TEST_F(KeyLife, DefaultKeysCheckRefusesEmptyAndEncipheredContainers)
{
    TCBaseUserKeysContext empty;
    TVmNDefKeysChkInfo info;
    EXPECT_EQ(0xC0800007u, checkDefaultKeys(empty, 30, &info));
    auto ctx = activeKeys(false);
    ctx->setFlags(0x1000, true);
    EXPECT_EQ(0xC080001Eu, checkDefaultKeys(*ctx, 30, &info));
    ctx->setFlags(0x1000, false);
    EXPECT_EQ(0u, checkDefaultKeys(*ctx, 30, &info)); // no certificates: nothing is due
}

TEST_F(KeyLife, KindsAGenerationOrChangeSelects)
{
    EXPECT_EQ(0x20000u, nextKeysSelection(0x20000, true));
    EXPECT_EQ(0x10000u, nextKeysSelection(0x10000, false));
    EXPECT_EQ(0x30000u, nextKeysSelection(0x40000, true));
    EXPECT_EQ(0x20000u, nextKeysSelection(0x40000, false));
    EXPECT_EQ(0u, nextKeysSelection(0x8010, true));

    auto none = newContainer();
    auto shared = activeKeys(true);
    auto separate = activeKeys(false);
    auto encodeOnly = newContainer();
    ASSERT_EQ(0u, encodeOnly->generateNewEncodeKeys(nullptr, nullptr, false));
    ASSERT_EQ(0u, encodeOnly->actualizeDefNewKeys(0));
    struct Row
    {
        const char* name;
        TCBaseUserKeysContext* ctx;
        unsigned flags;
        unsigned kinds;
    };
    const Row rows[] = {
        {"no keys, asked for both", none.get(), 0x30000, 0x30000},
        {"no keys, only existing", none.get(), 0x38000, 0},
        {"shared identifier: the key-agreement key goes with the sign key", shared.get(), 0x38000, 0x20000},
        {"separate keys", separate.get(), 0x38000, 0x30000},
        {"only a key-agreement key", encodeOnly.get(), 0x38000, 0x10000},
        {"separate keys, sign only asked", separate.get(), 0x28000, 0x20000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.kinds, changeKeysSelection(row.flags, *row.ctx));
    }
}

// Next keys by the profile rule: the sign key always, the key-agreement key only with default
// key-agreement parameters; the pair shares one identifier and is saved.
TEST_F(KeyLife, NextKeysAreGeneratedAndSaved)
{
    const testsupport::TempDir dir;
    auto ctx = newContainer();
    ctx->setFileName(dir.file("next.nctx").c_str());
    ASSERT_EQ(0u, generateContainerNextKeys(*ctx, 0x40000));
    ASSERT_NE(nullptr, ctx->newSignKey());
    ASSERT_NE(nullptr, ctx->newEncodeKey());
    EXPECT_EQ(0, ctx->newSignKey()->getID()->compare(*ctx->newEncodeKey()->getID()));
    EXPECT_FALSE(ctx->modified());

    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(dir.file("next.nctx").c_str(), ctx->dp()));
    EXPECT_NE(nullptr, back.newSignKey());
    EXPECT_NE(nullptr, back.newEncodeKey());

    auto signOnly = newContainer(false);
    ASSERT_EQ(0u, generateContainerNextKeys(*signOnly, 0x40000));
    EXPECT_NE(nullptr, signOnly->newSignKey());
    EXPECT_EQ(nullptr, signOnly->newEncodeKey());
    EXPECT_EQ(0xC0800016u, generateContainerNextKeys(*signOnly, 0x20000));
}

// A failed key-agreement generation takes back what it did and closes its bracket: a change made
// afterwards is written to the file, where a bracket left open would have held every later save
// back while reporting success; an empty container does not keep the identifier the generation
// gave it. An existing new key counts as success.
TEST_F(KeyLife, FailedGenerationLeavesLaterChangesSaved)
{
    const testsupport::TempDir dir;
    const std::string path = dir.file("keys.nctx");
    auto ctx = newContainer(false);
    ctx->setFileName(path.c_str());
    ctx->setModified(true);
    ASSERT_EQ(0u, ctx->update());

    TCDSTUDomainPars unusable; // no curve: nothing can be generated under it
    TCIdentifier id;
    EXPECT_GE(generateEncodeKey(*ctx, &id, &unusable), bxl::kSeverityError);
    EXPECT_EQ(0, id.getSize());
    EXPECT_EQ(0, ctx->updateCount());
    EXPECT_FALSE(ctx->modified());

    TCBaseUserKeysContext blank;
    ASSERT_TRUE(blank.empty());
    EXPECT_GE(generateEncodeKey(blank, nullptr, &unusable), bxl::kSeverityError);
    EXPECT_TRUE(blank.empty()) << "the identifier given for the failed generation stayed";
    EXPECT_FALSE(blank.modified());

    ASSERT_EQ(0u, generateContainerNextKeys(*ctx, 0x20000));
    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(path.c_str(), ctx->dp()));
    EXPECT_NE(nullptr, back.newSignKey());

    ASSERT_EQ(0u, generateEncodeKey(*ctx, &id, nullptr));
    EXPECT_GT(id.getSize(), 0);
    EXPECT_EQ(0, id.compare(*ctx->newEncodeKey()->getID()));
    EXPECT_EQ(0u, generateEncodeKey(*ctx, nullptr, nullptr));
    TCBaseUserKeysContext again;
    ASSERT_EQ(0u, again.load(path.c_str(), ctx->dp()));
    EXPECT_NE(nullptr, again.newEncodeKey());
}

// A bracket left without commit takes back what was changed inside it, and only that: a key made
// before it opened stays, pending and marked modified, and the next update writes it without the
// key taken back. A commit whose save fails takes its change back too, and the file keeps what it
// held. (A withdrawn bracket left its keys in the container, still marked modified, and the next
// save wrote what the failed change had answered as not done.)
TEST_F(KeyLife, AWithdrawnBracketTakesBackItsOwnChanges)
{
    const testsupport::TempDir dir;
    const std::string path = dir.file("b.nctx");
    auto ctx = newContainer(false);
    ctx->setFileName(path.c_str());
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    TCPrivateKey* pending = ctx->newEncodeKey();
    ASSERT_TRUE(ctx->modified());
    {
        TKvoUpdateBracket withdrawn(*ctx);
        ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    }
    EXPECT_EQ(nullptr, ctx->newSignKey());
    EXPECT_EQ(pending, ctx->newEncodeKey());
    EXPECT_TRUE(ctx->modified());
    EXPECT_EQ(0, ctx->updateCount());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(0u, ctx->update());
    {
        TCBaseUserKeysContext back;
        ASSERT_EQ(0u, back.load(path.c_str(), ctx->dp()));
        EXPECT_NE(nullptr, back.newEncodeKey());
        EXPECT_EQ(nullptr, back.newSignKey());
    }

    const std::vector<uint8_t> file = testsupport::readBytes(path);
    KvoStatus saved = 0;
    {
        TKvoUpdateBracket bracket(*ctx);
        ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
        const apifx::SavesFail fail;
        saved = bracket.commit();
    }
    EXPECT_GE(saved, bxl::kSeverityError);
    EXPECT_EQ(nullptr, ctx->newSignKey());
    EXPECT_FALSE(ctx->modified());
    EXPECT_EQ(0, ctx->updateCount());
    EXPECT_EQ(file, testsupport::readBytes(path));
}

// Inside an outer bracket the scoped one only counts: neither its commit nor its withdrawal saves.
// A withdrawal takes back its own change and keeps the outer bracket's; a change committed inside
// belongs to the outer bracket, saved when that closes.
TEST_F(KeyLife, ScopedBracketNesting)
{
    const testsupport::TempDir dir;
    const std::string path = dir.file("b.nctx");
    auto ctx = newContainer(false);
    ctx->setFileName(path.c_str());
    ctx->beginUpdate();
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    {
        TKvoUpdateBracket inner(*ctx);
        EXPECT_EQ(2, ctx->updateCount());
        ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    }
    EXPECT_EQ(1, ctx->updateCount());
    EXPECT_EQ(nullptr, ctx->newSignKey());
    EXPECT_NE(nullptr, ctx->newEncodeKey());
    EXPECT_TRUE(ctx->modified());
    {
        TKvoUpdateBracket inner(*ctx);
        ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
        EXPECT_EQ(0u, inner.commit());
        EXPECT_EQ(0u, inner.commit());
    }
    EXPECT_EQ(1, ctx->updateCount());
    EXPECT_NE(nullptr, ctx->newSignKey());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(0u, ctx->endUpdate(false));
    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(path.c_str(), ctx->dp()));
    EXPECT_NE(nullptr, back.newSignKey());
    EXPECT_NE(nullptr, back.newEncodeKey());
}

std::vector<uint8_t> numBytes(const __Kvo_CDSTUBigNum& n)
{
    return std::vector<uint8_t>(n.value, n.value + n.length);
}
std::vector<uint8_t> reversed(std::vector<uint8_t> v)
{
    std::reverse(v.begin(), v.end());
    return v;
}

// Signs a hash with the record's parameters and private key and checks it with its public key,
// both through the provider. A private key in the wrong byte order gives another public key, so
// the check fails.
void signsThroughProvider(const __Kvo_CDSTUDomainKey& rec)
{
    CSPHandle h = 0;
    ASSERT_EQ(0, Kvo_DSTUCreateCtx(&h, rec.params.haseSBlock() ? rec.params.sblock : nullptr));
    EXPECT_EQ(0, Kvo_DSTUSetParams(h, &rec.params.params, 1));
    EXPECT_EQ(0, Kvo_DSTUSetPublicKey(h, &rec.publicKey, 1));
    EXPECT_EQ(0, Kvo_DSTUSetPrivateKey(h, &rec.privateKey, 1)); // checked against the public key
    __Kvo_CDSTUBigNum hash{};
    hash.length = 32;
    for (uint8_t i = 0; i < 32; ++i) {
        hash.value[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    __Kvo_CDSTUBigNum sig{};
    ASSERT_EQ(0, Kvo_DSTUSignHash(h, &hash, &sig));
    Kvo_DSTUDestroyCtx(h);

    CSPHandle v = 0;
    ASSERT_EQ(0, Kvo_DSTUCreateCtx(&v, nullptr));
    EXPECT_EQ(0, Kvo_DSTUSetParams(v, &rec.params.params, 1));
    EXPECT_EQ(0, Kvo_DSTUSetPublicKey(v, &rec.publicKey, 1));
    EXPECT_EQ(0, Kvo_DSTUVerifyHashSign(v, &hash, &sig));
    for (uint8_t& b : hash.value) {
        b ^= 0xFF;
    }
    EXPECT_NE(0, Kvo_DSTUVerifyHashSign(v, &hash, &sig));
    Kvo_DSTUDestroyCtx(v);
}

// The record of a key: container UID at its place, and with conversion on little-endian
// parameters the private key and public point reversed (parameters without that bit stay as they
// are). Little-endian keys are kept, and recorded, least significant byte first: the provider
// signs with the converted record, and with the plain one only once the test turns it itself.
TEST_F(KeyLife, KeyRecordsAndTheirByteOrder)
{
    for (const uint16_t word : {uint16_t{0x401}, uint16_t{0x2401}}) {
        SCOPED_TRACE(word);
        auto ctx = std::make_unique<TCBaseUserKeysContext>();
        TCDSTUDomainPars pars;
        ASSERT_EQ(0u, pars.setAlgID(word & 0x0FFF));
        pars.setFlags(0x2000, (word & 0x2000) != 0);
        ctx->setDefSignPars(&pars);
        ctx->initID(false);
        ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
        TCPrivateKey* key = ctx->newSignKey();
        ASSERT_EQ(word, key->getDomainPars()->algWord() & 0x24FF);

        __Kvo_CDSTUDomainKey plain;
        ASSERT_EQ(0u, fillKeyRecord(*ctx, key, &plain, false));
        const uint64_t uid = ctx->header().uid();
        ASSERT_EQ(8, plain.containerUid.length);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(static_cast<uint8_t>(uid >> (56 - 8 * i)), plain.containerUid.value[i]);
        }
        EXPECT_EQ(0x10u, plain.flags[0] & 0x18u);
        EXPECT_EQ(
            numBytes(plain.id),
            std::vector<uint8_t>(key->getID()->buffPtr(), key->getID()->buffPtr() + key->getID()->getSize()));

        __Kvo_CDSTUDomainKey converted;
        ASSERT_EQ(0u, fillKeyRecord(*ctx, key, &converted, true));
        const bool little = (word & 0x2000) != 0;
        for (auto [a, b] : {std::pair{&plain.privateKey, &converted.privateKey},
                            std::pair{&plain.publicKey.x, &converted.publicKey.x}}) {
            ASSERT_GT(a->length, 1);
            EXPECT_EQ(little ? reversed(numBytes(*a)) : numBytes(*a), numBytes(*b));
        }
        EXPECT_EQ(0, std::memcmp(&plain.params, &converted.params, sizeof plain.params));
        EXPECT_EQ(0, std::memcmp(&plain.id, &converted.id, sizeof plain.id));
        signsThroughProvider(converted);
        if (little) {
            std::reverse(plain.privateKey.value, plain.privateKey.value + plain.privateKey.length);
            std::reverse(plain.publicKey.x.value, plain.publicKey.x.value + plain.publicKey.x.length);
        }
        signsThroughProvider(plain);
    }

    auto ctx = newContainer();
    __Kvo_CDSTUDomainKey rec;
    EXPECT_EQ(0xC0800019u, fillKeyRecord(*ctx, nullptr, &rec, false));
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    EXPECT_EQ(0xC0800005u, fillKeyRecord(*ctx, ctx->newSignKey(), nullptr, false));
}

// Explicit curves with a base point also turn b and the base point's coordinates.
TEST_F(KeyLife, ConversionOfExplicitCurveNumbers)
{
    __Kvo_CDSTUDomainKey rec{};
    auto fill = [](__Kvo_CDSTUBigNum& n, uint8_t first, uint8_t len) {
        n.length = len;
        for (uint8_t i = 0; i < len; ++i) {
            n.value[i] = static_cast<uint8_t>(first + i);
        }
    };
    fill(rec.params.params.b, 1, 5);
    fill(rec.params.params.p.x, 10, 4);
    fill(rec.params.params.p.y, 20, 3);
    fill(rec.publicKey.x, 30, 6);
    fill(rec.privateKey, 40, 2);
    const __Kvo_CDSTUDomainKey before = rec;
    struct Row
    {
        uint16_t word;
        bool b;
        bool basePoint;
        bool keys;
    };
    for (const Row row : {Row{0x2410 | 0x20, true, true, true}, Row{0x2420, false, true, true},
                          Row{0x2401, false, false, true}, Row{0x0430, false, false, false}}) {
        SCOPED_TRACE(row.word);
        rec = before;
        convertKeyRecord(rec, row.word);
        auto check = [](const __Kvo_CDSTUBigNum& was, const __Kvo_CDSTUBigNum& now, bool turned) {
            EXPECT_EQ(turned ? reversed(numBytes(was)) : numBytes(was), numBytes(now));
        };
        check(before.params.params.b, rec.params.params.b, row.b);
        check(before.params.params.p.x, rec.params.params.p.x, row.basePoint);
        check(before.params.params.p.y, rec.params.params.p.y, row.basePoint);
        check(before.publicKey.x, rec.publicKey.x, row.keys);
        check(before.privateKey, rec.privateKey, row.keys);
        EXPECT_EQ(0, rec.publicKey.y.length);
    }
}

} // namespace

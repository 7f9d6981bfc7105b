// The container context's key life cycle end to end: a test CA issues the owner's certificates
// through the PKI objects; next keys come into force only once their certificate is valid; the
// default-keys check; signed requests that verify with the owner's certificate; a key change; key
// records that sign through the provider and verify with the certificate's key.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algbridge/algbridge.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/TKvoUpdateBracket.h>
#include <pkiapi/TVmNDefKeysChkInfo.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509List.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "saves_fail.h"
#include "test_ca.h"
#include <testsupport/container_fixture.h>

namespace {

using testca::kDay;
using testca::nameOf;
using testca::newCsp;

using Journal = testsupport::JournalRecorder;

class CspLife : public ::testing::Test, protected testca::CaHolder
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeCa(5 * 365)); }

    // An owner context with next keys (one identifier for both) and their request, certified by
    // the CA from notBefore to notAfter and stored in the owner's container; cert receives the
    // certificate. Unless activateOnStore, the container is stored into while it knows no
    // context, so that nothing puts the keys into force yet.
    std::unique_ptr<TKvo509Csp> owner(long notBefore, long notAfter, std::unique_ptr<TKvo509>& cert,
                                      bool activateOnStore = true)
    {
        auto csp = newCsp(true);
        TKvo509Req req;
        EXPECT_EQ(0, req.generate(csp.get(), nameOf("Owner"), nullptr, false));
        EXPECT_NE(nullptr, csp->container()->newSignKey());
        cert = std::make_unique<TKvo509>(&req);
        EXPECT_EQ(0u, ca_->produceCertificate(cert.get(), notBefore, notAfter));
        EXPECT_TRUE(csp->addCertificate(root_.get()));
        if (activateOnStore) {
            EXPECT_TRUE(csp->addCertificate(cert.get()));
        } else {
            TCBaseUserKeysContext* ctx = csp->container();
            ctx->setCSP(nullptr);
            EXPECT_EQ(0u, ctx->addCertificate(cert.get()));
            ctx->setCSP(csp.get());
        }
        return csp;
    }
};

// A certificate that is not yet valid leaves the next keys waiting; a valid one puts both kinds
// into force as it is stored, journalled once with the owner's name.
TEST_F(CspLife, NextKeysComeIntoForceOnlyWhenTheirCertificateIsValid)
{
    std::unique_ptr<TKvo509> cert;
    auto early = owner(now_ + 2 * kDay, now_ + 365 * kDay, cert);
    TCBaseUserKeysContext* ctx = early->container();
    EXPECT_EQ(0u, early->Kvo_ActivateDefaultNewKeys());
    EXPECT_NE(nullptr, ctx->newSignKey());
    EXPECT_EQ(nullptr, ctx->actSignKey());
    __Kvo_CDSTUBigNum id{};
    EXPECT_EQ(0u, early->Kvo_NeedSearchNewKeysCertificate(&id)); // its certificate is there
    EXPECT_EQ(0, std::memcmp(id.value, ctx->newSignKey()->getID()->buffPtr(), id.length));
    auto uncertified = newCsp(true);
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(uncertified.get(), nameOf("Owner"), nullptr, false));
    EXPECT_EQ(0xC0800019u, uncertified->Kvo_NeedSearchNewKeysCertificate(&id));
    EXPECT_EQ(0u, uncertified->Kvo_ActivateDefaultNewKeys());

    const Journal journal;
    auto due = owner(now_ - 3600, now_ + 365 * kDay, cert);
    ctx = due->container();
    EXPECT_EQ(nullptr, ctx->newSignKey());
    EXPECT_EQ(nullptr, ctx->newEncodeKey());
    ASSERT_NE(nullptr, ctx->actSignKey());
    ASSERT_NE(nullptr, ctx->actEncodeKey());
    EXPECT_EQ("Введены в действие очередные ключи ЭЦП и связи владельца \"Owner\"", journal.text(0x40800005));
    EXPECT_EQ(0u, due->Kvo_ActivateDefaultNewKeys());

    auto waiting = owner(now_ - 3600, now_ + 365 * kDay, cert, false);
    ASSERT_NE(nullptr, waiting->container()->newSignKey());
    const testsupport::TempDir dir;
    const std::string path = dir.file("owner.nctx");
    waiting->container()->setFileName(path.c_str());
    EXPECT_EQ(0x40800005u, waiting->Kvo_ActivateDefaultNewKeys());
    EXPECT_EQ(nullptr, waiting->container()->newSignKey());
    EXPECT_NE(nullptr, waiting->container()->actSignKey());
    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(path.c_str(), waiting->container()->dp()));
    EXPECT_EQ(nullptr, saved.newSignKey());
    EXPECT_NE(nullptr, saved.actSignKey());

    TKvo509Csp empty;
    EXPECT_EQ(0xC0800007u, empty.Kvo_ActivateDefaultNewKeys());
}

// Next keys put into force whose save fails stay waiting, as the file holds them: the answer is
// the failure, nothing is pending, and the same call made again puts them into force and saves.
// (They were in force in the context, unsaved, while the call answered failure.)
TEST_F(CspLife, AnActivationThatCannotBeSavedLeavesTheKeysWaiting)
{
    std::unique_ptr<TKvo509> cert;
    auto waiting = owner(now_ - 3600, now_ + 365 * kDay, cert, false);
    TCBaseUserKeysContext* ctx = waiting->container();
    const TCPrivateKey* next = ctx->newSignKey();
    ASSERT_NE(nullptr, next);
    const testsupport::TempDir dir;
    const std::string path = dir.file("owner.nctx");
    ASSERT_EQ(0u, ctx->save(path.c_str(), "Owner-pass-1"));
    ctx->setModified(false); // as after a load: nothing pending
    const std::vector<uint8_t> before = testsupport::readBytes(path);

    KvoStatus first = 0;
    {
        apifx::SavesFail fail;
        first = waiting->Kvo_ActivateDefaultNewKeys();
    }
    EXPECT_TRUE(bxl::isFailure(first)) << std::hex << first;
    EXPECT_EQ(next, ctx->newSignKey());
    EXPECT_EQ(nullptr, ctx->actSignKey());
    EXPECT_FALSE(ctx->modified());
    EXPECT_EQ(0, ctx->updateCount());
    EXPECT_EQ(before, testsupport::readBytes(path));

    EXPECT_EQ(0x40800005u, waiting->Kvo_ActivateDefaultNewKeys());
    EXPECT_EQ(next, ctx->actSignKey());
    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(path.c_str(), "Owner-pass-1"));
    EXPECT_EQ(nullptr, saved.newSignKey());
    EXPECT_NE(nullptr, saved.actSignKey());
}

// What a change journals as done goes out once the change is in the container's file: inside a
// caller's bracket nothing is said before the caller's save, and a change taken back with that
// save says nothing at all (the keys stay waiting, the request answered stays, no key was made),
// while its file keeps what it held. Each route: keys put into force, a certificate stored (the
// request it answers deleted, the keys it certifies put into force), a new key and its request.
TEST_F(CspLife, AChangeTakenBackJournalsNothingAsDone)
{
    struct Owner
    {
        std::unique_ptr<TKvo509Csp> csp;
        std::unique_ptr<TKvo509> cert;
    };
    // Where a route starts: an owner without keys; one with next keys and their request, the
    // root stored and their certificate made but not stored; or that certificate stored too, its
    // keys waiting.
    enum class Start { NoKeys, CertificateMade, KeysWaiting };
    const auto makeOwner = [this](Start start) {
        Owner o;
        o.csp = newCsp(true);
        if (start == Start::NoKeys) {
            return o;
        }
        const bool stored = start == Start::KeysWaiting;
        TKvo509Req req;
        EXPECT_EQ(0, req.generate(o.csp.get(), nameOf("Owner"), nullptr, false));
        o.cert = std::make_unique<TKvo509>(&req);
        EXPECT_EQ(0u, ca_->produceCertificate(o.cert.get(), now_ - 3600, now_ + 365 * kDay));
        EXPECT_TRUE(o.csp->addCertificate(root_.get()));
        if (stored) {
            TCBaseUserKeysContext* ctx = o.csp->container();
            ctx->setCSP(nullptr);
            EXPECT_EQ(0u, ctx->addCertificate(o.cert.get()));
            ctx->setCSP(o.csp.get());
        }
        return o;
    };
    const struct
    {
        const char* name;
        Start start;
        std::function<KvoStatus(Owner&)> change;
        std::vector<std::uint32_t> done;
    } routes[] = {
        {"keys put into force",
         Start::KeysWaiting,
         [](Owner& o) { return o.csp->Kvo_ActivateDefaultNewKeys(); },
         {0x40800005u}},
        {"a certificate stored",
         Start::CertificateMade,
         [](Owner& o) { return o.csp->storeCertificate(o.cert.get()); },
         {0x40800001u, 0x40800004u, 0x40800005u}},
        {"a new key and its request",
         Start::NoKeys,
         [](Owner& o) {
             TKvo509Req req;
             return static_cast<KvoStatus>(req.generate(o.csp.get(), nameOf("Owner"), nullptr, false));
         },
         {0x4080001Bu, 0x40800003u}},
    };
    for (const auto& route : routes) {
        for (const bool saveFails : {true, false}) {
            SCOPED_TRACE(std::string(route.name) + (saveFails ? ", save fails" : ", saved"));
            Owner o = makeOwner(route.start);
            TCBaseUserKeysContext* ctx = o.csp->container();
            const testsupport::TempDir dir;
            const std::string path = dir.file("owner.nctx");
            ASSERT_EQ(0u, ctx->save(path.c_str(), "Owner-pass-1"));
            ctx->setModified(false);
            const std::vector<uint8_t> before = testsupport::readBytes(path);
            const TCPrivateKey* next = ctx->newSignKey();

            const Journal journal;
            KvoStatus saved = 0;
            {
                TKvoUpdateBracket caller(*ctx);
                EXPECT_FALSE(bxl::isFailure(route.change(o)));
                for (const std::uint32_t code : route.done) {
                    EXPECT_FALSE(journal.has(code)) << std::hex << code << " said before the save";
                }
                if (saveFails) {
                    const apifx::SavesFail fail;
                    saved = caller.commit();
                } else {
                    saved = caller.commit();
                }
            }
            if (saveFails) {
                EXPECT_TRUE(bxl::isFailure(saved)) << std::hex << saved;
                for (const std::uint32_t code : route.done) {
                    EXPECT_FALSE(journal.has(code)) << std::hex << code << " of a change taken back";
                }
                EXPECT_EQ(next, ctx->newSignKey());
                EXPECT_EQ(before, testsupport::readBytes(path));
                // Nothing is left to come out with a later save either.
                ctx->setModified(true);
                ASSERT_EQ(0u, ctx->update());
                for (const std::uint32_t code : route.done) {
                    EXPECT_FALSE(journal.has(code)) << std::hex << code << " after a later save";
                }
            } else {
                EXPECT_EQ(0u, saved);
                for (const std::uint32_t code : route.done) {
                    EXPECT_TRUE(journal.has(code)) << std::hex << code;
                }
                EXPECT_NE(before, testsupport::readBytes(path));
            }
        }
    }
}

// A certificate the container itself stores, outside any bracket, is one change saved once: the
// request it answers is deleted and the keys it certifies are put into force with nothing written
// yet, and the container is saved at the end. When the activation is refused or that save fails,
// the container holds again what its file holds, the request included. (The request's deletion
// was saved at once, so a refused activation left a file without the request the container still
// held.)
TEST_F(CspLife, ACertificateStoredByTheContainerIsOneChangeSavedOnce)
{
    // The library's activator, wrapped: it notes what the file holds when the activation runs, and
    // refuses when asked to.
    struct Activation
    {
        std::string path;
        bool refuse = false;
        TCBaseUserKeysContext::TKvoNewKeysActivator library = nullptr;
        std::vector<uint8_t> fileThen;

        static Activation& now()
        {
            static Activation a;
            return a;
        }
        static KvoStatus run(TKvo509Csp* csp)
        {
            now().fileThen = testsupport::readBytes(now().path);
            return now().refuse ? KVO_E_OPERATION : now().library(csp);
        }
    };
    struct Wrapped
    {
        Wrapped()
        {
            Activation::now().library = TCBaseUserKeysContext::setNewKeysActivator(&Activation::run);
        }
        ~Wrapped()
        {
            TCBaseUserKeysContext::setNewKeysActivator(Activation::now().library);
            Activation::now() = Activation();
        }
    };
    enum class Outcome { Refused, SaveFails, Saved };
    const struct
    {
        const char* name;
        Outcome outcome;
    } rows[] = {
        {"activation refused", Outcome::Refused},
        {"save fails", Outcome::SaveFails},
        {"saved", Outcome::Saved},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto csp = newCsp(true);
        TKvo509Req req;
        ASSERT_EQ(0, req.generate(csp.get(), nameOf("Owner"), nullptr, false));
        TKvo509 cert(&req);
        ASSERT_EQ(0u, ca_->produceCertificate(&cert, now_ - 3600, now_ + 365 * kDay));
        ASSERT_TRUE(csp->addCertificate(root_.get()));
        TCBaseUserKeysContext* ctx = csp->container();
        const testsupport::TempDir dir;
        const std::string path = dir.file("owner.nctx");
        ASSERT_EQ(0u, ctx->save(path.c_str(), "Owner-pass-1"));
        ctx->setModified(false);
        const std::vector<uint8_t> before = testsupport::readBytes(path);
        const TCPrivateKey* next = ctx->newSignKey();
        ASSERT_NE(nullptr, next);
        ASSERT_EQ(1, ctx->list(KVO_LIST_REQUESTS)->getCount());
        const TCIdentifier id(cert.getKeyID());

        KvoStatus st = 0;
        {
            const Wrapped wrapped;
            Activation::now().path = path;
            Activation::now().refuse = row.outcome == Outcome::Refused;
            if (row.outcome == Outcome::SaveFails) {
                const apifx::SavesFail fail;
                st = ctx->addCertificate(&cert);
            } else {
                st = ctx->addCertificate(&cert);
            }
            EXPECT_EQ(before, Activation::now().fileThen) << "saved before the activation ran";
        }
        if (row.outcome == Outcome::Saved) {
            EXPECT_EQ(0x40800005u, st);
            EXPECT_EQ(next, ctx->actSignKey());
            EXPECT_FALSE(ctx->modified());
            TCBaseUserKeysContext saved;
            ASSERT_EQ(0u, saved.load(path.c_str(), "Owner-pass-1"));
            EXPECT_EQ(0, saved.list(KVO_LIST_REQUESTS)->getCount());
            EXPECT_NE(nullptr, saved.findCert(id));
            EXPECT_NE(nullptr, saved.actSignKey());
            EXPECT_EQ(nullptr, saved.newSignKey());
            continue;
        }
        EXPECT_TRUE(bxl::isFailure(st)) << std::hex << st;
        EXPECT_EQ(before, testsupport::readBytes(path));
        EXPECT_EQ(1, ctx->list(KVO_LIST_REQUESTS)->getCount());
        EXPECT_NE(nullptr, ctx->getSelfReqBuff());
        EXPECT_EQ(nullptr, ctx->findCert(id));
        EXPECT_EQ(next, ctx->newSignKey());
        EXPECT_FALSE(ctx->modified());
        EXPECT_EQ(0, ctx->updateCount());
    }
}

// An owner whose one certificate ends within the look-ahead is told once, for key agreement.
TEST_F(CspLife, DefaultKeysCheckOnAnIssuedCertificate)
{
    std::unique_ptr<TKvo509> cert;
    auto csp = owner(now_ - 3600, now_ + 10 * kDay, cert);
    TVmNDefKeysChkInfo info;
    EXPECT_EQ(0x80800002u, csp->Kvo_NeedChangeDefaultKeys(30, &info));
    EXPECT_EQ(0x10000u, info.flags);
    EXPECT_EQ(0x80800002u, info.encodeStatus);
    EXPECT_EQ(cert->getNotAfter_time(false), info.encodeNotAfter);
    EXPECT_EQ(0u, csp->Kvo_NeedChangeDefaultKeys(5, &info));
    EXPECT_EQ(0u, info.flags);
}

// A signed request over the owner's request verifies with the owner's certificate whatever the
// signing flags; flag 1 attaches the certificate, flag 2 the chain up to the root. A short
// buffer learns the size; without a size pointer nothing happens.
TEST_F(CspLife, SignedRequestsVerifyWithTheOwnersCertificate)
{
    std::unique_ptr<TKvo509> cert;
    auto csp = owner(now_ - 3600, now_ + 365 * kDay, cert);
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(csp.get(), nameOf("Owner"), nullptr, false));

    EXPECT_EQ(0u, csp->makeSignedRequest(&req, nullptr, nullptr, 1));
    struct Row
    {
        unsigned flags;
        int attached;
    };
    for (const Row row : {Row{0, 0}, Row{1, 1}, Row{2, 2}, Row{4, 0}}) {
        SCOPED_TRACE(row.flags);
        unsigned size = 16;
        std::vector<unsigned char> buf(16, 0xAA);
        ASSERT_EQ(0xC0800006u, csp->makeSignedRequest(&req, buf.data(), &size, row.flags));
        EXPECT_EQ(std::vector<unsigned char>(16, 0xAA), buf);
        ASSERT_GT(size, 16u);
        buf.resize(size);
        ASSERT_EQ(0u, csp->makeSignedRequest(&req, buf.data(), &size, row.flags));
        EXPECT_EQ(buf.size(), size);

        TKvoSignedReq back;
        ASSERT_NE(nullptr, back.d2i(buf.data(), static_cast<int>(size)));
        EXPECT_EQ(1, back.numOfSign());
        EXPECT_EQ(row.attached, back.issuers().getCount());
        EXPECT_EQ(0, back.x509verify(cert.get()));
        EXPECT_TRUE(back.getKeyID() == req.getKeyID());
        buf[buf.size() - 5] ^= 0x01; // inside the signature value
        TKvoSignedReq flipped;
        if (flipped.d2i(buf.data(), static_cast<int>(size)) != nullptr) {
            EXPECT_NE(0, flipped.x509verify(cert.get()));
        }
    }
}

// A key change makes next keys and keeps their signed request in the container, where it is the
// request of the new keys; asking again while they wait fails. A change that selects nothing
// zeroes the sizes it is given and answers 0xC0800005.
TEST_F(CspLife, KeyChangesStoreSignedRequests)
{
    std::unique_ptr<TKvo509> cert;
    auto csp = owner(now_ - 3600, now_ + 365 * kDay, cert);
    TCBaseUserKeysContext* ctx = csp->container();
    EXPECT_EQ(0u, csp->Kvo_ChangeDefaultKeys(nullptr, nullptr, 1));
    ASSERT_NE(nullptr, ctx->newSignKey());
    const TCString hex = ctx->newSignKey()->getID()->asHex();
    EXPECT_EQ(8, ctx->getRequestClass(hex.c_str()));
    EXPECT_GE(csp->Kvo_ChangeDefaultKeys(nullptr, nullptr, 0), bxl::kSeverityError);

    // Only existing kinds: the key-agreement key shares the signing key's identifier, so a
    // key-agreement change alone selects nothing; the null sign-size pointer is left alone.
    unsigned encSize = 77;
    EXPECT_EQ(0xC0800005u, csp->Kvo_ChangeDefaultKeysEx(0x18000, nullptr, nullptr, nullptr, &encSize));
    EXPECT_EQ(0u, encSize);
    unsigned signSize = 99;
    EXPECT_EQ(0xC0800005u, csp->Kvo_ChangeDefaultKeysEx(0, nullptr, &signSize, nullptr, nullptr));
    EXPECT_EQ(0u, signSize);
}

// Next keys put into force take with them what the context answered from the former key: the
// key-ID text names the new certificate's key, and a digest begun with the former key no longer
// signs (its key is no longer held).
TEST_F(CspLife, KeysPutIntoForceReplaceWhatTheContextAnsweredFromTheFormerKey)
{
    std::unique_ptr<TKvo509> cert;
    auto csp = owner(now_ - 3600, now_ + 365 * kDay, cert);
    TCBaseUserKeysContext* ctx = csp->container();
    const TCString oldKeyID = cert->getKeyIDStr();
    ASSERT_FALSE(oldKeyID.isEmpty());
    EXPECT_STREQ(oldKeyID.c_str(), csp->keyIDStr().c_str());
    EXPECT_FALSE(csp->algIDStr().isEmpty());

    ASSERT_EQ(0u, csp->initSign(nullptr));
    const char text[] = "signed before the change";
    ASSERT_EQ(0u, csp->hashUpdate(text, sizeof text));
    __Kvo_CDSTUBigNum hash{};
    ASSERT_EQ(0u, csp->hashFinal(&hash));

    ASSERT_EQ(0u, csp->Kvo_ChangeDefaultKeys(nullptr, nullptr, 1));
    ASSERT_NE(nullptr, ctx->newSignKey());
    TCIdentifier nextID(*ctx->newSignKey()->getID());
    TKvo509Req req;
    ASSERT_EQ(0, req.createFromCSP(csp.get(), nextID, nameOf("Owner"), nullptr, 0));
    TKvo509 next(&req);
    ASSERT_EQ(0u, ca_->produceCertificate(&next, now_ - 3600, now_ + 365 * kDay));
    ASSERT_TRUE(csp->addCertificate(&next)); // valid now: the keys come into force
    ASSERT_EQ(nullptr, ctx->newSignKey());

    const TCString newKeyID = next.getKeyIDStr();
    ASSERT_STRNE(oldKeyID.c_str(), newKeyID.c_str());
    EXPECT_STREQ(newKeyID.c_str(), csp->keyIDStr().c_str());
    EXPECT_STREQ(next.algID_sn(), csp->algIDStr().c_str());
    TCSBaseKey sig;
    EXPECT_EQ(KVO_E_KEY_MISSING, csp->signHash(&hash, &sig));
    EXPECT_TRUE(sig.empty());

    // Signing again binds the key now in force; the signature verifies with the new certificate.
    TKvoSign signature;
    ASSERT_EQ(0u, csp->signData(text, sizeof text, signature));
    EXPECT_EQ(0u, csp->verifyData(text, sizeof text, signature, &next));
}

// A key change or new key-agreement keys whose signed request does not fit the caller's buffer
// answer 0xC0800006 and leave nothing behind: no next key and no request in the context, nothing
// pending, the file as it was. (The new keys had been saved to the file before their request was
// signed, and the context kept them with their unsigned request.)
TEST_F(CspLife, KeysWhoseRequestIsNotHandedBackGoAgain)
{
    const struct
    {
        const char* name;
        KvoStatus (*change)(TKvo509Csp&, void*, unsigned*);
    } rows[] = {
        {"key change",
         [](TKvo509Csp& csp, void* buf, unsigned* size) { return csp.Kvo_ChangeDefaultKeys(buf, size, 0); }},
        {"key-agreement keys",
         [](TKvo509Csp& csp, void* buf, unsigned* size) { return csp.addEncodeKeys(buf, size, nullptr); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TKvo509> cert;
        auto csp = owner(now_ - 3600, now_ + 365 * kDay, cert);
        TCBaseUserKeysContext* ctx = csp->container();
        const testsupport::TempDir dir;
        const std::string path = dir.file("owner.nctx");
        ASSERT_EQ(0u, ctx->save(path.c_str(), "Owner-pass-1"));
        ctx->setModified(false); // as after a load: nothing pending
        const std::vector<uint8_t> before = testsupport::readBytes(path);
        const int requests = csp->reqCount();

        std::vector<unsigned char> buf(16);
        unsigned size = static_cast<unsigned>(buf.size());
        EXPECT_EQ(0xC0800006u, row.change(*csp, buf.data(), &size));
        EXPECT_EQ(nullptr, ctx->newSignKey());
        EXPECT_EQ(nullptr, ctx->newEncodeKey());
        EXPECT_EQ(requests, csp->reqCount());
        EXPECT_FALSE(ctx->modified());
        EXPECT_EQ(0, ctx->updateCount());
        EXPECT_EQ(before, testsupport::readBytes(path));

        // With room for the request the same call is made and saved.
        buf.resize(16384);
        size = static_cast<unsigned>(buf.size());
        ASSERT_EQ(0u, row.change(*csp, buf.data(), &size));
        TCBaseUserKeysContext saved;
        ASSERT_EQ(0u, saved.load(path.c_str(), "Owner-pass-1"));
        EXPECT_TRUE(saved.newSignKey() != nullptr || saved.newEncodeKey() != nullptr);
        EXPECT_EQ(requests + 1, saved.list(3)->getCount());
    }
}

// With one key serving both roles, a change of both kinds makes one next key for both; its one
// request stays the signing request handed back (a key-agreement request under the same
// identifier would replace it), and no key-agreement request is written.
TEST_F(CspLife, ChangingBothKindsOfASharedKeyKeepsTheSigningRequest)
{
    std::unique_ptr<TKvo509> cert;
    auto csp = owner(now_ - 3600, now_ + 365 * kDay, cert);
    TCBaseUserKeysContext* ctx = csp->container();
    ASSERT_NE(nullptr, ctx->actSignKey());
    ASSERT_NE(nullptr, ctx->actEncodeKey());
    ASSERT_EQ(0, ctx->actSignKey()->getID()->compare(*ctx->actEncodeKey()->getID()));
    std::vector<unsigned char> signBuf(16384);
    unsigned signSize = static_cast<unsigned>(signBuf.size());
    unsigned encSize = 77;
    ASSERT_EQ(0u, csp->Kvo_ChangeDefaultKeysEx(0x30000, signBuf.data(), &signSize, nullptr, &encSize));
    EXPECT_EQ(0u, encSize);
    TCPrivateKey* next = ctx->newSignKey();
    ASSERT_NE(nullptr, next);
    ASSERT_NE(nullptr, ctx->newEncodeKey());
    EXPECT_EQ(0, next->getID()->compare(*ctx->newEncodeKey()->getID()));

    auto* kept = dynamic_cast<TKvo509ReqCtx*>(ctx->findCertReq(*next->getID(), true));
    ASSERT_NE(nullptr, kept);
    TKvoSignedReq stored;
    ASSERT_TRUE(kept->asP7Req(&stored));
    EXPECT_EQ(0, stored.x509verify(cert.get()));
    EXPECT_EQ(0x3L, testca::requestKeyUsage(stored.get())); // digitalSignature, nonRepudiation
    TKvoSignedReq handed;
    ASSERT_NE(nullptr, handed.d2i(signBuf.data(), static_cast<int>(signSize)));
    EXPECT_TRUE(handed.getKeyID() == stored.getKeyID());
    EXPECT_EQ(0x3L, testca::requestKeyUsage(handed.get()));
}

// The record of the default signing key signs through the provider; the signature verifies with
// the public key taken from the owner's certificate, with and without conversion.
TEST_F(CspLife, DefaultKeyRecordSignsAndVerifiesWithTheCertificate)
{
    std::unique_ptr<TKvo509> cert;
    auto csp = owner(now_ - 3600, now_ + 365 * kDay, cert);
    TCPrivateKey fromCert;
    ASSERT_EQ(0u, fromCert.pubKeyFromX509Base(*cert->getPubKey()));
    __Kvo_CDSTUPoint certPoint{};
    baseKeyToDSTUPoint(fromCert.getPublicKey(false), &certPoint, 1);

    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert);
        __Kvo_CDSTUDomainKey rec;
        ASSERT_EQ(0u, csp->Kvo_GetDefSignPrivateKey(&rec, 0, convert));
        CSPHandle h = 0;
        ASSERT_EQ(0, Kvo_DSTUCreateCtx(&h, rec.params.haseSBlock() ? rec.params.sblock : nullptr));
        ASSERT_EQ(0, Kvo_DSTUSetParams(h, &rec.params.params, 1));
        ASSERT_EQ(0, Kvo_DSTUSetPublicKey(h, &certPoint, 1));
        ASSERT_EQ(0, Kvo_DSTUSetPrivateKey(h, &rec.privateKey, 1)); // the certificate's pair
        __Kvo_CDSTUBigNum hash{};
        ASSERT_EQ(0u, csp->makeHash("data", 4, &hash));
        __Kvo_CDSTUBigNum sig{};
        ASSERT_EQ(0, Kvo_DSTUSignHash(h, &hash, &sig));
        EXPECT_EQ(0, Kvo_DSTUVerifyHashSign(h, &hash, &sig));
        Kvo_DSTUDestroyCtx(h);
    }

    __Kvo_CDSTUDomainKey rec;
    EXPECT_EQ(0xC0800019u, csp->Kvo_GetDefSignPrivateKey(&rec, 1, false));
    EXPECT_EQ(0xC0800019u, csp->Kvo_GetDefEncodePrivateKey(&rec, 1));
    EXPECT_EQ(0u, csp->Kvo_GetDefEncodePrivateKey(&rec, 0));
    TKvo509Csp empty;
    EXPECT_EQ(0xC0800007u, empty.Kvo_GetDefSignPrivateKey(&rec, 0, false));
    csp->container()->setFlags(0x1000, true);
    EXPECT_EQ(0xC080001Eu, csp->Kvo_GetDefSignPrivateKey(&rec, 0, false));
    csp->container()->setFlags(0x1000, false);

    // The walk hands one record per active key and stops at a non-zero answer.
    struct Seen
    {
        int count = 0;
        int stopAt = 0;
    } seen;
    auto fn = [](void* user, __Kvo_CDSTUDomainKey* r) -> int {
        auto* s = static_cast<Seen*>(user);
        ++s->count;
        EXPECT_GT(r->privateKey.length, 0);
        return s->count == s->stopAt ? 1 : 0;
    };
    EXPECT_EQ(0u, csp->Kvo_EnumStoragePrivateKeys(fn, &seen, 0, false));
    EXPECT_EQ(2, seen.count);
    seen = Seen{0, 1};
    EXPECT_EQ(0u, csp->Kvo_EnumStoragePrivateKeys(fn, &seen, 0, true));
    EXPECT_EQ(1, seen.count);
}

} // namespace

namespace {

// A new key-agreement key made under the container's key-agreement parameters holds its public
// point in the key-agreement form; its PKCS#10 request carries that key and is signed with it (the
// request verifies with the key it carries), the signed request around it verifies with the
// owner's certificate, and the container keeps it as the new key's request.
TEST_F(CspLife, KeyAgreementRequestCarriesAndIsSignedWithTheNewKey)
{
    std::unique_ptr<TKvo509> cert;
    auto csp = owner(now_ - 3600, now_ + 365 * kDay, cert);
    TCBaseUserKeysContext* ctx = csp->container();
    ASSERT_NE(nullptr, ctx->getDefEncodePars());
    ASSERT_EQ(nullptr, ctx->newEncodeKey());

    std::vector<unsigned char> buf(16384);
    unsigned size = static_cast<unsigned>(buf.size());
    ASSERT_EQ(0u, csp->addEncodeKeys(buf.data(), &size, nullptr));
    TCPrivateKey* next = ctx->newEncodeKey();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(8, ctx->getRequestClass(next->getID()->asHex().c_str()));

    TKvoSignedReq back;
    ASSERT_NE(nullptr, back.d2i(buf.data(), static_cast<int>(size)));
    EXPECT_EQ(0, back.x509verify(cert.get()));
    testca::expectCarriesNewEncodeKey(back, *csp);
}

} // namespace

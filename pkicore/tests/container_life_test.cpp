// The key container's key life cycle: new keys and their roles, putting them into force, the
// previous key-agreement keys, certificates and requests with their journal entries, deletions,
// lookups, and a whole key change that is saved once per update bracket and reopens with its roles.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/TCSortedStringList.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCContainerUndo.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <testsupport/temp_dir.h>

#include "cert_fixture.h"
#include <testsupport/container_fixture.h>

namespace {

using ctxfx::certFor;
using ctxfx::CertKind;
using ctxfx::idBytes;
using ctxfx::idOf;
using ctxfx::newContainer;
using ctxfx::requestFor;

class ContainerLife : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

std::string hexOf(const std::vector<unsigned char>& b)
{
    TCString t;
    t.assignBuffer(b.data(), static_cast<unsigned>(b.size()));
    return std::string(t.c_str());
}

// Generation refuses a second new key of a kind, marks the roles, and the key-agreement key takes
// the sign key's identifier only when its parameters are key-agreement parameters.
TEST_F(ContainerLife, NewKeysAndTheirRoles)
{
    auto ctx = newContainer();
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    EXPECT_EQ(0xC0800016u, ctx->generateNewSignKeys(nullptr, nullptr));
    TCPrivateKey* sign = ctx->newSignKey();
    ASSERT_NE(nullptr, sign);
    EXPECT_EQ(0x14, sign->flags() & 0x1C);
    EXPECT_TRUE(sign->getDomainPars()->borrowed());
    EXPECT_GT(sign->getID()->getSize(), 0);
    EXPECT_TRUE(ctx->modified());
    EXPECT_TRUE(ctx->alreadyGenerated(0x20000, true));
    EXPECT_FALSE(ctx->alreadyGenerated(0x10000, false));

    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    EXPECT_EQ(0xC0800016u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    TCPrivateKey* ka = ctx->newEncodeKey();
    ASSERT_NE(nullptr, ka);
    EXPECT_EQ(0x1C, ka->flags() & 0x1C);
    EXPECT_EQ(ctxfx::kEncodeWord, ka->getDomainPars()->algWord() & 0xFFF);
    EXPECT_NE(idBytes(sign), idBytes(ka));
    ctx->fitEncodeKeyID(nullptr, nullptr);
    EXPECT_EQ(idBytes(sign), idBytes(ka));
    EXPECT_EQ(2, ctx->list(1)->getCount());

    // Without key-agreement parameters the key-agreement key falls back to the signature
    // parameters and keeps an identifier of its own.
    auto plain = newContainer(false);
    ASSERT_EQ(0u, plain->generateNewSignKeys(nullptr, nullptr));
    ASSERT_EQ(0u, plain->generateNewEncodeKeys(nullptr, nullptr, true));
    EXPECT_TRUE(plain->newEncodeKey()->checkFlags(0x18));
    EXPECT_FALSE(plain->newEncodeKey()->getDomainPars()->borrowed());
    plain->fitEncodeKeyID(nullptr, nullptr);
    EXPECT_NE(idBytes(plain->newSignKey()), idBytes(plain->newEncodeKey()));

    // No parameters anywhere: nothing is generated, nothing is added.
    TCBaseUserKeysContext bare;
    EXPECT_EQ(0xC0800005u, bare.generateNewSignKeys(nullptr, nullptr));
    EXPECT_EQ(0, bare.list(1)->getCount());
    EXPECT_EQ(nullptr, bare.newSignKey());
}

// alreadyGenerated over the four key roles.
TEST_F(ContainerLife, AlreadyGenerated)
{
    auto onlyNewKA = newContainer();
    ASSERT_EQ(0u, onlyNewKA->generateNewEncodeKeys(nullptr, nullptr, false));
    auto activeSign = newContainer();
    ASSERT_EQ(0u, activeSign->generateNewSignKeys(nullptr, nullptr));
    ASSERT_EQ(0u, activeSign->actualizeDefNewKeys(0));
    struct Row
    {
        const char* name;
        TCBaseUserKeysContext* ctx;
        unsigned bits;
        bool onlyNew;
        bool expected;
    } rows[] = {
        {"new key agreement, either kind, new only", onlyNewKA.get(), 0x30000, true, true},
        {"new key agreement, sign asked", onlyNewKA.get(), 0x20000, false, false},
        {"active sign, new only", activeSign.get(), 0x20000, true, false},
        {"active sign, active counts", activeSign.get(), 0x20000, false, true},
        {"nothing asked", activeSign.get(), 0, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.expected, r.ctx->alreadyGenerated(r.bits, r.onlyNew));
    }
}

// Putting keys into force moves them to the active list, deletes a start certificate of the old
// keys, and a second call finds nothing to do.
TEST_F(ContainerLife, ActualizeNewKeys)
{
    auto ctx = newContainer();
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0));
    const auto oldId = idBytes(ctx->actSignKey());
    const auto start = certFor(idOf(oldId), {.start = true});
    ASSERT_EQ(0u, ctx->addCertificate(start.data(), static_cast<int>(start.size())));
    ASSERT_NE(nullptr, ctx->getSelfActCrtBuff());

    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    const auto newId = idBytes(ctx->newSignKey());
    const auto der = certFor(idOf(newId));
    ASSERT_EQ(0u, ctx->addCertificate(der.data(), static_cast<int>(der.size())));
    EXPECT_EQ(ctx->list(4)->findById(idOf(newId)), ctx->getSelfNewCrtBuff());

    ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0x20000));
    EXPECT_EQ(newId, idBytes(ctx->actSignKey()));
    EXPECT_EQ(nullptr, ctx->newSignKey());
    EXPECT_EQ(0, ctx->list(1)->getCount());
    EXPECT_EQ(1, ctx->list(2)->getCount());
    EXPECT_EQ(1, ctx->list(4)->getCount()) << "the start certificate of the old keys is gone";
    EXPECT_EQ(ctx->list(4)->findById(idOf(newId)), ctx->getSelfActCrtBuff());
    EXPECT_EQ(nullptr, ctx->getSelfNewCrtBuff());
    EXPECT_EQ(0xC0800019u, ctx->actualizeDefNewKeys(0));
}

// Three key-agreement changes leave the two most recent former keys, newest first; a key already
// retired is not retired twice.
TEST_F(ContainerLife, PreviousKeyAgreementKeys)
{
    auto ctx = newContainer();
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0));
    std::vector<std::vector<unsigned char>> former;
    for (int change = 0; change < 3; ++change) {
        former.push_back(idBytes(ctx->actEncodeKey()));
        ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
        ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0x10000));
    }
    const TCSBaseKeysList* prev = ctx->list(7);
    ASSERT_EQ(2, prev->getCount());
    EXPECT_EQ(former[2], idBytes(prev->asPrivateKey(0)));
    EXPECT_EQ(former[1], idBytes(prev->asPrivateKey(1)));
    EXPECT_EQ(1, ctx->list(2)->getCount());
    EXPECT_EQ(0u, ctx->pushPrevEncodeKey(prev->asPrivateKey(0)));
    EXPECT_EQ(2, prev->getCount());
}

// A change from key-agreement parameters to a key under the signature parameters archives the old
// key with its parameters as its own and drops the container's default key-agreement parameters.
TEST_F(ContainerLife, KeyAgreementParametersArchived)
{
    auto ctx = newContainer();
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    ctx->fitEncodeKeyID(nullptr, nullptr);
    ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0));
    const auto oldId = idBytes(ctx->actEncodeKey());
    ASSERT_TRUE(ctx->actEncodeKey()->getDomainPars()->borrowed());

    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(ctx->getDefSignPars(), nullptr, true));
    ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0x10000));
    EXPECT_EQ(nullptr, ctx->getDefEncodePars());
    EXPECT_FALSE(ctx->checkFlags(0x0002));
    ASSERT_EQ(1, ctx->list(7)->getCount());
    const TCPrivateKey* archived = ctx->list(7)->asPrivateKey(0);
    EXPECT_EQ(oldId, idBytes(archived));
    EXPECT_FALSE(archived->getDomainPars()->borrowed()) << "the archived key keeps its parameters";
    EXPECT_TRUE(archived->getDomainPars()->isEncodeAlg());
    EXPECT_EQ(ctx->actEncodeKey(), ctx->list(2)->asPrivateKey(0));
    EXPECT_FALSE(ctx->actEncodeKey()->getDomainPars()->isEncodeAlg());
}

// A key-agreement key with signature parameters and a start certificate is deleted with that
// certificate at the change; the new key and its identifier-sharing lookups follow.
TEST_F(ContainerLife, KeyAgreementKeyOfSignatureParameters)
{
    auto ctx = newContainer(false);
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0));
    const auto oldId = idBytes(ctx->actEncodeKey());
    auto start = certFor(idOf(oldId), {.keyAgreement = true, .start = true});
    ASSERT_EQ(0u, ctx->addCertificate(start.data(), static_cast<int>(start.size())));
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    JournalRecord journal;
    ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0x10000));
    EXPECT_EQ(0, ctx->list(7)->getCount());
    EXPECT_EQ(0, ctx->list(4)->getCount());
    EXPECT_EQ(1, ctx->list(2)->getCount());
    EXPECT_TRUE(journal.has(0x40800002u));
}

// The lookups by identifier over the roles: an empty identifier means the active key of the
// asked kind, a shared identifier is found once through one certificate.
TEST_F(ContainerLife, LookupsByIdentifier)
{
    auto ctx = newContainer();
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    ctx->fitEncodeKeyID(nullptr, nullptr);
    ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0));
    TCPrivateKey* sign = ctx->actSignKey();
    TCPrivateKey* ka = ctx->actEncodeKey();
    const auto shared = idBytes(sign);
    const auto der = certFor(idOf(shared));
    ASSERT_EQ(0u, ctx->addCertificate(der.data(), static_cast<int>(der.size())));
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    TCPrivateKey* next = ctx->newEncodeKey();

    ASN1_OCTET_STRING* nextId = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(nextId, next->getID()->buffPtr(), next->getID()->getSize());
    ASN1_OCTET_STRING* empty = ASN1_OCTET_STRING_new();
    EXPECT_EQ(sign, ctx->findPrivateKey(nullptr));
    EXPECT_EQ(sign, ctx->findPrivateKey(empty));
    EXPECT_EQ(next, ctx->findPrivateKey(nextId));
    ASN1_OCTET_STRING_free(nextId);
    ASN1_OCTET_STRING_free(empty);
    EXPECT_EQ(ka, ctx->findPrivateEncodeKey(nullptr));
    const TCIdentifier sharedId = idOf(shared);
    EXPECT_EQ(ka, ctx->findPrivateEncodeKey(&sharedId));

    EXPECT_EQ(ctx->findCert(sign), ctx->findCert(ka));
    EXPECT_NE(nullptr, ctx->findCert(ka));
    EXPECT_EQ(nullptr, ctx->findEncodeCertBuff(false, true));
    EXPECT_NE(nullptr, ctx->findEncodeCertBuff(false, false));
    EXPECT_EQ(ctx->findCert(ka), ctx->findRelatedPKIObject(ka));
    EXPECT_EQ(nullptr, ctx->findRelatedPKIObject(next));

    // The sorted list holds the identifier the two active keys share once.
    TCSortedStringList ids;
    EXPECT_EQ(1, ctx->getPrivatesKeysIDList(ids, 2));
    EXPECT_NE(nullptr, ids.find(TCString(hexOf(shared).c_str())));
    EXPECT_EQ(2, ctx->getPrivatesKeysIDList(ids, 1));
    EXPECT_NE(nullptr, ids.find(TCString(hexOf(idBytes(next)).c_str())));
}

// Journal codes and texts of certificate and request changes, with the deletions' statuses.
TEST_F(ContainerLife, DeletionsAndJournal)
{
    struct Row
    {
        const char* name;
        // Runs the change on a container with a new sign key whose identifier is id, holding the
        // key's request and a certificate of another key (otherId).
        KvoStatus (*run)(TCBaseUserKeysContext& ctx, const TCIdentifier& id, const TCIdentifier& otherId);
        KvoStatus status;
        uint32_t code; // journal code expected last, 0 for none
        const char* text;
    };
    const Row rows[] = {
        {"certificate deleted",
         [](TCBaseUserKeysContext& c, const TCIdentifier&, const TCIdentifier& o) {
             return c.deleteCertificate(o);
         },
         0, 0x40800002u, "Сертификат ключей  ЭЦП, id=%s успешно удален из контейнера"},
        {"no such certificate",
         [](TCBaseUserKeysContext& c, const TCIdentifier& i, const TCIdentifier&) {
             return c.deleteCertificate(i);
         },
         0xC0800019u, 0, nullptr},
        {"request deleted",
         [](TCBaseUserKeysContext& c, const TCIdentifier& i, const TCIdentifier&) {
             return c.delRequestInt(i, false);
         },
         0, 0x40800004u, "Запрос на сертификат ключей  ЭЦП, id=%s успешно удален из контейнера"},
        {"request deleted quietly",
         [](TCBaseUserKeysContext& c, const TCIdentifier& i, const TCIdentifier&) {
             return c.delRequestInt(i, true);
         },
         0, 0, nullptr},
        {"no such request",
         [](TCBaseUserKeysContext& c, const TCIdentifier&, const TCIdentifier& o) {
             return c.delRequestInt(o, false);
         },
         0xC0800019u, 0, nullptr},
        {"all key data: keys and request",
         [](TCBaseUserKeysContext& c, const TCIdentifier& i, const TCIdentifier&) {
             return c.deleteAllKeyData(i);
         },
         0, 0x40800004u, "Запрос на сертификат ключей  ЭЦП, id=%s успешно удален из контейнера"},
        {"all key data: unknown key",
         [](TCBaseUserKeysContext& c, const TCIdentifier&, const TCIdentifier& o) {
             return c.deleteAllKeyData(o);
         },
         0xC0800019u, 0, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto ctx = newContainer();
        ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
        ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
        ctx->fitEncodeKeyID(nullptr, nullptr);
        const TCIdentifier id = idOf(idBytes(ctx->newSignKey()));
        const TCIdentifier other(0x1122334455667788ull);
        const auto req = requestFor(id);
        {
            JournalRecord journal;
            ASSERT_EQ(0u, ctx->addRequest(req.data(), static_cast<int>(req.size()), 3, false));
            ASSERT_FALSE(journal.lines().empty());
            EXPECT_EQ(0x40800003u, journal.lines().back().first);
            EXPECT_EQ("Запрос на сертификат ключей  ЭЦП владельца \"Owner\" успешно сохранен в контейнере",
                      journal.lines().back().second);
        }
        ASSERT_NE(nullptr, ctx->getSelfReqBuff());
        const auto der = certFor(other, {.cn = "Other"});
        ASSERT_EQ(0u, ctx->addCertificate(der.data(), static_cast<int>(der.size())));

        JournalRecord journal;
        EXPECT_EQ(r.status, r.run(*ctx, id, other));
        if (r.code == 0) {
            EXPECT_TRUE(journal.lines().empty());
        } else {
            ASSERT_FALSE(journal.lines().empty());
            EXPECT_EQ(r.code, journal.lines().back().first);
            char expected[256];
            const TCIdentifier& named = r.code == 0x40800002u ? other : id;
            char hex[32];
            std::snprintf(hex, sizeof hex, "%llX",
                          static_cast<unsigned long long>(const_cast<TCIdentifier&>(named).getIn64()));
            std::snprintf(expected, sizeof expected, r.text, hex);
            EXPECT_EQ(expected, journal.lines().back().second);
        }
    }

    // Two keys under one identifier in the new list go together, then their request.
    auto ctx = newContainer();
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    ctx->fitEncodeKeyID(nullptr, nullptr);
    const TCIdentifier id = idOf(idBytes(ctx->newSignKey()));
    const auto req = requestFor(id);
    ASSERT_EQ(0u, ctx->addRequest(req.data(), static_cast<int>(req.size()), 3, false));
    EXPECT_EQ(0u, ctx->deleteAllKeyData(id));
    EXPECT_EQ(0, ctx->list(1)->getCount());
    EXPECT_EQ(0, ctx->list(3)->getCount());
    EXPECT_EQ(nullptr, ctx->newSignKey());
    EXPECT_EQ(nullptr, ctx->newEncodeKey());
    EXPECT_EQ(nullptr, ctx->getSelfReqBuff());

    // A key with neither request nor certificate is deleted with success.
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    EXPECT_EQ(0u, ctx->deleteAllKeyData(idOf(idBytes(ctx->newSignKey()))));
    EXPECT_EQ(0, ctx->list(1)->getCount());
}

// The certificate of the new sign key becomes the own new certificate and takes the place of the
// request; a root CA becomes the root; the client context's activator runs only with a context.
TEST_F(ContainerLife, CertificateRegistration)
{
    struct Activations
    {
        static KvoStatus run(TKvo509Csp* csp)
        {
            seen().push_back(csp);
            return 0x40800005u;
        }
        static std::vector<TKvo509Csp*>& seen()
        {
            static std::vector<TKvo509Csp*> s;
            return s;
        }
    };
    Activations::seen().clear();
    const auto previous = TCBaseUserKeysContext::setNewKeysActivator(&Activations::run);

    auto ctx = newContainer();
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    const TCIdentifier id = idOf(idBytes(ctx->newSignKey()));
    const auto req = requestFor(id);
    ASSERT_EQ(0u, ctx->addRequest(req.data(), static_cast<int>(req.size()), 3, false));
    EXPECT_EQ(3, ctx->getRequestClass(hexOf(idBytes(ctx->newSignKey())).c_str()));
    EXPECT_EQ(-1, ctx->getRequestClass("00"));
    EXPECT_NE(nullptr, ctx->getReq(hexOf(idBytes(ctx->newSignKey())).c_str()));

    const auto root = certFor(TCIdentifier(0x0102030405060708ull), {.cn = "Root", .rootCA = true});
    ASSERT_EQ(0u, ctx->addCertificate(root.data(), static_cast<int>(root.size())));
    ASSERT_NE(nullptr, ctx->getRootCrtBuff());
    EXPECT_TRUE(Activations::seen().empty()) << "no context: no activation";
    EXPECT_EQ(1, ctx->list(3)->getCount());

    TKvo509Csp csp;
    ctx->setCSP(&csp);
    EXPECT_EQ(&csp, ctx->getRootCrtBuff()->object()->getCSP());
    const auto own = certFor(id);
    EXPECT_EQ(0x40800005u, ctx->addCertificate(own.data(), static_cast<int>(own.size())));
    ASSERT_EQ(1u, Activations::seen().size());
    EXPECT_EQ(&csp, Activations::seen()[0]);
    EXPECT_EQ(0, ctx->list(3)->getCount());
    EXPECT_EQ(nullptr, ctx->getSelfReqBuff());
    ASSERT_NE(nullptr, ctx->getSelfNewCrtBuff());
    EXPECT_EQ(&csp, ctx->getSelfNewCrtBuff()->object()->getCSP());

    // The same key identifier again replaces the certificate in place.
    const auto again = certFor(id, {.cn = "Owner again"});
    EXPECT_EQ(0x40800005u, ctx->addCertificate(again.data(), static_cast<int>(again.size())));
    EXPECT_EQ(2, ctx->list(4)->getCount());
    TCBaseUserKeysContext::setNewKeysActivator(previous);
    ctx->setCSP(nullptr);
}

// Objects given as certificate and request objects take the same way as their DER; a request of
// the same key replaces the stored one only when asked; the key-agreement lookups find the
// objects of a key-agreement key with an identifier of its own.
TEST_F(ContainerLife, ObjectsAndKeyAgreementLookups)
{
    auto ctx = newContainer(false);
    ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
    ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
    ctx->fitEncodeKeyID(nullptr, nullptr);
    const TCIdentifier signId = idOf(idBytes(ctx->newSignKey()));
    const TCIdentifier kaId = idOf(idBytes(ctx->newEncodeKey()));
    ASSERT_NE(0, signId.compare(kaId)) << "signature parameters keep the identifiers apart";

    const auto first = requestFor(kaId, "First");
    TKvo509Req firstReq(const_cast<unsigned char*>(first.data()), static_cast<unsigned>(first.size()));
    ASSERT_EQ(0u, ctx->addRequest(&firstReq, false));
    const auto second = requestFor(kaId, "Second");
    TKvo509Req secondReq(const_cast<unsigned char*>(second.data()), static_cast<unsigned>(second.size()));
    ASSERT_EQ(0u, ctx->addRequest(&secondReq, false));
    ASSERT_EQ(1, ctx->list(3)->getCount());
    EXPECT_EQ("First", std::string(ctx->findEncodeReqBuff(false)->asReq()->commonName().c_str()));
    ASSERT_EQ(0u, ctx->addRequest(&secondReq, true));
    ASSERT_EQ(1, ctx->list(3)->getCount());
    EXPECT_EQ("Second", std::string(ctx->findEncodeReqBuff(false)->asReq()->commonName().c_str()));
    EXPECT_EQ(ctx->findEncodeReqBuff(true)->asReq(), ctx->findEncodeKeyX509Object(true, true));
    EXPECT_EQ(ctx->findCertReq(kaId, true), ctx->findEncodeReqBuff(false)->object());
    EXPECT_EQ(nullptr, ctx->getSelfReqBuff()) << "a key-agreement request is not the own request";

    const TCIdentifier issuerId(0x0A0B0C0D0E0F0102ull);
    const auto issuer = certFor(issuerId, {.cn = "Issuer", .rootCA = true});
    TKvo509 issuerCert(issuer.data(), static_cast<int>(issuer.size()));
    ASSERT_EQ(0u, ctx->addCertificate(&issuerCert));
    const auto kaCert = certFor(kaId, {.keyAgreement = true, .issuer = &issuerId});
    TKvo509 kaObj(kaCert.data(), static_cast<int>(kaCert.size()));
    ASSERT_EQ(0u, ctx->addCertificate(&kaObj));
    EXPECT_EQ(0, ctx->list(3)->getCount()) << "the certificate answers the request";
    ASSERT_NE(nullptr, ctx->findEncodeCertBuff(true, true));
    EXPECT_EQ(ctx->getSelfNewCrtBuff(), ctx->findEncodeCertBuff(true, true));
    EXPECT_EQ(ctx->findEncodeCertBuff(true, true)->object(), ctx->findEncodeKeyX509Object(true, true));
    EXPECT_EQ(ctx->findCert(kaId), ctx->findCertReq(kaId, false));
    EXPECT_EQ(nullptr, ctx->findEncodeCertBuff(false, false)) << "no active key-agreement key";
    ASSERT_NE(nullptr, ctx->findIssuer(ctx->findCert(kaId)));
    EXPECT_EQ(ctx->getRootCrtBuff(), ctx->findIssuer(ctx->findCert(kaId)));
    EXPECT_EQ(nullptr, ctx->findIssuer(&issuerCert)) << "a root names no issuer";
    EXPECT_EQ(nullptr, ctx->findIssuer(nullptr));
}

// Whatever frees an item of a list forgets every pointer the container keeps to it: after each
// route the own request, own certificates, root and key roles are each none or an item still in
// their list, and reading them reads live memory (run under the address sanitizer, a pointer left
// behind is a use of freed memory). The own request went on pointing at an item that a replacement
// through the request object, a deletion through the list or a kept change's end had freed, so
// the context's request getters read freed memory.
TEST_F(ContainerLife, WhateverFreesAnItemForgetsIt)
{
    // A root, active sign keys with their certificate, and a new sign key with its request.
    struct Owner
    {
        std::unique_ptr<TCBaseUserKeysContext> ctx = newContainer();
        std::vector<unsigned char> request;
    };
    const auto makeOwner = [] {
        Owner o;
        TCBaseUserKeysContext& c = *o.ctx;
        const auto root = certFor(TCIdentifier(0x0102030405060708ull), {.cn = "Root", .rootCA = true});
        EXPECT_EQ(0u, c.addCertificate(root.data(), static_cast<int>(root.size())));
        EXPECT_EQ(0u, c.generateNewSignKeys(nullptr, nullptr));
        const auto own = certFor(idOf(idBytes(c.newSignKey())));
        EXPECT_EQ(0u, c.addCertificate(own.data(), static_cast<int>(own.size())));
        EXPECT_EQ(0u, c.actualizeDefNewKeys(0));
        EXPECT_EQ(0u, c.generateNewSignKeys(nullptr, nullptr));
        o.request = requestFor(idOf(idBytes(c.newSignKey())));
        EXPECT_EQ(0u, c.addRequest(o.request.data(), static_cast<int>(o.request.size()), 3, false));
        EXPECT_NE(nullptr, c.getRootCrtBuff());
        EXPECT_NE(nullptr, c.getSelfActCrtBuff());
        EXPECT_NE(nullptr, c.getSelfReqBuff());
        return o;
    };
    // The request stored again through its object, replacing the stored one.
    const auto replaceRequest = [](Owner& o) {
        TKvo509Req req(o.request.data(), static_cast<unsigned>(o.request.size()));
        return o.ctx->addRequest(&req, true);
    };
    const struct
    {
        const char* name;
        std::function<void(Owner&)> route;
    } routes[] = {
        {"request replaced through its object once its key is in force",
         [&](Owner& o) {
             ASSERT_EQ(0u, o.ctx->actualizeDefNewKeys(0x20000));
             ASSERT_EQ(0u, replaceRequest(o));
         }},
        {"request replaced through its object after the viewer deleted its key",
         [&](Owner& o) {
             TCPrivateKey* key = o.ctx->newSignKey();
             o.ctx->checkPKeyDeletion(key);
             o.ctx->list(KVO_LIST_NEW_KEYS)->deleteBuff(key);
             ASSERT_EQ(0u, replaceRequest(o));
         }},
        {"request replaced within a change that is kept",
         [&](Owner& o) {
             TCContainerUndo change(*o.ctx);
             ASSERT_EQ(0u, o.ctx->actualizeDefNewKeys(0x20000));
             ASSERT_EQ(0u, replaceRequest(o));
             change.commit();
         }},
        {"request deleted through its list",
         [](Owner& o) { o.ctx->list(KVO_LIST_REQUESTS)->deleteBuff(o.ctx->getSelfReqBuff()); }},
        {"own certificate deleted through its list",
         [](Owner& o) { o.ctx->list(KVO_LIST_CERTS)->deleteBuff(o.ctx->getSelfActCrtBuff()); }},
        {"root deleted through its list",
         [](Owner& o) { o.ctx->list(KVO_LIST_CERTS)->deleteBuff(o.ctx->getRootCrtBuff()); }},
        {"active key deleted through its list",
         [](Owner& o) { o.ctx->list(KVO_LIST_KEYS)->deleteBuff(o.ctx->actSignKey()); }},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.name);
        Owner o = makeOwner();
        ASSERT_NO_FATAL_FAILURE(r.route(o));
        TCBaseUserKeysContext& c = *o.ctx;
        const struct
        {
            const char* name;
            const TCSBaseBuff* item;
            uint8_t list;
        } held[] = {
            {"own request", c.getSelfReqBuff(), KVO_LIST_REQUESTS},
            {"own certificate", c.getSelfActCrtBuff(), KVO_LIST_CERTS},
            {"own new certificate", c.getSelfNewCrtBuff(), KVO_LIST_CERTS},
            {"root", c.getRootCrtBuff(), KVO_LIST_CERTS},
            {"active sign key", c.actSignKey(), KVO_LIST_KEYS},
            {"new sign key", c.newSignKey(), KVO_LIST_NEW_KEYS},
        };
        for (const auto& h : held) {
            if (h.item == nullptr) {
                continue;
            }
            EXPECT_GE(c.list(h.list)->indexOf(const_cast<TCSBaseBuff*>(h.item)), 0) << h.name << " was freed";
            const std::vector<uint8_t> bytes(h.item->buffPtr(), h.item->buffPtr() + h.item->getSize());
            EXPECT_FALSE(bytes.empty()) << h.name;
        }
    }
}

} // namespace

namespace {

std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A whole key change on a named container: every update bracket writes the file once, at its
// end (the file stays as it was inside the bracket), and the reopened container has the same
// keys in the same roles, its own certificate and the two newest former key-agreement keys.
TEST_F(ContainerLife, ScriptedKeyChangeSavesPerBracketAndReopens)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("owner.nctx");
    // The container is opened as a user opens it: the password that opened it is the one every
    // later save uses.
    ASSERT_EQ(0u, newContainer()->save(path.c_str(), "пароль"));
    auto ctx = std::make_unique<TCBaseUserKeysContext>();
    ASSERT_EQ(0u, ctx->load(path.c_str(), "пароль"));
    std::vector<char> saved = fileBytes(path);

    // Runs the steps inside one bracket and checks the file is written at its end only.
    auto bracket = [&](const char* name, const std::function<void()>& steps) {
        SCOPED_TRACE(name);
        ctx->beginUpdate();
        steps();
        EXPECT_EQ(saved, fileBytes(path)) << "written inside the bracket";
        EXPECT_TRUE(ctx->modified());
        ASSERT_EQ(0u, ctx->endUpdate(false));
        EXPECT_FALSE(ctx->modified());
        const std::vector<char> now = fileBytes(path);
        EXPECT_NE(saved, now) << "not written at the end of the bracket";
        saved = now;
    };

    std::vector<unsigned char> signId;
    bracket("new keys and their request", [&] {
        ASSERT_EQ(0u, ctx->generateNewSignKeys(nullptr, nullptr));
        ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
        ctx->fitEncodeKeyID(nullptr, nullptr);
        signId = idBytes(ctx->newSignKey());
        const auto req = requestFor(idOf(signId));
        ASSERT_EQ(0u, ctx->addRequest(req.data(), static_cast<int>(req.size()), 3, false));
    });
    bracket("certificate and actualize", [&] {
        const auto cert = certFor(idOf(signId));
        ASSERT_EQ(0u, ctx->addCertificate(cert.data(), static_cast<int>(cert.size())));
        ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0));
    });
    std::vector<std::vector<unsigned char>> former;
    for (const char* change :
         {"first key-agreement change", "second key-agreement change", "third key-agreement change"}) {
        bracket(change, [&] {
            former.push_back(idBytes(ctx->actEncodeKey()));
            ASSERT_EQ(0u, ctx->generateNewEncodeKeys(nullptr, nullptr, false));
            ASSERT_EQ(0u, ctx->actualizeDefNewKeys(0x10000));
        });
    }
    const auto activeKA = idBytes(ctx->actEncodeKey());

    TCBaseUserKeysContext back;
    ASSERT_EQ(0u, back.load(path.c_str(), "пароль"));
    EXPECT_EQ(signId, idBytes(back.actSignKey()));
    EXPECT_EQ(activeKA, idBytes(back.actEncodeKey()));
    EXPECT_EQ(nullptr, back.newSignKey());
    EXPECT_EQ(nullptr, back.newEncodeKey());
    ASSERT_NE(nullptr, back.getSelfActCrtBuff());
    EXPECT_EQ(0, back.getSelfActCrtBuff()->getID()->compare(idOf(signId)));
    EXPECT_EQ(nullptr, back.getSelfReqBuff());
    EXPECT_EQ(0, back.list(3)->getCount());
    ASSERT_EQ(2, back.list(7)->getCount());
    EXPECT_EQ(former[2], idBytes(back.list(7)->asPrivateKey(0)));
    EXPECT_EQ(former[1], idBytes(back.list(7)->asPrivateKey(1)));
    EXPECT_EQ(ctx->header().uid(), back.header().uid());
}

} // namespace

// The registration-service client of a key container against the tests' issuing service: requests
// sent, issued certificates fetched with their CA and stored root first, roots the container does
// not know refused unless approved, the import's statuses, a key change's signed request and the
// blocking request.
#include <app/ra/TKvoCspHTTPClient.h>

#include <baselib/TCStringList.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/journal_recorder.h>

#include "harness/ra_standin.h"
#include "harness/test_pki.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using kstest::derOf;
using kstest::pendingIds;
using kstest::RaReply;
using kstest::RaRequest;
using kstest::RaStandIn;

// An owner whose container holds the PKCS#10 request of its first keys.
std::unique_ptr<TKvo509Csp> ownerWithRequest(const char* cn, bool keyAgreementPars = false)
{
    // The failed-generation check is an EXPECT because a function that returns a value cannot use
    // ASSERT; the owner is handed back even then, and the caller's own checks have to catch the
    // missing request.
    auto owner = kstest::newContext(keyAgreementPars);
    TKvo509Req req;
    EXPECT_EQ(0, req.generate(owner.get(), kstest::nameOf(cn), nullptr, false));
    return owner;
}

// Turns the hex text that pendingIds() gives into the byte identifier that sendRequestByKeyId()
// and findCert() take. Text that is not hex fails the test but still yields an identifier.
TCIdentifier idOf(const std::string& hex)
{
    TCASN1OctetString bytes;
    EXPECT_TRUE(bytes.fromHex(TCString(hex.c_str())));
    return TCIdentifier(bytes);
}

// The index of the first journal line holding the text, or -1.
int lineOf(const testsupport::JournalRecorder& journal, const std::string& text)
{
    // The position serves two purposes: comparing two results shows which event was journaled
    // first, and a result of -1 proves that a text was not written at all.
    const auto& lines = journal.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].second.find(text) != std::string::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Every test drives a real client over HTTP against service_, whose handler by default passes
// requests to issuing_, which certifies them under ca_. A test changes the service's behaviour by
// replacing that handler, then looks at three places: the container, the journal and the recorded
// requests.
class CspHttpClientTest : public ::testing::Test
{
protected:
    CspHttpClientTest() : ca_("Test CA"), issuing_(ca_), service_(issuing_.handler()) {}

    // The root is checked here because a constructor cannot use ASSERT. A fatal failure in SetUp
    // keeps the test body from running, so the tests may dereference ca_.root without checking it
    // again.
    void SetUp() override { ASSERT_NE(nullptr, ca_.root); }

    // A client of csp that approves every root it is asked about, counting the questions.
    std::unique_ptr<TKvoCspHTTPClient> approvingClient(TKvo509Csp* csp)
    {
        auto client = std::make_unique<TKvoCspHTTPClient>(csp, service_.address().c_str());
        // The callback captures the fixture, so the client must not outlive the test. Each root is
        // kept as DER bytes in asked_, which is never cleared; a test that runs several imports
        // has to compare its size before and after.
        client->setRootApproval([this](TKvo509& root) {
            asked_.push_back(derOf(root));
            return true;
        });
        return client;
    }

    // An owner whose first certificate the service issued and the client stored with the root.
    std::unique_ptr<TKvo509Csp> certifiedOwner(const char* cn)
    {
        // Runs one full exchange: send the request, then import the answer. The traffic stays in
        // service_.requests(), so a test that starts from here must remember the count first and
        // index its own requests from there. The approved root is in asked_ too.
        auto owner = ownerWithRequest(cn);
        auto client = approvingClient(owner.get());
        EXPECT_EQ(0u, client->sendContainerRequests(0));
        EXPECT_EQ(0u, client->importIssuedCertificates(kImportQueryStatus));
        EXPECT_NE(nullptr, owner->getSelfCrt());
        return owner;
    }

    // Renders the traffic in order of arrival as "mode:class", for example "getObject:2", so one
    // comparison checks which calls were made, how many and in what order.
    std::vector<std::string> modes() const
    {
        std::vector<std::string> m;
        for (const RaRequest& r : service_.requests()) {
            m.push_back(r.param("mode") + ":" + std::to_string(r.objClass()));
        }
        return m;
    }

    // The declaration order matters: members are built from top to bottom, issuing_ needs ca_ and
    // service_ needs the handler of issuing_. Destruction runs the other way, so the service goes
    // before the objects its handler uses.
    kstest::TestCa ca_;
    kstest::IssuingService issuing_;
    RaStandIn service_;
    std::vector<std::vector<std::uint8_t>> asked_;
};

TEST_F(CspHttpClientTest, ARequestIsSentAndItsCertificateAndCaAreFetchedAndStoredRootFirst)
{
    auto owner = ownerWithRequest("Owner");
    auto client = approvingClient(owner.get());
    // Both bits are expected for first keys: a signature request is waiting, and it is a plain
    // PKCS#10 one. After a key change the second bit is clear, as the key change test shows.
    EXPECT_EQ(kPendingSignRequest | kPendingSignPkcs10Only, client->pendingRequestKinds());
    testsupport::JournalRecorder journal;

    ASSERT_EQ(0u, client->sendContainerRequests(0));
    ASSERT_EQ(1u, service_.requests().size());
    std::vector<std::uint8_t> request(16384);
    // The size goes in as the capacity of the buffer and comes back as the length of the request.
    // The vector is then cut to that length, otherwise the comparison with the received body would
    // fail on the unused tail.
    unsigned size = static_cast<unsigned>(request.size());
    ASSERT_EQ(0u, owner->Kvo_GetX509Object(request.data(), &size, 1));
    request.resize(size);
    EXPECT_EQ(request, service_.requests()[0].body) << "the container's PKCS#10 request";
    EXPECT_TRUE(journal.has(
        0, "Запрос на сертификат ключей  ЭЦП, владелец \"Owner\", успешно отправлен на сервер \"" +
               service_.address() + "\"."));

    // The id has to be taken before the import, because an answered request leaves the container,
    // and it is the key under which issued() holds the certificate.
    const std::vector<std::string> ids = pendingIds(*owner);
    ASSERT_EQ(1u, ids.size());
    ASSERT_EQ(0u, client->importIssuedCertificates(kImportQueryStatus));
    // The four calls are the registration, the status query, the fetch of the certificate and a
    // second fetch for its issuer, which the container does not hold yet. The later test with a
    // known root shows the same exchange without the second fetch.
    EXPECT_EQ(
        (std::vector<std::string>{"regX509Object:3", "getObjectStatus:8", "getObject:2", "getObject:2"}),
        modes());

    ASSERT_NE(nullptr, owner->getSelfCrt());
    EXPECT_EQ(issuing_.issued().at(kstest::upperHex(ids[0])), derOf(*owner->getSelfCrt()));
    ASSERT_NE(nullptr, owner->getRootCACrt());
    EXPECT_EQ(derOf(*ca_.root), derOf(*owner->getRootCACrt()));
    ASSERT_EQ(1u, asked_.size()) << "the new root was put to the approval";
    EXPECT_EQ(derOf(*ca_.root), asked_[0]);
    EXPECT_TRUE(pendingIds(*owner).empty()) << "the answered request is gone";
    EXPECT_EQ(0u, client->pendingRequestKinds());

    // The two positions are compared to prove the order of storing. The root's line must be
    // checked on its own as well: if it were absent its index would be -1, and any certificate
    // line would count as later.
    const int rootLine = lineOf(journal, "Корнеовй сертификат, владелец: \"Test CA");
    const int certLine = lineOf(journal, "владелец: \"Owner\", успешно получен с сервера");
    EXPECT_GE(rootLine, 0);
    EXPECT_GT(certLine, rootLine) << "the issuer is stored before the certificate it issued";
    // The absent issuer is journaled under its own code although the import as a whole returned 0,
    // because the fetch that followed supplied it.
    EXPECT_TRUE(journal.has(0x80900006u, "В контейнере отсутсвует сертификат издателя сертификата, id:"));
}

TEST_F(CspHttpClientTest, ARootTheContainerDoesNotHoldIsRefusedUnlessApproved)
{
    // The service is not the owner's CA: it issues under a root of its own.
    kstest::TestCa planted("Test CA");
    // Both CAs carry the same name, so a check by name could not tell them apart. The assertions
    // below therefore compare DER bytes and key identifiers.
    ASSERT_NE(nullptr, planted.root);
    kstest::IssuingService hostile(planted);
    service_.setHandler(hostile.handler());
    auto owner = ownerWithRequest("Owner");
    ASSERT_TRUE(owner->addCertificate(ca_.root.get())) << "the owner holds its own CA's root";

    const struct
    {
        const char* name;
        bool withApproval;
    } rows[] = {{"no approval", false}, {"approval says no", true}};
    // Both rows work on the same owner. This is possible because a refused import leaves the
    // request in the container, so the second row can send it again and meet the same unknown
    // root.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TKvoCspHTTPClient client(owner.get(), service_.address().c_str());
        // Counting the questions separates the two refusals: without a callback the client decides
        // by itself and the count stays 0, with one it asks exactly once and obeys the answer.
        int asked = 0;
        if (row.withApproval) {
            client.setRootApproval([&asked](TKvo509&) {
                ++asked;
                return false;
            });
        }
        ASSERT_EQ(0u, client.sendContainerRequests(0));
        testsupport::JournalRecorder journal;
        EXPECT_EQ(0xC0800030u, client.importIssuedCertificates(kImportQueryStatus));
        EXPECT_EQ(row.withApproval ? 1 : 0, asked);
        EXPECT_TRUE(journal.has(0xC0800030u, "Корневой сертификат, владелец: \"Test CA"));
        // A refusal must leave the container as it was: no own certificate, the original root
        // still in place, the planted one absent under its key id, and the request still pending
        // so that a later import can succeed.
        EXPECT_EQ(nullptr, owner->getSelfCrt()) << "nothing the planted root vouches for is stored";
        ASSERT_NE(nullptr, owner->getRootCACrt());
        EXPECT_EQ(derOf(*ca_.root), derOf(*owner->getRootCACrt()));
        EXPECT_EQ(nullptr, owner->container()->findCert(TCIdentifier(planted.root->getKeyID())));
        EXPECT_EQ(1u, pendingIds(*owner).size()) << "the request waits for its own CA";
    }
}

TEST_F(CspHttpClientTest, ARootTheContainerHoldsIsUsedWithoutAsking)
{
    auto owner = ownerWithRequest("Owner");
    ASSERT_TRUE(owner->addCertificate(ca_.root.get()));
    TKvoCspHTTPClient client(owner.get(), service_.address().c_str());
    // The callback fails the test if it is called at all. Returning false also makes the import
    // fail, should the client ask about a root it already holds.
    client.setRootApproval([](TKvo509&) {
        ADD_FAILURE() << "a root the container holds needs no approval";
        return false;
    });
    ASSERT_EQ(0u, client.sendContainerRequests(0));
    // Without kImportQueryStatus the client goes straight to the fetch, so the recorded traffic
    // has no getObjectStatus; and because the issuer is already in the container, a single
    // getObject is enough.
    ASSERT_EQ(0u, client.importIssuedCertificates(0));
    EXPECT_NE(nullptr, owner->getSelfCrt());
    EXPECT_EQ((std::vector<std::string>{"regX509Object:3", "getObject:2"}), modes())
        << "no status query, no root fetch";
}

TEST_F(CspHttpClientTest, TheImportStopsAtAStatusOtherThanIssued)
{
    auto owner = ownerWithRequest("Owner");
    auto client = approvingClient(owner.get());
    ASSERT_EQ(0u, client->sendContainerRequests(0));
    // The status is changed only after the request has been sent, so the registration itself runs
    // normally. The text given here must come back word for word in the journal line checked
    // below.
    issuing_.setObjectStatus(0x1001, kstest::utf8(u8"на рассмотрении"));
    testsupport::JournalRecorder journal;
    EXPECT_EQ(0xC080002Au, client->importIssuedCertificates(kImportQueryStatus));
    EXPECT_TRUE(journal.has(0xC080002Au,
                            "владелец \"Owner\", имеет статус \"на рассмотрении\". Загрузка сертификата "
                            "будет пропущена."));
    // The list ends with the status query: a status other than issued stops the client before it
    // tries any fetch.
    EXPECT_EQ((std::vector<std::string>{"regX509Object:3", "getObjectStatus:8"}), modes());
    EXPECT_EQ(nullptr, owner->getSelfCrt());
}

TEST_F(CspHttpClientTest, AFailedFetchIsTheStatusOfTheImport)
{
    // Ending the loop at a failed fetch must not report the successful status query before it.
    auto owner = ownerWithRequest("Owner");
    auto client = approvingClient(owner.get());
    ASSERT_EQ(0u, client->sendContainerRequests(0));
    // Only getObject is spoiled, with a body too short to be a certificate; everything else goes
    // to the real service. The status query therefore succeeds with 0 just before the fetch fails,
    // and that 0 must not become the result of the import.
    service_.setHandler([this](const RaRequest& r) {
        if (r.param("mode") == "getObject") {
            RaReply bad;
            bad.body = {0x30, 0x82, 0x01};
            return bad;
        }
        return issuing_.answer(r);
    });
    EXPECT_EQ(0xC080000Du, client->importIssuedCertificates(kImportQueryStatus));
    EXPECT_EQ(nullptr, owner->getSelfCrt());
}

TEST_F(CspHttpClientTest, AFailedSecondStatusQueryKeepsTheFirstCertificate)
{
    auto owner = ownerWithRequest("Owner");
    auto other = ownerWithRequest("Other");
    ASSERT_NE(nullptr, other->getSelfReq());
    // The other owner's request is added to the same container so that one import has two requests
    // to work through. Each is then sent by its own key id.
    ASSERT_TRUE(owner->addRequest(other->getSelfReq(), false));
    const std::vector<std::string> ids = pendingIds(*owner);
    ASSERT_EQ(2u, ids.size());
    auto client = approvingClient(owner.get());
    for (const std::string& id : ids) {
        ASSERT_EQ(0u, client->sendRequestByKeyId(idOf(id).get()));
    }
    // The counter is atomic so that the count stays right even if the service runs the handler on
    // a thread other than the test's.
    std::atomic<int> queries{0};
    service_.setHandler([this, &queries](const RaRequest& r) {
        // The mode is tested first, so && counts status queries only and fetches do not move the
        // counter. The first query is answered normally, the second with 500.
        if (r.param("mode") == "getObjectStatus" && ++queries == 2) {
            RaReply failure;
            failure.code = 500;
            failure.reason = "Internal Server Error";
            return failure;
        }
        return issuing_.answer(r);
    });
    // The HTTP code travels in the low bits of the status: 0x1F4 is 500. The import reports this
    // failure although the first request was completed, and what it stored before the failure is
    // not rolled back.
    EXPECT_EQ(0xC0C001F4u, client->importIssuedCertificates(kImportQueryStatus));
    EXPECT_NE(nullptr, owner->container()->findCert(idOf(ids[0]))) << "the first request's certificate stays";
    EXPECT_EQ(nullptr, owner->container()->findCert(idOf(ids[1])));
}

// The service answers a fetch with a certificate that is not the one asked for: another owner's
// certificate for the owner's request (same CA), one of the owner's signature key carrying another
// owner's key-agreement key, the owner's own signature certificate for its key-agreement request,
// another CA's root for the issuer. Nothing of the answer is stored, the import fails saying why
// and the request still waits.
TEST_F(CspHttpClientTest, ACertificateThatIsNotTheOneAskedForIsNotStored)
{
    // Each value picks one wrong answer for getObject. The first three replace the certificate
    // fetched for the pending request; kOtherRoot leaves that one genuine and replaces the issuer
    // fetched after it.
    enum Swap { kOtherOwner, kOtherAgreementKey, kOwnSignatureForAgreement, kOtherRoot };
    const struct
    {
        const char* name;
        Swap swap;
        const char* journalText;
    } rows[] = {
        {"another owner's certificate", kOtherOwner, "Сертификат владельца \"Other\", полученный с сервера"},
        {"another owner's key-agreement key beside the own key", kOtherAgreementKey,
         "Сертификат владельца \"Owner\", полученный с сервера"},
        {"the signature certificate for the key-agreement request", kOwnSignatureForAgreement,
         "Сертификат владельца \"Owner\", полученный с сервера"},
        {"another CA's root as the issuer", kOtherRoot, "не является запрошенным сертификатом с id:"},
    };
    kstest::TestCa planted("Test CA");
    ASSERT_NE(nullptr, planted.root);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The handler of the previous row is still installed and would keep swapping answers, so
        // the genuine one is put back before this row creates and sends its requests.
        service_.setHandler(issuing_.handler());
        std::unique_ptr<TKvo509Csp> owner;
        std::vector<std::uint8_t> answer;
        // Here the owner must already have a signature certificate, which serves as the wrong
        // answer. The new key-agreement keys then produce the only pending request, since the
        // first one was answered in certifiedOwner().
        if (row.swap == kOwnSignatureForAgreement) {
            owner = certifiedOwner("Owner");
            std::vector<std::uint8_t> request(16384);
            unsigned size = static_cast<unsigned>(request.size());
            ASSERT_EQ(0u, owner->addEncodeKeys(request.data(), &size, nullptr));
            answer = derOf(*owner->getSelfCrt());
        } else {
            owner = ownerWithRequest("Owner", row.swap == kOtherAgreementKey);
        }
        auto client = approvingClient(owner.get());
        ASSERT_EQ(0u, client->sendContainerRequests(0));
        const std::vector<std::string> pending = pendingIds(*owner);
        ASSERT_EQ(1u, pending.size());
        const std::string askedId = kstest::upperHex(pending[0]);
        // By default the swap hits the fetch made under the id of the pending request. The root
        // row changes it to the key id of the genuine root, the id under which the issuer is
        // fetched.
        std::string swappedId = askedId;
        if (row.swap == kOtherOwner) {
            auto other = ownerWithRequest("Other");
            ASSERT_EQ(0u, approvingClient(other.get())->sendContainerRequests(0));
            // Sending alone is enough for the service to hold the certificate. Without that step
            // at() would throw, as issued() would have no entry for the other owner's id.
            answer = issuing_.issued().at(kstest::upperHex(pendingIds(*other).at(0)));
        } else if (row.swap == kOtherAgreementKey) {
            // The owner's certificate as the CA issues it, its key-agreement key then replaced by
            // another owner's and signed again.
            auto other = ownerWithRequest("Other", true);
            // The extension is only pointed to and belongs to the other owner's request, so that
            // owner has to stay alive until the extension has been added to the forged
            // certificate.
            const x509v3ext* foreign = other->getSelfReq()->extensions()->byNid(KVO_NID_ENCODE_key);
            ASSERT_NE(nullptr, foreign);
            std::unique_ptr<TKvo509> forged = ca_.issue(derOf(*owner->getSelfReq()), 3);
            ASSERT_NE(nullptr, forged);
            ASSERT_NE(nullptr, forged->getDHPubKey()) << "the owner's key-agreement key is certified";
            forged->addV3ext(*foreign, true);
            const long now = static_cast<long>(std::time(nullptr));
            // Signing comes after the extension is replaced, because a signature made earlier
            // would not cover the new content. The client then meets a certificate properly signed
            // by the right CA, valid from an hour ago until a day ahead, and has to notice the
            // foreign key itself.
            ASSERT_EQ(0u, ca_.csp->produceCertificate(forged.get(), now - 3600, now + 86400));
            answer = derOf(*forged);
        } else if (row.swap == kOtherRoot) {
            answer = derOf(*planted.root);
            swappedId = kstest::upperHex(ca_.root->getKeyIDStr().c_str());
        }
        // The id and the answer are captured by value because the handler stays in the service
        // after this iteration has ended. Only a getObject for the chosen id is swapped; status
        // queries and other fetches stay genuine.
        service_.setHandler([this, swappedId, answer](const RaRequest& r) {
            if (r.param("mode") == "getObject" && kstest::upperHex(r.param("id")) == swappedId) {
                RaReply swapped;
                swapped.body = answer;
                return swapped;
            }
            return issuing_.answer(r);
        });
        // Counts are compared instead of expecting zero: the certified owner already holds
        // certificates, and asked_ keeps the roots approved in earlier steps and rows.
        const int certsBefore = owner->container()->list(KVO_LIST_CERTS)->getCount();
        const std::size_t askedBefore = asked_.size();
        testsupport::JournalRecorder journal;
        // All four swaps end in the same status, so it is the journal text of the row that shows
        // which check refused the answer.
        EXPECT_EQ(0xC080004Bu, client->importIssuedCertificates(kImportQueryStatus));
        EXPECT_TRUE(journal.has(0xC080004Bu, row.journalText))
            << (journal.lines().empty() ? std::string() : journal.lines().back().second);
        EXPECT_EQ(-1, lineOf(journal, "успешно получен")) << journal.lines().back().second;
        EXPECT_EQ(certsBefore, owner->container()->list(KVO_LIST_CERTS)->getCount()) << "nothing stored";
        EXPECT_EQ(askedBefore, asked_.size()) << "no root was put to the approval";
        EXPECT_EQ(pending, pendingIds(*owner)) << "the request still waits";
    }
}

TEST_F(CspHttpClientTest, MissingRequestsAreNamed)
{
    auto owner = ownerWithRequest("Owner");
    TKvoCspHTTPClient client(owner.get(), service_.address().c_str());
    testsupport::JournalRecorder journal;
    TCASN1OctetString unknown;
    ASSERT_TRUE(unknown.fromHex(TCString("0102030405060708")));
    EXPECT_EQ(0xC0800007u, client.sendRequestByKeyId(unknown));
    EXPECT_TRUE(journal.has(0xC0800007u,
                            "В текущем контейнере отсутствует требуемый запрос на сертификат c id "
                            "ключа:0102030405060708!"));
    // kRequireRequest turns the absence of a matching request into an error. The same call without
    // it returns 0, and neither reaches the service.
    EXPECT_EQ(0xC0800007u, client.sendRequestsOfKind(kPendingKARequest | kRequireRequest));
    EXPECT_TRUE(journal.has(0xC0800007u,
                            "В текущем контейнере отсутствует требуемый запрос на сертификат ключа связи!"));
    EXPECT_EQ(0u, client.sendRequestsOfKind(kPendingKARequest)) << "not asked to require it";
    EXPECT_TRUE(service_.requests().empty());

    // A client without a container has nothing pending, and its operations return the status for a
    // missing request instead of touching the null owner.
    TKvoCspHTTPClient empty(nullptr);
    EXPECT_EQ(0u, empty.pendingRequestKinds());
    EXPECT_EQ(0xC0800007u, empty.sendContainerRequests(0));
    EXPECT_EQ(0xC0800007u, empty.importIssuedCertificates(0));
    EXPECT_EQ(0xC0800007u, empty.lockCertificate(nullptr, 1, 0));
}

TEST_F(CspHttpClientTest, AKeyChangeSendsTheSignedRequestAndFetchesTheNextCertificate)
{
    auto owner = certifiedOwner("Owner");
    // The first certificate is kept as bytes, since getSelfCrt() is expected to give a different
    // one once the next keys are in service.
    const std::vector<std::uint8_t> firstCert = derOf(*owner->getSelfCrt());
    ASSERT_EQ(0u, owner->Kvo_ChangeDefaultKeys(nullptr, nullptr, 1));
    auto client = approvingClient(owner.get());
    // The result is masked to the two signature bits: the request bit must be set and the PKCS#10
    // one clear, whatever other kinds are reported.
    EXPECT_EQ(kPendingSignRequest,
              client->pendingRequestKinds() & (kPendingSignRequest | kPendingSignPkcs10Only))
        << "the next keys' request is signed with the active key";
    // The exchange in certifiedOwner() has already been recorded, so the request of the key change
    // is the one at this index. It is registered with class 8, while a first request goes out with
    // class 3.
    const std::size_t before = service_.requests().size();
    ASSERT_EQ(0u, client->sendContainerRequests(0));
    ASSERT_GT(service_.requests().size(), before);
    EXPECT_EQ(8, service_.requests()[before].objClass());
    const std::vector<std::string> ids = pendingIds(*owner);
    ASSERT_EQ(1u, ids.size());
    ASSERT_EQ(0u, client->importIssuedCertificates(kImportQueryStatus));
    // A certificate valid from now puts the next keys into service at once.
    ASSERT_NE(nullptr, owner->getSelfCrt());
    EXPECT_NE(firstCert, derOf(*owner->getSelfCrt()));
    EXPECT_EQ(issuing_.issued().at(kstest::upperHex(ids[0])), derOf(*owner->getSelfCrt()));
}

TEST_F(CspHttpClientTest, ABlockingRequestIsSignedByTheOwnerAndSent)
{
    auto owner = certifiedOwner("Owner");
    TKvo509* own = owner->getSelfCrt();
    const std::size_t before = service_.requests().size();
    TKvoCspHTTPClient client(owner.get(), service_.address().c_str());
    testsupport::JournalRecorder journal;
    TKvoRevReq copy;
    // One call builds the request, signs it, sends it and fills the copy. The checks below decode
    // the body that the service received and compare it with that copy, so both must be the same
    // signed request.
    ASSERT_EQ(0u, client.makeRevocationRequest(&copy, nullptr, 1, static_cast<long>(std::time(nullptr)), 0));
    ASSERT_EQ(before + 1, service_.requests().size());
    const RaRequest sent = service_.requests()[before];
    EXPECT_EQ("regX509Object", sent.param("mode"));
    EXPECT_EQ(9, sent.objClass());
    TKvoRevReq received;
    std::vector<std::uint8_t> body = sent.body;
    // d2i() returns the position after what it has read, so getting the start of the body back
    // would mean that nothing was decoded.
    ASSERT_NE(body.data(), received.d2i(body.data(), static_cast<int>(body.size())));
    // The serial number ties the request to the certificate to be blocked, and the signature is
    // checked against that same certificate.
    EXPECT_EQ(own->getSerialStr(), received.getSerial().toHex());
    EXPECT_EQ(0, received.x509verify(own)) << "signed with the owner's active key";
    EXPECT_EQ(derOf(received), derOf(copy));
    EXPECT_STREQ("Owner", copy.commonName().c_str());
    EXPECT_TRUE(
        journal.has(0x40800014u, "Удостоверен запрос на отмену сертификата ключей владельца \"Owner\""));

    // Having a request is not enough: without a certificate in force there is nothing to block,
    // and the journal names the owner concerned.
    auto uncertified = ownerWithRequest("Nobody");
    TKvoCspHTTPClient none(uncertified.get(), service_.address().c_str());
    EXPECT_EQ(0xC0800019u, none.lockCertificate(nullptr, 1, 0));
    EXPECT_TRUE(journal.has(0xC0800019u,
                            "В контейнере ключей владельца \"Nobody\" отсутствует действующий сертификат!"));
}

} // namespace

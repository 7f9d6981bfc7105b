// A CRL shared between threads: its first-use caches (issuer key ID, CRL number, base CRL number,
// issuer name, delta distribution points) are filled once, whichever thread asks first, and every
// thread reads the one value while the others ask at the same moment.
#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <testsupport/crl_gen.h>

namespace {

constexpr int kThreads = 8;
// Each thread asks a few times in a row, so that its reads overlap the fills of those behind it.
constexpr int kAsks = 8;
#if defined(__SANITIZE_THREAD__)
constexpr int kObjects = 60; // the thread sanitizer sees a race on the first meeting
#else
constexpr int kObjects = 300;
#endif

/// What each fresh CRL of the run holds: every object its own values, so a value read from another
/// object's freed cache, or half written, does not pass.
struct Expected
{
    long number = 0;
    long baseNumber = 0;
    std::string keyIdHex;
    std::string issuerCN;
    std::string http;
    std::string ldap;
};

Expected expectedOf(int i)
{
    Expected e;
    e.number = 0x01020304L + 977L * i;
    e.baseNumber = i % 2 == 0 ? 0 : 0x00A0B0C0L + 31L * i;
    static const char kHex[] = "0123456789ABCDEF";
    for (int k = 0; k < 20; ++k) {
        const int b = (i * 37 + k * 11 + 1) & 0xFF;
        e.keyIdHex += kHex[b >> 4];
        e.keyIdHex += kHex[b & 0xF];
    }
    e.issuerCN = "Issuer " + std::to_string(i);
    e.http = "http://crl.example/" + std::to_string(i) + "/delta.crl";
    e.ldap = "ldap://dir.example/cn=Issuer%20" + std::to_string(i) + "?certificateRevocationList";
    return e;
}

/// A fresh object holding the CRL of row i; nothing of it has been asked yet.
std::unique_ptr<TKvoCrl> freshCrl(int i)
{
    const Expected e = expectedOf(i);
    testsupport::CrlGenParams p;
    for (std::size_t k = 0; k < e.keyIdHex.size(); k += 2) {
        p.issuerKeyId.push_back(static_cast<std::uint8_t>(std::stoi(e.keyIdHex.substr(k, 2), nullptr, 16)));
    }
    p.issuerCN = e.issuerCN;
    p.crlNumber = e.number;
    p.baseCrlNumber = e.baseNumber;
    const std::vector<std::uint8_t> der = testsupport::makeCrlDer(p, {});
    const unsigned char* q = der.data();
    X509_CRL* x = d2i_X509_CRL(nullptr, &q, static_cast<long>(der.size()));
    if (x == nullptr) {
        return nullptr;
    }
    {
        const std::string value = "URI:" + e.http + ",URI:" + e.ldap;
        X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, nullptr, NID_freshest_crl, value.c_str());
        if (ext == nullptr || X509_CRL_add_ext(x, ext, -1) != 1) {
            X509_EXTENSION_free(ext);
            X509_CRL_free(x);
            return nullptr;
        }
        X509_EXTENSION_free(ext);
    }
    auto crl = std::make_unique<TKvoCrl>();
    crl->set(x);
    return crl;
}

using Ask = std::function<bool(TKvoCrl&, const Expected&)>;

/// kThreads threads released together on each of kObjects fresh CRLs, each asking kAsks times; the
/// number of answers that were not the object's own value.
int wrongAnswers(const Ask& ask)
{
    std::vector<std::unique_ptr<TKvoCrl>> crls;
    std::vector<Expected> expected;
    for (int i = 0; i < kObjects; ++i) {
        crls.push_back(freshCrl(i));
        expected.push_back(expectedOf(i));
        if (crls.back() == nullptr) {
            ADD_FAILURE() << "CRL " << i << " not made";
            return -1;
        }
    }
    std::atomic<int> wrong{0};
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kObjects; ++i) {
                start.arrive_and_wait();
                for (int k = 0; k < kAsks; ++k) {
                    if (!ask(*crls[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])) {
                        wrong.fetch_add(1, std::memory_order_relaxed);
                    }
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    return wrong.load();
}

} // namespace

TEST(CrlThreads, FreshCrlsMadeForTheRunAnswerTheirOwnValues)
{
    // One thread: the fixture itself holds what the threaded rows expect.
    for (int i : {0, 1}) {
        const auto crl = freshCrl(i);
        ASSERT_NE(crl, nullptr);
        const Expected e = expectedOf(i);
        EXPECT_EQ(crl->longNumber(), e.number);
        EXPECT_EQ(crl->isDelta(), e.baseNumber != 0);
        EXPECT_EQ(crl->getBaseCrlNumber().getLong(), e.baseNumber);
        EXPECT_EQ(crl->getIssuerKeyIDRef().toHex(false), e.keyIdHex.c_str());
        EXPECT_EQ(crl->getSubject()->commonName(), e.issuerCN.c_str());
        EXPECT_EQ(crl->getHttpDCDP(), e.http.c_str());
        EXPECT_EQ(crl->getLdapDCDP(), e.ldap.c_str());
    }
}

struct AskRow
{
    const char* name;
    Ask ask;
};

void PrintTo(const AskRow& row, std::ostream* os)
{
    *os << row.name;
}

class CrlThreadsAsk : public testing::TestWithParam<AskRow>
{
};

TEST_P(CrlThreadsAsk, ThreadsAskingFreshCrlsAtOnceReadTheirOwnValue)
{
    EXPECT_EQ(wrongAnswers(GetParam().ask), 0);
}

// Half the threads fill, half copy the object meanwhile: a copy takes the caches as they are,
// never half made.
bool fillOrCopy(TKvoCrl& c, const Expected& e)
{
    static std::atomic<unsigned> turn{0};
    if (turn.fetch_add(1, std::memory_order_relaxed) % 2 == 0) {
        return c.longNumber() == e.number && c.getIssuerKeyIDRef().toHex(false) == e.keyIdHex.c_str();
    }
    TKvoCrl copy(c);
    return copy.longNumber() == e.number && copy.getIssuerKeyIDRef().toHex(false) == e.keyIdHex.c_str();
}

INSTANTIATE_TEST_SUITE_P(
    Caches, CrlThreadsAsk,
    testing::Values(
        AskRow{"IssuerKeyID",
               [](TKvoCrl& c, const Expected& e) {
                   return c.getIssuerKeyIDRef().toHex(false) == e.keyIdHex.c_str();
               }},
        AskRow{"CrlNumber", [](TKvoCrl& c, const Expected& e) { return c.longNumber() == e.number; }},
        AskRow{"AbsoluteNumber", [](TKvoCrl& c, const Expected& e) { return c.absCrlNumber() == e.number; }},
        AskRow{"BaseCrlNumber",
               [](TKvoCrl& c, const Expected& e) { return c.getBaseCrlNumber().getLong() == e.baseNumber; }},
        AskRow{
            "IssuerName",
            [](TKvoCrl& c, const Expected& e) { return c.getSubject()->commonName() == e.issuerCN.c_str(); }},
        AskRow{"DeltaPoints",
               [](TKvoCrl& c, const Expected& e) {
                   return c.getLdapDCDP() == e.ldap.c_str() && c.getHttpDCDP() == e.http.c_str();
               }},
        AskRow{"CopyBesideTheFill", fillOrCopy}),
    [](const testing::TestParamInfo<AskRow>& info) { return std::string(info.param.name); });

// CRLs edited and prepared here: numbering of base and delta lists, the extensions a new issue
// carries, hold and release, the state of a serial across a base and its delta, pairings that would
// loop or dangle, the next update removed, and files written and read back (also by openssl).
#include <pkicore/objects/crl/TKvoCrl.h>

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

namespace {

constexpr long kJan1 = 1735689600L; // 2025-01-01 00:00:00 UTC

TCASN1Integer serialOf(const char* hex)
{
    TCASN1Integer i;
    EXPECT_TRUE(i.fromHex(hex));
    return i;
}

TKvo509Rev entry(const char* serial, int reason, long date)
{
    TKvo509Rev rev(serialOf(serial), TCASN1Time(date));
    rev.setReason(reason);
    return rev;
}

bool hasExt(X509_CRL* crl, int nid, int* critical = nullptr)
{
    const int i = X509_CRL_get_ext_by_NID(crl, nid, -1);
    if (i >= 0 && critical != nullptr) {
        *critical = X509_EXTENSION_get_critical(X509_CRL_get_ext(crl, i));
    }
    return i >= 0;
}

// Signs the list with the fixture CA's key (a list without signature has no encoding).
void signWithFixtureKey(TKvoCrl& crl)
{
    std::FILE* f = std::fopen((std::string(KVO_TEST_DATA) + "/crl/ca_key.pem").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(key, nullptr);
    EXPECT_GT(X509_CRL_sign(crl.get(false), key, EVP_sha256()), 0);
    EVP_PKEY_free(key);
}

// The list signed and decoded again from its encoding: what a file or a peer would see.
X509_CRL* reread(TKvoCrl& crl)
{
    signWithFixtureKey(crl);
    unsigned char* der = nullptr;
    const int n = i2d_X509_CRL(crl.get(false), &der);
    const unsigned char* p = der;
    X509_CRL* back = n > 0 ? d2i_X509_CRL(nullptr, &p, n) : nullptr;
    OPENSSL_free(der);
    return back;
}

} // namespace

TEST(CrlNumbering, BaseAndDeltaNumbers)
{
    TKvo509 issuer;
    TKvoCrl base;
    ASSERT_EQ(base.createCrl(&issuer, kJan1, 0), 0);
    EXPECT_EQ(base.longNumber(), 1);
    EXPECT_TRUE(base.modified());
    ASSERT_EQ(base.createCrl(&issuer, kJan1, 0), 0);
    EXPECT_EQ(base.longNumber(), 2);

    // With an attached delta numbered 7 the base's next number is 8, which the delta then names.
    TKvoCrl delta;
    delta.setBaseCrlNumber(1L);
    ASSERT_EQ(delta.createCrl(&issuer, kJan1, 0), 0);
    ASSERT_EQ(delta.longNumber(), 2);
    delta.crlNumber().setLong(7);
    ASSERT_TRUE(base.assignDeltaCrl(&delta));
    EXPECT_EQ(delta.getBaseCrlNumber().getLong(), 2);
    EXPECT_EQ(base.getPrevCrlNumber(), 7);
    EXPECT_EQ(base.absCrlNumber(), 7);
    ASSERT_EQ(base.createCrl(&issuer, kJan1, 0), 0);
    EXPECT_EQ(base.longNumber(), 8);
    EXPECT_EQ(delta.getBaseCrlNumber().getLong(), 8);

    // A delta whose base is 8 and whose own number is 3 becomes 9 with a critical indicator of 8.
    TKvoCrl d2;
    d2.setBaseCrlNumber(8L);
    d2.crlNumber().setLong(3);
    d2.setHttpDCDP("http://example.test/delta.crl");
    ASSERT_EQ(d2.createCrl(&issuer, kJan1, 0), 0);
    EXPECT_EQ(d2.longNumber(), 9);
    X509_CRL* back = reread(d2);
    ASSERT_NE(back, nullptr);
    int critical = 0;
    ASSERT_TRUE(hasExt(back, NID_delta_crl, &critical));
    EXPECT_EQ(critical, 1);
    ASN1_INTEGER* indicator =
        static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(back, NID_delta_crl, nullptr, nullptr));
    EXPECT_EQ(ASN1_INTEGER_get(indicator), 8);
    ASN1_INTEGER_free(indicator);
    EXPECT_FALSE(hasExt(back, NID_freshest_crl));
    X509_CRL_free(back);
    EXPECT_EQ(d2.crlCapt(true), "Дельта-СОС");
    EXPECT_EQ(d2.crlCapt(false), "дельта-СОС");
}

TEST(CrlNumbering, NumberingContinuesAcrossClean)
{
    TKvo509 issuer;
    TKvoCrl crl;
    crl.addRev(entry("01", 1, kJan1));
    ASSERT_EQ(crl.createCrl(&issuer, kJan1, 0), 0);
    crl.clean();
    EXPECT_EQ(crl.numRev(), 0);
    EXPECT_FALSE(crl.modified());
    ASSERT_EQ(crl.createCrl(&issuer, kJan1, 0), 0);
    EXPECT_EQ(crl.longNumber(), 2);
}

TEST(CrlIssue, PreparedListCarriesTimesNumberAndPoints)
{
    TKvo509 issuer;
    TKvoCrl crl;
    crl.setHttpDCDP("http://example.test/delta.crl");
    crl.setLdapDCDP("ldap://ldap.example.test/cn=delta?deltaRevocationList");
    const long next = static_cast<long>(std::time(nullptr)) + 3600;
    ASSERT_EQ(crl.createCrl(&issuer, kJan1, next), 0);
    X509_CRL* back = reread(crl);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(hasExt(back, NID_crl_number));
    int critical = 1;
    ASSERT_TRUE(hasExt(back, NID_freshest_crl, &critical));
    EXPECT_EQ(critical, 0);
    // An issuer without a subject key identifier: no authority key identifier, no key ID.
    EXPECT_FALSE(hasExt(back, NID_authority_key_identifier));
    X509_CRL_free(back);
    EXPECT_TRUE(crl.getIssuerKeyIDRef().empty());
    EXPECT_EQ(crl.autoFileName(""), ".crl");
    EXPECT_EQ(crl.getLastUpdate().toTime_t(false), kJan1);
    EXPECT_EQ(crl.getNextUpdateTime(false), next);
    EXPECT_TRUE(crl.isActual(0, false));
    EXPECT_TRUE(crl.isSoonOrExpired(7200));
    EXPECT_FALSE(crl.isSoonOrExpired(0));

    // The points read back from the extension of a list that only has the extension.
    TKvoCrl copy;
    X509_CRL* dup = crl.get(true);
    copy.set(dup);
    EXPECT_EQ(copy.getHttpDCDP(), "http://example.test/delta.crl");
    EXPECT_EQ(copy.getLdapDCDP(), "ldap://ldap.example.test/cn=delta?deltaRevocationList");

    // Issuing again with next update 0 removes the field from the encoding.
    ASSERT_EQ(crl.createCrl(&issuer, kJan1, 0), 0);
    EXPECT_FALSE(crl.isOrdered());
    back = reread(crl);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(X509_CRL_get0_nextUpdate(back), nullptr);
    EXPECT_EQ(crl.numRev(), 0);
    X509_CRL_free(back);
    EXPECT_TRUE(crl.isActual(kJan1 * 2, true));
    EXPECT_FALSE(crl.isSoonOrExpired(1000000000));
}

TEST(CrlIssue, ClearingNextUpdateKeepsEverythingElse)
{
    TKvoCrl crl(TCString((std::string(KVO_TEST_DATA) + "/crl/gencrl.der").c_str()));
    ASSERT_TRUE(crl.isOrdered());
    crl.clearNextUpdate();
    EXPECT_FALSE(crl.isOrdered());
    X509_CRL* back = reread(crl);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(X509_CRL_get0_nextUpdate(back), nullptr);
    EXPECT_EQ(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(back)), 5);
    EXPECT_EQ(X509_CRL_get_ext_count(back), 2);
    EXPECT_EQ(ASN1_TIME_compare(X509_CRL_get0_lastUpdate(back), X509_CRL_get0_lastUpdate(crl.get(false))), 0);
    X509_CRL_free(back);
    EXPECT_EQ(crl.longNumber(), 7);
    TCString serial;
    EXPECT_EQ(crl.getSerialAt(serial, 4), "0102030405060708090A0B0C0D0E0F1011121314");
}

TEST(CrlEntries, HoldReleaseAndReasonRule)
{
    TKvoCrl crl;
    crl.setLastUpdate(TCASN1Time(kJan1));
    crl.addRev(entry("10", 6, kJan1));
    crl.addRev(entry("10", 8, kJan1 + 10));
    crl.addRev(entry("20", 1, kJan1 + 20));
    EXPECT_TRUE(crl.modified());
    int current = 0;
    EXPECT_TRUE(crl.isCompartibleReasons(serialOf("10"), 6, &current));
    EXPECT_EQ(current, 8);
    EXPECT_FALSE(crl.isCompartibleReasons(serialOf("10"), 8, nullptr));
    EXPECT_FALSE(crl.isCompartibleReasons(serialOf("20"), 6, &current));
    EXPECT_EQ(current, 1);
    EXPECT_TRUE(crl.isCompartibleReasons(serialOf("30"), 1, &current));
    EXPECT_EQ(current, -1);

    // An entry without reason counts as -1: anything but a release may follow.
    TKvo509Rev bare(serialOf("40"), TCASN1Time(kJan1));
    crl.addRev(bare);
    EXPECT_EQ(crl.getCurrentReason(serialOf("40"), nullptr), -1);
    EXPECT_TRUE(crl.isCompartibleReasons(serialOf("40"), 0, nullptr));
    EXPECT_FALSE(crl.isCompartibleReasons(serialOf("40"), 8, nullptr));

    // Release removes the last hold only, even when other entries follow it.
    crl.addRev(entry("10", 6, kJan1 + 30));
    crl.addRev(entry("50", 4, kJan1 + 40));
    crl.setModified(false);
    ASSERT_TRUE(crl.unhold(serialOf("10")));
    EXPECT_TRUE(crl.modified());
    EXPECT_EQ(crl.numRev(), 5);
    EXPECT_EQ(crl.getRevokedIndex(serialOf("10"), 6, -1), 0);
    EXPECT_EQ(crl.getCurrentReason(serialOf("10"), nullptr), 8);
    EXPECT_FALSE(crl.unhold(serialOf("20")));

    // The removal reaches the encoding, not only the in-memory list.
    X509_CRL* back = reread(crl);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(back)), 5);
    X509_CRL_free(back);

    TKvo509Rev found;
    ASSERT_TRUE(crl.findRevoked(serialOf("10"), found, 0));
    EXPECT_EQ(found.getReason(), 6);
    ASSERT_TRUE(crl.findRevoked(serialOf("10"), found, 8));
    EXPECT_EQ(found.getReason(), 8);
    EXPECT_FALSE(crl.findRevoked(serialOf("10"), found, 1));
    EXPECT_EQ(crl.getRevokedIndex(serialOf("10"), -1, 1), 0);
}

TEST(CrlEntries, ReasonRuleTable)
{
    // current reason, new reasons allowed (the rest refused)
    const struct
    {
        int current;
        std::vector<int> allowed;
    } rows[] = {
        {-1, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
        {0, {}},
        {1, {}},
        {2, {}},
        {3, {}},
        {4, {}},
        {5, {}},
        {9, {}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
        {6, {0, 1, 2, 3, 4, 5, 7, 8, 9}},
        {7, {0, 1, 2, 3, 4, 5, 6, 8, 9}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.current);
        for (int reason = 0; reason <= 9; ++reason) {
            bool expected = false;
            for (const int a : row.allowed) {
                expected = expected || a == reason;
            }
            EXPECT_EQ(isCompartibleCrlReasons(reason, row.current), expected) << "new " << reason;
        }
    }
}

TEST(CrlDelta, StateOfASerialAcrossBaseAndDelta)
{
    TKvoCrl base;
    base.crlNumber().setLong(4);
    base.addRev(entry("10", 6, kJan1));
    base.addRev(entry("20", 1, kJan1));
    TKvoCrl delta;
    delta.setLastUpdate(TCASN1Time(kJan1));
    delta.crlNumber().setLong(5);
    delta.addRev(entry("10", 8, kJan1 + 100));
    delta.addRev(entry("30", 6, kJan1 + 100));
    ASSERT_TRUE(base.assignDeltaCrl(&delta));
    EXPECT_TRUE(delta.isDelta());
    EXPECT_EQ(delta.getBaseCrlNumber().getLong(), 4);

    EXPECT_EQ(base.getCurrentReason(serialOf("10"), nullptr), 8);
    EXPECT_EQ(base.getLastReasonOld(serialOf("10"), nullptr), 6);
    EXPECT_EQ(base.getCurrentReason(serialOf("20"), nullptr), 1);
    EXPECT_EQ(base.getCurrentReason(serialOf("30"), nullptr), 6);
    EXPECT_TRUE(base.haseActualDelta());
    EXPECT_EQ(base.totalRev(), 4);
    TCString s;
    EXPECT_EQ(base.getSerialAt(s, 3), "30");
    EXPECT_EQ(base.absCrlNumber(), 5);
    EXPECT_EQ(base.deltaLongNumber(), 5);

    // A delta that is not newer is left out of the count, but at() still reaches it.
    delta.crlNumber().setLong(4);
    EXPECT_FALSE(base.haseActualDelta());
    EXPECT_EQ(base.totalRev(), 2);
    EXPECT_NE(base.at(3), nullptr);

    // Moving the delta's entries keeps their order and empties the delta.
    ASSERT_TRUE(base.copyDeltaElements());
    EXPECT_EQ(base.numRev(), 4);
    EXPECT_EQ(delta.numRev(), 0);
    EXPECT_EQ(base.getLastReasonOld(serialOf("10"), nullptr), 8);
    X509_CRL* back = reread(delta);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(back)), 0);
    X509_CRL_free(back);
    TKvoCrl alone;
    EXPECT_FALSE(alone.copyDeltaElements());
}

TEST(CrlDelta, LoopsAreRefusedAndLinksDoNotDangle)
{
    TKvoCrl a;
    TKvoCrl b;
    TKvoCrl c;
    EXPECT_FALSE(a.assignDeltaCrl(&a));
    EXPECT_EQ(a.getDelta(), nullptr);
    ASSERT_TRUE(a.assignDeltaCrl(&b));
    ASSERT_TRUE(b.assignDeltaCrl(&c));
    EXPECT_FALSE(c.assignDeltaCrl(&a));
    EXPECT_FALSE(b.assignDeltaCrl(&a));
    EXPECT_EQ(c.getDelta(), nullptr);
    // lock() and the views walk the chain and end.
    a.lock();
    a.unlock();
    TCString html;
    a.htmlView(html, false);

    // Moving a delta to another base detaches it from the first.
    TKvoCrl other;
    ASSERT_TRUE(other.assignDeltaCrl(&b));
    EXPECT_EQ(a.getDelta(), nullptr);
    EXPECT_EQ(b.getBase(), &other);

    // Destroying either side of a pair leaves no pointer to it behind.
    {
        TKvoCrl shortLived;
        ASSERT_TRUE(a.assignDeltaCrl(&shortLived));
    }
    EXPECT_EQ(a.getDelta(), nullptr);
    EXPECT_EQ(a.totalRev(), 0);
    {
        auto* base = new TKvoCrl();
        ASSERT_TRUE(base->assignDeltaCrl(&c));
        delete base;
    }
    EXPECT_EQ(c.getBase(), nullptr);
}

TEST(CrlDelta, LatestOfTwoLists)
{
    TKvoCrl older;
    older.crlNumber().setLong(3);
    older.setLastUpdate(TCASN1Time(kJan1));
    TKvoCrl newer;
    newer.crlNumber().setLong(4);
    newer.setLastUpdate(TCASN1Time(kJan1 + 60));
    EXPECT_TRUE(newer.isLatestThan(&older));
    EXPECT_FALSE(older.isLatestThan(&newer));
    EXPECT_TRUE(older.isLatestThan(nullptr));
    EXPECT_EQ(older.whoIsLatest(&newer), &newer);
    EXPECT_EQ(newer.whoIsLatest(&older), &newer);
    newer.setLastUpdate(TCASN1Time(kJan1));
    EXPECT_EQ(newer.whoIsLatest(&older), &older);
}

TEST(CrlFiles, WrittenListsReadBackAndOpenInOpenssl)
{
    testsupport::TempDir dir;
    TKvoCrl crl(TCString((std::string(KVO_TEST_DATA) + "/crl/gencrl.der").c_str()));
    crl.addRev(entry("ABCD", 3, kJan1));
    ASSERT_TRUE(crl.modified());
    for (const bool pem : {false, true}) {
        SCOPED_TRACE(pem);
        const std::string path = dir.file(pem ? "list.pem" : "list.der");
        ASSERT_TRUE(crl.write(path.c_str(), pem));
        EXPECT_FALSE(crl.modified());
        EXPECT_EQ(crl.getFileName(), path.c_str());
        EXPECT_FALSE(crl.fileModified());
        TKvoCrl back(TCString(path.c_str()));
        EXPECT_EQ(back.numRev(), 6);
        EXPECT_EQ(back.getCurrentReason(serialOf("ABCD"), nullptr), 3);
        std::string out;
        EXPECT_EQ(testsupport::runShell("openssl crl -noout -text -inform " +
                                            std::string(pem ? "PEM" : "DER") + " -in '" + path + "'",
                                        &out),
                  0)
            << out;
        EXPECT_NE(out.find("Serial Number: ABCD"), std::string::npos);
    }
    // A changed file is noticed and reloaded.
    const std::string path = dir.file("list.der");
    TKvoCrl watched(TCString(path.c_str()));
    TKvoCrl shorter(TCString((std::string(KVO_TEST_DATA) + "/crl/empty.pem").c_str()));
    ASSERT_TRUE(shorter.write(path.c_str(), false));
    EXPECT_TRUE(watched.fileModified());
    EXPECT_TRUE(watched.fileUpdate(nullptr, nullptr));
    EXPECT_EQ(watched.numRev(), 0);
    EXPECT_FALSE(watched.fileModified());

    // Nothing to write: the old file stays.
    TKvoCrl none;
    none.free();
    EXPECT_FALSE(none.write(path.c_str(), false));
    EXPECT_EQ(TKvoCrl(TCString(path.c_str())).longNumber(), 1);
}

TEST(CrlFiles, AutomaticNameAndIdentifiers)
{
    TKvoCrl crl(TCString((std::string(KVO_TEST_DATA) + "/crl/gencrl.pem").c_str()));
    const TCString id = crl.getKeyID().toHex(false);
    EXPECT_EQ(crl.autoFileName(""), id + ".crl");
    EXPECT_EQ(crl.autoFileName("/tmp/lists"), TCString("/tmp/lists/") + id + ".crl");
    EXPECT_TRUE(crl.getUserID().empty());
    EXPECT_EQ(crl.getSerial().getLong(), 7);

    // Copies carry the list and the caches, not the pairing.
    TKvoCrl delta;
    crl.assignDeltaCrl(&delta);
    TKvoCrl copy(crl);
    EXPECT_EQ(copy.numRev(), 5);
    EXPECT_EQ(copy.longNumber(), 7);
    EXPECT_EQ(copy.getDelta(), nullptr);
    TKvo509Base* dup = crl.duplicate();
    EXPECT_EQ(static_cast<TKvoCrl*>(dup)->numRev(), 5);
    delete dup;

    // The signature bytes go into a buffer of any size without passing it.
    unsigned char small[4] = {1, 1, 1, 1};
    EXPECT_EQ(crl.getSignBuf(small, 4), 4);
    std::vector<unsigned char> big(512, 0xFF);
    const int n = crl.getSignBuf(big.data(), static_cast<int>(big.size()));
    EXPECT_GT(n, 4);
    EXPECT_EQ(big[static_cast<std::size_t>(n)], 0);
    EXPECT_EQ(crl.getSignBuf(big.data(), 0), 0);
}

TEST(CrlEntries, EditsOfAReadListReachItsEncoding)
{
    // A decoded list keeps its original bytes; an edit that did not drop them would be lost on
    // writing (checked here without signing, which would re-encode anyway).
    const std::string path = std::string(KVO_TEST_DATA) + "/crl/gencrl.der";
    TKvoCrl base{TCString(path.c_str())};
    ASSERT_TRUE(base.unhold(serialOf("1002")));
    TKvoCrl delta{TCString(path.c_str())};
    delta.crlNumber().setLong(99);
    ASSERT_TRUE(base.assignDeltaCrl(&delta));
    ASSERT_TRUE(base.copyDeltaElements());
    for (TKvoCrl* crl : {&base, &delta}) {
        unsigned char* der = nullptr;
        const int n = i2d_X509_CRL(crl->get(false), &der);
        const unsigned char* p = der;
        X509_CRL* back = n > 0 ? d2i_X509_CRL(nullptr, &p, n) : nullptr;
        OPENSSL_free(der);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(sk_X509_REVOKED_num(X509_CRL_get_REVOKED(back)), crl == &base ? 9 : 0);
        X509_CRL_free(back);
    }
}

// Revoked entries: setters that refuse a second value, the revocation identifier over serial, date
// and reason (also for serials longer than any scratch area), texts and views, the reason texts.
#include <pkicore/objects/crl/TKvo509Rev.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <testsupport/temp_dir.h>
#include <testsupport/tz_scope.h>

#include "cert_fixture.h"

namespace {

TCASN1Integer serialOf(const char* hex)
{
    TCASN1Integer i;
    EXPECT_TRUE(i.fromHex(hex));
    return i;
}

constexpr long kJan1 = 1735689600L; // 2025-01-01 00:00:00 UTC

} // namespace

TEST(RevokedEntry, SettersAddOnceAndKeepTheFirstValue)
{
    TKvo509Rev rev(serialOf("0A0B"), TCASN1Time(kJan1));
    EXPECT_EQ(rev.getReason(), -1);
    EXPECT_FALSE(rev.setReason(-1));
    EXPECT_EQ(rev.getReason(), -1);
    EXPECT_TRUE(rev.setReason(1));
    EXPECT_FALSE(rev.setReason(6));
    EXPECT_EQ(rev.getReason(), 1);

    TCASN1Time inv;
    EXPECT_FALSE(rev.getInvalidityDate(inv));
    EXPECT_TRUE(rev.setInvalidityDate(TCASN1Time(kJan1 - 86400)));
    EXPECT_FALSE(rev.setInvalidityDate(TCASN1Time(kJan1)));
    ASSERT_TRUE(rev.getInvalidityDate(inv));
    EXPECT_EQ(inv.toTime_t(false), kJan1 - 86400);
    EXPECT_EQ(getInvalidityDate(rev.get(false), false), kJan1 - 86400);
    EXPECT_EQ(getRevokationDate(rev.get(false), false), kJan1);

    unsigned char id[] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASN1_OCTET_STRING* skid = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(skid, id, sizeof id);
    EXPECT_FALSE(rev.setSubjectKeyID(nullptr));
    EXPECT_TRUE(rev.setSubjectKeyID(skid));
    EXPECT_FALSE(rev.setSubjectKeyID(skid));
    ASN1_OCTET_STRING_free(skid);
    EXPECT_EQ(rev.getSubjectKeyIDStr(), "DEADBEEF");

    // The caller's buffer is checked against the identifier's length.
    char exact[9];
    EXPECT_TRUE(getRevokedSKID(rev.get(false), exact, sizeof exact));
    EXPECT_STREQ(exact, "DEADBEEF");
    char small[8] = "xxxxxxx";
    EXPECT_FALSE(getRevokedSKID(rev.get(false), small, sizeof small));
    EXPECT_STREQ(small, "");

    EXPECT_TRUE(rev.removeSKID_ext());
    EXPECT_TRUE(rev.getSubjectKeyIDStr().isEmpty());
    EXPECT_FALSE(getRevokedSKID(rev.get(false), exact, sizeof exact));
    EXPECT_FALSE(rev.isCA());
}

TEST(RevokedEntry, EqualityIgnoresReasonAndExtensions)
{
    TKvo509Rev a(serialOf("05"), TCASN1Time(kJan1));
    TKvo509Rev b(serialOf("05"), TCASN1Time(kJan1));
    b.setReason(4);
    EXPECT_TRUE(a == b);
    TKvo509Rev c(serialOf("05"), TCASN1Time(kJan1 + 1));
    EXPECT_FALSE(a == c);
    TKvo509Rev d(serialOf("06"), TCASN1Time(kJan1));
    EXPECT_FALSE(a == d);

    // Copies are independent of the original.
    TKvo509Rev copy(b);
    copy.commonName() = "other";
    EXPECT_EQ(copy.getReason(), 4);
    EXPECT_TRUE(b.commonName().isEmpty());
}

TEST(RevokedEntry, IdentifierCoversSerialDateAndReason)
{
    TKvo509Rev rev(serialOf("0102"), TCASN1Time(kJan1));
    rev.setReason(6);
    const std::uint64_t id = rev.id();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(id, getRevRecID(rev.get(false)));
    EXPECT_EQ(rev.getRevokeIDStr(), TCString(id, 16).upper());
    EXPECT_NE(rev.getRevokeIDStr().first(), '0');

    // The bytes are serial content, the date text as stored and the reason little-endian.
    const ASN1_TIME* date = X509_REVOKED_get0_revocationDate(rev.get(false));
    std::vector<unsigned char> bytes{0x01, 0x02};
    bytes.insert(bytes.end(), ASN1_STRING_get0_data(date),
                 ASN1_STRING_get0_data(date) + ASN1_STRING_length(date));
    bytes.insert(bytes.end(), {6, 0, 0, 0});
    EXPECT_EQ(id, imitID64(bytes.data(), static_cast<int>(bytes.size())));

    // The same serial with another reason is another revocation event.
    TKvo509Rev release(serialOf("0102"), TCASN1Time(kJan1));
    release.setReason(8);
    EXPECT_NE(release.id(), id);

    // The cache keeps the first value.
    rev.setSerial(serialOf("0103"));
    EXPECT_EQ(rev.id(), id);
    EXPECT_NE(getRevRecID(rev.get(false)), id);

    // No entry: no identifier. A new empty entry has one (it covers the reason -1 alone).
    TKvo509Rev none(static_cast<const X509_REVOKED*>(nullptr));
    EXPECT_EQ(none.id(), 0u);
    EXPECT_TRUE(none.getRevokeIDStr().isEmpty());
    TKvo509Rev fresh;
    EXPECT_EQ(fresh.getRevokeIDStr(), TCString(getRevRecID(fresh.get(false)), 16).upper());
}

TEST(RevokedEntry, LongSerialsAreNeitherCutNorMerged)
{
    // Two serials of 1100 bytes that differ only in their last byte: past any 1024-byte area.
    std::vector<unsigned char> a(1100, 0x5A);
    std::vector<unsigned char> b = a;
    b.back() = 0x5B;
    TKvo509Rev ra(TCASN1Integer(a.data(), static_cast<unsigned>(a.size())), TCASN1Time(kJan1));
    TKvo509Rev rb(TCASN1Integer(b.data(), static_cast<unsigned>(b.size())), TCASN1Time(kJan1));
    EXPECT_NE(ra.id(), 0u);
    EXPECT_NE(ra.id(), rb.id());
    EXPECT_EQ(ra.getSerialStr().length(), 2200u);
    EXPECT_NE(ra.getSerialStr(), rb.getSerialStr());
}

TEST(RevokedEntry, DerRoundTripAndUndecodableInput)
{
    TKvo509Rev rev(serialOf("7F"), TCASN1Time(kJan1));
    rev.setReason(5);
    std::vector<unsigned char> der(static_cast<std::size_t>(rev.derSize()));
    ASSERT_EQ(rev._do_i2d(der.data()), static_cast<int>(der.size()));
    TKvo509Rev back;
    EXPECT_EQ(back.d2i(der.data(), static_cast<int>(der.size())), der.data() + der.size());
    EXPECT_EQ(back.getReason(), 5);
    EXPECT_TRUE(back == rev);

    unsigned char junk[] = {0x30, 0x05, 0x02};
    EXPECT_EQ(back.d2i(junk, sizeof junk), nullptr);
    EXPECT_EQ(back.get(false), nullptr);
    EXPECT_EQ(back.getReason(), -1);
    EXPECT_EQ(back.derSize(), 0);
}

// A file is read when an entry decodes from it: the entry's decoder answers null for bytes that
// are no DER, which the file reader once took for success with nothing read.
TEST(RevokedEntry, FileReadsOnlyWhatDecodes)
{
    testsupport::TempDir dir;
    TKvo509Rev made(serialOf("7F"), TCASN1Time(kJan1));
    made.setReason(4);
    const std::string good = dir.file("entry.der");
    ASSERT_TRUE(made.write(TCString(good.c_str()), false));
    TKvo509Rev back;
    ASSERT_TRUE(back.read(TCString(good.c_str())));
    EXPECT_TRUE(back == made);
    EXPECT_EQ(back.getReason(), 4);

    const std::string junk = dir.file("junk.der");
    std::ofstream(junk, std::ios::binary) << "this is not DER at all";
    TKvo509Rev none;
    EXPECT_FALSE(none.read(TCString(junk.c_str())));
    EXPECT_EQ(none.get(false), nullptr);
    EXPECT_FALSE(back.read(TCString(junk.c_str()))) << "an entry read before does not count";
    EXPECT_EQ(back.get(false), nullptr);
}

TEST(RevokedEntry, TextsAndViews)
{
    const TzScope tz("UTC");
    TKvo509Rev plain(serialOf("0A"), TCASN1Time(kJan1));
    TCString d;
    plain.getDescription(d);
    EXPECT_TRUE(std::string(d.c_str()).ends_with("\n-\n-")) << d.c_str();
    EXPECT_EQ(std::string(d.c_str()).substr(0, 3), "0A\n");
    // A missing reason counts as 0 in the description and as -1 in the short form.
    EXPECT_NE(std::string(d.c_str()).find(getRevokedReason(0)), std::string::npos);
    const TCString s = plain.shortDescr();
    EXPECT_NE(std::string(s.c_str()).find("\"Не был отозван\""), std::string::npos) << s.c_str();
    EXPECT_EQ(std::string(s.c_str()).rfind("id - 0A, ", 0), 0u);

    plain.commonName() = "Owner";
    TCString html;
    plain.getView(html, false);
    const std::string h = html.c_str();
    EXPECT_EQ(h.rfind("<tr><td>Владелец - </td><td>Owner</td></tr><table>", 0), 0u) << h;
    EXPECT_NE(h.find("<tr><td>Серийный номер</td><td>0A</td></tr>"), std::string::npos);
    EXPECT_EQ(h.find("Дата выявления"), std::string::npos);
    EXPECT_NE(h.find("Расширения"), std::string::npos);
}

TEST(RevokedEntry, EntryOfACertificateObject)
{
    // A certificate without data: the entry still gets its dates and reason.
    TKvo509 cert;
    TKvo509Rev noReason(&cert, -1, kJan1, 0);
    EXPECT_EQ(noReason.getReason(), -1);
    TCASN1Time inv;
    ASSERT_TRUE(noReason.getInvalidityDate(inv));
    EXPECT_EQ(inv.toTime_t(false), kJan1);
    EXPECT_EQ(getRevokationDate(noReason.get(false), false), kJan1);

    TKvo509Rev held(&cert, 6, kJan1, kJan1 - 10);
    EXPECT_EQ(held.getReason(), 6);
    EXPECT_EQ(getInvalidityDate(held.get(false), false), kJan1 - 10);
}

TEST(RevokedEntry, ReasonTexts)
{
    const struct
    {
        int code;
        const char* text;
    } rows[] = {
        {-2, "Не опеределен"},
        {-1, "Не был отозван"},
        {0, "не установлена"},
        {1, "скомпрометирован личный ключ"},
        {2, "скомпрометирован личный ключ ЦСК"},
        {3, "смена реквизитов владельца"},
        {4, "смена ключа"},
        {5, "прекращение деятельности"},
        {6, "заблокирован"},
        {7, "нестандартный код причины"},
        {8, "возобновлен"},
        {9, "отмена полномочий сертификата"},
        {10, "нестандартный код причины"},
        {-3, "нестандартный код причины"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_STREQ(getRevokedReason(row.code), row.text);
    }
}

// A certificate's own entry: its serial, revocation state, key identifier and name; a CA's entry
// carries its basicConstraints as critical, an end entity's none.
TEST(RevokedEntry, EntriesACertificateMakes)
{
    TKvo509 ca(TCString(certData("chain_root.pem").c_str()));
    TKvo509 leaf(TCString(certData("chain_leaf.pem").c_str()));
    ASSERT_FALSE(ca.empty());
    ASSERT_FALSE(leaf.empty());

    ca.setRevoked(1, kJan1);
    TKvo509Rev own = ca.getRev();
    EXPECT_EQ(own.getSerialStr(), ca.getSerial().toHex());
    EXPECT_EQ(own.getReason(), 1);
    EXPECT_EQ(getRevokationDate(own.get(false), false), kJan1);
    EXPECT_FALSE(own.getSubjectKeyIDStr().isEmpty());
    EXPECT_EQ(std::string(own.commonName().c_str()), "Chain Root");
    X509_REVOKED* e = own.get(false);
    const int at = X509_REVOKED_get_ext_by_NID(e, NID_basic_constraints, -1);
    ASSERT_GE(at, 0);
    EXPECT_EQ(X509_EXTENSION_get_critical(X509_REVOKED_get_ext(e, at)), 1);

    TKvo509Rev made = leaf.makeRev(6, kJan1, 0);
    EXPECT_EQ(made.getReason(), 6);
    EXPECT_EQ(made.getSerialStr(), leaf.getSerial().toHex());
    EXPECT_LT(X509_REVOKED_get_ext_by_NID(made.get(false), NID_basic_constraints, -1), 0);
    EXPECT_EQ(std::string(made.commonName().c_str()), "Chain Leaf");
}

// The link between a certificate and the CRL it issued never outlives either object.
TEST(RevokedEntry, IssuedCrlLinkEndsWithEitherSide)
{
    TKvo509 cert(TCString(certData("chain_root.pem").c_str()));
    {
        TKvoCrl crl;
        cert.setIssuedCrl(&crl);
        EXPECT_EQ(crl.getIssuerCrt(), &cert);
        TKvoCrl next;
        cert.setIssuedCrl(&next);
        EXPECT_EQ(crl.getIssuerCrt(), nullptr);
        EXPECT_EQ(next.getIssuerCrt(), &cert);
    }
    EXPECT_EQ(cert.getIssuedCrl(), nullptr);

    TKvoCrl crl;
    {
        TKvo509 issuer(TCString(certData("chain_root.pem").c_str()));
        issuer.setIssuedCrl(&crl);
        TKvo509 copy;
        copy = issuer;
        EXPECT_EQ(crl.getIssuerCrt(), &copy);
    }
    EXPECT_EQ(crl.getIssuerCrt(), nullptr);
}

// Wherever the certificate lets go of the link, the CRL lets go too. A certificate that took new
// content dropped the link on its own side only, so the CRL kept pointing at it, and once the
// certificate was deleted the CRL's destructor read the freed memory (a use after free under
// AddressSanitizer). Each row deletes the certificate first and the CRL after it.
TEST(RevokedEntry, IssuedCrlLinkEndsOnBothSidesWhereverItIsDropped)
{
    const std::string path = certData("chain_root.pem");
    TKvo509 source{TCString(path.c_str())};
    ASSERT_FALSE(source.empty());
    unsigned size = 0;
    unsigned char* encoded = static_cast<unsigned char*>(source.i2d(size, nullptr));
    ASSERT_NE(encoded, nullptr);
    std::vector<unsigned char> der(encoded, encoded + size);
    OPENSSL_free(encoded);

    TKvoCrl other; // outlives every certificate below
    struct Row
    {
        const char* name;
        std::function<void(std::unique_ptr<TKvo509>&)> letGo;
    };
    const Row rows[] = {
        {"clean", [](auto& c) { c->clean(); }},
        {"setCert", [&](auto& c) { c->setCert(X509_dup(source.getCert())); }},
        {"read", [&](auto& c) { EXPECT_TRUE(c->read(TCString(path.c_str()))); }},
        {"d2i", [&](auto& c) { EXPECT_NE(c->d2i(der.data(), static_cast<int>(der.size())), nullptr); }},
        {"assignment", [&](auto& c) { *c = source; }},
        {"link dropped", [](auto& c) { c->setIssuedCrl(nullptr); }},
        {"another CRL linked", [&](auto& c) { c->setIssuedCrl(&other); }},
        {"certificate deleted", [](auto& c) { c.reset(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto cert = std::make_unique<TKvo509>(TCString(path.c_str()));
        auto crl = std::make_unique<TKvoCrl>();
        cert->setIssuedCrl(crl.get());
        ASSERT_EQ(crl->getIssuerCrt(), cert.get());
        r.letGo(cert);
        EXPECT_EQ(crl->getIssuerCrt(), nullptr);
        if (cert != nullptr) {
            EXPECT_NE(cert->getIssuedCrl(), crl.get());
        }
        cert.reset();
        crl.reset();
    }
}

// The link is one certificate object's and one CRL object's: a certificate assigned from a linked
// one takes the link over, and a copy of a linked CRL does not point at the certificate, which
// would not tell the copy when it goes.
TEST(RevokedEntry, IssuedCrlLinkIsNeitherSharedNorCopied)
{
    const TCString path(certData("chain_root.pem").c_str());
    {
        auto crl = std::make_unique<TKvoCrl>();
        auto issuer = std::make_unique<TKvo509>(path);
        auto copy = std::make_unique<TKvo509>();
        issuer->setIssuedCrl(crl.get());
        *copy = *issuer;
        EXPECT_EQ(crl->getIssuerCrt(), copy.get());
        EXPECT_EQ(copy->getIssuedCrl(), crl.get());
        EXPECT_EQ(issuer->getIssuedCrl(), nullptr) << "the link moved to the assigned certificate";
        crl.reset();
        EXPECT_EQ(copy->getIssuedCrl(), nullptr);
    }
    {
        auto cert = std::make_unique<TKvo509>(path);
        auto crl = std::make_unique<TKvoCrl>();
        cert->setIssuedCrl(crl.get());
        auto copy = std::make_unique<TKvoCrl>(*crl);
        EXPECT_EQ(copy->getIssuerCrt(), nullptr);
        EXPECT_EQ(cert->getIssuedCrl(), crl.get());
        cert.reset();
        EXPECT_EQ(crl->getIssuerCrt(), nullptr);
        copy.reset();
        crl.reset();
    }
    {
        // An issuer pointer set without the link (as issuing sets it) is copied, and the CRLs
        // going after the certificate do not read it.
        auto cert = std::make_unique<TKvo509>(path);
        auto crl = std::make_unique<TKvoCrl>();
        crl->setIssuerCrt(cert.get());
        auto copy = std::make_unique<TKvoCrl>(*crl);
        EXPECT_EQ(copy->getIssuerCrt(), cert.get());
        EXPECT_EQ(cert->getIssuedCrl(), nullptr);
        cert.reset();
        copy.reset();
        crl.reset();
    }
    {
        // A CRL linked by a second certificate leaves the first without it.
        TKvo509 first(path);
        TKvo509 second(path);
        TKvoCrl crl;
        first.setIssuedCrl(&crl);
        second.setIssuedCrl(&crl);
        EXPECT_EQ(first.getIssuedCrl(), nullptr);
        EXPECT_EQ(second.getIssuedCrl(), &crl);
        EXPECT_EQ(crl.getIssuerCrt(), &second);
    }
}

// CRLs made by the openssl command line: reading DER and PEM, refusing what is not a CRL, the
// entries, their reasons and serial texts, numbers, identifiers and the signature check.
#include <pkicore/objects/crl/TKvoCrl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <pkicore/objects/crl/TKvo509Rev.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

namespace {

// The path comes back by value, so a c_str() taken from it is good only within the same full
// expression, which is how the tests below use it.
std::string crlData(const char* name)
{
    return std::string(KVO_TEST_DATA) + "/crl/" + name;
}

// A bad hex text is recorded as a failure but the value is still returned: the fatal ASSERT form
// cannot be used in a function that returns something.
TCASN1Integer serialOf(const char* hex)
{
    TCASN1Integer i;
    EXPECT_TRUE(i.fromHex(hex));
    return i;
}

// The public key of a PEM certificate of the fixtures.
EVP_PKEY* fixtureKey(const char* name)
{
    // Gives nullptr when the file cannot be opened or holds no PEM certificate, so callers must
    // check the key before using it.
    std::FILE* f = std::fopen(crlData(name).c_str(), "r");
    if (f == nullptr) {
        return nullptr;
    }
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    // X509_get_pubkey hands out its own reference, so the key outlives the certificate freed on
    // the next line. X509_free accepts the null left by a failed read.
    EVP_PKEY* k = x == nullptr ? nullptr : X509_get_pubkey(x);
    X509_free(x);
    return k;
}

} // namespace

TEST(CrlRead, OpensslCrlReadsAsDerAndPem)
{
    // Both encodings of the list must meet the same expectations; the trace names the one that
    // failed.
    for (const char* name : {"gencrl.der", "gencrl.pem"}) {
        SCOPED_TRACE(name);
        TKvoCrl crl;
        ASSERT_TRUE(crl.read(crlData(name).c_str()));
        EXPECT_FALSE(crl.empty());
        EXPECT_FALSE(crl.modified());
        EXPECT_EQ(crl.numRev(), 5);
        EXPECT_EQ(crl.longNumber(), 7);
        EXPECT_FALSE(crl.isDelta());
        // The version field counts from zero, so 1 stands for a version 2 list.
        EXPECT_EQ(crl.getVersion().getLong(), 1);
        // Two adjacent literals form one text of 40 digits, that is 20 bytes.
        EXPECT_EQ(crl.getKeyID().toHex(false), "FB9A17AF7B1A4FBBBEBFB5C72020240"
                                               "64B3C4804");
        EXPECT_EQ(crl.getDBIDStr(), crl.getKeyID().toHex(false));
        EXPECT_EQ(crl.getSubject()->commonName(), "KVO Test CRL Issuer");
        EXPECT_EQ(crl.crlCapt(true), "СОС");
        EXPECT_TRUE(crl.isOrdered());
        EXPECT_EQ(crl.getFileName(), crlData(name).c_str());
        EXPECT_FALSE(crl.fileModified());
    }
}

TEST(CrlRead, WhatIsNotACrlIsRefused)
{
    // The folder is new and nothing is written to it, so none.crl cannot exist.
    testsupport::TempDir dir;
    const struct
    {
        const char* name;
        std::string path;
    } rows[] = {
        {"truncated DER", crlData("truncated.der")},
        {"certificate as CRL", crlData("ca_cert.pem")},
        {"missing file", dir.file("none.crl")},
        {"empty name", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TKvoCrl crl;
        EXPECT_FALSE(crl.read(row.path.c_str()));
        EXPECT_EQ(crl.get(false), nullptr);
        EXPECT_TRUE(crl.empty());
        // The code is above INT_MAX as an unsigned literal; the cast turns it into the negative
        // int that the result is compared with.
        EXPECT_EQ(crl.x509Load(row.path.c_str(), nullptr, nullptr), static_cast<int>(0xC0800002u));
    }
    // A list that cannot be read still takes entries afterwards.
    TKvoCrl fromBadFile(TCString(crlData("truncated.der").c_str()));
    EXPECT_TRUE(fromBadFile.addRev(TKvo509Rev(serialOf("01"), TCASN1Time(1000000000L))));
    EXPECT_EQ(fromBadFile.numRev(), 1);
    EXPECT_EQ(fromBadFile.getVersion().getLong(), 1);
}

TEST(CrlRead, EntriesReasonsAndSerialTexts)
{
    TKvoCrl crl(TCString(crlData("gencrl.der").c_str()));
    // openssl ca writes the entries sorted by serial; the long serial comes last.
    const struct
    {
        const char* serial;
        const char* text;
        // -1 is expected for an entry that carries no reason, here 1003.
        int reason;
    } rows[] = {
        {"1001", "1001", 1},
        {"1002", "1002", 6},
        {"1003", "1003", -1},
        {"1005", "1005", 1},
        {"0102030405060708090A0B0C0D0E0F1011121314", "0102030405060708090A0B0C0D0E0F1011121314", 4},
    };
    // Position i of the list must match row i, so the rows have to stay in the order of the file.
    // The lookup through getCurrentReason goes by serial instead.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].serial);
        TCString text;
        EXPECT_EQ(crl.getSerialAt(text, i), rows[i].text);
        EXPECT_EQ(getRevRevokeReason(crl.at(i)), rows[i].reason);
        EXPECT_EQ(crl.getCurrentReason(serialOf(rows[i].serial), nullptr), rows[i].reason);
        const TKvo509Rev rev = crl.getRev(i);
        EXPECT_EQ(rev.getReason(), rows[i].reason);
        EXPECT_EQ(rev.getSerialStr(), rows[i].text);
    }
    // 1735689600 is 2025-01-01 00:00:00 UTC.
    EXPECT_EQ(getRevokationDate(crl.at(0), false), 1735689600L);
    TCString past;
    // Five entries take positions 0 to 4, so 5 is the first one past the end.
    EXPECT_TRUE(crl.getSerialAt(past, 5).isEmpty());
    EXPECT_EQ(crl.at(5), nullptr);
    EXPECT_EQ(crl.at(-1), nullptr);
    EXPECT_EQ(crl.getRev(9).get(false), nullptr);
    // An unlisted serial gives -1, the same answer as the listed 1003 without a reason, so this
    // value alone does not tell whether a serial is revoked.
    EXPECT_EQ(crl.getCurrentReason(serialOf("7777"), nullptr), -1);
    // The result is a position, and serial and reason must both match: 1002 with reason 6 is found
    // at 1, with reason 1 not at all. The last argument is a time: 0 lets the entry be found,
    // while 2025-01-03 00:00 UTC makes the same search miss.
    EXPECT_EQ(crl.findRevoked("1002", 6, 0), 1);
    EXPECT_EQ(crl.findRevoked("1002", 1, 0), -1);
    EXPECT_EQ(crl.findRevoked("1002", 6, 1735862400L), -1);
}

TEST(CrlRead, SignatureChecksWithTheIssuerKey)
{
    TKvoCrl crl(TCString(crlData("gencrl.der").c_str()));
    TVmEvpKey key(fixtureKey("ca_cert.pem"));
    // verify gets the address of the holder, which is never null, so an unread key has to be
    // caught here.
    ASSERT_NE(key.get(), nullptr);
    EXPECT_EQ(crl.verify(&key), 0);
    EXPECT_EQ(crl.verify(nullptr), static_cast<int>(0xC0800019u));

    // One flipped byte of the signed part fails the check.
    std::vector<std::uint8_t> der = testsupport::readBytes(crlData("gencrl.der"));
    der[40] ^= 0x01;
    TKvoCrl flipped;
    // The flipped byte may also break the encoding. The signature result is asked for only when
    // the list still parses.
    if (flipped.d2i(der.data(), static_cast<int>(der.size())) != nullptr) {
        EXPECT_EQ(flipped.verify(&key), static_cast<int>(0xC0800021u));
    }
    TKvoCrl none;
    none.free();
    EXPECT_EQ(none.verify(&key), static_cast<int>(0xC0800007u));
}

TEST(CrlRead, EmptyListAndListWithoutExtensions)
{
    TKvoCrl crl(TCString(crlData("empty.pem").c_str()));
    EXPECT_EQ(crl.numRev(), 0);
    EXPECT_EQ(crl.longNumber(), 1);
    // No entries, yet not empty(): that answer does not follow from the entry count.
    EXPECT_FALSE(crl.empty());

    // A list without extensions counts as empty; its views append nothing.
    TKvoCrl bare;
    EXPECT_TRUE(bare.empty());
    TCString view("x");
    EXPECT_EQ(bare.getView(view, false), "x");
    EXPECT_EQ(bare.htmlView(view, true), "x");
}

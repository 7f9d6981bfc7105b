// HTML view blocks: hexadecimal tables, labelled rows, numbers, signatures, the status row, the
// profile's print texts, name tables and extension rows, and escaping of texts from objects.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <baselib/messages.h>
#include <baselib/path_texts.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/html_views.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "envelope_fixture.h"
#include "html_views_impl.h"
#include "objects_fixture.h"

namespace {

// Checks the HTML and plain-text views of certificates, names, extensions and keys against exact
// markup. The view functions append to a string passed in, so the tests clear it between calls and
// compare whole texts, or search and count cells where the output is long. Cell padding is a
// process-wide setting that goes into the table tags, and tests comparing those tags fix it first.
// The tests for DSTU keys share a fixture that initialises the crypto library before they build
// curves and keys. Markup written by the views must stay markup, while text taken from objects
// must come out escaped.
int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Keeps the process-wide padding of the views for one test.
class Padding
{
public:
    // Must be held in a named local variable: a temporary would put the old padding back at the
    // end of its own statement.
    explicit Padding(int p) : saved_(htmlCellPadding) { htmlCellPadding = p; }
    ~Padding() { htmlCellPadding = saved_; }

private:
    int saved_;
};

// Byte i holds i + 1, so a cell shows its own position: the 70th byte is 0x46. Values wrap to 0
// after 255 bytes.
std::vector<unsigned char> sequence(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<unsigned char>(i + 1);
    }
    return v;
}

} // namespace

TEST(HtmlViews, EscapesTextsFromObjects)
{
    struct Row
    {
        const char* in;
        const char* out;
    };
    // Angle brackets, ampersands and double quotes are replaced; apostrophes and Cyrillic letters
    // pass through unchanged.
    const Row rows[] = {
        {"plain", "plain"},
        {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
        {"A & \"B\"", "A &amp; &quot;B&quot;"},
        {"Київ 'x'", "Київ 'x'"},
        {"", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.out, str(kvo_html::escape(r.in))) << r.in;
    }
    // A null text is accepted and gives an empty string.
    EXPECT_EQ("", str(kvo_html::escape(nullptr)));
}

TEST(HtmlViews, SectionHeaderAndLabelledBlocks)
{
    Padding padding(2);
    TCString html;
    htmlAddSectionHeader(html, "Владелец");
    EXPECT_EQ("<blockquote><font color=navy><b><u>Владелец</u></b></font></blockquote>", str(html));
    EXPECT_EQ("<table cellspacing=0 cellpadding=2>", str(kvo_html::openTable()));
    html.clear();
    kvo_html::labelledTable(html, "M:", "163");
    EXPECT_EQ("<table cellspacing=0 cellpadding=2><tr><td>M:</td><td>163</td></tr></table>", str(html));
    html.clear();
    // Appends a bare row, so the caller has to open and close the table, whereas labelledTable
    // writes a complete one.
    kvo_html::labelledNumberRow(html, "A:", -1);
    EXPECT_EQ("<tr><td>A:</td><td>-1</td></tr>", str(html));
}

TEST(HtmlViews, HexTablesStartEveryRowWithAnEmptyCell)
{
    Padding padding(0);
    const auto three = sequence(3);
    TCString html;
    kvo_html::hexTable(html, three.data(), 3, 34, 1);
    EXPECT_EQ(
        "<table cellspacing=0 cellpadding=0><tr><td></td><td>01</td><td>02</td><td>03</td></tr></table>",
        str(html));

    const auto seventy = sequence(70);
    html.clear();
    kvo_html::hexTable(html, seventy.data(), 70, 34, 1);
    const std::string t = str(html);
    // 70 bytes at 34 a row make rows of 34, 34 and 2.
    EXPECT_EQ(3, count(t, "<tr>"));
    EXPECT_EQ(3, count(t, "<td></td>"));
    // The empty cell that starts a row also matches "<td>", so the total is 70 bytes plus 3.
    EXPECT_EQ(73, count(t, "<td>"));
    // The last row stops after its two bytes (0x45 is 69, 0x46 is 70) and is not padded to full
    // width.
    EXPECT_NE(std::string::npos, t.find("<tr><td></td><td>45</td><td>46</td></tr></table>"));

    // Two-byte units are little-endian words.
    html.clear();
    // The length is in bytes, so two bytes at unit size 2 give one cell: 01 02 becomes 0201.
    kvo_html::hexCells(html, three.data(), 2, 2);
    EXPECT_EQ("<td></td><td>0201</td>", str(html));
}

TEST(HtmlViews, SignatureTable)
{
    Padding padding(2);
    TCString html;
    // A missing signature gives a short text instead of a table.
    kvo_html::signature(html, nullptr, nullptr);
    EXPECT_EQ("отсутствует.", str(html));

    ASN1_BIT_STRING* sig = ASN1_BIT_STRING_new();
    const auto bytes = sequence(3);
    // The cast is needed because the function takes a non-const pointer; it copies the bytes, so
    // the vector stays untouched.
    ASN1_BIT_STRING_set(sig, const_cast<unsigned char*>(bytes.data()), 3);
    X509_ALGOR* alg = X509_ALGOR_new();
    X509_ALGOR_set0(alg, OBJ_nid2obj(NID_sha256WithRSAEncryption), V_ASN1_NULL, nullptr);
    html.clear();
    kvo_html::signature(html, sig, alg);
    // The signature bytes and the algorithm are two separate tables in a row. The comparison is
    // exact, down to the double space in the second table tag.
    const std::string expected =
        "<table cellspacing=0 cellpadding=2><tr><td></td><td>01</td><td>02</td><td>03</td></tr></table>"
        "<table  cellspacing=0 cellpadding=2><tr><td><b>Алгоритм : </b></td><td>" +
        std::string(OBJ_nid2ln(NID_sha256WithRSAEncryption)) + "</td></tr></table>";
    EXPECT_EQ(expected, str(html));
    X509_ALGOR_free(alg);
    ASN1_BIT_STRING_free(sig);
}

TEST(HtmlViews, BigNumberRows)
{
    Padding padding(0);
    BIGNUM* e = BN_new();
    ASSERT_TRUE(BN_set_word(e, 65537));
    TCString label;
    label.sprintf("Экспонента (%d бит):", BN_num_bits(e));
    TCString html;
    kvo_html::bigNumRow(html, label.c_str(), e, 32, 1);
    // A small number is shown as one hexadecimal value. The blank before 0x10001 is the place of
    // the sign, which a negative number fills with a minus.
    EXPECT_EQ(
        "<table cellspacing=0 cellpadding=0><tr><td>Экспонента (17 бит):</td><td> 0x10001</td></tr></table>",
        str(html));

    BN_set_negative(e, 1);
    html.clear();
    kvo_html::bigNumRow(html, "n:", e, 32, 1);
    EXPECT_NE(std::string::npos, str(html).find("<td>-0x10001</td>"));

    BIGNUM* modulus = BN_new();
    // Setting bit 2047 alone gives a 2048-bit number of 256 bytes: 0x80 first, then zeros. That is
    // too long for a single value, so the cell holds a nested table of 8 rows with 32 bytes each,
    // most significant byte first.
    ASSERT_TRUE(BN_set_bit(modulus, 2047));
    html.clear();
    kvo_html::bigNumRow(html, "Модуль:", modulus, 32, 1);
    const std::string t = str(html);
    EXPECT_EQ(0u, t.find("<table cellspacing=0 cellpadding=0><tr><td>Модуль:</td><td><table"));
    EXPECT_EQ(8, count(t, "<tr><td></td>"));
    EXPECT_EQ(2 + 8 + 256, count(t, "<td>")); // label and value cells, an empty cell a row, the bytes
    EXPECT_NE(std::string::npos, t.find("<td></td><td>80</td><td>00</td>"));

    html.clear();
    // A null number appends nothing at all, not even its label.
    kvo_html::bigNumRow(html, "none:", nullptr, 32, 1);
    EXPECT_EQ("", str(html));
    BN_free(modulus);
    BN_free(e);
}

TEST(HtmlViews, StatusRowColoursAndTexts)
{
    struct Row
    {
        long status;
        const char* colour;
        unsigned shownAs;
    };
    // shownAs is the code whose text is expected. It differs from the status in one row: 0x2104 is
    // shown with the text of 0x2004, so bit 0x100 does not reach the view.
    const Row rows[] = {
        {0x1001, "Navy", 0x1001},  {0x1002, "teal", 0x1002},         {0x2002, "green", 0x2002},
        {0x2104, "gray", 0x2004},  {0x2005, "maroon", 0x2005},       {0x2007, "purple", 0x2007},
        {0x2008, "black", 0x2008}, {0xC0800021L, "red", 0xC0800021}, {0x80800001L, "black", 0x80800001},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        TKvo509Base o;
        o.setStatus(r.status);
        TCString html;
        kvo_html::statusRow(html, &o, false, 0);
        const std::string expected = std::string("<tr><td><b>Cтатус:</b></td><td><font color = ") + r.colour +
                                     "><b>" + getXStatusText(r.shownAs) + "</b></font></td></tr>";
        EXPECT_EQ(expected, str(html));
        html.clear();
        // With the third argument true the row is left out whatever the status.
        kvo_html::statusRow(html, &o, true, 0);
        EXPECT_EQ("", str(html));
    }
    TKvo509Base none;
    TCString html;
    // An object whose status was never set gets no row either.
    kvo_html::statusRow(html, &none, false, 0);
    EXPECT_EQ("", str(html));

    TKvo509Base dated;
    dated.setStatus(0x2002);
    // A nonzero time adds a date cell; the calls above pass 0 and the exact comparison there shows
    // no date.
    kvo_html::statusRow(html, &dated, false, 1765000000);
    EXPECT_NE(std::string::npos,
              str(html).find("<td>дата - " + str(dateTimeStr(1765000000, true)) + "</td></tr>"));
}

TEST(HtmlViews, ProfilePrintTextsStayMarkup)
{
    TCXProfileDescriptor p;
    p.profileOID = "1.3.6.1.4.1.7845.2.1.12.5";
    p.printHeader = "<b>Сертификат</b>";
    p.printFooter = "<hr>";
    ProfileScope scope({&p});
    TestObject o;
    TCString html;
    // Without a profile OID on the object there is no profile to take texts from, so nothing is
    // appended.
    kvo_html::profileHeader(html, &o);
    EXPECT_EQ("", str(html));
    o.profileOid = p.profileOID;
    kvo_html::profileHeader(html, &o);
    kvo_html::profileFooter(html, &o);
    // Header and footer come from the profile and not from the object's own data, so they are
    // appended without escaping.
    EXPECT_EQ("<b>Сертификат</b><hr>", str(html));
}

TEST(HtmlViews, NameTableInOneOrTwoColumns)
{
    Padding padding(2);
    const int nids[] = {13, 17, 18, 15, 105, 6, 8};
    struct Row
    {
        const char* name;
        int entries;
        int rows;
    };
    // Up to five entries stand one to a row; from six on there are two to a row, rounded up, so 6
    // entries take 3 rows and 7 take 4.
    const Row rows[] = {{"five entries", 5, 5}, {"six entries", 6, 3}, {"seven entries", 7, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvo509Name name;
        for (int i = 0; i < r.entries; ++i) {
            ASSERT_TRUE(name.addEntryByNid(nids[i], TCString(nids[i] == 6 ? "UA" : "Value")));
        }
        TCString html;
        const std::string t = str(name.getHtml(html, nullptr));
        EXPECT_EQ(0u, t.find("<table cellspacing=0 cellpadding=2><tr>"));
        EXPECT_EQ(r.rows, count(t, "<tr>"));
        // Both possible values are counted, since the sixth entry holds UA: seven entries give 6 +
        // 1.
        EXPECT_EQ(r.entries,
                  count(t, "<font color=navy>Value</font>") + count(t, "<font color=navy>UA</font>"));
        // Seven is the one case with an odd count in two columns. The free half of its last row is
        // filled with two empty cells, one for the label and one for the value.
        EXPECT_EQ(r.entries % 2 == 1 && r.entries >= 6,
                  t.find("<td></td><td></td></tr></table>") != std::string::npos);
    }

    TKvo509Name small;
    ASSERT_TRUE(small.addEntryByNid(13, TCString("Олена")));
    TCString html;
    small.getHtml(html, nullptr);
    EXPECT_EQ(std::string("<table cellspacing=0 cellpadding=2><tr><td><b>") + Kvo_OBJ_nid2ln(13) +
                  " :</b></td><td><font color=navy>Олена</font></td></tr></table>",
              str(html));
}

TEST(HtmlViews, NameTableFilterAndEntryCells)
{
    TKvo509Name name;
    ASSERT_TRUE(name.addEntryByNid(13, TCString("Person")));
    ASSERT_TRUE(name.addEntryByNid(17, TCString("Org")));
    // The list names the entries to show; a null list, as in the tests above, shows them all.
    TCX509NameList onlyCN("CN");
    TCString html;
    name.getHtml(html, &onlyCN);
    EXPECT_NE(std::string::npos, str(html).find("Person"));
    EXPECT_EQ(std::string::npos, str(html).find("Org"));

    html.clear();
    // The result says that the entry exists, not that it was shown: entry 1 is held back by the
    // filter, yet the call returns true and appends nothing.
    EXPECT_TRUE(name.addTableEntry(html, 1, 2, &onlyCN, "&nbsp;"));
    EXPECT_EQ("", str(html));
    EXPECT_TRUE(name.addTableEntry(html, 0, 2, &onlyCN, "&nbsp;"));
    EXPECT_EQ(std::string("<td>&nbsp;<b>") + Kvo_OBJ_nid2ln(13) +
                  " :</b></td><td><font color=navy>Person</font></td>",
              str(html));
    html.clear();
    // Index 2 is past the last of the two entries. The call returns false but still appends two
    // empty cells, the same pair that completes the odd row of a two-column table.
    EXPECT_FALSE(name.addTableEntry(html, 2, 2, nullptr, ""));
    EXPECT_EQ("<td></td><td></td>", str(html));
}

// A name holding markup shows it as text in every view.
TEST(HtmlViews, MarkupInANameIsEscapedInEveryView)
{
    // One entry gives the one-column layout and seven the two-column layout, so both ways of
    // building the table are checked.
    for (const int entries : {1, 7}) {
        SCOPED_TRACE(entries);
        TKvo509Name name;
        ASSERT_TRUE(name.addEntryByNid(13, TCString("<b>Mallory</b> & \"Co\"")));
        for (int i = 1; i < entries; ++i) {
            ASSERT_TRUE(name.addEntryByNid(17, TCString("Org")));
        }
        TCString html;
        const std::string t = str(name.getHtml(html, nullptr));
        EXPECT_EQ(std::string::npos, t.find("<b>Mallory"));
        EXPECT_NE(std::string::npos, t.find("&lt;b&gt;Mallory&lt;/b&gt; &amp; &quot;Co&quot;"));
    }
}

TEST(HtmlViews, ExtensionRows)
{
    Padding padding(2);
    // The leading "critical" in the value sets the critical mark, which is shown as a red
    // exclamation mark in the first cell.
    const x509v3ext ku(83, TCString("critical, digitalSignature"), nullptr);
    const std::string row = str(ku.getHtml());
    EXPECT_EQ(0u, row.find("<table  cellspacing=0 cellpadding=2 width = 95%><tr><td width = 5%>"
                           "<font color=\"red\"><b>!</b></font></td><td width = 25%><b>"));
    EXPECT_NE(std::string::npos, row.find(str(ku.getObjectView()) + ":</b></td><td><font color=navy>"));
    EXPECT_NE(std::string::npos, row.find(str(ku.getValue(true)) + "</font></td></tr></table>"));

    const x509v3ext comment(78, TCString("<b>bold</b>"), nullptr);
    ASSERT_TRUE(comment.isValid());
    const std::string commentRow = str(comment.getHtml());
    // An extension that is not critical keeps the first cell with a non-breaking space, so the
    // columns stay aligned.
    EXPECT_NE(std::string::npos, commentRow.find("<b>&nbsp;</b>"));
    EXPECT_EQ(std::string::npos, commentRow.find("<b>bold"));
    EXPECT_NE(std::string::npos, commentRow.find("&lt;b&gt;bold&lt;/b&gt;"));

    // An extension without content gives an empty text, not an empty row.
    EXPECT_EQ("", str(x509v3ext().getHtml()));

    TX509v3ExtList list;
    list.insert(new x509v3ext(ku));
    list.insert(new x509v3ext());
    list.insert(new x509v3ext(comment));
    TCString html("head");
    list.getHtml(html);
    // The text already in html is kept, the rows follow in order of insertion, and the empty
    // extension between them leaves no trace.
    EXPECT_EQ("head" + row + commentRow, str(html));
}

// A certificate name holding markup shows as text in every view that carries it, and the
// views' own markup stays markup: the certificate with its extension rows, the revoked entry,
// the revocation request and the signers table of an envelope.
TEST(HtmlViews, NamesWithMarkupAreTextInEveryView)
{
    ASSERT_NE(0, Kvo_OSSLInit());
    const char* name = "<script>x</script> & Co";
    // The certificate's own name carries the markup, so it reaches views that build their texts
    // from this certificate in different ways.
    envfx::Signer signer(name);
    ASSERT_TRUE(signer.ok);
    X509V3_CTX ctx;
    // The certificate stands for both issuer and subject in the extension context.
    X509V3_set_ctx(&ctx, signer.x509(), signer.x509(), nullptr, nullptr, 0);
    signer.cert.addV3ext(x509v3ext(78, TCString(name), nullptr), true);
    signer.cert.addV3ext(x509v3ext(177, TCString("OCSP;URI:http://ocsp/<b>,caIssuers;URI:http://ca/"), &ctx),
                         true);
    const TKvo509Rev entry(&signer.cert, 1, 1704164645, 0);
    TKvoRevReq revReq(&entry);
    // The request is signed with the same certificate before its views are taken, so the signers
    // table has a signer with the marked-up name to show.
    ASSERT_EQ(0, revReq.x509Sign(&signer.cert));
    revReq.addCert(&signer.cert, true);

    TCString certView;
    signer.cert.getView(certView, false);
    TCString entryView;
    entry.getView(entryView, false);
    TCString requestView;
    revReq.getView(requestView, false);
    TCString signersView;
    revReq.getSignersView(signersView, false);
    const struct
    {
        const char* name;
        std::string html;
    } views[] = {
        {"certificate", str(certView)},
        {"revoked entry", str(entryView)},
        {"revocation request", str(requestView)},
        {"signers", str(signersView)},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(std::string::npos, v.html.find("<script>"));
        EXPECT_NE(std::string::npos, v.html.find("&lt;script&gt;x&lt;/script&gt; &amp; Co"));
        // A doubled "&amp;amp;" would mean that a text was escaped twice on its way through nested
        // views.
        EXPECT_EQ(std::string::npos, v.html.find("&amp;amp;"));
    }
    // The extension rows: the comment shows as text, the access list keeps its bold labels and
    // line breaks as markup while the address's own text is escaped.
    const std::string& cert = views[0].html;
    EXPECT_EQ(std::string::npos, cert.find("&lt;br&gt;"));
    EXPECT_EQ(std::string::npos, cert.find("&lt;b&gt;OCSP"));
    // One line shows both sides: the <b> inside the address is escaped, while the line break after
    // it is the view's own and stays a tag.
    EXPECT_NE(std::string::npos, cert.find("http://ocsp/&lt;b&gt;<br>"));
    EXPECT_NE(std::string::npos, cert.find("<b>"));
}

namespace {

using KeysPtr = kvo::ossl::Ptr<DSTU_KEYS, DSTU_KEYS_free>;
using kvo::ossl::PkeyPtr;
using kvo::ossl::PubkeyPtr;

// Gives 128 values from 0 to 15, in eight runs of 16. As 7 is odd, a run holds each value once,
// and i / 16 shifts it by one from run to run: index 1 gives 7, index 17 gives 119 + 1 = 120,
// whose low four bits are 8.
std::vector<uint8_t> unpackedSBlock()
{
    std::vector<uint8_t> v(128);
    for (int i = 0; i < 128; ++i) {
        v[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7 + i / 16) & 0x0F);
    }
    return v;
}

// Parameters of standard curve c: named, or with its fields written out.
std::unique_ptr<TCDSTUDomainPars> curve(int c, bool named, bool withSBlock)
{
    auto pars = std::make_unique<TCDSTUDomainPars>();
    if (named) {
        // Curve 1 becomes identifier 0x401. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_EQ(0u, pars->setAlgID(static_cast<uint16_t>(0x400 | c)));
    } else {
        // The standard curves are indexed from 0, hence c - 1. The record is copied because the
        // base point is packed in place on the next line, which must not change the shared entry.
        __Kvo_CDSTUDomainParams std = *Kvo_getStdDomainParams(c - 1);
        EXPECT_EQ(0u, DSTU_PackBasePoint(&std, 1));
        __Kvo_CDSTUDomainParamsSB rec{};
        rec = std;
        EXPECT_EQ(0u, pars->set(0x410, &rec));
    }
    if (withSBlock) {
        // Without this call the views report the default S-block.
        pars->setSBlock(unpackedSBlock().data());
    }
    return pars;
}

// The key is measured with strlen, so it must not contain a zero byte. A null key leaves the
// public key unset and fills in the parameters alone.
KeysPtr keysOf(const TCDSTUDomainPars& pars, const char* pub)
{
    KeysPtr keys(DSTU_KEYS_new());
    EXPECT_EQ(0u, pars.DSTU_KEYS_assign_pars(keys.get()));
    if (pub != nullptr) {
        DSTU_KEYS_set_pubkey(keys.get(), pub, static_cast<int>(std::strlen(pub)));
    }
    return keys;
}

class DstuViews : public ::testing::Test
{
protected:
    // Runs once before the tests of the suite. The result must be the NID of the DSTU key format,
    // which the tests below use to build algorithm identifiers.
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

} // namespace

// Named curves show the curve and the S-block (two rows of 32 bytes, left out for key agreement);
// explicit curves their fields, with J, K, L only for a pentanomial field.
TEST_F(DstuViews, ParameterTables)
{
    Padding padding(2);
    struct Row
    {
        const char* name;
        int curve;
        bool named;
        bool sblock;
        bool keyAgreement;
        std::vector<const char*> present;
        std::vector<const char*> absent;
        int hexRows;
    };
    // hexRows is the number of hexadecimal rows expected; -1 skips that count for the explicit
    // curves. The 128 S-block values are packed two to a byte, and 64 bytes at 32 a row make 2
    // rows.
    const Row rows[] = {
        {"named with S-block",
         1,
         true,
         true,
         false,
         {"Именованная кривая :", "ДКЕ:"},
         {"M:", "по-умолчанию"},
         2},
        {"named, key agreement", 1, true, true, true, {"Именованная кривая :"}, {"ДКЕ"}, 0},
        {"named, default S-block",
         1,
         true,
         false,
         false,
         {"ДКЕ: <font color=green>по-умолчанию</font>"},
         {},
         0},
        {"explicit pentanomial",
         1,
         false,
         false,
         false,
         {"M:", "A:", "B:", "N:", "J:", "K:", "L:", "BP:", "по-умолчанию"},
         {"Именованная"},
         -1},
        {"explicit trinomial", 2, false, true, true, {"M:", "BP:"}, {"J:", "K:", "L:", "ДКЕ"}, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto pars = curve(r.curve, r.named, r.sblock);
        KeysPtr keys = keysOf(*pars, nullptr);
        TCString html;
        kvo_html::dstuParams(html, keys.get(), r.keyAgreement);
        const std::string out = html.c_str();
        EXPECT_EQ(0u, out.find("<table width = 600 cellspacing=0 cellpadding=2 >"));
        for (const char* p : r.present) {
            EXPECT_NE(std::string::npos, out.find(p)) << p;
        }
        for (const char* a : r.absent) {
            EXPECT_EQ(std::string::npos, out.find(a)) << a;
        }
        if (r.named) {
            const std::string curveName = Kvo_OBJ_nid2ln(Kvo_OBJ_obj2nid(keys->params->value.namedCurve));
            // The curve name must follow its label within the same cell, with no space added after
            // the colon.
            EXPECT_NE(std::string::npos, out.find("<td>Именованная кривая :" + curveName + "</td>"));
        }
        if (r.hexRows >= 0) {
            EXPECT_EQ(r.hexRows, count(out, "<tr><td></td>"));
        }
        if (!r.named) {
            TCString m;
            m.sprintf("<tr><td>M:</td><td>%d</td></tr>", static_cast<int>(pars->m));
            EXPECT_NE(std::string::npos, out.find(m.c_str()));
            EXPECT_TRUE(out.ends_with("</table></blockquote>"));
        }
    }
    // No parameters, or parameters that do not read: nothing.
    KeysPtr empty(DSTU_KEYS_new());
    TCString html;
    // Both calls append to the same string, so one final comparison shows that neither wrote
    // anything.
    kvo_html::dstuParams(html, empty.get(), false);
    kvo_html::dstuParams(html, nullptr, false);
    EXPECT_STREQ("", html.c_str());
}

TEST_F(DstuViews, AlgorithmParametersOnlyForTheKeyFormats)
{
    auto pars = curve(3, true, true);
    KeysPtr keys = keysOf(*pars, nullptr);
    unsigned char* der = nullptr;
    // With a null pointer the encoder allocates the buffer itself. ASN1_STRING_set then copies the
    // bytes, so the buffer is freed here with OPENSSL_free.
    const int len = i2d_DSTU_KEYS(keys.get(), &der);
    ASSERT_GT(len, 0);
    ASN1_STRING* seq = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
    ASN1_STRING_set(seq, der, len);
    OPENSSL_free(der);

    struct Row
    {
        int nid;
        bool shown;
    };
    // The parameters are the same in every pass; the algorithm's identifier alone decides whether
    // they are shown.
    for (const Row r :
         {Row{KVO_NID_DSTUkeyFormat_PB, true}, Row{KVO_NID_algprovbe, true}, Row{KVO_NID_dstu34311, false}}) {
        SCOPED_TRACE(r.nid);
        X509_ALGOR* alg = X509_ALGOR_new();
        // X509_ALGOR_set0 takes over the value it is given and X509_ALGOR_free releases it, so
        // each pass hands in a duplicate and seq remains usable.
        ASSERT_EQ(1, X509_ALGOR_set0(alg, Kvo_OBJ_nid2obj(r.nid), V_ASN1_SEQUENCE, ASN1_STRING_dup(seq)));
        TCString html;
        kvo_html::algorithmParams(html, alg, false);
        const std::string out = html.c_str();
        EXPECT_EQ(r.shown,
                  out.find(std::string("<td>") + Kvo_OBJ_nid2ln(r.nid) + "</td>") != std::string::npos);
        EXPECT_EQ(r.shown, out.find("ДКЕ:") != std::string::npos);
        X509_ALGOR_free(alg);
    }
    // Parameters that are not DSTU 4145 parameters append nothing.
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    ASN1_STRING_set(seq, junk, sizeof junk);
    X509_ALGOR* alg = X509_ALGOR_new();
    // This time seq itself is handed over and is released together with alg, so it must not be
    // freed or used afterwards.
    ASSERT_EQ(1, X509_ALGOR_set0(alg, Kvo_OBJ_nid2obj(KVO_NID_DSTUkeyFormat_PB), V_ASN1_SEQUENCE, seq));
    TCString html;
    kvo_html::algorithmParams(html, alg, false);
    kvo_html::algorithmParams(html, nullptr, false);
    EXPECT_STREQ("", html.c_str());
    X509_ALGOR_free(alg);
}

TEST_F(DstuViews, PublicKeyTables)
{
    Padding padding(0);
    // RSA: the exponent as a small number, the 2048-bit modulus as 256 cells, 32 a row.
    PkeyPtr rsa(EVP_RSA_gen(2048));
    ASSERT_NE(nullptr, rsa);
    X509_PUBKEY* raw = nullptr;
    ASSERT_EQ(1, X509_PUBKEY_set(&raw, rsa.get()));
    PubkeyPtr rsaPub(raw);
    TCString html;
    // With the last argument true the algorithm section is left out, as the check for its label
    // below confirms.
    kvo_html::publicKey(html, rsaPub.get(), false, true);
    std::string out = html.c_str();
    EXPECT_NE(std::string::npos, out.find("<td>Экспонента (17 бит):</td><td> 0x10001</td>"));
    // A modulus of 2048 bits is 256 bytes, which makes 8 rows of 32.
    EXPECT_EQ(8, count(out, "<tr><td></td>"));
    EXPECT_EQ(std::string::npos, out.find("Алгоритм"));

    // A DSTU 4145 key: its packed point 34 bytes a row, the algorithm and the curve.
    auto pars = curve(1, true, true);
    TCSBaseKey priv, pub;
    ASSERT_EQ(0u, pars->generate(&priv, &pub));
    PkeyPtr dstu(EVP_PKEY_new());
    ASSERT_EQ(0u, pars->initEVP_PKEY(dstu.get(), &pub, nullptr));
    // Must be reset before the next call: X509_PUBKEY_set frees the key the pointer still refers
    // to, and that one already belongs to rsaPub.
    raw = nullptr;
    ASSERT_EQ(1, X509_PUBKEY_set(&raw, dstu.get()));
    PubkeyPtr dstuPub(raw);
    html = "";
    kvo_html::publicKey(html, dstuPub.get(), false, false);
    out = html.c_str();
    const DSTU_KEYS* keys = EVP_PKEY_DSTU(dstu.get());
    ASSERT_NE(nullptr, keys);
    TCString key;
    // The expected table is built with the same routine, because the generated key differs from
    // run to run.
    kvo_html::hexTable(key, ASN1_STRING_get0_data(keys->pubkey), ASN1_STRING_length(keys->pubkey), 34, 1);
    EXPECT_EQ(0u, out.find(key.c_str()));
    EXPECT_NE(std::string::npos, out.find("<b>Алгоритм :</b>"));
    EXPECT_NE(std::string::npos, out.find("Именованная кривая :"));
    EXPECT_NE(std::string::npos, out.find("ДКЕ:"));

    // Nothing that decodes.
    html = "";
    kvo_html::publicKey(html, nullptr, false, false);
    EXPECT_STREQ("<br><b><font color=red>????"
                 "</font></b><br>",
                 html.c_str());
}

TEST_F(DstuViews, PlainTextKeyView)
{
    struct Row
    {
        const char* name;
        int curve;
        bool named;
        bool sblock;
        const char* pub;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // Line breaks and leading blanks are part of the searched texts. The note about the default
    // S-block is indented by two blanks after a named curve and not indented after an explicit
    // one.
    const Row rows[] = {
        {"named with key and S-block",
         1,
         true,
         true,
         "\x01\xAB",
         {"Открытый ключ:\n   01 AB\n", "Параметры алгоритма:\n", " Именованная кривая : ", " ДКЕ: "},
         {" M:"}},
        {"named, default S-block",
         1,
         true,
         false,
         nullptr,
         {"Параметры алгоритма:\n", "\n  Используется ДКЕ по-умолчанию.\n"},
         {"Открытый"}},
        {"explicit pentanomial",
         1,
         false,
         true,
         nullptr,
         {" M: 163\n", " A: ", " B:   ", " N:   ", " J:   ", " K:   ", " L:   ", " BP:  ", " ДКЕ: "},
         {"Именованная", "по-умолчанию"}},
        {"explicit trinomial",
         2,
         false,
         false,
         nullptr,
         {" M: ", "\nИспользуется ДКЕ по-умолчанию.\n"},
         {" K:", " J:"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto pars = curve(r.curve, r.named, r.sblock);
        KeysPtr keys = keysOf(*pars, r.pub);
        // The text starts with a line of its own, which must still come first afterwards: the view
        // appends and does not replace.
        TCString text("before\n");
        getX509PubPlainView(text, keys.get());
        const std::string out = text.c_str();
        EXPECT_EQ(0u, out.find("before\n"));
        for (const char* p : r.present) {
            EXPECT_NE(std::string::npos, out.find(p)) << p;
        }
        for (const char* a : r.absent) {
            EXPECT_EQ(std::string::npos, out.find(a)) << a;
        }
        if (r.sblock) {
            TCString hex;
            // The S-block is expected in its packed form of 64 bytes, written on one line, not as
            // the 128 values it was set from.
            hex.assignBuffer(pars->sblock().buffPtr(), 64);
            EXPECT_NE(std::string::npos, out.find(std::string(" ДКЕ: ") + hex.c_str() + "\n"));
        }
    }
    TCString text;
    // A null pointer and a key object without parameters are both accepted and leave the text
    // empty.
    getX509PubPlainView(text, nullptr);
    KeysPtr empty(DSTU_KEYS_new());
    getX509PubPlainView(text, empty.get());
    EXPECT_STREQ("", text.c_str());
}

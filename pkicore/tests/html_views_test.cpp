// HTML view blocks: hexadecimal tables, labelled rows, numbers, signatures, the status row, the
// profile's print texts, name tables and extension rows, and escaping of texts from objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/x509.h>

#include <baselib/messages.h>
#include <baselib/path_texts.h>
#include <pkicore/keys/TCX509Entry.h>
#include <pkicore/objects/html_views.h>
#include <pkicore/objects/object_routines.h>

#include "html_views_impl.h"
#include "objects_fixture.h"

namespace {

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
    explicit Padding(int p) : saved_(htmlCellPadding) { htmlCellPadding = p; }
    ~Padding() { htmlCellPadding = saved_; }

private:
    int saved_;
};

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
    EXPECT_EQ(3, count(t, "<tr>"));
    EXPECT_EQ(3, count(t, "<td></td>"));
    EXPECT_EQ(73, count(t, "<td>"));
    EXPECT_NE(std::string::npos, t.find("<tr><td></td><td>45</td><td>46</td></tr></table>"));

    // Two-byte units are little-endian words.
    html.clear();
    kvo_html::hexCells(html, three.data(), 2, 2);
    EXPECT_EQ("<td></td><td>0201</td>", str(html));
}

TEST(HtmlViews, SignatureTable)
{
    Padding padding(2);
    TCString html;
    kvo_html::signature(html, nullptr, nullptr);
    EXPECT_EQ("отсутствует.", str(html));

    ASN1_BIT_STRING* sig = ASN1_BIT_STRING_new();
    const auto bytes = sequence(3);
    ASN1_BIT_STRING_set(sig, const_cast<unsigned char*>(bytes.data()), 3);
    X509_ALGOR* alg = X509_ALGOR_new();
    X509_ALGOR_set0(alg, OBJ_nid2obj(NID_sha256WithRSAEncryption), V_ASN1_NULL, nullptr);
    html.clear();
    kvo_html::signature(html, sig, alg);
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
    EXPECT_EQ(
        "<table cellspacing=0 cellpadding=0><tr><td>Экспонента (17 бит):</td><td> 0x10001</td></tr></table>",
        str(html));

    BN_set_negative(e, 1);
    html.clear();
    kvo_html::bigNumRow(html, "n:", e, 32, 1);
    EXPECT_NE(std::string::npos, str(html).find("<td>-0x10001</td>"));

    BIGNUM* modulus = BN_new();
    ASSERT_TRUE(BN_set_bit(modulus, 2047));
    html.clear();
    kvo_html::bigNumRow(html, "Модуль:", modulus, 32, 1);
    const std::string t = str(html);
    EXPECT_EQ(0u, t.find("<table cellspacing=0 cellpadding=0><tr><td>Модуль:</td><td><table"));
    EXPECT_EQ(8, count(t, "<tr><td></td>"));
    EXPECT_EQ(2 + 8 + 256, count(t, "<td>")); // label and value cells, an empty cell a row, the bytes
    EXPECT_NE(std::string::npos, t.find("<td></td><td>80</td><td>00</td>"));

    html.clear();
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
        kvo_html::statusRow(html, &o, true, 0);
        EXPECT_EQ("", str(html));
    }
    TKvo509Base none;
    TCString html;
    kvo_html::statusRow(html, &none, false, 0);
    EXPECT_EQ("", str(html));

    TKvo509Base dated;
    dated.setStatus(0x2002);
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
    kvo_html::profileHeader(html, &o);
    EXPECT_EQ("", str(html));
    o.profileOid = p.profileOID;
    kvo_html::profileHeader(html, &o);
    kvo_html::profileFooter(html, &o);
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
        EXPECT_EQ(r.entries,
                  count(t, "<font color=navy>Value</font>") + count(t, "<font color=navy>UA</font>"));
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
    TCX509NameList onlyCN("CN");
    TCString html;
    name.getHtml(html, &onlyCN);
    EXPECT_NE(std::string::npos, str(html).find("Person"));
    EXPECT_EQ(std::string::npos, str(html).find("Org"));

    html.clear();
    EXPECT_TRUE(name.addTableEntry(html, 1, 2, &onlyCN, "&nbsp;"));
    EXPECT_EQ("", str(html));
    EXPECT_TRUE(name.addTableEntry(html, 0, 2, &onlyCN, "&nbsp;"));
    EXPECT_EQ(std::string("<td>&nbsp;<b>") + Kvo_OBJ_nid2ln(13) +
                  " :</b></td><td><font color=navy>Person</font></td>",
              str(html));
    html.clear();
    EXPECT_FALSE(name.addTableEntry(html, 2, 2, nullptr, ""));
    EXPECT_EQ("<td></td><td></td>", str(html));
}

// A name holding markup shows it as text in every view.
TEST(HtmlViews, MarkupInANameIsEscapedInEveryView)
{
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
    const x509v3ext ku(83, TCString("critical, digitalSignature"), nullptr);
    const std::string row = str(ku.getHtml());
    EXPECT_EQ(0u, row.find("<table  cellspacing=0 cellpadding=2 width = 95%><tr><td width = 5%>"
                           "<font color=\"red\"><b>!</b></font></td><td width = 25%><b>"));
    EXPECT_NE(std::string::npos, row.find(str(ku.getObjectView()) + ":</b></td><td><font color=navy>"));
    EXPECT_NE(std::string::npos, row.find(str(ku.getValue(true)) + "</font></td></tr></table>"));

    const x509v3ext comment(78, TCString("<b>bold</b>"), nullptr);
    ASSERT_TRUE(comment.isValid());
    const std::string commentRow = str(comment.getHtml());
    EXPECT_NE(std::string::npos, commentRow.find("<b>&nbsp;</b>"));
    EXPECT_EQ(std::string::npos, commentRow.find("<b>bold"));
    EXPECT_NE(std::string::npos, commentRow.find("&lt;b&gt;bold&lt;/b&gt;"));

    EXPECT_EQ("", str(x509v3ext().getHtml()));

    TX509v3ExtList list;
    list.insert(new x509v3ext(ku));
    list.insert(new x509v3ext());
    list.insert(new x509v3ext(comment));
    TCString html("head");
    list.getHtml(html);
    EXPECT_EQ("head" + row + commentRow, str(html));
}

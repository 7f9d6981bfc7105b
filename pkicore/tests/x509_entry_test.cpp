// Entry descriptors and name templates: entry texts, XML elements, list building and masking,
// conversion to and from distinguished names (a Cyrillic subject made by the openssl command
// line), escaping for DN strings and HTML, one-line names and attribute-name texts.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <pkicore/ossl/nids/kvo_objects.h>

namespace {

std::string s(const TCString& t)
{
    // The length is passed so that a text is compared whole, even if it holds a null byte.
    return std::string(t.c_str(), t.length());
}

// Expected Cyrillic goes through the same string class as the values under test, so both sides are
// compared in one encoding. The cast is needed because u8 literals are char8_t text while fromUtf8
// is given plain char.
TCString cp(const char8_t* utf8)
{
    TCString t;
    t.fromUtf8(reinterpret_cast<const char*>(utf8));
    return t;
}

// A file that cannot be opened or parsed ends as a null subject rather than a failure here, so a
// caller should assert the entry count before it looks at entries.
TKvo509Name subjectOf(const char* file)
{
    const std::string path = std::string(KVO_TEST_DATA) + "/" + file;
    BIO* in = BIO_new_file(path.c_str(), "r");
    X509* cert = in != nullptr ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    // The subject pointer belongs to the certificate, so the name must hold its own copy by the
    // time the certificate is freed below.
    TKvo509Name name(cert != nullptr ? X509_get_subject_name(cert) : nullptr);
    X509_free(cert);
    return name;
}

// Flattens a list for comparison, for example "CN=Ivan,SN". An entry with an empty value prints
// its name alone, so this text cannot tell an empty value from none.
std::string names(TCX509EntryList& list)
{
    std::string out;
    for (int i = 0; i < list.count(); ++i) {
        out += (i ? "," : "");
        out += list.at(i)->c_str();
        if (!list.at(i)->Value().isEmpty()) {
            out += "=" + s(list.at(i)->Value());
        }
    }
    return out;
}

} // namespace

TEST(X509Entry, EntryTexts)
{
    struct Row
    {
        const char* text;
        const char* name;
        const char* caption;
        const char* value;
        bool critical;
        int type;
    };
    // The first equals sign ends the descriptor part: in "CN=a|b" the bar comes after it, so it
    // stays in the value and the caption is empty. A leading "!" marks the entry critical, and
    // "#int" before the bar picks the value type without becoming part of the name.
    const Row rows[] = {
        {"!CN|Common name=John", "CN", "Common name", "John", true, xvtStr},
        {"CN=a|b", "CN", "", "a|b", false, xvtStr},
        {"O|Org", "O", "Org", "", false, xvtStr},
        {"C?~#int|Country=UA", "C", "Country", "UA", false, xvtInt},
        {"=v", "", "", "v", false, xvtStr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TCX509Entry e(r.text);
        EXPECT_EQ(r.name, s(e));
        EXPECT_EQ(r.caption, s(e.getCaption()));
        EXPECT_EQ(r.value, s(e.Value()));
        EXPECT_EQ(r.critical, e.isCritical());
        EXPECT_EQ(r.type, e.getValueType());
    }
    TCX509Entry cn("CN|Name");
    EXPECT_EQ(Kvo_OBJ_sn2nid("CN"), cn.getNid());
    EXPECT_EQ("Name", s(cn.getName()));
    EXPECT_EQ(Kvo_OBJ_nid2ln(cn.getNid()), s(cn.longName()));
    EXPECT_EQ(s(cn.longName()) + "*", s(cn.longName_nf()));
    // A name missing from the object table has number 0, and its caption then stands in for the
    // long name. For CN above, the table's long name wins over the caption "Name".
    TCX509Entry unknown("nosuchattr|Shown");
    EXPECT_EQ(0, unknown.getNid());
    EXPECT_EQ("Shown", s(unknown.longName()));

    TCX509Entry copy(TCX509Entry("!OU|Unit=x"));
    EXPECT_EQ("Unit", s(copy.getCaption()));
    EXPECT_TRUE(copy.isCritical());
    EXPECT_EQ("x", s(copy.Value()));
}

TEST(X509Entry, XmlElements)
{
    TCXMLNodeParser p(false);
    p.setDirectives(false);
    TCString xml("<subj>"
                 "<O capt=\"Organisation\" opts=\"0\" empty=\"y\" val=\"Bank\"/>"
                 "<OU type=\"str\" opts=\"22\" empty=\"y\" crit=\"y\">Unit text</OU>"
                 "<CN type=\"bogus\" editMask=\"aa\" alt=\"x;y\" disabled=\"1\" rdOnly=\"1\" noStan=\"1\" "
                 "emptyIfChange=\"1\"/>"
                 "<ext type=\"set\"><a/><b val=\"2\"/></ext>"
                 "</subj>");
    ASSERT_EQ(0, p.doParse(xml));
    TCX509EntryList list;
    // The root element only holds the entries; its four children become the list.
    ASSERT_TRUE(list.fromXML(p.rootPtr()));
    ASSERT_EQ(4, list.count());

    // Here opts is "0" and does not suppress the separate attributes: empty="y" still sets bit 1.
    TCX509Entry* o = list.at(0);
    EXPECT_EQ(xvtUndef, o->getValueType());
    EXPECT_EQ(1u, o->getFlags());
    EXPECT_EQ("Organisation", s(o->getCaption()));
    EXPECT_EQ("Bank", s(o->Value()));

    TCX509Entry* ou = list.at(1);
    // The digits of opts are read as hexadecimal, so "22" gives 0x22.
    EXPECT_EQ(0x22u, ou->getFlags()); // opts wins; the booleans are not read
    EXPECT_EQ("Unit text", s(ou->Value()));
    EXPECT_TRUE(ou->isCritical());

    // An unknown type name does not fail the load but leaves the type undefined. With no opts
    // attribute, the four boolean attributes give the four bits, and bit 1 stays clear because
    // empty is absent.
    TCX509Entry* cn = list.at(2);
    EXPECT_EQ(xvtUndef, cn->getValueType());
    EXPECT_EQ(0x2u | 0x4u | 0x10u | 0x20u, cn->getFlags());
    EXPECT_EQ("aa", s(cn->getInputMask()));
    EXPECT_EQ("x;y", s(cn->getAltList()));

    TCX509Entry* ext = list.at(3);
    ASSERT_FALSE(ext->isSimple());
    EXPECT_EQ(2, ext->subEntries()->count());
    EXPECT_NE(nullptr, dynamic_cast<TCX509Entry*>(ext->subEntries()->at(0)));
    // The value of a set is the joined names of its members; the "2" held by b does not show.
    EXPECT_EQ("a,b", s(ext->getValue()));
    // A copy keeps descriptor members in a descriptor list.
    TCX509Entry copy(*ext);
    EXPECT_NE(nullptr, dynamic_cast<TCX509EntryList*>(copy.subEntries()));
    EXPECT_EQ("a,b", s(copy.getValue()));
}

TEST(X509EntryList, AppendMaskAndGetEntries)
{
    TCX509EntryList list;
    // Items are trimmed, the blank one is skipped and the repeated CN is not added again.
    list.append("CN, O, ,CN");
    EXPECT_EQ("CN,O", names(list));
    list.append("cn=John"); // a whole item with a value never matches a name
    EXPECT_EQ("CN,O,cn=John", names(list));

    TCX509EntryList only("cn");
    only.at(0)->setValue(TCString("Ivan"));
    TCX509EntryList masked;
    // The result follows the mask: CN brings its value along, and SN, which the source list lacks,
    // is added without one.
    only.maskEntries(masked, "CN,SN");
    EXPECT_EQ("CN=Ivan,SN", names(masked));
    TCX509EntryList all;
    // An empty mask lets everything through.
    list.maskEntries(all, "");
    EXPECT_EQ("CN,O,cn=John", names(all));

    TCX509EntryList got;
    // Unlike masking, this leaves out names the list does not hold, so O adds nothing. The list
    // was built from "cn" and is asked for "cn", yet the entry reads "CN".
    only.getEntries(got, "O, cn");
    EXPECT_EQ("CN=Ivan", names(got));

    TCXEditsList outside;
    outside.addValue("kept", "1", xvtStr);
    {
        // The inner scope destroys the stub first, so the checks after it show that a borrowed
        // list survives its stub.
        TCX509StubListEntry stub(outside);
        EXPECT_EQ(&outside, stub.subEntries());
    }
    ASSERT_EQ(1, outside.count());
    EXPECT_EQ("kept", s(*outside.at(0)));
    TCX509StubListEntry own;
    own.getSubEntries()->addValue("own", "", xvtStr);
    // From here the entry points at a list it does not own. That list was declared earlier, so it
    // is destroyed later than the entry.
    own.setList(outside); // the entry's own list is freed, not leaked
    EXPECT_EQ(&outside, own.subEntries());
}

TEST(X509NameList, CyrillicSubjectRoundTrip)
{
    const TKvo509Name subject = subjectOf("name_cyrillic.pem");
    ASSERT_EQ(5, subject.entryCount());
    TCX509NameList list(subject);
    ASSERT_EQ(5, list.count());
    EXPECT_EQ("O", s(*list.at(1)));
    EXPECT_EQ(s(cp(u8"Тест Банк")), s(list.at(1)->Value()));
    const TKvo509Name back = list.asX509name();
    ASSERT_EQ(subject.entryCount(), back.entryCount());
    // Order is checked entry by entry because isEquivalent also accepts the same entries in
    // another order.
    for (int i = 0; i < subject.entryCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(subject.nid(i), back.nid(i));
        EXPECT_EQ(s(subject.getEntry(i)), s(back.getEntry(i)));
    }
    EXPECT_TRUE(back.isEquivalent(subject));

    TCX509NameList tmpl("CN,C,L");
    // Values are matched by type, not position: CN is first in the template but fourth in the
    // subject.
    tmpl.valuesFromName(subject);
    EXPECT_EQ(s(cp(u8"Іван Петренко")), s(tmpl.at(0)->Value()));
    EXPECT_EQ("UA", s(tmpl.at(1)->Value()));
    EXPECT_TRUE(tmpl.at(2)->Value().isEmpty());
    EXPECT_EQ(2, tmpl.asX509name().entryCount()); // the empty L is skipped
}

TEST(X509NameList, HtmlAndDnEscaping)
{
    TCX509NameList list;
    list.addEntry("CN")->setValue(TCString("<b>"));
    list.addEntry("O")->setValue(TCString("A & \"B\""));
    // Row labels are long names from the object table, so the expected text is built from the same
    // lookup.
    const std::string cn = Kvo_OBJ_nid2ln(Kvo_OBJ_sn2nid("CN"));
    const std::string o = Kvo_OBJ_nid2ln(Kvo_OBJ_sn2nid("O"));
    EXPECT_EQ("<table><tr><td><b>" + cn + " :</b></td><td><font color=navy>&lt;b&gt;</font></td></tr>" +
                  "<tr><td><b>" + o +
                  " :</b></td><td><font color=navy>A &amp; &quot;B&quot;</font></td></tr></table>",
              s(list.getHTML(true)));
    // Without the flag the rows come without the table element; pos gives -1 for a text not found.
    EXPECT_EQ(-1, list.getHTML(false).pos("<table>"));

    struct Row
    {
        const char* value;
        const char* escaped;
    };
    // Backslashes are doubled in these literals: "a,b" should become the four characters a\,b.
    const Row rows[] = {{"a,b", "a\\,b"},
                        {"a\\b", "a\\\\b"},
                        {"a\\,", "a\\\\,"},
                        {"x=1+2;#", "x\\=1\\+2\\;\\#"},
                        {"<\"q\">", "\\<\\\"q\\\"\\>"},
                        {"plain", "plain"}};
    TCX509NameList dn;
    for (const Row& r : rows) {
        // Unlike append, addEntry keeps repeated names, so entry i belongs to row i.
        dn.addEntry("CN")->setValue(TCString(r.value));
    }
    // The values are rewritten in place, so the list holds escaped text afterwards.
    dn.prepareValues2DN();
    for (int i = 0; i < dn.count(); ++i) {
        SCOPED_TRACE(rows[i].value);
        EXPECT_EQ(rows[i].escaped, s(dn.at(i)->Value()));
    }
}

TEST(X509NameList, OneLineNames)
{
    struct Row
    {
        const char* text;
        const char* entries;
    };
    // Text before the first slash is dropped, which is why "C=UA/O=Org" loses its country. Parts
    // lacking a name, an equals sign or a value are skipped too, and only the first equals sign
    // splits, so "OU=a=b" has the value "a=b".
    const Row rows[] = {
        {"/C=UA/O=Org/CN=", "C=UA,O=Org"},
        {"C=UA/O=Org", "O=Org"},
        {"/=x/CN/OU=a=b", "OU=a=b"},
        {"", ""},
        {"////", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TCX509NameList list;
        list.parseOSSLOneLine(r.text);
        EXPECT_EQ(r.entries, names(list));
    }
    TCX509NameList kept("CN");
    // Parsing adds to the entries already there instead of replacing them.
    kept.parseOSSLOneLine("/O=x");
    EXPECT_EQ("CN,O=x", names(kept));
}

TEST(X509NameList, ObjectNames)
{
    TKvo509Name name;
    name.addEntryByName("O", "A,B");
    name.addEntryByName("CN", "C");
    // The template sets the order of types, so CN comes first though it was added last. The value
    // "A,B" comes out as two O parts, the last one first.
    EXPECT_EQ("CN=C; O=B; O=A", s(getObjectName(name, "CN;O", ";")));
    // A blank is added after the separator whatever it is, so ", " yields two blanks and an empty
    // separator yields one.
    EXPECT_EQ("CN=C,  O=B,  O=A", s(getObjectName(name, "CN;O", ", ")));
    EXPECT_EQ("O=B O=A", s(getObjectName(name, "o, L", "")));
    EXPECT_EQ("", s(getObjectName(name, "L", ";")));
}

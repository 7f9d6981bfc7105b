// Flags-box descriptors: conversions between flag words and texts, the registry and its
// fallbacks, aliases, and the XML form read and written.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <baselib/TCStringList.h>
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/xml/TCXMLParser.h>

namespace {

// Exercises flags-box descriptors from single fields up to the shared registry and its XML form.
// Helpers fill a local descriptor or parse an XML text, and the tests then compare flag words,
// names and captions in both directions. Single and multi mode treat hidden fields and unknown
// names differently. The registry is reached through free functions and its entries are not
// removed here, so the tests that add to it use names of their own. kAll is the answer when a
// single name is not found.
constexpr uint64_t kAll = TCFlagsBoxDescriptor::kNoValue;

std::string s(const TCString& t)
{
    return std::string(t.c_str(), t.length());
}

// Fields a (bit 0), b (bit 2), hidden h (bit 4) and the two-bit field ab.
void fill(TCFlagsBoxDescriptor& d)
{
    // The empty element at the end closes the array, since addFields gets no count. The mask of ab
    // is a and b together (0x1 | 0x4 = 0x5), so the same flag word can be read in two ways.
    const TCFBoxField fields[] = {{"a", "Cap A", 0x1},
                                  {"b", "Cap B", 0x4},
                                  {"h", "Hidden", 0x10, TCFBoxField::kHidden},
                                  {"ab", "Both", 0x5},
                                  {}};
    d.addFields(fields);
}

// Parses an XML text; the caller reads the tree from the parser.
void parse(TCXMLNodeParser& p, const std::string& xml)
{
    p.setDirectives(false);
    TCString text(xml.c_str());
    // A failed ASSERT returns from this helper and not from the calling test, which then goes on
    // with the failure recorded.
    ASSERT_EQ(0, p.doParse(text));
    ASSERT_NE(nullptr, p.rootPtr());
}

} // namespace

TEST(FlagsBox, FlagWordsAndTexts)
{
    TCFlagsBoxDescriptor d("t");
    fill(d);
    struct Row
    {
        const char* name;
        uint64_t value;
        bool multi;
        const char* text;
        const char* caption;
    };
    const Row rows[] = {
        {"multi joins single-bit fields", 0x5, true, "a,b", "Cap A,Cap B"},
        {"multi skips bits without a field", 0x7, true, "a,b", "Cap A,Cap B"},
        {"multi counts hidden fields", 0x11, true, "a,h", "Cap A,Hidden"},
        {"single takes the whole mask", 0x5, false, "ab", "Both"},
        {"single finds no mask 0x7", 0x7, false, "", ""},
        {"single passes hidden over", 0x10, false, "", ""},
        {"nothing set", 0, true, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.text, s(d.textByFlag(r.value, r.multi)));
        EXPECT_EQ(r.caption, s(d.captionByFlag(r.value, r.multi)));
    }
    EXPECT_EQ(0x5u, d.flagsByText("a,b", true));
    // Unknown names add no bits in multi mode: "a,x" gives 0x1 and "x,y" gives 0, the same result
    // as no flags at all. Single mode does tell them apart, with kNoValue.
    EXPECT_EQ(0x1u, d.flagsByText("a,x", true));
    EXPECT_EQ(0u, d.flagsByText("x,y", true));
    // Names are matched without regard to case, so "B" finds b.
    EXPECT_EQ(0x4u, d.flagsByText("B", false));
    EXPECT_EQ(kAll, d.flagsByText("x", false));
    EXPECT_EQ(kAll, d.valueByName("missing"));
    EXPECT_EQ("Cap B", s(d.captionByName("B")));
    EXPECT_EQ("", s(d.captionByNames("h", false)));
    EXPECT_EQ("Hidden", s(d.captionByNames("h", true)));
    // A last part that names no field leaves the trailing separator.
    EXPECT_EQ("Cap A, Cap B, ", s(d.captionByNames("a,b,zz", true)));
    // Digits are read as hexadecimal first: "10" is 16, the hidden field's bit.
    EXPECT_EQ("Hidden", s(d.captionByValue("10", true)));
    // The parsed 0x5 must equal a whole mask here, hence Both and not two captions.
    EXPECT_EQ("Both", s(d.captionByValue("5", false)));
    EXPECT_EQ("", s(d.captionByValue("zz", false)));
}

TEST(FlagsBox, FieldsMergeAndReplace)
{
    TCFlagsBoxDescriptor d("t");
    EXPECT_FALSE(d.addFields(nullptr));
    fill(d);
    // "A" matches the existing a, so the field is replaced: the count stays at four and the value
    // moves from 0x1 to 0x2.
    d.addField("A", "New A", 0x2);
    EXPECT_EQ(4, d.values().getCount());
    EXPECT_EQ(0x2u, d.valueByName("a"));

    TCFlagsBoxDescriptor other("o");
    other.addField("a", "Other A", 0x100);
    other.addField("c", "Cap C", 0x8);
    // The result is 2 although c alone is new; a keeps its caption. addField overwrites a field of
    // the same name, updateFrom does not.
    EXPECT_EQ(2, d.updateFrom(&other));
    EXPECT_EQ("New A", s(d.captionByName("a"))); // existing fields stay
    EXPECT_EQ(0x8u, d.valueByName("c"));
}

TEST(FlagsBox, RegistryAliasesAndFallbacks)
{
    const TCFBoxField fields[] = {{"x", "Cap X", 0x1}, {"y", "Cap Y", 0x2}, {}};
    ASSERT_TRUE(addFBFields("RegFlags", fields));
    EXPECT_NE(nullptr, findFBFields("REGFLAGS"));
    EXPECT_EQ("x,y", s(fbTextByFlag("regflags", 3, true)));

    // The original comes first and the alias second, and the original must already be registered.
    EXPECT_FALSE(addFBAlias("NoSuchFlags", "RegAlias"));
    ASSERT_TRUE(addFBAlias("RegFlags", "RegAlias"));
    // Succeeds although "Other" is not registered, because the alias name is already taken; the
    // earlier alias still points to RegFlags.
    EXPECT_TRUE(addFBAlias("Other", "regalias")); // already registered
    TCFlagsBoxDescriptor* alias = findFBFields("RegAlias");
    ASSERT_NE(nullptr, alias);
    EXPECT_EQ("RegFlags", s(alias->aliasName()));
    // The alias is a copy: later fields of the original do not reach it.
    const TCFBoxField z{"z", "Cap Z", 0x4};
    addFBField("RegFlags", &z);
    EXPECT_EQ(kAll, alias->valueByName("z"));

    // Without a descriptor the word itself is printed as a signed decimal number, so all bits set
    // come out as -1.
    EXPECT_EQ("-1", s(fbTextByFlag("Unregistered", kAll, true)));
    EXPECT_EQ("5", s(fbCaptionByFlag("Unregistered", 5, false)));
    EXPECT_EQ("", s(fbCaptionByNames("Unregistered", "x", false)));
    EXPECT_EQ("x,q", s(fbCaptionByValue("Unregistered", "x,q", true)));
    // An unregistered name gives kNoValue even in multi mode, where a registered descriptor would
    // give 0 for unknown names.
    EXPECT_EQ(kAll, fbFlagsByText("Unregistered", "x", true));
    EXPECT_EQ(kAll, fbFlagsByText("RegFlags", "nothing", false));
}

TEST(FlagsBox, XmlReadTwiceKeepsFieldsAndSkipsBadValues)
{
    TCXMLNodeParser first(false);
    // Two of the six children are kept. A plain "0" counts as zero, but "0x0" and "abc" are
    // dropped, as are elements lacking val or capt.
    parse(first, "<cfg><XmlFlags><f1 val=\"0x10\" capt=\"One\"/><zero val=\"0\" capt=\"Zero\"/>"
                 "<bad val=\"abc\" capt=\"Bad\"/><zerox val=\"0x0\" capt=\"Z\"/><nocapt val=\"1\"/>"
                 "<noval capt=\"N\"/></XmlFlags><XmlAlias alias=\"XmlFlags\"/></cfg>");
    // The count of 2 covers the descriptor and its alias.
    EXPECT_EQ(2, addXMLFBDescriptors(first.rootPtr()));
    TCFlagsBoxDescriptor* d = findFBFields("xmlflags");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2, d->values().getCount());
    EXPECT_EQ(0x10u, d->valueByName("f1"));
    EXPECT_EQ(0u, d->valueByName("zero"));
    ASSERT_NE(nullptr, findFBFields("XmlAlias"));
    EXPECT_EQ(0x10u, findFBFields("XmlAlias")->valueByName("f1"));

    TCXMLNodeParser again(false);
    parse(again,
          "<cfg><XmlFlags><f1 val=\"0x20\" capt=\"Changed\"/><f2 val=\"64\" capt=\"Two\"/></XmlFlags></cfg>");
    addXMLFBDescriptors(again.rootPtr());
    // d was fetched before the second reading, so the registered object must be extended in place.
    // As with updateFrom, f1 keeps its first value and f2 is added.
    EXPECT_EQ(0x10u, d->valueByName("f1"));
    EXPECT_EQ("One", s(d->captionByName("f1")));
    // Without a 0x prefix val is decimal, so "64" is 64, unlike the texts given to captionByValue.
    EXPECT_EQ(64u, d->valueByName("f2"));
}

// A caption holding & and " used to be written as it stood, which no XML reader accepts.
TEST(FlagsBox, XmlWrittenCaptionsSurviveReading)
{
    TCFlagsBoxDescriptor d("Esc");
    // Bit 63 checks that the value is written and read as a full unsigned 64-bit number.
    d.addField("q", "Say \"hi\" & <go>", 0x8000000000000000ull);
    d.addField("p", "plain", 0x3);
    TCStringList lines;
    toXMLFBDescriptor(lines, &d);
    ASSERT_EQ(2, lines.count());
    // Fields are written in the order they were added, so p comes second although it sorts before
    // q.
    EXPECT_EQ("        <p val = \"0x3\" capt = \"plain\"/>", s(*lines.at(1)));

    std::string xml = "<cfg><Esc>";
    for (int i = 0; i < lines.count(); ++i) {
        xml += lines.at(i)->c_str();
    }
    xml += "</Esc></cfg>";
    TCXMLNodeParser p(false);
    parse(p, xml);
    TCFlagsBoxDescriptor back("back");
    // The element is called Esc and the descriptor back: reading does not require the names to
    // match.
    ASSERT_TRUE(fromXMLFBDescriptor(p.rootPtr()->at(0), &back));
    EXPECT_EQ("Say \"hi\" & <go>", s(back.captionByName("q")));
    EXPECT_EQ(0x8000000000000000ull, back.valueByName("q"));
    EXPECT_EQ(0x3u, back.valueByName("p"));
}

TEST(FlagsBox, WholeRegistryLines)
{
    const TCFBoxField fields[] = {{"w", "Cap W", 0xAB}, {}};
    addFBFields("WriteFlags", fields);
    addFBAlias("WriteFlags", "WriteAlias");
    TCStringList out;
    toXMLAllFBDescriptors(out);
    std::string all;
    for (int i = 0; i < out.count(); ++i) {
        all += out.at(i)->c_str();
        all += "\n";
    }
    // The registry may hold entries of other tests, so the output is searched, not compared as a
    // whole. An alias is one line naming its original, without fields.
    EXPECT_NE(std::string::npos, all.find("    <WriteAlias alias =\"WriteFlags\" />\n"));
    EXPECT_NE(
        std::string::npos,
        all.find("    <WriteFlags>\n        <w val = \"0xAB\" capt = \"Cap W\"/>\n    </WriteFlags>\n"));
}

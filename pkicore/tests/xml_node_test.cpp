// XML tree: attribute paths and typed reads, element paths, children and levels, the line writer,
// hex names and the flag-word attribute helpers.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testsupport/code_page.h>

#include <baselib/TCNSCollection.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <testsupport/temp_dir.h>

#include "xml_test_util.h"

namespace {

// root
//   a (val="va", x="1")
//     b (val="vb", y="yb")
//   c
std::unique_ptr<TCXMLNode> sample()
{
    auto root = std::make_unique<TCXMLNode>("root", nullptr);
    TCXMLNode* a = root->addChild(nullptr, "a");
    a->addAttribute("val", "va");
    a->addAttribute("x", "1");
    TCXMLNode* b = a->addChild(nullptr, "b");
    b->addAttribute("val", "vb");
    b->addAttribute("y", "yb");
    root->addChild(nullptr, "c");
    return root;
}

TEST(XmlNode, AttributePathsAddressElementsAndAttributes)
{
    auto root = sample();
    TCXMLNode* a = root->findNode("a");
    a->addAttribute("VAL2", "upper");
    struct Row
    {
        const char* name;
        TCXMLNode* from;
        const char* path;
        const char* expected; // null: no attribute
    };
    const Row rows[] = {
        {"null path reads val", a, nullptr, "va"},
        {"plain name, any case", a, "X", "1"},
        {"element path reads its val", root.get(), "a\\b", "vb"},
        {"element.attribute", root.get(), "a\\b.y", "yb"},
        {"child.attribute", root.get(), "a.x", "1"},
        {"leading dot", root.get(), ".y", nullptr},
        {"trailing dot", root.get(), "a.", nullptr},
        {"missing element", root.get(), "zz.y", nullptr},
        {"missing attribute", root.get(), "a.nothing", nullptr},
        {"case-insensitive name", a, "val2", "upper"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TCXMLAttribute* at = r.from->getNodeAtrribute(r.path);
        if (r.expected == nullptr) {
            EXPECT_EQ(at, nullptr);
        } else {
            ASSERT_NE(at, nullptr);
            EXPECT_STREQ(at->value.c_str(), r.expected);
        }
    }
}

TEST(XmlNode, FindNodeFromSelfRootAndByCase)
{
    auto root = sample();
    TCXMLNode* a = root->findNode("a");
    TCXMLNode* b = root->findNode("a\\b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->findNode("a"), a);           // a path may start with the element's own name
    EXPECT_EQ(b->findNode("\\"), root.get()); // a lone backslash is the root
    EXPECT_EQ(b->findNode("\\a\\b"), b);
    EXPECT_EQ(root->findNode("A\\B"), b); // case ignored when no exact name exists
    EXPECT_EQ(root->findNode("a\\zz"), nullptr);
    EXPECT_EQ(root->findNode(nullptr), nullptr);
    // An exact name wins over an earlier one that differs only in case.
    TCXMLNode* upper = root->addChild(nullptr, "C");
    EXPECT_EQ(root->findNode("C"), upper);
}

TEST(XmlNode, TypedReads)
{
    TCXMLNode n("n", nullptr);
    n.addAttribute("num", " 12 ");
    n.addAttribute("hex", "0x1F");
    n.addAttribute("bad", "12z");
    EXPECT_EQ(n.getIntAttr("num", 0, -1), 12);
    EXPECT_STREQ(n.value("num")->value.c_str(), "12"); // reading trims the stored value
    EXPECT_EQ(n.getIntAttr("hex", 0, -1), 31);
    EXPECT_EQ(n.getIntAttr("bad", 0, -1), -1);
    EXPECT_EQ(n.getIntAttr("absent", 0, 7), 7);

    struct Row
    {
        const char* text;
        int expected; // 1 true, 0 false, -1 the default
    };
    const Row rows[] = {{"Y", 1},  {"yes", 1}, {"1", 1},   {"Да", 1},  {"да", 1}, {"N", 0},
                        {"no", 0}, {"0", 0},   {"Нет", 0}, {"нет", 0}, {"t", -1}, {"", -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        if (!testsupport::sameInEveryBuild(r.text)) {
            continue;
        }
        n.addAttribute("b", r.text);
        EXPECT_EQ(n.getBoolAttr("b", true), r.expected == -1 ? true : r.expected == 1);
        EXPECT_EQ(n.getBoolAttr("b", false), r.expected == -1 ? false : r.expected == 1);
    }
    n.lock();
    EXPECT_TRUE(n.islocked());
    n.unlock();
    EXPECT_FALSE(n.islocked());
}

TEST(XmlNode, ValuesHoldBackslashesAsLineFeedsAndQuotesDecode)
{
    TCXMLNode n("n", nullptr);
    n.addAttribute("p", "a\\b");
    EXPECT_STREQ(n.value("p")->value.c_str(), "a\nb");
    n.addAttribute("q", "say &quot;hi&quot;");
    EXPECT_STREQ(n.getStringAttrNC("q", "").c_str(), "say &quot;hi&quot;");
    EXPECT_STREQ(n.getStringAttr("q", "").c_str(), "say \"hi\"");
    n.addNumAttribute("k", 4000000000u);
    EXPECT_STREQ(n.value("k")->value.c_str(), "4000000000");
}

TEST(XmlNode, SetValueAppendsRightTrimmedPieces)
{
    TCXMLNode n("n", nullptr);
    n.setValue("ab ");
    n.setValue("cd", 2);
    n.setValue("   ");
    EXPECT_STREQ(n.getValue().c_str(), "abcd");
}

TEST(XmlNode, ChildrenLevelsOwnersAndMoves)
{
    auto root = sample();
    TCXMLNode* a = root->findNode("a");
    TCXMLNode* b = root->findNode("a\\b");
    TCXMLNode* c = root->findNode("c");
    EXPECT_EQ(b->getLevel(), 2);
    EXPECT_EQ(b->rootNode(), root.get());

    c->insert(a); // a moves with its subtree, and its levels follow
    EXPECT_EQ(root->nodesCount(), 1);
    EXPECT_EQ(a->owner(), c);
    EXPECT_EQ(b->getLevel(), 3);

    TCXMLNode* d = root->addChild(nullptr, "d");
    TCXMLNode* e = root->addChild(nullptr, "e");
    EXPECT_FALSE(c->moveUp());   // first child
    EXPECT_FALSE(e->moveDown()); // last child
    EXPECT_TRUE(e->moveUp());
    EXPECT_EQ(root->at(1), e);
    EXPECT_EQ(root->at(2), d);
    EXPECT_THROW(root->at(3), TCArraysLimitException);

    root->remove(d); // taken out, not destroyed
    EXPECT_EQ(d->owner(), nullptr);
    EXPECT_EQ(root->nodesCount(), 2);
    delete d;
    delete e; // a destroyed child leaves its owner's list
    EXPECT_EQ(root->nodesCount(), 1);
}

// Freeing a tree destroys exactly the elements it holds at that moment, whatever their class and
// however their lists were replaced; elements moved out live on in their new tree, elements moved
// in from another tree go with this one.
TEST(XmlNode, FreeingATreeDestroysWhatItHoldsOnly)
{
    static int destroyed = 0;
    struct Counted : TCXMLNode
    {
        Counted() : TCXMLNode("counted", nullptr) {}
        ~Counted() override { ++destroyed; }
    };
    destroyed = 0;
    auto first = std::make_unique<TCXMLNode>("first", nullptr);
    auto second = std::make_unique<TCXMLNode>("second", nullptr);
    for (int i = 0; i < 40; ++i) {
        TCXMLNode* branch = first->addChild(nullptr, TCString(i, 10));
        branch->addAttribute("n", std::to_string(i).c_str());
        branch->addAttribute("long", std::string(100, static_cast<char>('a' + i % 26)).c_str());
        for (int k = 0; k < 3; ++k) {
            branch->insert(new Counted());
        }
    }
    first->at(5)->nodes()->newList(new TCNSCollection(4, 4), true);
    first->at(6)->getAttributes()->newList(new TCNSCollection(4, 4), true);
    TCXMLNode* movedOut = first->at(7);
    second->insert(movedOut);
    TCXMLNode* movedIn = second->addChild(nullptr, "in");
    movedIn->insert(new Counted());
    first->at(8)->insert(movedIn);

    first.reset();
    EXPECT_EQ(destroyed, 39 * 3 + 1);
    ASSERT_EQ(second->nodesCount(), 1);
    EXPECT_EQ(second->at(0), movedOut);
    EXPECT_EQ(movedOut->owner(), second.get());
    EXPECT_STREQ(movedOut->value("n")->value.c_str(), "7");
    EXPECT_EQ(movedOut->nodesCount(), 3);
    second.reset();
    EXPECT_EQ(destroyed, 40 * 3 + 1);
}

// Elements keep their lists in slot storage. Lists wider than the largest slot, copies of them,
// and an attribute list a caller gave an unsorted collection still find, replace and copy right.
TEST(XmlNode, WideElementsAndAnUnsortedAttributeList)
{
    TCXMLNode wide("wide", nullptr);
    for (int i = 0; i < 300; ++i) {
        wide.addChild(nullptr, TCString(i, 10));
    }
    for (int i = 99; i >= 0; --i) {
        wide.addAttribute(("a" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    }
    ASSERT_EQ(wide.nodesCount(), 300);
    ASSERT_EQ(wide.getAttributes()->count(), 100);
    for (int i = 0; i < 300; ++i) {
        ASSERT_STREQ(wide.at(i)->c_str(), std::to_string(i).c_str());
    }
    EXPECT_STREQ(wide.getAttributes()->at(0)->c_str(), "a0"); // kept in name order
    EXPECT_STREQ(wide.value("a57")->value.c_str(), "57");
    // Past the first eight attributes the list moves its slots: none is lost or out of order.
    for (int i = 1; i < 100; ++i) {
        ASSERT_LT(wide.getAttributes()->at(i - 1)->compare(wide.getAttributes()->at(i)->c_str()), 0) << i;
    }
    for (int i = 0; i < 100; ++i) {
        const TCXMLAttribute* a = wide.value(("a" + std::to_string(i)).c_str());
        ASSERT_NE(a, nullptr) << i;
        ASSERT_STREQ(a->value.c_str(), std::to_string(i).c_str());
    }
    std::unique_ptr<TCXMLNode> copy(wide.duplicate());
    xmltest::expectSameTree(&wide, copy.get());
    while (copy->nodesCount() > 1) {
        delete copy->at(0);
    }
    EXPECT_STREQ(copy->at(0)->c_str(), "299");

    TCXMLNode n("n", nullptr);
    n.addAttribute("b", "1");
    n.addAttribute("a", "2");
    n.getAttributes()->newList(new TCNSCollection(8, 8), true);
    n.addAttribute("b", "3"); // replaced, not added twice
    n.addAttribute("c", "4"); // appended
    ASSERT_EQ(n.getAttributes()->count(), 3);
    EXPECT_STREQ(n.value("b")->value.c_str(), "3");
    EXPECT_STREQ(n.getAttributes()->at(2)->c_str(), "c");
    std::unique_ptr<TCXMLNode> nCopy(n.duplicate());
    EXPECT_STREQ(nCopy->value("c")->value.c_str(), "4");
}

// An attribute list set to ignore case is ordered so: the byte-wise halving search of the
// usual list would miss names there and add them a second time, out of order.
TEST(XmlNode, AttributeListIgnoringCase)
{
    TCXMLNode n("n", nullptr);
    n.getAttributes()->setCaseSensitive(false);
    for (const char* name : {"b", "C", "a", "D"}) {
        n.addAttribute(name, "1");
    }
    for (const char* name : {"a", "C", "D", "b"}) {
        SCOPED_TRACE(name);
        n.addAttribute(name, "2");
        ASSERT_NE(n.value(name), nullptr);
        EXPECT_STREQ(n.value(name)->value.c_str(), "2");
    }
    n.addAttribute("c", "3"); // the list's own rule: this is the attribute "C"
    ASSERT_EQ(n.getAttributes()->count(), 4);
    for (int i = 1; i < n.getAttributes()->count(); ++i) {
        EXPECT_LT(n.getAttributes()->at(i - 1)->compareIC(n.getAttributes()->at(i)->c_str()), 0) << i;
    }
    EXPECT_STREQ(n.getAttribute("c")->value.c_str(), "3");
}

TEST(XmlNode, CopyAndInherits)
{
    auto root = sample();
    TCXMLNode* a = root->findNode("a");
    std::unique_ptr<TCXMLNode> copy(a->duplicate());
    xmltest::expectSameTree(a, copy.get());
    EXPECT_EQ(copy->owner(), nullptr);

    // The pairs before "__inherits" are replaced by the source's attributes; later ones stay.
    TCXMLNode* t = root->addChild(nullptr, "t");
    const char* attrs[] = {"z", "1", "__inherits", "\\a", "w", "2", nullptr};
    EXPECT_TRUE(t->setAttributes(attrs));
    EXPECT_EQ(t->value("z"), nullptr);
    EXPECT_STREQ(t->value("x")->value.c_str(), "1");
    EXPECT_STREQ(t->value("w")->value.c_str(), "2");
    ASSERT_EQ(t->nodesCount(), 1);
    EXPECT_STREQ(t->at(0)->c_str(), "b");
    EXPECT_EQ(t->at(0)->getLevel(), t->getLevel() + 1);

    // A path that finds nothing keeps what was set.
    TCXMLNode* u = root->addChild(nullptr, "u");
    const char* missing[] = {"z", "1", "__INHERITS", "nothing", "w", "2", nullptr};
    EXPECT_TRUE(u->setAttributes(missing));
    EXPECT_NE(u->value("z"), nullptr);
    EXPECT_NE(u->value("w"), nullptr);
}

TEST(XmlNode, InheritingItselfOrAnAncestorIsRefused)
{
    xmltest::JournalRecorder journal;
    auto root = sample();
    TCXMLNode* b = root->findNode("a\\b");
    const char* self[] = {"__inherits", "\\a\\b", nullptr};
    const char* ancestor[] = {"__inherits", "\\a", nullptr};
    EXPECT_FALSE(b->setAttributes(self));
    EXPECT_FALSE(b->setAttributes(ancestor));
    EXPECT_EQ(b->nodesCount(), 0);
    EXPECT_TRUE(journal.has(0xC0800026u, "\\a"));
}

TEST(XmlNode, WriterLines)
{
    auto root = std::make_unique<TCXMLNode>("r", nullptr);
    TCXMLNode* e = root->addChild(nullptr, "e");
    e->addAttribute("b", "2");
    e->addAttribute("a", "1");
    TCXMLNode* t = root->addChild(nullptr, "t");
    t->setValue("text");
    EXPECT_EQ(xmltest::written(root.get(), true), "<r>\n"
                                                  "  <e a=\"1\" b=\"2\" />\n"
                                                  "  <t>\n"
                                                  "   text\n"
                                                  "  </t>\n"
                                                  "</r>\n");
    // Text follows the children; no indentation without indent.
    root->setValue("tail");
    EXPECT_EQ(xmltest::written(t), "<t>\n text\n</t>\n");
    const std::string all = xmltest::written(root.get());
    EXPECT_LT(all.find("</t>"), all.find(" tail"));
}

TEST(XmlNode, WriterEscapesValuesAndText)
{
    struct Row
    {
        const char* name;
        const char* value; // attribute value as held
        const char* expected;
    };
    const Row rows[] = {
        {"double quote", "a\"b", "<n v=\"a&quot;b\" />"},
        {"quote entity text reads back as a quote", "a&quot;b", "<n v=\"a&quot;b\" />"},
        {"markup characters", "<&>", "<n v=\"&lt;&amp;&gt;\" />"},
        {"line feed as backslash", "a\nb", "<n v=\"a\\b\" />"},
        {"tab and carriage return as references", "a\tb\rc", "<n v=\"a&#9;b&#13;c\" />"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCXMLNode n("n", nullptr);
        n.addAttribute("v", "");
        n.value("v")->value = r.value;
        TCString line;
        n.putString(line, "", 0, nullptr);
        EXPECT_STREQ(line.c_str(), r.expected);
    }

    TCXMLNode t("t", nullptr);
    t.setValue("a<b]]>c");
    EXPECT_EQ(xmltest::written(&t), "<t>\n <![CDATA[a<b]]]]><![CDATA[>c]]>\n</t>\n");
}

// Names are held as UTF-8 and written in the code page: a name holding a character the code page
// lacks was written as '?', and the file no longer parsed. Such a tree writes nothing; a value or
// name from a document holding such a character is not taken into the tree.
TEST(XmlNode, NamesOutsideTheCodePageAreNotWritten)
{
    const char* const outside = "\xE4\xB8\x80"; // U+4E00 in UTF-8
    testsupport::TempDir dir;
    struct Row
    {
        const char* name;
        void (*spoil)(TCXMLNode& root, const char* outside);
    };
    const Row rows[] = {
        {"element name", [](TCXMLNode& root, const char* o) { root.addChild(nullptr, o); }},
        {"attribute name",
         [](TCXMLNode& root, const char* o) { root.addChild(nullptr, "c")->addAttribute(o, "1"); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir.file("tree.xml");
        TCXMLNodeParser parser(false);
        TCXMLNode* root = parser.getRoot("Платіж");
        root->addAttribute("a", "перше");
        ASSERT_EQ(parser.save(path.c_str()), 0);
        ASSERT_TRUE(root->saveToFile(path.c_str(), true));
        std::remove(path.c_str());
        r.spoil(*root, outside);
        EXPECT_FALSE(root->saveToFile(path.c_str(), true));
        EXPECT_EQ(parser.save(path.c_str()), -1);
        EXPECT_FALSE(std::ifstream(path).good());
    }

    TCXMLNode n("n", nullptr);
    n.parcerAddAttribute("v", outside);
    n.parcerAddAttribute(outside, "1");
    EXPECT_EQ(n.getAttributes()->count(), 0);
    n.parcerAddAttribute("v", "\xE2\x82\xAC"); // the euro sign is in the code page
    ASSERT_NE(n.value("v"), nullptr);
    EXPECT_STREQ(n.value("v")->value.c_str(), "€");
}

TEST(XmlNode, HexNames)
{
    TCXMLNode n("plain", nullptr);
    EXPECT_STREQ(n.textFromHex().c_str(), "plain");
    n.assignHexName("AB");
    EXPECT_STREQ(n.c_str(), "_Ox4142");
    EXPECT_STREQ(n.textFromHex().c_str(), "AB");
    n.assignHexName("1.2 3");
    EXPECT_STREQ(n.textFromHex().c_str(), "1.2 3");
}

TEST(XmlNode, FlagWordHelpers)
{
    TCXMLNode n("n", nullptr);
    n.addAttribute("s", "hello");
    n.addAttribute("num", "0x10");
    TCFlags<uint64_t> f64;
    TCFlags<uint32_t> f32;
    char buf[4] = {'x', 'x', 'x', 'x'};

    EXPECT_FALSE(n.getStringAttribute("s", buf, 0, f64, 1ull << 40)); // no room: nothing written
    EXPECT_FALSE(n.getStringAttribute("s", buf, -5, f32, 1u));
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(f64.getFlags(), 0u);

    EXPECT_TRUE(n.getStringAttribute("s", buf, sizeof buf, f64, 1ull << 40));
    EXPECT_STREQ(buf, "hel"); // cut, always terminated
    EXPECT_TRUE(f64.checkFlags(1ull << 40));
    EXPECT_FALSE(n.getStringAttribute("absent", buf, sizeof buf, f32, 2u));

    unsigned v = 0;
    EXPECT_TRUE(n.getNumAttribute("num", &v, f32, 4u));
    EXPECT_EQ(v, 16u);
    EXPECT_TRUE(f32.checkFlags(4u));
    EXPECT_FALSE(n.getNumAttribute("s", &v, f32, 8u));
    EXPECT_FALSE(f32.checkFlags(8u));

    n.setStringAttribute("w", "on", f32, 4u | 8u); // not all bits set
    EXPECT_EQ(n.value("w"), nullptr);
    n.setNumAttribute("w", 5, f64, 1ull << 40);
    EXPECT_STREQ(n.value("w")->value.c_str(), "5");
}

} // namespace

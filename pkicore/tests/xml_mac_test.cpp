// XML node MAC: the bytes it covers, the stored form, adding and verifying, and a stored file.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <pkicore/objects/xml/xml_node_mac.h>
#include <testsupport/code_page.h>
#include <testsupport/temp_dir.h>

#include "xml_test_util.h"

namespace {

// The XML MAC key as first written: stored "hash" values made with it must still verify.
const uint8_t kXmlMacKey[32] = {
    0xBE, 0xEB, 0x5A, 0xC4, 0x69, 0xBC, 0x24, 0x68, 0xA3, 0xAC, 0x93, 0xF4, 0xA9, 0xEE, 0x72, 0xD9,
    0xAA, 0xAC, 0x7F, 0x32, 0xA8, 0xE9, 0x61, 0x8A, 0x01, 0x9A, 0x10, 0xD0, 0xC4, 0x2D, 0xFD, 0x97,
};

std::unique_ptr<TCXMLNodeParser> parsed(const char* doc)
{
    auto p = std::make_unique<TCXMLNodeParser>();
    TCString t(doc);
    EXPECT_EQ(p->doParse(t), 0);
    return p;
}

// The MAC of the bytes as one run, made directly with the MAC maker.
uint64_t macOf(const std::string& bytes)
{
    TCNSImitMaker m(kXmlMacKey, nullptr, nullptr);
    m.update(bytes.data(), static_cast<unsigned>(bytes.size()));
    uint8_t out[8] = {};
    EXPECT_EQ(m.get(out), 0u);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | out[i];
    }
    return v;
}

// Catches a changed key, separators between the pieces, a wrong order, an uncovered text or a
// top-level exclusion that reaches the children.
TEST(XmlNodeMac, CoversPiecesBackToBackInTreeOrder)
{
    auto p = parsed("<root z=\"2\" hash=\"x\" a=\"1\">text<c hash=\"h\">ct</c><d/></root>");
    const std::string covered = std::string("root") + "text" + "a1" + "z2" + "c" + "ct" + "hashh" + "d";
    EXPECT_EQ(calcXMLNodeHesh(p->rootPtr(), nullptr), macOf(covered));
    EXPECT_EQ(p->calcXMLNodeHesh(nullptr, "HASH"), macOf(covered));
    EXPECT_EQ(p->calcXMLNodeHesh("c", "none"), macOf("cct" + std::string("hashh")));
    EXPECT_EQ(p->calcXMLNodeHesh("nothing", nullptr), 0u);

    TCString hex = calcXMLNodeHeshStr(p->rootPtr(), nullptr);
    EXPECT_EQ(hex, TCString(macOf(covered), 16)); // lower case, no leading zeros
}

TEST(XmlNodeMac, AddThenVerifyAndEveryChangeFails)
{
    const char* doc = "<root a=\"1\" b=\"2\">text<c x=\"1\"><d/></c><e/></root>";
    struct Row
    {
        const char* name;
        void (*change)(TCXMLNode* root);
    };
    const Row rows[] = {
        {"attribute value", [](TCXMLNode* r) { r->addAttribute("a", "9"); }},
        {"new attribute", [](TCXMLNode* r) { r->addAttribute("n", ""); }},
        {"text", [](TCXMLNode* r) { r->setValue("more"); }},
        {"element name", [](TCXMLNode* r) { r->findNode("e")->assign("f"); }},
        {"child attribute", [](TCXMLNode* r) { r->findNode("c")->addAttribute("x", "2"); }},
        {"grandchild", [](TCXMLNode* r) { r->findNode("c\\d")->setValue("t"); }},
        {"child order", [](TCXMLNode* r) { r->findNode("e")->moveUp(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto p = parsed(doc);
        ASSERT_TRUE(p->addHesh(nullptr, nullptr));
        ASSERT_NE(p->rootPtr()->value("hash"), nullptr); // null name means "hash"
        EXPECT_TRUE(p->verifyHesh(nullptr, nullptr));
        r.change(p->rootPtr());
        EXPECT_FALSE(p->verifyHesh(nullptr, nullptr));
    }
}

// The MAC attribute already held in another spelling: adding takes it over instead of adding a
// second one, which the check (reading the first in any case) would compare with the old value.
TEST(XmlNodeMac, AttributeHeldInAnotherCaseIsReplaced)
{
    struct Row
    {
        const char* name;
        const char* doc;
        const char* attribute;
        const char* kept; // the spelling the element holds afterwards
    } const rows[] = {
        {"Hash held, default name", "<root a=\"1\" Hash=\"12\" z=\"2\"><c/></root>", nullptr, "Hash"},
        {"HASH held, hash asked", "<root a=\"1\" HASH=\"12\"/>", "hash", "HASH"},
        {"two spellings held", "<root Hash=\"1\" hash=\"2\" a=\"1\"/>", nullptr, "Hash"},
        {"Mac asked, mac held", "<root mac=\"5\" a=\"1\"/>", "Mac", "mac"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto p = parsed(r.doc);
        TCXMLNode* root = p->rootPtr();
        const uint64_t before = calcXMLNodeHesh(root, r.attribute);
        ASSERT_TRUE(addXMLNodeHesh(root, nullptr, r.attribute));
        EXPECT_TRUE(verifyXMLNodeHesh(root, nullptr, r.attribute));
        EXPECT_EQ(before, calcXMLNodeHesh(root, r.attribute)) << "the MAC attribute is not covered";
        const char* macName = r.attribute != nullptr ? r.attribute : "hash";
        int held = 0;
        for (int i = 0; i < root->getAttributes()->count(); ++i) {
            const TCXMLAttribute* a = root->getAttributes()->at(i);
            if (a->compareIC(macName) == 0) {
                ++held;
                EXPECT_STREQ(a->c_str(), r.kept);
                EXPECT_EQ(a->value, calcXMLNodeHeshStr(root, r.attribute));
            }
        }
        EXPECT_EQ(held, 1);
        EXPECT_NE(root->getAttribute("a"), nullptr) << "other attributes stay";
        // A change is still seen.
        root->addAttribute("a", "9");
        EXPECT_FALSE(verifyXMLNodeHesh(root, nullptr, r.attribute));
    }
}

TEST(XmlNodeMac, StoredFormAndTargets)
{
    auto p = parsed("<root a=\"1\"><c/></root>");
    TCXMLNode* root = p->rootPtr();
    EXPECT_FALSE(verifyXMLNodeHesh(root, nullptr, nullptr)); // no attribute
    root->addAttribute("hash", "");
    EXPECT_FALSE(verifyXMLNodeHesh(root, nullptr, nullptr)); // empty attribute
    EXPECT_FALSE(addXMLNodeHesh(root, "nothing", nullptr));
    EXPECT_FALSE(verifyXMLNodeHesh(root, "nothing", nullptr));
    EXPECT_FALSE(addXMLNodeHesh(nullptr, nullptr, nullptr));

    // A value written in upper case verifies.
    ASSERT_TRUE(addXMLNodeHesh(root, "c", "mac"));
    TCXMLAttribute* mac = root->findNode("c")->value("mac");
    ASSERT_NE(mac, nullptr);
    mac->value.toUpper();
    EXPECT_TRUE(verifyXMLNodeHesh(root, "c", "MAC"));
    EXPECT_FALSE(verifyXMLNodeHesh(root, "c", nullptr));
}

TEST(XmlNodeMac, AttributeOrderInTheDocumentDoesNotMatter)
{
    auto a = parsed("<r x=\"1\" y=\"2\"><p/><q/></r>");
    auto b = parsed("<r y=\"2\" x=\"1\"><p/><q/></r>");
    auto c = parsed("<r x=\"1\" y=\"2\"><q/><p/></r>");
    EXPECT_EQ(a->calcXMLNodeHesh(nullptr, nullptr), b->calcXMLNodeHesh(nullptr, nullptr));
    EXPECT_NE(a->calcXMLNodeHesh(nullptr, nullptr), c->calcXMLNodeHesh(nullptr, nullptr));
}

// A MAC added before a save verifies after the file is loaded again, with Cyrillic, markup
// characters, quotes and line feeds in names, values and texts.
TEST(XmlNodeMac, SurvivesSaveAndLoad)
{
    KVO_NEEDS_CP1251_LITERALS();
    testsupport::TempDir dir;
    const std::string path = dir.file("conf.xml");
    auto p = parsed("<настройки имя=\"Значение &amp; &lt;&gt; &quot;\" путь=\"a\\b\">"
                    "<пункт>Текст &amp; ещё\nстрока</пункт><x v=\"&#9;\"/></настройки>");
    ASSERT_TRUE(p->addHesh(nullptr, nullptr));
    ASSERT_EQ(p->save(path.c_str()), 0);

    TCXMLNodeParser back;
    ASSERT_EQ(back.load(path.c_str()), 0);
    EXPECT_TRUE(back.verifyHesh(nullptr, nullptr));
    xmltest::expectSameTree(p->rootPtr(), back.rootPtr());

    // addHesh on a parser with a file name saves the file.
    back.rootPtr()->addAttribute("new", "1");
    ASSERT_TRUE(back.addHesh(nullptr, nullptr));
    TCXMLNodeParser third;
    ASSERT_EQ(third.load(path.c_str()), 0);
    EXPECT_TRUE(third.verifyHesh(nullptr, nullptr));
    EXPECT_NE(third.rootPtr()->value("new"), nullptr);
}

// A committed file keeps verifying: the key, the covered bytes and the reading of the file are
// fixed. The same file with one attribute value changed fails.
TEST(XmlNodeMac, GoldenFile)
{
    const std::string path = std::string(KVO_TEST_DATA) + "/xml/config_hash.xml";
    TCXMLNodeParser p;
    ASSERT_EQ(p.load(path.c_str()), 0);
    EXPECT_TRUE(p.verifyHesh(nullptr, nullptr));
    EXPECT_TRUE(p.verifyHesh("sign", nullptr));

    TCXMLAttribute* a = p.rootPtr()->getNodeAtrribute("sign\\profile.caption");
    ASSERT_NE(a, nullptr);
    a->value += "!";
    EXPECT_FALSE(p.verifyHesh("sign", nullptr));
    EXPECT_FALSE(p.verifyHesh(nullptr, nullptr));
}

} // namespace

// JSON reader: tokens and their failures, the tree with paths and typed getters, entity decoding,
// nesting and size bounds.
#include <string>

#include <gtest/gtest.h>

#include <pkicore/keys/TCJSParser.h>

namespace {

std::string s(const TCString& t)
{
    return std::string(t.c_str(), t.length());
}

} // namespace

TEST(JsonReader, TreePathsAndTypedGetters)
{
    TCJSParser p;
    const char* text =
        R"({"a": "x", "b": 12, "c": [1, "y"], "d": {"e": true}, "h": "1F", "w": "&lt;b&gt;", "n": "a\nb"})";
    ASSERT_EQ(0, p.parse(text, 0));
    TCJSNode* root = p.root();
    EXPECT_EQ("x", s(root->getStringValue("a", "")));
    EXPECT_EQ(12, root->getIntValue("b", 0));
    EXPECT_EQ(14, root->getIntValue("missing", 14));
    EXPECT_EQ(14, root->getIntValue("a", 14)); // not a number
    EXPECT_EQ(0x1F, root->getHexValue("h", 0));
    EXPECT_TRUE(root->getBoolValue("d\\e", false));
    EXPECT_TRUE(root->getBoolValue("\\d\\e", false));
    EXPECT_EQ(4, root->getValueType("b"));
    EXPECT_EQ(3, root->getValueType("a"));
    EXPECT_EQ(3, root->getValueType("d")); // a key holding an object keeps its string value type
    EXPECT_EQ(0, root->getValueType("zz"));

    TCJSNode* c = root->byPath("c");
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(c->isArray());
    ASSERT_EQ(2, c->nodesCount());
    EXPECT_EQ("1", s(c->at(0)->name()));
    EXPECT_EQ("y", s(c->at(1)->value()));
    EXPECT_EQ(2, c->at(1)->level());
    EXPECT_EQ(jsnObject, root->byPath("d")->type());

    // Entities are decoded; escapes are kept as written.
    EXPECT_EQ("<b>", s(root->getStringValue("w", "")));
    EXPECT_EQ("a\\nb", s(root->getStringValue("n", "")));

    EXPECT_EQ(root->byPath("d\\e"), root->firstThat("E", true));
    EXPECT_EQ(nullptr, root->firstThat("E", false));
}

TEST(JsonReader, BoolTexts)
{
    struct Row
    {
        const char* json;
        bool expected;
    };
    const Row rows[] = {{R"({"v":"yes"})", true}, {R"({"v":"t"})", true},  {R"({"v":"TRUE"})", true},
                        {R"({"v":"no"})", false}, {R"({"v":"1"})", false}, {R"({"v":""})", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.json);
        TCJSParser p;
        ASSERT_EQ(0, p.parse(r.json, 0));
        EXPECT_EQ(r.expected, p.root()->getBoolValue("v", true));
    }
}

TEST(JsonReader, MalformedInput)
{
    struct Row
    {
        const char* name;
        const char* json;
        int result;
    };
    const Row rows[] = {
        {"unterminated string", R"({"a": "x)", -3},
        {"unclosed object", R"({"a": 1)", -3},
        {"only an opening brace", "{", -3},
        {"primitive at end of input", R"({"a": 1)", -3},
        {"number as a key", R"({1: 2})", -2},
        {"array closed with a brace", "[1, 2}", -2},
        {"bad escape", R"({"a": "\q"})", -2},
        {"bad unicode escape", R"({"a": "\u12G4"})", -2},
        {"control byte in a primitive", "[tr\x01ue]", -2},
        {"unknown character", "[@]", -2},
        {"closing bracket first", "]", -2},
        {"string at the top", R"("top")", -2},
        {"number at the top", "42 ", -2},
        {"word at the top", "true ", -2},
        {"value after the top object", R"({} "x")", -2},
        {"empty text", "", -3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCJSParser p;
        EXPECT_EQ(r.result, p.parse(r.json, 0));
    }
}

TEST(JsonReader, SecondTopValueStopsTheTree)
{
    TCJSParser p;
    const char* text = R"({"a":1} {"b":2})";
    EXPECT_EQ(-3, p.parse(text, 0));
    ASSERT_NE(nullptr, p.badToken());
    EXPECT_EQ(jsnObject, p.badToken()->type);
    EXPECT_EQ(8, p.badToken()->start);

    // init() makes the parser ready for another text.
    p.init();
    EXPECT_EQ(nullptr, p.badToken());
    EXPECT_EQ(0, p.parse(R"({"b":2})", 0));
    EXPECT_EQ(2, p.root()->getIntValue("b", 0));
}

TEST(JsonReader, TokensAndLengths)
{
    TCJSNParser p;
    const char* text = R"({"k": [1, "v"]}GARBAGE)";
    // The length stops the text before the garbage; a zero byte would too.
    EXPECT_EQ(5, p.parse(text, 15));
    EXPECT_EQ(jsnObject, p.tokens(0)->type);
    EXPECT_EQ(15, p.tokens(0)->end);
    EXPECT_EQ(1, p.tokens(0)->size);
    EXPECT_EQ(jsnArray, p.tokens(2)->type);
    EXPECT_EQ(1, p.tokens(2)->parent);
    EXPECT_EQ(p.tokens(1), p.tokens(2)->parentToken);
    EXPECT_EQ(2, p.tokens(2)->size);
    EXPECT_THROW(p.tokens(5), TCArraysLimitException);

    TCJSNParser z;
    const char withZero[] = "[1]\0junk";
    EXPECT_EQ(2, z.parse(withZero, sizeof(withZero) - 1));
}

TEST(JsonReader, NestingBound)
{
    // Deep nesting ends at once at the bound instead of building a tree the walks cannot take.
    const std::string deep(100000, '[');
    TCJSParser p;
    EXPECT_EQ(-2, p.parse(deep.c_str(), 0));
    EXPECT_EQ(TCJSNParser::kMaxDepth, p.getCount());

    const std::string ok = std::string(512, '[') + std::string(512, ']');
    TCJSParser q;
    EXPECT_EQ(0, q.parse(ok.c_str(), 0));
    const std::string over = std::string(513, '[') + std::string(513, ']');
    TCJSParser r;
    EXPECT_EQ(-2, r.parse(over.c_str(), 0));
}

// A text of 2^31 bytes cannot be addressed by the tokens' signed offsets: refused before any of
// it is read, so the short buffer behind the length is never touched past its end.
TEST(JsonReader, TextOfTwoGigabytesIsRefused)
{
    const char text[] = "[1]";
    TCJSParser p;
    EXPECT_EQ(-2, p.parse(text, 0x80000000u));
    EXPECT_EQ(-2, p.parse(text, 0xFFFFFFFFu));
    EXPECT_EQ(0, p.getCount());
    EXPECT_EQ(0, p.parse(text, 0x7FFFFFFFu)); // the zero byte ends it
}

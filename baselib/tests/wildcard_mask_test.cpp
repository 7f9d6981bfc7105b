// Wildcard matching of names against masks.
#include <baselib/wildcard_mask.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WildcardMask, MatchTable)
{
    struct Row
    {
        const char* text;
        const char* mask;
        bool match;
    };
    const Row rows[] = {
        {"", "", true},
        {"abc", "", false},
        {"", "*", true},
        {"", "?", false},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "???", true},
        {"abc", "????", false},
        {"abc", "*", true},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "*b*", true},
        {"abc", "*d*", false},
        {"abc", "a*b*c", true},
        {"abc", "a**c", true}, // a run of stars acts as one
        {"abc", "**", true},
        {"abc", "*?", true},
        {"a", "*?", true},
        {"", "*?", false}, // '?' needs a character, also at the end of the text
        {"ab", "*??*", true},
        {"aXbXc", "*X*X*", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false},
        {"report.txt", "*.txt", true},
        {"report.txt.bak", "*.txt", false},
        {"Report.TXT", "*.txt", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " ~ " + r.mask);
        EXPECT_EQ(containsMask(r.text, r.mask), r.match);
    }
    EXPECT_TRUE(containsMask(nullptr, nullptr));
    EXPECT_TRUE(containsMask(nullptr, "*"));
    EXPECT_FALSE(containsMask("a", nullptr));
}

TEST(WildcardMask, IgnoringCase)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    EXPECT_TRUE(containsMaskIC("Report.TXT", "*.txt"));
    EXPECT_TRUE(containsMaskIC("ЗВІТ.doc", "звіт.*"));
    EXPECT_FALSE(containsMaskIC("Report.TXT", "*.doc"));
    // Texts longer than 4095 characters are compared whole, not cut.
    const std::string longText = std::string(5000, 'A') + "B";
    EXPECT_FALSE(containsMaskIC(longText.c_str(), (std::string(5000, 'a') + "c").c_str()));
    EXPECT_TRUE(containsMaskIC(longText.c_str(), "*b"));
}

// Masks of many stars against a text that almost matches make a backtracking matcher try
// exponentially many splits; this one must finish at once.
TEST(WildcardMask, ManyStarsDoNotExplode)
{
    const std::string text(20000, 'a');
    EXPECT_FALSE(containsMask(text.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(containsMask((text + "b").c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_FALSE(containsMaskIC(text.c_str(), "*A*A*A*A*A*A*A*A*?*?*?*B"));
}

} // namespace

// The password policy settings and the password quality test.
#include <baselib/password_policy.h>

#include "password_policy_impl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks the password length limits, the default password, the bounded copy and the quality test.
// The policy is state shared by the whole program, so the fixture resets it around each test. The
// default password setting comes from the environment and is picked up by the reset, which fixes
// the order of calls: change the variable first, then reset.
class PasswordPolicy : public ::testing::Test
{
protected:
    void SetUp() override { resetPasswordPolicy(); }
    void TearDown() override
    {
        // The variable has to go before the reset, which would otherwise load the test's password
        // again for later tests.
        unsetenv(kDefaultPasswordSetting);
        resetPasswordPolicy();
    }
};

TEST_F(PasswordPolicy, StartValuesAndSetters)
{
    int min = 0;
    int max = 0;
    // Until a minimum is set, this call reports 1 while getPassMinMax reports 6. After a setter
    // has run, both give the same number.
    EXPECT_EQ(getMinPasswordLengs(nullptr), 1);
    EXPECT_STREQ(getPassMinMax(min, max), "90516073");
    EXPECT_EQ(min, 6);
    EXPECT_EQ(max, 64);

    // A null password changes the limits alone and keeps the current default password.
    setPassMinMax(8, 32, nullptr);
    EXPECT_EQ(getMinPasswordLengs("any"), 8);
    EXPECT_STREQ(getPassMinMax(min, max), "90516073");
    EXPECT_EQ(min, 8);
    EXPECT_EQ(max, 32);

    setPassMinMax(8, 32, "abcdefghijk");
    EXPECT_STREQ(getPassMinMax(min, max), "abcdefgh"); // only the first 8 characters are kept

    EXPECT_TRUE(registerMinPassordLengs(10, "ignored"));
    EXPECT_EQ(getMinPasswordLengs(nullptr), 10);
    getPassMinMax(min, max);
    EXPECT_EQ(min, 10);
}

TEST_F(PasswordPolicy, DefaultPasswordComesFromTheSetting)
{
    setenv(kDefaultPasswordSetting, "site-pass-123", 1);
    resetPasswordPolicy();
    int min = 0;
    int max = 0;
    // The setting is cut to 8 characters, as a password given to the setter is.
    EXPECT_STREQ(getPassMinMax(min, max), "site-pas");
}

// The copy used to trust the destination to be large enough.
TEST_F(PasswordPolicy, CopyIsBoundedByTheDestination)
{
    // Eight characters and the terminator. The fill with 'X' makes a missing terminator visible.
    char dst[9];
    std::memset(dst, 'X', sizeof dst);
    EXPECT_EQ(checkPasswLen8("0123456789abcdef", dst, sizeof dst), dst);
    EXPECT_STREQ(dst, "01234567");
    EXPECT_STREQ(checkPasswLen8("short", dst, sizeof dst), "short");
    EXPECT_STREQ(checkPasswLen8(nullptr, dst, sizeof dst), "");
    char one = 'X';
    // With room for one byte only the terminator fits, so the text comes out empty.
    checkPasswLen8("abc", &one, 1);
    EXPECT_EQ(one, '\0');
    EXPECT_EQ(checkPasswLen8("abc", nullptr, 4), nullptr);
}

TEST_F(PasswordPolicy, QualityRules)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    struct Row
    {
        const char* name;
        int mode;
        const char* pwd;
        int minLen;
        // The expected result: 1 for a password that is refused, 0 for one that passes.
        int weak;
    };
    // Most rows come in pairs on either side of a limit. In class mode three kinds of character
    // pass and two do not, and the minimum length is ignored: "Ab1" passes with a minimum of 20.
    // In repetition mode one character may fill 5 of 10 places but not 6, and 12 characters need
    // more than 4 distinct ones.
    const Row rows[] = {
        {"none accepts anything", kPasswordTestNone, "", 8, 0},
        {"none accepts null", kPasswordTestNone, nullptr, 8, 0},
        {"classes: capitals, small, digits", kPasswordTestClasses, "Ab1", 20, 0},
        {"classes: small and digits", kPasswordTestClasses, "abcdef123456", 0, 1},
        {"classes: Cyrillic and punctuation", kPasswordTestClasses, "Пароль!", 0, 0},
        {"classes: Є is in no class", kPasswordTestClasses, "єЄ1", 0, 1},
        {"classes: backslash is no punctuation", kPasswordTestClasses, "ab1\\", 0, 1},
        {"repetition: too short", kPasswordTestRepetition, "x7#Kq2m", 8, 1},
        {"repetition: long enough", kPasswordTestRepetition, "x7#Kq2mZ", 8, 0},
        {"repetition: 12 with 4 distinct", kPasswordTestRepetition, "abcdabcdabcd", 0, 1},
        {"repetition: 12 with 5 distinct", kPasswordTestRepetition, "abcdeabcdabc", 0, 0},
        {"repetition: one char 6 of 10", kPasswordTestRepetition, "xaxbxcxdxx", 0, 1},
        {"repetition: one char 5 of 10", kPasswordTestRepetition, "axbxcxdxex", 0, 0},
        {"repetition: first half a run", kPasswordTestRepetition, "123456q#Zw", 0, 1},
        {"repetition: second half a run", kPasswordTestRepetition, "q#Zw9dcbaa", 0, 1},
        {"repetition: letter, successor, back", kPasswordTestRepetition, "abba", 0, 1},
        {"repetition: empty", kPasswordTestRepetition, "", 0, 1},
        {"repetition: two characters", kPasswordTestRepetition, "aZ", 0, 1},
        {"repetition: mode 7 behaves as 1", 7, "abcdabcdabcd", 0, 1},
        // More than 24 distinct characters are all counted (the tally has room for every byte).
        {"repetition: 40 distinct", kPasswordTestRepetition, "aQ3#bR4$cS5%dT6^eU7&fV8*gW9(hX0)iY-+jZ=_", 0,
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The mode stays in force between calls, so each row sets its own. An unknown mode such as
        // 7 is returned as given.
        EXPECT_EQ(setTestPassword(r.mode), r.mode);
        EXPECT_EQ(testPassword(r.pwd, r.minLen), r.weak);
    }
}

} // namespace

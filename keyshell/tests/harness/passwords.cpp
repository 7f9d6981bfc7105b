// The password policy of a test and the checks of the new-password fields.
#include "harness/passwords.h"

#include <baselib/password_policy.h>

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace kstest {

// Swaps the password limits and default for a test's own while a scope object lives, and drives a
// pair of new-password fields through accepted and refused entries. The constructor reads the old
// values before setting new ones and the destructor puts them back, so nested scopes must end in
// reverse order.
PasswordPolicyScope::PasswordPolicyScope(int min, int max, const char* defaultPassword)
    : default_(getPassMinMax(min_, max_))
{
    setPassMinMax(min, max, defaultPassword);
}

PasswordPolicyScope::~PasswordPolicyScope()
{
    setPassMinMax(min_, max_, default_.c_str());
}

void expectNewPasswordRules(QLineEdit* password, QLineEdit* confirm, const QWidget* ok,
                            std::initializer_list<PasswordPair> more)
{
    // The pairs suit a minimum of eight: seven matching characters are refused, eight with a
    // different last one too, eight equal ones pass.
    const PasswordPair rules[] = {
        {"", "", false},
        {"abcdefg", "abcdefg", false},
        {"abcdefgh", "abcdefgX", false},
        {"abcdefgh", "abcdefgh", true},
    };
    auto check = [&](const PasswordPair& r) {
        SCOPED_TRACE(r.first);
        password->setText(QString::fromLatin1(r.first));
        confirm->setText(QString::fromLatin1(r.second));
        // Read straight after the second setText(), so the button must follow text changes without
        // waiting for the event loop.
        EXPECT_EQ(r.enabled, ok->isEnabled());
    };
    for (const PasswordPair& r : rules) {
        check(r);
    }
    for (const PasswordPair& r : more) {
        check(r);
    }
    QTest::keyClick(password, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(QStringLiteral("7390mzkp"), password->text());
    EXPECT_EQ(QStringLiteral("7390mzkp"), confirm->text());
    // Sent to the other field while both hold text: the chord must work from either and replace
    // both.
    QTest::keyClick(confirm, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(QStringLiteral("12345678"), password->text());
    EXPECT_EQ(QStringLiteral("12345678"), confirm->text());
}

} // namespace kstest

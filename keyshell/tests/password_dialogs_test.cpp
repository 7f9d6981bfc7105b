// The password entry and new-password dialogs: the policy's minimum, the hidden keys, the quality
// test, and passwords the system's code page cannot hold.
#include "app/dialogs/TGetPasswordForm.h"
#include "app/dialogs/TMakePasswordForm.h"

#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/passwords.h"

#include <components/common/sys_text.h>

#include <baselib/password_policy.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <string>

using kstest::ModalAnswerer;

namespace {

// The viewer's policy (8 to 32) and quality test for one test; the library's state comes back.
class PasswordPolicy : public ::testing::Test
{
protected:
    void TearDown() override { setTestPassword(kPasswordTestNone); }

private:
    kstest::PasswordPolicyScope policy_{8, 32, "12345678"};
};

QLineEdit* edit(QWidget* d, const char* name)
{
    return ModalAnswerer::child<QLineEdit>(d, name);
}

QPushButton* button(QWidget* d, const char* name)
{
    return ModalAnswerer::child<QPushButton>(d, name);
}

} // namespace

TEST_F(PasswordPolicy, EntryDialogEnablesAtThePolicyMinimumAndCopiesByBufferSize)
{
    TGetPasswordForm form(nullptr);
    EXPECT_EQ(32, form.PasswordEdit->maxLength());
    EXPECT_EQ(QLineEdit::Password, form.PasswordEdit->echoMode());
    EXPECT_FALSE(form.Button1->isEnabled());
    QTest::keyClicks(form.PasswordEdit, QStringLiteral("1234567"));
    EXPECT_FALSE(form.Button1->isEnabled());
    QTest::keyClicks(form.PasswordEdit, QStringLiteral("8"));
    EXPECT_TRUE(form.Button1->isEnabled());
    QTest::keyClick(form.PasswordEdit, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(QStringLiteral("12345678"), form.PasswordEdit->text());

    // A buffer of six bytes holds five characters: the field itself keeps to that.
    TGetPasswordForm small(nullptr, 6);
    EXPECT_EQ(5, small.PasswordEdit->maxLength());

    bool saved = false;
    char password[33];
    std::memset(password, 'x', sizeof password);
    {
        ModalAnswerer script([&](QWidget* d) {
            edit(d, "PasswordEdit")->insert(toQString("Пароль№1"));
            saved = kstest::saveScreenshot(QStringLiteral("password-dialog"));
            button(d, "Button1")->click();
        });
        EXPECT_EQ(
            0, getPasswordDlg(password, sizeof password, toQString("Пароль шифрования контейнера"), nullptr));
        EXPECT_STREQ("Пароль№1", password);
        EXPECT_EQ(toQString("Пароль шифрования контейнера"), script.titles().value(0));
        EXPECT_TRUE(saved);
    }

    ModalAnswerer cancel([&](QWidget* d) { button(d, "Button2")->click(); });
    EXPECT_NE(0, getPasswordDlg(password, sizeof password, QStringLiteral("t"), nullptr));
}

TEST_F(PasswordPolicy, PasswordsOutsideTheCodePageAreRefused)
{
    // The entry dialog tells the user and asks again; the buffer stays as it was.
    char password[33] = "unchanged";
    {
        ModalAnswerer script({[&](QWidget* d) {
                                  edit(d, "PasswordEdit")->insert(QStringLiteral("pass\u4E2D\u6587word"));
                                  ModalAnswerer::later(button(d, "Button1"));
                              },
                              [&](QWidget* d) { ModalAnswerer::child<QPushButton>(d, "btn2")->click(); },
                              [&](QWidget* d) { button(d, "Button2")->click(); }});
        EXPECT_NE(0, getPasswordDlg(password, sizeof password, QStringLiteral("t"), nullptr));
        ASSERT_EQ(3, script.seen());
        EXPECT_EQ(toQString("Ошибка"), script.titles()[1]);
        EXPECT_STREQ("unchanged", password);
    }

    // The new-password dialog keeps itself open on such a password.
    TMakePasswordForm form(nullptr);
    form.PasswordEdit->setText(QStringLiteral("\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587"));
    form.PasswordConfirm->setText(form.PasswordEdit->text());
    const ModalAnswerer box([&](QWidget* d) { ModalAnswerer::child<QPushButton>(d, "btn2")->click(); });
    form.accept();
    EXPECT_EQ(1, box.seen());
    EXPECT_EQ(0, form.result());
}

TEST_F(PasswordPolicy, NewPasswordDialogRules)
{
    TMakePasswordForm form(nullptr);
    kstest::expectNewPasswordRules(form.PasswordEdit, form.PasswordConfirm, form.Button1);

    // Under the quality test a weak password is refused with the box and the form stays open;
    // the policy's default password passes without the test.
    setTestPassword(kPasswordTestRepetition);
    form.PasswordEdit->setText(QStringLiteral("aaaaaaaa"));
    form.PasswordConfirm->setText(QStringLiteral("aaaaaaaa"));
    {
        ModalAnswerer weak([&](QWidget* d) { ModalAnswerer::child<QPushButton>(d, "btn2")->click(); });
        form.accept();
        ASSERT_EQ(1, weak.seen());
        EXPECT_EQ(toQString("Ошибка"), weak.titles()[0]);
        EXPECT_EQ(toQString("Пароль имеет плохое качество!"), weak.texts()[0]);
        EXPECT_EQ(0, form.result());
    }

    char password[33] = {};
    bool saved = false;
    ModalAnswerer script([&](QWidget* d) {
        QTest::keyClick(edit(d, "PasswordEdit"), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        saved = kstest::saveScreenshot(QStringLiteral("new-password-dialog"));
        button(d, "Button1")->click();
    });
    EXPECT_EQ(0, makePasswordDlg(password, sizeof password, toQString("Новый пароль"), nullptr));
    EXPECT_STREQ("12345678", password);
    EXPECT_TRUE(saved);
}

// Passwords in the viewer's tests: the password policy for the span of a test, and the checks of a
// dialog's pair of new-password fields.
#pragma once

#include <initializer_list>
#include <string>

class QLineEdit;
class QWidget;

namespace kstest {

/// Sets the library's password policy (shortest and longest password, default password) and
/// brings the earlier one back at the end.
class PasswordPolicyScope
{
public:
    PasswordPolicyScope(int min, int max, const char* defaultPassword);
    ~PasswordPolicyScope();
    PasswordPolicyScope(const PasswordPolicyScope&) = delete;
    PasswordPolicyScope& operator=(const PasswordPolicyScope&) = delete;

private:
    int min_ = 0;
    int max_ = 0;
    std::string default_;
};

/// A password and its confirmation typed, and whether they enable the dialog's OK button.
struct PasswordPair
{
    const char* first;
    const char* second;
    bool enabled;
};

/// Checks a new-password pair under a policy of 8 or more characters: OK enabled only for two
/// equal passwords of 8 characters (the pairs given add to those), and the hidden keys fill both
/// fields: Ctrl+Alt+3 in the first with "7390mzkp", Ctrl+Alt+1 in the second with "12345678".
void expectNewPasswordRules(QLineEdit* password, QLineEdit* confirm, const QWidget* ok,
                            std::initializer_list<PasswordPair> more = {});

} // namespace kstest

// The new-password dialog: the password twice under the password policy and its quality test,
// with the keyboard layout shown beside.
#pragma once

#include <QtWidgets/QDialog>

#include <cstddef>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

/// The developer test password that Ctrl+Alt+3 puts into the fields.
inline constexpr const char* kDeveloperTestPassword = "7390mzkp";

class TMakePasswordForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMakePasswordForm(QWidget* owner, std::size_t bufferSize = 33);
    ~TMakePasswordForm() override;

    QLineEdit* PasswordEdit;
    QLineEdit* PasswordConfirm;
    QLabel* StaticText1;
    QPushButton* Button1;
    QPushButton* Button2;
    QTimer* Timer1;

public slots:
    /// OK: a password equal to the policy's default one is taken as it is; any other must pass
    /// the quality test, else "Пароль имеет плохое качество!" and the form stays open.
    void accept() override;

private:
    // The dialog's builders, in the order the constructor calls them.
    void nameParts();
    void setupEditors(std::size_t bufferSize);
    void buildLayout();
    void connectEditors();

    void PasswordEditChange();
    void Timer1Timer();
    void putBoth(const QString& text);
};

/// Asks for a new password; 0 with it in password (size bytes, system text), non-zero when
/// cancelled. A null owner means the active form, else the main form.
int makePasswordDlg(char* password, std::size_t size, const QString& title, QWidget* owner);

// The password entry dialog.
#include "app/dialogs/TGetPasswordForm.h"

#include "app/dialogs/TCtrlAltKeys.h"
#include "app/dialogs/password_text.h"

#include <components/common/active_form.h>
#include <components/common/dialog_buttons.h>
#include <components/common/sys_text.h>

#include <baselib/password_policy.h>
#include <baselib/process_helpers.h>

#include <QtCore/QTimer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

// Asks for one password in a modal dialog and copies it into the caller's buffer. getPasswordDlg
// runs the form and calls takePassword after each acceptance, so a text that cannot be copied
// brings the dialog back instead of ending it. Changes of the text decide whether the confirming
// button is enabled, while a timer keeps the field's tooltip in step with the keyboard layout. The
// field is wiped when the form is destroyed.
TGetPasswordForm::TGetPasswordForm(QWidget* owner, std::size_t bufferSize)
    : QDialog(owner), PasswordEdit(new QLineEdit(this)), Button1(new QPushButton(toQString("&Ввести"), this)),
      Button2(new QPushButton(toQString("&Отменить"), this)), Timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("TGetPasswordForm"));
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    setupPasswordEdit(PasswordEdit, bufferSize);
    auto* label = new QLabel(toQString("&Пароль "), this);
    label->setBuddy(PasswordEdit);
    Button1->setEnabled(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(PasswordEdit, 0, 1);
    grid->addLayout(okCancelRow(this, Button1, Button2), 1, 0, 1, 2);
    PasswordEdit->setMinimumWidth(200);

    connect(PasswordEdit, &QLineEdit::textChanged, this, &TGetPasswordForm::PasswordEditChange);
    // Made after the field and the buttons, because the filter is installed on the children that
    // exist at this point. The form is its parent and deletes it.
    new TCtrlAltKeys(this, [this](int digit) {
        if (digit != 1) {
            return false;
        }
        putDefaultPassword();
        return true;
    });
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TGetPasswordForm::Timer1Timer);
    Timer1->start();
    // Called once directly so that the tooltip is there before the first tick, 200 ms later.
    Timer1Timer();
}

TGetPasswordForm::~TGetPasswordForm()
{
    wipePasswordEdit(PasswordEdit);
}

void TGetPasswordForm::PasswordEditChange()
{
    int min = 0;
    int max = 0;
    getPassMinMax(min, max);
    // With a minimum of 6, five characters leave the button disabled and the sixth enables it.
    Button1->setEnabled(PasswordEdit->text().size() >= min);
}

void TGetPasswordForm::Timer1Timer()
{
    PasswordEdit->setToolTip(toQString(getKBLayoutName()));
}

void TGetPasswordForm::putDefaultPassword()
{
    int min = 0;
    int max = 0;
    // A changed text emits textChanged, so PasswordEditChange updates the button without a call
    // here.
    PasswordEdit->setText(toQString(getPassMinMax(min, max)));
}

bool TGetPasswordForm::takePassword(char* out, std::size_t size)
{
    QString text = PasswordEdit->text();
    const bool ok = copyPasswordText(text, out, size);
    // The local copy is wiped whether or not the copying succeeded, and before the refusal is
    // shown.
    wipeText(text);
    if (!ok) {
        showPasswordCharsRefused();
    }
    return ok;
}

int getPasswordDlg(char* password, std::size_t size, const QString& title, QWidget* owner)
{
    TGetPasswordForm form(owner != nullptr ? owner : activeOrMainForm(), size);
    form.setWindowTitle(title);
    // Any result but Accepted ends the loop and returns 1; 0 is returned only after a successful
    // copy.
    while (form.exec() == QDialog::Accepted) {
        if (form.takePassword(password, size)) {
            return 0;
        }
        form.PasswordEdit->setFocus();
    }
    return 1;
}

// The new-password dialog.
#include "app/dialogs/TMakePasswordForm.h"

#include "app/dialogs/TCtrlAltKeys.h"
#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/password_text.h"

#include <components/common/active_form.h>
#include <components/common/dialog_buttons.h>
#include <components/common/sys_text.h>

#include <baselib/password_policy.h>
#include <baselib/process_helpers.h>
#include <platform/secure_zero.h>

#include <QtCore/QTimer>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Asks for a new password twice and hands it over once both entries agree and accept has let it
// through. Each edit decides anew whether the save button is enabled; accept then looks at the
// characters and the quality, and a refusal leaves the dialog open. makePasswordDlg reads the
// field after acceptance while the form still exists, because the destructor wipes both fields. A
// timer keeps the shown keyboard layout current.
constexpr int kQualityMinLength = 6;

} // namespace

TMakePasswordForm::TMakePasswordForm(QWidget* owner, std::size_t bufferSize)
    : QDialog(owner), PasswordEdit(new QLineEdit(this)), PasswordConfirm(new QLineEdit(this)),
      StaticText1(new QLabel(this)), Button1(new QPushButton(toQString("&Сохранить"), this)),
      Button2(new QPushButton(toQString("&Отменить"), this)), Timer1(new QTimer(this))
{
    nameParts();
    setupEditors(bufferSize);
    buildLayout();
    // Runs when both fields are already children of the form, since TCtrlAltKeys reaches only the
    // widgets present when it is made.
    connectEditors();
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TMakePasswordForm::Timer1Timer);
    Timer1->start();
    Timer1Timer();
}

void TMakePasswordForm::nameParts()
{
    setObjectName(QStringLiteral("TMakePasswordForm"));
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordConfirm->setObjectName(QStringLiteral("PasswordConfirm"));
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
}

// Both password fields hold at most the buffer's size; saving waits for two equal passwords.
void TMakePasswordForm::setupEditors(std::size_t bufferSize)
{
    setupPasswordEdit(PasswordEdit, bufferSize);
    setupPasswordEdit(PasswordConfirm, bufferSize);
    Button1->setEnabled(false);
    StaticText1->setFrameShape(QFrame::Panel);
    StaticText1->setFrameShadow(QFrame::Sunken);
}

// The two password rows with the keyboard layout beside them, over the buttons.
void TMakePasswordForm::buildLayout()
{
    QGridLayout* grid = newPasswordRows(this, PasswordEdit, PasswordConfirm);
    grid->addWidget(new QLabel(toQString("клавиатуры"), this), 1, 2);
    // Row 0, column 3, two rows high: the layout's name stands beside both password rows.
    grid->addWidget(StaticText1, 0, 3, 2, 1);
    grid->addLayout(okCancelRow(this, Button1, Button2), 2, 0, 1, 4);
    PasswordEdit->setMinimumWidth(200);
}

// The fields answer each change; Ctrl+Alt with a digit fills both fields.
void TMakePasswordForm::connectEditors()
{
    connect(PasswordEdit, &QLineEdit::textChanged, this, &TMakePasswordForm::PasswordEditChange);
    connect(PasswordConfirm, &QLineEdit::textChanged, this, &TMakePasswordForm::PasswordEditChange);
    new TCtrlAltKeys(this, [this](int digit) {
        // Needed only as arguments of getPassMinMax; the text it returns is what fills the fields.
        int min = 0;
        int max = 0;
        if (digit == 1) {
            putBoth(toQString(getPassMinMax(min, max)));
        } else if (digit == 3) {
            putBoth(toQString(kDeveloperTestPassword));
        } else {
            return false;
        }
        return true;
    });
}

TMakePasswordForm::~TMakePasswordForm()
{
    wipePasswordEdit(PasswordEdit);
    wipePasswordEdit(PasswordConfirm);
}

// Each setText that changes a field runs PasswordEditChange. After the first the fields may differ
// and the button may be off; the second makes them equal and settles its state.
void TMakePasswordForm::putBoth(const QString& text)
{
    PasswordEdit->setText(text);
    PasswordConfirm->setText(text);
}

void TMakePasswordForm::PasswordEditChange()
{
    int min = 0;
    int max = 0;
    getPassMinMax(min, max);
    // With a minimum of 6, "abcde" in both fields is too short, "abcdef" beside "abcdeg" does not
    // match, and "abcdef" in both enables the button.
    Button1->setEnabled(PasswordEdit->text().size() >= min &&
                        PasswordEdit->text() == PasswordConfirm->text());
}

void TMakePasswordForm::Timer1Timer()
{
    StaticText1->setText(toQString(getKBLayoutName()));
}

void TMakePasswordForm::accept()
{
    // accept can be called without a click on the button, so its state is asked here: enabled
    // means that the length and the match were in order at the last change.
    if (!Button1->isEnabled()) {
        return;
    }
    QString text = PasswordEdit->text();
    if (!isSysPasswordText(text)) {
        wipeText(text);
        showPasswordCharsRefused();
        PasswordEdit->setFocus();
        return;
    }
    int min = 0;
    int max = 0;
    const QString defaultPassword = toQString(getPassMinMax(min, max));
    if (text != defaultPassword) {
        TCString sys = toSysText(text);
        const int weak = testPassword(sys.c_str(), kQualityMinLength);
        wipeText(text);
        // The converted text is a second copy of the password. Both copies are wiped before the
        // message box opens, or they would stay in memory for as long as it is shown.
        kvo::platform::secureZero(sys.nc_str(), sys.length());
        if (weak != 0) {
            // In msgBoxView the digit 0x10 gives the error kind and the low digit 0 a single OK
            // button; the 0x2000 bit is not looked at there.
            msgBoxView(this, "Пароль имеет плохое качество!", "Ошибка", 0x2010);
            PasswordEdit->setFocus();
            return;
        }
    }
    // Covers the path on which the block above was skipped and the copy is still unwiped.
    wipeText(text);
    QDialog::accept();
}

int makePasswordDlg(char* password, std::size_t size, const QString& title, QWidget* owner)
{
    TMakePasswordForm form(owner != nullptr ? owner : activeOrMainForm(), size);
    form.setWindowTitle(title);
    if (form.exec() != QDialog::Accepted) {
        return 1;
    }
    QString text = form.PasswordEdit->text();
    // Cancelling and a failed copy both end in 1; only a completed copy gives 0.
    const bool ok = copyPasswordText(text, password, size);
    wipeText(text);
    return ok ? 0 : 1;
}

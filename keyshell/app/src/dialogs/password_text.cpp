// Password texts of the viewer's dialogs.
#include "app/dialogs/password_text.h"

#include "app/dialogs/TMessageViewForm.h"

#include <components/common/sys_text.h>

#include <baselib/password_policy.h>
#include <platform/secure_zero.h>

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace {

// The empty text is skipped, as there is nothing to overwrite. The length stays the same; only the
// characters become zero.
void wipeSys(TCString& text)
{
    if (text.length() > 0) {
        kvo::platform::secureZero(text.nc_str(), text.length());
    }
}

} // namespace

// Converts to system text and back and compares. A character the code page lacks does not survive
// the round trip, so the texts differ. Both temporary copies of the password are wiped before
// returning.
bool isSysPasswordText(const QString& text)
{
    TCString sys = toSysText(text);
    QString back = toQString(sys);
    const bool same = back == text;
    wipeSys(sys);
    wipeText(back);
    return same;
}

// On false, out has not been touched, so the caller must not read it as a password.
bool copyPasswordText(const QString& text, char* out, std::size_t size)
{
    if (out == nullptr || size == 0 || !isSysPasswordText(text)) {
        return false;
    }
    TCString sys = toSysText(text);
    checkPasswLen8(sys.c_str(), out, size);
    wipeSys(sys);
    return true;
}

void showPasswordCharsRefused()
{
    showMessageView(toQString("Пароль содержит символы, которых нет в кодовой странице Windows-1251!"),
                    mvkError, mvButton(mvbOK));
}

void wipeText(QString& text)
{
    if (!text.isEmpty()) {
        // Gives this string its own buffer before the zeroing, so other strings sharing the data
        // are not blanked; they also keep their text.
        text.detach();
        kvo::platform::secureZero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

void wipePasswordEdit(QLineEdit* edit)
{
    if (edit == nullptr) {
        return;
    }
    // Keeps handlers of the edit's signals from seeing the run of spaces as if it were typed
    // input.
    const QSignalBlocker block(edit);
    edit->setText(QString(edit->text().size(), QChar(u' ')));
    edit->clear();
}

void setupPasswordEdit(QLineEdit* edit, std::size_t bufferSize)
{
    int min = 0;
    int max = 0;
    getPassMinMax(min, max);
    int limit = max != 0 ? max : 31;
    if (bufferSize > 0) {
        // One byte is kept for the terminating zero: with no policy maximum, a 33-byte buffer
        // leaves the limit at 31, while a 9-byte one lowers it to 8.
        limit = std::min(limit, static_cast<int>(bufferSize) - 1);
    }
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(std::max(limit, 0));
}

// The cell at row 1, column 2, under the third caption, stays empty for the caller to fill. parent
// must not have a layout yet, since the grid installs itself there.
QGridLayout* newPasswordRows(QWidget* parent, QLineEdit* password, QLineEdit* confirm)
{
    auto* l1 = new QLabel(toQString("&Пароль "), parent);
    l1->setBuddy(password);
    auto* l2 = new QLabel(toQString("По&дтверждение"), parent);
    l2->setBuddy(confirm);
    auto* grid = new QGridLayout(parent);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(password, 0, 1);
    grid->addWidget(new QLabel(toQString("Раскладка"), parent), 0, 2);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(confirm, 1, 1);
    return grid;
}

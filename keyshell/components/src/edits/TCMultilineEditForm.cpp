// The multi-line text dialog.
#include "components/edits/TCMultilineEditForm.h"

#include "components/common/active_form.h"
#include "components/common/dialog_buttons.h"
#include "components/common/sys_text.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// Shows a modal dialog around a plain text memo and converts line breaks on the way in and out.
// The editMLText function drives it: SetText fills the memo, exec waits for the user, and Text is
// read back after acceptance. Inside the memo a break is a single \n, while the returned text ends
// each line with \r\n.
TCMultilineEditForm::TCMultilineEditForm(QWidget* parent)
    : QDialog(parent), memo_(new QPlainTextEdit(this)), ok_(new QPushButton(toQString("ОК"), this)),
      cancel_(new QPushButton(toQString("Отменить"), this))
{
    setObjectName(QStringLiteral("CMultilineEditForm"));
    resize(420, 300);
    memo_->setObjectName(QStringLiteral("mmo1"));
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QHBoxLayout* buttons = okCancelRow(this, ok_, cancel_);
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    layout->addLayout(buttons);
}

void TCMultilineEditForm::SetText(const TCString& text)
{
    QString t = toQString(text);
    // The pairs go first: replacing lone \r before them would turn one \r\n into two breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    memo_->setPlainText(t);
}

TCString TCMultilineEditForm::Text() const
{
    QString t = memo_->toPlainText();
    if (t.isEmpty()) {
        return TCString();
    }
    // A break after the last line opens no line of its own.
    if (t.endsWith(QLatin1Char('\n'))) {
        t.chop(1);
    }
    QString out;
    for (const QString& line : t.split(QLatin1Char('\n'))) {
        out += line + QStringLiteral("\r\n");
    }
    return toSysText(out);
}

// Returns true after acceptance. On a null pointer or a cancelled dialog it returns false and
// *text stays as it was.
bool editMLText(TCString* text)
{
    if (text == nullptr) {
        return false;
    }
    TCMultilineEditForm form(activeOrMainForm());
    form.SetText(*text);
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    *text = form.Text();
    return true;
}

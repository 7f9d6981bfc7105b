// The find dialog.
#include "components/lists/TCFindForm.h"

#include "components/common/sys_text.h"
#include "components/edits/editor_classes.h"

#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Where the find dialogs keep the histories of their search fields.
constexpr const char* kSearchHistoryKey = "Software\\Velmar\\Search";
constexpr int kSearchHistoryCount = 20;

} // namespace

// Centres the dialog's outer frame over the window that holds its parent, or over the screen's
// usable area when there is no parent or that window is hidden or minimised. With an owner frame
// at (100, 100) of 800 by 600 and a dialog frame of 300 by 200, the dialog lands at (350, 300). If
// no area is found, it stays where it is.
void centreDialog(QWidget* dialog)
{
    const QWidget* owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
    QRect area;
    if (owner != nullptr && owner->isVisible() && !owner->isMinimized()) {
        area = owner->frameGeometry();
    } else if (const QScreen* screen = dialog->screen()) {
        area = screen->availableGeometry();
    }
    if (!area.isEmpty()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(area.center());
        dialog->move(frame.topLeft());
    }
}

TCFindForm::TCFindForm(QWidget* window)
    : QDialog(window), searchEdit_(newSearchHistoryEdit(this)), fromStart_(new QRadioButton(this)),
      fromCurrent_(new QRadioButton(this)), directionGroup_(new QGroupBox(this)),
      forward_(new QRadioButton(this)), backward_(new QRadioButton(this)), findButton_(new QPushButton(this)),
      fields_(new QVBoxLayout)
{
    setWindowTitle(toQString("Найти значение"));
    setObjectName(QStringLiteral("CFindForm"));
    auto* layout = new QVBoxLayout(this);

    auto* label = new QLabel(toQString("&Строка для поиска"), this);
    label->setBuddy(searchEdit_);
    searchEdit_->setObjectName(QStringLiteral("SearchEdit"));
    searchEdit_->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(label);
    layout->addWidget(searchEdit_);

    auto* options = new QHBoxLayout;
    auto* fromGroup = new QGroupBox(toQString("&Искать"), this);
    auto* fromLayout = new QVBoxLayout(fromGroup);
    fromStart_->setText(toQString("С начала"));
    fromCurrent_->setText(toQString("От текущей позиции"));
    // Adding the radio buttons here moves them from the dialog into this group box. Radio buttons
    // exclude each other only within one parent, so without the move checking forward_ further
    // down would clear fromStart_.
    fromLayout->addWidget(fromStart_);
    fromLayout->addWidget(fromCurrent_);
    fromStart_->setChecked(true);
    directionGroup_->setTitle(toQString("&Направление поиска"));
    auto* directionLayout = new QVBoxLayout(directionGroup_);
    forward_->setText(toQString("Вперед"));
    backward_->setText(toQString("Назад"));
    directionLayout->addWidget(forward_);
    directionLayout->addWidget(backward_);
    forward_->setChecked(true);
    options->addWidget(fromGroup);
    options->addWidget(directionGroup_);
    layout->addLayout(options);
    // Still empty here; a derived form fills it through fieldsLayout(), and its rows then appear
    // between the options and the buttons.
    layout->addLayout(fields_);

    auto* buttons = new QDialogButtonBox(this);
    findButton_->setText(toQString("&Искать"));
    findButton_->setDefault(true);
    buttons->addButton(findButton_, QDialogButtonBox::AcceptRole);
    buttons->addButton(toQString("&Отменить"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(toQString("&Справка"), QDialogButtonBox::HelpRole);
    help->setVisible(false);
    // accept() is virtual, so this runs the override below with its check for empty text.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // One connection covers both buttons, since checking either one toggles fromStart_. That
    // button was checked before the connection existed, so the first update is called by hand.
    connect(fromStart_, &QRadioButton::toggled, this, &TCFindForm::updateDirection);
    updateDirection();
    searchEdit_->setFocus();
}

TCFindForm::~TCFindForm() = default;

QString TCFindForm::SearchText() const
{
    return searchEdit_->currentText();
}

void TCFindForm::SetSearchText(const QString& text)
{
    searchEdit_->setEditText(text);
}

bool TCFindForm::FromStart() const
{
    return fromStart_->isChecked();
}

void TCFindForm::SetFromStart(bool on)
{
    (on ? fromStart_ : fromCurrent_)->setChecked(true);
    updateDirection();
}

bool TCFindForm::Forward() const
{
    return forward_->isChecked();
}

void TCFindForm::SetForward(bool on)
{
    (on ? forward_ : backward_)->setChecked(true);
}

void TCFindForm::KeepHistory(const char* valueName)
{
    searchHistoryKeep(searchEdit_, kSearchHistoryKey, valueName, kSearchHistoryCount);
}

// Refuses an empty search text: the dialog stays open and the focus returns to the edit. The text
// is not trimmed, so a single space passes.
void TCFindForm::accept()
{
    if (SearchText().isEmpty()) {
        searchEdit_->setFocus();
        return;
    }
    QDialog::accept();
}

void TCFindForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done after the base handler, which may place the dialog itself.
    centreDialog(this);
}

// Disables the direction group for a search from the start but leaves its radio buttons as they
// are, so Forward() still reports the last choice.
void TCFindForm::updateDirection()
{
    directionGroup_->setEnabled(fromCurrent_->isChecked());
}

// Runs the dialog modally and returns true when the user cancels, false when the search is
// confirmed. On cancel the three references keep the caller's values.
bool getSearchText(QString& text, bool& fromStart, bool& forward, const char* historyName, QWidget* window)
{
    TCFindForm form(window);
    form.SetFromStart(fromStart);
    // A search from the start opens with forward checked, even if the caller passed forward as
    // false.
    form.SetForward(fromStart || forward);
    if (historyName != nullptr) {
        form.KeepHistory(historyName);
    }
    form.SetSearchText(text);
    if (form.exec() != QDialog::Accepted) {
        return true;
    }
    fromStart = form.FromStart();
    forward = form.Forward();
    text = form.SearchText();
    return false;
}

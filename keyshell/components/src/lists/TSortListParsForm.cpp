// The sort dialog of a list view.
#include "components/lists/TSortListParsForm.h"

#include "components/common/sys_text.h"
#include "components/lists/TCAdvancedListView.h"
#include "components/lists/TCFindForm.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

// Asks the user for a column of a list view and a sort direction, and hands both back without
// sorting anything itself. The view is only read, for its column captions, while the dialog is
// being built. getSortListPars drives the whole exchange: it builds the form, presets it with the
// caller's values, runs it modally and copies the choice back only when it is accepted.
TSortListParsForm::TSortListParsForm(QWidget* window, TCAdvancedListView* view)
    : QDialog(window), columns_(new QComboBox(this)), descending_(new QRadioButton(this)),
      ascending_(new QRadioButton(this))
{
    // The caption's first letter is the Latin C, as users have always seen it.
    setWindowTitle(toQString("Cортировка записей"));
    setObjectName(QStringLiteral("SortListParsForm"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(toQString("&Сортировать по колонке"), this);
    label->setBuddy(columns_);
    for (int i = 0; i < view->columnCount(); ++i) {
        columns_->addItem(view->ColumnCaption(i));
    }
    layout->addWidget(label);
    layout->addWidget(columns_);

    auto* direction = new QGroupBox(toQString("Направление"), this);
    auto* directionLayout = new QVBoxLayout(direction);
    descending_->setText(toQString("По &убыванию"));
    ascending_->setText(toQString("По &возрастанию"));
    directionLayout->addWidget(descending_);
    directionLayout->addWidget(ascending_);
    ascending_->setChecked(true);
    layout->addWidget(direction);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(toQString("&Применить"), QDialogButtonBox::AcceptRole);
    apply->setDefault(true);
    buttons->addButton(toQString("&Отменить"), QDialogButtonBox::RejectRole);
    buttons->addButton(toQString("&Справка"), QDialogButtonBox::HelpRole)->setVisible(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int TSortListParsForm::Column() const
{
    return columns_->currentIndex();
}

// Rows match the view's column numbers directly, with no extra row for all columns as in the find
// dialog. A column of -1 leaves nothing selected, and Column() then returns -1 until the user
// picks a row.
void TSortListParsForm::SetColumn(int column)
{
    columns_->setCurrentIndex(column);
}

bool TSortListParsForm::Ascending() const
{
    return ascending_->isChecked();
}

// Checks one button of the pair; the other clears itself because both sit in the same group box.
void TSortListParsForm::SetAscending(bool on)
{
    (on ? ascending_ : descending_)->setChecked(true);
}

void TSortListParsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Comes after the base handler, so this position is the one that stays.
    centreDialog(this);
}

// Returns true when the user cancels and false when the choice is confirmed, the same sense as
// getSearchText and the opposite of alvSearch. Called with column 2 ascending, a confirmed choice
// of the first column descending leaves column at 0 and ascending at false; a cancel leaves 2 and
// true.
bool getSortListPars(QWidget* window, TCAdvancedListView* view, int& column, bool& ascending)
{
    TSortListParsForm form(window, view);
    form.SetColumn(column);
    form.SetAscending(ascending);
    if (form.exec() != QDialog::Accepted) {
        return true;
    }
    column = form.Column();
    ascending = form.Ascending();
    return false;
}

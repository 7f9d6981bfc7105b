// The find dialog of a list view.
#include "components/lists/TCFindInListForm.h"

#include "components/common/sys_text.h"
#include "components/lists/TCAdvancedListView.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// Extends the general find dialog with a column choice and a case option, fills it from the list
// view's last search settings and runs the search on that view. The constructor only reads the
// view; alvSearch writes the case setting back and starts the search once the dialog is accepted.
// The column box has an extra first row for all columns, so its rows run one ahead of the view's
// column numbers.
TCFindInListForm::TCFindInListForm(QWidget* window, TCAdvancedListView* view)
    : TCFindForm(window), columns_(new QComboBox(this)), matchCase_(new QCheckBox(this))
{
    setWindowTitle(toQString("Найти запись"));
    setObjectName(QStringLiteral("CFindInListForm"));
    FindButton()->setText(toQString("&Найти"));
    DirectionGroup()->setTitle(toQString("Н&аправление поиска"));

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(toQString("&В колонке "), this);
    label->setBuddy(columns_);
    columns_->setEditable(false);
    columns_->addItem(toQString("Все колонки"));
    for (int i = 0; i < view->columnCount(); ++i) {
        columns_->addItem(view->ColumnCaption(i));
    }
    const int chosen = view->SearchInColumn() + 1;
    // A column of -1 gives row 0, all columns. So does one the view no longer has: with 4 columns
    // the box holds 5 rows, and column 7 gives 8, which is out of range.
    columns_->setCurrentIndex(chosen >= 0 && chosen < columns_->count() ? chosen : 0);
    row->addWidget(label);
    row->addWidget(columns_, 1);
    fieldsLayout()->addLayout(row);

    matchCase_->setText(toQString("Учитывать &регистр"));
    matchCase_->setChecked(!view->FindIgnoreCase());
    fieldsLayout()->addWidget(matchCase_);

    SetFromStart(view->GetSearchFrom());
    SetForward(view->GetSearchFrom() || view->GetSearchDirection());
    if (!view->GetFindString().isEmpty()) {
        SetSearchText(view->GetFindString());
    }
}

// Undoes the shift of the extra row: row 0 gives -1 for all columns, row 3 gives column 2.
int TCFindInListForm::Column() const
{
    return columns_->currentIndex() - 1;
}

// Returns false on cancel, leaving the view's settings untouched; otherwise returns what the
// view's search returns.
bool alvSearch(QWidget* window, TCAdvancedListView* view, const char* historyName)
{
    TCFindInListForm form(window, view);
    if (historyName != nullptr) {
        form.KeepHistory(historyName);
    }
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    view->SetFindIgnoreCase(!form.CaseBox()->isChecked());
    return view->SearchTextEx(form.SearchText(), form.FromStart(), form.Forward(), false, form.Column());
}

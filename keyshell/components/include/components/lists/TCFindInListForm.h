// The find dialog of a list view, "Найти запись": the find dialog with a choice of column ("Все
// колонки" or one column) and of letter case; and the function that searches the view with it.
#pragma once

#include "components/lists/TCFindForm.h"

class QCheckBox;
class TCAdvancedListView;

class TCFindInListForm : public TCFindForm
{
    Q_OBJECT

public:
    /// Starts from the view's search settings and find string.
    TCFindInListForm(QWidget* window, TCAdvancedListView* view);

    QComboBox* ColumnBox() const { return columns_; }
    QCheckBox* CaseBox() const { return matchCase_; }
    /// The chosen column as the view numbers them: -1 all, 0 the caption, n sub-item n - 1.
    int Column() const;

private:
    QComboBox* columns_;
    QCheckBox* matchCase_;
};

/// Runs the dialog over window for the view; on OK the view ignores letter case unless asked and
/// searches (SearchTextEx, not skipping the current row). True when a row was found.
bool alvSearch(QWidget* window, TCAdvancedListView* view, const char* historyName);

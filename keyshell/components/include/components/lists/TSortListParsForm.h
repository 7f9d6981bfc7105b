// The sort dialog of a list view (its caption begins with a Latin "C"): the column to sort by and
// the direction; and the function that runs it.
#pragma once

#include <QtWidgets/QDialog>

class QComboBox;
class QRadioButton;
class TCAdvancedListView;

class TSortListParsForm : public QDialog
{
    Q_OBJECT

public:
    /// Offers the view's column captions; a child window of window, centred on it when shown.
    TSortListParsForm(QWidget* window, TCAdvancedListView* view);

    int Column() const;
    void SetColumn(int column);
    bool Ascending() const;
    void SetAscending(bool on);
    QComboBox* ColumnBox() const { return columns_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* columns_;
    QRadioButton* descending_;
    QRadioButton* ascending_;
};

/// Runs the sort dialog over window, starting at column and direction; on OK both come back. True
/// when cancelled.
bool getSortListPars(QWidget* window, TCAdvancedListView* view, int& column, bool& ascending);

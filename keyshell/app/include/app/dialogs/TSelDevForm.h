// The device chooser "Выбор носителя": one row per connected medium ("symbol:media name").
#pragma once

#include <QtWidgets/QDialog>

class QAction;
class QPushButton;
class QTreeWidget;
class TCString;
class TCStringList;

class TSelDevForm : public QDialog
{
    Q_OBJECT
public:
    /// The rows of devices, in list order (system texts).
    TSelDevForm(QWidget* owner, const TCStringList& devices);

    QTreeWidget* lv1;
    QAction* act1;
    QPushButton* btnSelect;
    QPushButton* btnCancel;

    /// The selected row's line; empty when none.
    TCString selectedLine() const;
};

/// Lets the user choose one of the device lines; true with it in selected, false when cancelled.
bool selectDeviceDlg(const TCStringList& devices, TCString& selected);

// The confirming buttons of a dialog.
#include "components/common/dialog_buttons.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

// Joins two buttons to a dialog's accept and reject and lays them out at the right, with the first
// as the default for Enter. The row has no parent yet: the caller must add it to a layout.
QHBoxLayout* okCancelRow(QDialog* dialog, QPushButton* ok, QPushButton* cancel)
{
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The device chooser.
#include "app/dialogs/TSelDevForm.h"

#include <components/common/active_form.h>
#include <components/common/sys_text.h>

#include <baselib/TCStringList.h>

#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

// Shows the given devices as rows of a modal dialog and hands back the text of the one picked. The
// action act1 is the gate for accepting: the selection enables or disables it, btnSelect mirrors
// its state, and both a button click and a double click go through its trigger. selectDeviceDlg
// runs the form and reads the selection after exec returns, while the form and its rows still
// exist.
TSelDevForm::TSelDevForm(QWidget* owner, const TCStringList& devices)
    : QDialog(owner), lv1(new QTreeWidget(this)), act1(new QAction(toQString("Выбрать"), this)),
      btnSelect(new QPushButton(this)), btnCancel(new QPushButton(toQString("Отменить"), this))
{
    setObjectName(QStringLiteral("TSelDevForm"));
    setWindowTitle(toQString("Выбор носителя"));
    lv1->setObjectName(QStringLiteral("lv1"));
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lv1->setHeaderLabels({toQString("Устройство")});
    lv1->setRootIsDecorated(false);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setSelectionMode(QAbstractItemView::SingleSelection);
    lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv1->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid palette(mid); }"));
    lv1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lv1->setUpdatesEnabled(false);
    for (int i = 0; i < devices.count(); ++i) {
        new QTreeWidgetItem(lv1, {toQString(*devices.at(i))});
    }
    lv1->setUpdatesEnabled(true);

    btnSelect->setText(act1->text());
    btnSelect->setDefault(true);
    // The handler that mirrors act1 onto btnSelect is connected only below, so this change does
    // not reach the button and it is disabled by hand as well.
    act1->setEnabled(false);
    btnSelect->setEnabled(false);
    connect(act1, &QAction::changed, this, [this] { btnSelect->setEnabled(act1->isEnabled()); });
    connect(btnSelect, &QPushButton::clicked, act1, &QAction::trigger);
    connect(act1, &QAction::triggered, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lv1, &QTreeWidget::itemSelectionChanged, this,
            [this] { act1->setEnabled(lv1->selectedItems().size() == 1); });
    connect(lv1, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (act1->isEnabled()) {
            act1->trigger();
        }
    });

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lv1);
    layout->addLayout(buttons);
    resize(320, 200);
}

// Empty unless exactly one row is selected. The line is rebuilt from the row's text, since rows
// keep no link to the device list.
TCString TSelDevForm::selectedLine() const
{
    const QList<QTreeWidgetItem*> rows = lv1->selectedItems();
    return rows.size() == 1 ? toSysText(rows.first()->text(0)) : TCString();
}

// On cancel selected keeps its old value. On accept it is overwritten first, so an empty line
// gives false with selected already emptied.
bool selectDeviceDlg(const TCStringList& devices, TCString& selected)
{
    TSelDevForm form(activeOrMainForm(), devices);
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    selected = form.selectedLine();
    return selected.length() > 0;
}

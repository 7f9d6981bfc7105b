// The drop-down list of a history edit.
#include "components/lists/TCComboEditListBox.h"

#include "components/edits/TCompoundHistoryEdit.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QToolButton>

TCComboEditListBox::TCComboEditListBox(TCompoundHistoryEdit* owner) : TCPopupListBox(owner), owner_(owner)
{
    setObjectName(QStringLiteral("HistoryList"));
}

void TCComboEditListBox::doOK()
{
    owner_->getLBItem();
}

bool TCComboEditListBox::processKeyMessage(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc belongs to the open list: it closes the list and puts the selected item back into the
        // edit, as the edit itself does, and goes no further. Handed to the edit it would travel on
        // as the edit's own key, to the form's key preview or the dialog, and close the form.
        bool handled = false;
        owner_->getLBItemText(SelectNextItem(Qt::Key_Escape, handled));
        return true;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // Leaving the field: the list closes first, so the focus moves from the edit itself.
        doCancel();
        owner_->setFocus(Qt::OtherFocusReason);
    }
    QCoreApplication::sendEvent(owner_, event);
    return true;
}

bool TCComboEditListBox::replayPressOn(const QWidget* target) const
{
    // A press on the edit's own button only closes the list (the button would open it again).
    return target != static_cast<const QWidget*>(owner_->Button());
}

// The pop-up list box.
#include "components/lists/TCPopupListBox.h"

#include "components/lists/popup_close.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QStyledItemDelegate>

namespace {

// The height of one row: a line of text and 6 pixels, as the list's height counts it.
int rowHeight(const QWidget* list)
{
    return list->fontMetrics().boundingRect(QStringLiteral(u"Йу")).height() + 6;
}

// Rows of the height the list's height is made of, so RowsVisible rows fill it, and no wider than
// the list shows: a longer text is cut short with an ellipsis instead of widening the rows past
// the list, which would take a scroll bar's room from the last row.
class RowDelegate : public QStyledItemDelegate
{
public:
    explicit RowDelegate(QAbstractItemView* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(rowHeight(list_));
        size.setWidth(qMin(size.width(), list_->viewport()->width()));
        return size;
    }

private:
    QAbstractItemView* list_;
};

} // namespace

TCPopupListBox::TCPopupListBox(QWidget* parent) : QListWidget(parent)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // The press that closes the list is sent on by the list itself (see event()).
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::Box);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setItemDelegate(new RowDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    // The rows are laid out again whenever the list's width changes, so they keep to it.
    setResizeMode(QListView::Adjust);
    hide();
}

int TCPopupListBox::CalcHeight() const
{
    const int rows = qMax(qMin(rowsVisible_, count()), 2);
    return rowHeight(this) * rows + 2 * frameWidth();
}

void TCPopupListBox::ShowList(const QPoint& at)
{
    resize(width(), CalcHeight());
    move(at);
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    if (currentItem() != nullptr) {
        scrollToItem(currentItem());
    }
}

void TCPopupListBox::HideList()
{
    if (isVisible()) {
        hide();
    }
}

void TCPopupListBox::doCancel()
{
    HideList();
}

void TCPopupListBox::doOK()
{
    HideList();
}

bool TCPopupListBox::processKeyMessage(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        doOK();
        return true;
    case Qt::Key_Escape:
        doCancel();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        bool handled = false;
        SelectNextItem(event->key(), handled);
        return true;
    }
    default:
        return false;
    }
}

int TCPopupListBox::SelectNextItem(int key, bool& handled)
{
    handled = false;
    const int n = count();
    int index = currentRow();
    switch (key) {
    case Qt::Key_Escape:
        HideList();
        handled = n > 0;
        break;
    case Qt::Key_Up:
        if (n > 0) {
            index = index <= 0 ? n - 1 : index - 1;
            setCurrentRow(index);
            handled = true;
        }
        break;
    case Qt::Key_Down:
        if (n > 0) {
            index = index < 0 || index >= n - 1 ? 0 : index + 1;
            setCurrentRow(index);
            handled = true;
        }
        break;
    default:
        break;
    }
    return n > 0 ? index : -1;
}

void TCPopupListBox::SelectItemBySubString(const QString& text)
{
    const QString prefix = text.toLower();
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().toLower().startsWith(prefix)) {
            setCurrentRow(i);
            scrollToItem(item(i));
            return;
        }
    }
}

bool TCPopupListBox::replayPressOn(const QWidget*) const
{
    return true;
}

bool TCPopupListBox::event(QEvent* event)
{
    const auto close = [this] { doCancel(); };
    const auto passOn = [this](QWidget* target) { return replayPressOn(target); };
    if (closePopupOnOutsideMouse(this, event, close, passOn)) {
        return true;
    }
    return QListWidget::event(event);
}

void TCPopupListBox::keyPressEvent(QKeyEvent* event)
{
    if (processKeyMessage(event)) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TCPopupListBox::focusInEvent(QFocusEvent* event)
{
    const int row = currentRow();
    QListWidget::focusInEvent(event);
    if (currentRow() != row) {
        setCurrentRow(row);
    }
}

void TCPopupListBox::selectAt(const QPoint& pos)
{
    if (QListWidgetItem* it = itemAt(pos)) {
        setCurrentItem(it);
    }
}

void TCPopupListBox::mousePressEvent(QMouseEvent* event)
{
    selectAt(event->position().toPoint());
    event->accept();
}

void TCPopupListBox::mouseMoveEvent(QMouseEvent* event)
{
    selectAt(event->position().toPoint());
    event->accept();
}

void TCPopupListBox::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    event->accept();
    if (itemAt(pos) == nullptr) {
        return;
    }
    selectAt(pos);
    if (event->button() == Qt::LeftButton) {
        doOK();
    }
}

void TCPopupListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    selectAt(event->position().toPoint());
    event->accept();
}

// A borderless pop-up list box: a top-level list that follows the keyboard and the mouse while it
// is shown, offers a choice to whoever owns it and closes on a choice, Esc or a press elsewhere.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QListWidget>

class QKeyEvent;
class QMouseEvent;

class TCPopupListBox : public QListWidget
{
    Q_OBJECT

public:
    /// A hidden pop-up list over parent: single selection, no border of its own, no tab stop, no
    /// horizontal scroll bar (a text wider than the list ends in an ellipsis).
    explicit TCPopupListBox(QWidget* parent = nullptr);

    int RowsVisible() const { return rowsVisible_; }
    void SetRowsVisible(int rows) { rowsVisible_ = rows; }
    /// RowsVisible rows, no more than the items and no fewer than 2, each the height of a line of
    /// text plus 6 pixels.
    int CalcHeight() const;
    /// Shows the list at the point (global coordinates), its height recalculated, its width kept.
    void ShowList(const QPoint& at);
    void HideList();
    /// Shown exactly while it is visible.
    bool GetDroppedDown() const { return isVisible(); }

    /// Both close the list.
    virtual void doCancel();
    virtual void doOK();
    /// Handles a key meant for the list: Esc cancels, Enter chooses (doOK), Up and Down move the
    /// selection round the items. True when the key was consumed.
    virtual bool processKeyMessage(QKeyEvent* event);

    /// Esc closes the list; Up selects the previous item (from the first, or from none, the last),
    /// Down the next (from the last the first). Answers the selected index (-1 without items);
    /// handled says whether the key was one of the three and the list holds items.
    int SelectNextItem(int key, bool& handled);
    /// Selects the first item whose text, in lower case, begins with the lower-cased text; no
    /// match leaves the selection.
    void SelectItemBySubString(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    /// Keeps the current row the list was opened with, none included: a list view would take its
    /// first row on focus, which Esc would then put into the edit in place of what was typed.
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    /// A press outside the list closes it; whether the press then goes on to the control under
    /// the pointer (the list's own drop-down button would only open it again).
    virtual bool replayPressOn(const QWidget* target) const;

private:
    void selectAt(const QPoint& pos);

    int rowsVisible_ = 3;
};

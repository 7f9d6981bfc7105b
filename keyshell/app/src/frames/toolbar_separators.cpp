// Tool-bar separators.
#include "app/frames/toolbar_separators.h"

#include <QtGui/QAction>
#include <QtWidgets/QToolBar>

// Thins out tool-bar separators left side by side by hidden buttons, using a forward search for
// the next visible action after each separator.
QAction* nextVisibleToolButton(QToolBar* toolBar, int index)
{
    const QList<QAction*> items = toolBar->actions();
    for (int i = index + 1; i < items.size(); ++i) {
        if (items[i]->isVisible()) {
            return items[i];
        }
    }
    return nullptr;
}

void tidyToolBarSeparators(QToolBar* toolBar)
{
    int i = 0;
    while (i < toolBar->actions().size()) {
        QAction* item = toolBar->actions()[i];
        if (!item->isSeparator()) {
            ++i;
            continue;
        }
        QAction* next = nextVisibleToolButton(toolBar, i);
        if (next == nullptr) {
            return;
        }
        if (next->isSeparator()) {
            // The index stays put, since the next action slides into this place; a separator owned
            // elsewhere is taken off but not deleted.
            toolBar->removeAction(item);
            if (item->parent() == toolBar) {
                delete item;
            }
            continue;
        }
        ++i;
    }
}

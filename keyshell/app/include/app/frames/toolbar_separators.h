// Tool-bar separators that stand next to each other among the visible buttons.
#pragma once

class QAction;
class QToolBar;

/// The first visible item after index in the tool bar's items; null when none.
QAction* nextVisibleToolButton(QToolBar* toolBar, int index);
/// Deletes every separator whose next visible item is a separator too; a separator after the last
/// visible item stays.
void tidyToolBarSeparators(QToolBar* toolBar);

// The viewer's main window: the container frame's tool bar and menu, the page "Кратко" with the
// container's summary and the page "Подробно" with its tree, and the status bar.
#pragma once

#include <QtWidgets/QMainWindow>

class QStatusBar;
class QTabWidget;
class QWidget;
class TCtxListsViewFrame;
class TViewPrivatesFrameEx;

class TKvoViewCtxForm : public QMainWindow
{
    Q_OBJECT

public:
    /// The window with both frames, the summary page active; captioned "Работа с ключевым
    /// контейнером" until a container is open.
    explicit TKvoViewCtxForm(QWidget* owner = nullptr);

    /// The page switch: the tree frame's detail page follows the active page and the actions are
    /// evaluated again for the object now current.
    void pgc1Change();

    TViewPrivatesFrameEx* frame() const { return frame_; }
    TCtxListsViewFrame* listsFrame() const { return lists_; }

    QTabWidget* pgc1 = nullptr;
    QWidget* ts1 = nullptr;
    QWidget* ts2 = nullptr;
    QStatusBar* stat1 = nullptr;

private:
    TViewPrivatesFrameEx* frame_ = nullptr;
    TCtxListsViewFrame* lists_ = nullptr;
};

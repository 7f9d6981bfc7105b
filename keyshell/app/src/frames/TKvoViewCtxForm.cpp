// The viewer's main window over the container frames.
#include "app/frames/TKvoViewCtxForm.h"

#include "app/dialogs/TNAboutForm.h"
#include "app/frames/TCtxListsViewFrame.h"
#include "app/frames/TViewPrivatesFrameEx.h"
#include "app/shell/viewer_entry.h"

#include <components/common/sys_text.h>

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

namespace {

const char* const kVendorText = "Разработка и сопровождение: проект kvo";

// The layout makes the page the parent of the content, so a frame created with the window as its
// parent ends up owned by its tab page.
QWidget* pageWith(QWidget* content, QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return page;
}

} // namespace

TKvoViewCtxForm::TKvoViewCtxForm(QWidget* owner) : QMainWindow(owner)
{
    setWindowTitle(QStringLiteral(u"Работа с ключевым контейнером"));
    pgc1 = new QTabWidget(this);
    ts1 = new QWidget(pgc1);
    ts2 = new QWidget(pgc1);

    frame_ = new TViewPrivatesFrameEx(this);
    // The window takes over both bars from the frame, which still reaches them through mm1 and
    // tlb1, so its actions go on driving them here.
    setMenuBar(frame_->mm1);
    // The frame keeps its menu bar hidden while it has no window of its own; here it is the
    // window's menu.
    frame_->mm1->setVisible(true);
    frame_->tlb1->setVisible(true);
    addToolBar(Qt::TopToolBarArea, frame_->tlb1);
    pgc1->addTab(pageWith(frame_, ts1), QStringLiteral(u"Кратко"));
    frame_->actAbout->setVisible(true);
    connect(frame_->actAbout, &QAction::triggered, this, [] {
        const TCString product(kViewerTitle);
        TCString title(product);
        title += " системы криптографической защиты \"Зорван-X.509\"";
        showAboutBox(product, title, TCString(kVendorText), viewerModuleTable());
    });

    lists_ = new TCtxListsViewFrame(this, nullptr);
    pgc1->addTab(pageWith(lists_, ts2), QStringLiteral(u"Подробно"));
    // Attached once both frames exist; from here on the summary frame follows the tree's selection
    // and its container changes.
    frame_->attachListsFrame(lists_);

    stat1 = statusBar();
    setCentralWidget(pgc1);
    pgc1->setCurrentWidget(ts1);
    // Connected last, because adding the first tab already changes the current page, and
    // pgc1Change() would then run before lists_ exists.
    connect(pgc1, &QTabWidget::currentChanged, this, &TKvoViewCtxForm::pgc1Change);
    resize(760, 560);
}

void TKvoViewCtxForm::pgc1Change()
{
    // The page flag goes first: refreshActions() reads it back through the lists frame to pick the
    // current object and the visible commands.
    lists_->setDetailPage(pgc1->currentWidget() == ts2);
    frame_->refreshActions();
}

// The style chooser.
#include "app/dialogs/TSelectVSFForm.h"

#include "app/shell/gui_style.h"

#include <components/common/sys_text.h>
#include <components/registry/form_placement.h>

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// Lists the styles in a tool window and applies a chosen one at once, while the window stays open.
// The style active at opening is kept in opened_, which cancelStyle goes back to; closing the
// window is what calls saveGuiStyle. g_chooser holds the one current window: showStyleChooser
// makes it or brings it forward again, and closeEvent lets go of it.
QPointer<TSelectVSFForm> g_chooser;

} // namespace

TSelectVSFForm::TSelectVSFForm(QWidget* owner)
    : QWidget(owner, Qt::Tool), ListView1(new QTreeWidget(this)),
      Button1(new QPushButton(toQString("Установить"), this)),
      Button2(new QPushButton(toQString("Закрыть"), this)),
      Button3(new QPushButton(toQString(" Отменить"), this))
{
    setObjectName(QStringLiteral("TSelectVSFForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(toQString("Выбор стиля"));
    ListView1->setObjectName(QStringLiteral("ListView1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button1->setEnabled(false);

    auto* top = new QHBoxLayout();
    top->addWidget(Button1);
    top->addWidget(Button2);
    top->addWidget(Button3);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ListView1);

    ListView1->setHeaderLabels({toQString("Имя стиля")});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Grid lines under the rows. A style sheet that draws the rows draws their selection too, or
    // the current row would come out in the highlight's text colour on the plain background.
    ListView1->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-bottom: 1px solid palette(mid); }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    ListView1->setMouseTracking(true);
    for (const QString& name : guiStyleNames()) {
        new QTreeWidgetItem(ListView1, {name});
    }
    // Sorted once after filling, and before the active style's row is selected, so that the scroll
    // goes to the row's final position.
    ListView1->setSortingEnabled(true);
    ListView1->sortByColumn(0, Qt::AscendingOrder);

    opened_ = activeGuiStyle();
    // Runs before the selection signal is connected: the active style's row is marked, yet Button1
    // stays disabled until the selection next changes.
    selectStyleRow(opened_);

    connect(ListView1, &QTreeWidget::itemSelectionChanged, this,
            [this] { Button1->setEnabled(!ListView1->selectedItems().isEmpty()); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TSelectVSFForm::applySelected);
    connect(Button1, &QPushButton::clicked, this, &TSelectVSFForm::applySelected);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(Button3, &QPushButton::clicked, this, &TSelectVSFForm::cancelStyle);

    resize(260, 240);
}

TSelectVSFForm::~TSelectVSFForm() = default;

TSelectVSFForm* TSelectVSFForm::instance()
{
    return g_chooser.data();
}

// A name without an exactly matching row leaves the selection and scroll position as they are.
void TSelectVSFForm::selectStyleRow(const QString& name)
{
    const QList<QTreeWidgetItem*> rows = ListView1->findItems(name, Qt::MatchExactly, 0);
    if (!rows.isEmpty()) {
        ListView1->setCurrentItem(rows.first());
        ListView1->scrollToItem(rows.first());
    }
}

void TSelectVSFForm::applySelected()
{
    const QList<QTreeWidgetItem*> rows = ListView1->selectedItems();
    if (rows.isEmpty()) {
        return;
    }
    const QString name = rows.first()->text(0);
    applyGuiStyle(name, true);
    // Reads the active style back instead of relying on the call: if the style did not take,
    // applied_ keeps its former value.
    if (activeGuiStyle() == name) {
        applied_ = name;
        selectStyleRow(name);
    }
}

// Returns to the style from the opening, not to the one applied just before: after opening with A
// and applying B, then C, it applies A. The window stays open.
void TSelectVSFForm::cancelStyle()
{
    if (!opened_.isEmpty()) {
        applyGuiStyle(opened_, true);
        selectStyleRow(opened_);
    }
}

void TSelectVSFForm::moveToTopRight()
{
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) {
        return;
    }
    // Only a laid-out window has its final width. The window system reports the frame of a window
    // just shown only later: until it has, the frame of the windows it already framed stands in,
    // or the title bar would go above the screen.
    if (QLayout* l = layout()) {
        l->activate();
    }
    const QMargins frame = windowFrameOf(this);
    const QRect area = s->availableGeometry();
    QRect client(QPoint(), size());
    // The client area is placed so that its frame still fits. With an area of x 0 to 1919 and y
    // from 0, a right margin of 8 and a top margin of 30, the client's top right corner lands on
    // (1911, 30).
    client.moveTopRight(QPoint(area.right() - frame.right(), area.top() + frame.top()));
    setGeometry(placedOnScreen(this, client));
}

// Escape acts as a click on Button3, so it restores the opening style and does not close the
// window.
void TSelectVSFForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Button3->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSelectVSFForm::closeEvent(QCloseEvent* event)
{
    saveGuiStyle();
    // Cleared here because WA_DeleteOnClose deletes the window only later: a showStyleChooser call
    // in between must make a new window, not show the closing one.
    if (g_chooser == this) {
        g_chooser.clear();
    }
    QWidget::closeEvent(event);
}

void showStyleChooser()
{
    // Remembered before the window is made, since g_chooser is set afterwards either way. Only a
    // new window is moved to the corner; one already open stays where the user put it.
    const bool made = g_chooser.isNull();
    if (made) {
        g_chooser = new TSelectVSFForm(nullptr);
    }
    g_chooser->show();
    if (made) {
        g_chooser->moveToTopRight();
    }
    g_chooser->raise();
}

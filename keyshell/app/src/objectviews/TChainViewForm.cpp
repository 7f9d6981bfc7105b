// The certificate chain view.
#include "app/objectviews/TChainViewForm.h"

#include "app/dialogs/file_dialogs.h"
#include "app/dialogs/modal_results.h"
#include "app/objectviews/THTMLViewer.h"
#include "html_pages_impl.h"

#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <components/common/TResImageList.h>
#include <components/common/actions.h>
#include <components/common/colors.h>
#include <components/common/strip_pictures.h>
#include <components/common/sys_text.h>
#include <components/lists/TCAdvancedListView.h>
#include <components/lists/object_data.h>
#include <components/registry/TCRevFormStorage.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <QtCore/QSignalBlocker>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtGui/QStatusTipEvent>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// Data role in column 0 under which list rows and tree nodes both keep their certificate pointer,
// so certificateOf serves either widget.
constexpr int kCertificateRole = Qt::UserRole;

// Pictures of the page image list.
constexpr int kIconKeyAgreement = strips::RootCaMainPageControl::kKeyAgreementKey;
constexpr int kIconSignature = strips::RootCaMainPageControl::kSignatureKey;
constexpr int kIconStartIssuer = strips::RootCaMainPageControl::kStartIssuer;
constexpr int kIconOther = strips::RootCaMainPageControl::kOtherCertificate;
constexpr int kIconRootCa = strips::RootCaMainPageControl::kRootCa;
constexpr int kIconCa = strips::RootCaMainPageControl::kCa;

// Pictures of the tool-bar strips.
constexpr int kToolOpen = strips::RootCaMainToolBar::kOpen;
constexpr int kToolSave = strips::RootCaMainToolBar::kSave;
constexpr int kToolPrint = strips::RootCaMainToolBar::kPrint;
constexpr int kToolAddCertificate = strips::RootCaMainToolBar::kAddCertificate;
constexpr int kToolSaveCertificate = strips::RootCaMainToolBar::kSaveCertificate;
constexpr int kButtonOk = strips::SelReceiverToolbar::kOk;
constexpr int kButtonCancel = strips::SelReceiverToolbar::kCancel;
constexpr int kButtonCheck = strips::SelReceiverToolbar::kVerify;

// Descriptions and masks alternate between the bars: chain files first, then all files.
const char* const kChainFilter = "Файлы цепочек(*.p7b)|*.p7b|Все файлы|*.*";
const char* const kChainExtension = "p7b";

// Default sizes of the left panel and of the list in it, before a stored placement.
constexpr int kPanelWidth = 260;
constexpr int kListHeight = 160;

// Accepts null, so the current item can be passed on without a check when nothing is current.
TKvo509* certificateOf(const QTreeWidgetItem* item)
{
    return item == nullptr ? nullptr : dataObject<TKvo509>(item->data(0, kCertificateRole));
}

void setCertificate(QTreeWidgetItem* item, TKvo509* certificate)
{
    item->setData(0, kCertificateRole, objectData(certificate));
}

} // namespace

// The chain must not be null, as fillList reads it at once. The order of the steps matters:
// pictures come before the actions that take icons from them, actions before the menus and the
// tool bar, and pages before the layout. The lists are connected before fillList, because choosing
// the first row there relies on rowSelected to build the tree and load the page.
TChainViewForm::TChainViewForm(TCXCertsChain* chain, QWidget* parent)
    : QDialog(parent), chain_(chain), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("ChainViewForm"));
    setWindowTitle(toQString("Цепочка сертификатов"));
    resize(860, 580);

    loadImages();
    buildActions();
    buildMenus();
    buildToolBar();
    buildPages();
    buildLayout();
    buildPlacementStore();
    connectLists();
    restorePlacement();
    fillList();
    setConfirming(true);
}

// The picture strips of the pages, the tool bar and the buttons.
void TChainViewForm::loadImages()
{
    pageImages_ = new TResImageList(this);
    pageImages_->LoadFromResource("BMP_RootCaMainPageControl");
    toolImages_ = new TResImageList(this);
    toolImages_->LoadFromResource("BMP_RootCaMainToolBar");
    buttonImages_ = new TResImageList(this);
    buttonImages_->LoadFromResource("BMP_SelReceiverToolbar");
}

// The commands, with their keys and pictures.
void TChainViewForm::buildActions()
{
    actOk = newAction(this, "actOk", "Продолжить", "Продолжить|Продолжить текущую операцию");
    // Return and the keypad's Enter are different keys in Qt, so both are listed.
    actOk->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    actOk->setIcon(buttonImages_->Icon(kButtonOk));
    actCancel =
        newAction(this, "actCancel", "Отменть", "Отменить текущую операцию|Отменить текущую операцию");
    actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    actCancel->setIcon(buttonImages_->Icon(kButtonCancel));
    actLoad =
        newAction(this, "actLoad", "Загрузить цепочку", "Загрузить цепочку|Загрузить цепочку сертификатов");
    actLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actLoad->setIcon(toolImages_->Icon(kToolOpen));
    actAdd = newAction(this, "actAdd", "Добавить посертификатно",
                       "Добавить посертификатно|Добавить в цепочку сертификаты по очереди");
    actAdd->setShortcut(QKeySequence(Qt::Key_Insert));
    actAdd->setIcon(toolImages_->Icon(kToolAddCertificate));
    actSave = newAction(this, "actSave", "Сохранить цепочку", "Сохранить цепочку|Сохранить цепочку в файл");
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actSave->setIcon(toolImages_->Icon(kToolSave));
    actSaveCrt = newAction(this, "actSaveCrt", "Сохранить сертификат",
                           "Сохранить сертификат|Сохранить текущий сертификат в файл");
    actSaveCrt->setIcon(toolImages_->Icon(kToolSaveCertificate));
    actPrint = newAction(this, "actPrint", "Печать", "Печать|Печать информации о текущем сертификате");
    actPrint->setIcon(toolImages_->Icon(kToolPrint));
    actSaveHTML = newAction(this, "actSaveHTML", "Сохранить в HTML",
                            "Сохранить в HTML|Сохранить информацию о текущем сертификате в HTML-файл");
    actVerify = newAction(this, "actVerify", "Проверить", "Проверить|Проверить цепочку сертификатов");
    actVerify->setIcon(buttonImages_->Icon(kButtonCheck));

    connect(actOk, &QAction::triggered, this, &TChainViewForm::actOkExecute);
    // Goes through done() like every other way out, so the placement is stored on cancelling too.
    connect(actCancel, &QAction::triggered, this, [this] { done(mrCancel); });
    connect(actLoad, &QAction::triggered, this, &TChainViewForm::actLoadExecute);
    connect(actAdd, &QAction::triggered, this, &TChainViewForm::actAddExecute);
    connect(actSave, &QAction::triggered, this, &TChainViewForm::actSaveExecute);
    connect(actSaveCrt, &QAction::triggered, this, &TChainViewForm::actSaveCrtExecute);
    connect(actPrint, &QAction::triggered, this, &TChainViewForm::actPrintExecute);
    connect(actSaveHTML, &QAction::triggered, this, &TChainViewForm::actSaveHTMLExecute);
    connect(actVerify, &QAction::triggered, this, &TChainViewForm::actVerifyExecute);
}

// The menu bar: the actions and the view.
void TChainViewForm::buildMenus()
{
    mm1 = new QMenuBar(this);
    mm1->setObjectName(QStringLiteral("mm1"));
    QMenu* actions = mm1->addMenu(toQString("Действия"));
    actions->addActions({actLoad, actSave, newSeparator(this), actAdd, newSeparator(this), actSaveCrt,
                         newSeparator(this), actVerify, newSeparator(this), actOk, actCancel});
    QMenu* view = mm1->addMenu(toQString("Просмотр"));
    view->addActions({actSaveHTML, newSeparator(this), actPrint});
}

// The tool bar: every button, before a mode hides any.
void TChainViewForm::buildToolBar()
{
    tlb1 = new QToolBar(this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // This full list is kept for setConfirming, which refills the tool bar from it. The separators
    // belong to tlb1, and QToolBar::clear() only takes actions off without deleting them, so these
    // pointers stay valid.
    toolButtons_ = {
        actOk,    actCancel,          newSeparator(tlb1), actLoad, actSave, actSaveCrt, newSeparator(tlb1),
        actPrint, newSeparator(tlb1), actVerify};
    tlb1->addActions(toolButtons_);
}

// The left panel (the chain's list over the signers' tree) beside the certificate's page.
void TChainViewForm::buildPages()
{
    pnl2 = new QWidget;
    pnl2->setObjectName(QStringLiteral("pnl2"));
    lv1 = new TCAdvancedListView;
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->AddColumn(QString(), kPanelWidth);
    lv1->setHeaderHidden(true);
    lv1->setRootIsDecorated(false);
    lv1->setSelectionMode(QAbstractItemView::SingleSelection);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* treePanel = new QWidget;
    auto* treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    lblChain = new QLabel(toQString("Цепочка сертификатов ключа \nвладельца"), treePanel);
    lblChain->setObjectName(QStringLiteral("lblChain"));
    lblChain->setTextFormat(Qt::PlainText);
    tv1 = new QTreeWidget(treePanel);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    // With this policy the widget's own actions form its context menu. They are the same QAction
    // objects as in the menu bar, so hiding or disabling one takes effect in both places.
    tv1->setContextMenuPolicy(Qt::ActionsContextMenu);
    tv1->addActions({actLoad, actSave, newSeparator(this), actAdd, newSeparator(this), actSaveCrt,
                     newSeparator(this), actVerify});
    treeLayout->addWidget(lblChain);
    treeLayout->addWidget(tv1, 1);
    leftSplit_ = new QSplitter(Qt::Vertical, pnl2);
    leftSplit_->addWidget(lv1);
    leftSplit_->addWidget(treePanel);
    leftSplit_->setChildrenCollapsible(false);
    auto* panelLayout = new QVBoxLayout(pnl2);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(leftSplit_);

    htmlvwrLite1 = new THTMLViewer;
    htmlvwrLite1->setObjectName(QStringLiteral("htmlvwrLite1"));
    htmlvwrLite1->applyInfoBackground();
    htmlvwrLite1->setContextMenuPolicy(Qt::ActionsContextMenu);
    htmlvwrLite1->addActions({actSaveCrt, actSaveHTML, actPrint});
    // A second viewer used just for printing, so that the shown page is left alone. It is a child
    // of the dialog but in no layout, hence hidden.
    htmlPrint_ = new THTMLViewer(this);
    htmlPrint_->hide();

    split_ = new QSplitter(Qt::Horizontal);
    split_->addWidget(pnl2);
    split_->addWidget(htmlvwrLite1);
    // The page alone has a stretch factor, so extra window width goes to it while the left panel
    // keeps its size.
    split_->setStretchFactor(1, 1);
    split_->setChildrenCollapsible(false);
}

// The status bar and the window's layout.
void TChainViewForm::buildLayout()
{
    stat1 = new QStatusBar(this);
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(mm1);
    layout->addWidget(tlb1);
    layout->addWidget(split_, 1);
    layout->addWidget(stat1);
}

// The stored placement: the left panel's width and the list's height.
void TChainViewForm::buildPlacementStore()
{
    frmst = new TCRevFormStorage(this);
    frmst->SetIniFileName(QStringLiteral("Software\\Velmar\\Kvo509_CA\\HTMLChainViewer2\\"));
    frmst->SetIniSection(QStringLiteral("HTMLChainViewer2"));
    // The parts before the dots are the object names set in buildPages, and restorePlacement reads
    // the sizes back from those two widgets; keep the three places in step.
    frmst->SetStoredProps({QStringLiteral("pnl2.Width"), QStringLiteral("lv1.Height")});
}

// Choosing a certificate in the list or in the tree shows it.
void TChainViewForm::connectLists()
{
    connect(lv1, &QTreeWidget::currentItemChanged, this, &TChainViewForm::rowSelected);
    // The selection can change while the current row stays, as when Ctrl-click deselects it, so
    // the actions need this signal as well as the one for the current row.
    connect(lv1, &QTreeWidget::itemSelectionChanged, this, &TChainViewForm::updateActions);
    // Choosing in the tree only changes the shown page. The list's selection, and with it
    // selectedCertificate(), stays as it was.
    connect(tv1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showCertificate(certificateOf(item)); });
}

TChainViewForm::~TChainViewForm() = default;

// The first matching flag wins, so the order is the priority. A root that also issues certificates
// gets the root picture, and a certificate with both the signing and the key agreement flags gets
// the signature picture.
int TChainViewForm::certificateIcon(unsigned flags)
{
    if ((flags & kvoRfRoot) != 0) {
        return kIconRootCa;
    }
    if ((flags & kvoRfIssueCerts) != 0) {
        return kIconCa;
    }
    if ((flags & kvoRfIssueStartCerts) != 0) {
        return kIconStartIssuer;
    }
    if ((flags & kvoRfSign) != 0) {
        return kIconSignature;
    }
    if ((flags & kvoRfKeyAgreement) != 0) {
        return kIconKeyAgreement;
    }
    return kIconOther;
}

void TChainViewForm::restorePlacement()
{
    // Both widgets get their default sizes before restore(), so the sizes read below are defined
    // ones.
    pnl2->resize(kPanelWidth, pnl2->height());
    lv1->resize(lv1->width(), kListHeight);
    frmst->restore();
    // The stored sizes are the panel's and the list's; the splitters hand them out.
    const int panel = pnl2->width();
    // In an 860-wide window a panel of 260 leaves 600 for the page. A stored panel of 700 would
    // leave only 160, so the page is given 700 too; the splitter scales the two to the real width,
    // and the page's share never falls below the panel's or goes negative.
    split_->setSizes({panel, std::max(width() - panel, panel)});
    const int list = lv1->height();
    // The same rule for the height: 580 less a list of 160 gives the tree 420.
    leftSplit_->setSizes({list, std::max(height() - list, list)});
}

// Switches between confirming a chain, with actOk shown, and working on it, with the load, add and
// save commands shown. Visibility is set before the tool bar is refilled, because
// removeDoubledSeparators decides by what is visible.
void TChainViewForm::setConfirming(bool confirming)
{
    confirming_ = confirming;
    actOk->setVisible(confirming);
    for (QAction* a : {actLoad, actAdd, actSave, actSaveCrt}) {
        a->setVisible(!confirming);
    }
    if (!confirming) {
        actCancel->setText(toQString("Закрыть"));
        setActionHint(actCancel, "Закрыть окно");
    }
    // The mode may change more than once: the tool bar starts again from all its buttons, so a
    // separator dropped for one mode is there for the other.
    tlb1->clear();
    tlb1->addActions(toolButtons_);
    removeDoubledSeparators();
    updateActions();
}

void TChainViewForm::removeDoubledSeparators()
{
    // A separator whose next shown button is a separator too is removed, so that hidden buttons
    // leave no two separators side by side; a separator after the last shown button stays.
    const QList<QAction*> items = tlb1->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (!items[i]->isSeparator()) {
            continue;
        }
        int next = i + 1;
        while (next < items.size() && !items[next]->isVisible()) {
            ++next;
        }
        // Nothing visible follows, which holds for any later separator as well, so the loop can
        // end.
        if (next == items.size()) {
            break;
        }
        if (items[next]->isSeparator()) {
            // Only taken off the bar, not deleted: toolButtons_ still points to it and the next
            // setConfirming puts it back.
            tlb1->removeAction(items[i]);
        }
    }
}

// The current row may be deselected, and then it does not count: null is returned as if there were
// no row.
TKvo509* TChainViewForm::selectedCertificate() const
{
    QTreeWidgetItem* item = lv1->currentItem();
    return item != nullptr && item->isSelected() ? certificateOf(item) : nullptr;
}

void TChainViewForm::fillList()
{
    {
        // Clearing the list drops its current row, which would call rowSelected in the middle of
        // the refill. The inner block ends the silence before the first row is chosen below, since
        // that signal is wanted.
        const QSignalBlocker quiet(lv1);
        lv1->setUpdatesEnabled(false);
        lv1->clear();
        for (int i = 0; i < chain_->getCount(); ++i) {
            TKvo509* c = chain_->at(i);
            QTreeWidgetItem* item = lv1->AddItem(toQString(c->commonName()));
            const unsigned flags = c->getFlags();
            item->setIcon(0, pageImages_->Icon(certificateIcon(flags)));
            // Marks rows whose key serves for key agreement but not for signing; a certificate
            // with both flags keeps the ordinary colours. The test is separate from the picture,
            // so a coloured row may still carry the root or issuer picture.
            if ((flags & kvoRfKeyAgreement) != 0 && (flags & kvoRfSign) == 0) {
                item->setBackground(0, toQColor(clKeyAgreementRow));
                item->setForeground(0, toQColor(clKeyAgreementRowText));
            }
            // Rows hold pointers obtained from the chain, so fillList has to run again after the
            // chain's contents change.
            setCertificate(item, c);
        }
        lv1->setUpdatesEnabled(true);
    }
    TKvo509* first = chain_->getFirst();
    QTreeWidgetItem* firstRow = nullptr;
    for (int i = 0; first != nullptr && i < lv1->topLevelItemCount(); ++i) {
        // The row is found by comparing pointers, so the chain's first certificate need not be at
        // index 0.
        if (certificateOf(lv1->topLevelItem(i)) == first) {
            firstRow = lv1->topLevelItem(i);
            break;
        }
    }
    if (firstRow != nullptr) {
        TCString caption;
        caption.printf("Цепочка сертификатов ключей владельца \"%s\"", first->commonName().c_str());
        setWindowTitle(htmlpages::windowCaption(toQString(caption)));
        // The list has no current row after the refill, so this one is a change: it selects the
        // row and calls rowSelected, which fills the tree and the page.
        lv1->setCurrentItem(firstRow);
    } else {
        // No row is chosen here and no signal will come, so the tree and the page are emptied by a
        // direct call.
        rowSelected(nullptr);
    }
    updateActions();
}

// Rebuilds everything that depends on the list's row. A null or deselected item empties both the
// tree and the page.
void TChainViewForm::rowSelected(QTreeWidgetItem* item)
{
    TKvo509* certificate = item != nullptr && item->isSelected() ? certificateOf(item) : nullptr;
    buildSignerTree(certificate);
    if (certificate != nullptr) {
        // The tree chose its top node with its signals blocked, so the page has to be loaded here.
        showCertificate(certificate);
    } else {
        htmlvwrLite1->loadPage(TCString());
    }
    updateActions();
}

void TChainViewForm::buildSignerTree(TKvo509* certificate)
{
    // Without this, choosing the top node below would call showCertificate in addition to the call
    // in rowSelected, and the page would enter savedPages_ twice.
    const QSignalBlocker quiet(tv1);
    tv1->setUpdatesEnabled(false);
    tv1->clear();
    std::vector<TKvo509*> path;
    QTreeWidgetItem* parent = nullptr;
    // Each signer under the certificate it signed, up to a certificate without a signer in the
    // chain or its own signer; certificates that sign one another end the path where it would
    // come round again.
    for (TKvo509* c = certificate; c != nullptr && std::find(path.begin(), path.end(), c) == path.end();) {
        path.push_back(c);
        // The first certificate becomes the top node and each later one a child of the node before
        // it, so the tree is a single branch with the signer deepest.
        auto* node = parent == nullptr ? new QTreeWidgetItem(tv1) : new QTreeWidgetItem(parent);
        node->setText(0, toQString(c->commonName()));
        node->setIcon(0, pageImages_->Icon(certificateIcon(c->getFlags())));
        setCertificate(node, c);
        parent = node;
        TKvo509* signer = chain_->findSigner(c);
        // Null ends the loop at a self-signed certificate. For A signed by B and B by root R, the
        // path is A, B, R and stops as R signs itself. If A and B sign one another, the path is A,
        // B, and the search in the loop condition stops the second A.
        c = signer == c ? nullptr : signer;
    }
    tv1->expandAll();
    if (tv1->topLevelItemCount() > 0) {
        tv1->setCurrentItem(tv1->topLevelItem(0));
    }
    tv1->setUpdatesEnabled(true);
}

// Null leaves the shown page as it is; emptying it is left to rowSelected.
void TChainViewForm::showCertificate(TKvo509* certificate)
{
    if (certificate == nullptr) {
        return;
    }
    TCString page;
    certificate->getView(page, false);
    htmlvwrLite1->loadPage(page);
    // Pages gather here in the order shown, with repeats when a certificate is shown again, and
    // actSaveHTMLExecute passes the whole list to writePages.
    savedPages_.push_back(page);
}

// Has to run after a change of the chain, the list's selection or the mode. Adding is open only
// while the chain is empty, confirming and saving only when it is not, and the remaining commands
// need a selected row in the list.
void TChainViewForm::updateActions()
{
    const bool any = chain_->getCount() > 0;
    const bool selected = selectedCertificate() != nullptr;
    actOk->setEnabled(any);
    actAdd->setEnabled(!any);
    actSave->setEnabled(any);
    for (QAction* a : {actSaveCrt, actPrint, actSaveHTML, actVerify}) {
        a->setEnabled(selected);
    }
}

// All ways of closing meet here. The flag keeps the placement from being stored again if done() is
// called more than once.
void TChainViewForm::done(int result)
{
    if (!stored_) {
        stored_ = true;
        frmst->store();
    }
    QDialog::done(result);
}

// QDialog calls this when the window is closed from its frame, so that gives the same result code
// as actCancel and stores the placement too.
void TChainViewForm::reject()
{
    done(mrCancel);
}

bool TChainViewForm::event(QEvent* event)
{
    // The status line shows the long hint of what the pointer is over, as a main window's does.
    if (event->type() == QEvent::StatusTip) {
        // Qt passes a status tip up through the parent widgets until one handles it. An empty tip,
        // sent when the pointer moves away, blanks the line.
        stat1->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TChainViewForm::actOkExecute()
{
    // A disabled action does not trigger, so this check covers a direct call with an empty chain.
    if (!actOk->isEnabled()) {
        return;
    }
    // verify() receives the address of this index, and the message names the certificate by it. On
    // failure the dialog stays open, so mrOk means the whole chain passed verification.
    int failedIndex = -1;
    const KvoStatus st = chain_->verify(&failedIndex, nullptr, nullptr);
    if (!bxl::isFailure(st)) {
        done(mrOk);
        return;
    }
    bxlShowErrorMessage(0, static_cast<int>(st), false, "Проверка %d-того сертификата цепочки !\n %s!",
                        failedIndex, BRTL_GetTextMessage(static_cast<int>(st)));
}

// Checks the certificate selected in the list, not the whole chain as actOkExecute does, and never
// closes the dialog. Success is reported through the same message call, with code 0.
void TChainViewForm::actVerifyExecute()
{
    TKvo509* certificate = selectedCertificate();
    if (certificate == nullptr) {
        return;
    }
    const TCString cn = certificate->commonName();
    const KvoStatus st = chain_->verifyCert(certificate, nullptr, nullptr);
    if (bxl::isFailure(st)) {
        bxlShowErrorMessage(0, static_cast<int>(st), false,
                            "Проверка цепочки сертификата ключей владельца \"%s\"!\n %s!", cn.c_str(),
                            BRTL_GetTextMessage(static_cast<int>(st)));
    } else {
        bxlShowErrorMessage(0, 0, false, "Цепочка сертификатов ключей владельца \"%s\" проверена успешно.",
                            cn.c_str());
    }
}

void TChainViewForm::actPrintExecute()
{
    // The selection is tested first, so no settings dialog opens without a selected row. What is
    // printed is the page now in the viewer, which may be that of a signer chosen in the tree.
    if (selectedCertificate() != nullptr && htmlpages::askPrintSettings(*printer_, this)) {
        htmlpages::printPage(*printer_, *htmlPrint_, htmlvwrLite1->page());
    }
}

void TChainViewForm::actSaveHTMLExecute()
{
    if (selectedCertificate() != nullptr && htmlpages::askHtmlFileName(this, lastHtmlPath_)) {
        htmlpages::writePages(lastHtmlPath_, savedPages_);
    }
}

void TChainViewForm::actSaveCrtExecute()
{
    // Takes the certificate from the list, even when the page shows a signer chosen in the tree.
    if (TKvo509* certificate = selectedCertificate()) {
        writeCertificateDlg(*certificate);
    }
}

void TChainViewForm::actLoadExecute()
{
    // The path is shared with actSaveExecute, so each dialog is handed the path last used by
    // either. Cancelling leaves the chain and the list untouched.
    if (!openFileDlg(lastChainPath_, toQString("Загрузка цепочки сертификатов"), toQString(kChainFilter),
                     toQString(kChainExtension))) {
        return;
    }
    if (!chain_->readP7(lastChainPath_)) {
        bxlShowErrorMessage(0, static_cast<int>(KVO_E_READ), false, "Ошибка чтения цепочки из файла \"%s\"!",
                            lastChainPath_.c_str());
        return;
    }
    // The rows still stand for the former contents, so they are rebuilt from the chain just read.
    fillList();
}

void TChainViewForm::actAddExecute()
{
    // Repeats the condition under which updateActions enables actAdd: this command only starts an
    // empty chain.
    if (chain_->getCount() != 0) {
        return;
    }
    TKvo509 first;
    if (!readCertificateDlg(toQString("Загрузка первого сертификата цепочки"), first, false)) {
        return;
    }
    chain_->load(&first, nullptr, nullptr);
    // Shows what the chain now holds; the updateActions call inside also disables adding once the
    // chain is no longer empty.
    fillList();
}

void TChainViewForm::actSaveExecute()
{
    // The count is tested first, so an empty chain brings up no file dialog.
    if (chain_->getCount() == 0 || !saveFileDlg(lastChainPath_, toQString("Сохранение цепочки сертификатов"),
                                                toQString(kChainFilter), toQString(kChainExtension))) {
        return;
    }
    if (!chain_->writeP7(lastChainPath_, false)) {
        bxlShowErrorMessage(0, static_cast<int>(KVO_E_WRITE), false, "Ошибка записи цепочки в файл \"%s\"!",
                            lastChainPath_.c_str());
    }
}

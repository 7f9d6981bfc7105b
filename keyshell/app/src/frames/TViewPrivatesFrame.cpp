// The container view frame: the summary pages of a key container, its menu, tool bar and the
// container commands (open, save as, password change, certificate import, request from a
// certificate, HTML save and print).
#include "app/frames/TViewPrivatesFrame.h"

#include "app/dialogs/TLogGrabViewForm.h"
#include "app/dialogs/TMakePasswordForm.h"
#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/dialogs/container_load.h"
#include "app/dialogs/file_dialogs.h"
#include "app/frames/TCtxListsViewFrame.h"
#include "app/objectviews/THTMLViewer.h"
#include "app/objectviews/chain_view.h"
#include "app/objectviews/object_views.h"
#include "app/shell/TCLogGrabber.h"
#include "html_pages_impl.h"

#include <components/common/TResImageList.h>
#include <components/common/actions.h>
#include <components/common/dialog_filters.h>
#include <components/common/strip_pictures.h>
#include <components/common/sys_text.h>
#include <components/lists/object_data.h>

#include <baselib/TCSortedStringList.h>
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/TKvoUpdateBracket.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <platform/files.h>
#include <platform/secure_zero.h>

#include <QtCore/QFile>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// These two are compared with getClass() before an object is cast to TKvo509 or TKvo509Req, so the
// casts in the export and request commands depend on them matching the real types.
constexpr int kClassCertificate = 2;
constexpr int kClassRequest = 3;
// Password buffers of the container commands, terminator included.
constexpr std::size_t kPasswordBufferSize = 64;

// Copies a password into a buffer of size bytes, cut to fit and always ended.
void copyPassword(char* out, std::size_t size, const char* text)
{
    // One byte is kept back for the terminator: with a buffer of 64, a text of 70 characters is
    // cut to 63 and the zero goes to out[63]. A null text gives n = 0, so nothing is copied and
    // the result is an empty string. The size must be at least 1, or size - 1 wraps round.
    const std::size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
    std::memcpy(out, text != nullptr ? text : "", n);
    out[n] = '\0';
}

const char* statusText(KvoStatus st)
{
    return BRTL_GetTextMessage(static_cast<int>(st));
}

// Whether the file opens for reading as a regular file (without waiting on anything else).
bool opensAsRegularFile(const TCString& path)
{
    kvo::platform::FileOpenMode mode;
    mode.regularOnly = true;
    int err = 0;
    const int fd = kvo::platform::fileOpen(QFile::encodeName(toQString(path)).constData(), mode, &err);
    if (fd < 0) {
        return false;
    }
    kvo::platform::fileClose(fd);
    return true;
}

THTMLViewer* newViewer(QWidget* parent, const char* name)
{
    auto* viewer = new THTMLViewer(parent);
    viewer->setObjectName(QString::fromLatin1(name));
    viewer->applyInfoBackground();
    return viewer;
}

TKvo509Base* objectOfBuffer(TCX509ObjBuffer* buffer)
{
    return buffer != nullptr ? buffer->object() : nullptr;
}

// The page's viewer and the viewer's object are kept on the widgets, as their tags.
constexpr const char* kTag = "kvoTag";

TKvo509Base* taggedObject(const QWidget* viewer)
{
    return viewer == nullptr ? nullptr : dataObject<TKvo509Base>(viewer->property(kTag));
}

void setTag(QWidget* widget, const void* value)
{
    // The property holds a bare pointer and owns nothing. Whoever replaces or deletes the object
    // behind it has to run refreshViews(), which sets the tags again.
    widget->setProperty(kTag, objectData(value));
}

} // namespace

// The build order matters: the actions take icons from the image lists, the tool bar, menus and
// context menu take the actions, and the closing refreshActions() needs the tool bar and the
// pages. The context starts as the frame's own; setContainer() may point context_ elsewhere, while
// ownContext_ stays behind for the destructor.
TViewPrivatesFrame::TViewPrivatesFrame(QWidget* owner)
    : QWidget(owner), ownContext_(new TKvo509Csp()), context_(ownContext_)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    loadImages();
    buildActions();
    buildToolBar();
    buildMenus();
    buildPages();
    buildSaveAndPrint();

    actToReq->setVisible(true);
    actImportSelfCertificate->setVisible(true);
    refreshActions();
}

// The tool bar's picture strips (the actions take their icons from the second).
void TViewPrivatesFrame::loadImages()
{
    rsmglst1 = new TResImageList(this);
    rsmglst1->LoadFromResource(TCString("BMP_RootCaMainToolBar"));
    rsmglst2 = new TResImageList(this);
    rsmglst2->LoadFromResource(TCString("BMP_RootCaMainToolBar_bl"));
}

// The container's and the view's commands.
void TViewPrivatesFrame::buildActions()
{
    SaveHTMLAction = newAction(this, "SaveHTMLAction", "Сохранить в HTML");
    PrintAction = newAction(this, "PrintAction", "Печать");
    actSave = newAction(this, "actSave", "Сохранить как");
    actLoad = newAction(this, "actLoad", "Открыть");
    actExportX509 = newAction(this, "actExportX509", "Сохранить запрос");
    actClose = newAction(this, "actClose", "Выход");
    actChagePassword = newAction(this, "actChagePassword", "Сменить пароль");
    actToReq = newAction(this, "actToReq", "Преобразовать сертификат в запрос");
    actImportSelfCertificate =
        newAction(this, "actImportSelfCertificate", "Зарегистрировать свой сертификат");
    actDelete = newAction(this, "actDelete", "Удалить");
    actAddCert = newAction(this, "actAddCert", "Зарегистрировать сертификат");
    actAbout = newAction(this, "actAbout", "О программе...");
    // Hidden by default; the main window shows this item and connects its own handler to it.
    actAbout->setVisible(false);
    actRegisterChain = newAction(this, "actRegisterChain", "Зарегистрировать цепочку");
    actRegisterChain->setVisible(false);
    actSave->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kSave));
    actLoad->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kOpen));
    actClose->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kClose));
    PrintAction->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kPrint));
    actDelete->setIcon(rsmglst2->Icon(strips::RootCaMainToolBar::kDelete));

    connect(SaveHTMLAction, &QAction::triggered, this, &TViewPrivatesFrame::SaveHTMLActionExecute);
    connect(PrintAction, &QAction::triggered, this, &TViewPrivatesFrame::PrintActionExecute);
    connect(actSave, &QAction::triggered, this, &TViewPrivatesFrame::actSaveExecute);
    connect(actLoad, &QAction::triggered, this, &TViewPrivatesFrame::reopenContainer);
    connect(actExportX509, &QAction::triggered, this, &TViewPrivatesFrame::actExportX509Execute);
    connect(actClose, &QAction::triggered, this, [this]() {
        // A frame without a parent is its own window(), and then the command does nothing;
        // otherwise it closes the form the frame sits in.
        if (QWidget* form = window(); form != this) {
            form->close();
        }
    });
    connect(actChagePassword, &QAction::triggered, this, &TViewPrivatesFrame::actChagePasswordExecute);
    connect(actToReq, &QAction::triggered, this, &TViewPrivatesFrame::actToReqExecute);
    connect(actImportSelfCertificate, &QAction::triggered, this,
            &TViewPrivatesFrame::actImportSelfCertificateExecute);
    connect(actDelete, &QAction::triggered, this, &TViewPrivatesFrame::actDeleteExecute);
    connect(actAddCert, &QAction::triggered, this, &TViewPrivatesFrame::actAddCertExecute);
}

// The tool bar (hidden in the frame itself). Its buttons follow their actions, but the frame
// shows and hides the open and save buttons on its own, leaving the menu items alone.
void TViewPrivatesFrame::buildToolBar()
{
    tlb1 = new QToolBar(this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    btnClose = toolButton(actClose, "btnClose", true);
    btn1 = tlb1->addSeparator();
    // The open and save buttons are created with followVisible false, because updateSelection()
    // hides them on the tree page while their menu items stay visible.
    btnLoad = toolButton(actLoad, "btnLoad", false);
    btnSave = toolButton(actSave, "btnSave", false);
    btn4 = tlb1->addSeparator();
    btnExportX509 = toolButton(actExportX509, "btnExportX509", true);
    // This text differs from the action's caption, which is what makes the button keep it: later
    // caption changes by updateExportAction() reach the menu item but not this button.
    btnExportX509->setText(toQString("Сохранить"));
    btnExportX509->setToolTip(toQString("Сохранить"));
    btnPrint = toolButton(PrintAction, "btnPrint", true);
    btn2 = tlb1->addSeparator();
    btnDelete = toolButton(actDelete, "btnDelete", true);
    tlb1->hide();
}

// The main menu (the main form shows it): the container and the view.
void TViewPrivatesFrame::buildMenus()
{
    mm1 = new QMenuBar(this);
    mm1->setObjectName(QStringLiteral("mm1"));
    mm1->hide();
    containerMenu = mm1->addMenu(toQString("Контейнер"));
    containerMenu->addAction(actLoad);
    containerMenu->addAction(actSave);
    containerMenu->addAction(actChagePassword);
    containerMenu->addSeparator();
    containerMenu->addAction(actExportX509);
    containerMenu->addAction(actToReq);
    containerMenu->addAction(actImportSelfCertificate);
    containerMenu->addAction(actAddCert);
    containerMenu->addAction(actRegisterChain);
    containerMenu->addSeparator();
    containerMenu->addAction(actDelete);
    containerMenu->addSeparator();
    containerMenu->addAction(actClose);
    viewMenu = mm1->addMenu(toQString("Просмотр"));
    viewMenu->addAction(SaveHTMLAction);
    viewMenu->addAction(PrintAction);
    viewMenu->addSeparator();
    viewMenu->addAction(actAbout);
}

// The summary pages, tabs at the bottom, with their context menu.
void TViewPrivatesFrame::buildPages()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(PrintAction);
    PopupMenu1->addAction(SaveHTMLAction);
    PopupMenu1->addAction(actSave);
    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    pgc1->setTabPosition(QTabWidget::South);
    // Both arrays hold the addresses of the members, so that the loop can build the four pages
    // alike and store page i and viewer i in their own fields at the end of each round.
    QWidget** pages[] = {&ts1, &ts2, &ts3, &ts4};
    THTMLViewer** viewers[] = {&htmlvwr1, &htmlvwr2, &htmlvwr3, &htmlvwr4};
    static const char* const pageNames[] = {"ts1", "ts2", "ts3", "ts4"};
    static const char* const viewerNames[] = {"htmlvwr1", "htmlvwr2", "htmlvwr3", "htmlvwr4"};
    for (int i = 0; i < 4; ++i) {
        QWidget* page = new QWidget(pgc1);
        page->setObjectName(QString::fromLatin1(pageNames[i]));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        THTMLViewer* viewer = newViewer(page, viewerNames[i]);
        viewer->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the viewer's own coordinates, while popup() wants screen
        // coordinates; hence the viewer is captured along with the frame.
        connect(viewer, &QWidget::customContextMenuRequested, this,
                [this, viewer](const QPoint& pos) { PopupMenu1->popup(viewer->mapToGlobal(pos)); });
        pageLayout->addWidget(viewer);
        // Tabs start without a caption; fillPage() sets one when the page gets an object and hides
        // the tab when it does not.
        pgc1->addTab(page, QString());
        *pages[i] = page;
        *viewers[i] = viewer;
    }
    // Connected after the tabs are added, so that adding the first one does not run
    // refreshActions() in the middle of building the pages.
    connect(pgc1, &QTabWidget::currentChanged, this, &TViewPrivatesFrame::pgc1Change);
    layout()->addWidget(pgc1);
    // No container yet: no pages to show.
    pgc1->hide();
    // A viewer outside the tabs that stays hidden: PrintActionExecute() hands it to printPage(),
    // so the print version of a page does not have to go through the viewers on screen.
    htmlv33 = newViewer(this, "htmlv33");
    htmlv33->hide();
}

// The HTML save dialog and the printer of the pages.
void TViewPrivatesFrame::buildSaveAndPrint()
{
    dlgSave1 = new QFileDialog(this);
    dlgSave1->setOption(QFileDialog::DontUseNativeDialog);
    dlgSave1->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave1->setFileMode(QFileDialog::AnyFile);
    dlgSave1->setDefaultSuffix(QStringLiteral("Html"));
    dlgSave1->setNameFilters(toNameFilters(toQString("HTML-файлы(*.html)|*.html")));
    // The printer lives as long as the frame, so settings chosen for one print are there as the
    // starting point of the next dialog.
    printer_ = new QPrinter(QPrinter::HighResolution);
}

// The tool bar may have been moved into a main window, which is then its parent, so it is not left
// to the frame's own children. QPrinter is no QObject and has no parent to delete it. Only
// ownContext_ is deleted: a context passed to setContainer() remains its giver's.
TViewPrivatesFrame::~TViewPrivatesFrame()
{
    delete tlb1;
    delete printer_;
    delete ownContext_;
}

const char* TViewPrivatesFrame::rememberedPassword() const
{
    // The text belongs to the container, and a password change replaces it. Take a copy, as
    // actSaveExecute() does, if it has to outlive such a change.
    return context_ != nullptr ? context_->container()->dp() : "";
}

void TViewPrivatesFrame::setContainer(TKvo509Csp* context, bool refresh)
{
    // A null context keeps the present one, so a caller can ask for a mere refresh without knowing
    // the context.
    if (context != nullptr && context != context_) {
        context_ = context;
    }
    // With refresh set, the views are rebuilt only if the leading eight bytes of the header's mac
    // differ from those remembered in headerMac_, so repeated calls on an unchanged container cost
    // no redraw and keep the current page. Without it the views are rebuilt unconditionally.
    if (refresh) {
        std::uint64_t mac = 0;
        if (context_ != nullptr) {
            std::memcpy(&mac, context_->container()->header().mac, sizeof mac);
        }
        if (mac != headerMac_) {
            headerMac_ = mac;
            refreshViews();
        }
    } else {
        refreshViews();
    }
    if (listsFrame_ != nullptr && context_ != nullptr) {
        listsFrame_->setContainer(context_->container());
    }
}

KvoStatus TViewPrivatesFrame::openContainer()
{
    // The container is read into one of its own and takes the open one's place only once it
    // opened: an open that fails or is cancelled leaves the open container, its views and the
    // password it was opened with as they are. The password typed goes no further than the load.
    auto fresh = std::make_unique<TCBaseUserKeysContext>(true);
    char password[kPasswordBufferSize] = {};
    // Needs a context to put the result into; reopenContainer() checks for one before calling.
    // Cancelling comes back as a failure status too, so one test below covers both cases.
    const KvoStatus st = loadContainerDlg(QString(), *fresh, password, sizeof password, nullptr);
    // Wiped before the status is looked at, so the failure return below leaves no password on the
    // stack either.
    kvo::platform::secureZero(password, sizeof password);
    if (bxl::isFailure(st)) {
        return st;
    }
    // From here the context holds the new container, and pointers into the former one, such as
    // summary_ and the viewers' tags, are stale until showContainer() has run.
    context_->setContainer(fresh.release());
    TCString owner;
    bool activated = false;
    // A container with a new certificate waiting has its new keys put into force on opening. The
    // owner's name is copied at once, because the message that uses it is built after the
    // activation and the rebuilding of the views. Any result other than KVO_I_KEYS_ACTIVATED just
    // shows no message and does not change the status returned.
    if (TKvo509* next = context_->getSelfNewCrt()) {
        owner = next->commonName();
        activated = context_->Kvo_ActivateDefaultNewKeys() == KVO_I_KEYS_ACTIVATED;
    }
    // The views leave the freed container's objects before any box lets the window paint again.
    showContainer();
    if (activated) {
        showMessageView(toQString(TCFString("Очередные ключи владельца \"%s\" успешно введены в действие.",
                                            owner.c_str())),
                        mvkInformation, mvButton(mvbOK));
    }
    return st;
}

void TViewPrivatesFrame::showContainer()
{
    TCBaseUserKeysContext* container = context_->container();
    // Remembering the mac here keeps a later setContainer() with refresh set from rebuilding the
    // views for the container just shown.
    std::memcpy(&headerMac_, container->header().mac, sizeof headerMac_);
    // The tree takes the container before anything is rebuilt: it still knows the one this
    // replaced, which is gone.
    if (listsFrame_ != nullptr) {
        listsFrame_->setContainer(container);
    }
    refreshViews();
}

void TViewPrivatesFrame::attachListsFrame(TCtxListsViewFrame* listsFrame)
{
    // Attaching the same frame twice would connect its signals twice, and each selection change
    // would then refresh the actions twice.
    if (listsFrame == listsFrame_) {
        return;
    }
    if (listsFrame_ != nullptr) {
        disconnect(listsFrame_, nullptr, this, nullptr);
    }
    listsFrame_ = listsFrame;
    if (listsFrame_ == nullptr) {
        return;
    }
    // The tree's menu items are tied to this frame's actions: saving goes to the export action,
    // while the delete and status items share actDelete.
    listsFrame_->bindMenuItem(listsFrame_->saveMI, actExportX509);
    listsFrame_->bindMenuItem(listsFrame_->deleteMI, actDelete);
    listsFrame_->bindMenuItem(listsFrame_->statusMI, actDelete);
    // A new selection changes only what the commands apply to, so refreshing the actions is
    // enough. A changed container may have lost objects the pages show, so there the pages and the
    // tree are rebuilt.
    connect(listsFrame_, &TCtxListsViewFrame::selectionChanged, this, &TViewPrivatesFrame::refreshActions);
    connect(listsFrame_, &TCtxListsViewFrame::containerChanged, this, &TViewPrivatesFrame::refreshViews);
}

TKvo509Base* TViewPrivatesFrame::currentObject() const
{
    // The tree page decides alone: if nothing suitable is selected there, the answer is null and
    // the summary pages are not asked. Otherwise the object is found in two steps, from the
    // current tab to its viewer and from the viewer to its object, by the tags fillPage() set. The
    // caller gets a borrowed pointer.
    if (listsFrame_ != nullptr && listsFrame_->detailPage()) {
        return listsFrame_->currentObject();
    }
    // isHidden() tells whether the tabs were hidden on purpose, as for a container with nothing to
    // show. isVisible() would also be false while the window itself is not on screen yet, and the
    // commands would come out disabled.
    if (!pgc1->isHidden() && pgc1->currentWidget() != nullptr) {
        const auto* viewer = dataObject<const QWidget>(pgc1->currentWidget()->property(kTag));
        return taggedObject(viewer);
    }
    return nullptr;
}

TKvo509Base* TViewPrivatesFrame::summaryObject(int index) const
{
    // The slots match the tabs: 0 the certificate in force, 1 the encryption key's object in
    // force, 2 the next certificate or else the request, 3 the next encryption key's object. An
    // index outside 0 to 3 gives null, as does an empty slot.
    return index >= 0 && index < 4 ? summary_[index] : nullptr;
}

TKvo509Base* TViewPrivatesFrame::updateSelection()
{
    const bool treePage = listsFrame_ != nullptr && listsFrame_->detailPage();
    actDelete->setVisible(treePage);
    btnLoad->setVisible(!treePage);
    btnSave->setVisible(!treePage);
    TKvo509Base* object = currentObject();
    // Without an object the export action keeps its last caption and icon; updateActionStates()
    // disables it anyway.
    if (object != nullptr) {
        updateExportAction(object);
    }
    updateActionStates();
    return object;
}

void TViewPrivatesFrame::updateActionStates()
{
    TKvo509Base* object = currentObject();
    TCBaseUserKeysContext* container = context_ != nullptr ? context_->container() : nullptr;
    // A missing context gives a null container and thus full = false, so isFile() below is not
    // reached through a null pointer.
    const bool full = container != nullptr && !container->empty();
    SaveHTMLAction->setEnabled(object != nullptr);
    PrintAction->setEnabled(object != nullptr);
    actExportX509->setEnabled(object != nullptr);
    actSave->setEnabled(full);
    actChagePassword->setEnabled(full && container->isFile());
    // A request cannot be turned into a request again, so this needs a certificate, whereas export
    // takes either.
    actToReq->setEnabled(object != nullptr && object->getClass() == kClassCertificate);
    actImportSelfCertificate->setEnabled(context_ != nullptr);
    actAddCert->setEnabled(context_ != nullptr);
    actDelete->setEnabled(listsFrame_ != nullptr && listsFrame_->detailPage() && listsFrame_->canDelete());
}

void TViewPrivatesFrame::refreshActions()
{
    updateSelection();
    // A separator followed, among the visible buttons, by another separator goes for good.
    const QList<QAction*> buttons = tlb1->actions();
    // For instance, on the tree page the open and save buttons are hidden, so the first visible
    // item after btn1 is the separator btn4, and btn1 is removed. Back on the summary page btn4
    // still divides save from export. The loop runs over a copy of the list, so removing from the
    // tool bar does not shift the indexes.
    for (int i = 0; i < buttons.size(); ++i) {
        if (!buttons[i]->isSeparator()) {
            continue;
        }
        QAction* next = nullptr;
        for (int j = i + 1; j < buttons.size() && next == nullptr; ++j) {
            if (buttons[j]->isVisible()) {
                next = buttons[j];
            }
        }
        // Nothing visible follows this separator, so nothing visible follows the later ones
        // either. It is left in place, since a hidden button such as btnDelete may come back
        // behind it.
        if (next == nullptr) {
            break;
        }
        if (next->isSeparator()) {
            tlb1->removeAction(buttons[i]);
        }
    }
}

QAction* TViewPrivatesFrame::toolButton(QAction* action, const char* name, bool followVisible)
{
    // The bar gets an action of its own, not the command itself, so that a button can differ from
    // the menu item in caption and visibility. Clicking it triggers the command, which is where
    // the handlers are connected.
    auto* button = new QAction(action->icon(), action->text(), tlb1);
    button->setObjectName(QString::fromLatin1(name));
    tlb1->addAction(button);
    connect(button, &QAction::triggered, action, &QAction::trigger);
    // The button takes the action's caption while it shows the action's caption: a button
    // given a caption of its own keeps it.
    auto follow = [button, action, followVisible, linked = action->text()]() mutable {
        // The variable linked holds the action's caption as of the last run. A button still
        // showing it takes the new one; a button showing something else was renamed and is left
        // alone. Example: btnExportX509 reads "Сохранить" while linked is "Сохранить запрос", so a
        // change to "Сохранить сертификат" only updates linked.
        if (button->text() == linked) {
            button->setText(action->text());
        }
        linked = action->text();
        button->setEnabled(action->isEnabled());
        button->setIcon(action->icon());
        button->setStatusTip(action->statusTip());
        if (followVisible) {
            button->setVisible(action->isVisible());
        }
    };
    // With the button as the receiver, the connection ends when the button is destroyed, so the
    // lambda does not run on a deleted button. The direct call after it copies the present state,
    // since changed() reports later changes only.
    connect(action, &QAction::changed, button, follow);
    follow();
    return button;
}

void TViewPrivatesFrame::pgc1Change()
{
    refreshActions();
}

void TViewPrivatesFrame::updateExportAction(TKvo509Base* object)
{
    // Whatever is not a certificate is named a request. For a certificate the caption is
    // "Сохранить сертификат" and the status tip "Сохранить сертификат в файл"; setting them makes
    // the action report a change, which carries the icon and status tip over to the tool bar
    // button.
    const bool cert = object->getClass() == kClassCertificate;
    const TCFString caption("Сохранить %s", cert ? "сертификат" : "запрос");
    actExportX509->setText(toQString(caption));
    actExportX509->setToolTip(toQString(caption));
    actExportX509->setStatusTip(toQString(TCFString("%s в файл", caption.c_str())));
    actExportX509->setIcon(rsmglst2->Icon(cert ? strips::RootCaMainToolBar::kSaveCertificate
                                               : strips::RootCaMainToolBar::kSaveRequest));
}

// Precondition: the page is already a tab of pgc1. The flag next tells the page of coming keys
// from the page of those in force and affects the caption only.
void TViewPrivatesFrame::fillPage(TKvo509Base* object, THTMLViewer* viewer, QWidget* page, bool next)
{
    setTag(page, viewer);
    const int index = pgc1->indexOf(page);
    if (object == nullptr) {
        pgc1->setTabVisible(index, false);
        // The tag is cleared along with the text, so that currentObject() cannot return an object
        // of the former container through this viewer.
        setTag(viewer, nullptr);
        viewer->loadPage(TCString());
        return;
    }
    const char* title = "Действующий сертификат";
    // Only a page of coming keys can be captioned as a request. With next false the caption speaks
    // of the certificate in force whatever class the object has.
    if (next) {
        title = object->getClass() == kClassRequest ? "Запрос на сертификат" : "Очередной сертификат";
    }
    const TCString kind = object->getKindDescirption(false);
    const TCFString caption("%s %s%s", title, kind.length() > 0 ? "ключа" : "", kind.c_str());
    pgc1->setTabText(index, toQString(caption));
    pgc1->setTabVisible(index, true);
    TCString html;
    // The second argument is false for the page on screen; the save and print commands pass true
    // and so ask for the view anew instead of reusing this text.
    object->getView(html, false);
    viewer->loadPage(html);
    setTag(viewer, object);
}

void TViewPrivatesFrame::refreshViews()
{
    // An empty container (a context bound empty) is shown as well: nothing may keep pointing at
    // the objects of the container it replaced.
    if (context_ == nullptr) {
        return;
    }
    TCBaseUserKeysContext* container = context_->container();
    if (listsFrame_ != nullptr) {
        listsFrame_->rebuildTree();
    }
    // The title goes to the window around the frame; a frame standing alone keeps its own. An
    // empty context gets the plain title, as there is no owner to name.
    if (QWidget* form = window(); form != this) {
        form->setWindowTitle(context_->empty()
                                 ? toQString("Работа с ключевым контейнером")
                                 : toQString(TCFString("Работа с ключевым контейнером владельца \"%s\"",
                                                       context_->commonName().c_str())));
    }
    // Shown first, because an earlier empty container may have hidden the tabs; they are hidden
    // again below if the four slots turn out null.
    pgc1->show();
    summary_[0] = objectOfBuffer(container->getSelfActCrtBuff());
    summary_[2] = objectOfBuffer(container->getSelfNewCrtBuff());
    // The next certificate takes precedence over the request: the request gets the slot only while
    // there is no such certificate.
    if (summary_[2] == nullptr) {
        TCX509ObjBuffer* req = container->getSelfReqBuff();
        summary_[2] = req != nullptr ? static_cast<TKvo509Base*>(req->asReq()) : nullptr;
    }
    summary_[1] = container->findEncodeKeyX509Object(false, true);
    summary_[3] = container->findEncodeKeyX509Object(true, true);
    if (summary_[0] == nullptr && summary_[1] == nullptr && summary_[2] == nullptr &&
        summary_[3] == nullptr) {
        pgc1->hide();
    }
    {
        // Hiding tabs and choosing the current one would emit currentChanged and run
        // refreshActions() halfway, when some viewers may still be tagged with objects of the
        // replaced container. The signals stay blocked for this scope, and the actions are
        // refreshed once after it.
        const QSignalBlocker quiet(pgc1);
        fillPage(summary_[3], htmlvwr4, ts4, true);
        fillPage(summary_[2], htmlvwr3, ts3, true);
        fillPage(summary_[1], htmlvwr2, ts2, false);
        fillPage(summary_[0], htmlvwr1, ts1, false);
        // The first filled slot becomes current. If, say, slots 0 and 1 are null and slot 2 holds
        // a request, the third tab opens.
        for (int i = 0; i < 4; ++i) {
            if (summary_[i] != nullptr) {
                pgc1->setCurrentIndex(i);
                break;
            }
        }
    }
    refreshActions();
}

bool TViewPrivatesFrame::reopenContainer()
{
    // False covers three cases alike: no context, a failed open and a cancelled one.
    return context_ != nullptr && !bxl::isFailure(openContainer());
}

void TViewPrivatesFrame::SaveHTMLActionExecute()
{
    TKvo509Base* object = currentObject();
    // The conditions run from left to right, so the dialog does not open when there is no object
    // to save.
    if (object == nullptr || dlgSave1->exec() != QDialog::Accepted || dlgSave1->selectedFiles().isEmpty()) {
        return;
    }
    TCString html;
    object->getView(html, true);
    htmlpages::writePages(dlgSave1->selectedFiles().first(), {html});
}

void TViewPrivatesFrame::PrintActionExecute()
{
    TKvo509Base* object = currentObject();
    if (object == nullptr) {
        return;
    }
    TCString html;
    object->getView(html, true);
    // Every print asks: a file chosen in the dialog once is only the dialog's next proposal, never
    // a target later prints write over unasked.
    if (htmlpages::askPrintSettings(*printer_, this)) {
        htmlpages::printPage(*printer_, *htmlv33, html);
    }
}

void TViewPrivatesFrame::actSaveExecute()
{
    if (context_ == nullptr || context_->empty()) {
        return;
    }
    TCBaseUserKeysContext* container = context_->container();
    // The dialog is offered the container's present format, 1 for native and 0 otherwise, and
    // writes the user's choice back to the same variable.
    int format = container->checkFlags(KVO_CTX_NATIVE) ? 1 : 0;
    TCString path;
    char password[kPasswordBufferSize] = {};
    // The dialog starts with the remembered password and edits this copy in place; what it leaves
    // here is the password the file is saved under.
    copyPassword(password, sizeof password, rememberedPassword());
    unsigned mode = kPromptSave;
    if (!containerPromptDlg(toQString("Запись контейнера"), path, password, sizeof password, &mode, nullptr,
                            nullptr, &format)) {
        kvo::platform::secureZero(password, sizeof password);
        return;
    }
    // The chosen format has to be on the container before save() is called, which is given only
    // the path and the password.
    container->setFlags(KVO_CTX_NATIVE, format == 1);
    container->freeHPfx();
    const KvoStatus st = container->save(path.c_str(), password);
    if (bxl::isFailure(st)) {
        BRTL_ShowErrorMessage(0, static_cast<int>(st), false, "Запись контейнера в \"%s\"", path.c_str());
    } else {
        // Reached only after a successful save, so a failed one does not make the container take
        // up the new path.
        keepContainerPath();
    }
    kvo::platform::secureZero(password, sizeof password);
    refreshActions();
}

void TViewPrivatesFrame::actExportX509Execute()
{
    TKvo509Base* object = currentObject();
    if (object == nullptr) {
        return;
    }
    // The class decides the cast, so it has to be tested first. An object of another class is
    // passed over without a message.
    if (object->getClass() == kClassCertificate) {
        writeCertificateDlg(*static_cast<TKvo509*>(object));
    } else if (object->getClass() == kClassRequest) {
        writeRequestDlg(*static_cast<TKvo509Req*>(object));
    }
}

void TViewPrivatesFrame::actChagePasswordExecute()
{
    // Changing the password ends by writing the container back to its own file, so a container
    // that does not come from a file is turned away.
    if (context_ == nullptr || context_->empty() || !context_->container()->isFile()) {
        return;
    }
    TCBaseUserKeysContext* container = context_->container();
    char fresh[kPasswordBufferSize] = {};
    if (makePasswordDlg(fresh, sizeof fresh, toQString("Введите новый пароль"), nullptr) != 0) {
        return;
    }
    // The change starts from the password the container is kept under (opened, saved or last
    // changed with); a copy, since the change replaces the text the container remembers.
    char old[kPasswordBufferSize] = {};
    copyPassword(old, sizeof old, container->dp());
    // Two steps: the container is moved to the new password in memory, then saved under it to the
    // file it came from. The save is skipped if the first step fails, and st keeps the failure
    // that is reported.
    KvoStatus st = container->changePassword(old, fresh, false);
    if (!bxl::isFailure(st)) {
        st = container->save(container->fileName(), fresh);
    }
    // The comparison tells which step failed. If the change itself did, dp() still equals old and
    // there is nothing to undo. If the save did, dp() is already the new password and the change
    // is run backwards. The result of that is not stored, so the message still names the original
    // failure.
    if (bxl::isFailure(st) && std::strcmp(container->dp(), old) != 0) {
        // The file keeps the old password: so does the container, or its next write-back would
        // store it under a password the user was told was not set.
        container->changePassword(fresh, old, false);
    }
    if (bxl::isFailure(st)) {
        showMessageView(toQString(TCFString("Смена пароля контейнера.\n%s!", statusText(st))), mvkError,
                        mvButton(mvbOK));
    } else {
        showMessageView(toQString("Пароль контейнера сменен успешно"), mvkInformation, mvButton(mvbOK));
    }
    kvo::platform::secureZero(old, sizeof old);
    kvo::platform::secureZero(fresh, sizeof fresh);
}

void TViewPrivatesFrame::actToReqExecute()
{
    TKvo509Base* object = currentObject();
    if (object == nullptr || object->getClass() != kClassCertificate) {
        return;
    }
    TKvo509Req request;
    if (request.fromExistX509(static_cast<TKvo509*>(object), TCString(""), nullptr) != 0) {
        return;
    }
    // The user sees the request before it is written, and the file dialog comes up only after
    // mrOk. Dropping out at either point ends the command without the success message below.
    if (confirmObjectView(&request, true, "Формирование") != mrOk || !writeRequestDlg(request)) {
        return;
    }
    const TCFString text(
        "На основе действущего сертификата ключей владельца \"%s\" сформирован PKCS#10-запрос для "
        "последующей перерегистрации",
        request.commonName().c_str());
    // The text is passed as an argument and not as the format, because an owner's name containing
    // a percent sign would otherwise be read as a format directive.
    csHLogFmtText(1, "%s", text.c_str());
    showMessageView(toQString(text), mvkInformation, mvButton(mvbOK));
}

void TViewPrivatesFrame::actImportSelfCertificateExecute()
{
    if (context_ != nullptr) {
        importOwnCertificate();
    }
}

void TViewPrivatesFrame::actDeleteExecute()
{
    if (listsFrame_ != nullptr && listsFrame_->deleteSelected()) {
        // The deleted object may also stand on a summary page, so the slots and tags are set again
        // at once.
        refreshViews();
    }
}

void TViewPrivatesFrame::actAddCertExecute()
{
    if (context_ != nullptr) {
        // A null key list switches off the check against the container's private keys, so
        // certificates of other owners can be registered this way.
        importCertificates(TCString("Регистрация сертификата из файла"), nullptr);
    }
}

void TViewPrivatesFrame::importOwnCertificate()
{
    TCSortedStringList ids;
    // The IDs of the container's private keys go along, so that the import accepts only a file
    // with a certificate for one of them.
    context_->container()->getPrivatesKeysIDList(ids, 3);
    importCertificates(
        TCFString("Загрузка сертифката ключей владельца \"%s\"", context_->commonName().c_str()), &ids);
}

bool TViewPrivatesFrame::importCertificates(const TCString& title, TCStringList* keyIds)
{
    // With more than one key ID a chain file can bring the certificates for them together, so the
    // dialog then offers *.p7b first. For two IDs the default extension is p7b; for one ID or a
    // null list it is crt.
    const bool chainFirst = keyIds != nullptr && keyIds->count() > 1;
    const char* filter = chainFirst
                             ? "Файлы цепочек сертификатов (*.p7b)|*.p7b|Файлы сертификатов (*.crt)|*.crt|"
                               "Файлы сертификатов (*.cer)|*.cer|Все файлы|*.*"
                             : "Файлы сертификатов(crt)|*.crt|Файлы цепочек сертификатов(p7b)|*.p7b|"
                               "Файлы сертификатов(cer)|*.cer|Все файлы|*.*";
    TCString path;
    if (!openFileDlg(path, toQString(title), toQString(filter), toQString(chainFirst ? "p7b" : "crt"))) {
        return false;
    }
    // The last dot counts, so "owner.2.p7b" gives ".p7b"; a path without a dot gives an empty
    // extension and goes to the single certificate reader. The extension decides, not the filter
    // picked in the dialog.
    const char* dot = std::strrchr(path.c_str(), '.');
    TCString ext(dot != nullptr ? dot : "");
    ext.trim();
    if (std::strcmp(ext.c_str(), ".p7b") == 0) {
        return importChainFromFile(path, keyIds);
    }
    return importCertificateFromFile(path, keyIds);
}

bool TViewPrivatesFrame::importCertificateFromFile(const TCString& path, TCStringList* keyIds)
{
    // A file that cannot be read is a read failure; one that was read and holds no certificate
    // fails by its structure, as such bytes opened as a container do. Asked before the read: the
    // certificate reader opens what it is given as it comes, and a FIFO in the file's place would
    // hold it.
    if (!opensAsRegularFile(path)) {
        bxlShowErrorLibMessage(0, static_cast<int>(KVO_E_READ), false,
                               "Ошибка загрузки сертифката ключей из файла \"%s\"", path.c_str());
        return false;
    }
    TKvo509 cert;
    // An object left empty counts as a failure as well, even when the load reported none.
    if (bxl::isFailure(cert.x509Load(path, nullptr, nullptr)) || cert.empty()) {
        bxlShowErrorLibMessage(0, static_cast<int>(KVO_E_BAD_STRUCTURE), false,
                               "Ошибка загрузки сертифката ключей из файла \"%s\"", path.c_str());
        return false;
    }
    if (confirmObjectView(&cert, true, "Регистрация сертификатов") != mrOk) {
        return false;
    }
    // The certificate has to belong to one of the listed keys. This is checked before the chain is
    // built, so the user is not asked for issuers of a certificate that would be refused.
    if (keyIds != nullptr && keyIds->find(cert.getKeyIDStr().c_str(), true) == nullptr) {
        showMessageView(toQString("Загруженный сертификат не соответствует ни одному личному ключу, "
                                  "хранящемуся в контейнере!"),
                        mvkError, mvButton(mvbOK));
        return false;
    }
    TCXCertsChain chain;
    // A single certificate is not registered on its own: its issuers up to the root are gathered
    // first, and the whole chain then takes the same path as one read from a file.
    if (!buildChainToRoot(&cert, chain)) {
        return false;
    }
    return registerChain(chain);
}

bool TViewPrivatesFrame::buildChainToRoot(TKvo509* certificate, TCXCertsChain& chain)
{
    const int first = chain.addCert(certificate, true);
    TKvo509* current = chain.at(first);
    // A chain ends at a root; a certificate met again (a loop of issuers) ends it too.
    for (int guard = 0; current != nullptr && guard < 64; ++guard) {
        TKvo509 loaded;
        // The container is searched first by the issuer's key ID; the user is asked for a file
        // only if the issuer is not held there. Cancelling that gives up the whole chain.
        TKvo509* issuer = context_->container()->findCert(TCIdentifier(current->getIssuerKeyID()));
        if (issuer == nullptr) {
            if (!loadIssuerCertificate(current, loaded)) {
                return false;
            }
            issuer = &loaded;
        }
        const int before = chain.getCount();
        const int index = chain.addCert(issuer, true);
        // The root test comes before the test for a repeat: a root is its own issuer, so it is met
        // again without the chain growing, and that is the successful end.
        if (issuer->isRootCA()) {
            return true;
        }
        // No growth means the issuer was in the chain already. If A names B as issuer and B names
        // A, the count goes from 1 to 2 with B and stays 2 when A returns, so the search stops.
        if (chain.getCount() == before) {
            return false;
        }
        // The next subject is taken from the chain and not from issuer, which may point at loaded,
        // a variable that ends with this round.
        current = chain.at(index);
    }
    return false;
}

bool TViewPrivatesFrame::loadIssuerCertificate(TKvo509* subject, TKvo509& issuer)
{
    // Asks again until a certificate verifies the subject or the user cancels. A wrong file is
    // explained in a message and replaced by the next attempt, so on true the issuer holds the one
    // that passed, and on false its content is not to be used.
    for (;;) {
        if (!readCertificateDlg(toQString(TCFString("Загрузка сертификата издателя для ключей \"%s\"",
                                                    subject->commonName().c_str())),
                                issuer, true)) {
            return false;
        }
        const int st = subject->x509verify(&issuer);
        if (st == 0) {
            return true;
        }
        showMessageView(
            toQString(TCFString("Проверка сертификата ключей владельца \"%s\", издатель: \"%s\".%s!",
                                subject->commonName().c_str(), issuer.getCaption().c_str(),
                                statusText(static_cast<KvoStatus>(st)))),
            mvkError, mvButton(mvbOK));
    }
}

bool TViewPrivatesFrame::importChainFromFile(const TCString& path, TCStringList* keyIds)
{
    TCXCertsChain chain;
    // The result is kept because it serves twice: it prevents the chain reader from being called
    // on a file that does not open as a regular one, and it selects the status shown, KVO_E_READ
    // or KVO_E_BAD_STRUCTURE.
    const bool readable = opensAsRegularFile(path);
    if (!readable || !chain.readP7(path)) {
        bxlShowErrorLibMessage(0, static_cast<int>(readable ? KVO_E_BAD_STRUCTURE : KVO_E_READ), false,
                               "Ошибка загрузки цепочки сертифкатов ключей из файла \"%s\"", path.c_str());
        return false;
    }
    if (!chainViewDlg(chain, true)) {
        return false;
    }
    // One matching certificate is enough, as the others in the chain are issuers. The user has
    // already confirmed the chain by now, so this refusal comes after the view.
    if (keyIds != nullptr && !chain.containsAnyCert(keyIds)) {
        showMessageView(toQString("Загруженная цепочка не содержит ни одного сертификата, который бы "
                                  "соответствовал личным ключам, хранящимся в контейнере!"),
                        mvkError, mvButton(mvbOK));
        return false;
    }
    return registerChain(chain);
}

bool TViewPrivatesFrame::registerChain(TCXCertsChain& chain)
{
    int bad = -1;
    // The whole chain is verified before the container is touched. The index of the failing
    // certificate counts from 0, hence bad + 1 in the message: 0 is reported as the 1st.
    KvoStatus st = chain.verify(&bad, nullptr, nullptr);
    if (bxl::isFailure(st)) {
        showMessageView(
            toQString(TCFString("Проверка %d-го сертификата цепочки.\n%s!", bad + 1, statusText(st))),
            mvkError, mvButton(mvbOK));
        return false;
    }
    // Stands before the loop so that it gathers what is logged while certificates are added; the
    // result view at the end shows what it caught.
    TCLogGrabber grabber;
    TCBaseUserKeysContext* container = context_->container();
    // The certificates are saved together, once; when that save fails they go again (with the
    // requests they answered and keys they put into force), so that the views and a later save
    // show and write what the file holds, not what the box says was not saved.
    TKvoUpdateBracket bracket(*container);
    int added = 0;
    for (int i = 0; i < chain.getCount(); ++i) {
        TKvo509* cert = chain.at(i);
        TKvo509* held = container->findCert(TCIdentifier(cert->getKeyID()));
        // A certificate counts as held only if both its own key ID and its issuer's match. The
        // same key certified by a different issuer is therefore still offered to addCertificate().
        if (held != nullptr && held->getIssuerKeyID() == cert->getIssuerKeyID()) {
            // Said in the result, so that a registration that adds nothing does not end in an
            // empty view.
            csHLogFmtText(0, "%s ключей%s владельца \"%s\" уже присутствует в данном контейнере",
                          cert->isRootCA() ? "Корневой сертификат" : "Сертификат",
                          cert->getKindDescirption(false).c_str(), cert->commonName().c_str());
            continue;
        }
        if (context_->addCertificate(cert)) {
            ++added;
        }
    }
    // The commit comes before the views are rebuilt, because a failed one takes the new
    // certificates out again. Built earlier, the pages could keep pointing at removed objects. For
    // the same reason the rebuild does not depend on st, only on something having been added.
    st = bracket.commit();
    if (added > 0) {
        refreshViews();
    }
    // Stopped before either box is shown, so the result view covers the registration and nothing
    // logged afterwards.
    grabber.stop(false);
    if (bxl::isFailure(st)) {
        showMessageView(toQString(TCFString("Сохраненине контейнера личных ключей.\n%s!", statusText(st))),
                        mvkError, mvButton(mvbOK));
        return false;
    }
    logGrabViewDlg(grabber, 0x11, nullptr, nullptr);
    // True means the chain is in the container, including the case where each certificate was held
    // already and added stayed 0.
    return true;
}

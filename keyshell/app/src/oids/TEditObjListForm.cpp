// The list of the OID dictionary and the dialog function the request editor calls.
#include "app/oids/TEditObjListForm.h"

#include "app/dialogs/file_dialogs.h"
#include "app/oids/TEditBaseOIDForm.h"
#include "app/oids/TEditObjectForm.h"
#include "app/oids/TKvoOIDsList.h"

#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <components/common/TResImageList.h>
#include <components/common/actions.h>
#include <components/common/colors.h>
#include <components/common/dialog_filters.h>
#include <components/common/message_dlg.h>
#include <components/common/strip_pictures.h>
#include <components/common/sys_text.h>
#include <components/lists/TCAdvancedListView.h>
#include <components/lists/object_data.h>

#include <QtGui/QAction>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

// Pictures of the tool-bar strips.
enum Image : int {
    kImageChoose = strips::ObjListEditorToolBar::kChoose,
    kImageCancel = strips::ObjListEditorToolBar::kCancel,
    kImageCreate = strips::ObjListEditorToolBar::kCreate,
    kImageEdit = strips::ObjListEditorToolBar::kEdit,
    kImageDelete = strips::ObjListEditorToolBar::kDelete,
    kImagePrefix = strips::ObjListEditorToolBar::kPrefix,
    kImageFind = strips::ObjListEditorToolBar::kFind,
    kImageFindNext = strips::ObjListEditorToolBar::kFindNext,
    kImageFindPrev = strips::ObjListEditorToolBar::kFindPrev,
    // Used by setRow as the mark of a critical object in the first column; no command carries this
    // picture.
    kImageCritical = strips::ObjListEditorToolBar::kCritical,
};

// The hot pictures, and the ones at rest: the viewer always shows its second picture set.
constexpr const char* kHotImages = "BMP_ObjListEditorToolBar";
constexpr const char* kNormalImages = "BMP_ObjListEditorToolBar_bl";
constexpr const char* kSearchHistory = "OIDListSearchHistory";
// Proposed in the file dialog only while kvoOidsDefaultFileName() is still empty; afterwards the
// last path chosen there is proposed.
constexpr const char* kDefaultFileName = "Kvo509_objects";
constexpr const char* kNotRegistered = "Объект не зарегистрирован и не может быть выбран";

// The role under which column 0 of a row carries its node pointer: setRow writes it and nodeOf
// reads it back.
constexpr int kNodeRole = Qt::UserRole;

} // namespace

// The form works on a dictionary it holds by reference, so the dictionary must outlive it. The
// caller first sets the mode with setChoosing and setEditable, then calls openDictionary, which
// fills the list, and only then runs the dialog. Rows point at the dictionary's nodes, and each
// command that changes a node also refreshes its row and ends in updateActions.
TEditObjListForm::TEditObjListForm(TKvoOIDsList& dictionary, QWidget* parent)
    : QDialog(parent), dictionary_(dictionary), list_(new TCAdvancedListView(this)),
      toolBar_(new QToolBar(this)), menuBar_(new QMenuBar(this)), popup_(new QMenu(this)),
      hotImages_(new TResImageList(this)), normalImages_(new TResImageList(this))
{
    // The pictures must be loaded before buildActions, because makeAction takes its pixmaps from
    // both lists at once.
    hotImages_->LoadFromResource(TCString(kHotImages));
    normalImages_->LoadFromResource(TCString(kNormalImages));
    setObjectName(QStringLiteral("EditObjListForm"));
    setWindowTitle(toQString("Список нестандартных расширений"));

    // The actions come first, since the tool bar and the menus add them by pointer; the menus in
    // turn must exist before setChoosing, which hides chooseMenu_.
    buildActions();
    buildList();
    buildToolBar();
    buildMenus();
    buildPopupMenu();
    buildLayout();

    // The form starts with both groups of commands hidden, leaving the search, until the caller
    // asks for choosing or editing.
    setChoosing(false);
    setEditable(false);
    updateActions();
}

// The commands: choosing, the objects, the search.
void TEditObjListForm::buildActions()
{
    actOK = makeAction("actOK", "Выбрать", "Выбрать|Выбрать отмеченный объект", kImageChoose);
    actCancel = makeAction("actCancel", "Отменить", "Отменить", kImageCancel);
    actCreate = makeAction("actCreate", "Создать", "Создать|Создать новый объект", kImageCreate);
    actEdit =
        makeAction("actEdit", "Изменить", "Изменить|Изменить параметры существующего объекта", kImageEdit);
    actDelete = makeAction("actDelete", "Удалить", "Удалить| Удалить объект", kImageDelete);
    actFind = makeAction("actFind", "Найти...", "Найти...|Найти объект по имени", kImageFind);
    actFindNext = makeAction("actFindNext", "Следующий", "Найти следующий", kImageFindNext);
    actFindPrev = makeAction("actFindPrev", "Предыдущий", "Найти предыдущий", kImageFindPrev);
    actSetPfx = makeAction("actSetPfx", "Объектный префикс",
                           "Задать/изменить префикс объектных идентификаторов", kImagePrefix);
    connect(actOK, &QAction::triggered, this, &TEditObjListForm::actOKExecute);
    connect(actCancel, &QAction::triggered, this, &TEditObjListForm::actCancelExecute);
    connect(actCreate, &QAction::triggered, this, &TEditObjListForm::actCreateExecute);
    connect(actEdit, &QAction::triggered, this, &TEditObjListForm::actEditExecute);
    connect(actDelete, &QAction::triggered, this, &TEditObjListForm::actDeleteExecute);
    connect(actFind, &QAction::triggered, this, &TEditObjListForm::actFindExecute);
    connect(actFindNext, &QAction::triggered, this, &TEditObjListForm::actFindNextExecute);
    connect(actFindPrev, &QAction::triggered, this, &TEditObjListForm::actFindPrevExecute);
    connect(actSetPfx, &QAction::triggered, this, &TEditObjListForm::actSetPfxExecute);
}

// The dictionary's list: a row an object, its context menu on the right button.
void TEditObjListForm::buildList()
{
    list_->setObjectName(QStringLiteral("CAlv1"));
    list_->AddColumn(toQString("OID"), 170);
    list_->AddColumn(toQString("Короткое имя"), 120);
    list_->AddColumn(toQString("Длинное имя"), 200);
    list_->AddColumn(toQString("Тип значения"), 90);
    // With single selection the count of selected rows is 0 or 1, which is what updateActions and
    // selectedNode test for.
    list_->SetMultiSelect(false);
    list_->setRootIsDecorated(false);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A change of selection alone can turn choosing and deleting on or off, so the actions are
    // recomputed on each one.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &TEditObjListForm::updateActions);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &TEditObjListForm::doubleClicked);
    // For a scrolling view the signal's position is in viewport coordinates; mapping it through
    // the list itself would shift the menu by the header and the frame.
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup_->popup(list_->viewport()->mapToGlobal(pos)); });
}

// The tool bar; its named separators follow the groups the modes hide.
void TEditObjListForm::buildToolBar()
{
    toolBar_->setObjectName(QStringLiteral("tlb1"));
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->addAction(actOK);
    toolBar_->addAction(actCancel);
    // The name is how updateActions finds this separator again among the tool bar's actions.
    toolBar_->addSeparator()->setObjectName(QStringLiteral("sepChoose"));
    toolBar_->addAction(actCreate);
    toolBar_->addAction(actEdit);
    toolBar_->addAction(actDelete);
    toolBar_->addAction(actSetPfx);
    toolBar_->addSeparator()->setObjectName(QStringLiteral("sepObjects"));
    toolBar_->addAction(actFind);
    toolBar_->addAction(actFindNext);
    toolBar_->addAction(actFindPrev);
}

// The menu bar: choosing, the objects, the search.
void TEditObjListForm::buildMenus()
{
    chooseMenu_ = menuBar_->addMenu(toQString("Выбор"));
    chooseMenu_->addAction(actOK);
    chooseMenu_->addAction(actCancel);
    QMenu* objects = menuBar_->addMenu(toQString("Объекты"));
    // setEditable looks this menu up by name to hide it as a whole; renaming it here alone would
    // leave the menu in the bar with its commands hidden.
    objects->setObjectName(QStringLiteral("mnuObjects"));
    objects->addAction(actCreate);
    objects->addAction(actEdit);
    objects->addSeparator();
    objects->addAction(actDelete);
    objects->addSeparator();
    objects->addAction(actSetPfx);
    QMenu* search = menuBar_->addMenu(toQString("Поиск"));
    search->addAction(actFind);
    search->addSeparator();
    search->addAction(actFindNext);
    search->addAction(actFindPrev);
}

// The list's context menu.
void TEditObjListForm::buildPopupMenu()
{
    popup_->setObjectName(QStringLiteral("pm1"));
    popup_->addAction(actOK);
    popup_->addSeparator();
    popup_->addAction(actCreate);
    popup_->addAction(actEdit);
    popup_->addSeparator();
    popup_->addAction(actDelete);
    popup_->addSeparator();
    popup_->addAction(actFind);
    popup_->addAction(actFindNext);
    popup_->addAction(actFindPrev);
}

// The menu bar, the tool bar and the list, one over the other.
void TEditObjListForm::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(toolBar_);
    layout->addWidget(list_, 1);
    resize(620, 380);
}

TEditObjListForm::~TEditObjListForm() = default;

// Builds a command with two pictures from the same strip position: the resting one for the normal
// state and the hot one for the active state, which Qt uses while the pointer is over the button.
QAction* TEditObjListForm::makeAction(const char* name, const char* caption, const char* hint, int image)
{
    QAction* a = newAction(this, name, caption, hint);
    QIcon icon;
    icon.addPixmap(normalImages_->Pixmap(image), QIcon::Normal);
    icon.addPixmap(hotImages_->Pixmap(image), QIcon::Active);
    a->setIcon(icon);
    return a;
}

// Switches the choosing mode. The visibility of actOK doubles as the mode flag that setRow,
// doubleClicked and updateActions read, so it is set before the rows are redrawn.
// QAction::isVisible reports this setting and not whether the dialog is on screen, so the flag
// works before exec.
void TEditObjListForm::setChoosing(bool on)
{
    actOK->setVisible(on);
    actCancel->setVisible(on);
    // Hiding the menu's own action takes its title out of the menu bar; hiding only the two
    // commands would leave an empty menu behind.
    chooseMenu_->menuAction()->setVisible(on);
    // The marks of objects that cannot be chosen follow.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (const TKvoOIDNode* node = nodeOf(item)) {
            setRow(item, node);
        }
    }
    updateActions();
}

// Shows or hides the commands that change the dictionary. It is independent of choosing, so the
// list can offer both groups, either one or neither.
void TEditObjListForm::setEditable(bool on)
{
    actCreate->setVisible(on);
    actEdit->setVisible(on);
    actDelete->setVisible(on);
    actSetPfx->setVisible(on);
    for (QAction* a : menuBar_->actions()) {
        if (a->menu() != nullptr && a->menu()->objectName() == QStringLiteral("mnuObjects")) {
            a->setVisible(on);
        }
    }
    updateActions();
}

// Recomputes what depends on the mode, the selection and the search state. It must run after a
// change to any of these, which is why the fillers, the mode setters and the commands call it.
void TEditObjListForm::updateActions()
{
    // The tool bar keeps no separator at its start and none between two groups shown.
    for (QAction* a : toolBar_->actions()) {
        if (a->objectName() == QStringLiteral("sepChoose")) {
            // With choosing on and editing off, this separator is hidden and sepObjects is shown,
            // giving choose, cancel, separator, search. With both off, neither is shown and the
            // bar begins with the search.
            a->setVisible(actOK->isVisible() && actCreate->isVisible());
        } else if (a->objectName() == QStringLiteral("sepObjects")) {
            a->setVisible(actOK->isVisible() || actCreate->isVisible());
        }
    }
    const int selected = list_->countSelected();
    // An unregistered object can be selected, but it cannot be chosen: its nid is 0, so choosable
    // turns the command off.
    actOK->setEnabled(selected == 1 && choosable(selectedNode()));
    actCancel->setEnabled(true);
    actCreate->setEnabled(true);
    // Left enabled without a selection; actEditExecute then finds no node and returns quietly.
    actEdit->setEnabled(true);
    actDelete->setEnabled(selected == 1);
    // A search needs at least two rows to be offered.
    actFind->setEnabled(list_->topLevelItemCount() > 1);
    actFindNext->setEnabled(list_->GetSeachNextEnabled());
    actFindPrev->setEnabled(list_->GetSeachPrevEnabled());
    actSetPfx->setEnabled(true);
}

// ---- filling ------------------------------------------------------------------------------------

bool TEditObjListForm::openDictionary()
{
    // A dictionary that already holds objects is used as it is, without asking for a file or
    // reading it again; the prefix is still checked below.
    if (dictionary_.count() == 0) {
        TCString path(dictionary_.getFileName());
        if (path.isEmpty()) {
            QFileDialog dialog(this);
            // One dialog on every platform: the Qt one, which a missing file's name may be typed into.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setWindowTitle(toQString("Укажите расположение списка описателей"));
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setNameFilters(toNameFilters(toQString("Файлы объектов|*.oids|Все файлы|*.*")));
            dialog.setDefaultSuffix(QStringLiteral("oids"));
            // This is a reference, so assigning the chosen path to it further down changes the
            // stored default and the next dialog proposes that path.
            TCString& proposed = kvoOidsDefaultFileName();
            dialog.selectFile(toQString(proposed.isEmpty() ? TCString(kDefaultFileName) : proposed));
            QString chosen;
            // A path that sysPathAccepted refuses brings the same dialog up again; only cancelling
            // or an empty selection leaves the loop without a path.
            do {
                if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                    return false;
                }
                chosen = dialog.selectedFiles().constFirst();
            } while (!sysPathAccepted(chosen, "Путь к файлу"));
            path = toSysText(chosen);
            proposed = path;
        }
        if (fileExists(path.c_str())) {
            if (dictionary_.load(path.c_str()) != 0) {
                showFailure(TCFString("Загрузка списка описателей объектов. %s!", BRTL_lastMesage()));
                return false;
            }
        } else {
            // A file that does not exist yet is no error: the dictionary stays empty and just
            // takes the name. Choosing a new name thus starts a new dictionary, which goes on to
            // the prefix question if it has no prefix.
            dictionary_.setFileName(path.c_str());
        }
    }
    // Objects are numbered under the prefix, so the list is not opened without one; cancelling the
    // prefix editor cancels the opening too.
    if (dictionary_.getPrefix().isEmpty()) {
        TCString prefix;
        if (!editBaseOidDlg(prefix)) {
            return false;
        }
        if (!dictionary_.setPrefix(prefix.c_str())) {
            showFailure(TCFString("Изменение объектного префикса. %s!", BRTL_lastMesage()));
            return false;
        }
    }
    fillList();
    return true;
}

// Rebuilds all rows from the dictionary. The mode should be set beforehand, because setRow greys
// rows according to it, though setChoosing redraws them if it comes later.
void TEditObjListForm::fillList()
{
    list_->clear();
    for (int i = 0; i < dictionary_.count(); ++i) {
        TKvoOIDNode* node = dictionary_.at(i);
        if (node != nullptr) {
            setRow(list_->AddItem(QString()), node);
        }
    }
    updateActions();
}

// Writes a node's whole state into its row. It serves new rows and refreshed ones alike, so each
// property is set in both cases, including back to its default.
void TEditObjListForm::setRow(QTreeWidgetItem* item, const TKvoOIDNode* node)
{
    item->setText(0, toQString(node->oid()));
    item->setText(1, toQString(node->shortName()));
    item->setText(2, toQString(node->longName()));
    item->setText(3, toQString(xvtByType(node->valueType())));
    item->setIcon(0, node->critical() ? hotImages_->Icon(kImageCritical) : QIcon());
    item->setData(0, kNodeRole, objectData(node));
    // An object the dictionary could not register is shown (it can be edited or deleted) but
    // greyed, saying why, while the list is for choosing: its format would name an object the
    // system does not know.
    const bool refused = actOK->isVisible() && !choosable(node);
    for (int k = 0; k < list_->columnCount(); ++k) {
        // The empty QVariant removes an earlier grey, so a row whose object has since been
        // registered returns to the normal colour.
        item->setData(k, Qt::ForegroundRole, refused ? QVariant(toQColor(clGrayText)) : QVariant());
        item->setToolTip(k, refused ? toQString(kNotRegistered) : QString());
    }
}

// The one test for whether an object may be chosen; a nid of 0 marks an object that is not
// registered.
bool TEditObjListForm::choosable(const TKvoOIDNode* node)
{
    return node != nullptr && node->nid() != 0;
}

// Turns a row back into its node. The stored pointer is only compared with the dictionary's
// pointers and is not dereferenced, so a row whose node has been deleted yields null instead of a
// dangling object.
TKvoOIDNode* TEditObjListForm::nodeOf(const QTreeWidgetItem* item) const
{
    if (item == nullptr) {
        return nullptr;
    }
    const auto* wanted = dataObject<const TKvoOIDNode>(item->data(0, kNodeRole));
    // Only an object still in the dictionary is handed out.
    for (int i = 0; i < dictionary_.count(); ++i) {
        if (dictionary_.at(i) == wanted) {
            return dictionary_.at(i);
        }
    }
    return nullptr;
}

TKvoOIDNode* TEditObjListForm::selectedNode() const
{
    const QList<QTreeWidgetItem*> rows = list_->selectedItems();
    return rows.size() == 1 ? nodeOf(rows.constFirst()) : nullptr;
}

// Finds a node's row through nodeOf, so it works only while the node is still in the dictionary. A
// null node matches no row.
QTreeWidgetItem* TEditObjListForm::itemOf(const TKvoOIDNode* node) const
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (node != nullptr && nodeOf(item) == node) {
            return item;
        }
    }
    return nullptr;
}

// Gives the extension format of the selected object, or an empty string when nothing is selected
// or the object is not registered; selectOidObjectDlg takes empty as no choice.
TCString TEditObjListForm::selectedFormat() const
{
    const TKvoOIDNode* node = selectedNode();
    return choosable(node) ? node->oidExtensionFormat() : TCString();
}

void TEditObjListForm::showFailure(const TCString& text)
{
    messageDlg(this, toQString(text), QMessageBox::Critical);
}

// Choosing takes precedence over editing. On an unregistered object actOK is shown but disabled,
// so the double click falls through to the editor if editing is shown, where the object can be put
// right.
void TEditObjListForm::doubleClicked()
{
    if (actOK->isVisible() && actOK->isEnabled()) {
        actOK->trigger();
    } else if (actEdit->isVisible() && actEdit->isEnabled()) {
        actEdit->trigger();
    }
}

// ---- commands -----------------------------------------------------------------------------------

void TEditObjListForm::actOKExecute()
{
    // Repeats the test behind the enabled state, so the dialog cannot be accepted without a
    // registered object.
    if (choosable(selectedNode())) {
        accept();
    }
}

void TEditObjListForm::actCancelExecute()
{
    reject();
}

// Creates an object in three steps: the editor fills a node this method owns, the dictionary takes
// it, and a row is added for it. Leaving after either of the first two steps frees the node and
// adds no row.
void TEditObjListForm::actCreateExecute()
{
    auto node = std::make_unique<TKvoOIDNode>("", nullptr);
    // The editor opens with a free OID already proposed; the user may change it, since a new
    // object is edited with all its fields open.
    node->setOid(dictionary_.nextFreeOid().c_str());
    if (!editOidObjectDlg(dictionary_, node.get(), true)) {
        return;
    }
    if (!dictionary_.addObject(node.get(), registerOnCreate_)) {
        showFailure(TCFString("Создание объекта \"%s\". %s!", node->shortName().c_str(), BRTL_lastMesage()));
        return;
    }
    // Ownership passes to the dictionary only once addObject has succeeded; keeping the unique_ptr
    // any longer would free a node the dictionary still lists.
    TKvoOIDNode* added = node.release();
    QTreeWidgetItem* item = list_->AddItem(QString());
    setRow(item, added);
    list_->setCurrentItem(item);
    list_->scrollToItem(item);
    updateActions();
}

void TEditObjListForm::actEditExecute()
{
    TKvoOIDNode* node = selectedNode();
    if (node == nullptr) {
        return;
    }
    // The editor writes straight into the dictionary's node, so a copy is taken first for undoing
    // the change if saving fails.
    const std::unique_ptr<TCXMLNode> before(node->duplicate());
    if (!editOidObjectDlg(dictionary_, node, false)) {
        return;
    }
    if (dictionary_.save() != 0) {
        // What the file holds stays what the list shows.
        node->copyFrom(*before);
        node->readAttributes();
        showFailure(TCFString("Изменение объекта \"%s\". %s!", node->shortName().c_str(), BRTL_lastMesage()));
        return;
    }
    if (registerOnCreate_ && node->nid() == 0) {
        // An object refused when the dictionary was read, now put right, is registered as a new
        // one is; one that still cannot be stays marked.
        node->registerOidObject();
    }
    // The row is redrawn after the registration attempt, so a nid obtained just now already clears
    // the grey mark.
    setRow(itemOf(node), node);
    updateActions();
}

void TEditObjListForm::actDeleteExecute()
{
    TKvoOIDNode* node = selectedNode();
    if (node == nullptr) {
        return;
    }
    const TCFString question("Удалить объект %s (%s), oid: %s?", node->shortName().c_str(),
                             node->longName().c_str(), node->oid().c_str());
    if (messageDlg(this, toQString(question), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes) {
        return;
    }
    // The row has to be found before the deletion: itemOf recognises only nodes still in the
    // dictionary and would return null afterwards.
    QTreeWidgetItem* item = itemOf(node);
    // A copy of the name, because the failure message is built after deleteObject and should not
    // depend on the node.
    const TCString name(node->shortName());
    if (!dictionary_.deleteObject(node)) {
        showFailure(TCFString("Удаление объекта \"%s\". %s!", name.c_str(), BRTL_lastMesage()));
        return;
    }
    // Deleting a tree item also takes it out of the list, so no separate removal is needed; a
    // failed deletion returned earlier and keeps its row.
    delete item;
    updateActions();
}

void TEditObjListForm::actFindExecute()
{
    list_->SearchItemDialog(true, this, kSearchHistory);
    // The search decides whether there is a next or a previous match, so those two commands are
    // refreshed after each search step.
    updateActions();
}

void TEditObjListForm::actFindNextExecute()
{
    list_->SearchNext();
    updateActions();
}

void TEditObjListForm::actFindPrevExecute()
{
    list_->SearchPrev();
    updateActions();
}

void TEditObjListForm::actSetPfxExecute()
{
    // The editor starts from the current prefix, and cancelling it leaves the dictionary
    // untouched.
    TCString prefix = dictionary_.getPrefix();
    if (!editBaseOidDlg(prefix)) {
        return;
    }
    if (!dictionary_.setPrefix(prefix.c_str())) {
        showFailure(TCFString("Изменение объектного префикса. %s!", BRTL_lastMesage()));
    }
}

// Runs the list as a modal dialog. A non-null result asks for a choice and receives the extension
// format of the chosen object; a null one opens the list without the choosing commands.
bool selectOidObjectDlg(TCString* result, bool editable)
{
    TEditObjListForm form(kvoOidsList());
    form.setChoosing(result != nullptr);
    form.setEditable(editable);
    // The dictionary is opened first, and a cancelled or failed opening ends here without showing
    // the list.
    if (!form.openDictionary() || form.exec() != QDialog::Accepted) {
        return false;
    }
    if (result != nullptr) {
        const TCString format = form.selectedFormat();
        // The caller's string is written only when there is a format to give; on false it keeps
        // its old value.
        if (format.isEmpty()) {
            return false;
        }
        *result = format;
    }
    return true;
}

// The request parameters editor.
#include "app/requests/TEditUserParmsForm.h"

#include "app/dialogs/TMakePasswordForm.h"
#include "app/dialogs/TMessageViewForm.h"
#include "app/dialogs/password_text.h"
#include "app/oids/TEditObjListForm.h"
#include "app/requests/TCRequestParamMaker.h"
#include "app/requests/TFPropFrame.h"
#include "request_value_checks_impl.h"

#include <components/common/actions.h>
#include <components/common/active_form.h>
#include <components/common/sys_text.h>
#include <components/edits/TCEditorsBox.h>
#include <components/edits/TCheckBoxes.h>
#include <components/edits/TCompoundEdit.h>
#include <components/edits/TCompoundHistoryEdit.h>
#include <components/edits/editor_classes.h>
#include <components/registry/TCRevFormStorage.h>

#include <baselib/password_policy.h>
#include <baselib/path_texts.h>
#include <baselib/process_helpers.h>
#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kSubjectCaption = "Параметры владельца";
constexpr const char* kExtensionsCaption = "Дополнения X.509";
constexpr const char* kErrorCaption = "Ошибка";
// Message box flags: the error picture and the one button OK.
constexpr unsigned kErrorBox = 0x10;
// Entries the user added (non-standard extensions, may be deleted).
constexpr std::uint32_t kAddedByUser = TCX509Entry::kNoStandard;
constexpr int kEntryRole = Qt::UserRole;
constexpr int kLayoutTimerMs = 200;
constexpr int kTreeWidth = 200;
constexpr int kBoxWidth = 410;
constexpr int kBoxHeight = 280;
// Test data of Ctrl+Alt+N: the common name and the user identifier with the local time.
constexpr const char* kTestUserName = "TestUser %s";
constexpr const char* kTestUserId = "TestUser%s";
// What leaving an editor runs.
constexpr const char* kLeaveRule = "kvoLeaveRule";
// Stored as a dynamic property on the editor when the box creates it. A widget without the
// property reads as 0, which is lrNone, so eventFilter can ask any control of the form without
// knowing its type.
enum LeaveRule : int { lrNone = 0, lrCompose = 1, lrSplit = 2 };
// Mode box positions.
constexpr int kStartBox = 0;
constexpr int kSignBox = 1;
constexpr int kKABox = 2;

// Set by the constructor and returned by current(). The form constructed last takes the pointer
// over.
TEditUserParmsForm* currentForm = nullptr;

// Whether the user typed anything into a masked editor (its literals aside).
bool typedIntoMask(const QString& text)
{
    // For a phone-like mask, "(12_) ___" counts as typed because of the digits, while "(___) ___"
    // does not, since brackets, blanks and underscores are neither letters nor digits.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

} // namespace

// Builds the widgets first, then fills them from the maker. The maker is held by reference and
// edited in place, so it must outlive the form.
TEditUserParmsForm::TEditUserParmsForm(QWidget* owner, TCRequestParamMaker& maker, bool withPassword)
    : QDialog(owner), maker_(maker), withPassword_(withPassword)
{
    currentForm = this;
    setObjectName(QStringLiteral("TEditUserParmsForm"));
    resize(640, 440);

    // The order matters: the actions come first because the tool buttons and Button1 take them
    // over, and the bottom panel lays out pgc1 and grpBox1, which must exist by then. Signals are
    // connected last, but before prepare(), which relies on the tree's signal to bind the first
    // entry.
    buildActions();
    buildPages();
    buildPasswordGroup();
    buildBottomPanel();
    buildPlacementStore();
    connectControls();

    int max = 0;
    // passMin_ must be known before the first passwordChanged(), which compares the typed length
    // with it.
    getPassMinMax(passMin_, max);
    setupPasswordEdit(PasswordEdit, kMakerPasswordSize);
    setupPasswordEdit(PasswordConfirm, kMakerPasswordSize);
    grpBox1->setVisible(withPassword_);

    // Restoring sets the width of pnl1, and the splitter is then sized from it. In a form 640
    // wide, a tree of 200 gives the sizes 200 and 440; a stored tree of 400 gives 400 and 400, so
    // the editors never ask for less room than the tree.
    FormStorage->restore();
    const int tree = pnl1->width();
    split_->setSizes({tree, std::max(width() - tree, tree)});

    // Installed on the application, not on the form, because key presses and focus changes go to
    // the child widgets, and the editors are recreated as tree nodes change.
    qApp->installEventFilter(this);
    prepare();
    // Both handlers are called once by hand: the empty edits have sent no textChanged, and the
    // timer would first fire only after its interval.
    passwordChanged();
    layoutTimer();
    tmr1->start();
}

TEditUserParmsForm::~TEditUserParmsForm()
{
    qApp->removeEventFilter(this);
    // From here on treeNodeChanged and eventFilter return at once, so tearing down the widgets
    // cannot run checks or bind entries again.
    closing_ = true;
    // The box has to let go of its entry now: subject_ is destroyed with the form's members, while
    // the box, a child widget, is destroyed later by the QWidget base.
    CEditorsBox1->setEntry(nullptr);
    for (TFPropFrame* frame : frames_) {
        // The frames are pages of pgc1, which would delete them only after the form's members are
        // gone. Deleting them here takes them out of the tab widget first, so they are not deleted
        // twice.
        delete frame;
    }
    frames_.clear();
    wipePasswordEdit(PasswordEdit);
    wipePasswordEdit(PasswordConfirm);
    // If a later form has taken the pointer over, it is left alone.
    if (currentForm == this) {
        currentForm = nullptr;
    }
}

TEditUserParmsForm* TEditUserParmsForm::current()
{
    return currentForm;
}

// The commands: accept, and adding and deleting an extension in the tree's menu.
void TEditUserParmsForm::buildActions()
{
    act1 = newAction(this, "act1", "Принять", nullptr);
    actAdd = newAction(this, "actAdd", "Добавить", "Добавить стороннее расширение");
    actDelete = newAction(this, "actDelete", "Удалить", "Удалить нестандартное расширение");
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    pm1->addAction(actAdd);
    pm1->addSeparator();
    pm1->addAction(actDelete);
}

// The page control: the tree with its hidden buttons beside the editors box.
void TEditUserParmsForm::buildPages()
{
    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    ts1 = new QWidget;
    ts1->setObjectName(QStringLiteral("ts1"));
    pgc1->addTab(ts1, toQString(kSubjectCaption));
    split_ = new QSplitter(Qt::Horizontal, ts1);
    split_->setChildrenCollapsible(false);
    pnl1 = new QWidget;
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->resize(kTreeWidth, pnl1->height());
    tv1 = new QTreeWidget(pnl1);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv1->setSelectionMode(QAbstractItemView::SingleSelection);
    pnl2 = new QWidget(pnl1);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    auto* addButton = new QToolButton(pnl2);
    addButton->setDefaultAction(actAdd);
    auto* deleteButton = new QToolButton(pnl2);
    deleteButton->setDefaultAction(actDelete);
    auto* buttonsRow = new QHBoxLayout(pnl2);
    buttonsRow->setContentsMargins(0, 0, 0, 0);
    buttonsRow->addWidget(addButton);
    buttonsRow->addWidget(deleteButton);
    buttonsRow->addStretch();
    auto* treeColumn = new QVBoxLayout(pnl1);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    treeColumn->addWidget(tv1, 1);
    treeColumn->addWidget(pnl2);
    // Created without a parent; adding it to the splitter below makes the splitter its owner.
    CEditorsBox1 = new TCEditorsBox;
    CEditorsBox1->setObjectName(QStringLiteral("CEditorsBox1"));
    split_->addWidget(pnl1);
    split_->addWidget(CEditorsBox1);
    // When the form is widened, the extra room goes to the editors box and the tree keeps its
    // width.
    split_->setStretchFactor(1, 1);
    auto* sheet = new QHBoxLayout(ts1);
    sheet->setContentsMargins(2, 2, 2, 2);
    sheet->addWidget(split_);
}

// The password, its confirmation and the keyboard layout.
void TEditUserParmsForm::buildPasswordGroup()
{
    grpBox1 = new QGroupBox(toQString("Ввод пароля"), this);
    grpBox1->setObjectName(QStringLiteral("grpBox1"));
    PasswordEdit = new QLineEdit(grpBox1);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordConfirm = new QLineEdit(grpBox1);
    PasswordConfirm->setObjectName(QStringLiteral("PasswordConfirm"));
    txt1 = new QLabel(toQString("УКРАЇНСЬКА"), grpBox1);
    txt1->setObjectName(QStringLiteral("txt1"));
    txt1->setFrameShape(QFrame::Panel);
    txt1->setFrameShadow(QFrame::Sunken);
    newPasswordRows(grpBox1, PasswordEdit, PasswordConfirm)->addWidget(txt1, 1, 2);
}

// The bottom panel: the password group, the key kinds and the buttons, under the pages.
void TEditUserParmsForm::buildBottomPanel()
{
    chckbxs1 = new TCheckBoxes(this);
    chckbxs1->setObjectName(QStringLiteral("chckbxs1"));
    chckbxs1->setTitle(toQString("Формировать"));
    // The order of the captions must match kStartBox, kSignBox and kKABox, since the boxes are
    // addressed by position only.
    chckbxs1->SetStrings(
        {toQString("Стартовый сертификат"), toQString("Ключи ЭЦП"), toQString("Ключи связи")});
    chckbxs1->setMinimumSize(180, 90);

    Button1 = new QPushButton(act1->text(), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    // Stays disabled until passwordChanged() decides, which the constructor calls at the end.
    Button1->setEnabled(false);
    act1->setEnabled(false);
    Button2 = new QPushButton(toQString("Отменить"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(grpBox1);
    bottom->addWidget(chckbxs1);
    bottom->addStretch();
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgc1, 1);
    layout->addLayout(bottom);
}

// The stored placement (the tree's width) and the layout timer.
void TEditUserParmsForm::buildPlacementStore()
{
    FormStorage = new TCRevFormStorage(this);
    FormStorage->SetIniFileName(QStringLiteral("Software\\Velmar\\KvoForms\\GenPasParamsWindow2\\"));
    FormStorage->SetIniSection(QStringLiteral("GenPasParamsWindow2"));
    FormStorage->SetStoredProps({QStringLiteral("pnl1.Width")});

    tmr1 = new QTimer(this);
    tmr1->setInterval(kLayoutTimerMs);
}

// The commands, buttons, password edits, tree and editors box answer the user.
void TEditUserParmsForm::connectControls()
{
    connect(act1, &QAction::triggered, this, &TEditUserParmsForm::accept);
    // The button only triggers the action, so both must be enabled together: a disabled action
    // ignores trigger().
    connect(Button1, &QPushButton::clicked, act1, &QAction::trigger);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(actAdd, &QAction::triggered, this, &TEditUserParmsForm::addExtension);
    connect(actDelete, &QAction::triggered, this, &TEditUserParmsForm::deleteExtension);
    connect(PasswordEdit, &QLineEdit::textChanged, this, &TEditUserParmsForm::passwordChanged);
    connect(PasswordConfirm, &QLineEdit::textChanged, this, &TEditUserParmsForm::passwordChanged);
    connect(tmr1, &QTimer::timeout, this, &TEditUserParmsForm::layoutTimer);
    connect(tv1, &QTreeWidget::currentItemChanged, this, &TEditUserParmsForm::treeNodeChanged);
    connect(tv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pm1->popup(tv1->viewport()->mapToGlobal(pos)); });
    // The box calls this for the editors it creates. It has to be set before prepare() binds the
    // first entry, or the subject's editors would get no leave rules and no history names.
    CEditorsBox1->OnCreateEditor = [this](QObject*, TCompoundEdit* edit, int, const TCString& name, TCString&,
                                          TCString&) { return onCreateEditor(edit, name); };
    // Extension editing starts switched off; setExtensionEditing(true) has to be called to show
    // the buttons and the tree's menu.
    setExtensionEditing(false);
}

// Takes the starting state from the maker and its profile. The profile may be null, in which case
// there are no profile flags and no extra pages.
void TEditUserParmsForm::prepare()
{
    const TCXProfileDescriptor* profile = maker_.profile();
    const unsigned profileFlags = profile != nullptr ? profile->flags : 0;
    if ((profileFlags & pfSFDisabled) != 0) {
        // Written into the maker's mode so that the rgmStartLocked test at the end of this method
        // covers both a locked mode passed in and a profile that forbids the start certificate.
        maker_.setMode(maker_.mode() | rgmStartLocked);
    }
    chckbxs1->setVisible((maker_.mode() & rgmShowModes) != 0);

    // A stand-alone entry over the maker's name list, so that the subject can be shown, checked
    // and walked like an extension with sub-entries. It must exist before buildTree(), which
    // stores its address in the first node.
    subject_ = std::make_unique<TCX509StubListEntry>();
    subject_->setList(maker_.nameList());
    if (profile != nullptr) {
        frames_ = createPropFrames(profile->reqPropsEditors.c_str(), pgc1);
        for (TFPropFrame* frame : frames_) {
            pgc1->addTab(frame, frame->caption());
            // Called after the page is in the tab widget, with the maker whose properties the
            // frame edits.
            frame->placed(maker_);
        }
    }
    // The box lays its rows out by its width when an entry is bound, before the form is shown.
    CEditorsBox1->resize(kBoxWidth, kBoxHeight);
    // Selecting the subject node in here binds it to the editors box through treeNodeChanged.
    buildTree();
    setModeBoxes();

    applyLocalityRule();
    pgc1->setCurrentWidget(ts1);
    // These two adjustments come after setModeBoxes(), which sets the same box from the profile
    // and the extensions and would overwrite them.
    if ((maker_.mode() & rgmStartLocked) != 0) {
        chckbxs1->SetIsEnabled(kStartBox, false);
    }
    if ((maker_.mode() & rgmStartCleared) != 0) {
        chckbxs1->SetIsChecked(kStartBox, false);
    }
}

// Rebuilds the nodes from scratch. Nodes hold bare pointers to entries owned by subject_ or by the
// maker's list, so an entry must not be freed while its node is still there.
void TEditUserParmsForm::buildTree()
{
    tv1->setUpdatesEnabled(false);
    tv1->clear();
    subjectNode_ = new QTreeWidgetItem(tv1, {toQString(kSubjectCaption)});
    subjectNode_->setData(0, kEntryRole, QVariant::fromValue<void*>(subject_.get()));
    // Stays null while there are no extensions, so that no empty group is shown; addExtension()
    // creates the group when it is first needed.
    extNode_ = nullptr;
    TCXExtList& exts = maker_.editExtensions();
    if (exts.count() > 0) {
        extNode_ = new QTreeWidgetItem(tv1, {toQString(kExtensionsCaption)});
        for (int i = 0; i < exts.count(); ++i) {
            TCXEditsEntry* ext = exts.TCXEditsList::at(i);
            auto* node = new QTreeWidgetItem(extNode_, {toQString(entryLongName(*ext))});
            node->setData(0, kEntryRole, QVariant::fromValue<void*>(ext));
        }
    }
    tv1->expandAll();
    tv1->setUpdatesEnabled(true);
    // With navigating_ set, treeNodeChanged still binds the new entry but skips the checks for the
    // node being left.
    navigating_ = true;
    tv1->setCurrentItem(subjectNode_);
    navigating_ = false;
}

// Derives the boxes from what the full extension list already contains. For example, a
// digitalSignature value under keyUsage checks the signing box. Which boxes may be changed comes
// from the profile flags.
void TEditUserParmsForm::setModeBoxes()
{
    TCXExtList& full = maker_.fullExtensions();
    const unsigned profileFlags = maker_.profile() != nullptr ? maker_.profile()->flags : 0;
    chckbxs1->SetIsChecked(kStartBox, full.findByPath("extendedKeyUsage\\tempCertificate") != nullptr);
    chckbxs1->SetIsEnabled(kStartBox, (profileFlags & pfSFDisabled) == 0);
    chckbxs1->SetIsChecked(kSignBox, full.findByPath("keyUsage\\digitalSignature") != nullptr);
    chckbxs1->SetIsChecked(kKABox, full.findByPath("keyUsage\\keyAgreement") != nullptr);
    // On a key change both key boxes are frozen as they were derived above, whatever the profile
    // allows; accept() still reads their checks.
    if ((maker_.mode() & rgmKeyChange) != 0) {
        chckbxs1->SetIsEnabled(kSignBox, false);
        chckbxs1->SetIsEnabled(kKABox, false);
    } else {
        chckbxs1->SetIsEnabled(kSignBox, (profileFlags & pfMayBeForSign) != 0);
        chckbxs1->SetIsEnabled(kKABox, (profileFlags & pfMayBeForKeyAgreement) != 0);
    }
}

// The single switch for adding and deleting extensions: it changes the actions, the button panel
// and the tree's menu together. With Qt::NoContextMenu the tree does not send
// customContextMenuRequested, so pm1 cannot open.
void TEditUserParmsForm::setExtensionEditing(bool on)
{
    extensionEditing_ = on;
    actAdd->setVisible(on);
    actDelete->setVisible(on);
    pnl2->setVisible(on);
    tv1->setContextMenuPolicy(on ? Qt::CustomContextMenu : Qt::NoContextMenu);
    updateDeleteAction();
}

QString TEditUserParmsForm::password() const
{
    // Trimming changes nothing after a successful accept(), which refuses a password with blanks
    // at either end. Without a password group the result is a null string.
    return withPassword_ ? PasswordEdit->text().trimmed() : QString();
}

// ---- editors and the cross-field rules ------------------------------------------------------

bool TEditUserParmsForm::onCreateEditor(TCompoundEdit* edit, const TCString& name)
{
    const auto is = [&name](const char* text) { return name.compareIC(text) == 0; };
    TCompoundHistoryEdit* history = asHistoryEdit(edit);
    const bool ownHistory = is("cn") || is("email") || is("sn") || is("gn");
    // The name must stay the same between runs for the history to be found again; it is the entry
    // name, a dot and the profile's name.
    if (history != nullptr && ownHistory && maker_.profile() != nullptr) {
        // Input histories are kept per profile.
        history->SetNewValueName(name + "." + *maker_.profile());
    }
    // Leaving one of these two editors recomposes the full name, and leaving CN splits it;
    // eventFilter runs the rule on focus loss, not on each keystroke, so half-typed names are not
    // copied.
    if (is("sn") || is("gn")) {
        edit->setProperty(kLeaveRule, lrCompose);
    } else if (is("cn")) {
        edit->setProperty(kLeaveRule, lrSplit);
    } else if (is("l") && history != nullptr) {
        connect(edit, &QLineEdit::textChanged, this, &TEditUserParmsForm::applyLocalityRule);
    }
    return true;
}

// Tells whether both entries have rows in the box and the first one stands above the second. Names
// are compared without case and the first match counts. A missing entry leaves its index at -1 and
// gives false.
bool TEditUserParmsForm::editorsInOrder(const char* first, const char* second) const
{
    int a = -1;
    int b = -1;
    for (int i = 0; i < CEditorsBox1->GetEditorCount(); ++i) {
        const TCXEditsEntry* entry = CEditorsBox1->entryAt(i);
        if (entry == nullptr) {
            continue;
        }
        if (a < 0 && entry->compareIC(first) == 0) {
            a = i;
        } else if (b < 0 && entry->compareIC(second) == 0) {
            b = i;
        }
    }
    return a >= 0 && b >= 0 && a < b;
}

// Fills CN from the surname and the given name: "Smith" and "John" give "Smith John", replacing
// what CN held. It works only when GN stands above CN, so the user fills the parts first and the
// full name follows.
void TEditUserParmsForm::composeName()
{
    TCompoundEdit* sn = CEditorsBox1->editorByName("SN");
    TCompoundEdit* gn = CEditorsBox1->editorByName("GN");
    TCompoundEdit* cn = CEditorsBox1->editorByName("CN");
    if (sn == nullptr || gn == nullptr || cn == nullptr || !editorsInOrder("GN", "CN")) {
        return;
    }
    const TCXEditsEntry* snEntry = CEditorsBox1->entryOfEditor(sn);
    // Where the surname may stay empty, the name is neither composed nor split; splitName() has
    // the same test.
    if (snEntry == nullptr || (snEntry->getFlags() & TCXEditsEntry::kCanEmpty) != 0) {
        return;
    }
    TCString surname;
    TCString given;
    CEditorsBox1->getEditorsValue(sn, surname);
    CEditorsBox1->getEditorsValue(gn, given);
    if (!surname.isEmpty() && !given.isEmpty()) {
        // Reached only with both parts filled, so a half-entered name does not overwrite CN.
        CEditorsBox1->setEditorsValue(cn, surname + " " + given);
    }
}

// The reverse of composeName(), for forms where CN stands above SN. "Smith John Paul" has its
// first blank at position 5, so SN becomes "Smith" and GN "John Paul".
void TEditUserParmsForm::splitName()
{
    TCompoundEdit* sn = CEditorsBox1->editorByName("SN");
    TCompoundEdit* gn = CEditorsBox1->editorByName("GN");
    TCompoundEdit* cn = CEditorsBox1->editorByName("CN");
    if (sn == nullptr || gn == nullptr || cn == nullptr || !editorsInOrder("CN", "SN")) {
        return;
    }
    const TCXEditsEntry* snEntry = CEditorsBox1->entryOfEditor(sn);
    if (snEntry == nullptr || (snEntry->getFlags() & TCXEditsEntry::kCanEmpty) != 0) {
        return;
    }
    TCString name;
    CEditorsBox1->getEditorsValue(cn, name);
    if (name.isEmpty()) {
        return;
    }
    const int blank = name.charPos(0, ' ');
    if (blank < 0) {
        // A single word is taken as the surname, and GN keeps its value.
        CEditorsBox1->setEditorsValue(sn, name);
        return;
    }
    CEditorsBox1->setEditorsValue(sn, name.subString(0, blank));
    TCString given = name.subString(blank + 1, name.length());
    // Several blanks between the words would otherwise leave GN starting with blanks, or made of
    // blanks alone; then GN is not touched.
    given.trim();
    if (!given.isEmpty()) {
        CEditorsBox1->setEditorsValue(gn, given);
    }
}

// When the locality is Kiev, no region is given: the editor is disabled, greyed and emptied, and
// its entry is disabled too. Changing the locality back enables the region again, but the cleared
// text does not return. Does nothing on a node that lacks either editor.
void TEditUserParmsForm::applyLocalityRule()
{
    TCompoundEdit* locality = CEditorsBox1->editorByName("L");
    TCompoundEdit* region = CEditorsBox1->editorByName("ST");
    if (locality == nullptr || region == nullptr) {
        return;
    }
    TCXEditsEntry* entry = CEditorsBox1->entryOfEditor(region);
    QLabel* label = CEditorsBox1->labelOfEditor(region);
    const bool capital = strIsKiev(locality->getTextValue().c_str());
    region->enable(!capital);
    region->setColor(capital ? clBtnFace : clWindow);
    if (label != nullptr) {
        label->setEnabled(!capital);
    }
    if (entry != nullptr) {
        entry->disable(capital);
    }
    if (capital) {
        region->setTextValue(TCString());
    }
}

// ---- the tree ---------------------------------------------------------------------------------

TCXEditsEntry* TEditUserParmsForm::entryOf(const QTreeWidgetItem* item) const
{
    return item != nullptr ? static_cast<TCXEditsEntry*>(item->data(0, kEntryRole).value<void*>()) : nullptr;
}

// Runs on each change of the current node, by the user or by code. It first checks the node being
// left, then binds the new node's entry to the box. reverting_ and navigating_ mark changes made
// by the form itself.
void TEditUserParmsForm::treeNodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (closing_ || reverting_) {
        return;
    }
    if (!navigating_ && previous != nullptr && !leaveNodeChecks()) {
        // The failed node stays selected (the editors stay as they are); put back once the tree
        // has finished the change.
        QTimer::singleShot(0, this, [this, previous] {
            // The pointer is looked up in the tree, not used directly, because the node may have
            // been deleted before this delayed call runs.
            for (QTreeWidgetItemIterator it(tv1); *it != nullptr; ++it) {
                if (*it == previous) {
                    // The box still shows the previous node's entry, so this change must neither
                    // run the checks again nor rebind it.
                    reverting_ = true;
                    tv1->setCurrentItem(previous);
                    reverting_ = false;
                    return;
                }
            }
        });
        return;
    }
    if (current == nullptr) {
        return;
    }
    TCXEditsEntry* entry = entryOf(current);
    if (entry == nullptr) {
        // The extensions heading carries no entry, so the selection moves on to its first
        // extension. That calls this handler again, with navigating_ set because the checks have
        // already passed.
        if (current->childCount() > 0) {
            navigating_ = true;
            tv1->setCurrentItem(current->child(0));
            navigating_ = false;
        }
        return;
    }
    CEditorsBox1->setEntry(entry);
    // Binding creates new editors, so the region's state has to be applied to them again.
    applyLocalityRule();
    updateDeleteAction();
    // While the constructor runs, the form is not visible yet and the focus is left alone.
    if (isVisible() && CEditorsBox1->GetEditorCount() > 0) {
        CEditorsBox1->GetControls(0)->setFocus(Qt::OtherFocusReason);
    }
}

// Checks the history editors of the shown node and returns false at the first failure, after a
// message and with the focus on the editor at fault. Other kinds of editors are skipped here;
// checkAll() goes through the entries themselves.
bool TEditUserParmsForm::leaveNodeChecks()
{
    for (int i = 0; i < CEditorsBox1->GetEditorCount(); ++i) {
        TCompoundEdit* editor = CEditorsBox1->GetControls(i);
        TCXEditsEntry* entry = CEditorsBox1->entryAt(i);
        if (editor == nullptr || entry == nullptr || asHistoryEdit(editor) == nullptr) {
            continue;
        }
        TCString value;
        CEditorsBox1->getEditorsValue(editor, value);
        // An optional entry without a mask is not checked on leaving. One with a mask may be
        // blank, but not half filled: then the value reads as empty although the editor's text
        // holds letters or digits.
        if (entry->canEmpty()) {
            if (entry->getInputMask().isEmpty()) {
                continue;
            }
            if (value.isEmpty()) {
                if (typedIntoMask(editor->text())) {
                    showCheckError(TCFString(
                        "Параметр \"%s\" должен быть либо заполнен полностью, либо оставаться пустым!",
                        entryLongName(*entry).c_str()));
                    editor->setFocus(Qt::OtherFocusReason);
                    return false;
                }
                continue;
            }
        }
        // The checks read the entry, not the editor, so the typed value has to be stored first.
        entry->setValue(value);
        if (!checkEntry(*entry)) {
            editor->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

// navigating_ is set because this is called after a failed check: running leaveNodeChecks() here
// could show a second message and block the way to the entry at fault.
void TEditUserParmsForm::selectNodeOf(TCXEditsEntry* entry)
{
    for (QTreeWidgetItemIterator it(tv1); *it != nullptr; ++it) {
        if (entryOf(*it) == entry) {
            navigating_ = true;
            tv1->setCurrentItem(*it);
            navigating_ = false;
            return;
        }
    }
}

// ---- the checks -------------------------------------------------------------------------------

void TEditUserParmsForm::showCheckError(const TCString& text)
{
    msgBoxView(this, text.c_str(), kErrorCaption, kErrorBox);
}

// The list is filled on first use. The checks run in the listed order and stop at the first
// failure, so one entry reports one problem at a time.
bool TEditUserParmsForm::checkEntry(TCXEditsEntry& entry)
{
    if (checks_.empty()) {
        checks_ = {{checkRequiredValue, nullptr}, {checkNumericCode, nullptr}, {checkEmailValue, nullptr}};
    }
    return std::all_of(checks_.begin(), checks_.end(),
                       [&](const ValueCheck& c) { return c.check(*this, c.user, entry); });
}

// top is the entry that has a node in the tree; entry is the one being checked, either a row under
// top or top itself. On failure the page, then the node, then the editor are brought up: the
// editor exists only once its node is bound to the box.
bool TEditUserParmsForm::checkOne(TCXEditsEntry& top, TCXEditsEntry& entry)
{
    if (checkEntry(entry)) {
        return true;
    }
    pgc1->setCurrentWidget(ts1);
    selectNodeOf(&top);
    CEditorsBox1->focusEditor(entry.c_str());
    return false;
}

bool TEditUserParmsForm::checkAll()
{
    // Moves what is typed in the shown node into its entries; without this the loop below would
    // check the old values.
    CEditorsBox1->getValues();
    std::vector<TCXEditsEntry*> tops{subject_.get()};
    TCXExtList& exts = maker_.editExtensions();
    for (int i = 0; i < exts.count(); ++i) {
        tops.push_back(exts.TCXEditsList::at(i));
    }
    for (TCXEditsEntry* top : tops) {
        TCXEditsList* subs = top->subEntries();
        if (subs == nullptr || subs->count() == 0) {
            // The subject without attributes has nothing to check.
            if (top != subject_.get() && !checkOne(*top, *top)) {
                return false;
            }
            continue;
        }
        for (int i = 0; i < subs->count(); ++i) {
            if (!checkOne(*top, *subs->at(i))) {
                return false;
            }
        }
    }
    return true;
}

// Goes from the cheap checks to the changes: password, all entries, the extra pages, then the
// mode. Each failure returns with the form still open, and the maker's flags and mode are written
// only after the checks have passed.
void TEditUserParmsForm::accept()
{
    // accept() can be reached without the button, so the state set by passwordChanged() is tested
    // again.
    if (!Button1->isEnabled()) {
        return;
    }
    if (withPassword_) {
        QString text = PasswordEdit->text();
        const bool sysText = isSysPasswordText(text);
        // Blanks at either end would be cut from the stored password without the user knowing:
        // such a password is refused rather than changed.
        const bool blanks = text != text.trimmed();
        wipeText(text);
        if (!sysText) {
            showPasswordCharsRefused();
            PasswordEdit->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (blanks) {
            showCheckError(TCString("Пароль не может начинаться или заканчиваться пробелом!"));
            PasswordEdit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (!checkAll()) {
        return;
    }
    for (TFPropFrame* frame : frames_) {
        if (!frame->accepts(maker_)) {
            return;
        }
    }
    const bool start = chckbxs1->GetIsChecked(kStartBox);
    // An extended key usage left without purposes would make an empty extension: it goes.
    setFlagsValue(&maker_.fullExtensions(), "extendedKeyUsage", "tempCertificate", start ? 1 : 0, 1, "set",
                  true);
    unsigned mode = maker_.mode();
    if ((mode & rgmShowModes) != 0) {
        // Sets or clears the bit, so that unchecking a box also removes a mode the maker came
        // with.
        const auto follow = [&mode](unsigned bit, bool on) { mode = on ? (mode | bit) : (mode & ~bit); };
        follow(rgmStartCert, start);
        follow(rgmSignKeys, chckbxs1->GetIsChecked(kSignBox));
        follow(rgmKAKeys, chckbxs1->GetIsChecked(kKABox));
    } else {
        // With the boxes hidden the user has no choice to make: signing keys are always requested,
        // and the test for a missing key mode below cannot fail.
        mode |= rgmSignKeys;
    }
    // Stored even if the next test refuses the form; the next attempt reads the boxes again and
    // overwrites it.
    maker_.setMode(mode);
    if ((mode & (rgmSignKeys | rgmKAKeys)) == 0) {
        msgBoxView(this, "Необходимо задать хотя бы один из режимов формрования ключей!",
                   "Не задан режим генерации", kErrorBox);
        pgc1->setCurrentIndex(0);
        chckbxs1->setFocus(Qt::OtherFocusReason);
        return;
    }
    const unsigned all = rgmSignKeys | rgmKAKeys | rgmStartCert;
    // Only when a start certificate, signing keys and key agreement keys are all requested, and
    // not on a key change, is the request marked with genKAKeys.
    if ((mode & all) == all && (mode & rgmKeyChange) == 0) {
        setFlagsValue(&maker_.fullExtensions(), "extendedKeyUsage", "genKAKeys", 1, 1, "set", false);
    }
    QDialog::accept();
}

// Both accepting and rejecting end here in QDialog, so the tree's width is stored either way.
void TEditUserParmsForm::done(int result)
{
    FormStorage->store();
    QDialog::done(result);
}

// ---- keys, password and timer -----------------------------------------------------------------

bool TEditUserParmsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (closing_) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::FocusOut) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Menus and message boxes are windows of their own, so Escape in one of them does not close
    // this form.
    if (widget == nullptr || widget->window() != this) {
        return false;
    }
    if (type == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the editor for another control of the form, not for a pop-up or a window.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            const int rule = watched->property(kLeaveRule).toInt();
            if (rule == lrCompose) {
                composeName();
            } else if (rule == lrSplit) {
                splitName();
            }
        }
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Other modifier bits, such as the keypad one, are dropped so that the exact comparison below
    // also holds for digits typed on the keypad.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (mods == (Qt::ControlModifier | Qt::AltModifier) &&
        (key->key() == Qt::Key_1 || key->key() == Qt::Key_3 || key->key() == Qt::Key_N)) {
        if (type == QEvent::ShortcutOverride) {
            // Keeps the key away from shortcuts so that it arrives as a key press.
            event->accept();
            return true;
        }
        return hiddenKey(key->key());
    }
    // Taken before the focused editor sees it, so Escape closes the form from any control in it.
    if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        reject();
        return true;
    }
    return false;
}

bool TEditUserParmsForm::hiddenKey(int key)
{
    int min = 0;
    int max = 0;
    const QString defaultPassword = toQString(getPassMinMax(min, max));
    if (key == Qt::Key_1) {
        putPasswords(defaultPassword, defaultPassword);
    } else if (key == Qt::Key_3) {
        PasswordEdit->setText(toQString(kDeveloperTestPassword));
        PasswordConfirm->setText(PasswordEdit->text());
    } else if (key == Qt::Key_N) {
        // One stamp serves both values, so the name and the identifier carry the same time.
        const TCString stamp = time_t2Str(TCFlags<unsigned>(kTsDate | kTsTime | kTsCompact), 0);
        fillNamedValue("CN", TCFString(kTestUserName, stamp.c_str()));
        fillNamedValue("velmarExtUserID", TCFString(kTestUserId, stamp.c_str()));
        putPasswords(defaultPassword, defaultPassword);
    } else {
        return false;
    }
    return true;
}

// Sets the value in the box and in the first matching entry of the tree: the box holds only the
// current node's editors, while the entry may belong to another node.
void TEditUserParmsForm::fillNamedValue(const char* name, const TCString& text)
{
    CEditorsBox1->setValue(name, text);
    for (QTreeWidgetItemIterator it(tv1); *it != nullptr; ++it) {
        if (TCXEditsEntry* top = entryOf(*it)) {
            if (TCXEditsEntry* found = top->findByName(name, true)) {
                found->setValue(text);
                return;
            }
        }
    }
}

void TEditUserParmsForm::putPasswords(const QString& first, const QString& second)
{
    PasswordEdit->setText(first);
    PasswordConfirm->setText(second);
}

// The length is counted without outer blanks, but the two edits must match exactly. With a minimum
// of 6, "abc" followed by three blanks counts as 3 and keeps the button disabled. Without a
// password the form can be accepted at once.
void TEditUserParmsForm::passwordChanged()
{
    bool enabled = true;
    if (withPassword_) {
        const QString text = PasswordEdit->text();
        enabled = text.trimmed().size() >= passMin_ && text == PasswordConfirm->text();
    }
    act1->setEnabled(enabled);
    Button1->setEnabled(enabled);
}

// The layout is polled by tmr1, so the label follows a switch within about 200 ms.
void TEditUserParmsForm::layoutTimer()
{
    txt1->setText(toQString(getKBLayoutName()));
}

// ---- non-standard extensions ------------------------------------------------------------------

void TEditUserParmsForm::updateDeleteAction()
{
    // Before the tree is filled there is no current node; entryOf() then gives null and the action
    // is disabled.
    const TCXEditsEntry* entry = entryOf(tv1->currentItem());
    actDelete->setEnabled(entry != nullptr && (entry->getFlags() & kAddedByUser) != 0);
}

// Lets the user pick an object identifier, turns the chosen line into an extension and appends it.
// A cancelled choice or a line that does not parse changes nothing.
void TEditUserParmsForm::addExtension()
{
    if (!extensionEditing_) {
        return;
    }
    TCString line;
    if (!selectOidObjectDlg(&line, true)) {
        return;
    }
    auto entry = std::make_unique<TCX509ExtEntry>();
    if (!entry->parse(line.c_str())) {
        return;
    }
    // The flag is what later lets updateDeleteAction() and deleteExtension() accept this entry;
    // those without it cannot be deleted.
    entry->setFlags(entry->getFlags() | kAddedByUser);
    TCXExtList& exts = maker_.editExtensions();
    // A duplicate is refused before the list takes the entry, so the unique_ptr still owns it and
    // frees it on return.
    if (exts.findByName(entry->c_str(), false) != nullptr) {
        showCheckError(TCFString("Расширение \"%s\" уже присутствует в списке!", entry->c_str()));
        return;
    }
    // Ownership passes to the maker's list; the raw pointer is kept only for the tree node.
    TCX509ExtEntry* added = entry.release();
    exts.atInsert(added, exts.count());
    if (extNode_ == nullptr) {
        extNode_ = new QTreeWidgetItem(tv1, {toQString(kExtensionsCaption)});
    }
    auto* node = new QTreeWidgetItem(extNode_, {toQString(entryLongName(*added))});
    // Cast to the base first, because entryOf() turns the stored void* back into a TCXEditsEntry*,
    // and a void* has to be read back as the type it was made from.
    node->setData(0, kEntryRole, QVariant::fromValue<void*>(static_cast<TCXEditsEntry*>(added)));
    extNode_->setExpanded(true);
    // An ordinary change of node: the one being left is checked, and if it fails the selection
    // goes back to it while the new extension stays in the list.
    tv1->setCurrentItem(node);
}

// Takes the entry away from its users before freeing it: first the editors box, then the tree
// node, and the maker's list last. Another order would leave the box or the node with a pointer to
// a freed entry.
void TEditUserParmsForm::deleteExtension()
{
    QTreeWidgetItem* node = tv1->currentItem();
    TCXEditsEntry* entry = entryOf(node);
    if (!extensionEditing_ || entry == nullptr || (entry->getFlags() & kAddedByUser) == 0) {
        return;
    }
    if (CEditorsBox1->getEntry() == entry) {
        CEditorsBox1->setEntry(nullptr);
    }
    // Deleting the current node makes the tree choose another one by itself; navigating_ keeps the
    // checks out of that change and of the move to the subject.
    navigating_ = true;
    delete node;
    tv1->setCurrentItem(subjectNode_);
    navigating_ = false;
    maker_.editExtensions().free(entry);
}

// Runs the editor modally. A null passwordOut means that no password is asked for; otherwise it
// must have room for kMakerPasswordSize characters. Returns false when the user cancels or the
// password cannot be copied.
bool editUserParamsDlg(TCRequestParamMaker& maker, char* passwordOut, const char* caption)
{
    TEditUserParmsForm form(activeOrMainForm(), maker, passwordOut != nullptr);
    if (caption != nullptr) {
        form.setWindowTitle(toQString(caption));
    }
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    if (passwordOut == nullptr) {
        return true;
    }
    QString text = form.password();
    const bool copied = copyPasswordText(text, passwordOut, kMakerPasswordSize);
    // The local copy is wiped whether or not the copying succeeded.
    wipeText(text);
    return copied;
}

// The container tree frame: the tree of a key container's objects and private keys, the selected
// object's HTML view, and the deletion of objects and keys with the owner's confirmation.
#include "app/frames/TCtxListsViewFrame.h"

#include "app/dialogs/TMessageViewForm.h"
#include "app/objectviews/THTMLViewer.h"

#include <components/common/TResImageList.h>
#include <components/common/colors.h>
#include <components/common/strip_pictures.h>
#include <components/common/sys_text.h>
#include <components/lists/object_data.h>

#include <baselib/TCString.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Base.h>

#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstdint>

// Shown when no object row is selected: after a rebuild, or on a root or group node. kNoObjectPage
// is for a private key with no related object, and for a frame without a container.
const char* const TCtxListsViewFrame::kSelectPage =
    "<center><font color=\"green\"><b>Для просмотра выделите требуемый объект</b></font></center>";
const char* const TCtxListsViewFrame::kNoObjectPage =
    "<center><font color=\"maroon\"><b>Отсутствует связанный PKI-объект</b></font></center>";

namespace {

// Data stored on the tree nodes. Object and key rows carry the object and image roles, group rows
// the group and image roles; the two root nodes carry none of them.
constexpr int kObjectRole = Qt::UserRole;
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

// Item lists of the container by type.
constexpr std::uint8_t kNewKeys = 1;
constexpr std::uint8_t kActiveKeys = 2;
constexpr std::uint8_t kRequests = 3;
constexpr std::uint8_t kCertificates = 4;
constexpr std::uint8_t kPreviousKeys = 7;

// Pictures of the page image strip.
constexpr int kImgActive = strips::RootCaMainPageControl::kActiveKeys;
constexpr int kImgCertificates = strips::RootCaMainPageControl::kCertificates;
constexpr int kImgNext = strips::RootCaMainPageControl::kNextKeys;
constexpr int kImgRequests = strips::RootCaMainPageControl::kRequests;
constexpr int kImgKeyAgreementKey = strips::RootCaMainPageControl::kKeyAgreementKey;
constexpr int kImgSignKey = strips::RootCaMainPageControl::kSignatureKey;
constexpr int kImgPrevious = strips::RootCaMainPageControl::kPreviousKeys;

// Gives null for a null node, and for roots, groups and keys without a related object. On a key
// row the result is the related certificate or request, not the key itself.
TKvo509Base* objectOf(const QTreeWidgetItem* node)
{
    return node == nullptr ? nullptr : dataObject<TKvo509Base>(node->data(0, kObjectRole));
}

// Counts the parents: "Открытые ключи" is 0, "Сертификаты" under it is 1 and a certificate in that
// group is 2. The selection and deletion code relies on rows of level 2 being objects or keys.
// node must not be null.
int levelOf(const QTreeWidgetItem* node)
{
    int level = 0;
    for (const QTreeWidgetItem* p = node->parent(); p != nullptr; p = p->parent()) {
        ++level;
    }
    return level;
}

const char* statusText(KvoStatus st)
{
    return BRTL_GetTextMessage(static_cast<int>(st));
}

} // namespace

// The order matters: the tree makes the splitter that the detail panel joins, and the signals are
// connected only when the tree and menu exist. The first fill comes last because it needs the
// pictures and the HTML view; without a context it shows the empty state.
TCtxListsViewFrame::TCtxListsViewFrame(QWidget* owner, TKvo509Csp* context) : QWidget(owner)
{
    loadImages();
    buildTree();
    buildDetailPanel();
    buildPopupMenu();
    connectTree();

    if (context != nullptr) {
        setContainer(context->container());
    } else {
        rebuildTree();
    }
}

// The pictures of the tree's nodes.
void TCtxListsViewFrame::loadImages()
{
    rsmglstPage = new TResImageList(this);
    rsmglstPage->SetPixelFormat(pf4bit);
    rsmglstPage->LoadFromResource(TCString("BMP_RootCaMainPageControl"));
}

// The splitter filling the frame and the tree on its left: one row selected at a time, no editing.
void TCtxListsViewFrame::buildTree()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    spl1 = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(spl1);

    tv1 = new QTreeWidget(spl1);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    tv1->setColumnCount(1);
    tv1->setIndentation(19);
    tv1->setSelectionMode(QAbstractItemView::SingleSelection);
    tv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->setContextMenuPolicy(Qt::CustomContextMenu);
}

// The HTML view of the selected object on the splitter's right, taking the extra width.
void TCtxListsViewFrame::buildDetailPanel()
{
    pnl1 = new QWidget(spl1);
    auto* panel = new QVBoxLayout(pnl1);
    panel->setContentsMargins(0, 0, 0, 0);
    htmlvwr1 = new THTMLViewer(pnl1);
    htmlvwr1->setObjectName(QStringLiteral("htmlvwr1"));
    htmlvwr1->applyInfoBackground();
    panel->addWidget(htmlvwr1);
    // Adding both again in this order fixes the tree at index 0 and the panel at index 1, the
    // index that the stretch factor below refers to.
    spl1->addWidget(tv1);
    spl1->addWidget(pnl1);
    spl1->setSizes({295, 500});
    spl1->setStretchFactor(1, 1);
}

// The tree's pop-up menu; its items are placeholders until the owner binds its actions to them.
void TCtxListsViewFrame::buildPopupMenu()
{
    pm1 = new QMenu(this);
    saveMI = pm1->addAction(QStringLiteral("Save"));
    statusMI = pm1->addAction(QStringLiteral("Status"));
    pm1->addSeparator();
    deleteMI = pm1->addAction(QStringLiteral("Delete"));
    pm1->addSeparator();
    ChangeMI = pm1->addAction(QStringLiteral("Change"));
    addEncodeMI = pm1->addAction(QStringLiteral("Add Encode"));
    pm1->addSeparator();
    ActLockMI = pm1->addAction(QStringLiteral("ActLock"));
}

void TCtxListsViewFrame::connectTree()
{
    // A mouse press makes the node current before it selects it, the keys select it first: the
    // node is taken when either has happened, so a click selects its object as the arrow keys do.
    const auto changed = [this]() {
        tv1Change(tv1->currentItem());
        Q_EMIT selectionChanged();
    };
    connect(tv1, &QTreeWidget::currentItemChanged, this, changed);
    // One move can bring both signals, so the page may be loaded and selectionChanged emitted
    // twice; receivers have to bear repeated calls.
    connect(tv1, &QTreeWidget::itemSelectionChanged, this, changed);
    connect(tv1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The node under the pointer becomes current before the menu opens, so the menu's actions
        // work on the row that was clicked. A click on empty space keeps the current row.
        if (QTreeWidgetItem* node = tv1->itemAt(pos)) {
            tv1->setCurrentItem(node);
        }
        pm1->popup(tv1->viewport()->mapToGlobal(pos));
    });
}

TCtxListsViewFrame::~TCtxListsViewFrame() = default;

// Puts the owner's action in the place of a menu item and makes the member refer to it. item is a
// reference to one of the frame's own pointers. A null action, or one already bound to this item,
// changes nothing.
void TCtxListsViewFrame::bindMenuItem(QAction*& item, QAction* action)
{
    if (action == nullptr || item == action) {
        return;
    }
    if (pm1->actions().contains(action)) {
        // One action serves several items: the menu shows it once.
        pm1->removeAction(item);
        if (item->parent() == this || item->parent() == pm1) {
            item->deleteLater();
        }
    } else {
        // Inserted before the old item is removed, so the action takes over its position in the
        // menu.
        pm1->insertAction(item, action);
        // An action another item still names stays in the menu; only the frame's own items go.
        int uses = 0;
        // The item being replaced counts itself once, so a count of 1 means no other member names
        // it and it can leave the menu; 2 or more means it is still in use.
        for (const QAction* named : {saveMI, statusMI, deleteMI, ChangeMI, addEncodeMI, ActLockMI}) {
            uses += named == item ? 1 : 0;
        }
        if (uses < 2) {
            pm1->removeAction(item);
        }
        // Only actions made for this frame or its menu are deleted; the owner's actions belong
        // elsewhere and are merely taken out of the menu. deleteLater leaves the object valid for
        // the rest of this call.
        if (item->parent() == this || item->parent() == pm1) {
            item->deleteLater();
        }
    }
    item = action;
}

// Null empties the tree. Passing the same container again is a way to show its changed contents,
// since the tree is always built anew.
void TCtxListsViewFrame::setContainer(TCBaseUserKeysContext* container)
{
    container_ = container;
    rebuildTree();
}

void TCtxListsViewFrame::loadPage(const char* html)
{
    htmlvwr1->loadPage(TCString(html));
}

// The group number stored on the node is what groupOf later reads from an object's parent, so rows
// must be added directly under the node returned here.
QTreeWidgetItem* TCtxListsViewFrame::addGroup(QTreeWidgetItem* root, const char* caption, int image,
                                              Group group)
{
    auto* node = new QTreeWidgetItem(root, QStringList(toQString(caption)));
    node->setIcon(0, rsmglstPage->Icon(image));
    node->setData(0, kGroupRole, static_cast<int>(group));
    node->setData(0, kImageRole, image);
    groups_[group] = node;
    return node;
}

// Adds one row for each certificate or request. The nodes refer to the container's objects, so the
// tree has to be rebuilt once any of them is freed.
void TCtxListsViewFrame::fillObjects(QTreeWidgetItem* group, const TCSBaseKeysList& list, int image)
{
    for (int i = 0; i < list.getCount(); ++i) {
        // The list's type picks the accessor: the certificate list is read with asX509, any other
        // as requests. Both results become the common base type, which is what objectOf reads
        // back.
        TKvo509Base* obj = list.getType() == kCertificates ? static_cast<TKvo509Base*>(list.asX509(i))
                                                           : list.asTKvo509Req(i);
        if (obj == nullptr) {
            continue;
        }
        auto* node = new QTreeWidgetItem(group, QStringList(toQString(obj->commonName())));
        node->setIcon(0, rsmglstPage->Icon(image));
        node->setData(0, kObjectRole, objectData(obj));
        node->setData(0, kImageRole, image);
    }
}

// Adds one row per private key, with the related certificate or request as its object. The key
// itself is not stored: deletePrivateKey finds it again from the row's text and picture, so a
// change to either here must be matched there. container_ must not be null.
void TCtxListsViewFrame::fillKeys(QTreeWidgetItem* group, TCSBaseKeysList& list)
{
    for (int i = 0; i < list.getCount(); ++i) {
        TCPrivateKey* key = list.asPrivateKey(i);
        if (key == nullptr) {
            continue;
        }
        // May find nothing; the row then holds a null object, and selecting it shows
        // kNoObjectPage.
        TKvo509Base* related = container_->findRelatedPKIObject(key);
        const int image = key->checkFlags(KVO_PKEY_KEY_AGREEMENT) ? kImgKeyAgreementKey : kImgSignKey;
        auto* node = new QTreeWidgetItem(group, QStringList(toQString(key->getID()->asHex()).toUpper()));
        node->setIcon(0, rsmglstPage->Icon(image));
        node->setData(0, kObjectRole, objectData(related));
        node->setData(0, kImageRole, image);
    }
}

// Drops all nodes and builds the tree from the container's present lists. The selection is lost,
// and current_ with it, so callers must not use a node pointer they held before the call.
void TCtxListsViewFrame::rebuildTree()
{
    for (QTreeWidgetItem*& g : groups_) {
        g = nullptr;
    }
    current_ = nullptr;
    tv1->setUpdatesEnabled(false);
    // Clearing the tree would otherwise report changes of the current node and run tv1Change in
    // the middle of the rebuild, when nodes may refer to objects already freed. The block lasts to
    // the end of the method.
    const QSignalBlocker quiet(tv1);
    tv1->clear();
    if (container_ == nullptr) {
        // This early return needs its own call; without it the tree would stay frozen on screen.
        tv1->setUpdatesEnabled(true);
        loadPage(kNoObjectPage);
        return;
    }
    struct GroupRow
    {
        bool privateKeys;
        const char* caption;
        int image;
        Group group;
        std::uint8_t listType;
    };
    // The order of the rows is the order of the groups on screen. privateKeys picks both the root
    // node and the fill method, so a new row needs the flag that suits its list type.
    static const GroupRow rows[] = {
        {false, "Сертификаты", kImgCertificates, gCertificates, kCertificates},
        {false, "Запросы", kImgRequests, gRequests, kRequests},
        {true, "Действующие", kImgActive, gActive, kActiveKeys},
        {true, "Очередные", kImgNext, gNext, kNewKeys},
        {true, "Предыдущие", kImgPrevious, gPrevious, kPreviousKeys},
    };
    auto* publicRoot = new QTreeWidgetItem(tv1, QStringList(toQString("Открытые ключи")));
    auto* privateRoot = new QTreeWidgetItem(tv1, QStringList(toQString("Личные ключи")));
    for (const GroupRow& row : rows) {
        TCSBaseKeysList* list = container_->list(row.listType);
        // An absent or empty list gets no group node, so its entry in groups_ stays null.
        if (list == nullptr || list->getCount() == 0) {
            continue;
        }
        QTreeWidgetItem* group =
            addGroup(row.privateKeys ? privateRoot : publicRoot, row.caption, row.image, row.group);
        if (row.privateKeys) {
            fillKeys(group, *list);
        } else {
            fillObjects(group, *list, row.image);
        }
        // Certificates start collapsed, the other groups open.
        group->setExpanded(row.group != gCertificates);
    }
    publicRoot->setExpanded(true);
    privateRoot->setExpanded(true);
    // Key-agreement objects on the pale blue background, in an ink that reads on it whatever the
    // style; a selected node shows the selection.
    for (QTreeWidgetItemIterator it(tv1); *it != nullptr; ++it) {
        TKvo509Base* obj = objectOf(*it);
        if (obj == nullptr) {
            continue;
        }
        // An object with both the key-agreement and the signature flag keeps the ordinary colours.
        // Key rows are coloured too, by the flags of their related object, not by those of the
        // key.
        const unsigned flags = obj->getFlags();
        if ((flags & kvoRfKeyAgreement) != 0 && (flags & kvoRfSign) == 0) {
            (*it)->setBackground(0, QBrush(toQColor(clKeyAgreementRow)));
            (*it)->setForeground(0, QBrush(toQColor(clKeyAgreementRowText)));
        }
    }
    tv1->setUpdatesEnabled(true);
    loadPage(kSelectPage);
}

// Reads the group from the parent node, so it is meant for object and key rows. A null node or a
// root has no parent and gives gNone.
TCtxListsViewFrame::Group TCtxListsViewFrame::groupOf(const QTreeWidgetItem* node) const
{
    const QTreeWidgetItem* parent = node != nullptr ? node->parent() : nullptr;
    return parent == nullptr ? gNone : static_cast<Group>(parent->data(0, kGroupRole).toInt());
}

// Sets current_ and the page for the selected row. current_ is cleared first, so it stays null for
// a root, a group or a key without a related object, and never keeps the object selected before.
void TCtxListsViewFrame::tv1Change(QTreeWidgetItem* node)
{
    current_ = nullptr;
    // The current node can be unselected, for instance halfway through a mouse press; it then
    // counts as no choice.
    if (node == nullptr || !node->isSelected() || levelOf(node) < 2) {
        loadPage(kSelectPage);
        return;
    }
    if (TKvo509Base* obj = objectOf(node)) {
        current_ = obj;
        TCString html;
        obj->getView(html, false);
        htmlvwr1->loadPage(html);
    } else {
        loadPage(kNoObjectPage);
    }
}

// Only rows at level 2 qualify, so roots and whole groups cannot be deleted. This does not look at
// the container, which deleteSelected checks itself.
bool TCtxListsViewFrame::canDelete() const
{
    QTreeWidgetItem* node = tv1->currentItem();
    return node != nullptr && node->isSelected() && levelOf(node) == 2;
}

// Chooses the deletion by the row's group and rebuilds the tree when it reports success. The tree
// may already have been rebuilt inside, so node is not used after the switch.
bool TCtxListsViewFrame::deleteSelected()
{
    if (!canDelete() || container_ == nullptr) {
        return false;
    }
    QTreeWidgetItem* node = tv1->currentItem();
    bool done = false;
    switch (groupOf(node)) {
    case gCertificates:
    case gRequests:
        done = deleteObject(node);
        break;
    case gActive:
        // The list can be dereferenced because a group node is made only for a list that exists
        // and has entries.
        done = deletePrivateKey(node, *container_->list(kActiveKeys));
        break;
    case gNext:
        done = deletePrivateKey(node, *container_->list(kNewKeys));
        break;
    case gPrevious:
        done = deletePrivateKey(node, *container_->list(kPreviousKeys));
        break;
    case gNone:
        break;
    }
    if (done) {
        rebuildTree();
    }
    return done;
}

// Asks for confirmation, deletes the certificate or request, alone or with its private keys, then
// saves the container. The result says whether the object left the loaded container, so it can be
// true although the saving failed and an error was shown.
bool TCtxListsViewFrame::deleteObject(QTreeWidgetItem* node)
{
    TKvo509Base* obj = objectOf(node);
    if (obj == nullptr) {
        return false;
    }
    // A copy, because the name is still needed for the messages after the object is gone.
    const TCString name = obj->commonName();
    const bool isRequest = groupOf(node) == gRequests;
    if (showMessageView(toQString(TCFString("Подтвердите удаление %s ключей владельца \"%s\".",
                                            obj->gi_caption(), name.c_str())),
                        mvkConfirmation, mvButton(mvbYes) | mvButton(mvbNo)) != mrYes) {
        return false;
    }
    bool withKeys = false;
    // The second question comes only when another row, in practice a private key, carries the same
    // object. Answering No there still deletes the object, only without its keys.
    if (findTwinNode(node) != nullptr) {
        withKeys =
            showMessageView(
                toQString(TCFString("Удалить личные ключи, связанные с  %s ключей владельца \"%s\"?",
                                    isRequest ? "запросом на сертификат" : "сертификатом", name.c_str())),
                mvkConfirmation, mvButton(mvbYes) | mvButton(mvbNo)) == mrYes;
    }
    // The caption texts outlive the object: the deletion frees it.
    const TCString caption(obj->caption());
    const TCString giCaption(obj->gi_caption());
    // Copied for the same reason as the captions: the deletion calls get an identifier that does
    // not live inside the object being freed.
    const TCIdentifier id(obj->getKeyID());
    const TCSBaseKeysList* objects = container_->list(isRequest ? kRequests : kCertificates);
    // The count tells what really happened, whatever the status says: 3 before and 2 after means
    // the object is gone, 3 and 3 means it is still held.
    const int held = objects->getCount();
    KvoStatus st = 0;
    if (withKeys) {
        st = container_->deleteAllKeyData(id);
    } else if (isRequest) {
        st = container_->delRequestInt(id, false);
    } else {
        st = container_->deleteCertificate(id);
    }
    // A deletion may free the object and fail only when the container is written back: whatever
    // the status, a freed object leaves the tree and the pages before any box is shown.
    const bool deleted = objects->getCount() < held;
    if (deleted) {
        current_ = nullptr;
        rebuildTree();
        Q_EMIT containerChanged();
        // The container is saved only if the deletion itself did not fail. A failure keeps its own
        // status for the message below, and the result of the saving takes its place otherwise.
        if (!bxl::isFailure(st)) {
            st = container_->update();
        }
    }
    if (bxl::isFailure(st)) {
        TCFString text("Удаление %s ключей владельца \"%s\". %s!", giCaption.c_str(), name.c_str(),
                       statusText(st));
        if (deleted) {
            text.cat_printf("\n%s, владелец - \"%s\", %s", caption.c_str(), name.c_str(),
                            withKeys ? "и связанные с ним личные ключи удалены из загруженного контейнера, "
                                       "но контейнер не сохранен."
                                     : "удален из загруженного контейнера, но контейнер не сохранен.");
        }
        showMessageView(toQString(text), mvkError, mvButton(mvbOK));
        return deleted;
    }
    TCFString text("%s, владелец - \"%s\", ", caption.c_str(), name.c_str());
    text.cat_printf("%s", withKeys ? "и связанные с ним личные ключи успешно удалены из контейнера."
                                   : "успешно удален из контейнера.");
    showMessageView(toQString(text), mvkInformation, mvButton(mvbOK));
    return true;
}

// Finds the key behind the row, asks for confirmation, removes the key from the list and saves the
// container. list must be the one the row's group was filled from, or the key will not be found.
// False is also returned when the key was removed but the saving failed.
bool TCtxListsViewFrame::deletePrivateKey(QTreeWidgetItem* node, TCSBaseKeysList& list)
{
    const TCString nodeText = toSysText(node->text(0));
    // The picture records the key's use as fillKeys saw it. Comparing it as well as the ID keeps a
    // signature key and a key-agreement key with equal IDs apart.
    const bool keyAgreement = node->data(0, kImageRole).toInt() == kImgKeyAgreementKey;
    TCPrivateKey* key = nullptr;
    for (int i = 0; i < list.getCount() && key == nullptr; ++i) {
        TCPrivateKey* k = list.asPrivateKey(i);
        if (k != nullptr && k->checkFlags(KVO_PKEY_KEY_AGREEMENT) == keyAgreement &&
            toQString(k->getID()->asHex()).compare(node->text(0), Qt::CaseInsensitive) == 0) {
            key = k;
        }
    }
    if (key == nullptr) {
        showMessageView(toQString(TCFString("Ошибка поиска личного ключа с ID=%s в загруженном контйенере!",
                                            nodeText.c_str())),
                        mvkError, mvButton(mvbOK));
        return false;
    }
    // The related object names the owner; a key without one is named by its ID. The text is copied
    // before anything is deleted, as the final messages still use it.
    const TCString owner = current_ != nullptr ? current_->commonName() : nodeText;
    const char* kind = keyAgreement ? "связи" : "подписи";
    if (showMessageView(toQString(TCFString("Подтвердите удаление личного ключа %s владельца \"%s\".", kind,
                                            owner.c_str())),
                        mvkConfirmation, mvButton(mvbYes) | mvButton(mvbNo)) != mrYes) {
        return false;
    }
    // Must come before deleteBuff, as it still needs the key; the pointer is not used after the
    // removal.
    container_->checkPKeyDeletion(key);
    list.deleteBuff(key);
    container_->setModified(true);
    current_ = nullptr;
    {
        // Deleting the current row makes the tree choose another one, which would run tv1Change
        // and announce a selection before the container is saved. The inner block lifts the
        // silence right after the deletion.
        const QSignalBlocker quiet(tv1);
        delete node;
    }
    const KvoStatus st = container_->update();
    if (bxl::isFailure(st)) {
        // The key has left the loaded container already (and the tree with it); only the file
        // still holds it.
        TCFString text("Удаление личного ключа %s владельца \"%s\". %s!", kind, owner.c_str(),
                       statusText(st));
        text.cat_printf(
            "\nЛичный ключ %s владельца \"%s\" удален из загруженного контейнера, но контейнер не "
            "сохранен.",
            kind, owner.c_str());
        showMessageView(toQString(text), mvkError, mvButton(mvbOK));
        return false;
    }
    showMessageView(toQString(TCFString("Личный ключ %s владельца \"%s\" успешно удален из контейнера.", kind,
                                        owner.c_str())),
                    mvkInformation, mvButton(mvbOK));
    return true;
}

// Finds another row with the same object, which links a certificate or request to a private key
// related to it. Pointers are compared, not names or IDs. Null when the row has no object or no
// other row shares it.
QTreeWidgetItem* TCtxListsViewFrame::findTwinNode(QTreeWidgetItem* node) const
{
    TKvo509Base* obj = objectOf(node);
    if (obj == nullptr) {
        return nullptr;
    }
    for (QTreeWidgetItemIterator it(tv1); *it != nullptr; ++it) {
        if (*it != node && objectOf(*it) == obj) {
            return *it;
        }
    }
    return nullptr;
}

void TCtxListsViewFrame::showNodeOnTreePage(QTreeWidgetItem* node)
{
    // Bring forward every page on the way up that holds the frame; a tab widget's page goes
    // through the tab widget, so that its tab bar marks the page shown.
    QWidget* child = this;
    // child stays one step behind p, so when p is a page stack, child is the page in it that leads
    // down to this frame. The walk goes on to the top, so nested stacks are all switched.
    for (QWidget* p = parentWidget(); p != nullptr; child = p, p = p->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(p)) {
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                tabs->setCurrentWidget(child);
            } else {
                stack->setCurrentWidget(child);
            }
        }
    }
    detailPage_ = true;
    tv1->setFocus();
    tv1->setCurrentItem(node);
    current_ = nullptr;
}

// A selected row counts only if its parent is the "Действующие" group; the current node alone is
// not enough, as it may be unselected.
bool TCtxListsViewFrame::activeKeySelected() const
{
    QTreeWidgetItem* node = tv1->currentItem();
    return node != nullptr && node->isSelected() && groupOf(node) == gActive;
}

// Applies the same condition as activeKeySelected: the action is shown, with its texts set anew,
// for a selected active key and hidden otherwise. It has to be called again after each selection
// change, and a null action is ignored.
void TCtxListsViewFrame::updateChangeKeyAction(QAction* action) const
{
    if (action == nullptr) {
        return;
    }
    QTreeWidgetItem* node = tv1->currentItem();
    if (node != nullptr && node->isSelected() && groupOf(node) == gActive) {
        action->setVisible(true);
        action->setText(toQString("Сменить ключ"));
        action->setToolTip(toQString("Сменить ключ"));
        action->setStatusTip(toQString("Выполнить смену выбранного личного ключа"));
    } else {
        action->setVisible(false);
    }
}

// The container tree: everything a key container holds (certificates and requests, active, next and
// previous private keys) as a tree, the HTML view of the selected object beside it, and deletion of
// objects and private keys from the container.
#pragma once

#include <QtWidgets/QWidget>

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TCBaseUserKeysContext;
class TCSBaseKeysList;
class TKvo509Base;
class TKvo509Csp;
class TResImageList;
class THTMLViewer;

class TCtxListsViewFrame : public QWidget
{
    Q_OBJECT

public:
    /// owner: the parent widget. context (or null): its container is shown at once. Neither the
    /// context nor the container is owned.
    explicit TCtxListsViewFrame(QWidget* owner = nullptr, TKvo509Csp* context = nullptr);
    ~TCtxListsViewFrame() override;

    /// Remembers the container (not owned; null: none) and rebuilds the tree.
    void setContainer(TCBaseUserKeysContext* container);
    TCBaseUserKeysContext* container() const { return container_; }
    /// The tree anew from the container's lists; the selection and the current object go.
    void rebuildTree();

    /// A node is selected and it stands at level 2.
    bool canDelete() const;
    /// Deletes the selected node's object or private key after the user's confirmation; the tree
    /// is rebuilt when it did. False when nothing was deleted; true also when the object went from
    /// the container but writing the container back failed (the box says so).
    bool deleteSelected();
    /// The first other node showing the same object; null when none.
    QTreeWidgetItem* findTwinNode(QTreeWidgetItem* node) const;
    /// Brings the page holding the frame forward, focuses the tree and selects node.
    void showNodeOnTreePage(QTreeWidgetItem* node);
    /// Shows the key-change action (caption "Сменить ключ") while an active key is selected;
    /// hides it otherwise.
    void updateChangeKeyAction(QAction* action) const;
    /// The node of the group "Действующие" (the active private keys); null before a tree is built.
    QTreeWidgetItem* activeGroupNode() const { return groups_[gActive]; }
    /// A node under "Действующие" is selected.
    bool activeKeySelected() const;

    /// The object of the selected node; null when none.
    TKvo509Base* currentObject() const { return current_; }
    /// True while the main window shows this frame's page.
    bool detailPage() const { return detailPage_; }
    void setDetailPage(bool on) { detailPage_ = on; }

    /// The page the viewer shows (for the tree, not for the user).
    static const char* const kSelectPage;
    static const char* const kNoObjectPage;

    /// Components, owned by the frame.
    QTreeWidget* tv1;
    QSplitter* spl1;
    QWidget* pnl1;
    THTMLViewer* htmlvwr1;
    QMenu* pm1;
    QAction* saveMI;
    QAction* statusMI;
    QAction* deleteMI;
    QAction* ChangeMI;
    QAction* addEncodeMI;
    QAction* ActLockMI;
    TResImageList* rsmglstPage;

    /// Puts action in place of the pop-up menu item (item then names it).
    void bindMenuItem(QAction*& item, QAction* action);

Q_SIGNALS:
    /// After the tree's own handling of a selection change.
    void selectionChanged();
    /// A certificate or request was deleted from the container (its object is freed), before any
    /// box about it is shown.
    void containerChanged();

protected:
    /// The tree's selection changed.
    void tv1Change(QTreeWidgetItem* node);

private:
    enum Group { gNone, gCertificates, gRequests, gActive, gNext, gPrevious };

    // The frame's builders, in the order the constructor calls them.
    void loadImages();
    void buildTree();
    void buildDetailPanel();
    void buildPopupMenu();
    void connectTree();

    QTreeWidgetItem* addGroup(QTreeWidgetItem* root, const char* caption, int image, Group group);
    void fillObjects(QTreeWidgetItem* group, const TCSBaseKeysList& list, int image);
    void fillKeys(QTreeWidgetItem* group, TCSBaseKeysList& list);
    void loadPage(const char* html);
    Group groupOf(const QTreeWidgetItem* node) const;
    bool deleteObject(QTreeWidgetItem* node);
    bool deletePrivateKey(QTreeWidgetItem* node, TCSBaseKeysList& list);

    TCBaseUserKeysContext* container_ = nullptr;
    QTreeWidgetItem* groups_[6] = {};
    TKvo509Base* current_ = nullptr;
    bool detailPage_ = false;
};

// The list of the OID dictionary, "Список нестандартных расширений": choose an object (its extension
// format goes to the caller), create, edit and delete objects, find them, set the prefix new
// objects are numbered under. Tool bar, main menu and popup menu share the form's actions.
#pragma once

#include <baselib/TCString.h>

#include <QtWidgets/QDialog>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QTreeWidgetItem;
class TCAdvancedListView;
class TKvoOIDNode;
class TResImageList;
class TKvoOIDsList;

class TEditObjListForm : public QDialog
{
    Q_OBJECT

public:
    /// The list over dictionary; nothing is read or shown until openDictionary.
    explicit TEditObjListForm(TKvoOIDsList& dictionary, QWidget* parent = nullptr);
    ~TEditObjListForm() override;

    /// Shows the choose actions ("Выбрать", "Отменить").
    void setChoosing(bool on);
    /// Shows the create, edit, delete and prefix actions.
    void setEditable(bool on);
    /// New objects are registered when added (the default); a list that is a program's main form
    /// only keeps the file.
    void setRegisterOnCreate(bool on) { registerOnCreate_ = on; }

    /// Makes the dictionary ready and fills the list: a dictionary holding objects is used as it is;
    /// otherwise its file (asked for in the open dialog when it has none; cancel ends) is read when
    /// it exists (a failure is shown and ends), or starts empty; without a prefix the prefix editor
    /// runs (cancel ends) and the prefix is saved. False when the dialog is to end.
    bool openDictionary();
    /// Empties and refills the rows from the dictionary.
    void fillList();

    /// The selected object's extension format; empty without exactly one selected row, or when the
    /// object is not registered (it cannot be chosen).
    TCString selectedFormat() const;
    /// The object of a row, the selected one (null without exactly one selected row).
    TKvoOIDNode* nodeOf(const QTreeWidgetItem* item) const;
    TKvoOIDNode* selectedNode() const;
    /// The row showing node, or null.
    QTreeWidgetItem* itemOf(const TKvoOIDNode* node) const;

    TCAdvancedListView* List() const { return list_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QMenuBar* MainMenu() const { return menuBar_; }
    QMenu* PopupMenu() const { return popup_; }

    /// Enables each action by the list's state.
    void updateActions();

    // ---- the actions and their commands ---------------------------------------------------------
    QAction* actOK;
    QAction* actCancel;
    QAction* actCreate;
    QAction* actEdit;
    QAction* actDelete;
    QAction* actFind;
    QAction* actFindNext;
    QAction* actFindPrev;
    QAction* actSetPfx;

    void actOKExecute();
    void actCancelExecute();
    /// A new object numbered nextFreeOid, edited with everything editable, added (registered
    /// unless turned off) and, once saved, shown as a new selected row.
    void actCreateExecute();
    /// The selected object edited with OID and short name read-only; the dictionary saved, an object
    /// that was not registered registered (as for a new one), and the row refreshed. A failed save
    /// brings the object's old values back.
    void actEditExecute();
    /// Asks "Удалить объект %s (%s), oid: %s?"; Yes removes object and row once saved.
    void actDeleteExecute();
    void actFindExecute();
    void actFindNextExecute();
    void actFindPrevExecute();
    /// The prefix editor on the current prefix; the new prefix stored and saved.
    void actSetPfxExecute();

private:
    // The form's builders, in the order the constructor calls them.
    void buildActions();
    void buildList();
    void buildToolBar();
    void buildMenus();
    void buildPopupMenu();
    void buildLayout();

    QAction* makeAction(const char* name, const char* caption, const char* hint, int image);
    /// The row's texts; while choosing, an object that is not registered is greyed, saying why.
    void setRow(QTreeWidgetItem* item, const TKvoOIDNode* node);
    /// Whether the object can be chosen: registered with the system's object table.
    static bool choosable(const TKvoOIDNode* node);
    void doubleClicked();
    void showFailure(const TCString& text);

    TKvoOIDsList& dictionary_;
    TCAdvancedListView* list_;
    QToolBar* toolBar_;
    QMenuBar* menuBar_;
    QMenu* popup_;
    TResImageList* hotImages_;
    TResImageList* normalImages_;
    QMenu* chooseMenu_ = nullptr;
    bool registerOnCreate_ = true;
};

/// Runs the list over the process-wide dictionary (owner: the application). With result the
/// choose actions are shown and, on OK with a selected row, result receives that object's extension
/// format (an object that is not registered cannot be chosen); with editable the create, edit,
/// delete and prefix actions are shown. True on OK with a choice made.
bool selectOidObjectDlg(TCString* result, bool editable);

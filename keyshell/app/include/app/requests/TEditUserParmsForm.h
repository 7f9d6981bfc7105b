// The request parameters editor: the owner's subject attributes and the editable X.509 extensions
// of a certificate profile in the editors box under a navigation tree, the cross-field rules of the
// name and locality, the value checks, the key kinds to make and, when asked, a new container
// password with its confirmation.
#pragma once

#include <baselib/TCString.h>

#include <QtWidgets/QDialog>

#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TCEditorsBox;
class TCRequestParamMaker;
class TCRevFormStorage;
class TCX509StubListEntry;
class TCXEditsEntry;
class TCheckBoxes;
class TCompoundEdit;
class TFPropFrame;

class TEditUserParmsForm : public QDialog
{
    Q_OBJECT

public:
    /// One value check: the form, the check's own value and the entry; false when it fails (the
    /// check has told the user).
    using CheckFunc = bool (*)(TEditUserParmsForm& form, const void* user, TCXEditsEntry& entry);

    /// The form over the maker (not owned); withPassword shows the password group.
    TEditUserParmsForm(QWidget* owner, TCRequestParamMaker& maker, bool withPassword);
    /// The editors' values go back into their entries; the frames and the subject entry go.
    ~TEditUserParmsForm() override;

    /// Shows or hides the adding and deleting of non-standard extensions (actions, their panel and
    /// the tree's menu) together.
    void setExtensionEditing(bool on);
    bool extensionEditing() const { return extensionEditing_; }

    /// The trimmed password, or empty without the password group.
    QString password() const;
    /// The current instance while one is open (null otherwise).
    static TEditUserParmsForm* current();

    /// Runs the value checks on the entry in order; the first failure shows its message.
    bool checkEntry(TCXEditsEntry& entry);
    /// The error box of a failed check: the one button OK.
    void showCheckError(const TCString& text);
    TCRequestParamMaker& maker() const { return maker_; }
    TCEditorsBox* editorsBox() const { return CEditorsBox1; }

    QPushButton* Button1;
    QPushButton* Button2;
    QAction* act1;
    QAction* actAdd;
    QAction* actDelete;
    QGroupBox* grpBox1;
    QLineEdit* PasswordEdit;
    QLineEdit* PasswordConfirm;
    QLabel* txt1;
    TCheckBoxes* chckbxs1;
    QTabWidget* pgc1;
    QWidget* ts1;
    QWidget* pnl1;
    QTreeWidget* tv1;
    QWidget* pnl2;
    TCEditorsBox* CEditorsBox1;
    QMenu* pm1;
    TCRevFormStorage* FormStorage;
    QTimer* tmr1;

public slots:
    /// OK: every entry checked, the frames asked, the key kinds taken into the maker.
    void accept() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend bool editUserParamsDlg(TCRequestParamMaker& maker, char* passwordOut, const char* caption);

    struct ValueCheck
    {
        CheckFunc check;
        const void* user;
    };

    // The form's builders, in the order the constructor calls them.
    void buildActions();
    void buildPages();
    void buildPasswordGroup();
    void buildBottomPanel();
    void buildPlacementStore();
    void connectControls();

    /// Set-up before the form is shown: mode bits, frames, tree, mode boxes, locality rule.
    void prepare();
    void buildTree();
    void setModeBoxes();

    bool onCreateEditor(TCompoundEdit* edit, const TCString& name);
    void composeName();
    void splitName();
    void applyLocalityRule();
    bool editorsInOrder(const char* first, const char* second) const;

    void treeNodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    bool leaveNodeChecks();
    bool checkAll();
    bool checkOne(TCXEditsEntry& top, TCXEditsEntry& entry);
    void selectNodeOf(TCXEditsEntry* entry);
    TCXEditsEntry* entryOf(const QTreeWidgetItem* item) const;

    bool hiddenKey(int key);
    void fillNamedValue(const char* name, const TCString& text);
    void putPasswords(const QString& first, const QString& second);
    void passwordChanged();
    void layoutTimer();

    void addExtension();
    void deleteExtension();
    void updateDeleteAction();

    TCRequestParamMaker& maker_;
    std::unique_ptr<TCX509StubListEntry> subject_;
    QTreeWidgetItem* subjectNode_ = nullptr;
    QTreeWidgetItem* extNode_ = nullptr;
    std::vector<TFPropFrame*> frames_;
    std::vector<ValueCheck> checks_;
    QSplitter* split_ = nullptr;
    int passMin_ = 0;
    bool withPassword_;
    bool extensionEditing_ = true;
    bool navigating_ = false;
    bool reverting_ = false;
    bool closing_ = false;
};

/// Runs the editor for the maker (owner: the active or main form). passwordOut (at least 33 bytes,
/// or null): shows the password group and receives the trimmed password on OK. caption: the
/// window caption (null: unchanged). True when the form closed with OK.
bool editUserParamsDlg(TCRequestParamMaker& maker, char* passwordOut, const char* caption);

// The object editor of the OID dictionary, "Параметры объекта": OID, short and long name with
// their input histories, criticality and value type of one object, checked against the rest of the
// dictionary before they are written into it.
#pragma once

#include <QtWidgets/QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class TCOIDEdit;
class THistoryEdit;
class TKvoOIDNode;
class TKvoOIDsList;

class TEditObjectForm : public QDialog
{
    Q_OBJECT

public:
    /// Shows node's values; with editable false the OID and the short name are read-only (greyed)
    /// and stay as the node has them.
    TEditObjectForm(TKvoOIDsList& dictionary, TKvoOIDNode* node, bool editable, QWidget* parent = nullptr);

    TCOIDEdit* OidEdit() const { return oid_; }
    THistoryEdit* ShortNameEdit() const { return shortName_; }
    THistoryEdit* LongNameEdit() const { return longName_; }
    QCheckBox* CriticalBox() const { return critical_; }
    QGroupBox* ValueTypeGroup() const { return typeBox_; }
    /// The value type chosen (0 none ... 6 binary), -1 while no item is chosen.
    int ValueType() const;
    void SetValueType(int type);
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    /// Checks the fields in order (a valid OID, a short name that begins with a letter and holds
    /// only letters, digits, "_" and "-", a long name, an OID and a short name no other object
    /// has, and a long name no other object has unless the user goes on); the first failure is
    /// shown, its field focused and the dialog stays. Then the values go into the node and the
    /// dialog closes with OK.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The dialog's builders, in the order the constructor calls them.
    void nameParts();
    void setupHistories();
    void buildTypeGroup();
    void showNode();
    void buildLayout();

    bool check();
    void fail(QWidget* field, const QString& text);

    TKvoOIDsList& dictionary_;
    TKvoOIDNode* node_;
    bool editable_;
    TCOIDEdit* oid_;
    THistoryEdit* shortName_;
    THistoryEdit* longName_;
    QCheckBox* critical_;
    QGroupBox* typeBox_;
    QButtonGroup* types_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

/// Runs the object editor over the active window on node of dictionary; true on OK, the node then
/// holding the new values.
bool editOidObjectDlg(TKvoOIDsList& dictionary, TKvoOIDNode* node, bool editable);

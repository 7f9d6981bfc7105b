// The drop-down list of a history edit: a pop-up list whose choice goes into its owner edit, and
// which hands every key but Esc to the edit, so typing goes on in the edit while the list is open.
#pragma once

#include "components/lists/TCPopupListBox.h"

class TCompoundHistoryEdit;

class TCComboEditListBox : public TCPopupListBox
{
    Q_OBJECT

public:
    /// A hidden list over the owner edit.
    explicit TCComboEditListBox(TCompoundHistoryEdit* owner);

    /// The selected item goes into the edit and the list closes (the owner's getLBItem).
    void doOK() override;
    /// Esc closes the list and puts the selected item into the edit, going no further; any other
    /// key goes to the owner edit, which browses, chooses or types. Always consumed.
    bool processKeyMessage(QKeyEvent* event) override;

    TCompoundHistoryEdit* Owner() const { return owner_; }

protected:
    bool replayPressOn(const QWidget* target) const override;

private:
    TCompoundHistoryEdit* owner_;
};

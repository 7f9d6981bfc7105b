// The editor factory.
#include "components/edits/editor_factory.h"

#include "components/common/sys_text.h"
#include "components/edits/TCDescriptedFlagsBox.h"
#include "components/edits/TCFlagsBox.h"
#include "components/edits/TCNumberEdit.h"
#include "components/edits/editor_classes.h"

#include <pkicore/objects/profiles/TCXEditsEntry.h>

namespace {

// Rows a described flags box's list shows.
constexpr int kFlagsRows = 7;

// The box gets its list type and conversion mode here, before createCEditor names it, so the items
// that naming brings in arrive in a box already set up.
TCDescriptedFlagsBox* describedBox(QWidget* owner, TCCheckListType listType, bool convertValue)
{
    auto* box = new TCDescriptedFlagsBox(owner);
    box->SetListType(listType);
    box->SetConvertValue(convertValue);
    box->SetRowsVisible(kFlagsRows);
    return box;
}

} // namespace

// Gives null for xvtUndef and xvtNone, so test the result before use. A type without a case of its
// own still gets the history edit.
TCompoundEdit* createCEditor(QWidget* owner, int type, const TCString& name)
{
    TCompoundEdit* editor = nullptr;
    switch (type) {
    case xvtUndef:
    case xvtNone:
        return nullptr;
    case xvtBool:
        editor = new TCBoolBox(owner);
        break;
    case xvtInt:
        editor = new TCNumberEdit(owner);
        break;
    case xvtDate:
    case xvtTime:
        editor = newDateTimePicker(owner, type == xvtTime);
        break;
    case xvtDateTime:
        editor = newDatetimeEditor(owner);
        break;
    case xvtBin:
        editor = newFileNameEdit(owner);
        break;
    case xvtObj:
        editor = newOIDEdit(owner);
        break;
    case xvtEnum:
        editor = describedBox(owner, clsSingleSelection, false);
        break;
    case xvtSet:
        // Sets and flags share the checkbox list and differ only in the conversion switch.
        editor = describedBox(owner, clsCheckboxes, true);
        break;
    case xvtFlags:
        editor = describedBox(owner, clsCheckboxes, false);
        break;
    default:
        editor = newHistoryEdit(owner);
        // The name is part of the history key, so editors of the same name share one key; an
        // unnamed editor has no history attached.
        if (!name.isEmpty()) {
            historyKeep(editor, TCString(kEditorsHistoryKey) + name, name, kEditorsHistoryCount, true);
        }
        break;
    }
    // An explicit hide outlasts showing the owner: the caller must show the editor itself.
    editor->setVisible(false);
    // A described flags box fills its items when it is named.
    if (auto* box = qobject_cast<TCDescriptedFlagsBox*>(editor)) {
        box->SetName(name);
    } else {
        editor->setObjectName(toQString(name));
    }
    return editor;
}

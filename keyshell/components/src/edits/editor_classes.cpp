// The editor classes behind the factory, and their settings: the text editor with history (the
// object-identifier editor is one too), the date and time picker, the date-time editor, the
// file-name editor and the find dialog's search field. Each function reaches its class through
// qobject_cast, so an editor of another class gets nothing done and an empty or false answer.
#include "components/edits/editor_classes.h"

#include "components/edits/TCFileNameEdit.h"
#include "components/edits/TCOIDEdit.h"
#include "components/edits/TCompoundEdit.h"
#include "components/edits/TCompoundHistoryEdit.h"
#include "components/edits/THistoryEdit.h"
#include "components/edits/TUXDateTimePicker.h"
#include "components/edits/TUXDatetimeEditor.h"

#include <QtWidgets/QComboBox>

#include <utility>

namespace {

// Lets callers create and configure editors through base pointers without knowing the concrete
// classes. The creating functions return a new editor under its base type, the as functions narrow
// it again, and the setting functions work on what those return; a null pointer passes through the
// cast as null and is handled like a foreign class. The search field is a combo box and no
// compound edit, so it has its own pair of functions. This template serves both history classes,
// which offer accessors of the same names.
template <class Edit> THistorySettings settingsOf(const Edit& edit)
{
    THistorySettings s;
    s.isHistoryEdit = true;
    s.saveHistory = edit.SaveHistory();
    s.saveValue = edit.SaveValue();
    s.maxCount = edit.MaxHistCount();
    s.key = edit.RegInfo().Key();
    s.valueName = edit.RegInfo().ValueName();
    return s;
}

} // namespace

TCompoundEdit* newHistoryEdit(QWidget* owner)
{
    return new TCompoundHistoryEdit(owner);
}

// The picker's constructor leaves a date field with its check box hidden; here the kind is chosen
// and the box shown. With auto-graying off, a zero time given later is ignored instead of graying
// the control, until pickerSetAutoGrayed turns it on.
TCompoundEdit* newDateTimePicker(QWidget* owner, bool timeOfDay)
{
    auto* picker = new TUXDateTimePicker(owner);
    picker->SetKind(timeOfDay ? dtkTime : dtkDate);
    picker->SetShowCheckbox(true);
    picker->SetAutoGrayed(false);
    return picker;
}

TCompoundEdit* newDatetimeEditor(QWidget* owner)
{
    return new TUXDatetimeEditor(owner);
}

TCompoundEdit* newFileNameEdit(QWidget* owner)
{
    return new TCFileNameEdit(owner);
}

TCompoundEdit* newOIDEdit(QWidget* owner)
{
    return new TCOIDEdit(owner);
}

QComboBox* newSearchHistoryEdit(QWidget* owner)
{
    return new THistoryEdit(owner);
}

TCompoundHistoryEdit* asHistoryEdit(TCompoundEdit* editor)
{
    return qobject_cast<TCompoundHistoryEdit*>(editor);
}

TUXDateTimePicker* asDateTimePicker(TCompoundEdit* editor)
{
    return qobject_cast<TUXDateTimePicker*>(editor);
}

TUXDatetimeEditor* asDatetimeEditor(TCompoundEdit* editor)
{
    return qobject_cast<TUXDatetimeEditor*>(editor);
}

TCFileNameEdit* asFileNameEdit(TCompoundEdit* editor)
{
    return qobject_cast<TCFileNameEdit*>(editor);
}

void historyKeep(TCompoundEdit* editor, const TCString& key, const TCString& valueName, int maxCount,
                 bool load)
{
    if (TCompoundHistoryEdit* edit = asHistoryEdit(editor)) {
        // A count of zero or less means that the editor keeps the capacity it has. A new capacity
        // is set first, so it is in force when setRegParams loads the history.
        if (maxCount > 0) {
            edit->SetMaxHistCount(maxCount);
        }
        edit->setRegParams(key, valueName, load);
    }
}

void historySetSave(TCompoundEdit* editor, bool on)
{
    if (TCompoundHistoryEdit* edit = asHistoryEdit(editor)) {
        edit->SetSaveHistory(on);
    }
}

void historySetSaveValue(TCompoundEdit* editor, bool on)
{
    if (TCompoundHistoryEdit* edit = asHistoryEdit(editor)) {
        edit->SetSaveValue(on);
    }
}

void historySetValueName(TCompoundEdit* editor, const TCString& valueName)
{
    if (TCompoundHistoryEdit* edit = asHistoryEdit(editor)) {
        edit->SetNewValueName(valueName);
    }
}

THistorySettings historySettings(TCompoundEdit* editor)
{
    const TCompoundHistoryEdit* edit = asHistoryEdit(editor);
    // settingsOf sets isHistoryEdit, by which the caller can tell a real answer from the default
    // one.
    return edit != nullptr ? settingsOf(*edit) : THistorySettings{};
}

// The order matters: THistoryEdit does not load while saving is off or while the key or value name
// is empty, so the place is filled in, saving is switched on, and Load comes last.
void searchHistoryKeep(QComboBox* box, const TCString& key, const TCString& valueName, int maxCount)
{
    auto* edit = qobject_cast<THistoryEdit*>(box);
    if (edit == nullptr) {
        return;
    }
    // THistoryEdit records nothing at a capacity of zero or less, so such a count is not handed on
    // and the present capacity stays.
    if (maxCount > 0) {
        edit->SetMaxHistCount(maxCount);
    }
    edit->RegInfo().SetKey(key);
    edit->RegInfo().SetValueName(valueName);
    edit->SetSaveHistory(true);
    edit->Load();
}

THistorySettings searchHistorySettings(QComboBox* box)
{
    const auto* edit = qobject_cast<const THistoryEdit*>(box);
    return edit != nullptr ? settingsOf(*edit) : THistorySettings{};
}

void pickerSetAutoGrayed(TCompoundEdit* editor, bool on)
{
    if (TUXDateTimePicker* picker = asDateTimePicker(editor)) {
        picker->SetAutoGrayed(on);
    }
}

// False covers both a picker with the setting off and an editor that is no picker; pickerGrayed
// answers in the same way.
bool pickerAutoGrayed(TCompoundEdit* editor)
{
    const TUXDateTimePicker* picker = asDateTimePicker(editor);
    return picker != nullptr && picker->AutoGrayed();
}

bool pickerGrayed(TCompoundEdit* editor)
{
    const TUXDateTimePicker* picker = asDateTimePicker(editor);
    return picker != nullptr && picker->Grayed();
}

void pickerSetGrayed(TCompoundEdit* editor, bool on)
{
    if (TUXDateTimePicker* picker = asDateTimePicker(editor)) {
        picker->SetGrayed(on);
    }
}

void pickerSetOnGrayed(TCompoundEdit* editor, std::function<void(QObject*, bool)> handler)
{
    if (TUXDateTimePicker* picker = asDateTimePicker(editor)) {
        // Replaces the earlier handler. An empty function switches the notice off, since SetGrayed
        // tests OnGrayed before calling it.
        picker->OnGrayed = std::move(handler);
    }
}

// True says that the editor is of a class that holds a time, not that t was taken over: both
// classes can leave their value unchanged, for instance at zero.
bool setEditorTime(TCompoundEdit* editor, long t)
{
    if (TUXDateTimePicker* picker = asDateTimePicker(editor)) {
        picker->SetUXDateTime(t);
        return true;
    }
    if (TUXDatetimeEditor* edit = asDatetimeEditor(editor)) {
        edit->SetDateAndTime(t);
        return true;
    }
    return false;
}

// What t means depends on the editor: the date-time editor gives the full moment, a date picker
// the midnight of its day in universal time, and a time picker the seconds since midnight, 34200
// for 09:30:00. When the answer is false, t is left untouched.
bool getEditorTime(TCompoundEdit* editor, long& t)
{
    if (TUXDateTimePicker* picker = asDateTimePicker(editor)) {
        t = picker->GetUXDateTime();
        return true;
    }
    if (TUXDatetimeEditor* edit = asDatetimeEditor(editor)) {
        t = edit->GetDateAndTime();
        return true;
    }
    return false;
}

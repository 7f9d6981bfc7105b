// The editor classes behind the factory, and their settings.
//
// Until the history, date-time, file-name and object-identifier editors join the library, each
// function below makes a plain compound edit (and the search field a plain editable combo box)
// that records the settings it is given, so the box, the check control and the find dialog keep
// working and can be checked: each body is replaced by the real class when it is built.
#include "components/editor_classes.h"

#include "components/TCompoundEdit.h"

#include <QtWidgets/QComboBox>

#include <utility>

namespace {

// The capacity of a new editor's history.
constexpr int kDefaultHistoryCount = 20;

// The settings a stand-in editor was given.
class StandIn : public QObject
{
public:
    // Made a child of its editor, which both ties it to the editor's lifetime and lets standIn
    // find it again.
    explicit StandIn(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("kvoEditorStandIn")); }

    // Decides whether the history functions act on this editor; historyOf tests it.
    bool historyEdit = false;
    bool picker = false;
    // Set for pickers too, so that the time functions serve both kinds.
    bool timeEditor = false;
    THistorySettings history;
    bool autoGrayed = false;
    bool grayed = false;
    long time = 0;
    // Called by pickerSetGrayed with the editor, not with this record.
    std::function<void(QObject*, bool)> onGrayed;
};

// Finds the settings record among the editor's direct children. Null comes back for a null editor
// or one not made here, and the callers then do nothing or return defaults. The class declares no
// Q_OBJECT, so dynamic_cast is used instead of qobject_cast.
StandIn* standIn(const QObject* editor)
{
    if (editor == nullptr) {
        return nullptr;
    }
    for (QObject* child : editor->children()) {
        if (auto* s = dynamic_cast<StandIn*>(child)) {
            return s;
        }
    }
    return nullptr;
}

// The common maker of the compound editors: the three flags fix for good which groups of functions
// below will act on the editor.
TCompoundEdit* makeStandIn(QWidget* owner, bool historyEdit, bool picker, bool timeEditor)
{
    auto* e = new TCompoundEdit(owner);
    auto* s = new StandIn(e);
    s->historyEdit = historyEdit;
    s->history.isHistoryEdit = historyEdit;
    s->history.maxCount = kDefaultHistoryCount;
    s->picker = picker;
    s->timeEditor = picker || timeEditor;
    return e;
}

// Gives the record only for an editor with history, so the history functions pass over other
// editors silently.
StandIn* historyOf(TCompoundEdit* editor)
{
    StandIn* s = standIn(editor);
    return s != nullptr && s->historyEdit ? s : nullptr;
}

// Same filter for pickers; a plain date-time editor takes a time but has no grey state.
StandIn* pickerOf(TCompoundEdit* editor)
{
    StandIn* s = standIn(editor);
    return s != nullptr && s->picker ? s : nullptr;
}

} // namespace

TCompoundEdit* newHistoryEdit(QWidget* owner)
{
    return makeStandIn(owner, true, false, false);
}

// The second argument has no effect here.
TCompoundEdit* newDateTimePicker(QWidget* owner, bool)
{
    return makeStandIn(owner, false, true, false);
}

TCompoundEdit* newDatetimeEditor(QWidget* owner)
{
    return makeStandIn(owner, false, false, true);
}

TCompoundEdit* newFileNameEdit(QWidget* owner)
{
    return makeStandIn(owner, false, false, false);
}

TCompoundEdit* newOIDEdit(QWidget* owner)
{
    return makeStandIn(owner, true, false, false);
}

// A combo box is no TCompoundEdit, so makeStandIn cannot serve; the record is attached by hand
// with the same history defaults.
QComboBox* newSearchHistoryEdit(QWidget* owner)
{
    auto* box = new QComboBox(owner);
    box->setEditable(true);
    auto* s = new StandIn(box);
    s->historyEdit = true;
    s->history.isHistoryEdit = true;
    s->history.maxCount = kDefaultHistoryCount;
    return box;
}

// This and the three conversions after it give null whatever the editor is, so a caller must test
// the result before using it.
TCompoundHistoryEdit* asHistoryEdit(TCompoundEdit*)
{
    return nullptr;
}

TUXDateTimePicker* asDateTimePicker(TCompoundEdit*)
{
    return nullptr;
}

TUXDatetimeEditor* asDatetimeEditor(TCompoundEdit*)
{
    return nullptr;
}

TCFileNameEdit* asFileNameEdit(TCompoundEdit*)
{
    return nullptr;
}

// Turns saving on and notes where the history goes. A maxCount of zero or less keeps the present
// capacity, 20 for a new editor; the last argument has no effect.
void historyKeep(TCompoundEdit* editor, const TCString& key, const TCString& valueName, int maxCount, bool)
{
    if (StandIn* s = historyOf(editor)) {
        s->history.saveHistory = true;
        s->history.key = key;
        s->history.valueName = valueName;
        if (maxCount > 0) {
            s->history.maxCount = maxCount;
        }
    }
}

// Switching off keeps key, value name and capacity, so switching on again resumes with them.
void historySetSave(TCompoundEdit* editor, bool on)
{
    if (StandIn* s = historyOf(editor)) {
        s->history.saveHistory = on;
    }
}

void historySetSaveValue(TCompoundEdit* editor, bool on)
{
    if (StandIn* s = historyOf(editor)) {
        s->history.saveValue = on;
    }
}

// Has an effect only while saving is on, so it must follow historyKeep or historySetSave(true).
void historySetValueName(TCompoundEdit* editor, const TCString& valueName)
{
    if (StandIn* s = historyOf(editor); s != nullptr && s->history.saveHistory) {
        s->history.valueName = valueName;
    }
}

// Returns a copy: changing it does not change the editor. An editor without history gives default
// settings.
THistorySettings historySettings(TCompoundEdit* editor)
{
    const StandIn* s = historyOf(editor);
    return s != nullptr ? s->history : THistorySettings{};
}

// Unlike historyKeep, takes maxCount as given, zero included.
void searchHistoryKeep(QComboBox* box, const TCString& key, const TCString& valueName, int maxCount)
{
    if (StandIn* s = standIn(box)) {
        s->history.saveHistory = true;
        s->history.key = key;
        s->history.valueName = valueName;
        s->history.maxCount = maxCount;
    }
}

THistorySettings searchHistorySettings(QComboBox* box)
{
    const StandIn* s = standIn(box);
    return s != nullptr ? s->history : THistorySettings{};
}

void pickerSetAutoGrayed(TCompoundEdit* editor, bool on)
{
    if (StandIn* s = pickerOf(editor)) {
        s->autoGrayed = on;
    }
}

bool pickerAutoGrayed(TCompoundEdit* editor)
{
    const StandIn* s = pickerOf(editor);
    return s != nullptr && s->autoGrayed;
}

bool pickerGrayed(TCompoundEdit* editor)
{
    const StandIn* s = pickerOf(editor);
    return s != nullptr && s->grayed;
}

void pickerSetGrayed(TCompoundEdit* editor, bool on)
{
    StandIn* s = pickerOf(editor);
    // Setting the same state again does not call the handler, which also stops a handler that sets
    // the state it was just told of.
    if (s == nullptr || s->grayed == on) {
        return;
    }
    // Stored before the call, so a handler that asks pickerGrayed sees the new state.
    s->grayed = on;
    if (s->onGrayed) {
        s->onGrayed(editor, on);
    }
}

// Replaces the earlier handler, and an empty one switches the notice off. It is not called for the
// present state, only for later changes.
void pickerSetOnGrayed(TCompoundEdit* editor, std::function<void(QObject*, bool)> handler)
{
    if (StandIn* s = pickerOf(editor)) {
        s->onGrayed = std::move(handler);
    }
}

// False means the editor takes no time and nothing was stored.
bool setEditorTime(TCompoundEdit* editor, long t)
{
    StandIn* s = standIn(editor);
    if (s == nullptr || !s->timeEditor) {
        return false;
    }
    s->time = t;
    return true;
}

// On false t is left as it was, so the caller's initial value stands; an editor never given a time
// yields 0.
bool getEditorTime(TCompoundEdit* editor, long& t)
{
    const StandIn* s = standIn(editor);
    if (s == nullptr || !s->timeEditor) {
        return false;
    }
    t = s->time;
    return true;
}

// The editor classes behind the factory's text, date, time, date-time, file-name and
// object-identifier editors and the find dialog's search field, and the settings the editors box,
// the check control and the find dialog give them: those three reach the classes only through
// these functions.
#pragma once

#include <baselib/TCString.h>

#include <functional>

class QComboBox;
class QObject;
class QWidget;
class TCompoundEdit;
class TCompoundHistoryEdit;
class TCFileNameEdit;
class TUXDatetimeEditor;
class TUXDateTimePicker;

// ---- making (each editor is a child of owner, or has no parent when owner is null) -----------

/// The text editor with an input history.
TCompoundEdit* newHistoryEdit(QWidget* owner);
/// The date picker, or the time-of-day picker when timeOfDay: its inner picker shows its check box;
/// not grayed automatically.
TCompoundEdit* newDateTimePicker(QWidget* owner, bool timeOfDay);
/// The date-time editor (a date and a time picker side by side).
TCompoundEdit* newDatetimeEditor(QWidget* owner);
/// The file-name editor with its browse button.
TCompoundEdit* newFileNameEdit(QWidget* owner);
/// The object-identifier editor (digits and dots, with a history).
TCompoundEdit* newOIDEdit(QWidget* owner);
/// The combo box with an input history of the find dialog.
QComboBox* newSearchHistoryEdit(QWidget* owner);

// ---- the class behind an editor, or null --------------------------------------------------------

TCompoundHistoryEdit* asHistoryEdit(TCompoundEdit* editor);
TUXDateTimePicker* asDateTimePicker(TCompoundEdit* editor);
TUXDatetimeEditor* asDatetimeEditor(TCompoundEdit* editor);
TCFileNameEdit* asFileNameEdit(TCompoundEdit* editor);

// ---- the history of a text editor (nothing, or empty answers, for another editor) -------------

/// The history is kept (saving on) under the current user's key in the value, at most maxCount
/// entries (0 or less: the editor's own capacity); loaded at once when load.
void historyKeep(TCompoundEdit* editor, const TCString& key, const TCString& valueName, int maxCount,
                 bool load);
/// Switches keeping the history in the registry.
void historySetSave(TCompoundEdit* editor, bool on);
/// Switches keeping the last value beside the history.
void historySetSaveValue(TCompoundEdit* editor, bool on);
/// Moves the history to another value name and loads it from there.
void historySetValueName(TCompoundEdit* editor, const TCString& valueName);

/// Where and how the history of a text editor is kept, as the editor holds it now.
struct THistorySettings
{
    bool isHistoryEdit = false;
    bool saveHistory = false;
    bool saveValue = false;
    int maxCount = 0;
    TCString key;
    TCString valueName;
};
THistorySettings historySettings(TCompoundEdit* editor);

/// The same for the find dialog's search field: kept under the key in the value, at most maxCount
/// entries, loaded at once.
void searchHistoryKeep(QComboBox* box, const TCString& key, const TCString& valueName, int maxCount);
THistorySettings searchHistorySettings(QComboBox* box);

// ---- date and time pickers (nothing, or false, for another editor) ---------------------------

/// An empty text or a zero time means grayed, and a double click toggles the grayed state.
void pickerSetAutoGrayed(TCompoundEdit* editor, bool on);
bool pickerAutoGrayed(TCompoundEdit* editor);
bool pickerGrayed(TCompoundEdit* editor);
void pickerSetGrayed(TCompoundEdit* editor, bool on);
/// The handler told of every change of the grayed state (sender, grayed).
void pickerSetOnGrayed(TCompoundEdit* editor, std::function<void(QObject* sender, bool isGrayed)> handler);

/// The time value of a date or time picker (a date as time_t, a time of day in seconds) or of a
/// date-time editor (time_t); false for another editor.
bool setEditorTime(TCompoundEdit* editor, long t);
bool getEditorTime(TCompoundEdit* editor, long& t);

// The editor factory: one editor of the compound edit family for one value type of an edit entry.
#pragma once

#include <baselib/TCString.h>

class QWidget;
class TCompoundEdit;

/// Registry key under which the text editors the factory names keep their histories; the entry
/// name follows it.
inline constexpr const char* kEditorsHistoryKey = "software\\velmar\\X509Editors\\";
/// Entries a text editor's history keeps.
inline constexpr int kEditorsHistoryCount = 40;

/// A new, hidden editor for the value type (a child of owner when one is given), named name; null
/// for the types undef (-1) and none (0). Text (1), and any type outside -1..11: the text editor
/// with history, kept (when name is not empty) under kEditorsHistoryKey + name in the value name,
/// loaded at once; bool (2): the true/false box; int (3): the number edit; date (4) and time (10):
/// the picker of that kind; datetime (5): the date-time editor; bin (6): the file-name editor; obj
/// (7): the object-identifier editor; enum (8): the described flags box in single selection with
/// the mask as text; set (9): with check boxes and field names as text; flags (11): with check boxes
/// and the mask as text. The caller owns the editor (through owner, when given).
TCompoundEdit* createCEditor(QWidget* owner, int type, const TCString& name);

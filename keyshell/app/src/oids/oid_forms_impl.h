// What the OID dictionary's dialogs share: the registry key of their input histories and the
// history of the object-identifier edit that the object and prefix editors have in common.
#pragma once

class TCOIDEdit;

namespace oidforms {

/// The registry key of the object editor's histories (the prefix editor's OID history too).
inline constexpr const char* kHistoryKey = "Software\\Velmar\\EditObjectForm";
/// Items each history keeps.
inline constexpr int kHistoryItems = 20;

/// The edit keeps its history of kHistoryItems under kHistoryKey, value "oidedt1".
void setOidHistory(TCOIDEdit* edit);

} // namespace oidforms

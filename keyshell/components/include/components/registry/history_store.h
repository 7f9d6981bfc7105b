// The stored form of an input history: one string value of the registry holding the items, most
// recent first, each followed by CR LF, beside an optional one holding the last value entered.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QStringList>

#include <optional>

class QWidget;
class TRegistry;
class TRegistryInfo;

/// The bytes (terminator included) in which a field reads its stored history back: the compound
/// history edit's and the history combo box's. What a history holds is measured against them.
inline constexpr int kEditHistoryBuffer = 32768;
inline constexpr int kComboHistoryBuffer = 16384;

/// Whether the value can be an item of a stored history that a field reads back in bufferSize
/// bytes: it is not empty and comes back from the store as it went in, so it holds no NUL (the
/// stored text would end there, taking every older item with it), no line break (it would come
/// back as two items), no character code page 1251 lacks (it would come back as '?'), and it fits
/// with its CR LF in bufferSize - 1 characters (a longer one would never be read back whole).
bool historyHolds(const QString& value, int bufferSize);

/// The items a field reading bufferSize - 1 characters gets back whole, in order: an item that
/// alone (with its CR LF) is longer is left out, and from the first item that no longer fits after
/// those before it, the older ones go.
QStringList fittingHistory(const QStringList& items, int bufferSize);

/// The items as stored for a field reading bufferSize bytes: each followed by CR LF; an item
/// historyHolds refuses is left out, and the rest as fittingHistory keeps them, so the field reads
/// back every item written.
TCString historyText(const QStringList& items, int bufferSize);

/// Reads the history from the value `name` of the open key into items, as a field of bufferSize
/// bytes gets it: the items fittingHistory keeps of the stored lines (a value written longer, or
/// with a line longer than the field takes, keeps the items that fit, most recent first). Line
/// breaks are CR LF, LF or CR; empty lines are skipped. False, items untouched, when the value is
/// missing, of another type, or cannot be read.
bool readHistory(TRegistry* reg, const char* name, int bufferSize, QStringList* items);

/// The first `limit` items (all when there are fewer); the oldest go.
void cutHistory(QStringList* items, int limit);

/// Fills in what a history field's place (in/out) lacks: a missing key becomes "Software\Velmar\"
/// and the name of the field's window ("Software\Velmar" when the field has no parent or its window
/// no name), a missing value name the field's own name.
void fillHistoryPlace(TRegistryInfo* place, const QWidget* field);

/// Writes the items (as historyText for a field of bufferSize bytes) to the place's value, creating
/// its key, and when lastValue is given that text to the value of the same name + "_value" (tried
/// even after a failed write). False when the key or value name is missing, the key cannot be
/// opened, or a write failed.
bool storeHistory(const TRegistryInfo& place, const QStringList& items, int bufferSize,
                  const QString* lastValue);

/// Reads the place's history (as readHistory, into items) and, when lastValue is given, the value
/// of the same name + "_value" into it (a missing value reads as the empty text). Nothing is read,
/// and the answer is true, when the key does not exist. False when the key or value name is
/// missing, the history cannot be read or the last value is of another type; what could not be
/// read is left untouched.
bool loadHistory(const TRegistryInfo& place, int bufferSize, QStringList* items,
                 std::optional<QString>* lastValue);

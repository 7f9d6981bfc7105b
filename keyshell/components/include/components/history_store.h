// The stored form of an input history: one string value of the registry holding the items, most
// recent first, each followed by CR LF.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QStringList>

class TRegistry;

/// The items as stored: each followed by CR LF.
TCString historyText(const QStringList& items);

/// Reads the history from the value `name` of the open key into items, taking at most
/// bufferSize - 1 characters of it; when the value is longer, the line the bound cuts is dropped.
/// Line breaks are CR LF, LF or CR; empty lines are skipped. False, items untouched, when the
/// value is missing, of another type, or cannot be read.
bool readHistory(TRegistry* reg, const char* name, int bufferSize, QStringList* items);

/// The first `limit` items (all when there are fewer); the oldest go.
void cutHistory(QStringList* items, int limit);

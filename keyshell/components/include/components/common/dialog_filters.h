// File-type filters of the open and save dialogs: the system writes them as "description|patterns"
// pairs joined by "|", patterns separated by ";".
#pragma once

#include <QtCore/QStringList>

/// Qt's name filters of a filter text: one "description (patterns)" per pair, the patterns
/// separated by blanks; a description that already ends with its patterns in parentheses stays
/// as it is. A last description without patterns gets "*".
QStringList toNameFilters(const QString& filter);

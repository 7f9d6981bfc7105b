// The one conversion between the system's texts (code page 1251 bytes) and Qt's UTF-16 texts.
// GUI code converts system text nowhere else.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QString>

#include <cstddef>

/// The system text as a QString; null gives the empty text.
QString toQString(const char* text);
/// The first n bytes of a system text (NUL bytes among them included).
QString toQString(const char* text, std::size_t n);
QString toQString(const TCString& text);
/// The QString as system text: '?' for every character code page 1251 lacks.
TCString toSysText(const QString& text);
/// Whether the text comes back unchanged from system text (code page 1251 holds every character).
bool fitsSysText(const QString& text);

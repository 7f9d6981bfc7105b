// What the date and time editors share: the locale's formats for the user's texts, widened so a
// text read back gives the same value, and pickers that hold plain calendar fields.
#pragma once

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QTime>

class QDateTimeEdit;

/// The locale's short date format, its year widened to four digits.
QString localDateFormat();
/// The locale's short time format with seconds after the minutes.
QString localTimeFormat();

/// The picker on universal time (so no zone shifts its fields) over its whole range, from
/// pickerMinimumDate to pickerMaximumDate.
void setUtcPicker(QDateTimeEdit* picker);
QDate pickerMinimumDate();
QDate pickerMaximumDate();

/// Splits a text of a date, blanks and a time (in the local formats; either may hold blanks
/// itself) into the two; false when no split reads as both.
bool readLocalDateTime(const QString& text, QDate* date, QTime* time);

// Passwords typed into the viewer's dialogs: taken over as system text (code page 1251) only when
// every character has a place there, copied by the caller's buffer size, and wiped afterwards;
// the rows a new password is typed into.
#pragma once

#include <QtCore/QString>

#include <cstddef>

class QGridLayout;
class QLineEdit;
class QWidget;

/// Whether every character of the text exists in code page 1251.
bool isSysPasswordText(const QString& text);
/// Copies the text as system text into out (size bytes, at most size - 1 characters and a NUL).
/// False, with out untouched, when a character lies outside code page 1251 or size is 0.
bool copyPasswordText(const QString& text, char* out, std::size_t size);
/// Tells the user that the password holds characters the system cannot keep (error box).
void showPasswordCharsRefused();
/// Overwrites and empties the edit's text.
void wipePasswordEdit(QLineEdit* edit);
/// Overwrites the QString's characters and empties it.
void wipeText(QString& text);
/// A masked password edit limited to the password policy's maximum (maximum 31 when the policy
/// has none) and to what a buffer of bufferSize bytes holds.
void setupPasswordEdit(QLineEdit* edit, std::size_t bufferSize);
/// Lays out on parent the rows of a new password: "&Пароль " and the password, with "Раскладка"
/// beside it, over "По&дтверждение" and the confirmation (each label's mnemonic focuses its
/// field). Answers the grid, whose cell beside the confirmation is left to the caller.
QGridLayout* newPasswordRows(QWidget* parent, QLineEdit* password, QLineEdit* confirm);

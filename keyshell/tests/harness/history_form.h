// The tests of the history fields: a form that holds a field beside a line edit to take the focus
// away, and the values of the registry store that the fields keep their history in.
#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <initializer_list>
#include <string>

namespace kstest {

/// The texts, each read as Latin-1.
QStringList latin1List(std::initializer_list<const char*> items);
/// The stored text of a value, or "<none>" when it cannot be read as text.
std::string storedText(const char* key, const char* name);
/// Writes a text value, the key made when missing; fails the calling test when it cannot.
void putText(const char* key, const char* name, const std::string& value);

/// A form of the object name given, with the field at its top and a line edit ("other") below.
struct FieldForm
{
    explicit FieldForm(const char* formName);
    /// Names and places the field made on the window, then makes the line edit.
    void place(QWidget* field, const char* fieldName);
    /// Shows the form as the active window; false when it did not come on the screen.
    bool show();

    QWidget window;
    QLineEdit* other = nullptr;
};

} // namespace kstest

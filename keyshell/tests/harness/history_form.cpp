// The form and the stored values of the history fields' tests.
#include "harness/history_form.h"

#include "harness/gui_test.h"

#include <components/registry/TRegistry.h>

#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace kstest {

// Keeps text values in the registry store for the tests and gives them a small window to try a
// field in. A test makes its field on the form's window, hands it to place(), then calls show();
// the second line edit is null until place() has run.
QStringList latin1List(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items) {
        out << QString::fromLatin1(s);
    }
    return out;
}

std::string storedText(const char* key, const char* name)
{
    TRegistry reg;
    // A key that does not open and a value of another type give the same marker, so an empty
    // result comes only from a value typed rdString.
    if (!reg.OpenKeyReadOnly(key) || reg.GetDataType(name) != rdString) {
        return "<none>";
    }
    return reg.ReadString(name).c_str();
}

void putText(const char* key, const char* name, const std::string& value)
{
    TRegistry reg;
    // ASSERT_TRUE leaves only this function: the test is marked failed but runs on after the call.
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value.c_str());
}

FieldForm::FieldForm(const char* formName)
{
    window.setObjectName(QString::fromLatin1(formName));
    window.resize(320, 220);
}

void FieldForm::place(QWidget* field, const char* fieldName)
{
    field->setObjectName(QString::fromLatin1(fieldName));
    field->setGeometry(10, 10, 200, 26);
    // The window owns this line edit and deletes it; a second place() would add another.
    other = new QLineEdit(&window);
    other->setObjectName(QStringLiteral("other"));
    other->setGeometry(10, 170, 120, 26);
}

bool FieldForm::show()
{
    const bool shown = showAndWait(&window);
    QApplication::setActiveWindow(&window);
    return shown;
}

} // namespace kstest

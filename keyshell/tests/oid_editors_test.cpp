// The OID dictionary's dialogs: the object editor's checks, keys and read-only fields, the prefix
// editor, and the list opened over a dictionary file (asking for the file and the prefix, failing
// to read it), choosing an object's extension format, creating, editing, deleting and finding
// objects, and saves that fail.
#include <app/oids/TEditBaseOIDForm.h>
#include <app/oids/TEditObjListForm.h>
#include <app/oids/TEditObjectForm.h>
#include <app/oids/TKvoOIDNode.h>
#include <app/oids/TKvoOIDsList.h>

#include <components/common/colors.h>
#include <components/common/sys_text.h>
#include <components/edits/TCOIDEdit.h>
#include <components/edits/THistoryEdit.h>
#include <components/lists/TCAdvancedListView.h>
#include <components/lists/TCFindInListForm.h>

#include "harness/ext_formats_scope.h"
#include "harness/gui_test.h"
#include "harness/modal_answerer.h"
#include "harness/viewer_answers.h"

#include <testsupport/config_home.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QKeyEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Objects of these tests live under this arc, apart from those of the dictionary's own tests: the
// object table keeps every registration for the whole process.
const std::string kArc = "1.3.6.1.4.1.99999.126";

// Builds the path by plain concatenation and does not look whether the file exists. A wrong name
// therefore shows up later, when the path is copied or loaded.
std::string fixture(const char* name)
{
    return std::string(KVO_TEST_DATA) + "/oids/" + name;
}

// A dictionary file of a test's own, copied from a fixture or written from text.
struct DictionaryFile
{
    // With a source, the fixture is copied into the temporary folder, so a test whose dictionary
    // saves itself changes its own copy and not the shared fixture. Without one, only the path is
    // made up and no file exists until write() is called.
    explicit DictionaryFile(const char* source = nullptr, const char* name = "list.oids")
        : path(dir.file(name))
    {
        if (source != nullptr) {
            std::filesystem::copy_file(fixture(source), path);
        }
    }
    // Binary mode puts the text into the file byte for byte, which lets tests compare or search it
    // later. The function returns void because ASSERT_NE needs that; a failed assertion leaves
    // only this function, and the calling test goes on.
    void write(const std::string& text) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Reads the file afresh on each call, so a test can compare its state before and after a
    // command. The bytes become a std::string so that find() and == work on them.
    std::string bytes() const
    {
        const std::vector<unsigned char> b = testsupport::readBytes(path);
        return std::string(b.begin(), b.end());
    }

    // Has to stay declared before path: members are initialised in this order, and the initialiser
    // of path calls dir.file().
    testsupport::TempDir dir;
    std::string path;
};

// A dictionary under kArc.<branch> with three objects, the second critical.
std::string threeObjects(const std::string& branch)
{
    // The branch goes into the OIDs, the short names and the long names alike, so two tests with
    // different branches never register the same object. Branch "3" gives the prefix kArc.3 and
    // the objects kvoList3A "Alpha3" at .1, kvoList3B "Beta3" at .2 and kvoList3C "Gamma3" at .3.
    const std::string p = kArc + "." + branch;
    return "<objects oid=\"" + p + "\">\n" + //
           "  <kvoList" + branch + "A ln=\"Alpha" + branch + "\" oid=\"" + p +
           ".1\" valtype=\"str\" />\n" + //
           "  <kvoList" + branch + "B ln=\"Beta" + branch + "\" oid=\"" + p +
           ".2\" valtype=\"int\" critical=\"Yes\" />\n" + "  <kvoList" + branch + "C ln=\"Gamma" + branch +
           "\" oid=\"" + p + ".3\" valtype=\"date\" />\n" + //
           "</objects>\n";
}

// The process-wide dictionary and the name its open dialog proposes are empty again at the end.
struct GlobalDictionaryScope
{
    // Clears on entry as well as on exit: a dictionary already loaded for the process would be
    // used as it is, and the open dialog these tests wait for would not come.
    GlobalDictionaryScope()
    {
        kvoOidsList().reset();
        kvoOidsDefaultFileName().clear();
    }
    ~GlobalDictionaryScope()
    {
        kvoOidsList().reset();
        kvoOidsDefaultFileName().clear();
    }
};

// Whether the field (or a part of it) is the one its window gives the focus to.
bool hasFocus(QWidget* field)
{
    // Asks the field's own window and not the application, so the answer does not depend on which
    // window is active. An editable combo box gives the focus to its inner line edit, hence the
    // check for a descendant.
    QWidget* f = field->window()->focusWidget();
    return f != nullptr && (f == field || field->isAncestorOf(f));
}

// Types the characters one by one as key presses carrying them, as a keyboard of any layout sends.
void type(QWidget* edit, const QString& text)
{
    // The key code is unknown and only the text carries the character, so a field has to filter by
    // text and cannot go by key. sendEvent() delivers at once, so the field's text can be checked
    // straight after the call.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

// Chooses the file in the open dialog as a user does: its folder, its name typed, OK.
void chooseFile(QWidget* dialog, const std::string& path)
{
    // The assertion also serves as a check that the dialog on the screen is the file dialog. When
    // it fails, only this helper is left and the dialog stays unanswered by it.
    auto* fd = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(fd, nullptr);
    const std::filesystem::path p(path);
    // The folder is set first, since only the bare file name is typed afterwards and is taken
    // relative to it.
    fd->setDirectory(QString::fromStdString(p.parent_path().string()));
    kstest::typeFileName(fd, QString::fromStdString(p.filename().string()));
    // QFileDialog declares accept() as protected while QDialog has it public. The cast makes the
    // call possible, and being virtual it still runs the file dialog's own handling of the typed
    // name.
    static_cast<QDialog*>(fd)->accept();
}

// Takes the rows in the order the list holds them, so a comparison checks order and number as well
// as text. In the object list column 0 is the OID, 1 the short name, 2 the long name and 3 the
// value type.
QStringList rowTexts(TCAdvancedListView* list, int column)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        out << list->topLevelItem(i)->text(column);
    }
    return out;
}

// Each row gets a new node and a new form over the same dictionary, which holds one object. A row
// spoils one field and leaves the others good, so the message and the focused field tell which
// check stopped it.
TEST(OidEditors, ObjectEditorChecksTheFieldsInOrder)
{
    const testsupport::ConfigHomeScope home;
    kstest::ExtFormatsScope formats;
    TKvoOIDsList d;
    const std::string p = kArc + ".1";
    d.root()->addAttribute("oid", p.c_str());
    auto* existing = new TKvoOIDNode("kvoEdAlpha", nullptr);
    existing->setOid((p + ".1").c_str());
    existing->setLongName("Alpha");
    d.root()->insert(existing);

    // The first three values are indexes into the fields array further down and must keep its
    // order. kNone lies past its end, so it is tested before the array is indexed.
    enum Field { kOid, kShort, kLong, kNone };
    struct Row
    {
        const char* name;
        const char* oid;
        const char* shortName;
        const char* longName;
        const char* message;                ///< the box shown ("" none)
        Field focused;                      ///< the field focused after it
        // NoButton means the row expects no question: either a plain error box or no box. The loop
        // uses the same value to pick the icon it expects.
        QMessageBox::StandardButton answer; ///< to a question
        bool accepted;
    };
    // The rows hold bare char pointers into these strings, so the strings must be named variables
    // that live as long as the table.
    const std::string dupOid = "OID \"" + p + ".1\" уже принадлежит объекту \"kvoEdAlpha\"!";
    const std::string paddedOid = " " + p + ".1 ";
    const std::string dupShort = "Короткое имя \"KVOEDALPHA\" уже принадлежит объекту с OID \"" + p + ".1\"!";
    // The duplicate rows also fix how values are compared: the OID with blanks around it is still
    // found, so it is trimmed first, and KVOEDALPHA and ALPHA match kvoEdAlpha and Alpha, so case
    // does not count. Answering No to the long name question puts the focus on the short name, not
    // on the long one.
    const Row rows[] = {
        {"OID empty", "", "kvoNew", "New", "Поле заполнено некорректно!", kOid, QMessageBox::NoButton, false},
        {"OID ends with a dot", "1.2.", "kvoNew", "New", "Поле заполнено некорректно!", kOid,
         QMessageBox::NoButton, false},
        {"short name blank", "1.2.3", "   ", "New", "Поле необходимо заполнить!", kShort,
         QMessageBox::NoButton, false},
        {"short name begins with _", "1.2.3", "_new", "New", "Значение поля должно начинаться с буквы!",
         kShort, QMessageBox::NoButton, false},
        {"short name with a dot", "1.2.3", "kvo.new", "New",
         "Короткое имя может содержать только латинские буквы, цифры, \"_\" и \"-\"!", kShort,
         QMessageBox::NoButton, false},
        {"long name blank", "1.2.3", "kvoNew", "  ", "Поле необходимо заполнить!", kLong,
         QMessageBox::NoButton, false},
        {"OID of another object, blanks around", paddedOid.c_str(), "kvoNew", "New", dupOid.c_str(), kOid,
         QMessageBox::NoButton, false},
        {"short name of another object in capitals", "1.2.3", "KVOEDALPHA", "New", dupShort.c_str(), kShort,
         QMessageBox::NoButton, false},
        {"long name of another object, not going on", "1.2.3", "kvoNew", "ALPHA",
         "Длинное имя \"ALPHA\" уже принадлежит объекту \"kvoEdAlpha\"!\nПродолжить все равно?", kShort,
         QMessageBox::No, false},
        {"long name of another object, going on", "1.2.3", "kvoNew", "ALPHA",
         "Длинное имя \"ALPHA\" уже принадлежит объекту \"kvoEdAlpha\"!\nПродолжить все равно?", kNone,
         QMessageBox::Yes, true},
        {"all good, blanks trimmed", " 1.2.4 ", " kvoNew ", " New one ", "", kNone, QMessageBox::NoButton,
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvoOIDNode node("", nullptr);
        // Gives the node a known OID which no row enters. After a refused dialog it must still be
        // there, which shows that nothing was written.
        node.setOid((p + ".9").c_str());
        TEditObjectForm form(d, &node, true);
        form.OidEdit()->setText(toQString(r.oid));
        form.ShortNameEdit()->setEditText(toQString(r.shortName));
        form.LongNameEdit()->setEditText(toQString(r.longName));
        // The type and the critical mark are set in every row, refused ones too. The accepted rows
        // then check that they reach the node along with the texts.
        form.SetValueType(xvtInt);
        form.CriticalBox()->setChecked(true);
        ASSERT_TRUE(kstest::showAndWait(&form));
        QApplication::setActiveWindow(&form);

        // Has to exist before the click, because the box opens and closes inside click(). The
        // handler presses a button only for rows that expect a question.
        kstest::ModalAnswerer answer([&](QWidget* box) {
            if (r.answer != QMessageBox::NoButton) {
                kstest::ModalAnswerer::press(box, r.answer);
            }
        });
        form.OkButton()->click();
        QApplication::processEvents();
        // Compared with the row's message in both directions: a missing box fails, and so does an
        // unexpected box in a row that should pass silently.
        EXPECT_EQ(answer.answered(), r.message[0] != '\0');
        if (r.message[0] != '\0') {
            EXPECT_EQ(answer.text(), toQString(r.message));
            EXPECT_EQ(answer.icon(),
                      r.answer != QMessageBox::NoButton ? QMessageBox::Question : QMessageBox::Critical);
        }
        // result() alone cannot tell a refusal from a closed dialog, since a dialog that was never
        // finished has 0, the same number as Rejected. Visibility makes the difference.
        EXPECT_EQ(form.isVisible(), !r.accepted);
        EXPECT_EQ(form.result(), r.accepted ? QDialog::Accepted : QDialog::Rejected);
        QWidget* fields[] = {form.OidEdit(), form.ShortNameEdit(), form.LongNameEdit()};
        if (r.focused != kNone) {
            EXPECT_TRUE(hasFocus(fields[r.focused])) << "focused: " << r.focused;
        }
        if (!r.accepted) {
            // The long name attribute must be missing altogether, not just empty: the checks have
            // to finish before the first value goes into the node.
            EXPECT_EQ(node.shortName(), TCString("")) << "a refused dialog writes nothing";
            EXPECT_EQ(node.oid(), TCString((p + ".9").c_str()));
            EXPECT_EQ(node.getAttribute("ln"), nullptr);
            continue;
        }
        // The expected values are trimmed here as the editor must trim them: " kvoNew " has to
        // arrive as "kvoNew" and " 1.2.4 " as "1.2.4". Rows without blanks pass through unchanged.
        TCString shortName(r.shortName);
        shortName.trim();
        TCString oid(r.oid);
        oid.trim();
        EXPECT_EQ(node.shortName(), shortName);
        EXPECT_EQ(node.oid(), oid);
        // The attribute is checked besides the getter, so an editor that updated one and left the
        // other behind would fail.
        EXPECT_EQ(node.getAttribute("oid")->value, oid);
        EXPECT_EQ(node.critical(), true);
        EXPECT_EQ(node.valueType(), xvtInt);
        EXPECT_EQ(node.getAttribute("valtype")->value, TCString("int"));
        EXPECT_EQ(node.getAttribute("critical")->value, TCString("Yes"));
    }
    EXPECT_EQ(d.count(), 1) << "the editor adds nothing to the dictionary";
}

// Editing an object in the list: OID and short name stay as they are, greyed and read-only; the
// other values are written. The seven value types the editor offers, and a type it does not.
TEST(OidEditors, ObjectEditorOfAnExistingObject)
{
    const testsupport::ConfigHomeScope home;
    TKvoOIDsList d;
    auto* node = new TKvoOIDNode("kvoEdRo", nullptr);
    node->setOid("1.2.3.4");
    node->setLongName("Old");
    node->setValueType(xvtBool);
    node->setCritical(true);
    d.root()->insert(node);

    // The last argument tells a new object (true) from an existing one (false). With false the OID
    // and the short name are locked, which the following checks look at.
    TEditObjectForm form(d, node, false);
    EXPECT_EQ(form.windowTitle(), toQString("Параметры объекта"));
    EXPECT_EQ(form.OidEdit()->text(), QStringLiteral("1.2.3.4"));
    EXPECT_TRUE(form.OidEdit()->isReadOnly());
    EXPECT_TRUE(form.ShortNameEdit()->lineEdit()->isReadOnly());
    EXPECT_EQ(form.OidEdit()->palette().color(QPalette::Base), toQColor(clBtnFace));
    EXPECT_EQ(form.ShortNameEdit()->lineEdit()->palette().color(QPalette::Base), toQColor(clBtnFace));
    EXPECT_FALSE(form.LongNameEdit()->lineEdit()->isReadOnly());
    EXPECT_TRUE(form.CriticalBox()->isChecked());
    EXPECT_EQ(form.CriticalBox()->text(), toQString("Критичное расширение"));
    EXPECT_EQ(form.ValueType(), static_cast<int>(xvtBool));
    EXPECT_EQ(form.ValueTypeGroup()->title(), toQString("Тип значения"));
    const char* captions[] = {"Отсутствует", "Строка",       "Логическое",     "Целое",
                              "Дата",        "Дата и время", "Бинарные данные"};
    // The buttons come in the order they were added to the group, and the captions are compared by
    // index. Adding, removing or reordering a value type in the editor means changing this table
    // as well.
    const QList<QRadioButton*> buttons = form.ValueTypeGroup()->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(buttons[i]->text(), toQString(captions[i]));
    }
    EXPECT_EQ(form.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(form.CancelButton()->text(), toQString("Отменить"));

    ASSERT_TRUE(kstest::showAndWait(&form));
    QApplication::setActiveWindow(&form);
    // These keys must have no effect: the field is read-only, and the short name is checked after
    // OK to be still kvoEdRo.
    QTest::keyClicks(form.ShortNameEdit()->lineEdit(), QStringLiteral("X"));
    form.LongNameEdit()->setEditText(toQString("Новое имя"));
    form.CriticalBox()->setChecked(false);
    form.SetValueType(xvtBin);
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(node->shortName(), TCString("kvoEdRo"));
    EXPECT_EQ(node->oid(), TCString("1.2.3.4"));
    // One string shows all the written values: short name, "?" with the type, "|" with the long
    // name and a closing colon. The critical box was cleared above, so there is no leading "!",
    // which a critical object has.
    EXPECT_EQ(node->oidExtensionFormat(), TCString("kvoEdRo?bin|Новое имя:"));

    // A type outside the seven: no item is chosen and the object keeps its type.
    node->setValueType(xvtFlags);
    // ValueType() is -1 when no button is chosen. OK must not write this -1 into the node, so the
    // type set just before has to survive an accepted dialog.
    TEditObjectForm other(d, node, false);
    EXPECT_EQ(other.ValueType(), -1);
    other.show();
    other.OkButton()->click();
    EXPECT_EQ(other.result(), QDialog::Accepted);
    EXPECT_EQ(node->valueType(), xvtFlags);
}

// All rows type into the same field without clearing it, so each expected text builds on the row
// before. The rows cannot be reordered or run alone.
TEST(OidEditors, ShortNameTakesLettersDigitsUnderscoreAndDash)
{
    const testsupport::ConfigHomeScope home;
    TKvoOIDsList d;
    TKvoOIDNode node("", nullptr);
    TEditObjectForm form(d, &node, true);
    ASSERT_TRUE(kstest::showAndWait(&form));
    QApplication::setActiveWindow(&form);
    QLineEdit* edit = form.ShortNameEdit()->lineEdit();
    edit->setFocus();
    struct Row
    {
        QString typed;
        QString kept;
    };
    // In the first row 1, _ and - are dropped while the field is empty and only "a" stays; after
    // it the same characters are taken, giving "ab9_c-d". The third row has the neighbours of the
    // allowed ranges, such as / and : around the digits and @ and [ around the capitals. The
    // fourth has letters outside ASCII.
    const Row rows[] = {
        {QStringLiteral("1_-a"), QStringLiteral("a")}, // nothing but a letter begins the name
        {QStringLiteral("b9_c-d"), QStringLiteral("ab9_c-d")},
        {QStringLiteral(".:?|! /<@[`"), QStringLiteral("ab9_c-d")},
        {QStringLiteral(u"\u0418\u044f\u00e9"), QStringLiteral("ab9_c-d")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed.toStdString());
        type(edit, r.typed);
        EXPECT_EQ(edit->text(), r.kept);
    }
    // The filter must let editing keys through: Backspace takes the last character, "d", and
    // leaves the dash before it.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("ab9_c-"));
    // With everything selected a typed character would become the first one. The rule for the
    // first letter must look at the text that would result, not just at whether the field is
    // empty: "7" is refused and the selection stays, then "Z" replaces it all.
    edit->selectAll();
    type(edit, QStringLiteral("7"));
    EXPECT_EQ(edit->text(), QStringLiteral("ab9_c-")) << "a digit does not replace the first letter";
    type(edit, QStringLiteral("Z"));
    EXPECT_EQ(edit->text(), QStringLiteral("Z"));
}

// A long name typed (or pasted) with a character that would cut the object's extension format or
// add formats of other extensions: OK shows the error box, the long name keeps the focus and the
// object stays as it was. A long name without them is taken.
TEST(OidEditors, ObjectEditorRefusesLongNamesThatBreakTheFormat)
{
    const testsupport::ConfigHomeScope home;
    kstest::ExtFormatsScope formats;
    TKvoOIDsList d;
    const std::string p = kArc + ".31";
    struct Row
    {
        const char* name;
        QString typed;
        bool paste; ///< put on the clipboard and pasted with Ctrl+V (a line break cannot be typed)
        bool accepted;
    };
    const Row rows[] = {
        {"backslash", QStringLiteral("Tail\\keyUsage?bin|Injected"), false, false},
        {"colon", QStringLiteral("Head:keyUsage"), false, false},
        {"comma", QStringLiteral("Head, more"), false, false},
        {"equals sign", QStringLiteral("Rate=15"), false, false},
        {"line feed", QStringLiteral("Tail\nkeyUsage?bin|Injected"), true, false},
        {"carriage return", QStringLiteral("Tail\rkeyUsage?bin|Injected"), true, false},
        {"plain", QStringLiteral("Plain - name (1); ok"), false, true},
    };
    // One message covers all the forbidden characters, so every refused row expects the same text.
    const QString message =
        toQString("Длинное имя не может содержать символы \"\\\", \":\", \",\", \"=\" и переводы строки!");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvoOIDNode node("", nullptr);
        // The node needs a valid OID before the form is made; otherwise OK would stop at the OID
        // field and never come to the long name.
        node.setOid((p + ".1").c_str()); // the OID field shows it
        TEditObjectForm form(d, &node, true);
        ASSERT_TRUE(kstest::showAndWait(&form));
        QApplication::setActiveWindow(&form);
        QTest::keyClicks(form.ShortNameEdit()->lineEdit(), QStringLiteral("kvoEdLong"));
        QLineEdit* longName = form.LongNameEdit()->lineEdit();
        longName->setFocus();
        if (r.paste) {
            // A line break cannot come from a key press in a one-line field, so it goes in through
            // the clipboard.
            QApplication::clipboard()->setText(r.typed);
            QTest::keyClick(longName, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(longName, r.typed);
        }
        // Makes sure the row tests what it says: had the field dropped or replaced the character
        // on the way in, the check behind OK would never see it.
        ASSERT_EQ(longName->text(), r.typed) << "the field holds what was entered";

        // No handler is needed, since the row only asks whether a box came and what it said. The
        // last row expects none.
        kstest::ModalAnswerer answer;
        kstest::click(form.OkButton());
        QApplication::processEvents();
        EXPECT_EQ(answer.answered(), !r.accepted);
        EXPECT_EQ(form.result(), r.accepted ? QDialog::Accepted : QDialog::Rejected);
        if (r.accepted) {
            EXPECT_EQ(node.longName(), toSysText(r.typed));
            continue;
        }
        EXPECT_EQ(answer.text(), message);
        EXPECT_EQ(answer.icon(), QMessageBox::Critical);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(hasFocus(form.LongNameEdit()));
        EXPECT_EQ(node.getAttribute("ln"), nullptr) << "a refused dialog writes nothing";
        EXPECT_EQ(node.shortName(), TCString(""));
    }
    // Not even the accepted row adds a format: the editor only fills in the node, and a format is
    // registered when the object goes into a dictionary.
    EXPECT_EQ(formats.list().count(), 0);
}

// The first part works on the form directly, to look at it after a refused OK. The rest goes
// through editBaseOidDlg(), which shows the form itself and returns its outcome.
TEST(OidEditors, PrefixEditorTakesOnlyAValidOid)
{
    const testsupport::ConfigHomeScope home;
    {
        TEditBaseOIDForm form;
        EXPECT_EQ(form.windowTitle(), toQString("Базовый идентификатор"));
        form.OidEdit()->setText(QStringLiteral(".1.2"));
        ASSERT_TRUE(kstest::showAndWait(&form));
        QApplication::setActiveWindow(&form);
        kstest::ModalAnswerer answer;
        form.OkButton()->click();
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(answer.text(), toQString("Поле заполнено некорректно!"));
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(hasFocus(form.OidEdit()));
    }

    // The argument goes both ways: its text is shown in the field, and OK replaces it with the
    // trimmed entry. The answerer is made before the call because the call does not return until
    // its dialog is closed.
    TCString oid("1.2.3");
    QString shown;
    kstest::ModalAnswerer accept([&](QWidget* dialog) {
        auto* form = qobject_cast<TEditBaseOIDForm*>(dialog);
        ASSERT_NE(form, nullptr);
        shown = form->OidEdit()->text();
        form->OidEdit()->setText(QStringLiteral(" 1.3.6.1.4.1.99999 "));
        form->OkButton()->click();
    });
    EXPECT_TRUE(editBaseOidDlg(oid));
    EXPECT_EQ(shown, QStringLiteral("1.2.3"));
    EXPECT_EQ(oid, TCString("1.3.6.1.4.1.99999"));

    kstest::ModalAnswerer cancel([](QWidget* dialog) {
        auto* form = qobject_cast<TEditBaseOIDForm*>(dialog);
        ASSERT_NE(form, nullptr);
        // A text different from the current one is entered before cancelling, so that a dialog
        // writing its field back on cancel would be noticed.
        form->OidEdit()->setText(QStringLiteral("9.9"));
        form->CancelButton()->click();
    });
    EXPECT_FALSE(editBaseOidDlg(oid));
    EXPECT_EQ(oid, TCString("1.3.6.1.4.1.99999")) << "cancel leaves the text";
}

// Esc on the open history list of either dialog's OID field closes the list alone: the dialog and
// the typed text stay (the key went on to the dialog, which closed, when the history was empty).
TEST(OidEditors, EscapeOnAnOpenOidHistoryClosesOnlyTheList)
{
    // Both forms are made up front and shown one after the other. The history is empty in this
    // setting, which is the case where the key has to be held back from the dialog.
    const testsupport::ConfigHomeScope home;
    TKvoOIDsList d;
    auto* node = new TKvoOIDNode("kvoEsc", nullptr);
    d.root()->insert(node);
    TEditObjectForm objectForm(d, node, true);
    TEditBaseOIDForm prefixForm;
    const struct Row
    {
        const char* name;
        QDialog* form;
        TCOIDEdit* edit;
    } rows[] = {
        {"object editor", &objectForm, objectForm.OidEdit()},
        {"prefix editor", &prefixForm, prefixForm.OidEdit()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(kstest::showAndWait(r.form));
        QApplication::setActiveWindow(r.form);
        r.edit->setFocus(Qt::MouseFocusReason);
        r.edit->setText(QStringLiteral("1.2.3"));
        kstest::click(r.edit->Button());
        // Asserted, not just expected, because the next step takes the active popup and would use
        // a null pointer if the list had not opened.
        ASSERT_TRUE(r.edit->GetDroppedDown());
        // The key goes to the popup's window and not straight to a widget, so it takes the way a
        // real key press takes and could still reach the dialog if the list let it pass.
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(r.edit->GetDroppedDown());
        EXPECT_TRUE(r.form->isVisible());
        // 0 together with a visible form means the dialog was not finished in any way. The form is
        // hidden afterwards so that it does not stand in the way of the next one.
        EXPECT_EQ(r.form->result(), 0);
        EXPECT_EQ(r.edit->text(), QStringLiteral("1.2.3"));
        r.form->hide();
    }
}

// The list as the request editor runs it: the open dialog asks for the file, a dictionary without a
// prefix asks for one and saves it, and the chosen row's extension format comes back.
TEST(OidEditors, SelectAsksForFileAndPrefixAndChoosesAnObject)
{
    const testsupport::ConfigHomeScope home;
    kstest::ExtFormatsScope formats;
    const GlobalDictionaryScope global;
    const DictionaryFile file("without_prefix.oids");
    const std::string prefix = kArc + ".2";

    QString title;
    QStringList filters;
    QString proposed;
    // Each later answerer is made inside the handler of the dialog before it, so it cannot catch
    // the wrong dialog. It has to live on after that handler returns, which is why the test owns
    // it as an optional.
    std::optional<kstest::ModalAnswerer> prefixAnswer;
    std::optional<kstest::ModalAnswerer> listAnswer;
    QString listTitle;
    QStringList oids;
    bool okEnabledBefore = true;
    kstest::ModalAnswerer fileAnswer([&](QWidget* dialog) {
        auto* fd = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(fd, nullptr);
        title = fd->windowTitle();
        filters = fd->nameFilters();
        proposed = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        // accept() only ends the file dialog; the next dialog opens after this handler has
        // returned. The answerer made after this line is therefore still in time.
        chooseFile(fd, file.path);
        prefixAnswer.emplace([&](QWidget* d) {
            auto* form = qobject_cast<TEditBaseOIDForm*>(d);
            ASSERT_NE(form, nullptr);
            form->OidEdit()->setText(QString::fromStdString(prefix));
            form->OkButton()->click();
            listAnswer.emplace([&](QWidget* l) {
                auto* list = qobject_cast<TEditObjListForm*>(l);
                ASSERT_NE(list, nullptr);
                listTitle = list->windowTitle();
                oids = rowTexts(list->List(), 0);
                // Read before a row is made current, since choosing a row enables the action. The
                // value is kept and checked after the dialog has closed.
                okEnabledBefore = list->actOK->isEnabled();
                EXPECT_TRUE(list->actOK->isVisible());
                EXPECT_FALSE(list->actCreate->isVisible()) << "not editable";
                EXPECT_FALSE(list->actSetPfx->isVisible());
                list->List()->setCurrentItem(list->List()->topLevelItem(0));
                EXPECT_TRUE(list->actOK->isEnabled());
                list->actOK->trigger();
            });
        });
    });
    // A text no object could give, so a result left alone can be told from one that was written.
    TCString result("before");
    EXPECT_TRUE(selectOidObjectDlg(&result, false));
    ASSERT_TRUE(fileAnswer.answered());
    EXPECT_EQ(title, toQString("Укажите расположение списка описателей"));
    EXPECT_EQ(filters, QStringList({toQString("Файлы объектов (*.oids)"), toQString("Все файлы (*.*)")}));
    EXPECT_EQ(proposed, QStringLiteral("Kvo509_objects"));
    ASSERT_TRUE(prefixAnswer && prefixAnswer->answered()) << "no prefix in the file: the prefix editor first";
    ASSERT_TRUE(listAnswer && listAnswer->answered());
    EXPECT_EQ(listTitle, toQString("Список нестандартных расширений"));
    // The object keeps the OID it has in the file, under another arc than the prefix just entered
    // (125 against 126). Entering a prefix does not renumber what is there.
    EXPECT_EQ(oids, QStringList({QStringLiteral("1.3.6.1.4.1.99999.125.5.1")}));
    EXPECT_FALSE(okEnabledBefore) << "nothing chosen yet";
    EXPECT_EQ(result, TCString("kvoNoPrefixA?int|A:"));

    // The prefix is in the file, and the dictionary is kept for the next call: no dialog but the list.
    TKvoOIDsList reread;
    // Read by a second dictionary from the file itself, so the prefix is known to be saved and not
    // just held in memory. load() returns 0 on success.
    ASSERT_EQ(reread.load(file.path.c_str()), 0);
    EXPECT_EQ(reread.getPrefix(), TCString(prefix.c_str()));
    EXPECT_EQ(kvoOidsDefaultFileName(), TCString(file.path.c_str()));
    QString again;
    // Only one answerer is set up, for the list. Its title is recorded to show that neither the
    // file dialog nor the prefix editor came first.
    kstest::ModalAnswerer cancelList([&](QWidget* dialog) {
        again = dialog->windowTitle();
        qobject_cast<TEditObjListForm*>(dialog)->actCancel->trigger();
    });
    EXPECT_FALSE(selectOidObjectDlg(&result, false));
    EXPECT_EQ(again, toQString("Список нестандартных расширений"));
    EXPECT_EQ(result, TCString("kvoNoPrefixA?int|A:")) << "cancel leaves the result";
}

// Every way the opening ends the dialog before the list shows: the open dialog or the prefix
// editor cancelled, a file that does not read.
TEST(OidEditors, OpeningThatFailsEndsTheDialog)
{
    const testsupport::ConfigHomeScope home;
    kstest::ExtFormatsScope formats;
    const GlobalDictionaryScope global;
    TCString result("before");

    // Cancelling the file dialog leaves the dictionary without a file, so each of the next calls
    // starts with the file dialog again.
    kstest::ModalAnswerer cancelFile([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    EXPECT_FALSE(selectOidObjectDlg(&result, true));
    EXPECT_TRUE(cancelFile.answered());

    // The copy gets a name of its own, "bad.oids", which the error text must mention. The rest of
    // the message comes from the reader and is not fixed here.
    const DictionaryFile bad("not_xml.oids", "bad.oids");
    std::optional<kstest::ModalAnswerer> error;
    kstest::ModalAnswerer pickBad([&](QWidget* dialog) {
        chooseFile(dialog, bad.path);
        error.emplace();
    });
    EXPECT_FALSE(selectOidObjectDlg(&result, true));
    ASSERT_TRUE(error && error->answered());
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_TRUE(error->text().startsWith(toQString("Загрузка списка описателей объектов. ")));
    EXPECT_TRUE(error->text().contains(QStringLiteral("bad.oids"))) << error->text().toStdString();
    // A failed load must leave neither objects nor a file name behind. Otherwise the following
    // call would take the dictionary as opened and skip the file dialog.
    EXPECT_EQ(kvoOidsList().count(), 0);
    EXPECT_TRUE(kvoOidsList().getFileName().isEmpty());

    // A new file: the dictionary starts empty, and without a prefix nothing is written.
    const testsupport::TempDir dir;
    const std::string fresh = dir.file("fresh.oids");
    std::optional<kstest::ModalAnswerer> cancelPrefix;
    kstest::ModalAnswerer pickNew([&](QWidget* dialog) {
        chooseFile(dialog, fresh);
        // The file does not exist, so there is no prefix either and the prefix editor follows.
        // Cancelling it must end the whole dialog before the first save, which the missing file
        // confirms below.
        cancelPrefix.emplace([](QWidget* d) { qobject_cast<TEditBaseOIDForm*>(d)->CancelButton()->click(); });
    });
    EXPECT_FALSE(selectOidObjectDlg(&result, true));
    ASSERT_TRUE(cancelPrefix && cancelPrefix->answered());
    EXPECT_EQ(cancelPrefix->title(), toQString("Базовый идентификатор"));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(result, TCString("before"));
}

// A dictionary named in the open dialog with a character code page 1251 lacks became "?.oids",
// another file, which the dictionary then went to. The name is refused with the code-page message
// and the open dialog comes again.
TEST(OidEditors, DictionaryNameTheCodePageCannotHoldIsRefused)
{
    const testsupport::ConfigHomeScope home;
    kstest::ExtFormatsScope formats;
    const GlobalDictionaryScope global;
    const testsupport::TempDir dir;
    // U+4E2D is a Chinese character, which Windows-1251 has no code for. The full path is typed,
    // so the dialog's current folder plays no part.
    const QString wanted = QString::fromStdString(dir.path().string()) + QStringLiteral(u"/\u4E2D.oids");
    // One handler for each dialog, used in the order the dialogs come: the file dialog, the
    // message about the code page, and the file dialog once more, which is cancelled to end the
    // call.
    kstest::ModalAnswerer script({[&](QWidget* dialog) {
                                      auto* name =
                                          dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                      ASSERT_NE(name, nullptr);
                                      kstest::click(name);
                                      // Selects the proposed name, so that the typed path replaces
                                      // it and is not added to it.
                                      QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                                      type(name, wanted);
                                      // Typing a path can open a list of suggestions. It is closed
                                      // first so that Return confirms the name and does not pick
                                      // from the list.
                                      if (QWidget* popup = QApplication::activePopupWidget()) {
                                          popup->close();
                                      }
                                      QTest::keyClick(name, Qt::Key_Return);
                                  },
                                  [](QWidget* box) {
                                      QPushButton* ok = nullptr;
                                      // The button is found by its caption, and ok stays null if
                                      // there is none. The assertion then gives the window's
                                      // title, which tells which box came instead.
                                      for (QPushButton* b : box->findChildren<QPushButton*>()) {
                                          ok = b->text() == toQString("Принять") ? b : ok;
                                      }
                                      ASSERT_NE(ok, nullptr) << box->windowTitle().toStdString();
                                      kstest::click(ok);
                                  },
                                  [](QWidget* dialog) {
                                      auto* buttons = dialog->findChild<QDialogButtonBox*>();
                                      ASSERT_NE(qobject_cast<QFileDialog*>(dialog), nullptr);
                                      ASSERT_NE(buttons, nullptr);
                                      for (QAbstractButton* b : buttons->buttons()) {
                                          // The cancel button is found by its role, so its caption
                                          // does not matter here.
                                          if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole) {
                                              kstest::click(b);
                                          }
                                      }
                                  }});
    TCString result("before");
    EXPECT_FALSE(selectOidObjectDlg(&result, true));
    // Asserted because the texts and titles below are read by index. Three means the file dialog
    // came back exactly once after the message.
    ASSERT_EQ(script.seen(), 3) << script.titles().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(script.texts()[1],
              toQString("Путь к файлу содержит символы, которых нет в кодовой странице Windows-1251!"));
    EXPECT_EQ(script.titles()[2], toQString("Укажите расположение списка описателей")) << "the dialog again";
    EXPECT_TRUE(kvoOidsList().getFileName().isEmpty());
    // An empty folder rules out a file under a changed name as well as one under the typed name.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Objects that cannot be registered (no OID) are listed all the same.
TEST(OidEditors, ListShowsObjectsWithoutOid)
{
    const testsupport::ConfigHomeScope home;
    kstest::ExtFormatsScope formats;
    TKvoOIDsList d;
    ASSERT_EQ(d.load(fixture("objects_without_oid.oids").c_str()), 0);
    TEditObjListForm form(d);
    // The form is never shown: openDictionary() alone fills the list, and with a file already
    // loaded no dialog comes up.
    ASSERT_TRUE(form.openDictionary());
    EXPECT_EQ(rowTexts(form.List(), 1),
              QStringList({QStringLiteral("kvoNoOidA"), QStringLiteral("kvoNoOidB")}));
    EXPECT_EQ(rowTexts(form.List(), 0), QStringList({QString(), QString()}));
    // A nid of 0 marks an object that is not registered. The list must not depend on it when it
    // makes its rows.
    EXPECT_EQ(d.at(0)->nid(), 0);
}

// An object the dictionary could not register (its long name breaks the format line) is listed,
// greyed and saying why, but cannot be chosen: its format line would name an object the system
// does not know. Put right in the editor, it is registered and can be.
TEST(OidEditors, ObjectThatDidNotRegisterIsMarkedAndRefused)
{
    const testsupport::ConfigHomeScope home;
    kstest::ExtFormatsScope formats;
    const std::string p = kArc + ".9";
    DictionaryFile file;
    // Two objects side by side, one with "=" in its long name and one that is good, show that an
    // object that cannot be registered neither makes load() fail nor stops the objects after it.
    file.write("<objects oid=\"" + p + "\">\n  <kvoRate9 ln=\"Rate=15\" oid=\"" + p +
               ".1\" valtype=\"str\" />\n  <kvoGood9 ln=\"Good\" oid=\"" + p + ".2\" valtype=\"int\" />\n" +
               "</objects>\n");
    TKvoOIDsList d;
    ASSERT_EQ(d.load(file.path.c_str()), 0);
    ASSERT_EQ(d.count(), 2);
    EXPECT_EQ(d.at(0)->nid(), 0);
    EXPECT_NE(d.at(1)->nid(), 0);

    TEditObjListForm form(d);
    // With both modes on, a double click can mean choosing or editing. Which one it does depends
    // on whether the OK action is enabled, and the steps below try both.
    form.setChoosing(true);
    form.setEditable(true);
    ASSERT_TRUE(form.openDictionary());
    ASSERT_TRUE(kstest::showAndWait(&form));
    QApplication::setActiveWindow(&form);
    TCAdvancedListView* list = form.List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    QTreeWidgetItem* rate = list->topLevelItem(0);
    QTreeWidgetItem* good = list->topLevelItem(1);
    EXPECT_EQ(rate->foreground(2).color(), toQColor(clGrayText));
    EXPECT_FALSE(rate->toolTip(1).isEmpty());
    EXPECT_TRUE(good->toolTip(1).isEmpty());
    EXPECT_NE(good->foreground(2).color(), toQColor(clGrayText));

    list->setCurrentItem(rate);
    EXPECT_FALSE(form.actOK->isEnabled());
    // The format is empty for such an object even though a row is selected, so a caller cannot get
    // a format line the system does not know.
    EXPECT_EQ(form.selectedFormat(), TCString());
    {
        // The choice itself refuses the object, whatever way it comes: with the action enabled (as
        // it would be were its state stale), the tool bar button, the item of the "Выбор" menu, the
        // item of the list's context menu and a double click on the row each trigger it, and the
        // form stays open without a choice.
        QSignalSpy chosen(form.actOK, &QAction::triggered);
        // The visibility check comes first because an action's place is known only in an open
        // menu. The assertion leaves just the lambda; the count of triggers in the loop below then
        // fails too.
        const auto clickMenuItem = [&](QMenu* menu) {
            ASSERT_TRUE(menu->isVisible());
            kstest::click(menu, menu->actionGeometry(form.actOK).center());
            EXPECT_FALSE(menu->isVisible());
        };
        QAction* chooseMenu = nullptr;
        for (QAction* a : form.MainMenu()->actions()) {
            if (a->menu() != nullptr && a->text() == toQString("Выбор")) {
                chooseMenu = a;
            }
        }
        ASSERT_NE(chooseMenu, nullptr);
        // The routes share no code on the way to the action, so each is tried by a real click. The
        // lambdas hold references to the form and its rows and are run only within this block.
        const std::pair<const char*, std::function<void()>> routes[] = {
            {"tool bar", [&] { kstest::click(form.ToolBar()->widgetForAction(form.actOK)); }},
            {"menu bar",
             [&] {
                 kstest::click(form.MainMenu(), form.MainMenu()->actionGeometry(chooseMenu).center());
                 clickMenuItem(chooseMenu->menu());
             }},
            {"context menu",
             [&] {
                 kstest::click(list->viewport(), list->visualItemRect(rate).center(), Qt::RightButton);
                 clickMenuItem(form.PopupMenu());
             }},
            {"double click",
             [&] { kstest::doubleClick(list->viewport(), list->visualItemRect(rate).center()); }},
        };
        int triggered = 0;
        for (const auto& [route, take] : routes) {
            SCOPED_TRACE(route);
            // Set anew for each route, so that no route depends on the state the one before it
            // left.
            form.actOK->setEnabled(true);
            take();
            // The count must rise by exactly one per route: 1, 2, 3 and 4. This shows that the
            // click did reach the action, so the open form is due to the refusal and not to a
            // missed click.
            EXPECT_EQ(chosen.count(), ++triggered) << "the choice was made";
            EXPECT_TRUE(form.isVisible()) << "and refused";
            EXPECT_EQ(form.result(), 0);
            EXPECT_EQ(list->currentItem(), rate);
        }
    }
    // Back to what the selection allows.
    list->setCurrentItem(good);
    // Making another row current and coming back is what brings the action's state up to date.
    // Setting the row that is already current would change nothing, and the state forced on above
    // would stay.
    list->setCurrentItem(rate);
    ASSERT_FALSE(form.actOK->isEnabled());
    {
        // A double click edits the object instead of choosing it.
        kstest::ModalAnswerer cancel([](QWidget* dialog) {
            auto* editor = qobject_cast<TEditObjectForm*>(dialog);
            ASSERT_NE(editor, nullptr);
            editor->CancelButton()->click();
        });
        kstest::doubleClick(list->viewport(), list->visualItemRect(rate).center());
        EXPECT_TRUE(cancel.answered());
    }
    EXPECT_TRUE(form.isVisible()) << "no choice of the object";
    EXPECT_EQ(form.result(), 0);

    list->setCurrentItem(good);
    EXPECT_TRUE(form.actOK->isEnabled());
    EXPECT_EQ(form.selectedFormat(), TCString("kvoGood9?int|Good:"));

    // Edited into a long name that fits, the object registers and can be chosen.
    list->setCurrentItem(rate);
    kstest::ModalAnswerer edit([](QWidget* dialog) {
        auto* editor = qobject_cast<TEditObjectForm*>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->LongNameEdit()->setEditText(QStringLiteral("Rate 15"));
        editor->OkButton()->click();
    });
    // The command returns after the editor has closed and the object is saved, so the new state
    // can be checked at once.
    form.actEdit->trigger();
    ASSERT_TRUE(edit.answered());
    EXPECT_NE(d.at(0)->nid(), 0);
    // The same row item is looked at as before the edit: the row is updated in place, and its
    // explanation goes away with the reason for it.
    EXPECT_TRUE(rate->toolTip(1).isEmpty());
    EXPECT_TRUE(form.actOK->isEnabled());
    EXPECT_EQ(form.selectedFormat(), TCString("kvoRate9?str|Rate 15:"));
    form.hide();
}

// A dictionary of three objects opened in a shown, editable list, as the editing tests need it.
// Choosing is left off, so the OK action is hidden and a double click edits.
struct ListFixture
{
    explicit ListFixture(const std::string& branch) : prefix(kArc + "." + branch)
    {
        // The file has to be written before it is loaded, and loaded before the form opens it;
        // otherwise the form would ask for a file. The checks are EXPECT because fatal assertions
        // cannot be used in a constructor.
        file.write(threeObjects(branch));
        EXPECT_EQ(d.load(file.path.c_str()), 0);
        form.setEditable(true);
        EXPECT_TRUE(form.openDictionary());
        EXPECT_TRUE(kstest::showAndWait(&form));
        QApplication::setActiveWindow(&form);
    }
    void select(int row) const { form.List()->setCurrentItem(form.List()->topLevelItem(row)); }

    testsupport::ConfigHomeScope home;
    kstest::ExtFormatsScope formats;
    std::string prefix;
    DictionaryFile file;
    TKvoOIDsList d;
    // Keeps to the dictionary declared above it, so it must stay below d: members are destroyed
    // from the last to the first, and the form goes before the dictionary it shows.
    TEditObjListForm form{d};
};

// The list kept open for editing: its actions, a deleted object's number given to the next new one,
// an edited object written to the file, a search, and the rows as the file has them.
TEST(OidEditors, ListCreatesEditsDeletesAndFinds)
{
    ListFixture f("3");
    TEditObjListForm& form = f.form;
    EXPECT_EQ(rowTexts(form.List(), 1), QStringList({QStringLiteral("kvoList3A"), QStringLiteral("kvoList3B"),
                                                     QStringLiteral("kvoList3C")}));
    EXPECT_EQ(rowTexts(form.List(), 3),
              QStringList({QStringLiteral("str"), QStringLiteral("int"), QStringLiteral("date")}));
    EXPECT_TRUE(form.List()->topLevelItem(0)->icon(0).isNull());
    EXPECT_FALSE(form.List()->topLevelItem(1)->icon(0).isNull()) << "critical objects are marked";
    EXPECT_FALSE(form.actOK->isVisible());
    EXPECT_TRUE(form.actCreate->isVisible());
    EXPECT_FALSE(form.actDelete->isEnabled()) << "no row selected";
    EXPECT_TRUE(form.actEdit->isEnabled());
    EXPECT_TRUE(form.actFind->isEnabled());
    // Repeating a search needs an earlier one, so this action is off until the search further down
    // has run.
    EXPECT_FALSE(form.actFindNext->isEnabled());
    EXPECT_EQ(form.actDelete->toolTip(), toQString("Удалить"));
    EXPECT_EQ(form.actDelete->statusTip(), toQString(" Удалить объект"));
    f.select(1);
    EXPECT_TRUE(form.actDelete->isEnabled());
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("oid-list")));

    // Create: the next number is offered, the object is registered, saved and shown selected.
    QString offered;
    bool oidEditable = false;
    bool shot = false;
    kstest::ModalAnswerer create([&](QWidget* dialog) {
        auto* editor = qobject_cast<TEditObjectForm*>(dialog);
        ASSERT_NE(editor, nullptr);
        offered = editor->OidEdit()->text();
        oidEditable = !editor->OidEdit()->isReadOnly() && !editor->ShortNameEdit()->lineEdit()->isReadOnly();
        editor->ShortNameEdit()->setEditText(QStringLiteral("kvoList3New"));
        editor->LongNameEdit()->setEditText(toQString("Новый объект"));
        editor->CriticalBox()->setChecked(true);
        editor->SetValueType(xvtDateTime);
        shot = kstest::saveScreenshot(QStringLiteral("oid-object"));
        editor->OkButton()->click();
    });
    form.actCreate->trigger();
    ASSERT_TRUE(create.answered());
    EXPECT_TRUE(shot);
    // The objects hold .1, .2 and .3, so .4 is the next number.
    EXPECT_EQ(offered, QString::fromStdString(f.prefix + ".4"));
    EXPECT_TRUE(oidEditable);
    ASSERT_EQ(f.d.count(), 4);
    TKvoOIDNode* made = f.d.findByShortName("kvoList3New");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->nid(), 0) << "registered when added";
    // Adding the object also puts its format into the list of extension formats, which is separate
    // from the dictionary and has to be checked on its own.
    EXPECT_NE(f.formats.list().findEntry(TCString("kvoList3New")), nullptr);
    EXPECT_EQ(form.selectedNode(), made);
    // The leading "!" stands for the critical mark set in the editor; the rest is the short name,
    // the type and the long name.
    EXPECT_EQ(form.selectedFormat(), TCString("!kvoList3New?datetime|Новый объект:"));
    EXPECT_NE(f.file.bytes().find("<kvoList3New"), std::string::npos);

    f.select(1);
    // Delete the second (the selection moved to the new row): asked first; No keeps it, Yes takes it out of
    // list and file.
    QString question;
    // The question is recorded on the first pass, which answers No, so the same deletion can be
    // asked for again with the row still selected.
    kstest::ModalAnswerer no([&](QWidget* box) {
        question = qobject_cast<QMessageBox*>(box)->text();
        kstest::ModalAnswerer::press(box, QMessageBox::No);
    });
    form.actDelete->trigger();
    EXPECT_EQ(question, toQString("Удалить объект kvoList3B (Beta3), oid: ") +
                            QString::fromStdString(f.prefix) + QStringLiteral(".2?"));
    EXPECT_EQ(f.d.count(), 4);
    kstest::ModalAnswerer yes([](QWidget* box) { kstest::ModalAnswerer::press(box, QMessageBox::Yes); });
    form.actDelete->trigger();
    ASSERT_TRUE(yes.answered());
    EXPECT_EQ(rowTexts(form.List(), 1), QStringList({QStringLiteral("kvoList3A"), QStringLiteral("kvoList3C"),
                                                     QStringLiteral("kvoList3New")}));
    EXPECT_EQ(f.file.bytes().find("kvoList3B"), std::string::npos);

    // The freed number is offered next; a cancelled create adds nothing.
    QString offeredAgain;
    kstest::ModalAnswerer cancel([&](QWidget* dialog) {
        offeredAgain = qobject_cast<TEditObjectForm*>(dialog)->OidEdit()->text();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    form.actCreate->trigger();
    EXPECT_TRUE(cancel.answered());
    // After the deletion .1, .3 and .4 are taken. The lowest gap, .2, is offered, not .5 after the
    // highest number.
    EXPECT_EQ(offeredAgain, QString::fromStdString(f.prefix + ".2"));
    EXPECT_EQ(f.d.count(), 3);
    EXPECT_EQ(form.List()->topLevelItemCount(), 3);

    // Edit by double click (choosing is hidden): OID and short name read-only, the rest written.
    f.select(0);
    bool readOnly = false;
    kstest::ModalAnswerer edit([&](QWidget* dialog) {
        auto* editor = qobject_cast<TEditObjectForm*>(dialog);
        ASSERT_NE(editor, nullptr);
        readOnly = editor->OidEdit()->isReadOnly() && editor->ShortNameEdit()->lineEdit()->isReadOnly();
        editor->LongNameEdit()->setEditText(QStringLiteral("Alpha3 two"));
        editor->OkButton()->click();
    });
    // The row item is kept from before the edit, and its text is read again afterwards: editing
    // changes the row and does not build the list anew.
    QTreeWidgetItem* first = form.List()->topLevelItem(0);
    kstest::doubleClick(form.List()->viewport(), form.List()->visualItemRect(first).center());
    ASSERT_TRUE(edit.answered());
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(first->text(2), QStringLiteral("Alpha3 two"));
    EXPECT_NE(f.file.bytes().find("ln=\"Alpha3 two\""), std::string::npos);

    // Find by name, then next and back.
    kstest::ModalAnswerer find([](QWidget* dialog) {
        auto* finder = qobject_cast<TCFindInListForm*>(dialog);
        ASSERT_NE(finder, nullptr);
        finder->ColumnBox()->setCurrentIndex(0); // all columns
        // The short names of all three rows contain this text, so there is always another match
        // for the next and previous commands to go to.
        finder->SetSearchText(QStringLiteral("kvoList3"));
        finder->FindButton()->click();
    });
    f.select(0);
    form.actFind->trigger();
    ASSERT_TRUE(find.answered());
    EXPECT_TRUE(form.actFindNext->isEnabled());
    // Which row the search finds first is left open. The test only asks that next moves away from
    // it and that previous comes back.
    const TKvoOIDNode* found = form.selectedNode();
    ASSERT_NE(found, nullptr);
    form.actFindNext->trigger();
    EXPECT_NE(form.selectedNode(), found);
    form.actFindPrev->trigger();
    EXPECT_EQ(form.selectedNode(), found);

    TKvoOIDsList reread;
    ASSERT_EQ(reread.load(f.file.path.c_str()), 0);
    EXPECT_EQ(reread.count(), 3);
    EXPECT_EQ(reread.findByOid((f.prefix + ".4").c_str())->shortName(), TCString("kvoList3New"));
    // The gap at .2 is found from the file alone, so the offered number does not rest on anything
    // the open list remembers.
    EXPECT_EQ(reread.nextFreeOid(), TCString((f.prefix + ".2").c_str()));
}

// Saves that fail after create, edit, delete and prefix change: an error box each, and the list,
// the dictionary and the file as they were.
TEST(OidEditors, ListWhoseSavesFail)
{
    ListFixture f("4");
    TEditObjListForm& form = f.form;
    // The dictionary's file is now in a folder that does not exist: every save fails.
    const std::string before = f.file.bytes();
    // Only the name is changed, after loading: the objects stay in memory while each save goes to
    // a folder that is not there. The real file keeps its old path in f.file and can be compared
    // at the end.
    f.d.setFileName(f.file.dir.file("gone/list.oids").c_str());

    QStringList errors;
    std::optional<kstest::ModalAnswerer> errorBox;
    // After the dialog of a command closes, the error box of its save.
    auto expectError = [&] {
        // Making the new answerer replaces the one of the previous command. It is called at the
        // end of a dialog's handler, because the save, and with it the error box, comes only after
        // that dialog has closed.
        errorBox.emplace([&](QWidget* box) { errors << qobject_cast<QMessageBox*>(box)->text(); });
    };

    f.select(0);
    kstest::ModalAnswerer edit([&](QWidget* dialog) {
        auto* editor = qobject_cast<TEditObjectForm*>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->LongNameEdit()->setEditText(QStringLiteral("Changed"));
        editor->CriticalBox()->setChecked(true);
        editor->OkButton()->click();
        expectError();
    });
    form.actEdit->trigger();
    ASSERT_TRUE(edit.answered());
    // The editor has already written "Changed" and the critical mark into the object when the save
    // fails. The row, the getters and the attribute must therefore all be put back, not just left
    // alone.
    EXPECT_EQ(form.List()->topLevelItem(0)->text(2), QStringLiteral("Alpha4"));
    EXPECT_EQ(f.d.at(0)->longName(), TCString("Alpha4")) << "the object's old values come back";
    EXPECT_FALSE(f.d.at(0)->critical());
    EXPECT_EQ(f.d.at(0)->getAttribute("ln")->value, TCString("Alpha4"));

    kstest::ModalAnswerer create([&](QWidget* dialog) {
        auto* editor = qobject_cast<TEditObjectForm*>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->ShortNameEdit()->setEditText(QStringLiteral("kvoList4New"));
        editor->LongNameEdit()->setEditText(QStringLiteral("New4"));
        editor->OkButton()->click();
        expectError();
    });
    form.actCreate->trigger();
    ASSERT_TRUE(create.answered());
    // The new object is added before the save is tried, so a failure has to take it out of both
    // the list and the dictionary again.
    EXPECT_EQ(form.List()->topLevelItemCount(), 3);
    EXPECT_EQ(f.d.count(), 3);

    f.select(2);
    kstest::ModalAnswerer yes([&](QWidget* box) {
        kstest::ModalAnswerer::press(box, QMessageBox::Yes);
        // Comes after the press for the same reason as with the editors: the question has to be
        // answered before the error box can appear.
        expectError();
    });
    form.actDelete->trigger();
    ASSERT_TRUE(yes.answered());
    EXPECT_EQ(form.List()->topLevelItemCount(), 3);
    EXPECT_EQ(f.d.count(), 3);

    kstest::ModalAnswerer prefix([&](QWidget* dialog) {
        auto* editor = qobject_cast<TEditBaseOIDForm*>(dialog);
        ASSERT_NE(editor, nullptr);
        editor->OidEdit()->setText(QStringLiteral("1.2.3"));
        editor->OkButton()->click();
        expectError();
    });
    form.actSetPfx->trigger();
    ASSERT_TRUE(prefix.answered());
    // The editor accepted 1.2.3 as a valid OID, so the old prefix is back because the save failed
    // and not because the entry was refused.
    EXPECT_EQ(f.d.getPrefix(), TCString(f.prefix.c_str()));

    // One error for each command, in the order they were run. Asserted because the texts are read
    // by index; only their beginnings are compared, as the reason that follows depends on the
    // system.
    ASSERT_EQ(errors.size(), 4);
    EXPECT_TRUE(errors[0].startsWith(toQString("Изменение объекта \"kvoList4A\". ")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith(toQString("Создание объекта \"kvoList4New\". ")))
        << errors[1].toStdString();
    EXPECT_TRUE(errors[2].startsWith(toQString("Удаление объекта \"kvoList4C\". ")))
        << errors[2].toStdString();
    EXPECT_TRUE(errors[3].startsWith(toQString("Изменение объектного префикса. ")))
        << errors[3].toStdString();
    EXPECT_EQ(f.file.bytes(), before);
}

} // namespace

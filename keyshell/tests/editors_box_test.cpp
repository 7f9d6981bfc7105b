// The editor factory, the described flags box and the editors box over a request description read
// by the PKI library: one editor per value type, values loaded and written back, the rows' layout,
// the required-field check, the history settings of text editors and the box's events.
#include <components/common/colors.h>
#include <components/common/sys_text.h>
#include <components/edits/TCDescriptedFlagsBox.h>
#include <components/edits/TCEditorsBox.h>
#include <components/edits/TCFileNameEdit.h>
#include <components/edits/TCFlagsBox.h>
#include <components/edits/TCNumberEdit.h>
#include <components/edits/TCOIDEdit.h>
#include <components/edits/TCompoundEdit.h>
#include <components/edits/TCompoundHistoryEdit.h>
#include <components/edits/TUXDateTimePicker.h>
#include <components/edits/TUXDatetimeEditor.h>
#include <components/edits/editor_classes.h>
#include <components/edits/editor_factory.h>
#include <components/registry/TRegistry.h>

#include "harness/gui_test.h"

#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include <testsupport/config_home.h>
#include <testsupport/tz_scope.h>

#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Copies the text into a std::string, so that EXPECT_EQ against a literal compares characters; two
// bare char pointers would be compared by address.
std::string sys(const TCString& s)
{
    return s.c_str();
}

// Seeds the registry before an editor reads it. ASSERT_TRUE in a void helper leaves just this
// helper: the test is marked failed but its caller goes on. A ConfigHomeScope has to be alive at
// the call, because it decides which registry is written.
void putString(const char* key, const char* name, const std::string& value)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value.c_str());
}

// The stored text of a value, or "<none>" when there is no such text.
std::string storedString(const char* key, const char* name)
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(key) || reg.GetDataType(name) != rdString) {
        return "<none>";
    }
    return reg.ReadString(name).c_str();
}

// The request description of the test configuration, its flags-box descriptors registered.
struct Configuration
{
    // Loads in two steps and keeps the outcome in loaded, since a constructor cannot use ASSERT to
    // stop the test. Tests therefore check loaded before they touch the request.
    Configuration()
    {
        const std::string path = std::string(KVO_TEST_DATA) + "/editors.xml";
        // A zero result of load counts as success here; the node tree is checked as well because
        // the next lines dereference it.
        loaded = parser.load(path.c_str()) == 0 && parser.nodes() != nullptr;
        if (!loaded) {
            return;
        }
        // The descriptors go in before a box is built: a flags editor fills its list from the
        // descriptor registered under its own name and stays empty when there is none.
        addXMLFBDescriptors(parser.nodes()->findNode("fbDescriptors"));
        loaded = request.fromXML(parser.nodes()->findNode("request"));
    }

    // The tests dereference the result unchecked, so pass just names that editors.xml has under
    // its request.
    TCXEditsEntry* sub(const char* name) { return request.getSubEntries()->findByName(name, false); }

    // Declared before request, so it is built first and destroyed last: the parser outlives the
    // entry that was read from its nodes.
    TCXMLNodeParser parser{false};
    TCX509Entry request;
    bool loaded = false;
};

// A box on a form; the histories its text editors keep go to a registry of its own.
struct BoxForm
{
    // The form is 20 pixels larger than the box in both directions, which leaves a margin of 10
    // around it. The height is a parameter because it decides whether the rows fit without
    // scrolling.
    explicit BoxForm(int height = 600)
    {
        window.resize(420, height + 20);
        box = new TCEditorsBox(&window);
        box->setGeometry(10, 10, 400, height);
    }
    // Must stay the first member. Text editors write their history when they are destroyed, and
    // members are destroyed in reverse order, so the window and its editors go while this registry
    // is still in place.
    testsupport::ConfigHomeScope home;
    QWidget window;
    // A child of window, which deletes it; nothing here may delete it by hand.
    TCEditorsBox* box;
};

// Walks the type numbers from -1 to 13 plus one far above and one below. Types -1 and 0 give no
// editor, while numbers outside the known range fall back to the text editor with history.
TEST(EditorFactory, MakesTheEditorOfEachValueType)
{
    testsupport::ConfigHomeScope home;
    // The entry with the empty name ends the list, so the descriptor has two fields with the masks
    // 0x1 and 0x4.
    const TCFBoxField fields[] = {{"a", "Field A", 0x1}, {"b", "Field B", 0x4}, {"", "", 0}};
    addFBFields("factoryFields", fields);
    QWidget owner;
    struct Row
    {
        const char* name;
        int type;
        const char* kind;
    };
    // "history" is the text editor with history, "none" no editor at all.
    const Row rows[] = {
        {"undef", -1, "none"},
        {"none", 0, "none"},
        {"str", 1, "history"},
        {"bool", 2, "bool"},
        {"int", 3, "number"},
        {"date", 4, "date"},
        {"datetime", 5, "datetime"},
        {"bin", 6, "file"},
        {"obj", 7, "oid"},
        {"enum", 8, "single"},
        {"set", 9, "names"},
        {"time", 10, "time"},
        {"flags", 11, "mask"},
        {"binFile", 12, "history"},
        {"aux", 13, "history"},
        {"far past", 99, "history"},
        {"below undef", -5, "history"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The editor has a parent and a unique_ptr. That works because the pointer goes at the end
        // of the loop body, before owner, and a deleted child takes itself off its parent's list.
        std::unique_ptr<TCompoundEdit> editor(createCEditor(&owner, row.type, "factoryFields"));
        const std::string kind = row.kind;
        if (kind == "none") {
            EXPECT_EQ(nullptr, editor);
            continue;
        }
        ASSERT_NE(nullptr, editor);
        EXPECT_EQ(&owner, editor->parentWidget());
        EXPECT_TRUE(editor->isHidden()) << "made invisible";
        EXPECT_EQ(QStringLiteral("factoryFields"), editor->objectName());
        auto* described = qobject_cast<TCDescriptedFlagsBox*>(editor.get());
        // Enum, set and flags share one class and differ in two settings: enum picks a single
        // item, set and flags use check boxes, and set alone converts between the mask and field
        // names.
        if (kind == "single" || kind == "names" || kind == "mask") {
            ASSERT_NE(nullptr, described);
            EXPECT_EQ(kind == "single" ? clsSingleSelection : clsCheckboxes, described->ListType());
            EXPECT_EQ(kind == "names", described->ConvertValue());
            EXPECT_EQ(7, described->RowsVisible());
            EXPECT_EQ(2, described->List()->topLevelItemCount())
                << "filled from the descriptor it is named after";
        } else {
            EXPECT_EQ(nullptr, described);
        }
        EXPECT_EQ(kind == "bool", qobject_cast<TCBoolBox*>(editor.get()) != nullptr);
        EXPECT_EQ(kind == "number", qobject_cast<TCNumberEdit*>(editor.get()) != nullptr);
        EXPECT_EQ(kind == "oid", qobject_cast<TCOIDEdit*>(editor.get()) != nullptr);
        EXPECT_EQ(kind == "file", asFileNameEdit(editor.get()) != nullptr);
        EXPECT_EQ(kind == "datetime", asDatetimeEditor(editor.get()) != nullptr);
        TUXDateTimePicker* picker = asDateTimePicker(editor.get());
        // Date and time share the picker class and are told apart by its kind. The combined date
        // and time type has an editor class of its own, so no picker is expected for it.
        EXPECT_EQ(kind == "date" || kind == "time", picker != nullptr);
        if (picker != nullptr) {
            EXPECT_EQ(kind == "time" ? dtkTime : dtkDate, picker->GetKind());
            EXPECT_TRUE(picker->ShowCheckbox());
            EXPECT_FALSE(picker->AutoGrayed());
            EXPECT_FALSE(pickerAutoGrayed(editor.get()));
            EXPECT_FALSE(picker->Grayed());
        }
        const THistorySettings history = historySettings(editor.get());
        // The object identifier editor counts as a history edit too, though its saving is off.
        // Code that wants to know whether values are stored has to look at saveHistory, not at
        // isHistoryEdit.
        EXPECT_EQ(kind == "history" || kind == "oid", history.isHistoryEdit);
        EXPECT_EQ(history.isHistoryEdit, asHistoryEdit(editor.get()) != nullptr);
        if (kind == "history") {
            EXPECT_TRUE(history.saveHistory);
            EXPECT_EQ(40, history.maxCount);
            // The entry name is used twice: as the last part of the key and as the name of the
            // value inside it.
            EXPECT_EQ("software\\velmar\\X509Editors\\factoryFields", sys(history.key));
            EXPECT_EQ("factoryFields", sys(history.valueName));
        } else if (kind == "oid") {
            EXPECT_FALSE(history.saveHistory) << "only the text editor keeps its history";
        }
        long t = 0;
        // Both calls report by their result whether the editor has a time at all, so they can be
        // tried on an editor of unknown type. The 3723 set below is 01:02:03 in seconds.
        EXPECT_EQ(kind == "date" || kind == "time" || kind == "datetime", getEditorTime(editor.get(), t));
        EXPECT_EQ(kind == "date" || kind == "time" || kind == "datetime", setEditorTime(editor.get(), 3723));
    }
}

// An empty name leaves nothing to build a registry key from, so saving is off, yet the editor is
// still of the history class. A null owner is accepted and gives an editor without a parent.
TEST(EditorFactory, TextEditorWithoutNameKeepsNoHistory)
{
    std::unique_ptr<TCompoundEdit> editor(createCEditor(nullptr, 1, ""));
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(nullptr, editor->parentWidget());
    EXPECT_FALSE(historySettings(editor.get()).saveHistory);
    EXPECT_NE(nullptr, asHistoryEdit(editor.get()));
}

TEST(EditorFactory, TextEditorHistoryLivesUnderTheEntryName)
{
    testsupport::ConfigHomeScope home;
    // Forty-five values stored before: the editor loads the forty most recent at once.
    std::string stored;
    // The stored form is one text with a CR LF after each value, the most recent first. So v0 is
    // the newest and v44 the oldest, and loading forty gives v0 to v39.
    for (int i = 0; i < 45; ++i) {
        stored += "v" + std::to_string(i) + "\r\n";
    }
    putString("software\\velmar\\X509Editors\\org", "org", stored);
    QWidget owner;
    // A plain pointer, because the test deletes the editor midway to make it save. If an assertion
    // leaves the test earlier, owner deletes it.
    TCompoundEdit* editor = createCEditor(&owner, 1, "org");
    ASSERT_NE(nullptr, asHistoryEdit(editor));
    const QStringList items = asHistoryEdit(editor)->GetItems();
    ASSERT_EQ(40, items.size());
    EXPECT_EQ(QStringLiteral("v0"), items.front());
    EXPECT_EQ(QStringLiteral("v39"), items.back());

    // The value in the editor when it goes joins the history in the same place, which stays at forty.
    editor->setTextValue("fresh");
    // The destructor does the saving, so the store may be read just after this line.
    delete editor;
    const std::string after = storedString("software\\velmar\\X509Editors\\org", "org");
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for the prefix.
    EXPECT_EQ(0u, after.rfind("fresh\r\nv0\r\nv1\r\n", 0)) << after;
    EXPECT_EQ(std::string::npos, after.find("v39")) << "the oldest goes";
    // One line feed per value: "fresh" and v0 to v38 make forty, so v39 has been pushed out.
    EXPECT_EQ(40, std::count(after.begin(), after.end(), '\n'));

    // Another entry name is another value under its own key.
    std::unique_ptr<TCompoundEdit> other(createCEditor(&owner, 1, "ou"));
    EXPECT_TRUE(asHistoryEdit(other.get())->GetItems().isEmpty());
}

TEST(EditorFactory, TimeValuesOfThePickersAndTheDateTimeEditor)
{
    // A zone away from universal time is needed here. With the zone at zero, code that mixed up
    // local and universal time would still pass.
    TzScope zone("Europe/Kyiv");
    struct Row
    {
        const char* name;
        int type;
        long in;
        long out;
        const char* text;
    };
    // 1706659200 is 2024-01-31 00:00:00 universal time.
    const Row rows[] = {
        {"date at midnight", 4, 1706659200, 1706659200, "20240131000000"},
        {"date with a time of day", 4, 1706659200 + 5 * 3600, 1706659200, "20240131000000"},
        // 23:00 universal time is already the next day in Kyiv, but a date is the day of universal
        // time in both directions, so it reads back as the day it was set.
        {"date late in the universal day", 4, 1706659200 - 3600, 1706572800, "20240130000000"},
        {"time of day", 10, 3723, 3723, "010203"},
        {"time a second before midnight", 10, 86399, 86399, "235959"},
        {"date and time", 5, 1706659200 + 3723, 1706659200 + 3723, "20240131010203"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TCompoundEdit> editor(createCEditor(nullptr, row.type, "when"));
        // Set and read go through the same pair of helpers for the three editor classes; the text
        // is then compared as well, since two opposite zone shifts would cancel out in the number.
        ASSERT_TRUE(setEditorTime(editor.get(), row.in));
        long t = 0;
        ASSERT_TRUE(getEditorTime(editor.get(), t));
        EXPECT_EQ(row.out, t);
        EXPECT_EQ(row.text, sys(editor->getTextValue()));
    }
    // The text editor has no time value.
    std::unique_ptr<TCompoundEdit> text(createCEditor(nullptr, 1, ""));
    // The 5 is a marker: a failed read has to leave the caller's variable untouched.
    long t = 5;
    EXPECT_FALSE(setEditorTime(text.get(), 1706659200));
    EXPECT_FALSE(getEditorTime(text.get(), t));
    EXPECT_EQ(5, t);
}

// Runs each type through four stages: entry to editor, untouched editor back to entry, new text
// into the editor, editor back to entry. The untouched stage matters because it may already change
// the spelling, as "4" becomes "0x4" for an enum.
TEST(EditorsBox, EachValueTypesEditorCarriesItsValueBothWays)
{
    TzScope zone("Europe/Kyiv");
    const TCFBoxField fields[] = {{"a", "Field A", 0x1}, {"b", "Field B", 0x4}, {"", "", 0}};
    // Registered under the names of the entries, because the box names an editor after its entry
    // and the flags box looks up its descriptor by that name.
    addFBFields("rtMode", fields);
    addFBFields("rtUsage", fields);
    addFBFields("rtBits", fields);
    struct Row
    {
        const char* entry; // name?type
        const QMetaObject* editorClass;
        const char* value;  // the entry's value
        const char* shown;  // the editor's text value
        const char* kept;   // the entry's value after the box wrote the untouched text back
        const char* edited; // a text put into the editor through the box
        const char* stored; // the entry's value after the box wrote it back
    };
    // The edited column is chosen to show what is normalised: blanks around a text are cut, a date
    // drops its time of day (20240229153000 is stored as 20240229000000), and a mask given in
    // decimal is stored in hexadecimal.
    const Row rows[] = {
        {"text?str", &TCompoundHistoryEdit::staticMetaObject, "Olena", "Olena", "Olena", "  Taras  ",
         "Taras"},
        {"yes?bool", &TCBoolBox::staticMetaObject, "TRUE", "TRUE", "TRUE", "FALSE", "FALSE"},
        {"count?int", &TCNumberEdit::staticMetaObject, "42", "42", "42", "17", "17"},
        {"day?date", &TUXDateTimePicker::staticMetaObject, "20240131000000", "20240131000000",
         "20240131000000", "20240229153000", "20240229000000"},
        {"moment?datetime", &TUXDatetimeEditor::staticMetaObject, "20240229235959", "20240229235959",
         "20240229235959", "20231231000001", "20231231000001"},
        {"blob?bin", &TCFileNameEdit::staticMetaObject, "/tmp/a.der", "/tmp/a.der", "/tmp/a.der",
         "/srv/keys/b.der", "/srv/keys/b.der"},
        {"policy?obj", &TCOIDEdit::staticMetaObject, "1.2.804.2.1.1.1", "1.2.804.2.1.1.1", "1.2.804.2.1.1.1",
         "1.3.6.1.4.1", "1.3.6.1.4.1"},
        {"rtMode?enum", &TCDescriptedFlagsBox::staticMetaObject, "4", "0x4", "0x4", "1", "0x1"},
        // A set's members are kept by their names in capitals.
        {"rtUsage?set", &TCDescriptedFlagsBox::staticMetaObject, "a,b", "a,b", "A,B", "b", "B"},
        {"hour?time", &TUXDateTimePicker::staticMetaObject, "073005", "073005", "073005", "235959", "235959"},
        {"rtBits?flags", &TCDescriptedFlagsBox::staticMetaObject, "0x5", "0x5", "0x5", "4", "0x4"},
        {"file?binFile", &TCompoundHistoryEdit::staticMetaObject, "/tmp/k.key", "/tmp/k.key", "/tmp/k.key",
         "/tmp/j.key", "/tmp/j.key"},
        {"extra?aux", &TCompoundHistoryEdit::staticMetaObject, "note", "note", "note", "other", "other"},
    };
    TCX509Entry request("request");
    TCXEditsList* list = request.getSubEntries();
    for (const Row& row : rows) {
        list->insert(new TCX509Entry(row.entry));
        // The new entry is at the end of the list, so entry i belongs to rows[i]; the loops below
        // depend on that.
        list->at(list->count() - 1)->setValue(row.value);
    }
    // Declared after request on purpose: the box holds a pointer to the entry, so it has to be
    // destroyed first.
    BoxForm f;
    f.box->setEntry(&request);
    // No row here has type none or undef, so the editors and the entries share one index. With
    // such an entry in the list the two would drift apart.
    ASSERT_EQ(static_cast<int>(std::size(rows)), f.box->GetEditorCount());
    for (int i = 0; i < f.box->GetEditorCount(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.entry);
        TCompoundEdit* editor = f.box->GetControls(i);
        ASSERT_NE(nullptr, editor);
        // Compares the exact class name. A cast would also accept a derived class, and the text
        // and object identifier editors both count as history edits.
        EXPECT_STREQ(row.editorClass->className(), editor->metaObject()->className());
        TCString text;
        ASSERT_TRUE(f.box->getValue(*list->at(i), text));
        EXPECT_EQ(row.shown, sys(text));
    }
    // True means that a value was taken for every entry; one entry without a value to give turns
    // the result to false.
    ASSERT_TRUE(f.box->getValues());
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(rows[i].entry);
        EXPECT_EQ(rows[i].kept, sys(list->at(i)->getValue()));
    }
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(rows[i].entry);
        EXPECT_TRUE(f.box->setValue(*list->at(i), rows[i].edited));
    }
    ASSERT_TRUE(f.box->getValues());
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(rows[i].entry);
        EXPECT_EQ(rows[i].stored, sys(list->at(i)->getValue()));
    }
}

// Shows the difference between text that cannot be read and text that matches nothing. A malformed
// number is refused with false; an unknown name or an enum value without an item is accepted and
// leaves nothing checked.
TEST(DescriptedFlagsBox, TextValuesThroughTheDescriptor)
{
    const TCFBoxField fields[] = {{"a", "Field A", 0x1}, {"b", "Field B", 0x4}, {"", "", 0}};
    addFBFields("boxFields", fields);
    struct Row
    {
        const char* name;
        TCCheckListType type;
        bool convert;
        const char* in;
        bool accepted;
        const char* out;
    };
    // The fields have the masks 0x1 and 0x4, so 5 checks both. -1 has all bits set but reads back
    // as 0x5, because the result is put together from the items present. 0x10000000000000000 is 2
    // to the power of 64, one more than 64 bits can hold.
    const Row rows[] = {
        {"set of two names", clsCheckboxes, true, "a,b", true, "a,b"},
        {"set in other case", clsCheckboxes, true, "B,A", true, "a,b"},
        {"set naming no field", clsCheckboxes, true, "x,y", true, ""},
        {"set with one unknown name", clsCheckboxes, true, "a,x", true, "a"},
        {"flags from decimal", clsCheckboxes, false, "5", true, "0x5"},
        {"flags from hexadecimal", clsCheckboxes, false, "0x5", true, "0x5"},
        {"flags from dollar hexadecimal", clsCheckboxes, false, "$4", true, "0x4"},
        {"flags from all bits", clsCheckboxes, false, "-1", true, "0x5"},
        {"flags from no number", clsCheckboxes, false, "abc", false, ""},
        {"flags from trailing garbage", clsCheckboxes, false, "5x", false, ""},
        {"flags past 64 bits", clsCheckboxes, false, "0x10000000000000000", false, ""},
        {"flags from empty text", clsCheckboxes, false, "", false, ""},
        {"enum value", clsSingleSelection, false, "4", true, "0x4"},
        {"enum value of no item", clsSingleSelection, false, "2", true, ""},
        {"enum by name", clsSingleSelection, true, "b", true, "b"},
        {"enum by unknown name", clsSingleSelection, true, "q", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new box for each row, so that neither the list type nor the checked items of one case
        // reach the next.
        TCDescriptedFlagsBox box;
        box.SetListType(row.type);
        box.SetConvertValue(row.convert);
        box.SetName("boxFields");
        ASSERT_EQ(2, box.List()->topLevelItemCount());
        EXPECT_EQ(QStringLiteral("Field A"), box.List()->topLevelItem(0)->text(0));
        // A value set before must not survive a refused or empty text.
        box.SetChecked(0x1);
        // Field a is checked at this point. For "5x" the call returns false and the text is ""
        // rather than "0x1": a refusal clears the box instead of keeping the old choice.
        EXPECT_EQ(row.accepted, box.setTextValue(row.in));
        EXPECT_EQ(row.out, sys(box.getTextValue()));
    }
}

TEST(DescriptedFlagsBox, UnknownDescriptorLeavesTheBoxEmpty)
{
    TCDescriptedFlagsBox box;
    box.SetConvertValue(true);
    box.SetName("noSuchDescriptor");
    EXPECT_EQ(0, box.List()->topLevelItemCount());
    // Unknown names read as every bit set; there is no item to check.
    EXPECT_TRUE(box.setTextValue("a"));
    // The text is made from checked items, so a box without items gives an empty text even after
    // it accepted a value.
    EXPECT_EQ("", sys(box.getTextValue()));
}

TEST(EditorsBox, BuiltFromTheConfigurationShowsEachTypesEditor)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    BoxForm f;
    f.box->setEntry(&cfg.request);
    // The window has to be on screen first: isVisible is false for children of a hidden window,
    // and the positions compared below need a finished layout.
    ASSERT_TRUE(kstest::showAndWait(&f.window));

    // Every entry but those of type none and undef has a row, in the entries' order.
    const char* const names[] = {"cn",   "active", "count", "start", "moment", "blob", "policy",
                                 "mode", "usage",  "at",    "bits",  "file",   "extra"};
    ASSERT_EQ(static_cast<int>(std::size(names)), f.box->GetEditorCount());
    for (int i = 0; i < f.box->GetEditorCount(); ++i) {
        SCOPED_TRACE(names[i]);
        TCompoundEdit* editor = f.box->GetControls(i);
        ASSERT_NE(nullptr, editor);
        // Lookup by index, by name and by entry must lead to the same row; other code moves freely
        // between the three.
        EXPECT_EQ(editor, f.box->editorByName(names[i]));
        EXPECT_EQ(f.box->entryAt(i), f.box->entryOfEditor(editor));
        EXPECT_EQ(names[i], sys(*f.box->entryAt(i)));
        EXPECT_TRUE(editor->isVisible());
        QLabel* label = f.box->labelOfEditor(editor);
        ASSERT_NE(nullptr, label);
        EXPECT_TRUE(label->text().endsWith(QLatin1Char(':')));
        EXPECT_EQ(editor, label->buddy());
        if (qobject_cast<TCFlagsBox*>(editor) == nullptr) {
            // A flags box shows its chosen captions as its tip instead.
            EXPECT_EQ(label->text().chopped(1), editor->toolTip());
        }
        EXPECT_GT(editor->x(), label->x() + label->width()) << "editors stand right of the labels";
        if (i > 0) {
            // An editor may start where the one above it ends, but the two must not overlap.
            EXPECT_GE(editor->y(), f.box->GetControls(i - 1)->y() + f.box->GetControls(i - 1)->height());
        }
    }
    // These two entries are in the description but get no row, so a caller has to expect null even
    // for a name that exists.
    EXPECT_EQ(nullptr, f.box->editorByName("group"));
    EXPECT_EQ(nullptr, f.box->editorByName("unknown"));
    EXPECT_EQ(f.box->editorByName("usage"), f.box->editorByName("USAGE")) << "names match in any case";

    // The required entry's label carries the mark; the others do not.
    EXPECT_TRUE(f.box->labelOfEditor(f.box->editorByName("cn"))->text().endsWith(QStringLiteral("*:")));
    EXPECT_EQ(toQString("Количество:"), f.box->labelOfEditor(f.box->editorByName("count"))->text());

    // The values of the description are in the editors.
    EXPECT_EQ(toQString("Іван Петренко"), toQString(f.box->editorByName("cn")->getTextValue()));
    EXPECT_EQ("TRUE", sys(f.box->editorByName("active")->getTextValue()));
    EXPECT_EQ("42", sys(f.box->editorByName("count")->getTextValue()));
    EXPECT_EQ("0x4", sys(f.box->editorByName("mode")->getTextValue()));
    EXPECT_EQ("a,b", sys(f.box->editorByName("usage")->getTextValue())) << "a set reads as field names";
    EXPECT_EQ("0x5", sys(f.box->editorByName("bits")->getTextValue())) << "flags read as the mask";
    EXPECT_EQ("20240131000000", sys(f.box->editorByName("start")->getTextValue()));
    EXPECT_EQ("073005", sys(f.box->editorByName("at")->getTextValue()));
    EXPECT_EQ("20240229235959", sys(f.box->editorByName("moment")->getTextValue()));
    EXPECT_EQ("1.2.804.2.1.1.1", sys(f.box->editorByName("policy")->getTextValue()));
    EXPECT_FALSE(pickerGrayed(f.box->editorByName("start"))) << "a picker given a value is not grayed";
    EXPECT_TRUE(qobject_cast<TCBoolBox*>(f.box->editorByName("active")) != nullptr);
    EXPECT_TRUE(qobject_cast<TCNumberEdit*>(f.box->editorByName("count")) != nullptr);
    // The box switches automatic graying on for date and time pickers; the factory leaves it off,
    // so this is the work of the box and not a default of the editor.
    EXPECT_TRUE(pickerAutoGrayed(f.box->editorByName("start")));
    EXPECT_TRUE(pickerAutoGrayed(f.box->editorByName("at")));
    EXPECT_FALSE(pickerAutoGrayed(f.box->editorByName("moment")));
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("editors-box")));
}

TEST(EditorsBox, GetValuesWritesTheEditedTextsBack)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    BoxForm f;
    f.box->setEntry(&cfg.request);
    ASSERT_TRUE(f.box->setValue("count", "17"));
    ASSERT_TRUE(f.box->setValue("usage", "b"));
    ASSERT_TRUE(f.box->setValue("bits", "0x1"));
    ASSERT_TRUE(f.box->setValue("cn", "  Olena  "));
    // An unknown name is reported by the result, both when setting and when reading, and does not
    // disturb the other rows.
    EXPECT_FALSE(f.box->setValue("noSuchName", "x"));
    TCString text;
    EXPECT_FALSE(f.box->getValue("noSuchName", text));

    // The undef entry has no editor but is not passed over: the result says a value was not taken,
    // and every other value is stored all the same.
    EXPECT_FALSE(f.box->getValues());
    EXPECT_EQ("17", sys(cfg.sub("count")->getValue()));
    EXPECT_EQ("B", sys(cfg.sub("usage")->getValue())) << "the set's members are rebuilt from the names";
    EXPECT_EQ("0x1", sys(cfg.sub("bits")->getValue()));
    EXPECT_EQ("Olena", sys(cfg.sub("cn")->getValue())) << "stored without the blanks around it";

    // Without the undef entry every value is taken.
    cfg.request.getSubEntries()->deleteEntry(*cfg.sub("unknown"));
    EXPECT_TRUE(f.box->getValues());

    // Values changed in the entries come back with setValues (or setEntry of the same entry).
    cfg.sub("count")->setValue("99");
    // Setting the same entry again reloads the editors and does not store them first; otherwise
    // the 17 still in the editor would overwrite the 99. Switching to a different entry does store
    // first.
    f.box->setEntry(&cfg.request);
    EXPECT_EQ("99", sys(f.box->editorByName("count")->getTextValue()));
}

// Covers the hand-over between entries: setEntry writes the edited texts into the entry it leaves
// before it builds rows for the new one. The caller must therefore keep the old entry alive until
// the call returns.
TEST(EditorsBox, SwitchingEntriesStoresTheOldOnesValues)
{
    // Both entries are declared before the form, so they outlive the box that points to them.
    TCX509Entry first("first?str");
    first.setValue("one");
    TCX509Entry second("second?int");
    second.setValue("2");
    BoxForm f;
    f.box->setEntry(&first);
    ASSERT_EQ(1, f.box->GetEditorCount()) << "a simple entry is its own row";
    f.box->editorByName("first")->setTextValue("changed");
    f.box->setEntry(&second);
    EXPECT_EQ("changed", sys(first.getValue()));
    EXPECT_EQ(&second, f.box->getEntry());
    ASSERT_EQ(1, f.box->GetEditorCount());
    f.box->editorByName("second")->setTextValue("5");
    // Null is a valid entry: it stores the last values and then empties the box.
    f.box->setEntry(nullptr);
    EXPECT_EQ("5", sys(second.getValue()));
    EXPECT_EQ(0, f.box->GetEditorCount());
    EXPECT_EQ(nullptr, f.box->getEntry());
    // An index out of range, at either end, gives null instead of failing, so callers can probe a
    // box without rows.
    EXPECT_EQ(nullptr, f.box->GetControls(0));
    EXPECT_EQ(nullptr, f.box->entryAt(-1));
}

TEST(EditorsBox, HaseNotFilledFindsTheFirstBlankRequiredEditor)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    // With flags of 0 the entry is required, so the optional state is a flag that has to be set.
    // The change comes before setEntry, so the box sees it when it builds the rows.
    cfg.sub("count")->setFlags(0);
    BoxForm f;
    f.box->setEntry(&cfg.request);
    f.box->setValue("cn", "   ");
    EXPECT_EQ(f.box->editorByName("cn"), f.box->haseNotFilled()) << "blanks only count as empty";
    f.box->setValue("cn", "X");
    // "count" became required; a number edit left empty is the next one.
    f.box->editorByName("count")->clear();
    // The search goes down the rows in order. It stopped at "cn" while that was blank; now that
    // "cn" holds "X" it passes on to "count".
    EXPECT_EQ(f.box->editorByName("count"), f.box->haseNotFilled());
    f.box->setValue("count", "1");
    // Null is the answer for a box that is filled in, and a caller can otherwise put the focus on
    // the editor it gets back.
    EXPECT_EQ(nullptr, f.box->haseNotFilled());
}

TEST(EditorsBox, RowsThatFitGetTheScrollBarsRoom)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    // The same request in two heights: at 900 the rows fit, at 120 they do not and the box has to
    // scroll.
    BoxForm tall(900);
    tall.box->setEntry(&cfg.request);
    BoxForm low(120);
    low.box->setEntry(&cfg.request);
    ASSERT_EQ(tall.box->GetEditorCount(), low.box->GetEditorCount());
    for (int i = 0; i < tall.box->GetEditorCount(); ++i) {
        SCOPED_TRACE(i);
        // The 17 pixels are the room kept for the scroll bar. The editors take it up on their
        // right side when the rows fit, so their left edge is the same in both forms.
        EXPECT_EQ(tall.box->GetControls(i)->width(), low.box->GetControls(i)->width() + 17);
        EXPECT_EQ(tall.box->GetControls(i)->x(), low.box->GetControls(i)->x());
    }
}

TEST(EditorsBox, HistoryOfTextEditorsFollowsTheBoxAndTheEntry)
{
    TCX509Entry request("request");
    TCXEditsList* list = request.getSubEntries();
    list->insert(new TCX509Entry("cn?str"));
    list->insert(new TCX509Entry("pass?str"));
    list->insert(new TCX509Entry("file?binFile"));
    list->at(0)->setValue("Olena");
    list->at(1)->setValue("secret");
    list->at(1)->setFlags(0x100);
    list->at(2)->setValue("/tmp/key.dat");
    // Has to come before the putString calls below: its config home is what directs them to a
    // registry of the test's own.
    BoxForm f;
    const char* const cnKey = "software\\velmar\\X509Editors\\cn";
    // Two histories under one key, the plain name and the prefixed one, so that the test can tell
    // which of them was loaded and which was written.
    putString(cnKey, "cn", "plain\r\n");
    putString(cnKey, "req_cn", "old\r\n");
    // Prefix and value saving are set before setEntry, so they are in force when the editors are
    // made and their history is loaded.
    f.box->SetHistoryPrefix("req");
    f.box->SetSaveValues(true);
    f.box->setEntry(&request);
    ASSERT_EQ(3, f.box->GetEditorCount());

    const THistorySettings cn = historySettings(f.box->editorByName("cn"));
    EXPECT_TRUE(cn.saveHistory);
    EXPECT_TRUE(cn.saveValue);
    EXPECT_EQ(40, cn.maxCount);
    EXPECT_EQ("software\\velmar\\X509Editors\\cn", sys(cn.key));
    // The value name is the prefix, an underscore and the entry name. The key stays without the
    // prefix, so boxes with different prefixes share a key but not a history.
    EXPECT_EQ("req_cn", sys(cn.valueName));
    EXPECT_EQ(QStringList{QStringLiteral("old")}, asHistoryEdit(f.box->editorByName("cn"))->GetItems())
        << "the history of the prefixed value replaces the plain one's";
    EXPECT_EQ("Olena", sys(f.box->editorByName("cn")->getTextValue())) << "the entry's value wins";
    // A value that no history may keep (the blocking password's mark).
    EXPECT_FALSE(historySettings(f.box->editorByName("pass")).saveHistory);
    // A file entry has a text editor with history, without the box's history settings.
    const THistorySettings file = historySettings(f.box->editorByName("file"));
    EXPECT_TRUE(file.isHistoryEdit);
    EXPECT_EQ("file", sys(file.valueName));
    EXPECT_FALSE(file.saveValue);

    // Leaving an editor keeps its value (and, saving values, the last one beside the history).
    ASSERT_TRUE(kstest::showAndWait(&f.window));
    // Focus events need an active window; without them no editor is left and nothing would be
    // saved.
    QApplication::setActiveWindow(&f.window);
    f.box->focusEditor("cn");
    // Moves from "cn" to "pass" and then on to "file". Leaving "cn" stores its text; leaving
    // "pass" gives the password its chance to be stored, which the checks below rule out.
    f.box->focusNext(f.box->editorByName("cn"));
    f.box->focusNext(f.box->editorByName("pass"));
    EXPECT_EQ("Olena\r\nold\r\n", storedString(cnKey, "req_cn"));
    // The last value lies beside the history under the same name with "_value" added, and without
    // a line end.
    EXPECT_EQ("Olena", storedString(cnKey, "req_cn_value"));
    EXPECT_EQ("plain\r\n", storedString(cnKey, "cn"));
    // Taking the entry away removes the editors, and with that the file editor saves its text
    // under its own plain name.
    f.box->setEntry(nullptr);
    EXPECT_EQ("/tmp/key.dat\r\n", storedString("software\\velmar\\X509Editors\\file", "file"));
    // The password reached no value under any name: it is nowhere in the store.
    EXPECT_EQ("<none>", storedString("software\\velmar\\X509Editors\\pass", "pass"));
    // Reads the raw file of the store, so that the password would be found under whatever key or
    // name it had been written.
    std::ifstream store(f.home.file("kvo.registry"), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(store), std::istreambuf_iterator<char>()};
    // Proves that the file was found and holds its texts in readable form; without this the check
    // for "secret" would also pass on an empty or missing file.
    EXPECT_NE(std::string::npos, text.find("Olena"));
    EXPECT_EQ(std::string::npos, text.find("secret"));
}

TEST(EditorsBox, ReadOnlyDisablesTheEditors)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    // The entry's own state is separate from the read-only state of the box. An editor is enabled
    // when neither of them forbids it.
    cfg.sub("count")->disable(true);
    BoxForm f;
    // Set while the box has no rows, so the state must be remembered for editors made later. The
    // later calls show that it also reaches editors already there.
    f.box->SetReadOnly(true);
    f.box->setEntry(&cfg.request);
    for (int i = 0; i < f.box->GetEditorCount(); ++i) {
        EXPECT_FALSE(f.box->GetControls(i)->isEnabled()) << i;
    }
    f.box->SetReadOnly(false);
    EXPECT_TRUE(f.box->editorByName("cn")->isEnabled());
    EXPECT_FALSE(f.box->editorByName("count")->isEnabled()) << "a disabled entry stays disabled";
    EXPECT_EQ(clBtnFace, f.box->editorByName("count")->getColor());
    f.box->SetReadOnly(true);
    EXPECT_FALSE(f.box->editorByName("cn")->isEnabled());
}

// Follows one value through the three events. "v" becomes "v+" when the editor is made, "v+!" when
// the value is set and "v+!?" when it is read back, so each event sees the result of the one
// before.
TEST(EditorsBox, EventsShapeAndGuardTheValues)
{
    TCX509Entry request("request");
    TCXEditsList* list = request.getSubEntries();
    list->insert(new TCX509Entry("keep?str"));
    list->insert(new TCX509Entry("drop?str"));
    list->insert(new TCX509Entry("guarded?str"));
    list->at(0)->setValue("v");
    list->at(2)->setValue("old");
    BoxForm f;
    f.box->OnCreateEditor = [](QObject*, TCompoundEdit*, int type, const TCString& name, TCString& caption,
                               TCString& value) {
        EXPECT_EQ(1, type);
        // Returning false here drops the row altogether: the entry gets neither editor nor label.
        if (name == "drop") {
            return false;
        }
        caption = TCString("Caption of ") + name;
        value += "+";
        return true;
    };
    f.box->OnSetEditorValue = [](QObject*, TCompoundEdit*, TCString& value) {
        value += "!";
        // The changed text still reaches the editor although the event returns false, as the "v+!"
        // below shows. This result does not work as a veto the way the other two events' results
        // do.
        return false;
    };
    f.box->OnGetEditorValue = [](QObject*, TCompoundEdit* edit, TCString& value) {
        value += "?";
        // The object name of an editor is the name of its entry, which lets one handler tell the
        // rows apart.
        return edit->objectName() != QStringLiteral("guarded");
    };
    f.box->setEntry(&request);
    ASSERT_EQ(2, f.box->GetEditorCount());
    EXPECT_EQ(nullptr, f.box->editorByName("drop"));
    EXPECT_EQ(QStringLiteral("Caption of keep:"), f.box->labelOfEditor(f.box->editorByName("keep"))->text());
    EXPECT_EQ("v+!", sys(f.box->editorByName("keep")->getTextValue()));
    // A value the event refuses leaves the entry as it was and fails the whole read.
    EXPECT_FALSE(f.box->getValues());
    EXPECT_EQ("v+!?", sys(list->at(0)->getValue()));
    // The editor holds a changed text by now, but the refused value did not reach the entry. The
    // row before it was stored all the same, so a false result can leave a request partly updated.
    EXPECT_EQ("old", sys(list->at(2)->getValue()));
}

TEST(EditorsBox, CaptionsShowAsTheyAreInLabelsAndTips)
{
    TCX509Entry request("request");
    request.getSubEntries()->insert(new TCX509Entry("name?str"));
    request.getSubEntries()->insert(new TCX509Entry("kind?bool"));
    BoxForm f;
    // A caption that Qt would take for rich text, with a tag that refers to a local file. It has
    // to appear letter by letter and not be rendered.
    const char* marked = "<img src=\"/etc/hostname\"><i>Name</i>";
    f.box->OnCreateEditor = [marked](QObject*, TCompoundEdit*, int, const TCString&, TCString& caption,
                                     TCString&) {
        caption = marked;
        return true;
    };
    f.box->setEntry(&request);
    ASSERT_EQ(2, f.box->GetEditorCount());
    for (const char* name : {"name", "kind"}) {
        SCOPED_TRACE(name);
        TCompoundEdit* editor = f.box->editorByName(name);
        QLabel* label = f.box->labelOfEditor(editor);
        // A QLabel guesses the format by default and would render this caption, so the box has to
        // set plain text explicitly.
        EXPECT_EQ(Qt::PlainText, label->textFormat());
        EXPECT_EQ(toQString(marked) + QLatin1Char(':'), label->text());
        if (std::string(name) == "name") {
            const QString tip = editor->toolTip();
            QTextDocument shown;
            shown.setHtml(tip);
            // A tool tip has no format setting; Qt renders it as rich text when mightBeRichText
            // says so. The tip may therefore be escaped markup or plain text, and what counts is
            // that the user sees the caption unchanged.
            EXPECT_EQ(toQString(marked), Qt::mightBeRichText(tip) ? shown.toPlainText() : tip);
        }
    }
}

TEST(EditorsBox, FocusMovesAlongTheRows)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    BoxForm f;
    f.box->setEntry(&cfg.request);
    ASSERT_TRUE(kstest::showAndWait(&f.window));
    QApplication::setActiveWindow(&f.window);
    // Focus by name, then by step: "start" comes after "count" in the row order checked earlier.
    f.box->focusEditor("count");
    EXPECT_TRUE(f.box->editorByName("count")->hasFocus());
    f.box->focusNext(f.box->editorByName("count"));
    EXPECT_TRUE(f.box->editorByName("start")->hasFocus());
    f.box->focusNext(f.box->editorByName("extra"));
    EXPECT_TRUE(f.box->editorByName("start")->hasFocus()) << "nothing after the last row";
    // An unknown name leaves the focus where it is instead of clearing it.
    f.box->focusEditor("nothing");
    EXPECT_TRUE(f.box->editorByName("start")->hasFocus());
}

TEST(EditorsBox, LabelClickTogglesThePickersGrayedState)
{
    TCX509Entry request("request");
    request.getSubEntries()->insert(new TCX509Entry("when?date"));
    BoxForm f;
    f.box->setEntry(&request);
    ASSERT_TRUE(kstest::showAndWait(&f.window));
    TCompoundEdit* picker = f.box->editorByName("when");
    QLabel* label = f.box->labelOfEditor(picker);
    // The starting state is kept so that the second click can be checked as an exact return to it.
    const bool before = pickerGrayed(picker);
    EXPECT_TRUE(before) << "a date entry without a value starts grayed";
    EXPECT_EQ("", sys(picker->getTextValue()));
    // The click goes to the label, not the picker: a grayed picker's inner control is disabled and
    // could not take the click itself.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_NE(before, pickerGrayed(picker));
    EXPECT_EQ(!pickerGrayed(picker), asDateTimePicker(picker)->DTPicker()->isEnabled());
    const std::string ungrayed = sys(picker->getTextValue());
    // The date itself is not fixed by the test, so just its form is checked: eight digits for the
    // day and six zeros for the time, 14 characters in all.
    EXPECT_TRUE(ungrayed.size() == 14 && ungrayed.ends_with("000000"))
        << "ungrayed, the picker has a date: " << ungrayed;
    // The label's colour follows the picker's state, gray while there is no value and the normal
    // button text colour otherwise.
    EXPECT_EQ(toQColor(pickerGrayed(picker) ? clGray : clBtnText),
              label->palette().color(QPalette::WindowText));
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(before, pickerGrayed(picker));
    EXPECT_EQ(toQColor(before ? clGray : clBtnText), label->palette().color(QPalette::WindowText));
}

} // namespace

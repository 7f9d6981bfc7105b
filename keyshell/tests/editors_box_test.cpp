// The editor factory, the described flags box and the editors box over a request description read
// by the PKI library: one editor per value type, values loaded and written back, the rows' layout,
// the required-field check, the history settings of text editors and the box's events.
#include <components/TCDescriptedFlagsBox.h>
#include <components/TCEditorsBox.h>
#include <components/TCFlagsBox.h>
#include <components/TCNumberEdit.h>
#include <components/TCompoundEdit.h>
#include <components/colors.h>
#include <components/editor_classes.h>
#include <components/editor_factory.h>
#include <components/sys_text.h>

#include "harness/gui_test.h"

#include <pkicore/keys/TCFlagsBoxDescriptor.h>
#include <pkicore/keys/TCX509Entry.h>
#include <pkicore/keys/TCXMLNode.h>
#include <pkicore/keys/TCXMLParser.h>

#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>

namespace {

std::string sys(const TCString& s)
{
    return s.c_str();
}

// The request description of the test configuration, its flags-box descriptors registered.
struct Configuration
{
    Configuration()
    {
        const std::string path = std::string(KVO_TEST_DATA) + "/editors.xml";
        loaded = parser.load(path.c_str()) == 0 && parser.nodes() != nullptr;
        if (!loaded) {
            return;
        }
        addXMLFBDescriptors(parser.nodes()->findNode("fbDescriptors"));
        loaded = request.fromXML(parser.nodes()->findNode("request"));
    }

    TCXEditsEntry* sub(const char* name) { return request.getSubEntries()->findByName(name, false); }

    TCXMLNodeParser parser{false};
    TCX509Entry request;
    bool loaded = false;
};

// A box on a form.
struct BoxForm
{
    explicit BoxForm(int height = 600)
    {
        window.resize(420, height + 20);
        box = new TCEditorsBox(&window);
        box->setGeometry(10, 10, 400, height);
    }
    QWidget window;
    TCEditorsBox* box;
};

TEST(EditorFactory, MakesTheEditorOfEachValueType)
{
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
        {"date", 4, "picker"},
        {"datetime", 5, "time"},
        {"bin", 6, "plain"},
        {"obj", 7, "history"},
        {"enum", 8, "single"},
        {"set", 9, "names"},
        {"time", 10, "picker"},
        {"flags", 11, "mask"},
        {"binFile", 12, "history"},
        {"aux", 13, "history"},
        {"far past", 99, "history"},
        {"below undef", -5, "history"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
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
        const THistorySettings history = historySettings(editor.get());
        EXPECT_EQ(kind == "history", history.isHistoryEdit);
        if (kind == "history" && row.type != 7) {
            EXPECT_TRUE(history.saveHistory);
            EXPECT_EQ(40, history.maxCount);
            EXPECT_EQ("software\\velmar\\X509Editors\\factoryFields", sys(history.key));
            EXPECT_EQ("factoryFields", sys(history.valueName));
        }
        long t = 0;
        EXPECT_EQ(kind == "picker" || kind == "time", getEditorTime(editor.get(), t));
    }
}

TEST(EditorFactory, TextEditorWithoutNameKeepsNoHistory)
{
    std::unique_ptr<TCompoundEdit> editor(createCEditor(nullptr, 1, ""));
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ(nullptr, editor->parentWidget());
    EXPECT_FALSE(historySettings(editor.get()).saveHistory);
}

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
        TCDescriptedFlagsBox box;
        box.SetListType(row.type);
        box.SetConvertValue(row.convert);
        box.SetName("boxFields");
        ASSERT_EQ(2, box.List()->topLevelItemCount());
        EXPECT_EQ(QStringLiteral("Field A"), box.List()->topLevelItem(0)->text(0));
        // A value set before must not survive a refused or empty text.
        box.SetChecked(0x1);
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
    EXPECT_EQ("", sys(box.getTextValue()));
}

TEST(EditorsBox, BuiltFromTheConfigurationShowsEachTypesEditor)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    BoxForm f;
    f.box->setEntry(&cfg.request);
    ASSERT_TRUE(kstest::showAndWait(&f.window));

    // Every entry but those of type none and undef has a row, in the entries' order.
    const char* const names[] = {"cn",   "active", "count", "start", "moment", "blob", "policy",
                                 "mode", "usage",  "at",    "bits",  "file",   "extra"};
    ASSERT_EQ(static_cast<int>(std::size(names)), f.box->GetEditorCount());
    for (int i = 0; i < f.box->GetEditorCount(); ++i) {
        SCOPED_TRACE(names[i]);
        TCompoundEdit* editor = f.box->GetControls(i);
        ASSERT_NE(nullptr, editor);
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
            EXPECT_GE(editor->y(), f.box->GetControls(i - 1)->y() + f.box->GetControls(i - 1)->height());
        }
    }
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
    EXPECT_TRUE(qobject_cast<TCBoolBox*>(f.box->editorByName("active")) != nullptr);
    EXPECT_TRUE(qobject_cast<TCNumberEdit*>(f.box->editorByName("count")) != nullptr);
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
    f.box->setEntry(&cfg.request);
    EXPECT_EQ("99", sys(f.box->editorByName("count")->getTextValue()));
}

TEST(EditorsBox, SwitchingEntriesStoresTheOldOnesValues)
{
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
    f.box->setEntry(nullptr);
    EXPECT_EQ("5", sys(second.getValue()));
    EXPECT_EQ(0, f.box->GetEditorCount());
    EXPECT_EQ(nullptr, f.box->getEntry());
    EXPECT_EQ(nullptr, f.box->GetControls(0));
    EXPECT_EQ(nullptr, f.box->entryAt(-1));
}

TEST(EditorsBox, HaseNotFilledFindsTheFirstBlankRequiredEditor)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    cfg.sub("count")->setFlags(0);
    BoxForm f;
    f.box->setEntry(&cfg.request);
    f.box->setValue("cn", "   ");
    EXPECT_EQ(f.box->editorByName("cn"), f.box->haseNotFilled()) << "blanks only count as empty";
    f.box->setValue("cn", "X");
    // "count" became required; a number edit left empty is the next one.
    f.box->editorByName("count")->clear();
    EXPECT_EQ(f.box->editorByName("count"), f.box->haseNotFilled());
    f.box->setValue("count", "1");
    EXPECT_EQ(nullptr, f.box->haseNotFilled());
}

TEST(EditorsBox, RowsThatFitGetTheScrollBarsRoom)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    BoxForm tall(900);
    tall.box->setEntry(&cfg.request);
    BoxForm low(120);
    low.box->setEntry(&cfg.request);
    ASSERT_EQ(tall.box->GetEditorCount(), low.box->GetEditorCount());
    for (int i = 0; i < tall.box->GetEditorCount(); ++i) {
        SCOPED_TRACE(i);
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
    list->at(1)->setFlags(0x100);
    BoxForm f;
    f.box->SetHistoryPrefix("req");
    f.box->SetSaveValues(true);
    f.box->setEntry(&request);
    ASSERT_EQ(3, f.box->GetEditorCount());

    const THistorySettings cn = historySettings(f.box->editorByName("cn"));
    EXPECT_TRUE(cn.saveHistory);
    EXPECT_TRUE(cn.saveValue);
    EXPECT_EQ(40, cn.maxCount);
    EXPECT_EQ("software\\velmar\\X509Editors\\cn", sys(cn.key));
    EXPECT_EQ("req_cn", sys(cn.valueName));
    // A value that no history may keep (the blocking password's mark).
    EXPECT_FALSE(historySettings(f.box->editorByName("pass")).saveHistory);
    // A file entry has a text editor with history, without the box's history settings.
    const THistorySettings file = historySettings(f.box->editorByName("file"));
    EXPECT_TRUE(file.isHistoryEdit);
    EXPECT_EQ("file", sys(file.valueName));
    EXPECT_FALSE(file.saveValue);
}

TEST(EditorsBox, ReadOnlyDisablesTheEditors)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    cfg.sub("count")->disable(true);
    BoxForm f;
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
        if (name == "drop") {
            return false;
        }
        caption = TCString("Caption of ") + name;
        value += "+";
        return true;
    };
    f.box->OnSetEditorValue = [](QObject*, TCompoundEdit*, TCString& value) {
        value += "!";
        return false;
    };
    f.box->OnGetEditorValue = [](QObject*, TCompoundEdit* edit, TCString& value) {
        value += "?";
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
    EXPECT_EQ("old", sys(list->at(2)->getValue()));
}

TEST(EditorsBox, FocusMovesAlongTheRows)
{
    Configuration cfg;
    ASSERT_TRUE(cfg.loaded);
    BoxForm f;
    f.box->setEntry(&cfg.request);
    ASSERT_TRUE(kstest::showAndWait(&f.window));
    QApplication::setActiveWindow(&f.window);
    f.box->focusEditor("count");
    EXPECT_TRUE(f.box->editorByName("count")->hasFocus());
    f.box->focusNext(f.box->editorByName("count"));
    EXPECT_TRUE(f.box->editorByName("start")->hasFocus());
    f.box->focusNext(f.box->editorByName("extra"));
    EXPECT_TRUE(f.box->editorByName("start")->hasFocus()) << "nothing after the last row";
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
    const bool before = pickerGrayed(picker);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_NE(before, pickerGrayed(picker));
    EXPECT_EQ(toQColor(pickerGrayed(picker) ? clGray : clBtnText),
              label->palette().color(QPalette::WindowText));
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(before, pickerGrayed(picker));
    EXPECT_EQ(toQColor(before ? clGray : clBtnText), label->palette().color(QPalette::WindowText));
}

} // namespace

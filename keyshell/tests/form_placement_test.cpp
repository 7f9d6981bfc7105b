// The form placement store: its registry path, the placement and listed control properties that
// come back on the next form, and stored values that are damaged or of another type.
#include <components/registry/TCRevFormStorage.h>
#include <components/registry/TRegistry.h>

#include <testsupport/config_home.h>

#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

namespace {

// Checks TCRevFormStorage in three ways: how a file name and a section become a registry path,
// what a second form gets back after a first one stored itself, and what restore() does with
// values planted by hand through TRegistry. The last two tests use the Dialog fixture, whose
// widgets start with known geometry, so that a restored value can be told from an untouched one.
// Each of them opens a ConfigHomeScope before its first registry access, and state passes from one
// dialog to the next only through the registry.
TEST(FormPlacement, PathJoinsFileNameAndSectionWithOneBackslash)
{
    struct Row
    {
        const char* name;
        const char16_t* fileName;
        const char16_t* section;
        const char16_t* path;
    };
    // With both parts given, a backslash is added only where the file name lacks one. If either
    // part is empty, the other is dropped as well and the path falls back to
    // Software\Velmar\%FORM_NAME%, so "Dlg" alone does not show up in the result.
    const Row rows[] = {
        {"file name ending in a backslash", u"Software\\Velmar\\Kvo509\\", u"Dlg",
         u"Software\\Velmar\\Kvo509\\Dlg"},
        {"file name without one", u"Software\\Velmar\\Kvo509", u"Dlg", u"Software\\Velmar\\Kvo509\\Dlg"},
        {"only the file name", u"Software\\Velmar\\Kvo509", u"", u"Software\\Velmar\\%FORM_NAME%"},
        {"only the section", u"", u"Dlg", u"Software\\Velmar\\%FORM_NAME%"},
        {"the form's name", u"Software\\Velmar\\Kvo509", u"%FORM_NAME%",
         u"Software\\Velmar\\Kvo509\\%FORM_NAME%"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget form;
        form.setObjectName(QStringLiteral("TestDlg"));
        TCRevFormStorage storage(&form);
        storage.SetIniFileName(QString::fromUtf16(r.fileName));
        storage.SetIniSection(QString::fromUtf16(r.section));
        EXPECT_EQ(storage.AppStoragePath(), QString::fromUtf16(r.path));
        // The key is the path with the placeholder replaced by the form's object name, TestDlg. A
        // path without the placeholder must come out the same from both calls.
        EXPECT_EQ(storage.StorageKey(), QString::fromUtf16(r.path).replace(QStringLiteral("%FORM_NAME%"),
                                                                           QStringLiteral("TestDlg")));
    }
    QWidget unnamed;
    TCRevFormStorage storage(&unnamed);
    EXPECT_TRUE(storage.StorageKey().isEmpty());
    EXPECT_FALSE(storage.store()) << "a form without a name has no place to keep";
    EXPECT_FALSE(storage.restore());
}

// A dialog "TestDlg" with the edit "Edit1", the panel "pnl2" and the check box "chk1", its store
// keeping the listed properties under Software\Velmar\Kvo509\TestDlg.
struct Dialog
{
    // The object names set here must match the part before the dot in the stored property list.
    // The widgets are children of form and are deleted with it.
    Dialog()
    {
        form.setObjectName(QStringLiteral("TestDlg"));
        form.setGeometry(40, 50, 300, 200);
        edit = new QLineEdit(&form);
        edit->setObjectName(QStringLiteral("Edit1"));
        panel = new QWidget(&form);
        panel->setObjectName(QStringLiteral("pnl2"));
        panel->setGeometry(0, 100, 80, 50);
        check = new QCheckBox(&form);
        check->setObjectName(QStringLiteral("chk1"));
        storage = new TCRevFormStorage(&form);
        storage->SetIniFileName(QStringLiteral("Software\\Velmar\\Kvo509"));
        storage->SetIniSection(QStringLiteral("%FORM_NAME%"));
        // The last three entries have nothing to keep: no such child, no such property, no dot.
        // The tests still expect store() and restore() to return true, so entries like these must
        // be passed over rather than fail the call.
        storage->SetStoredProps({QStringLiteral("Edit1.Text"), QStringLiteral("pnl2.Width"),
                                 QStringLiteral("chk1.Checked"), QStringLiteral("missing.Text"),
                                 QStringLiteral("Edit1.NoSuchProperty"), QStringLiteral("nodot")});
    }

    QWidget form;
    QLineEdit* edit;
    QWidget* panel;
    QCheckBox* check;
    TCRevFormStorage* storage;
};

TEST(FormPlacement, PlacementAndListedPropertiesComeBack)
{
    testsupport::ConfigHomeScope home;
    {
        Dialog d;
        // Geometry, text, width and flag all differ from what the constructor sets, so a restore
        // that did nothing could not pass.
        d.form.setGeometry(70, 80, 410, 260);
        d.edit->setText(QStringLiteral(u"Дмитро, привіт"));
        d.panel->resize(120, 50);
        d.check->setChecked(true);
        EXPECT_TRUE(d.storage->store());
    }
    Dialog d;
    EXPECT_TRUE(d.storage->restore());
    EXPECT_EQ(d.form.pos(), QPoint(70, 80));
    EXPECT_EQ(d.form.size(), QSize(410, 260));
    EXPECT_EQ(d.edit->text(), QStringLiteral(u"Дмитро, привіт"));
    EXPECT_EQ(d.panel->width(), 120);
    EXPECT_TRUE(d.check->isChecked());

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Velmar\\Kvo509\\TestDlg"));
    // The expected bytes are the text in code page 1251, one byte for each letter: \xC4 is the
    // first capital, \xB3 the Ukrainian i.
    EXPECT_STREQ(reg.ReadString("Edit1.Text").c_str(), "\xC4\xEC\xE8\xF2\xF0\xEE, \xEF\xF0\xE8\xE2\xB3\xF2")
        << "texts are kept as system text";
    EXPECT_EQ(reg.ReadInteger("pnl2.Width"), 120);
}

TEST(FormPlacement, DamagedValuesLeaveWhatTheyWouldSet)
{
    testsupport::ConfigHomeScope home;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Velmar\\Kvo509\\TestDlg", true));
        // Left is a good number but Top is a text, and the position is taken as a pair: x stays 40
        // and does not become 10.
        reg.WriteInteger("Left", 10);
        reg.WriteString("Top", "20");
        reg.WriteInteger("Width", -5);
        reg.WriteInteger("Height", 0x7FFFFFFF);
        reg.WriteInteger("Edit1.Text", 42);
        reg.WriteBinaryData("pnl2.Width", "\x01", 1);
        reg.WriteString("chk1.Checked", "not a flag");
    }
    Dialog d;
    d.edit->setText(QStringLiteral("kept"));
    // Damaged values are skipped one by one and the call as a whole still succeeds.
    EXPECT_TRUE(d.storage->restore());
    EXPECT_EQ(d.form.pos(), QPoint(40, 50)) << "a position of another type moves nothing";
    EXPECT_EQ(d.form.size(), QSize(300, 200)) << "no size from a negative width";
    EXPECT_EQ(d.edit->text(), QStringLiteral("kept")) << "a text property from a number";
    EXPECT_EQ(d.panel->width(), 80);
    EXPECT_FALSE(d.check->isChecked()) << "a flag from a text";

    testsupport::ConfigHomeScope empty;
    Dialog fresh;
    EXPECT_TRUE(fresh.storage->restore()) << "nothing stored yet leaves the form as it is";
    EXPECT_EQ(fresh.form.pos(), QPoint(40, 50));
}

} // namespace

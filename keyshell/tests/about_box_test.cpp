// The About box: the version rows of the program and the libraries (a missing file gives no row,
// a file without a version record "Нет данных!"), the viewer's table naming the shipped libraries,
// and the versions panel the button opens and closes.
#include <app/dialogs/TNAboutForm.h>

#include "harness/gui_test.h"

#include <components/common/sys_text.h>

#include <baselib/TCString.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <fstream>
#include <string>

namespace {

TCString sys(const std::string& utf8)
{
    TCString t;
    t.fromUtf8(utf8.c_str());
    return t;
}

// The temporary stream closes at the end of the statement, so the text is on disk before the
// function returns.
void writeFile(const std::string& path, const char* text)
{
    std::ofstream(path) << text;
}

// Joins caption and version of each row, so one list comparison checks the number of rows, their
// order and both columns.
QStringList rowTexts(const TNAboutForm& form)
{
    QStringList rows;
    for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i) {
        rows << form.ListView1->topLevelItem(i)->text(0) + QStringLiteral(" = ") +
                    form.ListView1->topLevelItem(i)->text(1);
    }
    return rows;
}

// Three table entries and the program itself could give four rows. Only three are expected,
// because libnosuch.so exists nowhere and is dropped, while the two files without a record keep
// their rows.
TEST(AboutBox, VersionRowsFollowTheFilesAndTheirRecords)
{
    const testsupport::TempDir dir;
    writeFile(dir.file("prog"), "no version record in here");
    writeFile(dir.file("libnorecord.so"), "nor here");
    const TAboutModuleRow table[] = {
        {"Без записи", "libnorecord.so"},
        {"Нет файла", "libnosuch.so"},
        {"Служебная", "libbaselib.so"}, // not beside the program: found beside the libraries
        {nullptr, nullptr},
    };
    TNAboutForm form(nullptr, table);
    form.fillVersions(sys(dir.file("prog")));
    EXPECT_EQ(rowTexts(form), QStringList({QStringLiteral(u"Версия программы = Нет данных!"),
                                           QStringLiteral(u"Без записи = Нет данных!"),
                                           QStringLiteral(u"Служебная = 1.0.0.0")}));
    // The program's version is also shown outside the list, with the same text as its row.
    EXPECT_EQ(form.txt2->text(), QStringLiteral(u"Нет данных!"));

    TNAboutForm none(nullptr, table);
    // A second form is used so that no rows remain from the first. Its table still names
    // libbaselib.so, which can be found, so the empty list comes from the empty program name
    // alone.
    none.fillVersions(TCString());
    EXPECT_EQ(none.ListView1->topLevelItemCount(), 0) << "no program name, no list";
}

TEST(AboutBox, ViewerTableNamesTheShippedLibrariesEachFound)
{
    int rows = 0;
    // The table has no stored length; a null caption ends it, as in the table of the test above.
    for (const TAboutModuleRow* row = viewerModuleTable(); row->caption != nullptr; ++row, ++rows) {
        const std::string name = row->fileName;
        SCOPED_TRACE(name);
        EXPECT_EQ(name.rfind("lib", 0), 0u);
        EXPECT_EQ(name.find(' '), std::string::npos);
        // Needs a name of at least three characters: for a shorter one the subtraction wraps and
        // substr throws.
        EXPECT_EQ(name.substr(name.size() - 3), ".so");
        // The folder does not exist, so a path that yields a version must have come from the
        // search outside the program's folder.
        const TCString path = TNAboutForm::modulePath(TCString("/nonexistent/"), row->fileName);
        EXPECT_FALSE(TNAboutForm::versionText(path).isEmpty()) << "the running program's library is found";
    }
    // Adding or removing a library in the viewer's table changes this number and the row count in
    // the next test.
    EXPECT_EQ(rows, 5);
    // The provider gives its numbers through its version function.
    const TCString provider = TNAboutForm::modulePath(TCString("/nonexistent/"), "libalgprov.so");
    EXPECT_EQ(std::string(TNAboutForm::versionText(provider).c_str()), "2.0.0.2");
}

TEST(AboutBox, ButtonTogglesTheVersionsPanel)
{
    TNAboutForm form(nullptr, viewerModuleTable());
    form.setTexts(TCString("Модуль работы с ключевым контейнером"),
                  TCString("Модуль работы с ключевым контейнером системы"), TCString("Разработчик"));
    // The running test program stands in for the viewer, since it is a file that surely exists and
    // so gets its row.
    form.fillVersions(sys(QCoreApplication::applicationFilePath().toStdString()));
    EXPECT_EQ(form.windowTitle(), QStringLiteral(u"Информация"));
    // isVisible() is false for any child of a hidden window, so the panel checks mean something
    // only once the form is shown.
    ASSERT_TRUE(kstest::showAndWait(&form));
    EXPECT_FALSE(form.Panel2->isVisible());
    EXPECT_EQ(form.Button2->text(), QStringLiteral(u"Версии >>"));
    form.Button2->click();
    EXPECT_TRUE(form.Panel2->isVisible());
    EXPECT_EQ(form.Button2->text(), QStringLiteral(u"<< Версии"));
    // One row for the program and five for the libraries.
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 6);
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("about-box")));
    form.Button2->click();
    EXPECT_FALSE(form.Panel2->isVisible());
    EXPECT_EQ(form.Button2->text(), QStringLiteral(u"Версии >>"));
}

} // namespace

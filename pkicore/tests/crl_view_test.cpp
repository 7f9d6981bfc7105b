// CRL views and the dump file: the HTML of a base list with its delta, the HTML file, and dumps that
// never overwrite one another.
#include <pkicore/objects/crl/TKvoCrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <baselib/TCString.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <testsupport/temp_dir.h>
#include <testsupport/tz_scope.h>

namespace {

std::string crlData(const char* name)
{
    return std::string(KVO_TEST_DATA) + "/crl/" + name;
}

// Binary mode keeps the bytes as written, without line end translation. A file that cannot be
// opened reads as an empty text, so the searches for expected text then fail.
std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A system text as it appears in a UTF-8 log file.
std::string utf8(const char* systemText)
{
    TCString t(systemText);
    t.toUtf8();
    return t.c_str();
}

// Looks at one level only; the set gives the paths in sorted order, not in the order the files
// were made.
std::set<std::filesystem::path> filesIn(const std::filesystem::path& dir)
{
    std::set<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        out.insert(e.path());
    }
    return out;
}

} // namespace

TEST(CrlView, BaseWithDeltaShowsBothLists)
{
    // Set before the lists are rendered, so that their date texts do not follow the zone of the
    // machine.
    const TzScope tz("UTC");
    TKvoCrl base(TCString(crlData("gencrl.der").c_str()));
    TKvoCrl delta(TCString(crlData("empty.pem").c_str()));
    // The serial is given as a number here and appears in the view as the hex text 77.
    TKvo509Rev rev(TCASN1Integer(0x77L), TCASN1Time(1735689600L));
    // Reason 8 is the one expected below as "возобновлен", which also shows that the row came from
    // the delta.
    rev.setReason(8);
    delta.addRev(rev);
    ASSERT_TRUE(base.assignDeltaCrl(&delta));

    TCString html;
    base.htmlView(html, true);
    const std::string h = html.c_str();
    // rfind with position 0 tests only the start of the text. The tag is matched byte for byte,
    // spelling included.
    EXPECT_EQ(h.rfind("<body rigthmargin=\"10\">", 0), 0u);
    EXPECT_NE(h.find("Информация о базовом списке"), std::string::npos);
    EXPECT_NE(h.find("Информация о дельта-списке"), std::string::npos);
    // The base list has five entries and the delta one; 5 shows that the delta's entry is not
    // added to the base list's count.
    EXPECT_NE(h.find("<tr><td><b>Количество элементов:</b></font></td><td>5</td></tr></table>"),
              std::string::npos);
    // The long serial is shown whole; an entry without reason shows reason 0's text.
    EXPECT_NE(h.find("<tr><td>0102030405060708090A0B0C0D0E0F1011121314</td><td>смена ключа</td>"),
              std::string::npos);
    EXPECT_NE(h.find("<tr><td>1003</td><td>не установлена</td>"), std::string::npos);
    EXPECT_NE(h.find("<tr><td>77</td><td>возобновлен</td>"), std::string::npos);
    EXPECT_NE(h.find("<td>_</td>"), std::string::npos);
    EXPECT_NE(h.find("Актуален до:"), std::string::npos);

    TCString view;
    base.getView(view, false);
    // The plain view with false has the issue date label but no "Список" anywhere, so the heading
    // must stay out of it.
    EXPECT_EQ(std::string(view.c_str()).find("Список"), std::string::npos);
    EXPECT_NE(std::string(view.c_str()).find("Издан"), std::string::npos);

    testsupport::TempDir dir;
    const std::string file = dir.file("crl.html");
    ASSERT_TRUE(base.saveToHtml(file.c_str()));
    EXPECT_NE(readText(file).find("1003"), std::string::npos);
}

TEST(CrlDump, TwoDumpsInOneSecondKeepBothFiles)
{
    testsupport::TempDir dir;
    TKvoCrl crl(TCString(crlData("gencrl.der").c_str()));
    ASSERT_TRUE(crl.makeDump(dir.path().string().c_str(), "test source"));
    // The calls follow at once, so their times can coincide and the file names have to differ by
    // something more than the second.
    ASSERT_TRUE(crl.makeDump(dir.path().string().c_str(), nullptr));
    ASSERT_TRUE(crl.makeDump(dir.path().string().c_str(), nullptr));
    const auto files = filesIn(dir.path());
    // The folder was empty before, so three files mean that no dump replaced another.
    ASSERT_EQ(files.size(), 3u);
    bool sawSource = false;
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        EXPECT_EQ(f.filename().string().rfind("crl_", 0), 0u);
        EXPECT_EQ(f.extension(), ".log");
        const std::string text = readText(f);
        // Only the first dump was given a source, and the file order does not tell which one that
        // is, so one match among the three is enough. The heading follows the closing quote with
        // no separator.
        sawSource = sawSource || text.rfind("Dump from \"test source\"" + utf8("Дамп списка"), 0) == 0;
        EXPECT_NE(text.find(utf8("Список отзыва (5 элементов):\n")), std::string::npos);
        // Entries are numbered from 0, so the fifth one, with the long serial, carries the number
        // 4.
        EXPECT_NE(text.find(utf8(
                      "4    Серийный Номер: 0102030405060708090A0B0C0D0E0F1011121314       Дата отзыва: ")),
                  std::string::npos);
        // The stored version value 1 is shown in brackets, after the version it stands for, 2.
        EXPECT_NE(text.find(utf8("        Версия 2 (0x1)        Алгоритм ЭЦП: ")), std::string::npos);
        EXPECT_NE(text.find(utf8("\n        Дата следующего обновления: ")), std::string::npos);
    }
    EXPECT_TRUE(sawSource);
}

TEST(CrlDump, EmptyListAndMissingList)
{
    testsupport::TempDir dir;
    TKvoCrl empty(TCString(crlData("empty.pem").c_str()));
    ASSERT_TRUE(empty.makeDump(dir.path().string().c_str(), nullptr));
    const auto files = filesIn(dir.path());
    // A list without entries still gets its file, with a sentence in place of the entry lines.
    ASSERT_EQ(files.size(), 1u);
    const std::string text = readText(*files.begin());
    EXPECT_NE(text.find(utf8("Список отзыва пуст.\n")), std::string::npos);
    EXPECT_EQ(text.find(utf8("Серийный Номер")), std::string::npos);

    TKvoCrl none;
    none.free();
    // A list object that was freed has nothing to dump and reports false.
    EXPECT_FALSE(none.makeDump(dir.path().string().c_str(), nullptr));
    // The folder has to exist beforehand; a missing one makes the dump fail.
    EXPECT_FALSE(empty.makeDump((dir.path() / "missing" / "folder").string().c_str(), nullptr));
}

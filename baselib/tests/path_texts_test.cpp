// Path splitting and joining, dated names and flag-formatted date texts.
#include <testsupport/tz_scope.h>

#include "time_impl.h"

#include <baselib/TCWinSysTime.h>
#include <baselib/path_texts.h>
#include <baselib/systime.h>
#include <baselib/udate.h>

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

namespace {

// The fields are taken as they stand, with no zone applied: under the Kyiv zone, wall(2024, 3, 5,
// 5, 8, 9) is the instant whose local text is 07:08:09. It serves for UTC instants and for local
// clock values alike.
long wall(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    SYSTEMTIME x{static_cast<std::uint16_t>(y),
                 static_cast<std::uint16_t>(mo),
                 0,
                 static_cast<std::uint16_t>(d),
                 static_cast<std::uint16_t>(h),
                 static_cast<std::uint16_t>(mi),
                 static_cast<std::uint16_t>(s),
                 0};
    return systemtime2time_t(&x);
}

// Sets the date and time separators for one scope. The destructor passes two null characters
// instead of the pair that was set before, so do not nest one instance inside another.
class Separators
{
public:
    Separators(char d, char t) { kvo::timeimpl::setSeparatorsForTest(d, t); }
    ~Separators() { kvo::timeimpl::setSeparatorsForTest('\0', '\0'); }
};

} // namespace

TEST(PathTexts, SplitAndMake)
{
    struct Row
    {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
        // The result of splitPath adds 1 for a drive, 2 for a folder, 4 for a name and 8 for an
        // extension, so "/home/u/.config/kvo/a.b.ini" gives 2 + 4 + 8 = 14.
        int bits;
    } rows[] = {
        {"C:\\dir\\file.txt", "C:", "\\dir\\", "file", ".txt", 15},
        {"file", "", "", "file", "", 4},
        {"\\dir\\", "", "\\dir\\", "", "", 2},
        {"/home/u/.config/kvo/a.b.ini", "", "/home/u/.config/kvo/", "a.b", ".ini", 14},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        TCString d, f, n, e;
        EXPECT_EQ(splitPath(r.path, d, f, n, e), r.bits);
        EXPECT_STREQ(d.c_str(), r.drive);
        EXPECT_STREQ(f.c_str(), r.dir);
        EXPECT_STREQ(n.c_str(), r.name);
        EXPECT_STREQ(e.c_str(), r.ext);
        // The round trip is exact because the parts keep their punctuation: the drive its colon,
        // the folder its last separator, the extension its dot.
        EXPECT_STREQ(makePath(d, f, n, e).c_str(), r.path);
        // Each getter hands back its own part of the split, not a neighbour's.
        EXPECT_STREQ(getDrive(r.path).c_str(), r.drive);
        EXPECT_STREQ(getDir(r.path).c_str(), r.dir);
        EXPECT_STREQ(getName(r.path).c_str(), r.name);
        EXPECT_STREQ(getExt(r.path).c_str(), r.ext);
    }
    // Parts handed over without punctuation get it here: the colon, the separator after the folder
    // and the dot are added.
    EXPECT_STREQ(makePath("C", "\\dir", "file", "txt").c_str(), "C:\\dir\\file.txt");
    EXPECT_STREQ(getExt("a/b.c/d").c_str(), "");
    EXPECT_STREQ(getName("a/b.c/d.e").c_str(), "d");
}

TEST(PathTexts, ExtractChangeAndJoin)
{
    EXPECT_STREQ(extractDirectory("C:\\a\\b.txt", false).c_str(), "C:\\a");
    EXPECT_STREQ(extractDirectory("C:\\a\\b.txt", true).c_str(), "C:\\a\\");
    // Here the separator is the whole folder, so it stays even with false. A name without a folder
    // gives an empty text even with true.
    EXPECT_STREQ(extractDirectory("\\b.txt", false).c_str(), "\\");
    EXPECT_STREQ(extractDirectory("b.txt", true).c_str(), "");
    EXPECT_STREQ(extractDirectory("/var/log/x", false).c_str(), "/var/log");
    EXPECT_STREQ(extractFileName("C:\\a\\b.txt").c_str(), "b.txt");
    EXPECT_STREQ(extractFileName("b.txt").c_str(), "b.txt");

    EXPECT_STREQ(changeFileName("/a/b.txt", "c.ini").c_str(), "/a/c.ini");
    EXPECT_STREQ(changeFileName("b.txt", "c.ini").c_str(), "c.ini");
    // The folder part of a name at the root is the root, and the name changed there stays there.
    EXPECT_STREQ(extractDirectory("/x", false).c_str(), "/");
    EXPECT_STREQ(extractDirectory("/x", true).c_str(), "/");
    EXPECT_STREQ(changeFileName("/x", "y").c_str(), "/y");
    EXPECT_STREQ(changeFileName("\\b.txt", "c.ini").c_str(), "\\c.ini");
    EXPECT_STREQ(changeFileName("C:\\b.txt", "c.ini").c_str(), "C:\\c.ini");

    // Only the file name's dot starts an extension: a dotted folder stays whole.
    EXPECT_STREQ(changeFileExt("C:\\a.b\\file", ".txt").c_str(), "C:\\a.b\\file.txt");
    EXPECT_STREQ(changeFileExt("/home/u/.config/kvo/file", ".bak").c_str(), "/home/u/.config/kvo/file.bak");
    EXPECT_STREQ(changeFileExt("file", ".txt").c_str(), "file.txt");
    EXPECT_STREQ(changeFileExt("dir/file.old", ".new").c_str(), "dir/file.new");

    // Characters that may not stand in a name are dropped, not replaced. In the second text the
    // ".." goes with its slashes, while the single dot before txt stays.
    EXPECT_STREQ(getValidFName("a:b*c?.txt").c_str(), "abc.txt");
    EXPECT_STREQ(getValidFName("<x>|\"y\"\\z/../w").c_str(), "x|yzw");
}

TEST(PathTexts, JoinFolderAndName)
{
    struct Row
    {
        const char* name;
        const char* folder;
        const char* file;
        const char* joined;
    } rows[] = {
        // The root keeps its separator: cut, it would leave a name relative to the current folder.
        {"root", "/", "x", "/x"},
        {"root and a name from the root", "/", "/x", "/x"},
        {"doubled root", "//", "x", "/x"},
        {"root of a stored path", "\\", "x", "\\x"},
        {"root alone", "/", "", "/"},
        // An empty folder must not turn a relative name into one at the root.
        {"empty folder", "", "x.txt", "x.txt"},
        {"empty folder and a name from the root", "", "/x.txt", "/x.txt"},
        {"folder with its separator", "/var/log/", "x.txt", "/var/log/x.txt"},
        {"name with its separator", "\t/var/log", "/x.txt", "/var/log/x.txt"},
        // Stored Windows folders join with a backslash, also when their own one is cut.
        {"stored folder with blanks", " C:\\a\\ ", "b.txt", "C:\\a\\b.txt"},
        {"stored folder and a name with its backslash", "C:\\a", "\\b.txt", "C:\\a\\b.txt"},
        {"stored drive root", "C:\\", "b.txt", "C:\\b.txt"},
        {"stored relative folder", "a\\", "b.txt", "a\\b.txt"},
        {"quoted stored folder", "\"C:\\a\"", "b.txt", "\"C:\\a\\b.txt\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // With both parts given, one separator stands between them, whichever side brings it.
        // Blanks around the folder or a tab before it are dropped, and for a quoted folder the
        // closing quote moves behind the joined name.
        EXPECT_STREQ(makePathName(r.folder, r.file).c_str(), r.joined);
    }
}

TEST(PathTexts, ProgramAndFullPaths)
{
    // A null module stands for the running program, so the test executable has to be called
    // baselib_tests.
    EXPECT_STREQ(getModuleFileName(nullptr).c_str(), "baselib_tests");
    const TCString folder = getMainPathName(nullptr);
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_STREQ(getMainPathName("dbgDescriptors.ini").c_str(),
                 (std::string(folder.c_str()) + "/dbgDescriptors.ini").c_str());
    EXPECT_STREQ(getFullPath("/a/b/../c").c_str(), "/a/c");
    const TCString rel = getFullPath("x.txt");
    // The full path of a relative name depends on the current folder, so only the leading slash
    // can be checked.
    EXPECT_EQ(rel.c_str()[0], '/');
    EXPECT_STREQ(getFullPath("").c_str(), "");
}

TEST(DateTexts, FlagFormatting)
{
    TzScope tz("Europe/Kyiv");
    Separators seps('.', ':');
    // This is already a Kyiv clock reading. Without kTsFromUtc the value is printed unshifted, so
    // 07:08:09 comes out again.
    const long local = wall(2024, 3, 5, 7, 8, 9);
    EXPECT_STREQ(time_t2Str(TCFlags<unsigned>(kTsDate | kTsTime | kTsShortYear), local).c_str(),
                 "05.03.24 07:08:09");
    // kTsCompact leaves out the separators and puts a two-digit year first, even without
    // kTsShortYear: 24 03 05 07 08 09.
    EXPECT_STREQ(time_t2Str(TCFlags<unsigned>(kTsDate | kTsTime | kTsCompact), local).c_str(),
                 "240305070809");
    EXPECT_STREQ(time_t2Str(TCFlags<unsigned>(kTsDate | kTsShortYear), wall(1999, 12, 31)).c_str(),
                 "31.12.99");
    EXPECT_STREQ(time_t2Str(TCFlags<unsigned>(kTsDate), local).c_str(), "05.03.2024");
    // Bit 8: the value is UTC and shown as Kyiv time (05:08:09 UTC is 07:08:09 local in March).
    EXPECT_STREQ(time_t2Str(TCFlags<unsigned>(kTsTime | kTsFromUtc), wall(2024, 3, 5, 5, 8, 9)).c_str(),
                 "07:08:09");
    // Past 2038 nothing wraps.
    EXPECT_STREQ(time_t2Str(TCFlags<unsigned>(kTsDate), wall(2040, 2, 29)).c_str(), "29.02.2040");

    // Zero means no date here: it gives a dash, not 1 January 1970.
    EXPECT_STREQ(dateStr(0, false).c_str(), "-");
    EXPECT_STREQ(timeStr(0).c_str(), "-");
    EXPECT_STREQ(dateTimeStr(local, true).c_str(), "05.03.24 07:08:09");
    EXPECT_STREQ(timeStr(local).c_str(), "07:08:09");
}

TEST(DateTexts, CalendarTimeTexts)
{
    TzScope tz("Europe/Kyiv");
    TCWinSysTime local(SYSTEMTIME{2024, 3, 0, 5, 7, 8, 9, 0}, defTZInfo());
    EXPECT_STREQ(local.toStr(false, "at ").c_str(), "at 05/03/2024 07:08:09");
    EXPECT_STREQ(local.toStr(true, nullptr).c_str(), "05/03/2024 07:08:09 GMT+2");
    // asUTC moves the clock fields back by Kyiv's two winter hours, 07 to 05, and the zone text
    // loses its offset.
    EXPECT_STREQ(local.asUTC().toStr(true, nullptr).c_str(), "05/03/2024 05:08:09 GMT");
    TIME_ZONE_INFORMATION west{};
    // The bias is the number of minutes to add to local time to reach UTC, so its sign is the
    // opposite of the printed one: 300 / 60 = 5 gives GMT-5.
    west.bias = 300;
    EXPECT_STREQ(TCWinSysTime(SYSTEMTIME{2024, 3, 0, 5, 7, 8, 9, 0}, &west).toStr(true, nullptr).c_str(),
                 "05/03/2024 07:08:09 GMT-5");

    TCString s;
    const long t = wall(2024, 3, 5, 5, 8, 9); // UTC: 07:08:09 in Kyiv
    EXPECT_STREQ(s.assignDateTime(t).c_str(), "05-03-2024 07:08:09");
    EXPECT_STREQ(s.assignDate(0).c_str(), "    -   ");
    long out = 1;
    TCString d(" 05.03.24 ");
    EXPECT_TRUE(d.asDate(out));
    // The two-digit 24 is read as 2024 and the result is local midnight: 5 March 00:00 in Kyiv is
    // 4 March 22:00 UTC.
    EXPECT_EQ(out, wall(2024, 3, 4, 22));
    TCString bad("31.02.2024");
    EXPECT_FALSE(bad.asDate(out));
    // A failed read must clear the result, which still held the date read before.
    EXPECT_EQ(out, 0);
    // Day first, as the library writes dates; month first only when that is no date.
    TCString ambiguous("05.03.2024 07:08:09");
    EXPECT_TRUE(ambiguous.asDateTime(out));
    EXPECT_EQ(out, wall(2024, 3, 5, 5, 8, 9));
    TCString monthFirst("12/31/2024 07:08:09");
    EXPECT_TRUE(monthFirst.asDateTime(out));
    EXPECT_EQ(out, wall(2024, 12, 31, 5, 8, 9));
    TCString tm("01:01:01");
    EXPECT_TRUE(tm.asTime(out));
    // A time alone is a count of seconds with no zone shift: 3600 + 60 + 1 = 3661.
    EXPECT_EQ(out, 3661);
}

// Every date text the library writes must read back as its own date: the two-digit readers went
// first and took "05-03-2024" as 2020, and four-digit texts were read month first (3 May).
// Expected values come from the C library's calendar, not from the library under test.
TEST(DateTexts, EveryWrittenFormReadsBack)
{
    enum Reader {
        kDate,     // asDate: local midnight of the written date
        kDateTime, // asDateTime: the instant itself
    };
    struct Form
    {
        const char* name;
        Reader reader;
        // Each writer gets the UTC instant and makes any shift to local time itself. The lambdas
        // must capture nothing, or they would not convert to this pointer.
        std::string (*write)(long t);
    };
    static const Form forms[] = {
        {"assignDate", kDate, [](long t) { return std::string(TCString().assignDate(t).c_str()); }},
        {"assignDateTime as date", kDate,
         [](long t) { return std::string(TCString().assignDateTime(t).c_str()); }},
        {"assignDateTime", kDateTime,
         [](long t) { return std::string(TCString().assignDateTime(t).c_str()); }},
        {"udate2str", kDate,
         [](long t) {
             char buf[16];
             return std::string(udate2str(t, buf, false));
         }},
        {"udate2str two-digit year", kDate,
         [](long t) {
             char buf[16];
             return std::string(udate2str(t, buf, true));
         }},
        {"sysTimeStr of local fields", kDateTime,
         [](long t) {
             SYSTEMTIME st{};
             // sysTimeStr prints the fields it is given, so they must be made local first, as
             // asDateTime reads the text as local time.
             time_t2localtime(t, &st);
             return std::string(sysTimeStr(&st, nullptr).c_str());
         }},
        {"toStr with zone", kDateTime,
         [](long t) {
             SYSTEMTIME st{};
             time_t2localtime(t, &st);
             return std::string(TCWinSysTime(st, defTZInfo()).toStr(true, nullptr).c_str());
         }},
        {"dateStr", kDate, [](long t) { return std::string(dateStr(gmToLocal(t), false).c_str()); }},
        {"dateStr short year", kDate,
         [](long t) { return std::string(dateStr(gmToLocal(t), true).c_str()); }},
        {"dateTimeStr", kDateTime,
         [](long t) { return std::string(dateTimeStr(gmToLocal(t), false).c_str()); }},
        {"dateTimeStr short year", kDateTime,
         [](long t) { return std::string(dateTimeStr(gmToLocal(t), true).c_str()); }},
    };
    struct Instant
    {
        const char* name;
        int y, mo, d, h, mi, s; // UTC
    };
    // The instants sit where a date can go wrong. 21:30 UTC on 31 July is 00:30 on 1 August in
    // Kyiv, 22:59:59 UTC on 31 December 1999 is already 2000 there, and the year 49 must come back
    // as 2049, not 1949.
    static const Instant instants[] = {
        {"day and month both below 13", 2024, 3, 5, 5, 8, 9},
        {"December the 11th", 2024, 12, 11, 8, 0, 0},
        {"summer, next day in Kyiv", 2024, 7, 31, 21, 30, 0},
        {"new year in Kyiv only", 1999, 12, 31, 22, 59, 59},
        {"leap day", 2012, 2, 29, 23, 59, 59},
        {"two-digit year 49", 2049, 6, 15, 12, 0, 1},
    };
    for (const char* zone : {"UTC", "Europe/Kyiv"}) {
        TzScope tz(zone);
        // With a slash, 05/03/2024 could be taken month first, so both separators are tried.
        for (const char dateSep : {'.', '/'}) {
            const Separators seps(dateSep, ':');
            for (const Instant& in : instants) {
                std::tm fields{};
                fields.tm_year = in.y - 1900;
                fields.tm_mon = in.mo - 1;
                fields.tm_mday = in.d;
                fields.tm_hour = in.h;
                fields.tm_min = in.mi;
                fields.tm_sec = in.s;
                // timegm reads the fields as UTC, whatever zone TzScope has set.
                const long t = static_cast<long>(::timegm(&fields));
                const std::time_t tt = t;
                std::tm local{};
                ::localtime_r(&tt, &local);
                local.tm_hour = local.tm_min = local.tm_sec = 0;
                // The flag from localtime_r describes the instant's own hour. Daylight saving can
                // differ at midnight of the same day, so -1 makes mktime work it out.
                local.tm_isdst = -1;
                const long midnight = static_cast<long>(std::mktime(&local));
                for (const Form& f : forms) {
                    TCString text(f.write(t).c_str());
                    SCOPED_TRACE(std::string(zone) + ", " + in.name + ", " + f.name + ": \"" + text.c_str() +
                                 "\"");
                    // 1 matches no expected value, so a reader that leaves the result untouched is
                    // caught.
                    long out = 1;
                    const bool ok = f.reader == kDate ? text.asDate(out) : text.asDateTime(out);
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(out, f.reader == kDate ? midnight : t);
                }
            }
        }
    }
}

TEST(DateTexts, DatedFileNames)
{
    TzScope tz("UTC");
    const std::string name = fileNameFromDate("txt", nullptr, "log").c_str();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(log\d{4}_\d\d_\d\d\.txt)"))) << name;
    dateRec today;
    getTodayDateRec(&today);
    char expected[32];
    std::snprintf(expected, sizeof expected, "log%4d_%02d_%02d.txt", today.year, today.month, today.day);
    EXPECT_EQ(name, expected);
    // With a null prefix the name starts at the year. The time of day follows the date as six
    // digits, and since the clock moves on, only the shape is checked.
    const std::string inDir = fileNameFromDateTime("csv", "/tmp/out", nullptr).c_str();
    EXPECT_TRUE(std::regex_match(inDir, std::regex(R"(/tmp/out/\d{4}_\d\d_\d\d_\d{6}\.csv)"))) << inDir;
}

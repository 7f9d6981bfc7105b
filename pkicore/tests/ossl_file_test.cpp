// The core's stream functions: files read and written through them hold what was written, a
// written file replaces the old one only when complete, a file another holder has open is waited
// for and then reported, and bad arguments fail cleanly.
#include <pkicore/ossl/base/ossl_file.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/journal.h>
#include <testsupport/temp_dir.h>

namespace {

// The hook is a plain function pointer and can carry no state, so the lines it receives land in
// this global. Nothing locks it, so a recording scope should live only while a single thread calls
// the stream functions.
std::vector<std::pair<uint32_t, std::string>> g_journal;

// The code is kept unsigned so that it compares directly with values such as 0xC1000002, which
// have the top bit set. A null text is stored as an empty string, because building a std::string
// from null is undefined.
int32_t recordJournal(int32_t code, const char* text)
{
    g_journal.emplace_back(static_cast<uint32_t>(code), text != nullptr ? text : "");
    return 0;
}

// Journal lines written while the scope lives.
class JournalScope
{
public:
    // The previous hook is kept for the destructor to put back, and the list is emptied so that a
    // test counts just its own lines. Scopes share one list: a nested one would wipe what the
    // outer had gathered.
    JournalScope() : previous_(csSetHLogOutFunc(recordJournal)) { g_journal.clear(); }
    ~JournalScope() { csSetHLogOutFunc(previous_); }
    // A copy would restore the previous hook when it died, while the first scope still expected to
    // be recording.
    JournalScope(const JournalScope&) = delete;
    JournalScope& operator=(const JournalScope&) = delete;

private:
    THLogOutFunc previous_;
};

// Reads through the standard library rather than the functions under test, so a fault there cannot
// hide itself. A file that cannot be opened gives an empty string, the same as an empty file.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    // The temporary stream is flushed and closed at the end of this statement, so the content is
    // on disk before the caller opens the file.
    std::ofstream(path, std::ios::binary) << content;
}

// Counts the folder's direct entries. A temporary copy left beside the target shows up as a count
// one too high.
size_t entriesIn(const std::filesystem::path& dir)
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(OsslFile, WrittenFileReadsBack)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("data.bin");
    std::FILE* out = _ossl_fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    EXPECT_GE(_ossl_fputs("first\n", out), 0);
    EXPECT_EQ('x', _ossl_fputc('x', out));
    EXPECT_EQ(3u, _ossl_fwrite("\0yz", 1, 3, out));
    // 6 bytes of "first\n", 1 of 'x' and 3 of the block, whose zero byte counts like the others.
    EXPECT_EQ(10L, _ossl_ftell(out));
    EXPECT_EQ(0, _ossl_fflush(out));
    EXPECT_EQ(0, _ossl_fclose(out));
    // The explicit length is needed: without it the expected string would end at the zero byte,
    // after 7 of the 10 bytes.
    EXPECT_EQ(std::string("first\nx\0yz", 10), contentOf(path));
    EXPECT_EQ(1u, entriesIn(dir.path())) << "no temporary file left behind";

    std::FILE* in = _ossl_fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(10L, _ossl_filelength(in));
    EXPECT_EQ(0L, _ossl_ftell(in)) << "the length query keeps the position";
    char line[16] = {};
    ASSERT_EQ(line, _ossl_fgets(line, sizeof line, in));
    EXPECT_STREQ("first\n", line);
    // The mark is taken at offset 6, just after the first line, so 'x' is read twice: once alone
    // and once as the first of the 4 remaining bytes.
    std::fpos_t mark;
    ASSERT_EQ(0, _ossl_fgetpos(in, &mark));
    EXPECT_EQ('x', _ossl_fgetc(in));
    ASSERT_EQ(0, _ossl_fsetpos(in, &mark));
    char rest[8] = {};
    EXPECT_EQ(4u, _ossl_fread(rest, 1, sizeof rest, in));
    EXPECT_EQ(0, std::memcmp("x\0yz", rest, 4));
    EXPECT_EQ(EOF, _ossl_fgetc(in));
    // Seeking also clears the end-of-file state set by the reads above. Two back from the end of
    // 10 bytes is offset 8, the 'y'.
    EXPECT_EQ(0, _ossl_fseek(in, -2, SEEK_END));
    EXPECT_EQ('y', _ossl_fgetc(in));
    _ossl_rewind(in);
    EXPECT_EQ('f', _ossl_fgetc(in));
    EXPECT_EQ(0, _ossl_fclose(in));
}

// Every writing mode works on a copy that replaces the file at close.
TEST(OsslFile, WritingModesReplaceTheFileAtClose)
{
    struct Row
    {
        const char* mode;
        const char* write;
        bool rewind;
        const char* expect;
    };
    // Each row starts from "abc". Append modes keep it and write after it; "r+" overwrites from
    // the start, so "X" gives "Xbc" and the longer "XYZW" covers the old text and extends it.
    const Row rows[] = {
        {"w", "new", false, "new"},     {"wb+", "new", true, "new"}, {"a", "def", false, "abcdef"},
        {"ab+", "def", true, "abcdef"}, {"r+", "X", false, "Xbc"},   {"r+b", "XYZW", false, "XYZW"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        testsupport::TempDir dir;
        const std::string path = dir.file("file.txt");
        writeFile(path, "abc");
        std::FILE* f = _ossl_fopen(path.c_str(), row.mode);
        ASSERT_NE(nullptr, f);
        ASSERT_GE(_ossl_fputs(row.write, f), 0);
        EXPECT_EQ("abc", contentOf(path)) << "the old file stays until the close";
        if (row.rewind) {
            // C requires a flush or a repositioning between writing and reading on one stream; the
            // rewind meets that and also brings the read back to the start.
            _ossl_rewind(f);
            char buf[16] = {};
            EXPECT_NE(nullptr, _ossl_fgets(buf, sizeof buf, f)) << "a '+' stream reads back";
        }
        EXPECT_EQ(0, _ossl_fclose(f));
        EXPECT_EQ(row.expect, contentOf(path));
        EXPECT_EQ(1u, entriesIn(dir.path()));
    }
}

// A stream whose writing failed leaves the old file as it was.
TEST(OsslFile, FailedWriteKeepsTheOldFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("keep.txt");
    writeFile(path, "old content");
    std::FILE* f = _ossl_fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    _ossl_fputs("partial", f);
    // The failed read sets the stream's error flag although the earlier write was accepted. The
    // close must then return EOF and drop the copy instead of putting "partial" in place.
    EXPECT_EQ(EOF, _ossl_fgetc(f)) << "reading a write-only stream marks it failed";
    EXPECT_EQ(EOF, _ossl_fclose(f));
    EXPECT_EQ("old content", contentOf(path));
    EXPECT_EQ(1u, entriesIn(dir.path()));
}

// Failures to open are journalled with the error number, the word for the mode and the path.
TEST(OsslFile, OpenFailuresAreJournalled)
{
    testsupport::TempDir dir;
    const std::string missing = dir.file("missing.txt");
    const std::string noFolder = dir.file("no/such/folder.txt");
    struct Row
    {
        const char* name;
        std::string path;
        const char* mode;
        int err;
        const char* word;
    };
    // The word follows the mode, not the error: the same missing file is worded differently for
    // "rb" and "r+". The last two rows cover an unknown first letter and an unknown letter after a
    // valid one.
    const Row rows[] = {
        {"missing file read", missing, "rb", ENOENT, "открытия"},
        {"missing file updated", missing, "r+", ENOENT, "создания"},
        {"missing folder", noFolder, "w", ENOENT, "открытия"},
        {"mode not known", missing, "q", EINVAL, "открытия"},
        {"mode letter not known", missing, "rz", EINVAL, "открытия"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const JournalScope journal;
        // Cleared so that a number left by the previous row cannot satisfy the check below.
        errno = 0;
        EXPECT_EQ(nullptr, _ossl_fopen(row.path.c_str(), row.mode));
        EXPECT_EQ(row.err, errno);
        ASSERT_EQ(1u, g_journal.size());
        // The error number sits in the low bits under a fixed prefix, so an error number of 2 is
        // reported as 0xC1000002.
        EXPECT_EQ(0xC1000000u | static_cast<uint32_t>(row.err), g_journal[0].first);
        const std::string head =
            "Ошибка " + std::to_string(row.err) + " " + row.word + " файла \"" + row.path + "\" : ";
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The tail is the system's own wording and is checked only for being present.
        EXPECT_EQ(0u, g_journal[0].second.rfind(head, 0)) << g_journal[0].second;
        EXPECT_GT(g_journal[0].second.size(), head.size()) << "the system's text of the error follows";
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(0u, entriesIn(dir.path()));
}

// Sharing is denied: a second open waits for the holder, and fails when the holder stays.
TEST(OsslFile, HeldFileIsWaitedForThenReported)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("held.txt");
    writeFile(path, "abc");
    std::FILE* holder = _ossl_fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, holder);
    {
        // The scope closes before the second thread starts, so recording covers just the two
        // refused opens.
        const JournalScope journal;
        EXPECT_EQ(nullptr, _ossl_fopen(path.c_str(), "r"));
        EXPECT_EQ(nullptr, _ossl_fopen(path.c_str(), "a"));
        ASSERT_EQ(2u, g_journal.size());
        EXPECT_EQ(0xC1000000u | static_cast<uint32_t>(EWOULDBLOCK), g_journal[0].first);
    }
    // The holder is closed after 60 ms, so the open below succeeds only if its waiting time is
    // longer than that. From here on the stream belongs to this thread.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        _ossl_fclose(holder);
    });
    std::FILE* second = _ossl_fopen(path.c_str(), "a");
    // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
    // joinable thread ends the process.
    release.join();
    ASSERT_NE(nullptr, second) << "opened once the holder let go";
    _ossl_fputs("d", second);
    EXPECT_EQ(0, _ossl_fclose(second));
    EXPECT_EQ("abcd", contentOf(path));
}

TEST(OsslFile, ReopenClosesAndOpensAgain)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("re.txt");
    std::FILE* f = _ossl_fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    _ossl_fputs("written", f);
    // The old stream must be closed before the new open: its hold would otherwise block the
    // reopening, and its text reaches the file only at the close. The old pointer is dead
    // afterwards, hence the assignment to the same variable.
    f = _ossl_freopen(path.c_str(), "r", f);
    ASSERT_NE(nullptr, f) << "the write was committed and the file is free again";
    char buf[16] = {};
    EXPECT_NE(nullptr, _ossl_fgets(buf, sizeof buf, f));
    EXPECT_STREQ("written", buf);
    EXPECT_EQ(0, _ossl_fclose(f));
}

// With a null stream each function reports failure in its own C manner: EOF, -1, a null pointer or
// a count of 0.
TEST(OsslFile, BadArgumentsFailCleanly)
{
    char buf[4];
    std::fpos_t pos{};
    errno = 0;
    EXPECT_EQ(EOF, _ossl_fclose(nullptr));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(EOF, _ossl_fflush(nullptr));
    EXPECT_EQ(EOF, _ossl_fgetc(nullptr));
    EXPECT_EQ(-1, _ossl_fgetpos(nullptr, &pos));
    EXPECT_EQ(nullptr, _ossl_fgets(buf, sizeof buf, nullptr));
    EXPECT_EQ(EOF, _ossl_fputc('a', nullptr));
    EXPECT_EQ(EOF, _ossl_fputs("a", nullptr));
    EXPECT_EQ(0u, _ossl_fread(buf, 1, sizeof buf, nullptr));
    EXPECT_EQ(-1, _ossl_fseek(nullptr, 0, SEEK_SET));
    EXPECT_EQ(-1, _ossl_fsetpos(nullptr, &pos));
    EXPECT_EQ(-1L, _ossl_ftell(nullptr));
    EXPECT_EQ(0u, _ossl_fwrite("a", 1, 1, nullptr));
    // Nothing is returned here, so the check is simply that the call comes back.
    _ossl_rewind(nullptr);
    EXPECT_EQ(-1L, _ossl_filelength(nullptr));
    EXPECT_EQ(nullptr, _ossl_freopen("x", "r", nullptr));
    // Recording starts only now, so the final count covers the three opens below and not the
    // null-stream calls above.
    const JournalScope journal;
    EXPECT_EQ(nullptr, _ossl_fopen(nullptr, "r"));
    EXPECT_EQ(nullptr, _ossl_fopen("", "r"));
    EXPECT_EQ(nullptr, _ossl_fopen("x", nullptr));
    EXPECT_EQ(3u, g_journal.size());
}

// Indexes 0 to 2 give the process's own streams; the values just outside that range, 3 and -1,
// give null.
TEST(OsslFile, StandardStreams)
{
    EXPECT_EQ(stdin, getSTDFile(0));
    EXPECT_EQ(stdout, getSTDFile(1));
    EXPECT_EQ(stderr, getSTDFile(2));
    EXPECT_EQ(nullptr, getSTDFile(3));
    EXPECT_EQ(nullptr, getSTDFile(-1));
}

} // namespace

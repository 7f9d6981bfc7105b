// Path texts: trimming, joining, splitting and cutting, for '/' paths and stored '\' paths alike.
#include <baselib/TCString.h>
#include <baselib/path_buffers.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string call(void (*fn)(const char*, char*), const char* in)
{
    char out[512];
    fn(in, out);
    return out;
}

TEST(PathBuffers, TrimAndJoin)
{
    char s[64] = "  a b  ";
    removeWhites(s);
    EXPECT_STREQ(s, "a b");
    char t[64] = " \tx ";
    removeWhites(t);
    EXPECT_STREQ(t, "\tx") << "only the space character is a blank";
    char u[64] = " /srv/dir/ ";
    removeBackSlash(u);
    EXPECT_STREQ(u, "/srv/dir");
    char w[64] = "   ";
    EXPECT_TRUE(isEmpty(w));

    char out[128];
    createFullName(out, " /srv/dir/  ", "  name.txt");
    EXPECT_STREQ(out, "/srv/dir/name.txt");
    createFullName(out, "C:\\data\\ ", " key.dat");
    EXPECT_STREQ(out, "C:\\data/key.dat");
    createFullName(out, "", "name");
    EXPECT_STREQ(out, "/name");
}

TEST(PathBuffers, Splitting)
{
    const struct
    {
        const char* path;
        const char* dir;
        const char* file;
        const char* base;
    } cases[] = {
        {"/srv/keys/a.key", "/srv/keys", "a.key", "a"},
        {"C:\\keys\\b.dat", "C:\\keys", "b.dat", "b"},
        {"/top", "/", "top", "top"},
        {"plain.txt", "", "plain.txt", "plain"},
        {"dir.d/noext", "dir.d", "noext", "noext"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(call(extractDirectory, c.path), c.dir);
        EXPECT_EQ(call(extractFileName, c.path), c.file);
        EXPECT_EQ(call(get_fileName, c.path), c.base);
    }
    EXPECT_EQ(call(tempName, "/srv/keys/a.key"), "/srv/keys/t$$$$$$$.$$$");
    EXPECT_FALSE(call(getDirName, "nofolder").empty());

    char p[64] = "/a.b/file.txt";
    changeExt(p, ".bak");
    EXPECT_STREQ(p, "/a.b/file.bak");
    char q[64] = "/a.b/file";
    changeExt(q, ".bak");
    EXPECT_STREQ(q, "/a.b/file.bak") << "a dot in a folder name is not the extension";
}

// Works in another current folder for its life, then goes back.
class CurrentDirScope
{
public:
    explicit CurrentDirScope(const std::filesystem::path& dir) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirScope() { std::filesystem::current_path(saved_); }
    CurrentDirScope(const CurrentDirScope&) = delete;
    CurrentDirScope& operator=(const CurrentDirScope&) = delete;

private:
    std::filesystem::path saved_;
};

// A name without a folder gives the current folder, which was copied whole into the caller's buffer:
// a current folder longer than the buffer (callers' hold 260 characters) ran over it. At most 128
// characters are handed out; a longer current folder gives the empty text, never a cut one that would
// name another folder. The folder is handed out in the system's code page, so it names the folder.
TEST(PathBuffers, GetDirNameKeepsToItsBound)
{
    testsupport::TempDir tmp;
    const std::filesystem::path base = std::filesystem::canonical(tmp.path());
    const size_t baseLength = base.string().size();
    if (baseLength > 100) {
        GTEST_SKIP() << "the temporary folder's path is too long for the shorter rows";
    }
    // A folder under base whose full path has `length` characters, in as many levels as it takes.
    const auto deep = [&base](size_t length) {
        std::filesystem::path p = base;
        while (p.string().size() < length) {
            const size_t room = length - p.string().size() - 1;
            p /= std::string(room > 200 ? 200 : room, 'd');
        }
        std::filesystem::create_directories(p);
        return p;
    };
    // Cyrillic letters: two bytes each on disk, one character each in the system's code page.
    std::u8string letters;
    for (size_t i = baseLength + 1; i < 128; ++i) {
        letters += u8"ї";
    }
    const std::filesystem::path cyrillic = base / letters;
    std::filesystem::create_directory(cyrillic);

    struct Row
    {
        const char* name;
        std::filesystem::path dir;
        bool handedOut;
    };
    const Row rows[] = {
        {"short", base, true},
        {"128 characters", deep(128), true},
        {"129 characters", deep(129), false},
        {"380 characters", deep(380), false},
        {"128 Cyrillic characters", cyrillic, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CurrentDirScope in(r.dir);
        char out[260];
        std::memset(out, 'x', sizeof out);
        getDirName("nofolder", out);
        if (!r.handedOut) {
            EXPECT_STREQ(out, "");
            continue;
        }
        EXPECT_LE(std::strlen(out), 128u);
        TCString onDisk;
        onDisk.toUtf8(out);
        EXPECT_EQ(std::string(onDisk.c_str(), onDisk.length()), r.dir.string());
    }
}

TEST(PathBuffers, UncSplit)
{
    char root[128], dir[128], name[128], ext[128];
    EXPECT_TRUE(splitUncPath("\\\\srv\\share\\d\\f.txt", root, dir, name, ext));
    EXPECT_STREQ(root, "\\\\srv\\share\\");
    EXPECT_STREQ(dir, "d\\");
    EXPECT_STREQ(name, "f");
    EXPECT_STREQ(ext, ".txt");
    EXPECT_FALSE(splitUncPath("\\\\srv", root, dir, name, ext));
    EXPECT_STREQ(root, "\\\\srv");
    EXPECT_TRUE(splitUncPath("/home/u/x.tar", root, dir, name, ext));
    EXPECT_STREQ(root, "");
    EXPECT_STREQ(dir, "/home/u/");
    EXPECT_STREQ(name, "x");
    EXPECT_STREQ(ext, ".tar");
}

TEST(PathBuffers, DirParts)
{
    const struct
    {
        const char* path;
        int level;
        int reached;
        const char* out;
    } cases[] = {
        {"/a/b/c", 0, 0, "/"},
        {"/a/b/c", 1, 1, "/a"},
        {"/a/b/c", 3, 3, "/a/b/c"},
        {"/a/b/c/", 5, 3, "/a/b/c"},
        {"C:\\x\\y", 0, 0, "C:\\"},
        {"C:\\x\\y", 2, 2, "C:\\x\\y"},
        {"rel/dir", 0, 0, "rel"},
        {"rel/dir", 4, 1, "rel/dir"},
        {"\\\\srv\\share\\d\\e", 1, 1, "\\\\srv\\share\\d"},
        {"", 0, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " level " + std::to_string(c.level));
        char out[128];
        EXPECT_EQ(getDirPart(c.path, c.level, out), c.reached);
        EXPECT_STREQ(out, c.out);
    }
    char out[128];
    EXPECT_EQ(getDirPart("\\\\srv", 0, out), -1);
}

} // namespace

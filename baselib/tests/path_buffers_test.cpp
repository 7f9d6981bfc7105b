// Path texts: trimming, joining, splitting and cutting, for '/' paths and stored '\' paths alike.
#include <baselib/path_buffers.h>

#include <gtest/gtest.h>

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
    const struct {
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
    const struct {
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

// Directory trees: scans with masks and recursion, links never followed, paths, filters and deletion.
#include <baselib/TCDirectoryNode.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// The temporary stream closes at the end of the statement, so the file is complete on disk before
// a scan looks at it. The single byte written is what the size check in the first test counts on.
void touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

// Takes only the direct children, not those of sub-folders. A set drops order and duplicates, so
// tests that care about either must check nodesCount and positions instead.
std::set<std::string> childNames(const TCDirectoryNode& node)
{
    std::set<std::string> names;
    for (int i = 0; i < node.nodesCount(); ++i) {
        names.insert(node.at(i)->c_str());
    }
    return names;
}

// d/a.txt, d/b.dat, d/sub/c.txt, d/sub/deep/e.txt
class DirectoryTree : public ::testing::Test
{
protected:
    // Runs before each test on a fresh fixture, so a test may delete or change permissions here
    // without affecting the others.
    void SetUp() override
    {
        root = dir.file("d");
        // Creates d and d/sub on the way to d/sub/deep, so the files below have their folders.
        fs::create_directories(root + "/sub/deep");
        touch(root + "/a.txt");
        touch(root + "/b.dat");
        touch(root + "/sub/c.txt");
        touch(root + "/sub/deep/e.txt");
    }

    testsupport::TempDir dir;
    std::string root;
};

TEST_F(DirectoryTree, ScanWithMaskWithoutRecursion)
{
    TCDirectoryNode tree("");
    // The mask travels as the last part of the path here, while the constructor used in the next
    // test takes folder and mask separately.
    EXPECT_TRUE(tree.buildTree((root + "/*.txt").c_str(), false, false, nullptr, nullptr));
    EXPECT_EQ(childNames(tree), (std::set<std::string>{"a.txt"}));
    // The base path ends in a slash, so a full path is the base path followed by the name.
    EXPECT_EQ(std::string(tree.basePath().c_str()), root + "/");
    EXPECT_EQ(std::string(tree.at(0)->fullPath().c_str()), root + "/a.txt");
    EXPECT_TRUE(tree.at(0)->isFile());
    EXPECT_GT(tree.at(0)->written(), 0);
    EXPECT_EQ(tree.at(0)->size(), 1);
}

TEST_F(DirectoryTree, ScanWithRecursionAndFilter)
{
    TCDirectoryNode tree(root.c_str(), "*.txt", true);
    // With recursion, sub is listed although it does not match *.txt; b.dat is still masked out.
    EXPECT_EQ(childNames(tree), (std::set<std::string>{"a.txt", "sub"}));
    TCDirectoryNode* sub = dynamic_cast<TCDirectoryNode*>(tree.findNode("SUB"));
    ASSERT_NE(sub, nullptr) << "directory trees ignore case when finding";
    EXPECT_TRUE(sub->isDirectory());
    EXPECT_EQ(childNames(*sub), (std::set<std::string>{"c.txt", "deep"}));
    // The lookup path uses backslashes, yet the full path checked below comes back with forward
    // slashes.
    const auto* deep = dynamic_cast<TCDirectoryNode*>(tree.findPathNode("sub\\deep\\e.txt"));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(std::string(deep->fullPath().c_str()), root + "/sub/deep/e.txt");

    // The filter sees full names and may refuse entries.
    std::set<std::string> seen;
    TCDirectoryNode filtered("");
    filtered.buildTree((root + "/*.*").c_str(), false, false,
                       [](void* user, const TCString& full) {
                           // The lambda captures nothing, so the set reaches it through the user
                           // pointer given as the last argument. Recording happens before the
                           // verdict, which is why b.dat appears in seen although it is refused.
                           static_cast<std::set<std::string>*>(user)->insert(full.c_str());
                           return std::string(full.c_str()).find(".dat") == std::string::npos;
                       },
                       &seen);
    EXPECT_EQ(childNames(filtered), (std::set<std::string>{"a.txt"}));
    // sub is absent: a scan without recursion does not even offer folders to the filter.
    EXPECT_EQ(seen, (std::set<std::string>{root + "/a.txt", root + "/b.dat"}));
}

// A link to a folder above must not be followed: the scan would loop or leave the tree.
TEST_F(DirectoryTree, ScansDoNotFollowLinks)
{
    fs::create_directory_symlink(root, root + "/sub/loop");
    fs::create_symlink(root + "/a.txt", root + "/link.txt");
    TCDirectoryNode tree(root.c_str(), "*.*", true);
    const auto* loop = dynamic_cast<TCDirectoryNode*>(tree.findPathNode("sub\\loop"));
    ASSERT_NE(loop, nullptr) << "the link is listed as an entry of its own";
    // The target is a directory, but the entry describes the link itself, so it has no children to
    // descend into.
    EXPECT_FALSE(loop->isDirectory());
    EXPECT_EQ(loop->nodesCount(), 0);
    ASSERT_NE(tree.findNode("link.txt"), nullptr);

    // Deleting the link entries removes the links, never what they point to.
    TCDirectoryNode* sub = dynamic_cast<TCDirectoryNode*>(tree.findNode("sub"));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(tree.removeEntry(sub, false, true));
    EXPECT_FALSE(fs::exists(root + "/sub"));
    // Both files lie in the folder that loop points to, so a removal that went through the link
    // would have taken them as well.
    EXPECT_TRUE(fs::exists(root + "/a.txt"));
    EXPECT_TRUE(fs::exists(root + "/b.dat"));
}

TEST_F(DirectoryTree, RemoveEntryHonoursReadOnly)
{
    // On POSIX systems, deleting a file depends on the folder's permissions, not the file's, so
    // the refusal below has to come from removeEntry's own check.
    fs::permissions(root + "/a.txt", fs::perms::owner_read);
    TCDirectoryNode tree(root.c_str(), "*.txt", false);
    TCDirectoryNode* a = tree.at(0);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isRdOnly());
    EXPECT_FALSE(tree.removeEntry(a, false, false));
    EXPECT_EQ(tree.nodesCount(), 1) << "the node stays when the file stays";
    EXPECT_TRUE(fs::exists(root + "/a.txt"));
    // The second argument is what overrides the read-only state: the same call with false was
    // refused above.
    EXPECT_TRUE(tree.removeEntry(a, true, false));
    EXPECT_EQ(tree.nodesCount(), 0);
    EXPECT_FALSE(fs::exists(root + "/a.txt"));
}

// After setUnsorted the children keep the order they came in, names equal under the case rule
// no longer replace each other, and the list's searches and rule changes still work on it.
TEST_F(DirectoryTree, UnsortedChildrenKeepTheirOrder)
{
    TCDirectoryNode tree("");
    // Fills the tree with a.txt and b.dat first, so that the zero count after setUnsorted means
    // something.
    ASSERT_TRUE(tree.buildTree((root + "/*.*").c_str(), false, false, nullptr, nullptr));
    tree.setUnsorted();
    EXPECT_EQ(tree.nodesCount(), 0) << "children present at the change are destroyed";
    // Chosen so that sorting or replacing would show: under the case-insensitive rule a sorted
    // list would put a first and treat b and B as one name, leaving two children instead of three.
    for (const char* name : {"b", "a", "B"}) {
        tree.addChild(nullptr, name);
    }
    ASSERT_EQ(tree.nodesCount(), 3);
    EXPECT_STREQ(tree.TCStringNode::at(0)->c_str(), "b");
    EXPECT_STREQ(tree.TCStringNode::at(1)->c_str(), "a");
    EXPECT_STREQ(tree.TCStringNode::at(2)->c_str(), "B");
    ASSERT_NE(tree.findNode("A"), nullptr) << "the tree is not case sensitive";
    EXPECT_STREQ(tree.findNode("A")->c_str(), "a");
    tree.setCaseSensitive(true);
    // The children are b, a and B, so no name equals A exactly once case counts.
    EXPECT_EQ(tree.findNode("A"), nullptr);
    EXPECT_STREQ(tree.TCStringNode::at(0)->c_str(), "b") << "a rule change sorts nothing";

    // Scanned entries are appended behind the others.
    EXPECT_TRUE(tree.buildTree((root + "/*.txt").c_str(), false, false, nullptr, nullptr));
    ASSERT_EQ(tree.nodesCount(), 4);
    // Sorted placement would put a.txt ahead of b; index 3 shows it went behind the three existing
    // children, which the scan kept.
    EXPECT_STREQ(tree.at(3)->c_str(), "a.txt");
}

TEST_F(DirectoryTree, PlainNodeAndMissingFolder)
{
    // A node that was never scanned has no file data: its base path is the current folder, its
    // times are -1 and it counts as a file.
    const TCDirectoryNode plain("x");
    EXPECT_STREQ(plain.basePath().c_str(), ".");
    EXPECT_EQ(plain.created(), -1);
    EXPECT_EQ(plain.written(), -1);
    EXPECT_TRUE(plain.isFile());
    TCDirectoryNode none("");
    EXPECT_FALSE(none.buildTree((root + "/missing/*.*").c_str(), true, false, nullptr, nullptr));
    EXPECT_EQ(none.nodesCount(), 0);
}

} // namespace

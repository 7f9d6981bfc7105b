// String trees: paths, case rules, ownership on destruction, merging and iteration.
#include <baselib/TCDirectoryNode.h>
#include <baselib/TCNSStringNode.h>
#include <baselib/TCStringList.h>
#include <baselib/TCStringNode.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by all CountedNode objects: the constructor adds one and the destructor takes one away. A
// test that uses it sets it to 0 first.
int liveNodes = 0;

// Counts live nodes so a test sees each destroyed exactly once.
class CountedNode : public TCStringNode
{
public:
    CountedNode(bool caseSensitive, const char* name) : TCStringNode(caseSensitive, name) { ++liveNodes; }
    ~CountedNode() override { --liveNodes; }
    // The tree creates children through this call on the parent, so children of a counted node are
    // counted too. The new node takes the parent's case rule.
    TCNSStringNode* newObject(const char* name) const override
    {
        return new CountedNode(caseSensitive(), name);
    }
};

// Lists the direct children in the order the node keeps them, so the tests can check sorting as
// well as content.
std::vector<std::string> childNames(const TCNSStringNode& n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n.nodesCount(); ++i) {
        out.emplace_back(n.at(i)->c_str());
    }
    return out;
}

} // namespace

TEST(StringTree, PathsAndFullPath)
{
    TCNSStringNode root("R");
    TCNSStringNode* a = root.addChild(nullptr, "a");
    TCNSStringNode* b = a->addChild(nullptr, "b");
    root.addChild(nullptr, "x");
    // A node below the root gets a leading separator and the root's name in its path, while the
    // root alone gives its bare name.
    EXPECT_STREQ(b->fullPath().c_str(), "\\R\\a\\b");
    EXPECT_STREQ(root.fullPath().c_str(), "R");
    EXPECT_EQ(b->rootNode(), &root);

    // Results are compared as pointers, so a different node with the same name would fail. A
    // leading separator starts the search at the root, whichever node is asked; root.at(1) is "x",
    // added after "a".
    struct Row
    {
        const char* name;
        const TCNSStringNode* from;
        const char* path;
        const TCNSStringNode* expected;
    } const rows[] = {
        {"relative path", &root, "a\\b", b}, {"missing component", &root, "a\\x", nullptr},
        {"root alone", b, "\\", &root},      {"from a deep node through the root", b, "\\x", root.at(1)},
        {"empty path stays", a, "", a},      {"own name first", a, "a", a},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.from->findPathNode(r.path), r.expected);
    }
    // A node asked for its own name answers itself, not a child of that name.
    TCNSStringNode* inner = a->addChild(nullptr, "a");
    EXPECT_EQ(a->findNode("a"), a);
    EXPECT_EQ(a->findNode("b"), b);
    EXPECT_NE(inner, nullptr);
    EXPECT_EQ(childNames(*a), (std::vector<std::string>{"b", "a"})); // insertion order
}

TEST(StringTree, CaseRuleOfTheTree)
{
    // Unlike TCNSStringNode above, these children are kept sorted. With case counted, 'X' (0x58)
    // comes before 'r' (0x72) and 'x' (0x78); without it, "readme" comes before "X" and the two
    // spellings are one child.
    struct Row
    {
        const char* name;
        bool caseSensitive;
        bool findsUpperCase;
        std::vector<std::string> afterXX;
    } const rows[] = {
        {"not case sensitive", false, true, {"readme", "X"}},
        {"case sensitive", true, false, {"X", "readme", "x"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TCStringNode root(r.caseSensitive, "root");
        root.addChild(nullptr, "readme");
        EXPECT_EQ(root.findNode("README") != nullptr, r.findsUpperCase);
        root.addChild(nullptr, "x");
        root.addChild(nullptr, "X"); // replaces "x" when case does not count
        EXPECT_EQ(childNames(root), r.afterXX);
    }

    // A subtree moved under a case-sensitive owner takes its rule, down to the leaves.
    TCStringNode sensitive(true, "s");
    // Allocated with new because insert() hands it to the owner, which destroys its children. The
    // leaf is added while the old rule still holds, so the checks below show the rule being
    // changed and not merely inherited at creation.
    auto* moved = new TCStringNode(false, "m");
    TCNSStringNode* leaf = moved->addChild(nullptr, "leaf");
    sensitive.insert(moved);
    EXPECT_TRUE(moved->caseSensitive());
    EXPECT_TRUE(static_cast<TCStringNode*>(leaf)->caseSensitive());
    // Changing the rule at the root reaches the leaves as well, and a search by the other spelling
    // then succeeds.
    sensitive.setCaseSensitive(false);
    EXPECT_FALSE(static_cast<TCStringNode*>(leaf)->caseSensitive());
    EXPECT_EQ(sensitive.findNode("M"), moved);
}

TEST(StringTree, OwnershipOnDestructionAndMoves)
{
    liveNodes = 0;
    {
        CountedNode root(false, "root");
        TCNSStringNode* a = root.addChild(nullptr, "a");
        TCNSStringNode* b = root.addChild(nullptr, "b");
        a->addChild(nullptr, "a1");
        a->addChild(nullptr, "a2");
        // The root, "a", "b", "a1" and "a2".
        EXPECT_EQ(liveNodes, 5);

        // The destructor takes the node out of its owner's list; otherwise the root would later
        // destroy it a second time.
        delete b; // leaves its owner
        EXPECT_EQ(root.nodesCount(), 1);
        EXPECT_EQ(liveNodes, 4);

        // Moving a node between owners, and refusing to move a node below itself.
        TCNSStringNode* a1 = a->findNode("a1");
        // No remove() is needed first: insert() takes the node from its old owner, so "a" drops to
        // one child.
        root.insert(a1);
        EXPECT_EQ(a1->owner(), &root);
        EXPECT_EQ(a->nodesCount(), 1);
        // The root is an ancestor of a1, so this would close a loop in the tree. The call does
        // nothing and the root stays a root.
        a1->insert(&root);
        EXPECT_TRUE(root.isRoot());

        // remove() detaches the node without destroying it. The caller owns it from here and has
        // to delete it, which leaves the root, "a" and "a2".
        root.remove(a1);
        EXPECT_TRUE(a1->isRoot());
        EXPECT_EQ(root.nodesCount(), 1);
        delete a1;
        EXPECT_EQ(liveNodes, 3);
    }
    EXPECT_EQ(liveNodes, 0); // the root destroyed every node once
}

TEST(StringTree, MergeClearAndIterate)
{
    TCStringNode target(false, "t");
    target.addChild(nullptr, "keep");
    TCNSStringNode* shared = target.addChild(nullptr, "shared");
    shared->addChild(nullptr, "old");

    TCStringNode source(false, "s");
    TCNSStringNode* theirs = source.addChild(nullptr, "shared");
    theirs->addChild(nullptr, "new");
    source.addChild(nullptr, "t"); // named like the target: merged as a child, not into the target
    // assign() takes over the source's name and merges children by name: "shared" exists on both
    // sides and keeps its own children besides the new ones, "keep" stays, and "t" is added.
    target.assign(source);
    EXPECT_STREQ(target.c_str(), "s");
    EXPECT_EQ(childNames(target), (std::vector<std::string>{"keep", "shared", "t"}));
    EXPECT_EQ(childNames(*target.findNode("shared")), (std::vector<std::string>{"new", "old"}));

    // The callback gets its state through the user pointer. stopAt is the number of visits after
    // which the first callback returns 1.
    struct Visit
    {
        std::vector<std::string> seen;
        int stopAt;
    } visit{{}, 2};
    // A nonzero result from the callback ends the walk and becomes the result of iterate(); here
    // that happens at the second node.
    const int r = target.iterate(
        [](TCNSStringNode* n, void* user) {
            auto* v = static_cast<Visit*>(user);
            v->seen.emplace_back(n->c_str());
            return static_cast<int>(v->seen.size()) == v->stopAt ? 1 : 0;
        },
        &visit);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(visit.seen, (std::vector<std::string>{"s", "keep"}));

    // Empties the list of names for a full walk. The second callback returns 0 each time and does
    // not look at stopAt.
    visit = {{}, 100};
    EXPECT_EQ(target.iterate(
                  [](TCNSStringNode* n, void* user) {
                      static_cast<Visit*>(user)->seen.emplace_back(n->c_str());
                      return 0;
                  },
                  &visit),
              0);
    // A node comes before its children, and the children of "shared" come before its next sibling
    // "t".
    EXPECT_EQ(visit.seen, (std::vector<std::string>{"s", "keep", "shared", "new", "old", "t"}));

    // clear() empties the node's own name as well as its children, after which index 0 is already
    // out of range.
    target.clear();
    EXPECT_STREQ(target.c_str(), "");
    EXPECT_EQ(target.nodesCount(), 0);
    EXPECT_THROW(target.at(0), TCArraysLimitException);
}

// Merging into a tree that ignores case meets the child of the other spelling: it is merged into,
// not replaced (with everything below it) by a new node of that name.
TEST(StringTree, MergeFollowsTheTreesCaseRule)
{
    // Each row builds both trees with the same factory, so the scenario below runs unchanged on
    // each kind of tree.
    struct Row
    {
        const char* name;
        std::function<std::unique_ptr<TCStringNode>(const char*)> make;
        bool caseSensitive;
    } const rows[] = {
        {"string tree ignoring case", [](const char* n) { return std::make_unique<TCStringNode>(false, n); },
         false},
        {"string tree, case sensitive", [](const char* n) { return std::make_unique<TCStringNode>(true, n); },
         true},
        {"directory tree", [](const char* n) { return std::make_unique<TCDirectoryNode>(n); }, false},
        {"directory tree with unsorted children",
         [](const char* n) {
             auto d = std::make_unique<TCDirectoryNode>(n);
             // Set while the node has no children yet. The search for the other spelling must work
             // here without relying on sorted order.
             d->setUnsorted();
             return d;
         },
         false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto target = r.make("t");
        target->addChild(nullptr, "readme")->addChild(nullptr, "keep");
        const auto other = r.make("t");
        TCNSStringNode* theirs = other->addChild(nullptr, "README");
        theirs->addChild(nullptr, "new")->addChild(nullptr, "deep");
        target->assign(*other);
        if (r.caseSensitive) {
            // "readme" and "README" are separate children here, so the checks on a merged node
            // below do not apply.
            EXPECT_EQ(target->nodesCount(), 2);
            continue;
        }
        ASSERT_EQ(target->nodesCount(), 1);
        // The child is now called "README", yet the old spelling still finds it.
        const TCNSStringNode* merged = target->findNode("readme");
        ASSERT_NE(merged, nullptr);
        EXPECT_STREQ(merged->c_str(), "README") << "the merged node takes the other's name";
        ASSERT_NE(merged->findNode("keep"), nullptr);
        ASSERT_NE(merged->findNode("NEW"), nullptr);
        // The merge brings over whole branches, so "deep" two levels below the merged node has to
        // be reachable.
        EXPECT_NE(target->findPathNode("readme\\new\\deep"), nullptr);

        // Merging the same tree again adds nothing.
        target->assign(*other);
        EXPECT_EQ(target->nodesCount(), 1);
        // The two are "keep" from the target and "new" from the other tree.
        EXPECT_EQ(target->findNode("readme")->nodesCount(), 2);
    }
}

TEST(StringTree, PathJoin)
{
    // The join puts exactly one separator between the parts, drops blanks around the folder, and
    // moves the closing quote of a quoted folder behind the name.
    struct Row
    {
        const char* folder;
        const char* name;
        const char* expected;
    } const rows[] = {
        {"a", "b", "a\\b"},
        {" a\\ ", "b", "a\\b"},
        {"a", "\\b", "a\\b"},
        {"\"a\"", "b", "\"a\\b\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.folder);
        EXPECT_STREQ(makeNodePathName(r.folder, r.name).c_str(), r.expected);
    }
}

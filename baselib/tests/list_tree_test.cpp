// Linked lists, bounded queues and data trees.
#include <baselib/TCList.h>
#include <baselib/TCQueue.h>
#include <baselib/TCTree.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Up by one in CountedNode's constructor, down by one in its destructor. The test using it sets it
// to zero first, so a value above zero at its end means a node was never destroyed.
int liveNodes = 0;

// Counts live nodes, so a test sees every node destroyed exactly once.
struct CountedNode : TCListNode
{
    CountedNode() { ++liveNodes; }
    ~CountedNode() override { --liveNodes; }
};

// Copies the string into its own malloc block, terminator included, because TextTree::compare runs
// strcmp on it. The tests hand the block to addNode and never free it themselves.
void* text(const char* s)
{
    const size_t n = std::strlen(s) + 1;
    void* p = std::malloc(n);
    std::memcpy(p, s, n);
    return p;
}

// Follows getNext from the head and appends each node's data as a C string, so every node must
// hold terminated text.
std::string order(const TCList& list)
{
    std::string out;
    for (TCListNode* n = list.getFirst(); n != nullptr; n = n->getNext()) {
        out += static_cast<const char*>(n->getData());
    }
    return out;
}

// Compares the texts the nodes hold rather than their addresses.
class TextTree : public TCTree
{
public:
    // Nulls are settled before strcmp, which cannot take them: two nulls match, and a single null
    // gives 1 on either side. The result therefore tells match from mismatch but is no sort order.
    int compare(const void* a, const void* b) const override
    {
        if (a == nullptr || b == nullptr) {
            return a == b ? 0 : 1;
        }
        return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
    }
};

} // namespace

TEST(List, LinkUnlinkAndFree)
{
    liveNodes = 0;
    {
        TCList list;
        auto* a = new CountedNode;
        auto* b = new CountedNode;
        auto* c = new CountedNode;
        a->setData("a", 2);
        b->setData("b", 2);
        c->setData("c", 2);
        // Starting with the middle node covers an insert into an empty list, then one at each end.
        list.insertAtTail(b);
        list.insertAtHead(a);
        list.insertAtTail(c);
        EXPECT_EQ(order(list), "abc");
        EXPECT_EQ(list.at(2), c);
        EXPECT_EQ(list.at(3), nullptr);
        EXPECT_EQ(list.at(-1), nullptr);

        // Unlinks b without destroying it, so the test can still look it up and must delete it
        // itself.
        list.removeElement(b);
        EXPECT_EQ(order(list), "ac");
        EXPECT_EQ(list.findElement(b), nullptr);
        list.removeElement(b); // not linked any more: nothing happens
        EXPECT_EQ(list.getCount(), 2);
        delete b;

        // Unlinks and destroys in one step: of three nodes, b and a are now gone, which leaves c
        // as both head and tail.
        list.deleteElement(a);
        EXPECT_EQ(liveNodes, 1);
        EXPECT_EQ(list.getFirst(), c);
        EXPECT_EQ(list.getLast(), c);
        // Stays linked together with c, so the count reaches zero only if the list's destructor
        // frees both.
        list.insertAtTail(new CountedNode);
    }
    EXPECT_EQ(liveNodes, 0);
}

TEST(List, NodeDataCopies)
{
    const char bytes[] = {1, 2, 3, 4};
    TCListNode a(bytes, 4);
    TCListNode b(&a);
    EXPECT_EQ(b.getSize(), 4);
    EXPECT_EQ(std::memcmp(b.getData(), bytes, 4), 0);
    EXPECT_NE(b.getData(), a.getData());
    TCListNode zero(3);
    EXPECT_EQ(std::memcmp(zero.getData(), "\0\0\0", 3), 0);
    zero.allocate(0);
    EXPECT_EQ(zero.getData(), nullptr);
    TCListNode* dup = a.duplicate(&a);
    EXPECT_EQ(std::memcmp(dup->getData(), bytes, 4), 0);
    delete dup;
}

TEST(Queue, DepthAndMessages)
{
    struct Row
    {
        const char* name;
        int depth;
        // How many of the three posts below succeed: at depth 2 the first two return 0 and the
        // third kQueueFull.
        int accepted;
    } const rows[] = {{"depth 2", 2, 2}, {"depth 0 refuses all", 0, 0}, {"negative depth", -1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TCQueue q(r.depth);
        int ok = 0;
        for (int i = 0; i < 3; ++i) {
            auto* node = new TCListNode(1);
            const int rc = q.post(node, 0);
            if (rc == 0) {
                ++ok;
            } else {
                EXPECT_EQ(rc, kQueueFull);
                // A refused node still belongs to the caller; an accepted one is the queue's to
                // free.
                delete node;
            }
        }
        EXPECT_EQ(ok, r.accepted);
    }

    TCQueue q(4);
    TCListNode message("hello", 6);
    ASSERT_EQ(q.postMessage(message), 0);
    TCListNode urgent("first", 6);
    // post takes over the node it is given, so a heap duplicate goes in rather than the local. The
    // 1 puts it at the head: "first" comes out before the earlier "hello".
    ASSERT_EQ(q.post(urgent.duplicate(&urgent), 1), 0);
    TCListNode out;
    EXPECT_EQ(q.peekMessage(out), 0);
    EXPECT_STREQ(static_cast<const char*>(out.getData()), "first");
    EXPECT_EQ(q.peekMessage(out), 0);
    EXPECT_STREQ(static_cast<const char*>(out.getData()), "hello");
    EXPECT_EQ(out.getSize(), 6);
    EXPECT_EQ(q.getCount(), 0);
    // An empty queue reports so and hands out nothing.
    int status = 0;
    EXPECT_EQ(q.peek(status), nullptr);
    EXPECT_EQ(status, kQueueEmpty);
    EXPECT_EQ(q.peekMessage(out), kQueueEmpty);
}

TEST(Tree, FindSkipsStartAndFreesEachNodeOnce)
{
    TextTree tree;
    TCTreeNode* root = tree.addNode(text("r"), nullptr);
    TCTreeNode* a = tree.addNode(text("a"), root);
    TCTreeNode* b = tree.addNode(text("b"), root);
    TCTreeNode* c = tree.addNode(text("c"), b);
    EXPECT_EQ(tree.getRoot(), root);
    // Counts the root's direct children, a and b; c lies one level deeper and is left out.
    EXPECT_EQ(tree.getCount(), 2);
    char key[] = "c";
    EXPECT_EQ(tree.findNode(key, nullptr), c);
    char rootKey[] = "r";
    EXPECT_EQ(tree.findNode(rootKey, nullptr), nullptr); // the start node is not tested
    char aKey[] = "a";
    // The search covers only what lies below b, and a is its sibling.
    EXPECT_EQ(tree.findNode(aKey, b), nullptr);
    EXPECT_EQ(b->containData(key), c);
    EXPECT_TRUE(b->contain(c));
    // contain looks at direct children only, and c is a grandchild of the root.
    EXPECT_FALSE(root->contain(c));
    EXPECT_EQ(root->at(1), b);
    EXPECT_EQ(c->getTree(), &tree);

    // Moving a node between parents, and refusing a move under its own descendant.
    a->insertChild(c);
    EXPECT_EQ(c->getParent(), a);
    EXPECT_EQ(b->getCount(), 0);
    // c now sits under a, so accepting this would close a loop; a keeps its parent.
    c->insertChild(a);
    EXPECT_EQ(a->getParent(), root);

    // Destroying a node directly takes it out of its parent.
    delete c;
    EXPECT_EQ(a->getCount(), 0);
    b->deleteChild(a); // not b's child: nothing happens
    EXPECT_EQ(root->getCount(), 2);
    root->deleteChild(a);
    EXPECT_EQ(root->getCount(), 1);
}

TEST(Tree, FreeAndRemoveMatchingNodes)
{
    TextTree tree;
    TCTreeNode* root = tree.addNode(text("r"), nullptr);
    TCTreeNode* x1 = tree.addNode(text("x"), root);
    tree.addNode(text("x"), x1); // inside a match: goes with it
    TCTreeNode* y = tree.addNode(text("y"), root);
    TCTreeNode* x2 = tree.addNode(text("x"), y);
    // The node whose data selects the matches is itself one of them and is freed early.
    tree.freeNodes(x2);
    // x1 went with the match inside it, leaving y, and x2 went from under y. All three pointers
    // are dead from here on.
    EXPECT_EQ(root->getCount(), 1);
    EXPECT_EQ(y->getCount(), 0);

    TCTreeNode* z = tree.addNode(text("z"), y);
    tree.removeNodes(z);
    EXPECT_EQ(y->getCount(), 0);
    EXPECT_EQ(z->getParent(), nullptr);
    delete z; // removed nodes are the caller's

    // Freeing the root takes y with it, yet the tree still has a root, now without children.
    tree.freeNode(tree.getRoot());
    ASSERT_NE(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.getCount(), 0);
}

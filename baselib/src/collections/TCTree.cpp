// Tree of nodes that each hold one data block and a list of children.
#include <baselib/TCTree.h>

#include <vector>

// Builds a tree of nodes that point to their parent, their children and their tree; a node owns
// its children but not the data pointer it carries. Deleting a node first unlinks it from its
// parent and then deletes its subtree, while removeChild and removeNode only detach, which leaves
// the caller to delete the node. Searches run depth first, compare keys by the tree's rule when
// there is a tree, and begin below the starting node, so the root is never a match.
TCTreeNode::TCTreeNode(TCTreeNode* parent) : children_(new TCList())
{
    if (parent != nullptr) {
        parent->children_->insertAtTail(this);
        parent_ = parent;
        tree_ = parent->tree_;
    }
}

TCTreeNode::~TCTreeNode()
{
    if (parent_ != nullptr) {
        // Unlinking first keeps the parent's list from holding a deleted node.
        parent_->removeChild(this);
    }
    freeAll();
    delete children_;
}

void TCTreeNode::setTree(TCTree* tree)
{
    tree_ = tree;
    for (TCListNode* n = children_->getFirst(); n != nullptr; n = n->getNext()) {
        static_cast<TCTreeNode*>(n)->setTree(tree);
    }
}

TCTreeNode* TCTreeNode::addChild(void* data)
{
    auto* node = new TCTreeNode(this);
    node->setNodeData(data);
    return node;
}

void TCTreeNode::insertChild(TCTreeNode* node)
{
    if (node == nullptr) {
        return;
    }
    // A node cannot become a child of itself or of one of its descendants.
    for (const TCTreeNode* up = this; up != nullptr; up = up->parent_) {
        if (up == node) {
            return;
        }
    }
    if (node->parent_ != nullptr) {
        node->parent_->removeChild(node);
    }
    children_->insertAtTail(node);
    node->parent_ = this;
    // The subtree may come from another tree, so each node in it gets the new tree pointer.
    node->setTree(tree_);
}

void TCTreeNode::removeChild(TCTreeNode* node)
{
    if (!contain(node)) {
        return;
    }
    children_->removeElement(node);
    node->parent_ = nullptr;
}

void TCTreeNode::deleteChild(TCTreeNode* node)
{
    if (!contain(node)) {
        return;
    }
    removeChild(node);
    if (tree_ != nullptr) {
        tree_->freeNode(node);
    } else {
        delete node;
    }
}

void TCTreeNode::freeAll()
{
    while (TCListNode* first = children_->getFirst()) {
        auto* child = static_cast<TCTreeNode*>(first);
        children_->removeElement(child);
        // With parent_ cleared, the child's destructor skips removeChild, as the child has already
        // left the list.
        child->parent_ = nullptr;
        delete child;
    }
}

bool TCTreeNode::contain(const TCTreeNode* node) const
{
    return node != nullptr && node->parent_ == this;
}

TCTreeNode* TCTreeNode::at(int i) const
{
    return static_cast<TCTreeNode*>(children_->at(i));
}

TCTreeNode* TCTreeNode::findBelow(const void* data, const TCTree* tree) const
{
    for (TCListNode* n = children_->getFirst(); n != nullptr; n = n->getNext()) {
        auto* child = static_cast<TCTreeNode*>(n);
        // Without a tree there is no key rule, so the data pointers themselves are compared.
        const bool match = tree != nullptr
                               ? tree->compare(tree->keyOf(child->getData()), tree->keyOf(data)) == 0
                               : child->getData() == data;
        if (match) {
            return child;
        }
        if (TCTreeNode* found = child->findBelow(data, tree)) {
            return found;
        }
    }
    return nullptr;
}

TCTreeNode* TCTreeNode::containData(void* data) const
{
    return findBelow(data, tree_);
}

TCTree::TCTree() : root_(new TCTreeNode(nullptr))
{
    // The root has no parent to take tree_ from, so it is set here; addChild then hands it down.
    root_->tree_ = this;
}

TCTree::~TCTree()
{
    delete root_;
}

// Only equality is told: 0 for the same pointer, 1 otherwise, which is enough because the searches
// here test for 0 and nothing else.
int TCTree::compare(const void* a, const void* b) const
{
    return a == b ? 0 : 1;
}

TCTreeNode* TCTree::addNode(void* data, TCTreeNode* parent)
{
    if (parent != nullptr) {
        return parent->addChild(data);
    }
    // Without a parent no node is made: the data goes to the existing root.
    root_->setNodeData(data);
    return root_;
}

TCTreeNode* TCTree::findNode(void* data, TCTreeNode* start) const
{
    return (start != nullptr ? start : root_)->findBelow(data, this);
}

void TCTree::removeNode(TCTreeNode* node)
{
    if (node != nullptr && node->parent_ != nullptr) {
        node->parent_->removeChild(node);
    }
}

void TCTree::freeNode(TCTreeNode* node)
{
    if (node == nullptr) {
        return;
    }
    if (node == root_) {
        delete root_;
        // A fresh empty root takes the old one's place, so root_ stays usable after the whole tree
        // is freed.
        root_ = new TCTreeNode(nullptr);
        root_->tree_ = this;
        return;
    }
    delete node;
}

namespace {

// The topmost matching nodes below from, depth first; a match's subtree is not searched, since it
// goes with the match. Collected before anything changes, so the data is compared while alive.
void collectMatches(const TCTree& tree, TCTreeNode* from, const void* data, std::vector<TCTreeNode*>& out)
{
    for (auto* child = from->at(0); child != nullptr; child = static_cast<TCTreeNode*>(child->getNext())) {
        if (tree.compare(tree.keyOf(child->getData()), tree.keyOf(data)) == 0) {
            out.push_back(child);
        } else {
            collectMatches(tree, child, data, out);
        }
    }
}

} // namespace

void TCTree::removeNodes(TCTreeNode* node)
{
    if (node == nullptr) {
        return;
    }
    std::vector<TCTreeNode*> matches;
    collectMatches(*this, root_, node->getData(), matches);
    for (TCTreeNode* m : matches) {
        removeNode(m);
    }
}

void TCTree::freeNodes(TCTreeNode* node)
{
    if (node == nullptr) {
        return;
    }
    std::vector<TCTreeNode*> matches;
    collectMatches(*this, root_, node->getData(), matches);
    // No match lies inside another, so deleting one leaves the remaining pointers valid.
    for (TCTreeNode* m : matches) {
        freeNode(m);
    }
}

// String trees with sorted children under a case rule shared by the whole tree.
#include <baselib/TCStringNode.h>

#include <baselib/TCSortedStringList.h>

// Keeps each node's children in a sorted string list and makes one case flag and one compare
// function hold for a whole subtree. The rule is stored in those lists. A node takes it from its
// owner when constructed or through setOwner, which passes it to adoptRule. adoptRule and
// setTestFunc walk down through children that are TCStringNode objects and skip other node types.
TCStringNode::TCStringNode(bool caseSensitive, const char* name)
    : TCNSStringNode(name, nullptr, new TCSortedStringList(0, 8, caseSensitive))
{
}

TCStringNode::TCStringNode(const char* name, TCStringNode* owner)
    : TCNSStringNode(name, owner, new TCSortedStringList(0, 8, owner != nullptr && owner->caseSensitive()))
{
    if (owner != nullptr) {
        sortedNodes()->setTestFunc(owner->getTestFunc(), false);
    }
}

TCSortedStringList* TCStringNode::sortedNodes() const
{
    return static_cast<TCSortedStringList*>(nodes());
}

bool TCStringNode::caseSensitive() const
{
    return sortedNodes()->getCaseSensitive();
}

TCollCompareFunc TCStringNode::getTestFunc() const
{
    return sortedNodes()->getTestFunc();
}

void TCStringNode::adoptRule(bool caseSensitive, TCollCompareFunc fn)
{
    TCSortedStringList* list = sortedNodes();
    list->setTestFunc(fn, false);
    // The compare function was set without a re-sort, so when the case flag stays the same the
    // list must be sorted explicitly.
    if (list->getCaseSensitive() != caseSensitive) {
        list->setCaseSensitive(caseSensitive);
    } else {
        list->sort(false);
    }
    for (int i = 0; i < nodesCount(); ++i) {
        if (auto* child = dynamic_cast<TCStringNode*>(at(i))) {
            child->adoptRule(caseSensitive, fn);
        }
    }
}

void TCStringNode::setOwner(TCNSStringNode* owner)
{
    TCNSStringNode::setOwner(owner);
    // A null owner or one of another node type fails the cast, and the node then keeps its own
    // rule.
    if (auto* sortedOwner = dynamic_cast<TCStringNode*>(owner)) {
        adoptRule(sortedOwner->caseSensitive(), sortedOwner->getTestFunc());
    }
}

TCNSStringNode* TCStringNode::newObject(const char* name) const
{
    auto* node = new TCStringNode(caseSensitive(), name);
    // The constructor used here takes only the case flag, so the compare function is copied
    // separately.
    node->sortedNodes()->setTestFunc(getTestFunc(), false);
    return node;
}

TCNSStringNode* TCStringNode::findNode(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    if (compare(name) == 0) {
        return const_cast<TCStringNode*>(this);
    }
    return findChild(name);
}

void TCStringNode::setCaseSensitive(bool caseSensitive)
{
    adoptRule(caseSensitive, getTestFunc());
}

void TCStringNode::setTestFunc(TCollCompareFunc fn, bool resort)
{
    TCSortedStringList* list = sortedNodes();
    list->setTestFunc(fn, resort);
    for (int i = 0; i < nodesCount(); ++i) {
        if (auto* child = dynamic_cast<TCStringNode*>(at(i))) {
            child->setTestFunc(fn, resort);
        }
    }
}

// Doubly linked list of nodes that each own a data block.
#include <baselib/TCList.h>

#include <cstdlib>
#include <cstring>
#include <new>

// Keeps a chain of nodes in which each node owns a malloc-family block of bytes and its size. The
// list owns its linked nodes: freeAll and deleteElement unlink a node and then pass it to
// freeElement, while removeElement only unlinks it and leaves it to the caller. Both ends and the
// count are updated together on each insert and removal.
TCListNode::TCListNode(int n)
{
    allocate(n > 0 ? static_cast<unsigned>(n) : 0);
}

TCListNode::TCListNode(const void* data, int n)
{
    setData(data, n);
}

TCListNode::TCListNode(const TCListNode* other)
{
    if (other != nullptr) {
        setData(other->data_, other->size_);
    }
}

TCListNode::~TCListNode()
{
    std::free(data_);
}

// Copies the argument, not this object; the data is copied but the links are not, and the caller
// owns the result.
TCListNode* TCListNode::duplicate(const TCListNode* node) const
{
    return new TCListNode(node);
}

void TCListNode::allocate(unsigned n)
{
    std::free(data_);
    // Cleared before the new allocation, so a throw leaves an empty node rather than a pointer to
    // freed memory.
    data_ = nullptr;
    size_ = 0;
    if (n == 0) {
        return;
    }
    data_ = std::calloc(n, 1);
    if (data_ == nullptr) {
        throw std::bad_alloc();
    }
    size_ = static_cast<int32_t>(n);
}

// The old block is freed before the copy, so `data` must not point into it. Null data with a
// positive n gives n zero bytes.
void TCListNode::setData(const void* data, int n)
{
    allocate(n > 0 ? static_cast<unsigned>(n) : 0);
    if (n > 0 && data != nullptr) {
        std::memcpy(data_, data, static_cast<size_t>(n));
    }
}

// Takes ownership without copying. The block must come from malloc or its relatives, because the
// node releases it with free.
void TCListNode::adoptData(void* data, int size)
{
    if (data != data_) {
        std::free(data_);
    }
    data_ = data;
    size_ = size;
}

TCList::~TCList()
{
    // This class's own freeAll: a derived override is gone by now.
    TCList::freeAll();
}

void TCList::freeElement(TCListNode* node)
{
    delete node;
}

void TCList::freeAll()
{
    while (first_ != nullptr) {
        TCListNode* node = first_;
        removeElement(node);
        freeElement(node);
    }
}

void TCList::insertAtHead(TCListNode* node)
{
    if (node == nullptr) {
        return;
    }
    node->prev_ = nullptr;
    node->next_ = first_;
    if (first_ != nullptr) {
        first_->prev_ = node;
    } else {
        last_ = node;
    }
    first_ = node;
    ++count_;
}

void TCList::insertAtTail(TCListNode* node)
{
    if (node == nullptr) {
        return;
    }
    node->next_ = nullptr;
    node->prev_ = last_;
    if (last_ != nullptr) {
        last_->next_ = node;
    } else {
        first_ = node;
    }
    last_ = node;
    ++count_;
}

// Checks in constant time that both neighbours, or the list's ends, point back at the node. A node
// with two neighbours is not compared with first_ or last_, so callers must not pass one from
// another list.
bool TCList::isLinkedHere(const TCListNode* node) const
{
    if (node == nullptr) {
        return false;
    }
    const bool headSide = node->prev_ != nullptr ? node->prev_->next_ == node : first_ == node;
    const bool tailSide = node->next_ != nullptr ? node->next_->prev_ == node : last_ == node;
    return headSide && tailSide;
}

void TCList::removeElement(TCListNode* node)
{
    if (!isLinkedHere(node)) {
        return;
    }
    if (node->prev_ != nullptr) {
        node->prev_->next_ = node->next_;
    } else {
        first_ = node->next_;
    }
    if (node->next_ != nullptr) {
        node->next_->prev_ = node->prev_;
    } else {
        last_ = node->prev_;
    }
    // With its links cleared, a node removed twice fails isLinkedHere the second time, and the
    // count drops only once.
    node->next_ = nullptr;
    node->prev_ = nullptr;
    --count_;
}

TCListNode* TCList::findElement(const TCListNode* node) const
{
    for (TCListNode* n = first_; n != nullptr; n = n->next_) {
        if (n == node) {
            return n;
        }
    }
    return nullptr;
}

void TCList::deleteElement(TCListNode* node)
{
    // Checked here as well because removeElement returns nothing, and a node it ignored must not
    // be freed.
    if (!isLinkedHere(node)) {
        return;
    }
    removeElement(node);
    freeElement(node);
}

TCListNode* TCList::at(int i) const
{
    if (i < 0) {
        return nullptr;
    }
    TCListNode* n = first_;
    // An index past the end gives null: at(2) on two nodes steps to the second, then to null.
    while (n != nullptr && i-- > 0) {
        n = n->next_;
    }
    return n;
}

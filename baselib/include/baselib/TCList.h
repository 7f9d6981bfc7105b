// Doubly linked list of nodes that each own a data block.
#pragma once

#include <baselib/export.h>

#include <cstdint>

/// A list node owning a data block of `size` bytes. Data blocks come from the C heap (malloc)
/// and are released with free.
class BASELIB_API TCListNode
{
public:
    TCListNode() = default;
    /// A zero-filled block of n bytes.
    explicit TCListNode(int n);
    /// A copy of n bytes of data.
    TCListNode(const void* data, int n);
    /// A copy of other's data.
    explicit TCListNode(const TCListNode* other);
    /// Frees the data block.
    virtual ~TCListNode();
    TCListNode(const TCListNode&) = delete;
    TCListNode& operator=(const TCListNode&) = delete;

    /// A new node (caller owns) with a copy of node's data.
    virtual TCListNode* duplicate(const TCListNode* node) const;
    /// Releases the current block and allocates a zero-filled block of n bytes.
    virtual void allocate(unsigned n);
    /// allocate(n), then copies n bytes of data.
    void setData(const void* data, int n);

    void* getData() const { return data_; }
    int getSize() const { return size_; }
    TCListNode* getNext() const { return next_; }
    TCListNode* getPrev() const { return prev_; }

protected:
    /// Takes a block the caller allocated with malloc; the size stays as given.
    void adoptData(void* data, int size);

private:
    friend class TCList;

    void* data_ = nullptr;
    int32_t size_ = 0;
    TCListNode* next_ = nullptr;
    TCListNode* prev_ = nullptr;
};

/// Owns the nodes linked into it; a node unlinked with removeElement belongs to the caller.
/// Not locked.
class BASELIB_API TCList
{
public:
    TCList() = default;
    /// Runs freeAll.
    virtual ~TCList();
    TCList(const TCList&) = delete;
    TCList& operator=(const TCList&) = delete;

    /// Destroys a node (its virtual destructor).
    virtual void freeElement(TCListNode* node);
    /// Unlinks and destroys every node.
    virtual void freeAll();
    virtual int getCount() const { return count_; }

    /// Links a node that is in no list at the head / the tail.
    void insertAtHead(TCListNode* node);
    void insertAtTail(TCListNode* node);
    /// Unlinks a node of this list without freeing it; a node that is not linked here is left alone.
    void removeElement(TCListNode* node);
    /// The node when it is in this list, else null.
    TCListNode* findElement(const TCListNode* node) const;
    /// Unlinks and destroys a node of this list.
    void deleteElement(TCListNode* node);
    /// The i-th node from the first; null when i is outside the list.
    TCListNode* at(int i) const;
    TCListNode* getFirst() const { return first_; }
    TCListNode* getLast() const { return last_; }

private:
    bool isLinkedHere(const TCListNode* node) const;

    TCListNode* first_ = nullptr;
    TCListNode* last_ = nullptr;
    int32_t count_ = 0;
};

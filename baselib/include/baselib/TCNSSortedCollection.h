// Pointer collection kept in the order of a compare function over item keys, searched by halving.
#pragma once

#include <baselib/TCNSCollection.h>
#include <baselib/export.h>

/// Compares two keys: negative, 0 or positive as keyA sorts before, equal to or after keyB; value
/// is the collection's compare value.
using TCollCompareFunc = int (*)(void* keyA, void* keyB, int value);

class TCNSSortedCollection;
/// Comparator of `sort`: a and b point to two item pointers of the collection.
using TCollSortFunc = int (*)(const void* collection, const void* a, const void* b);

/// The default comparator of `sort`: compare(keyOf(first), keyOf(second)), negated when the
/// collection sorts descending.
BASELIB_API int basicCollSortFunc(const void* collection, const void* a, const void* b);

/// Sorted pointer collection. Without duplicates it keeps one item per key: inserting another
/// object with an equal key releases the older one. With duplicates, equal keys sit side by side
/// and a new one goes before the first equal.
class BASELIB_API TCNSSortedCollection : public TCNSCollection
{
public:
    TCNSSortedCollection(int limit, int delta, TCollCompareFunc fn);

    int indexOf(void* item) override;
    int insert(void* item) override;
    /// Binary search: true when an item with an equal key exists; index receives the position of
    /// that item (duplicates off) or the first item whose key is not below key (duplicates on),
    /// which is also the insertion point when nothing is found.
    virtual bool search(void* key, int& index);
    /// The item's key: the item itself here; derived classes return a pointer to their key.
    virtual void* keyOf(void* item);
    /// The compare function over two keys with the compare value; 0 without a function.
    virtual int compare(void* keyA, void* keyB);

    /// Index of an item with an equal key, -1 when none.
    int find(void* key);
    /// The binary search over the items after index (to walk equal keys with duplicates on).
    bool searchNext(void* key, int& index);
    /// Sorts the items in place with fn (basicCollSortFunc when null); afterwards the order may no
    /// longer be the search order, so this is for presenting the items.
    void sort(bool descending, TCollSortFunc fn = nullptr);

    TCollCompareFunc getTestFunc() const { return testFunc_; }
    void setTestFunc(TCollCompareFunc fn) { testFunc_ = fn; }
    bool getSortDescend() const { return sortDescend_; }
    int getCompareValue() const { return compareValue_; }
    void setCompareValue(int value) { compareValue_ = value; }
    bool getDuplicates() const { return duplicates_ != 0; }
    void setDuplicates(bool on) { duplicates_ = on ? 1 : 0; }

private:
    bool searchFrom(int lo, void* key, int& index);

    int32_t compareValue_ = -1;
    int32_t duplicates_ = 0;
    TCollCompareFunc testFunc_ = nullptr;
    bool sortDescend_ = false;
};

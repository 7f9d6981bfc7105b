// Pointer collection kept in key order and searched by halving.
#include <baselib/TCNSSortedCollection.h>

#include <baselib/qsort.h>

#include "collection_impl.h"

// Keeps item pointers in the order of a compare function, so that lookups halve the range instead
// of scanning it. Both searching and sorting go through keyOf and compare, which passes
// compareValue_ on to the function. An insertion first searches for its place, and when duplicates
// are off it replaces an equal item. Changing the function or the compare value calls for a new
// sort before the next search.
TCNSSortedCollection::TCNSSortedCollection(int limit, int delta, TCollCompareFunc fn)
    : TCNSCollection(limit, delta), testFunc_(fn)
{
}

int TCNSSortedCollection::compare(void* keyA, void* keyB)
{
    return testFunc_ != nullptr ? testFunc_(keyA, keyB, compareValue_) : 0;
}

void* TCNSSortedCollection::keyOf(void* item)
{
    return item;
}

// The index is filled in even when nothing matches, and insert uses it then as the place for the
// new item.
bool TCNSSortedCollection::searchFrom(int lo, void* key, int& index)
{
    void** const it = items();
    return kvo::coll::sortedSearch(
        lo, getCount(), duplicates_ != 0, [&](int i) { return compare(keyOf(it[i]), key); }, index);
}

bool TCNSSortedCollection::search(void* key, int& index)
{
    return searchFrom(0, key, index);
}

bool TCNSSortedCollection::searchNext(void* key, int& index)
{
    return searchFrom(index + 1, key, index);
}

int TCNSSortedCollection::find(void* key)
{
    int index = 0;
    return search(key, index) ? index : -1;
}

int TCNSSortedCollection::indexOf(void* item)
{
    int index = 0;
    if (!search(keyOf(item), index)) {
        return -1;
    }
    if (duplicates_ == 0) {
        return index;
    }
    // The search gives an item with an equal key, not necessarily this one, so the pointers are
    // compared from there on.
    void** const it = items();
    for (int i = index; i < getCount(); ++i) {
        if (it[i] == item) {
            return i;
        }
    }
    return -1;
}

int TCNSSortedCollection::insert(void* item)
{
    void* const key = keyOf(item);
    int index = 0;
    if (search(key, index) && duplicates_ == 0) {
        void* const existing = items()[index];
        if (existing == item) {
            return index;
        }
        // Take the older item out before releasing it: its release may look at the collection.
        atRemove(index);
        freeItem(existing);
        // The release may have changed the collection, so the earlier index can no longer be
        // relied on.
        search(key, index);
    }
    atInsert(index, item);
    return index;
}

int basicCollSortFunc(const void* collection, const void* a, const void* b)
{
    // The collection is handed through qSort's context, which is not const.
    auto* coll = static_cast<TCNSSortedCollection*>(const_cast<void*>(collection));
    void* const first = *static_cast<void* const*>(a);
    void* const second = *static_cast<void* const*>(b);
    return kvo::coll::inSortOrder(coll->compare(coll->keyOf(first), coll->keyOf(second)),
                                  coll->getSortDescend());
}

void TCNSSortedCollection::sort(bool descending, TCollSortFunc fn)
{
    // Set before sorting, because basicCollSortFunc reads the direction back from the collection
    // during the sort.
    sortDescend_ = descending;
    kvo::coll::SortContext ctx{this, fn != nullptr ? fn : basicCollSortFunc};
    qSort(items(), static_cast<unsigned>(getCount()), sizeof(void*), kvo::coll::sortAdapter, &ctx);
}

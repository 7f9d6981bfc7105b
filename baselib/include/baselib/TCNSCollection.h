// Growable array of item pointers with optional ownership of the items; the base of the sorted
// collection, the typed collections, the string lists and the message registry.
#pragma once

#include <baselib/TCArraysLimitException.h>
#include <baselib/export.h>

#include <cstdint>

class TCNSCollection;

/// Free callback: receives an item about to be released and returns the pointer that is then
/// deleted, or null to keep the item alive.
using TFreeItemFunc = void* (*)(void* item);
/// Create callback: makes a new item for `newItem`.
using TCreateItemFunc = void* (*)(TCNSCollection* collection);
/// Test for `firstThat`/`lastThat`: an item matches when it returns exactly 1.
using TCollTestFunc = int (*)(void* item, void* user);
/// Action for `forEach`.
using TCollActionFunc = void (*)(void* item, void* user);

/// A free callback that keeps every item alive (returns null), for collections that never own.
BASELIB_API void* defNoFreeItemFunc(void* item);

/// Array of item pointers. Index errors throw TCArraysLimitException(count, index) and leave the
/// collection unchanged. The reported limit grows by the delta whenever an insertion finds the
/// array full, as callers expect; the real storage behind it grows geometrically so long runs of
/// insertions stay linear. Not locked: one thread at a time.
class BASELIB_API TCNSCollection
{
public:
    /// Largest limit a collection accepts.
    static constexpr int kMaxLimit = 0x3FFFFFFB;

    /// Limit 8, delta 16, owns its items, no callbacks.
    TCNSCollection();
    TCNSCollection(int limit, int delta);
    /// Releases the remaining items through this class's own freeItem (when owning) and the array.
    virtual ~TCNSCollection();

    TCNSCollection(const TCNSCollection&) = delete;
    TCNSCollection& operator=(const TCNSCollection&) = delete;

    /// Runs the free callback (when set) and deletes the pointer it returns with the plain heap
    /// delete; no destructor runs.
    virtual void freeItem(void* item);
    /// Owning: freeAll, else removeAll; then releases the array (limit 0).
    virtual void shutDown();
    /// Index of this very pointer, -1 when absent.
    virtual int indexOf(void* item);
    /// Appends; returns the new index.
    virtual int insert(void* item);
    /// Sets the limit: raised to the count, cut to kMaxLimit.
    virtual void setLimit(int n);
    /// The create callback's item, or null without one.
    virtual void* newItem();

    /// Makes an item with the virtual newItem and, when not null, inserts it with the virtual
    /// insert; returns the item.
    virtual void* add();
    /// Item i; when i is at or beyond the count, first adds items with the virtual add until it
    /// exists (throws when `add` yields none).
    virtual void* getItem(int i);

    void* at(int i) const;
    /// Stores item at i without freeing the old one; returns item.
    void* atPut(int i, void* item);
    /// Stores item at i and releases the old one with freeItem.
    void* atReplace(int i, void* item);
    /// Inserts at 0 <= i <= count; returns item.
    void* atInsert(int i, void* item);
    /// Removes item i without freeing it.
    void atRemove(int i);
    /// Releases item i with freeItem and removes it (unless its release already did).
    void atFree(int i);
    /// Removes the item found by indexOf without freeing it; its index, -1 when absent.
    int remove(void* item);
    /// remove(item), then freeItem(item) even when it was not in the collection.
    void free(void* item);
    /// Forgets every item without freeing.
    void removeAll();
    /// Releases every item with freeItem; items that remove themselves are visited once.
    void freeAll();
    /// Moves every item of other here (with the virtual insert) and empties other.
    void insertFrom(TCNSCollection* other);
    /// Removes the null pointers, keeping the order of the others.
    void pack();
    void* firstThat(TCollTestFunc test, void* user) const;
    void* lastThat(TCollTestFunc test, void* user) const;
    /// Calls fn for every item in order; returns the count.
    int forEach(TCollActionFunc fn, void* user) const;

    int getCount() const { return count_; }
    int getLimit() const { return limit_; }
    int getDelta() const { return delta_; }
    bool getOwnsItems() const { return ownsItems_; }
    void setOwnsItems(bool owns) { ownsItems_ = owns; }
    void setOnFreeItem(TFreeItemFunc fn) { onFree_ = fn; }
    TFreeItemFunc getOnFreeItem() const { return onFree_; }
    void setOnCreateItem(TCreateItemFunc fn) { onCreate_ = fn; }
    TCreateItemFunc getOnCreateItem() const { return onCreate_; }

protected:
    /// The item array; valid for getCount() entries.
    void** items() const { return items_; }
    /// Moves the item slots (capacity in/out: the slots held) to room for slots pointers and
    /// returns the block: growing takes at least that many (capacity receives the room taken),
    /// shrinking exactly that many, and 0 frees the block and returns null; the items held stay.
    /// The general heap here. A derived collection that keeps its slots elsewhere frees them in
    /// its own destructor (through shutDown), as this class's destructor frees them with this
    /// version. Throws std::bad_alloc when room cannot be had, changing nothing.
    virtual void** resizeSlots(void** block, int& capacity, int slots);

private:
    void reserveSlots(int n);

    TFreeItemFunc onFree_ = nullptr;
    TCreateItemFunc onCreate_ = nullptr;
    bool ownsItems_ = true;
    void** items_ = nullptr;
    int32_t count_ = 0;
    int32_t limit_ = 0;
    int32_t delta_ = 0;
    int32_t capacity_ = 0; // real slots allocated: none until the first insertion, then >= limit_
};

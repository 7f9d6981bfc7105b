// Growable array of item pointers with optional ownership of the items.
#include <baselib/TCNSCollection.h>

#include "collection_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

void* defNoFreeItemFunc(void*)
{
    return nullptr;
}

TCNSCollection::TCNSCollection() : TCNSCollection(8, 16) {}

TCNSCollection::TCNSCollection(int limit, int delta) : delta_(delta)
{
    // Only the reported limit is set: the slots are taken at the first insertion, so the many
    // collections that stay empty (lists of leaf elements, say) never touch the heap for them.
    limit_ = std::clamp(limit, 0, kMaxLimit);
}

TCNSCollection::~TCNSCollection()
{
    TCNSCollection::shutDown();
}

void TCNSCollection::freeItem(void* item)
{
    if (onFree_ != nullptr) {
        item = onFree_(item);
    }
    if (item != nullptr) {
        ::operator delete(item);
    }
}

void TCNSCollection::shutDown()
{
    if (ownsItems_) {
        freeAll();
    } else {
        removeAll();
    }
    setLimit(0);
}

int TCNSCollection::indexOf(void* item)
{
    for (int i = 0; i < count_; ++i) {
        if (items_[i] == item) {
            return i;
        }
    }
    return -1;
}

int TCNSCollection::insert(void* item)
{
    const int i = count_;
    atInsert(i, item);
    return i;
}

// Real storage for at least n slots.
void TCNSCollection::reserveSlots(int n)
{
    if (n <= capacity_) {
        return;
    }
    items_ = resizeSlots(items_, capacity_, n);
}

void** TCNSCollection::resizeSlots(void** block, int& capacity, int slots)
{
    if (slots > capacity) {
        return static_cast<void**>(kvo::coll::growBlock(block, capacity, slots, sizeof(void*), kMaxLimit));
    }
    return static_cast<void**>(kvo::coll::shrinkBlock(block, capacity, slots, sizeof(void*)));
}

void TCNSCollection::setLimit(int n)
{
    n = std::clamp(n, count_, kMaxLimit);
    if (n == limit_) {
        return;
    }
    if (n > capacity_) {
        reserveSlots(n);
    } else if (n < limit_ && (n < capacity_ || n == 0)) {
        items_ = resizeSlots(items_, capacity_, n);
    }
    limit_ = n;
}

void* TCNSCollection::newItem()
{
    return onCreate_ != nullptr ? onCreate_(this) : nullptr;
}

void* TCNSCollection::add()
{
    void* item = newItem();
    if (item != nullptr) {
        insert(item);
    }
    return item;
}

void* TCNSCollection::getItem(int i)
{
    while (i >= count_) {
        if (add() == nullptr) {
            elAccessError(count_, i);
        }
    }
    return at(i);
}

void* TCNSCollection::at(int i) const
{
    if (i < 0 || i >= count_) {
        elAccessError(count_, i);
    }
    return items_[i];
}

void* TCNSCollection::atPut(int i, void* item)
{
    if (i < 0 || i >= count_) {
        elAccessError(count_, i);
    }
    items_[i] = item;
    return item;
}

void* TCNSCollection::atReplace(int i, void* item)
{
    if (i < 0 || i >= count_) {
        elAccessError(count_, i);
    }
    void* old = items_[i];
    // Store first: releasing the old item may run code that looks at the collection.
    items_[i] = item;
    if (old != item) {
        freeItem(old);
    }
    return item;
}

void* TCNSCollection::atInsert(int i, void* item)
{
    if (i < 0 || i > count_) {
        elAccessError(count_, i);
    }
    if (count_ == limit_) {
        // A delta of 0 or below would never make room; grow by one slot then.
        setLimit(count_ + std::max(delta_, 1));
        if (count_ == limit_) {
            elAccessError(count_, i);
        }
    }
    if (count_ == capacity_) {
        // The slots behind a limit set at construction are taken now.
        reserveSlots(limit_);
    }
    if (i < count_) {
        std::memmove(items_ + i + 1, items_ + i, sizeof(void*) * static_cast<size_t>(count_ - i));
    }
    items_[i] = item;
    ++count_;
    return item;
}

void TCNSCollection::atRemove(int i)
{
    if (i < 0 || i >= count_) {
        elAccessError(count_, i);
    }
    --count_;
    if (i < count_) {
        std::memmove(items_ + i, items_ + i + 1, sizeof(void*) * static_cast<size_t>(count_ - i));
    }
}

void TCNSCollection::atFree(int i)
{
    void* item = at(i);
    freeItem(item);
    // Releasing may have removed the item already (items that leave their owner on destruction).
    if (i < count_ && items_[i] == item) {
        atRemove(i);
        return;
    }
    for (int k = 0; k < count_; ++k) {
        if (items_[k] == item) {
            atRemove(k);
            return;
        }
    }
}

int TCNSCollection::remove(void* item)
{
    const int i = indexOf(item);
    if (i >= 0) {
        atRemove(i);
    }
    return i;
}

void TCNSCollection::free(void* item)
{
    remove(item);
    freeItem(item);
}

void TCNSCollection::removeAll()
{
    count_ = 0;
}

void TCNSCollection::freeAll()
{
    // Large owned trees are freed long after they were built, from memory no longer in the
    // cache: the first lines of the items a few places ahead are fetched while this one is
    // destroyed, so their fetches overlap instead of each waiting for the last (a prefetch
    // never faults, whatever the item's size).
    constexpr int kAhead = 4;
    const auto fetch = [this](int at) {
        const auto item = reinterpret_cast<std::uintptr_t>(items_[at]);
        for (std::uintptr_t line = 0; line < 192; line += 64) {
            __builtin_prefetch(reinterpret_cast<const void*>(item + line));
        }
    };
    for (int k = 1; k < kAhead && k < count_; ++k) {
        fetch(k);
    }
    int i = 0;
    while (i < count_) {
        const int before = count_;
        if (i + kAhead < count_) {
            fetch(i + kAhead);
        }
        freeItem(items_[i]);
        if (count_ >= before) {
            ++i;
        }
    }
    count_ = 0;
}

void TCNSCollection::insertFrom(TCNSCollection* other)
{
    if (other == nullptr || other == this) {
        return;
    }
    for (int i = 0; i < other->count_; ++i) {
        insert(other->items_[i]);
    }
    other->removeAll();
}

void TCNSCollection::pack()
{
    int out = 0;
    for (int i = 0; i < count_; ++i) {
        if (items_[i] != nullptr) {
            items_[out++] = items_[i];
        }
    }
    count_ = out;
}

void* TCNSCollection::firstThat(TCollTestFunc test, void* user) const
{
    for (int i = 0; i < count_; ++i) {
        if (test(items_[i], user) == 1) {
            return items_[i];
        }
    }
    return nullptr;
}

void* TCNSCollection::lastThat(TCollTestFunc test, void* user) const
{
    for (int i = count_ - 1; i >= 0; --i) {
        if (test(items_[i], user) == 1) {
            return items_[i];
        }
    }
    return nullptr;
}

int TCNSCollection::forEach(TCollActionFunc fn, void* user) const
{
    for (int i = 0; i < count_; ++i) {
        fn(items_[i], user);
    }
    return count_;
}

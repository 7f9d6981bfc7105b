// Growth and halving search shared by the pointer collections and the vectors of items held by value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kvo::coll {

/// Real room to take for at least `needed` slots when `capacity` are held: at least double, so a
/// run of insertions that raises the limit by a small delta each time copies the block only a
/// logarithmic number of times; never more than maxLimit.
inline int grownCapacity(int capacity, int needed, int maxLimit)
{
    const int64_t doubled = int64_t{capacity} * 2;
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(needed, doubled), maxLimit));
}

/// Moves block (slots of slotSize bytes, capacity of them) to room for at least n slots, taken by
/// grownCapacity; capacity receives the new room and the block is returned. Throws std::bad_alloc
/// when memory cannot be had, leaving block and capacity as they were.
inline void* growBlock(void* block, int& capacity, int n, std::size_t slotSize, int maxLimit)
{
    const int newCap = grownCapacity(capacity, n, maxLimit);
    void* p = std::realloc(block, static_cast<std::size_t>(newCap) * slotSize);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    capacity = newCap;
    return p;
}

/// Cuts block to n slots of slotSize bytes, freeing it when n is 0: an explicit cut gives memory
/// back. When the allocator cannot move the block the larger one is kept. Returns the block.
inline void* shrinkBlock(void* block, int& capacity, int n, std::size_t slotSize)
{
    if (n == 0) {
        std::free(block);
        capacity = 0;
        return nullptr;
    }
    void* p = std::realloc(block, static_cast<std::size_t>(n) * slotSize);
    if (p == nullptr) {
        return block;
    }
    capacity = n;
    return p;
}

/// Halving search over the items [lo, count) kept in key order. compareAt(i) compares the key of
/// item i with the key sought (<0, 0, >0). index receives where the key is, or where it would be
/// inserted; with duplicates allowed it is the first of the equal items. Returns whether found.
template <typename CompareAt>
bool sortedSearch(int lo, int count, bool duplicates, CompareAt compareAt, int& index)
{
    bool found = false;
    int hi = count - 1;
    while (hi >= lo) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compareAt(mid);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (!duplicates) {
                    lo = mid;
                }
            }
        }
    }
    index = lo;
    return found;
}

/// A comparison result in the order asked for: descending flips it.
inline int inSortOrder(int c, bool descending)
{
    if (!descending) {
        return c;
    }
    return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

/// What qSort hands back to a collection's sort: the collection and the sort function given by
/// its caller, which takes the collection first.
struct SortContext
{
    void* owner;
    int (*fn)(const void* owner, const void* a, const void* b);
};

/// qSort's comparison for a SortContext.
inline int sortAdapter(void* context, void* a, void* b)
{
    const auto* ctx = static_cast<const SortContext*>(context);
    return ctx->fn(ctx->owner, a, b);
}

} // namespace kvo::coll

// Growable arrays of fixed-size items held by value, plain and sorted with set operations.
#include <baselib/TCVector.h>

#include <baselib/TCNSCollection.h>
#include <baselib/qsort.h>

#include "collection_impl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The pointer collections' bound: keeps limit × item size arithmetic far from overflow for the
// item sizes in use.
constexpr int kMaxVectorLimit = TCNSCollection::kMaxLimit;

} // namespace

TCVector::TCVector(int itemSize, int limit, int delta) : delta_(delta), itemSize_(itemSize)
{
    setLimit(limit);
}

TCVector::TCVector(const TCVector& other) : delta_(other.delta_), itemSize_(other.itemSize_)
{
    setLimit(other.limit_);
    if (other.count_ > 0) {
        std::memcpy(items_, other.items_, static_cast<size_t>(other.count_) * itemSize_);
    }
    count_ = other.count_;
}

TCVector::~TCVector()
{
    std::free(items_);
}

TCVector& TCVector::operator=(const TCVector& other)
{
    if (this == &other || itemSize_ != other.itemSize_) {
        return *this;
    }
    // setLimit does not cut below count_, so the old items are dropped first: with 10 items here
    // and a limit of 4 in other, the limit would otherwise stop at 10.
    count_ = 0;
    delta_ = other.delta_;
    setLimit(other.limit_);
    if (other.count_ > 0) {
        std::memcpy(items_, other.items_, static_cast<size_t>(other.count_) * itemSize_);
    }
    count_ = other.count_;
    return *this;
}

void TCVector::shutDown()
{
    removeAll();
    setLimit(0);
}

// Real room for at least n items, doubling; new room is zero-filled.
void TCVector::reserveItems(int n)
{
    if (n <= capacity_) {
        return;
    }
    const size_t slotSize = static_cast<size_t>(std::max(itemSize_, 1));
    // Taken before growBlock, which overwrites capacity_. With 4-byte items, a capacity of 8 and n
    // = 9, the block grows to 16 slots and bytes 32 to 63 are cleared.
    const size_t used = static_cast<size_t>(capacity_) * slotSize;
    items_ = static_cast<uint8_t*>(kvo::coll::growBlock(items_, capacity_, n, slotSize, kMaxVectorLimit));
    std::memset(items_ + used, 0, static_cast<size_t>(capacity_) * slotSize - used);
}

void TCVector::setLimit(int n)
{
    // A vector made with an item size of 0 or below has no room to give: it stays empty and every
    // insertion is refused with the range exception.
    n = itemSize_ > 0 ? std::clamp(n, count_, kMaxVectorLimit) : 0;
    if (n == limit_) {
        return;
    }
    // capacity_ is the room really held and limit_ the bound shown to callers, so raising the
    // limit within capacity_ allocates nothing.
    if (n > capacity_) {
        reserveItems(n);
    } else if (n < limit_) {
        items_ = static_cast<uint8_t*>(
            kvo::coll::shrinkBlock(items_, capacity_, n, static_cast<size_t>(std::max(itemSize_, 1))));
    }
    // Slots beyond the count read as zero after a change of limit.
    if (n > count_) {
        std::memset(items_ + static_cast<size_t>(count_) * itemSize_, 0,
                    static_cast<size_t>(n - count_) * itemSize_);
    }
    limit_ = n;
}

void* TCVector::at(int i) const
{
    if (i < 0 || i >= count_) {
        elAccessError(count_, i);
    }
    return getItem(i);
}

// Index count_ appends. A null item opens the slot without filling it, so its old bytes remain
// until the caller writes through the returned pointer, which holds until the block next moves.
void* TCVector::atInsert(int i, const void* item)
{
    if (i < 0 || i > count_) {
        elAccessError(count_, i);
    }
    // An item taken from this very vector would move (or be freed) when the block grows.
    std::vector<uint8_t> own;
    const auto* src = static_cast<const uint8_t*>(item);
    if (src != nullptr && items_ != nullptr && src >= items_ &&
        src < items_ + static_cast<size_t>(capacity_) * itemSize_) {
        own.assign(src, src + itemSize_);
        item = own.data();
    }
    if (count_ == limit_) {
        // A delta of 0 or below still grows by one slot. If the limit does not move, the upper
        // bound is reached or the item size gives no room, and the insertion is refused.
        setLimit(count_ + std::max(delta_, 1));
        if (count_ == limit_) {
            elAccessError(count_, i);
        }
    }
    uint8_t* slot = items_ + static_cast<size_t>(i) * itemSize_;
    if (i < count_) {
        std::memmove(slot + itemSize_, slot, static_cast<size_t>(count_ - i) * itemSize_);
    }
    if (item != nullptr) {
        std::memmove(slot, item, static_cast<size_t>(itemSize_));
    }
    ++count_;
    return slot;
}

int TCVector::insert(void* item)
{
    const int i = count_;
    atInsert(i, item);
    return i;
}

void* TCVector::atPut(int i, const void* item)
{
    if (i < 0 || i >= limit_) {
        elAccessError(limit_, i);
    }
    uint8_t* slot = items_ + static_cast<size_t>(i) * itemSize_;
    if (item != nullptr) {
        std::memmove(slot, item, static_cast<size_t>(itemSize_));
    }
    // Any slot below the limit may be written, and the count stretches to cover it: with 2 items,
    // a put at index 5 makes 6, and slots 2 to 4 become items with the bytes they hold.
    if (i >= count_) {
        count_ = i + 1;
    }
    return slot;
}

void TCVector::atRemove(int i)
{
    if (i < 0 || i >= count_) {
        return;
    }
    // Lowered first, so count_ - i is the number of items behind the gap: removing index 1 of 5
    // moves 3 items.
    --count_;
    uint8_t* slot = items_ + static_cast<size_t>(i) * itemSize_;
    if (i < count_) {
        std::memmove(slot, slot + itemSize_, static_cast<size_t>(count_ - i) * itemSize_);
    }
}

// Turns the address of an item in the block into its index and raises the range error for other
// addresses. With 8-byte items, offset 24 gives index 3, while offset 20 falls inside an item and
// is refused.
int TCVector::indexOf(void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    if (itemSize_ > 0 && items_ != nullptr && b >= items_) {
        const size_t offset = static_cast<size_t>(b - items_);
        if (offset % itemSize_ == 0 && offset / itemSize_ < static_cast<size_t>(count_)) {
            return static_cast<int>(offset / itemSize_);
        }
    }
    elAccessError(count_, count_);
}

void TCVector::remove(void* p)
{
    atRemove(indexOf(p));
}

void TCVector::setCount(int n)
{
    if (n < 0) {
        n = 0;
    }
    if (n > limit_) {
        setLimit(n);
    }
    count_ = std::min(n, limit_);
}

TCSortedVector::TCSortedVector(int itemSize, int limit, int delta, TVectCompareFunc fn)
    : TCVector(itemSize, limit, delta), testFunc_(fn)
{
}

TCSortedVector::TCSortedVector(const TCSortedVector& other)
    : TCVector(other), compareValue_(other.compareValue_), duplicates_(other.duplicates_),
      testFunc_(other.testFunc_), sortDescend_(other.sortDescend_)
{
}

TCSortedVector& TCSortedVector::operator=(const TCSortedVector& other)
{
    TCVector::operator=(other);
    compareValue_ = other.compareValue_;
    duplicates_ = other.duplicates_;
    testFunc_ = other.testFunc_;
    sortDescend_ = other.sortDescend_;
    return *this;
}

void* TCSortedVector::keyOf(void* item)
{
    return item;
}

// Without a test function all keys count as equal.
int TCSortedVector::compare(void* keyA, void* keyB)
{
    return testFunc_ != nullptr ? testFunc_(keyA, keyB, compareValue_) : 0;
}

// Needs the items from lo on to stand in the order compare gives. With keys 10, 20, 20, 30 and
// duplicates allowed, 20 gives index 1, the first of its run; 25 is not found and gives index 3,
// where it would go.
bool TCSortedVector::searchFrom(int lo, void* key, int& index)
{
    return kvo::coll::sortedSearch(
        lo, count_, duplicates_ != 0, [&](int i) { return compare(keyOf(getItem(i)), key); }, index);
}

bool TCSortedVector::search(void* key, int& index)
{
    return searchFrom(0, key, index);
}

// index is both input and output: the search resumes one past it, so with duplicates allowed
// repeated calls step through a run of equal keys until false comes back.
bool TCSortedVector::searchNext(void* key, int& index)
{
    return searchFrom(index + 1, key, index);
}

// With duplicates refused, an equal key leaves the vector unchanged and the index of the present
// item is returned; otherwise the new item goes in front of its equals.
int TCSortedVector::insert(void* item)
{
    int index = 0;
    if (search(keyOf(item), index) && duplicates_ == 0) {
        return index;
    }
    atInsert(index, item);
    return index;
}

int TCSortedVector::put(void* item)
{
    int index = 0;
    // Only the position matters here, so an equal key is inserted whatever duplicates_ says.
    search(keyOf(item), index);
    atInsert(index, item);
    return index;
}

int TCSortedVector::indexOf(void* item)
{
    int index = 0;
    if (!search(keyOf(item), index)) {
        return -1;
    }
    if (duplicates_ == 0) {
        return index;
    }
    // Equal keys cannot tell items apart, so slot addresses are compared, starting from the first
    // of the run.
    for (int i = index; i < count_; ++i) {
        if (getItem(i) == item) {
            return i;
        }
    }
    return -1;
}

// The items are not re-sorted, so a function with another order calls for a sort before the next
// search or insertion.
void TCSortedVector::setTestFunc(TVectCompareFunc fn)
{
    testFunc_ = fn;
    compareValue_ = -1;
}

int basicVectorSortFunc(const void* vector, const void* a, const void* b)
{
    auto* v = static_cast<TCSortedVector*>(const_cast<void*>(vector));
    return kvo::coll::inSortOrder(v->compare(v->keyOf(const_cast<void*>(a)), v->keyOf(const_cast<void*>(b))),
                                  v->getSortDescend());
}

void TCSortedVector::sort(bool descending, TVectSortFunc fn)
{
    sortDescend_ = descending;
    kvo::coll::SortContext ctx{this, fn != nullptr ? fn : basicVectorSortFunc};
    // A negative item size becomes 0, which makes qSort return at once instead of seeing a huge
    // unsigned width.
    qSort(items_, static_cast<unsigned>(count_), static_cast<unsigned>(std::max(itemSize_, 0)),
          kvo::coll::sortAdapter, &ctx);
}

// Whether other holds an item with the key of this vector's item i.
bool TCSortedVector::has(const TCSortedVector& other, int i)
{
    int index = 0;
    // The key is made by this vector but compared by other's rule, so both must agree on keys and
    // order.
    return const_cast<TCSortedVector&>(other).search(keyOf(getItem(i)), index);
}

TCSortedVector TCSortedVector::operator|(const TCSortedVector& other) const
{
    TCSortedVector result(*this);
    result |= other;
    return result;
}

TCSortedVector& TCSortedVector::operator|=(const TCSortedVector& other)
{
    if (&other == this) {
        return *this;
    }
    auto& src = const_cast<TCSortedVector&>(other);
    for (int i = 0; i < src.count_; ++i) {
        int index = 0;
        if (!search(src.keyOf(src.getItem(i)), index)) {
            atInsert(index, src.getItem(i));
        }
    }
    return *this;
}

TCSortedVector TCSortedVector::operator&(const TCSortedVector& other) const
{
    TCSortedVector result(*this);
    // The copy serves to carry over the item size, test function and duplicates rule; the items
    // then come from other, whereas &= keeps this vector's own.
    result.removeAll();
    auto& self = const_cast<TCSortedVector&>(*this);
    auto& src = const_cast<TCSortedVector&>(other);
    for (int i = 0; i < src.count_; ++i) {
        if (src.has(self, i)) {
            result.insert(src.getItem(i));
        }
    }
    return result;
}

TCSortedVector& TCSortedVector::operator&=(const TCSortedVector& other)
{
    int out = 0;
    for (int i = 0; i < count_; ++i) {
        if (has(other, i)) {
            // out never passes i, so kept items slide down over dropped ones: keeping 2 and 4 of
            // {1, 2, 3, 4} moves slot 1 to 0 and slot 3 to 1.
            if (out != i) {
                std::memmove(getItem(out), getItem(i), static_cast<size_t>(itemSize_));
            }
            ++out;
        }
    }
    count_ = out;
    return *this;
}

TCSortedVector TCSortedVector::operator^(const TCSortedVector& other) const
{
    TCSortedVector result(*this);
    result ^= other;
    return result;
}

// Drops the items whose keys are in other and adds none from it: {1, 2, 3} with {2, 5} leaves {1,
// 3}.
TCSortedVector& TCSortedVector::operator^=(const TCSortedVector& other)
{
    if (&other == this) {
        removeAll();
        return *this;
    }
    int out = 0;
    for (int i = 0; i < count_; ++i) {
        if (!has(other, i)) {
            if (out != i) {
                std::memmove(getItem(out), getItem(i), static_cast<size_t>(itemSize_));
            }
            ++out;
        }
    }
    count_ = out;
    return *this;
}

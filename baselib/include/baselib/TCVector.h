// Growable arrays of fixed-size items held by value, plain and sorted with set operations.
#pragma once

#include <baselib/TCArraysLimitException.h>
#include <baselib/export.h>

#include <cstdint>

/// Items are plain bytes: no constructor or destructor runs for them. Index errors throw
/// TCArraysLimitException. The reported limit follows the delta; the block behind it grows
/// geometrically. Slots between the count and the limit read as zero bytes unless they held an
/// item before. Not locked.
class BASELIB_API TCVector
{
public:
    /// An empty vector of items of itemSize bytes with room for limit items. An item size of 0 or
    /// below is refused: the vector keeps limit 0 and every insertion throws.
    TCVector(int itemSize, int limit, int delta);
    /// Same item size, delta and limit, a copy of the items.
    TCVector(const TCVector& other);
    virtual ~TCVector();
    /// Copies limit, delta, count and items; the item sizes must be equal.
    TCVector& operator=(const TCVector& other);

    /// removeAll and release the block (limit 0).
    virtual void shutDown();
    /// Index of the item stored at address p; throws (count, count) when p is no item's address.
    virtual int indexOf(void* p);
    /// Appends a copy of the item; returns its index.
    virtual int insert(void* item);
    /// Sets the limit (raised to the count); new slots are zero.
    virtual void setLimit(int n);
    /// Reads the vector from a vector file ("MSFC" header and items); 0 or a library code (-204 for
    /// anything but a regular file, refused at once).
    virtual int fileLoad(const char* path, short id);
    /// Writes the vector as a vector file, whole or not at all; 0 or a library code.
    virtual int fileSave(const char* path, short id);

    /// Item i, 0 <= i < count.
    void* at(int i) const;
    /// Item i without a range check.
    void* getItem(int i) const { return items_ + static_cast<int64_t>(i) * itemSize_; }
    void* getItems() const { return items_; }
    int getCount() const { return count_; }
    /// count × item size, in bytes.
    int getSize() const { return count_ * itemSize_; }
    int getItemSize() const { return itemSize_; }
    int getLimit() const { return limit_; }
    int getDelta() const { return delta_; }

    /// Inserts a copy of item at 0 <= i <= count; returns its address in the vector.
    void* atInsert(int i, const void* item);
    /// Copies item to slot 0 <= i < limit (outside: the exception carries the limit); a slot at
    /// or beyond the count makes the count i + 1.
    void* atPut(int i, const void* item);
    /// Removes item i; an index outside the items does nothing.
    void atRemove(int i);
    /// Removes the item stored at address p.
    void remove(void* p);
    void removeAll() { count_ = 0; }
    /// Sets the count, growing the limit when needed.
    void setCount(int n);

protected:
    void reserveItems(int n);

    uint8_t* items_ = nullptr;
    int32_t count_ = 0;
    int32_t limit_ = 0;
    int32_t delta_ = 0;
    int32_t itemSize_ = 0;
    int32_t capacity_ = 0; // real items allocated, >= limit_
};

/// Compares two keys of a sorted vector; value is the vector's compare value.
using TVectCompareFunc = int (*)(void* keyA, void* keyB, int value);
/// Comparator of TCSortedVector::sort: a and b point to two items.
using TVectSortFunc = int (*)(const void* vector, const void* a, const void* b);

/// The default comparator of sort: compare(keyOf(a), keyOf(b)), negated when descending.
BASELIB_API int basicVectorSortFunc(const void* vector, const void* a, const void* b);

/// Items kept in the order of a compare function over their keys, found by halving. Without
/// duplicates the older of two equal items stays.
class BASELIB_API TCSortedVector : public TCVector
{
public:
    TCSortedVector(int itemSize, int limit, int delta, TVectCompareFunc fn);
    TCSortedVector(const TCSortedVector& other);
    TCSortedVector& operator=(const TCSortedVector& other);

    /// -1 without an equal key; with duplicates, the first index from the one found whose address
    /// is item (-1 when none); otherwise the index found.
    int indexOf(void* item) override;
    /// Inserts a copy at the insertion point unless an equal item exists and duplicates are off
    /// (then nothing changes); returns the index.
    int insert(void* item) override;
    /// Binary search over compare(keyOf(item), key); index receives the insertion point (with
    /// duplicates, the first equal item).
    virtual bool search(void* key, int& index);
    /// Always inserts a copy at the insertion point; returns the index.
    virtual int put(void* item);
    virtual void* keyOf(void* item);
    virtual int compare(void* keyA, void* keyB);

    bool searchNext(void* key, int& index);
    /// Sets the compare function and resets the compare value to -1.
    void setTestFunc(TVectCompareFunc fn);
    TVectCompareFunc getTestFunc() const { return testFunc_; }
    bool getSortDescend() const { return sortDescend_; }
    int getCompareValue() const { return compareValue_; }
    void setCompareValue(int value) { compareValue_ = value; }
    bool getDuplicates() const { return duplicates_ != 0; }
    void setDuplicates(bool on) { duplicates_ = on ? 1 : 0; }
    /// Sorts the items in place (basicVectorSortFunc when fn is null); for presenting them.
    void sort(bool descending, TVectSortFunc fn = nullptr);

    /// This vector plus every item of other it lacks.
    TCSortedVector operator|(const TCSortedVector& other) const;
    TCSortedVector& operator|=(const TCSortedVector& other);
    /// The items of other that this vector has.
    TCSortedVector operator&(const TCSortedVector& other) const;
    /// Keeps the items that other has.
    TCSortedVector& operator&=(const TCSortedVector& other);
    /// This vector without the items other has.
    TCSortedVector operator^(const TCSortedVector& other) const;
    TCSortedVector& operator^=(const TCSortedVector& other);

private:
    bool searchFrom(int lo, void* key, int& index);
    bool has(const TCSortedVector& other, int i);

    int32_t compareValue_ = -1;
    int32_t duplicates_ = 0;
    TVectCompareFunc testFunc_ = nullptr;
    bool sortDescend_ = false;
};

// Vectors of fixed-size items and sorted vectors with their set operations.
#include <baselib/TCVector.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Runs small int32 cases through the vector of fixed-size items and its sorted variant, and
// compares what can be read back. The plain vector tests cover limits, growth, addresses and
// copying; the sorted ones cover order, equal items and set operations. Sorted vectors get their
// order from cmpInt, while values() copies a vector out so that one comparison checks count, order
// and content together. The tests share no vectors, but within a test later checks build on the
// state earlier calls left, so the order of steps matters.
int cmpInt(void* a, void* b, int)
{
    const int32_t x = *static_cast<int32_t*>(a);
    const int32_t y = *static_cast<int32_t*>(b);
    // Comparing rather than subtracting keeps the sign right for values far apart, where a
    // difference could overflow int32_t.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Stops at the count, so reserved slots up to the limit do not show. Items must be 4 bytes wide,
// as each is read as an int32_t.
std::vector<int32_t> values(const TCVector& v)
{
    std::vector<int32_t> out;
    for (int i = 0; i < v.getCount(); ++i) {
        out.push_back(*static_cast<int32_t*>(v.at(i)));
    }
    return out;
}

// Inserts one at a time, so the order comes from cmpInt and not from the list. Duplicates stay
// off, and a third item already outgrows the starting limit of 2.
TCSortedVector sortedOf(std::initializer_list<int32_t> xs)
{
    TCSortedVector v(4, 2, 2, cmpInt);
    for (int32_t x : xs) {
        v.insert(&x);
    }
    return v;
}

} // namespace

TEST(Vector, GrowthPutAndRemove)
{
    TCVector v(4, 2, 3);
    for (int32_t x : {10, 20, 30}) {
        v.insert(&x);
    }
    EXPECT_EQ(v.getLimit(), 5); // the third insert grew it by the delta
    // Size follows the count, not the limit: 3 items of 4 bytes make 12, though there is room for
    // 5.
    EXPECT_EQ(v.getSize(), 12);

    TCVector w(4, 5, 3);
    int32_t a = 1, b = 2, x = 9;
    w.insert(&a);
    w.insert(&b);
    // A put past the count raises the count to index + 1, here from 2 to 5, which still fits the
    // limit of 5.
    w.atPut(4, &x);
    ASSERT_EQ(w.getCount(), 5);
    EXPECT_EQ(values(w), (std::vector<int32_t>{1, 2, 0, 0, 9})); // the skipped slots read zero
    try {
        // Unlike insert, atPut does not grow the block: index 5 is the first one outside the limit
        // of 5.
        w.atPut(5, &x);
        ADD_FAILURE() << "no exception";
    } catch (const TCArraysLimitException& e) {
        EXPECT_EQ(e.count(), 5); // the limit, not the count
        EXPECT_EQ(e.index(), 5);
    }

    v.atRemove(7); // outside: nothing happens
    EXPECT_EQ(v.getCount(), 3);
    // Reading is bounded by the count: index 3 is inside the limit of 5 but past the 3 items.
    EXPECT_THROW(v.at(3), TCArraysLimitException);
    EXPECT_THROW(v.at(-1), TCArraysLimitException);
    v.atRemove(0);
    EXPECT_EQ(values(v), (std::vector<int32_t>{20, 30}));
    int32_t y = 5;
    v.atInsert(1, &y);
    EXPECT_EQ(values(v), (std::vector<int32_t>{20, 5, 30}));
    v.remove(v.at(1));
    EXPECT_EQ(values(v), (std::vector<int32_t>{20, 30}));
}

// An item size of 0 or below used to reach memset and memmove with negative sizes; such a vector
// holds nothing and refuses every insertion cleanly.
TEST(Vector, NonPositiveItemSizeHoldsNothing)
{
    for (const int size : {-1, 0, INT32_MIN}) {
        SCOPED_TRACE(size);
        TCVector v(size, 8, 4);
        EXPECT_EQ(v.getLimit(), 0);
        int32_t x = 7;
        EXPECT_THROW(v.insert(&x), TCArraysLimitException);
        EXPECT_THROW(v.atPut(0, &x), TCArraysLimitException);
        // Neither setter throws here; both leave the limit and count at 0.
        v.setLimit(100);
        v.setCount(5);
        EXPECT_EQ(v.getLimit(), 0);
        EXPECT_EQ(v.getCount(), 0);
        EXPECT_EQ(v.getSize(), 0);
        TCVector copy(v);
        EXPECT_EQ(copy.getCount(), 0);
    }
}

TEST(Vector, IndexOfAddressOutsideThrowsCountCount)
{
    TCVector v(4, 4, 4);
    int32_t x = 1;
    v.insert(&x);
    // The same value goes in twice, so a result of 1 below can only come from the address.
    v.insert(&x);
    EXPECT_EQ(v.indexOf(v.at(1)), 1);
    const struct
    {
        const char* name;
        void* p;
    } rows[] = {
        {"foreign", &x},
        {"beyond the count", v.getItem(2)},
        {"inside an item", static_cast<uint8_t*>(v.getItems()) + 1},
    };
    // Equal content does not help &x, slot 2 is inside the limit of 4 but past the count, and one
    // byte into an item is no item's start.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            v.indexOf(r.p);
            ADD_FAILURE() << "no exception";
        } catch (const TCArraysLimitException& e) {
            EXPECT_EQ(e.count(), 2);
            EXPECT_EQ(e.index(), 2);
        }
    }
}

TEST(Vector, CopySetCountAndSelfInsert)
{
    TCVector v(4, 1, 1);
    for (int32_t x = 0; x < 50; ++x) {
        v.insert(&x);
    }
    TCVector copy(v);
    EXPECT_EQ(values(copy), values(v));
    EXPECT_EQ(copy.getLimit(), v.getLimit());
    TCVector assigned(4, 0, 8);
    assigned = v;
    EXPECT_EQ(values(assigned), values(v));
    // Assignment takes over the source's delta of 1 in place of its own 8.
    EXPECT_EQ(assigned.getDelta(), 1);

    // Inserting an item of the vector itself while the block must grow copies the right bytes.
    TCVector full(4, 2, 2);
    int32_t a = 7, b = 8;
    full.insert(&a);
    full.insert(&b);
    full.insert(full.at(0));
    EXPECT_EQ(values(full), (std::vector<int32_t>{7, 8, 7}));

    full.setCount(6);
    EXPECT_EQ(full.getCount(), 6);
    EXPECT_GE(full.getLimit(), 6);
    full.shutDown();
    EXPECT_EQ(full.getCount(), 0);
    EXPECT_EQ(full.getLimit(), 0);
}

TEST(SortedVector, KeepsOlderOfEqualItemsPutKeepsBoth)
{
    // The key must stay first, because cmpInt reads only the leading 4 bytes; the tag tells items
    // with equal keys apart.
    struct Pair
    {
        int32_t key;
        int32_t tag;
    };
    TCSortedVector v(sizeof(Pair), 0, 4, cmpInt); // compares the leading key
    Pair first{5, 1}, second{5, 2}, low{1, 0};
    v.insert(&first);
    v.insert(&low);
    // The refused insert answers the index of the equal item already there: the keys lie as 1, 5,
    // so 1.
    EXPECT_EQ(v.insert(&second), 1);
    ASSERT_EQ(v.getCount(), 2);
    EXPECT_EQ(static_cast<Pair*>(v.at(1))->tag, 1);
    v.put(&second);
    EXPECT_EQ(v.getCount(), 3);
    int32_t key = 5;
    // Without duplicates the lookup goes by comparison, so a bare key is enough. Keys are now 1,
    // 5, 5 and the first match is answered.
    EXPECT_EQ(v.indexOf(&key), 1);
    int32_t absent = 4;
    EXPECT_EQ(v.indexOf(&absent), -1);
}

TEST(SortedVector, DuplicatesSearchSortAndTestFunc)
{
    TCSortedVector v(4, 0, 4, cmpInt);
    v.setDuplicates(true);
    for (int32_t x : {3, 1, 3, 2, 3}) {
        v.insert(&x);
    }
    EXPECT_EQ(values(v), (std::vector<int32_t>{1, 2, 3, 3, 3}));
    int32_t three = 3;
    int index = -1;
    // The search lands on the first of the equal items, index 2, and searchNext then steps on from
    // the index it is given.
    ASSERT_TRUE(v.search(&three, index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(v.searchNext(&three, index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(v.indexOf(v.at(4)), 4); // with duplicates: this very address
    EXPECT_EQ(v.indexOf(&three), -1);

    v.sort(true);
    EXPECT_EQ(values(v), (std::vector<int32_t>{3, 3, 3, 2, 1}));
    v.setCompareValue(5);
    // Setting the test function resets the compare value, so the 5 set just before reads back as
    // -1.
    v.setTestFunc(cmpInt);
    EXPECT_EQ(v.getCompareValue(), -1);
}

TEST(SortedVector, SetOperations)
{
    const TCSortedVector a = sortedOf({1, 2, 3});
    const TCSortedVector b = sortedOf({2, 5});
    struct Row
    {
        const char* name;
        TCSortedVector result;
        std::vector<int32_t> expected;
    } const rows[] = {
        {"union", a | b, {1, 2, 3, 5}},        {"intersection", a & b, {2}},
        {"difference", a ^ b, {1, 3}},         {"intersection, other way", b & a, {2}},
        {"difference, other way", b ^ a, {5}}, {"union with empty", a | sortedOf({}), {1, 2, 3}},
    };
    // The difference is one-sided: a ^ b drops 2 and does not take in 5, which appears only in b ^
    // a.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(values(r.result), r.expected);
        EXPECT_EQ(r.result.getItemSize(), 4);
    }
    struct InPlace
    {
        const char* name;
        TCSortedVector& (TCSortedVector::*op)(const TCSortedVector&);
        std::vector<int32_t> expected;
    } const inPlace[] = {
        {"|=", &TCSortedVector::operator|=, {1, 2, 3, 5}},
        {"&=", &TCSortedVector::operator&=, {2}},
        {"^=", &TCSortedVector::operator^=, {1, 3}},
    };
    for (const auto& r : inPlace) {
        SCOPED_TRACE(r.name);
        // Each operator changes its left side, so every row needs a fresh vector.
        TCSortedVector c = sortedOf({1, 2, 3});
        (c.*r.op)(b);
        EXPECT_EQ(values(c), r.expected);
    }
    TCSortedVector self = sortedOf({1, 2});
    const TCSortedVector& same = self;
    // Both sides are the same object, so the union reads the very vector it changes and must not
    // double its items.
    self |= same;
    EXPECT_EQ(values(self), (std::vector<int32_t>{1, 2}));
}

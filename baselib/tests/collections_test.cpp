// Pointer collections, the range exception, the typed collections and the flag word.
#include <baselib/TCCollection.h>
#include <baselib/TCFlags.h>
#include <baselib/TCNSCollection.h>
#include <baselib/TCNSSortedCollection.h>
#include <baselib/TCSortedCollection.h>
#include <baselib/TCVector.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Items for the sorted collections: a key and a counter of releases shared by the test.
struct Keyed
{
    int key;
    int* freed;
    Keyed(int k, int* f) : key(k), freed(f) {}
    virtual ~Keyed()
    {
        if (freed != nullptr) {
            ++*freed;
        }
    }
};

int compareKeyed(void* a, void* b, int)
{
    const int x = static_cast<Keyed*>(a)->key;
    const int y = static_cast<Keyed*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

void* keepAlive(void*)
{
    return nullptr;
}

template <class F> void expectRangeError(F&& f, int count, int index)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const TCArraysLimitException& e) {
        EXPECT_EQ(e.count(), count);
        EXPECT_EQ(e.index(), index);
        EXPECT_EQ(e.code(), -1);
    }
}

int tag[64]; // distinct addresses for unowned items

void* p(int i)
{
    return &tag[i];
}

} // namespace

TEST(Collection, ReportedLimitGrowsByDelta)
{
    // The limit callers see follows the delta even though the storage behind it grows faster.
    struct Row
    {
        const char* name;
        int limit, delta, inserts, expected;
    } const rows[] = {
        {"default fits 8", 8, 16, 8, 8},        {"9th insert grows to 24", 8, 16, 9, 24},
        {"25th grows to 40", 8, 16, 25, 40},    {"empty start", 0, 4, 1, 4},
        {"zero delta still grows", 1, 0, 3, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TCNSCollection c(r.limit, r.delta);
        c.setOnFreeItem(keepAlive);
        for (int i = 0; i < r.inserts; ++i) {
            c.insert(p(i));
        }
        EXPECT_EQ(c.getLimit(), r.expected);
        for (int i = 0; i < r.inserts; ++i) {
            EXPECT_EQ(c.at(i), p(i));
        }
    }
    TCNSCollection def;
    EXPECT_EQ(def.getLimit(), 8);
    EXPECT_EQ(def.getDelta(), 16);
}

TEST(Collection, SetLimitNeverBelowCount)
{
    TCNSCollection c(2, 1);
    c.setOwnsItems(false);
    for (int i = 0; i < 5; ++i) {
        c.insert(p(i));
    }
    c.setLimit(2);
    EXPECT_EQ(c.getLimit(), 5);
    c.setLimit(100);
    EXPECT_EQ(c.getLimit(), 100);
    c.setLimit(6);
    EXPECT_EQ(c.getLimit(), 6);
    EXPECT_EQ(c.at(4), p(4));
}

// The slots behind a constructed limit are taken at the first insertion; a limit changed before
// then (lowered, cut to 0, raised) must still leave room for every insertion that follows.
TEST(Collection, LimitChangedBeforeFirstInsertionStillHoldsItems)
{
    const struct
    {
        const char* name;
        int newLimit;
    } rows[] = {{"lowered", 3}, {"cut to zero", 0}, {"raised", 40}, {"unchanged", 16}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TCNSCollection c(16, 4);
        c.setOwnsItems(false);
        c.setLimit(row.newLimit);
        EXPECT_EQ(c.getLimit(), row.newLimit);
        for (int i = 0; i < 50; ++i) {
            c.atInsert(0, p(i));
        }
        ASSERT_EQ(c.getCount(), 50);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(c.at(i), p(49 - i));
        }
    }
}

TEST(Collection, OutOfRangeThrowsWithCountAndIndexAndChangesNothing)
{
    TCNSCollection c;
    c.setOwnsItems(false);
    c.insert(p(0));
    c.insert(p(1));
    expectRangeError([&] { c.at(-1); }, 2, -1);
    expectRangeError([&] { c.at(2); }, 2, 2);
    expectRangeError([&] { c.atPut(2, p(5)); }, 2, 2);
    expectRangeError([&] { c.atReplace(-3, p(5)); }, 2, -3);
    expectRangeError([&] { c.atInsert(3, p(5)); }, 2, 3);
    expectRangeError([&] { c.atRemove(2); }, 2, 2);
    expectRangeError([&] { c.atFree(7); }, 2, 7);
    expectRangeError([] { elAccessError(4, 9); }, 4, 9);
    EXPECT_EQ(c.getCount(), 2);
    EXPECT_EQ(c.at(0), p(0));
    EXPECT_EQ(c.at(1), p(1));
    // Inserting at the count appends.
    c.atInsert(2, p(2));
    EXPECT_EQ(c.at(2), p(2));
    c.atInsert(0, p(3));
    EXPECT_EQ(c.at(0), p(3));
    EXPECT_EQ(c.at(3), p(2));
}

TEST(Collection, RemoveHandsItemBackFreeReleases)
{
    int freed = 0;
    TCCollection<Keyed> c(4, 4);
    auto* a = new Keyed(1, &freed);
    auto* b = new Keyed(2, &freed);
    auto* d = new Keyed(3, &freed);
    c.insert(a);
    c.insert(b);
    c.insert(d);
    EXPECT_EQ(c.remove(b), 1);
    EXPECT_EQ(c.remove(b), -1);
    EXPECT_EQ(freed, 0);
    c.free(b); // not in the collection any more, released all the same
    EXPECT_EQ(freed, 1);
    c.atFree(0);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(c.getCount(), 1);
    EXPECT_EQ(c.at(0), d);
    auto* e = new Keyed(4, &freed);
    c.atReplace(0, e);
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(c[0], e);
}

TEST(Collection, PackInsertFromAndSearches)
{
    TCNSCollection c;
    c.setOwnsItems(false);
    for (void* x : {p(0), static_cast<void*>(nullptr), p(1), static_cast<void*>(nullptr)}) {
        c.insert(x);
    }
    c.pack();
    ASSERT_EQ(c.getCount(), 2);
    EXPECT_EQ(c.at(0), p(0));
    EXPECT_EQ(c.at(1), p(1));

    TCNSCollection other;
    other.setOwnsItems(false);
    other.insert(p(2));
    other.insert(p(3));
    c.insertFrom(&other);
    EXPECT_EQ(other.getCount(), 0);
    ASSERT_EQ(c.getCount(), 4);
    EXPECT_EQ(c.at(3), p(3));
    EXPECT_EQ(c.indexOf(p(2)), 2);
    EXPECT_EQ(c.indexOf(p(9)), -1);

    auto isOdd = [](void* item, void*) -> int {
        return static_cast<int>((static_cast<int*>(item) - tag) % 2);
    };
    EXPECT_EQ(c.firstThat(isOdd, nullptr), p(1));
    EXPECT_EQ(c.lastThat(isOdd, nullptr), p(3));
    // Only a result of exactly 1 matches.
    EXPECT_EQ(c.firstThat([](void*, void*) -> int { return 2; }, nullptr), nullptr);
    int seen = 0;
    EXPECT_EQ(c.forEach([](void*, void* u) { ++*static_cast<int*>(u); }, &seen), 4);
    EXPECT_EQ(seen, 4);
}

TEST(Collection, GetItemCreatesMissingItems)
{
    TCNSCollection c;
    c.setOnFreeItem(keepAlive);
    EXPECT_THROW(c.getItem(0), TCArraysLimitException); // no create callback
    c.setOnCreateItem([](TCNSCollection* coll) -> void* { return p(coll->getCount()); });
    EXPECT_EQ(c.getItem(2), p(2));
    EXPECT_EQ(c.getCount(), 3);
    EXPECT_EQ(c.getItem(1), p(1));
    EXPECT_EQ(c.getCount(), 3);
}

// Items that leave their collection when destroyed, as string nodes do.
struct SelfRemoving
{
    TCNSCollection* owner;
    int* freed;
    SelfRemoving(TCNSCollection* o, int* f) : owner(o), freed(f) {}
    virtual ~SelfRemoving()
    {
        owner->remove(this);
        ++*freed;
    }
};

TEST(Collection, FreeAllWithSelfRemovingItemsReleasesEachOnce)
{
    int freed = 0;
    TCCollection<SelfRemoving> c(2, 2);
    for (int i = 0; i < 5; ++i) {
        c.insert(new SelfRemoving(&c, &freed));
    }
    c.atFree(1);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(c.getCount(), 4);
    c.freeAll();
    EXPECT_EQ(freed, 5);
    EXPECT_EQ(c.getCount(), 0);
}

TEST(Collection, TypedCollectionDestroysEachItemOnce)
{
    int freed = 0;
    {
        TCCollection<Keyed> c(1, 1);
        for (int i = 0; i < 10; ++i) {
            c.insert(new Keyed(i, &freed));
        }
    }
    EXPECT_EQ(freed, 10);

    // Deleting through the untyped base still runs the items' destructors.
    TCNSCollection* base = new TCCollection<Keyed>(1, 1);
    base->insert(new Keyed(0, &freed));
    delete base;
    EXPECT_EQ(freed, 11);

    // The do-nothing free callback keeps the items alive.
    Keyed kept(0, &freed);
    {
        TCCollection<Keyed> c(1, 1);
        c.setOnFreeItem(defNoFreeItemFunc);
        c.insert(&kept);
    }
    EXPECT_EQ(freed, 11);

    struct Plain
    {
        int v = 7;
    };
    TCCollection<Plain> typed(2, 2);
    Plain* made = typed.addItem();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->v, 7);
    EXPECT_EQ(typed.at(0), made);
    EXPECT_EQ(typed.itemAt(2)->v, 7);
    EXPECT_EQ(typed.getCount(), 3);
    // Through the untyped base the typed collection's items are made all the same.
    TCNSCollection& untyped = typed;
    EXPECT_EQ(static_cast<Plain*>(untyped.add())->v, 7);
    EXPECT_EQ(static_cast<Plain*>(untyped.getItem(5))->v, 7);
    EXPECT_EQ(typed.getCount(), 6);
}

// add and getItem are virtual: a derived collection's add is the one getItem uses, also when it
// is called through the base class.
TEST(Collection, GetItemGoesThroughTheVirtualAdd)
{
    struct Counting : TCNSCollection
    {
        int adds = 0;
        void* add() override
        {
            ++adds;
            return TCNSCollection::add();
        }
    };
    Counting c;
    c.setOnFreeItem(keepAlive);
    c.setOnCreateItem([](TCNSCollection* coll) -> void* { return p(coll->getCount()); });
    TCNSCollection& base = c;
    EXPECT_EQ(base.getItem(2), p(2));
    EXPECT_EQ(c.adds, 3);
    EXPECT_EQ(base.add(), p(3));
    EXPECT_EQ(c.adds, 4);
}

// A collection may keep its item slots in storage of its own: every growth, every cut and the
// last release go through its resizeSlots, and the items survive each move.
TEST(Collection, DerivedSlotStorageSeesEveryMoveAndKeepsItems)
{
    struct OwnSlots : TCNSCollection
    {
        int* live;
        explicit OwnSlots(int* l) : TCNSCollection(4, 4), live(l) {}
        ~OwnSlots() override { shutDown(); }

    protected:
        void** resizeSlots(void** block, int& capacity, int slots) override
        {
            void** fresh = slots > 0 ? new void*[static_cast<size_t>(slots)] : nullptr;
            for (int i = 0; i < getCount() && i < slots; ++i) {
                fresh[i] = block[i];
            }
            if (block != nullptr) {
                delete[] block;
                --*live;
            }
            if (fresh != nullptr) {
                ++*live;
            }
            capacity = slots;
            return fresh;
        }
    };
    int live = 0;
    {
        OwnSlots c(&live);
        c.setOnFreeItem(keepAlive);
        for (int i = 0; i < 40; ++i) {
            c.insert(p(i));
        }
        EXPECT_EQ(live, 1);
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(c.at(i), p(i));
        }
        for (int i = 0; i < 30; ++i) {
            c.atRemove(10);
        }
        c.setLimit(10); // cut to the count
        EXPECT_EQ(c.getLimit(), 10);
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(c.at(i), p(i));
        }
        c.insert(p(50)); // grows again
        EXPECT_EQ(c.at(10), p(50));
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0); // the destructor released through the derived storage
}

TEST(SortedCollection, InsertWithAndWithoutDuplicates)
{
    int freed = 0;
    TCSortedCollection<Keyed> c(0, 4, compareKeyed);
    auto* first7 = new Keyed(7, &freed);
    c.insert(new Keyed(3, &freed));
    c.insert(first7);
    c.insert(new Keyed(9, &freed));
    EXPECT_EQ(c.insert(first7), 1); // the very same object: unchanged
    EXPECT_EQ(c.getCount(), 3);
    EXPECT_EQ(freed, 0);
    auto* second7 = new Keyed(7, &freed);
    EXPECT_EQ(c.insert(second7), 1); // another object with key 7 replaces the older one
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(c.getCount(), 3);
    EXPECT_EQ(c.at(1), second7);

    Keyed key7(7, nullptr);
    EXPECT_EQ(c.find(&key7), 1);
    Keyed key8(8, nullptr);
    EXPECT_EQ(c.find(&key8), -1);
    // Without duplicates indexOf and remove go by key, so an equal object stands in for the item.
    EXPECT_EQ(c.indexOf(&key7), 1);
    EXPECT_EQ(c.remove(&key7), 1);
    EXPECT_EQ(c.getCount(), 2);
    delete second7;
    EXPECT_EQ(freed, 2);
}

TEST(SortedCollection, DuplicatesKeptInOrderAndWalkedWithSearchNext)
{
    TCSortedCollection<Keyed> c(0, 4, compareKeyed);
    c.setDuplicates(true);
    std::vector<Keyed*> sevens;
    c.insert(new Keyed(1, nullptr));
    for (int i = 0; i < 3; ++i) {
        sevens.push_back(new Keyed(7, nullptr));
        c.insert(sevens.back());
    }
    c.insert(new Keyed(8, nullptr));
    EXPECT_EQ(c.getCount(), 5);
    Keyed key7(7, nullptr);
    int index = -1;
    ASSERT_TRUE(c.search(&key7, index));
    EXPECT_EQ(index, 1);
    int seen = 1;
    while (c.searchNext(&key7, index) && c.compare(c.keyOf(c.at(index)), &key7) == 0) {
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    // A new equal item goes before the first equal one; indexOf finds the very pointer.
    for (Keyed* k : sevens) {
        EXPECT_EQ(c.at(c.indexOf(k)), k);
    }
    EXPECT_EQ(c.indexOf(&key7), -1); // equal key, but not a member
    EXPECT_EQ(c.at(1), sevens[2]);
}

TEST(SortedCollection, NoCompareFunctionKeepsOneItem)
{
    TCNSSortedCollection c(0, 4, nullptr);
    c.setOnFreeItem(keepAlive);
    c.insert(p(0));
    c.insert(p(1));
    c.insert(p(2));
    ASSERT_EQ(c.getCount(), 1);
    EXPECT_EQ(c.at(0), p(2));
}

TEST(SortedCollection, SortAscendingDescendingAndCustom)
{
    TCSortedCollection<Keyed> c(0, 4, compareKeyed);
    for (int k : {5, 1, 4, 2, 3}) {
        c.insert(new Keyed(k, nullptr));
    }
    c.sort(true);
    EXPECT_TRUE(c.getSortDescend());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.at(i)->key, 5 - i);
    }
    c.sort(false);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.at(i)->key, i + 1);
    }
    // Odd keys first, then even, each ascending.
    c.sort(false, [](const void*, const void* a, const void* b) {
        const int x = (*static_cast<Keyed* const*>(a))->key;
        const int y = (*static_cast<Keyed* const*>(b))->key;
        const int kx = (x % 2 == 0) * 100 + x;
        const int ky = (y % 2 == 0) * 100 + y;
        return kx < ky ? -1 : (kx > ky ? 1 : 0);
    });
    const int expected[] = {1, 3, 5, 2, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.at(i)->key, expected[i]);
    }
}

TEST(SortedCollection, ManyInsertsStayOrdered)
{
    TCSortedCollection<Keyed> c(0, 16, compareKeyed);
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        c.insert(new Keyed(static_cast<int>(x >> 20), nullptr));
    }
    for (int i = 1; i < c.getCount(); ++i) {
        ASSERT_LT(c.at(i - 1)->key, c.at(i)->key);
    }
}

TEST(Flags, SetClearCheckAtEachWidth)
{
    TCFlags<uint16_t> f16;
    f16.setFlags(0x1001);
    EXPECT_TRUE(f16.checkFlags(0x1000));
    EXPECT_TRUE(f16.checkFlags(0x1001));
    EXPECT_FALSE(f16.checkFlags(0x1003));
    f16.clearFlags(0x0001);
    EXPECT_EQ(f16.getFlags(), 0x1000);

    TCFlags<uint32_t> f32(0x80000000u);
    f32.setFlags(0x2, true);
    EXPECT_TRUE(f32.checkFlags(0x80000002u));
    f32.setFlags(0x80000000u, false);
    EXPECT_EQ(f32.getFlags(), 0x2u);

    // Bits in the upper half of a 64-bit word are kept apart from the lower half.
    TCFlags<uint64_t> f64;
    f64.setFlags(uint64_t{1} << 40);
    EXPECT_TRUE(f64.checkFlags(uint64_t{1} << 40));
    EXPECT_FALSE(f64.checkFlags((uint64_t{1} << 40) | 1u));
    EXPECT_FALSE(f64.checkFlags(uint64_t{1} << 8));
    EXPECT_TRUE(f64.checkFlags(0));
}

namespace {

struct Tagged
{
    int32_t key;
    int32_t tag;
};

int compareTagged(void* a, void* b, int)
{
    const int32_t x = static_cast<Tagged*>(a)->key;
    const int32_t y = static_cast<Tagged*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

// Which of several items with equal keys a sorted container keeps: the pointer collections keep
// the newer, the vectors the older, and duplicates on (or put) keep all in arrival order per key.
TEST(SortedContainers, DuplicateHandling)
{
    enum Kind { CollectionKind, VectorKind, VectorPut };
    struct Row
    {
        const char* name;
        Kind kind;
        bool duplicates;
        bool compareFn;
        std::vector<int> keptTags; // in stored order
    } const rows[] = {
        {"collection, duplicates off: newer replaces", CollectionKind, false, true, {0, 3, 2}},
        {"collection, duplicates on: all, newest first", CollectionKind, true, true, {0, 3, 1, 2}},
        {"collection without compare function: one item", CollectionKind, false, false, {3}},
        {"vector, duplicates off: older stays", VectorKind, false, true, {0, 1, 2}},
        {"vector, duplicates on: all", VectorKind, true, true, {0, 3, 1, 2}},
        {"vector put: all", VectorPut, false, true, {0, 3, 1, 2}},
    };
    // key 7 arrives twice (tags 1 and 3); keys 1 and 9 once.
    Tagged items[] = {{1, 0}, {7, 1}, {9, 2}, {7, 3}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int> kept;
        if (r.kind == CollectionKind) {
            TCNSSortedCollection c(0, 2, r.compareFn ? compareTagged : nullptr);
            c.setOnFreeItem(keepAlive);
            c.setDuplicates(r.duplicates);
            for (Tagged& t : items) {
                c.insert(&t);
            }
            for (int i = 0; i < c.getCount(); ++i) {
                kept.push_back(static_cast<Tagged*>(c.at(i))->tag);
            }
        } else {
            TCSortedVector v(sizeof(Tagged), 0, 2, compareTagged);
            v.setDuplicates(r.duplicates);
            for (Tagged& t : items) {
                if (r.kind == VectorPut) {
                    v.put(&t);
                } else {
                    v.insert(&t);
                }
            }
            for (int i = 0; i < v.getCount(); ++i) {
                kept.push_back(static_cast<Tagged*>(v.at(i))->tag);
            }
        }
        EXPECT_EQ(kept, r.keptTags);
    }
}

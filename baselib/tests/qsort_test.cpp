// The library's quick sort.
#include <baselib/qsort.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// ctx may be null; otherwise it points to an int that counts the calls. Comparing instead of
// subtracting keeps INT32_MIN against INT32_MAX from overflowing.
int cmpInt(void* ctx, void* a, void* b)
{
    if (ctx != nullptr) {
        ++*static_cast<int*>(ctx);
    }
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

struct Wide
{
    uint32_t key;
    char pad[13];
};

int cmpWide(void*, void* a, void* b)
{
    const uint32_t x = static_cast<Wide*>(a)->key;
    const uint32_t y = static_cast<Wide*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

TEST(QSort, OrdersEveryShapeOfInput)
{
    uint32_t seed = 7;
    // The fixed seed gives the same numbers in each run, and unsigned arithmetic may wrap.
    auto rnd = [&] { return seed = seed * 1664525u + 1013904223u; };
    struct Row
    {
        const char* name;
        std::vector<int32_t> data;
    };
    std::vector<Row> rows = {
        {"empty", {}},
        {"one", {5}},
        {"two reversed", {2, 1}},
        {"three", {3, 1, 2}},
        {"equal", std::vector<int32_t>(100, 4)},
        {"sorted", {}},
        {"reversed", {}},
        {"few distinct", {}},
        {"random", {}},
        {"extremes", {INT32_MIN, INT32_MAX, 0, -1, 1, INT32_MIN, INT32_MAX}},
    };
    for (int i = 0; i < 1000; ++i) {
        // The four empty rows are filled by position, 5 to 8, so a new row in front of them would
        // shift these numbers.
        rows[5].data.push_back(i);
        rows[6].data.push_back(1000 - i);
        rows[7].data.push_back(static_cast<int32_t>(rnd() % 3));
        rows[8].data.push_back(static_cast<int32_t>(rnd()));
    }
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int32_t> expected = r.data;
        std::sort(expected.begin(), expected.end());
        // The comparer counts into this. For 1000 elements the limit is 40 * 1000 + 10 = 40010,
        // where comparing each pair would take 499500 calls.
        int calls = 0;
        qSort(r.data.data(), static_cast<unsigned>(r.data.size()), 4, cmpInt, &calls);
        EXPECT_EQ(r.data, expected);
        // Sorted, reversed and equal inputs must not take the quadratic path.
        EXPECT_LT(calls, 40 * static_cast<int>(r.data.size()) + 10);
    }
}

TEST(QSort, OddWidthsAndZeroWidth)
{
    std::vector<Wide> v(257);
    for (size_t i = 0; i < v.size(); ++i) {
        // 7919 is no multiple of the prime 257, so the keys take each value from 0 to 256 once,
        // and after sorting a key must equal its index.
        v[i].key = static_cast<uint32_t>((i * 7919) % 257);
        std::memset(v[i].pad, static_cast<int>(v[i].key & 0xFF), sizeof v[i].pad);
    }
    qSort(v.data(), static_cast<unsigned>(v.size()), sizeof(Wide), cmpWide, nullptr);
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(v[i].key, i);
        ASSERT_EQ(static_cast<unsigned char>(v[i].pad[12]), i & 0xFF); // the whole element moved
    }
    int32_t data[] = {3, 2, 1};
    // A width of zero must leave the array as it was.
    qSort(data, 3, 0, cmpInt, nullptr);
    EXPECT_EQ(data[0], 3);
    EXPECT_EQ(data[2], 1);
}

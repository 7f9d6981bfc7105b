// Sorted insertion and lookup at 100k items: sorted pointer collection, sorted vector and sorted
// string list.
#include <baselib/TCNSSortedCollection.h>
#include <baselib/TCSortedStringList.h>
#include <baselib/TCVector.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kItems = 100000;

// Both arguments point to int32_t keys. The order comes from comparisons because a difference x -
// y could overflow for keys of opposite sign.
int compareBoxed(void* a, void* b, int)
{
    const int32_t x = *static_cast<int32_t*>(a);
    const int32_t y = *static_cast<int32_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Returns each number from 0 to kItems - 1 once, so no insertion meets a duplicate. The fixed seed
// gives the same shuffled order on every call, which keeps runs and containers comparable.
std::vector<int32_t> keys(bool shuffled)
{
    std::vector<int32_t> k(kItems);
    std::iota(k.begin(), k.end(), 0);
    if (shuffled) {
        std::mt19937 gen(42);
        std::shuffle(k.begin(), k.end(), gen);
    }
    return k;
}

// Items live in the caller's array; the collection never owns them here.
void fill(TCNSSortedCollection& c, std::vector<int32_t>& k)
{
    // The loop variable must be a reference: the collection is handed its address, and a copy's
    // address would dangle after each step.
    for (int32_t& key : k) {
        c.insert(&key);
    }
}

// Argument 0 inserts in ascending order, where each key belongs at the end; argument 1 inserts
// shuffled keys, which land anywhere. The keys are made before the timed loop, but building and
// destroying the collection is timed.
void BM_SortedCollectionInsert(benchmark::State& state)
{
    std::vector<int32_t> k = keys(state.range(0) != 0);
    for (auto _ : state) {
        TCNSSortedCollection c(0, 16, compareBoxed); // the library's default growth step
        // The items point into the middle of the vector's buffer, so none of them may be freed on
        // its own.
        c.setOwnsItems(false);
        fill(c, k);
        benchmark::DoNotOptimize(c.getCount());
    }
    // Counts single insertions, so the reported rate is per key and not per pass over all of them.
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SortedCollectionInsert)->ArgName("shuffled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The collection is filled once, outside the timed loop. Lookups use the keys that were inserted,
// so only hits are measured.
void BM_SortedCollectionFind(benchmark::State& state)
{
    std::vector<int32_t> k = keys(true);
    TCNSSortedCollection c(0, 16, compareBoxed);
    c.setOwnsItems(false);
    fill(c, k);
    for (auto _ : state) {
        int found = 0;
        for (int32_t& key : k) {
            // Position 0 is a hit as well, hence the test against zero and not for a nonzero
            // result.
            found += c.find(&key) >= 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SortedCollectionFind)->Unit(benchmark::kMillisecond);

// Runs the same two key orders through the same comparison function as the pointer collection, so
// the two results can be set side by side.
void BM_SortedVectorInsert(benchmark::State& state)
{
    std::vector<int32_t> k = keys(state.range(0) != 0);
    for (auto _ : state) {
        TCSortedVector v(sizeof(int32_t), 0, 4, compareBoxed); // the registry's growth step
        for (int32_t& key : k) {
            v.insert(&key);
        }
        benchmark::DoNotOptimize(v.getCount());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SortedVectorInsert)->ArgName("shuffled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SortedVectorSearch(benchmark::State& state)
{
    std::vector<int32_t> k = keys(true);
    TCSortedVector v(sizeof(int32_t), 0, 4, compareBoxed);
    for (int32_t& key : k) {
        v.insert(&key);
    }
    for (auto _ : state) {
        int found = 0;
        for (int32_t& key : k) {
            int index = 0;
            // The position written to index is not used; the return value alone is summed.
            found += v.search(&key, index);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SortedVectorSearch)->Unit(benchmark::kMillisecond);

std::vector<TCString> names(bool shuffled)
{
    std::vector<TCString> out;
    out.reserve(kItems);
    for (int32_t k : keys(shuffled)) {
        TCString s;
        // The zero padding makes text order agree with number order: name-00000042 sorts before
        // name-00000100, whereas unpadded name-100 would come before name-42.
        s.printf("name-%08d", k);
        out.push_back(s);
    }
    return out;
}

// The strings are formatted before the timed loop, so printf costs do not enter the result.
void BM_SortedStringListAdd(benchmark::State& state)
{
    const std::vector<TCString> n = names(state.range(0) != 0);
    for (auto _ : state) {
        TCSortedStringList list(false);
        for (const TCString& s : n) {
            list.add(s);
        }
        benchmark::DoNotOptimize(list.count());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SortedStringListAdd)->ArgName("shuffled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SortedStringListFind(benchmark::State& state)
{
    const std::vector<TCString> n = names(true);
    TCSortedStringList list(false);
    for (const TCString& s : n) {
        list.add(s);
    }
    for (auto _ : state) {
        int found = 0;
        for (const TCString& s : n) {
            // A hit is a non-null result, and each name looked up was added above.
            found += list.find(s, true) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SortedStringListFind)->Unit(benchmark::kMillisecond);

} // namespace

// CRL speed at the sizes of a national CA's lists (1k, 100k, 300k and 1M entries of 20-byte
// serials): loading a CRL file, building its map, a lookup by serial, taking a 1k-entry delta into
// a built map, and the HTML view. Goals: load <= 1 s and map <= 1 s at 300k, lookup <= 1 us,
// delta <= 10 ms, HTML view linear in the entries.
#include <benchmark/benchmark.h>

#include <algbridge/algbridge.h>
#include <baselib/TCString.h>
#include <openssl/asn1.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/crl/TKvoCrlMap.h>
#include <testsupport/crl_gen.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kDeltaEntries = 1000;

testsupport::CrlGenParams params(long number, long base = 0)
{
    testsupport::CrlGenParams p;
    p.issuerKeyId.assign(32, 0x5C);
    p.crlNumber = number;
    p.baseCrlNumber = base;
    return p;
}

// Entries of a list of n, made once per size: holds and releases repeat one serial in 50.
const std::vector<testsupport::CrlGenEntry>& entries(std::size_t n)
{
    static std::map<std::size_t, std::vector<testsupport::CrlGenEntry>> made;
    auto it = made.find(n);
    if (it == made.end()) {
        it = made.emplace(n, testsupport::makeEntries(n, 20, n, 50)).first;
    }
    return it->second;
}

// The files written for the run, removed when the program ends.
struct BenchFiles
{
    std::map<std::size_t, std::string> paths;
    ~BenchFiles()
    {
        for (const auto& [n, path] : paths) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    }
};

// The CRL of n entries as a DER file in the temporary folder, written once per size.
const std::string& crlFile(std::size_t n)
{
    static BenchFiles bench;
    auto& files = bench.paths;
    auto it = files.find(n);
    if (it == files.end()) {
        const Bytes der = testsupport::makeCrlDer(params(1), entries(n));
        const std::string path =
            (std::filesystem::temp_directory_path() /
             ("kvo_bench_crl_" + std::to_string(std::random_device{}()) + "_" + std::to_string(n) + ".crl"))
                .string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(der.data(), 1, der.size(), f);
            std::fclose(f);
        }
        it = files.emplace(n, path).first;
    }
    return it->second;
}

std::unique_ptr<TKvoCrl> loaded(std::size_t n)
{
    auto crl = std::make_unique<TKvoCrl>();
    crl->read(TCString(crlFile(n).c_str()));
    return crl;
}

// A 1k-entry delta to a list of n: new serials and later states of old ones.
std::unique_ptr<TKvoCrl> deltaFor(std::size_t n)
{
    std::vector<testsupport::CrlGenEntry> d =
        testsupport::makeEntries(kDeltaEntries, 20, n + 1, 0, 1700000000);
    const auto& base = entries(n);
    for (std::size_t i = 0; i < d.size(); i += 2) {
        d[i].serial = base[(i * 7919) % base.size()].serial;
        d[i].reason = 8;
    }
    Bytes der = testsupport::makeCrlDer(params(2, 1), d);
    auto crl = std::make_unique<TKvoCrl>();
    crl->d2i(der.data(), static_cast<int>(der.size()));
    return crl;
}

void started()
{
    static const bool done = [] {
        Kvo_CSPInitialize(); // long serials are keyed by a GOST 28147 MAC
        return true;
    }();
    (void)done;
}

void BM_CrlLoadFile(benchmark::State& state)
{
    started();
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const TCString path(crlFile(n).c_str());
    {
        // The first load of a process also pays for the heap's first growth (page faults for
        // every new page); the figure is for a process that has loaded a CRL before.
        TKvoCrl warm;
        warm.read(path);
    }
    for (auto _ : state) {
        TKvoCrl crl;
        benchmark::DoNotOptimize(crl.read(path));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_CrlMapAssign(benchmark::State& state)
{
    started();
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    auto crl = loaded(n);
    for (auto _ : state) {
        TKvoCrlMap map;
        map.assign(*crl);
        benchmark::DoNotOptimize(map.getCount());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_CrlMapLookup(benchmark::State& state)
{
    started();
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    auto crl = loaded(n);
    TKvoCrlMap map;
    map.assign(*crl);
    // Serial numbers as a caller has them: the key is computed on each lookup.
    std::vector<ASN1_INTEGER*> serials;
    const auto& list = entries(n);
    for (std::size_t i = 0; i < 4096; ++i) {
        const auto& s = list[(i * 104729) % list.size()].serial;
        ASN1_INTEGER* a = ASN1_INTEGER_new();
        ASN1_STRING_set(a, s.data(), static_cast<int>(s.size()));
        serials.push_back(a);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.getLastReason(serials[i++ & 4095]));
    }
    for (ASN1_INTEGER* a : serials) {
        ASN1_INTEGER_free(a);
    }
}

// The lookup alone, by a key the caller has already.
void BM_CrlMapLookupByKey(benchmark::State& state)
{
    started();
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    auto crl = loaded(n);
    TKvoCrlMap map;
    map.assign(*crl);
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < map.getCount(); i += 1 + map.getCount() / 4096) {
        keys.push_back(map.at(i)->serialKey);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.getLastReason(keys[i++ % keys.size()]));
    }
}

void BM_CrlMapDeltaUpdate(benchmark::State& state)
{
    started();
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    auto base = loaded(n);
    auto delta = deltaFor(n);
    for (auto _ : state) {
        state.PauseTiming();
        base->assignDeltaCrl(nullptr);
        TKvoCrlMap map;
        map.assign(*base);
        base->assignDeltaCrl(delta.get());
        state.ResumeTiming();
        map.update(*base);
        benchmark::DoNotOptimize(map.getCount());
        state.PauseTiming();
        // The map goes outside the timing: releasing its records is not part of the update.
        map.clean();
        state.ResumeTiming();
    }
    base->assignDeltaCrl(nullptr);
}

void BM_CrlHtmlView(benchmark::State& state)
{
    started();
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    auto crl = loaded(n);
    for (auto _ : state) {
        TCString out;
        crl->htmlView(out, false);
        benchmark::DoNotOptimize(out.length());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_CrlLoadFile)->Arg(1000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlMapAssign)->Arg(1000)->Arg(100000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlMapLookup)->Arg(1000)->Arg(300000)->Arg(1000000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CrlMapLookupByKey)->Arg(300000)->Arg(1000000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CrlMapDeltaUpdate)->Arg(300000)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrlHtmlView)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

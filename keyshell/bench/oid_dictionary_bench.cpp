// Reading the OID dictionary at 5k, 10k and 20k objects: the file read into its tree and every
// object registered with the object table and the extension formats, the first time in the process
// (as the viewer reads it) and again. Goal: time linear in the number of objects (the viewer reads
// the dictionary on its GUI thread).
#include <benchmark/benchmark.h>

#include <app/oids/TKvoOIDsList.h>
#include <pkicore/objects/x509/TCXExtList.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// A dictionary of n objects under an arc of its own per size and run: names and identifiers are
// taken once for the whole process by the object table, so every dictionary gets its own.
std::string writeDictionary(int n, int run)
{
    const std::string tag = std::to_string(n) + "_" + std::to_string(run);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kvo_oid_bench_" + tag + ".oids");
    const std::string arc = "1.3.6.1.4.1.99999.126." + std::to_string(n) + "." + std::to_string(run);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return {};
    }
    std::fprintf(f, "<objects oid=\"%s\">\n", arc.c_str());
    for (int i = 1; i <= n; ++i) {
        std::fprintf(f, "  <kvoBench%s_%d ln=\"Bench object %d of %s\" oid=\"%s.%d\" valtype=\"str\"%s />\n",
                     tag.c_str(), i, i, tag.c_str(), arc.c_str(), i, i % 3 == 0 ? " critical=\"Yes\"" : "");
    }
    std::fprintf(f, "</objects>\n");
    std::fclose(f);
    return path.string();
}

// Loads the dictionary with a format list of its own, empty as in a new viewer process; false when
// it does not load or not every object is registered.
bool loadOnce(const std::string& path, int n)
{
    TCXExtList formats;
    TCXExtList* previous = setRegisteredExtList(&formats);
    TKvoOIDsList dictionary;
    bool ok = dictionary.load(path.c_str()) == 0 && dictionary.count() == n;
    for (int i = 0; ok && i < dictionary.count(); ++i) {
        ok = dictionary.at(i)->nid() != 0;
    }
    setRegisteredExtList(previous);
    return ok;
}

void removeFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The viewer's case: objects the process has not seen yet, made in the object table. One run per
// size: every run leaves its objects in the process's table.
void BM_LoadNewDictionary(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = writeDictionary(n, ++run);
        state.ResumeTiming();
        const bool ok = !path.empty() && loadOnce(path, n);
        state.PauseTiming();
        removeFile(path);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the dictionary does not load whole");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadNewDictionary)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same dictionary read again: its objects are in the object table already.
void BM_ReloadDictionary(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string path = writeDictionary(n, 0);
    if (path.empty() || !loadOnce(path, n)) {
        state.SkipWithError("the dictionary does not load whole");
        return;
    }
    for (auto _ : state) {
        if (!loadOnce(path, n)) {
            state.SkipWithError("the dictionary does not load whole");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    removeFile(path);
}
BENCHMARK(BM_ReloadDictionary)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

// Time of a registry read against the size of the store file: a read once the file has changed (the
// store is read and parsed again), a read of a file unchanged since the last one, and a read of a
// store of deep key paths written one line each.
#include <platform/registry.h>

#include <benchmark/benchmark.h>
#include <testsupport/bench_rate.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A folder of its own named by XDG_CONFIG_HOME while the benchmark runs; removed at the end.
class ConfigHome
{
public:
    ConfigHome()
    {
        char pattern[] = "/tmp/kvo-registry-bench-XXXXXX";
        dir_ = ::mkdtemp(pattern) != nullptr ? pattern : "";
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            saved_ = old;
            hadOld_ = true;
        }
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    ~ConfigHome()
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        if (hadOld_) {
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;
    std::string file(const char* name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::string saved_;
    bool hadOld_ = false;
};

// A store of about `bytes` bytes in the form saves write: keys of a program's forms, ten values each.
std::string ordinaryStore(std::size_t bytes)
{
    std::string text = "; Registry of the key-container system: one key a section, one value a line.\n";
    text += "\n[Software]\n\n[Software\\Velmar]\n\n[Software\\Velmar\\Bench]\n\"Probe\"=\"found\"\n";
    for (int k = 0; text.size() < bytes; ++k) {
        text += "\n[Software\\Velmar\\Bench\\Form" + std::to_string(k) + "]\n";
        for (int v = 0; v < 10; ++v) {
            text += "\"Value" + std::to_string(v) + "\"=\"some setting text of a form\"\n";
        }
    }
    return text;
}

// A store of about `bytes` bytes of header lines each 512 steps of 255 characters deep.
std::string deepStore(std::size_t bytes)
{
    std::string text = "[Software\\Velmar\\Bench]\n\"Probe\"=\"found\"\n";
    for (int line = 0; text.size() < bytes; ++line) {
        std::string path;
        for (int step = 0; step < 512; ++step) {
            path += (step == 0 ? "" : "\\") + std::string(250, 'a') + std::to_string(10000 + line);
        }
        text += "[" + path + "]\n";
    }
    return text;
}

// Replaces the store by a new file of the same text, as a save by another program would.
void replaceStore(const ConfigHome& home, const std::string& text)
{
    const std::string temp = home.file("kvo.registry.new");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::rename(temp.c_str(), home.file("kvo.registry").c_str());
}

void readProbe(benchmark::State& state)
{
    kvo::platform::RegKey key = 0;
    if (kvo::platform::regOpenKey(kvo::platform::kRegCurrentUser, "Software\\Velmar\\Bench", false, &key) !=
        0) {
        state.SkipWithError("the probe key is missing");
        return;
    }
    kvo::platform::RegValue v;
    if (kvo::platform::regQueryValue(key, "Probe", &v) != 0 || v.data != "found") {
        state.SkipWithError("the probe value is missing");
    }
    kvo::platform::regCloseKey(key);
}

void readAfterChange(benchmark::State& state, const std::string& text)
{
    const ConfigHome home;
    for (auto _ : state) {
        state.PauseTiming();
        replaceStore(home, text);
        state.ResumeTiming();
        readProbe(state);
    }
    testsupport::setBytesProcessed(state, static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_registryReadChangedStore(benchmark::State& state)
{
    readAfterChange(state, ordinaryStore(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_registryReadChangedStore)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Arg(60 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_registryReadDeepHeaders(benchmark::State& state)
{
    readAfterChange(state, deepStore(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_registryReadDeepHeaders)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_registryReadUnchangedStore(benchmark::State& state)
{
    const ConfigHome home;
    const std::string text = ordinaryStore(static_cast<std::size_t>(state.range(0)));
    replaceStore(home, text);
    readProbe(state); // the first read of the file is the changed-store case, not this one
    for (auto _ : state) {
        readProbe(state);
    }
}
BENCHMARK(BM_registryReadUnchangedStore)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Arg(60 << 20)
    ->Unit(benchmark::kMicrosecond);

} // namespace

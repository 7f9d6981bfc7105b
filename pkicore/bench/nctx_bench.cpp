// Opening and saving a key container in memory: a native stream with keys on curves 1 and 10, a
// key-agreement key with parameters of its own and S-blocks, under a password (the argument is the
// number of certificates held; 0 while the containers hold keys only).
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/ossl/dstu_engine.h>

namespace {

constexpr const char* kPassword = "bench password";

void addKey(TCBaseUserKeysContext& c, uint8_t list, const TCBaseDomainPars* pars, bool borrowed, bool ka)
{
    auto key = std::make_unique<TCPrivateKey>(0);
    key->generate(pars, borrowed);
    key->setFlags(KVO_PKEY_KEY_AGREEMENT, ka);
    key->initID(nullptr);
    c.list(list)->insert(key.release());
}

// The container and its stream, made once.
struct Fixture
{
    TCBaseUserKeysContext container;
    std::vector<uint8_t> stream;

    Fixture()
    {
        Kvo_OSSLInit();
        TCDSTUDomainPars sign;
        sign.setAlgID(0x401);
        container.setDefSignPars(&sign);
        addKey(container, KVO_LIST_KEYS, container.getDefSignPars(), true, false);
        TCDSTUDomainPars ka;
        ka.setAlgID(0x481);
        uint8_t entries[128];
        for (int i = 0; i < 128; ++i) {
            entries[i] = static_cast<uint8_t>((i * 7 + i / 16) & 15);
        }
        ka.setSBlock(entries);
        addKey(container, KVO_LIST_KEYS, &ka, false, true);
        TCDSTUDomainPars curve10;
        curve10.setAlgID(0x40A);
        addKey(container, KVO_LIST_NEW_KEYS, &curve10, false, false);
        container.loaded();
        TCMemoryIOStream s;
        container.saveToStream(s, kPassword, true);
        const auto* p = static_cast<const uint8_t*>(s.bufferPtr());
        stream.assign(p, p + s.length());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_NctxOpen(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TCMemoryIOStream s(f.stream.data(), static_cast<unsigned>(f.stream.size()), 0);
        TCBaseUserKeysContext c;
        if (c.loadFromStream(s, kPassword) != 0) {
            state.SkipWithError("the container does not open");
            break;
        }
        benchmark::DoNotOptimize(c.actSignKey());
    }
}

void BM_NctxSave(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        TCMemoryIOStream s;
        if (f.container.saveToStream(s, kPassword, true) != 0) {
            state.SkipWithError("the container does not save");
            break;
        }
        benchmark::DoNotOptimize(s.length());
    }
}

} // namespace

// Goal: opening a container of keys only within 200 us.
BENCHMARK(BM_NctxOpen)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NctxSave)->Arg(0)->Unit(benchmark::kMicrosecond);

// Speed of the PKCS#12 library's password-based key derivation: PBKDF2 over HMAC-GOST 34.311 with
// the 10000 iterations protected files use (goal: 20 ms or less on one thread).
#include <pfxlib/crypto/TvHmac.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void Pbkdf2Gost10000(benchmark::State& state)
{
    const std::uint8_t password[] = "correct horse battery";
    const std::vector<std::uint8_t> salt(32, 0x5A);
    for (auto _ : state) {
        tev::CTvByteArray key;
        tev::crypto::TvPbkdf2(key, password, sizeof password - 1, salt.data(), 32, 10000, 256);
        benchmark::DoNotOptimize(key.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(Pbkdf2Gost10000)->Unit(benchmark::kMillisecond);

void HmacGost64Bytes(benchmark::State& state)
{
    tev::crypto::CTvG34311Hash hash;
    const std::vector<std::uint8_t> key(32, 0x11);
    const std::vector<std::uint8_t> message(64, 0x22);
    for (auto _ : state) {
        tev::CTvByteArray out;
        tev::crypto::TvHmac(out, hash, key.data(), 32, message.data(), 64);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(HmacGost64Bytes);

} // namespace

// GOST 28147-89 engine: S-block expansion, the choice of kernels, and the six exported engine
// functions over the caller's key, table and running value.
#include <algprov/g28147_engine.h>

#include "cpu_features_impl.h"
#include "g28147_impl.h"

#include <platform/secure_zero.h>

#include <x86intrin.h>

namespace algprov::g28147 {

// Expands a 128-byte S-block into the 1024-word table the round function looks up, and gives
// callers raw block operations over that table. Each exported coder loads the 32 key bytes into
// words that are wiped on return, then runs the process-wide kernel set in place over count 8-byte
// blocks. No context is kept between calls: the caller's gamma, feedback or MAC buffer is read at
// the start and written back at the end, so passing it on continues the stream. The table must
// have been expanded before any coder is called.
void expandSblock(const std::uint8_t* sblock, std::uint32_t* table)
{
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* lo = sblock + 16 * (2 * i);
        const std::uint8_t* hi = sblock + 16 * (2 * i + 1);
        const int shift = 8 * i + 11;
        for (int x = 0; x < 256; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>((lo[x & 15] & 15) | (hi[x >> 4] & 15) << 4);
            // The masks keep the shifts in range when 8i + 11 passes 31: for i = 3 the shift is
            // 35, so v goes left by 3 and right by 29. For i = 2 and v = 0xAB the rotation by 27
            // gives 0x58000005.
            table[256 * i + x] = (v << (shift & 31)) | (v >> ((32 - shift) & 31));
        }
    }
}

// Entry i,x of the table holds row(2i)[x & 15] | row(2i+1)[x >> 4] << 4 rotated left by 8i + 11.
void nibbleTables(const std::uint32_t* table, std::uint8_t* out)
{
    for (int i = 0; i < 4; ++i) {
        const int r = (8 * i + 11) & 31;
        for (int v = 0; v < 16; ++v) {
            // Index v selects entry v of the low row with entry 0 of the high row, and index 16v
            // the reverse. Rotating back and masking then drops the unwanted entry 0.
            const std::uint32_t a = table[256 * i + v], b = table[256 * i + 16 * v];
            out[16 * i + v] = static_cast<std::uint8_t>(((a >> r) | (a << ((32 - r) & 31))) & 0x0F);
            out[64 + 16 * i + v] = static_cast<std::uint8_t>(((b >> r) | (b << ((32 - r) & 31))) & 0xF0);
        }
    }
}

const Kernels& kernels()
{
    // The static is initialised once, even with concurrent first calls, so every later call gets
    // the same set.
    static const Kernels* const chosen = [] {
        const Kernels* k = nullptr;
        switch (kernelChoice().set) {
        case KernelSet::avx512vbmi:
            k = avx512Kernels();
            break;
        case KernelSet::avx2:
            k = avx2Kernels();
            break;
        case KernelSet::portable:
            break;
        }
        // A null set falls straight back to the portable kernels, without trying another vector
        // set.
        return k != nullptr ? k : &portableKernels();
    }();
    return *chosen;
}

} // namespace algprov::g28147

namespace {

using namespace algprov::g28147;

// Key words live on the stack for the call only and are wiped on the way out.
struct KeyWords
{
    std::uint32_t k[kKeyWords];
    explicit KeyWords(const std::uint8_t* key) { loadKey(key, k); }
    ~KeyWords() { kvo::platform::secureZero(k, sizeof k); }
    KeyWords(const KeyWords&) = delete;
    KeyWords& operator=(const KeyWords&) = delete;
};

} // namespace

extern "C" {

ALGPROV_API void tevCipherExpandSblock(const uint8_t* sblock, uint32_t* table)
{
    expandSblock(sblock, table);
}

ALGPROV_API void tevCipherCoderSS(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                  const uint32_t* table)
{
    const KeyWords k(key);
    if ((control & CSP_CODER_DECRYPT) != 0) {
        kernels().ecbDecrypt(k.k, table, nullptr, blocks, count);
    } else {
        kernels().ecbEncrypt(k.k, table, nullptr, blocks, count);
    }
}

ALGPROV_API void tevCipherCoderGamma(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                     const uint32_t* table, uint8_t* gamma)
{
    const KeyWords k(key);
    std::uint32_t s[2] = {load32(gamma), load32(gamma + 4)};
    // Without the ready flag the buffer holds a synchronisation value, which is encrypted once to
    // become the counter. The counter itself is written back, so a continuing call must set the
    // flag or it would be encrypted again.
    if ((control & CSP_CODER_GAMMA_READY) == 0) {
        encryptWords(k.k, table, s[0], s[1]);
    }
    kernels().gamma(k.k, table, nullptr, blocks, count, s);
    store32(gamma, s[0]);
    store32(gamma + 4, s[1]);
}

ALGPROV_API void tevCipherCoderGammaFB(uint32_t control, uint8_t* blocks, size_t count, const uint8_t* key,
                                       const uint32_t* table, uint8_t* feedback)
{
    const KeyWords k(key);
    std::uint32_t s[2] = {load32(feedback), load32(feedback + 4)};
    if ((control & CSP_CODER_DECRYPT) != 0) {
        kernels().gammaFbDecrypt(k.k, table, nullptr, blocks, count, s);
    } else {
        kernels().gammaFbEncrypt(k.k, table, nullptr, blocks, count, s);
    }
    // In both directions this is the last ciphertext block, or the old value when count is 0.
    store32(feedback, s[0]);
    store32(feedback + 4, s[1]);
}

ALGPROV_API void tevCipherMakeImit(const uint8_t* blocks, size_t count, const uint8_t* key,
                                   const uint32_t* table, uint8_t* mac)
{
    const KeyWords k(key);
    // A new MAC starts from eight zero bytes; only whole blocks are folded, so padding is left to
    // the caller.
    std::uint32_t s[2] = {load32(mac), load32(mac + 4)};
    kernels().imit(k.k, table, blocks, count, s);
    store32(mac, s[0]);
    store32(mac + 4, s[1]);
}

ALGPROV_API uint64_t tevCipherGetCPUTimeStamp(void)
{
    // The read is not serialising, so neighbouring instructions may execute across it.
    return __rdtsc();
}

// The second exported names share the first ones' code.
ALGPROV_API void _tevCipherExpandSblock(const uint8_t*, uint32_t*)
    __attribute__((alias("tevCipherExpandSblock")));
// An alias names its target by symbol, which works here because C linkage leaves the names
// unmangled and the target is defined in this same unit.
ALGPROV_API void _tevCipherCoderSS(uint32_t, uint8_t*, size_t, const uint8_t*, const uint32_t*)
    __attribute__((alias("tevCipherCoderSS")));
ALGPROV_API void _tevCipherCoderGamma(uint32_t, uint8_t*, size_t, const uint8_t*, const uint32_t*, uint8_t*)
    __attribute__((alias("tevCipherCoderGamma")));
ALGPROV_API void _tevCipherCoderGammaFB(uint32_t, uint8_t*, size_t, const uint8_t*, const uint32_t*, uint8_t*)
    __attribute__((alias("tevCipherCoderGammaFB")));
ALGPROV_API void _tevCipherMakeImit(const uint8_t*, size_t, const uint8_t*, const uint32_t*, uint8_t*)
    __attribute__((alias("tevCipherMakeImit")));
ALGPROV_API uint64_t _tevCipherGetCPUTimeStamp(void) __attribute__((alias("tevCipherGetCPUTimeStamp")));

} // extern "C"

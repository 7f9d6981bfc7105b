// Start-up self-tests of the provider, in their fixed order: GOST 28147-89 vectors, the GOST
// 34.311-95 example, the generator's statistics, the DSTU 4145 worked example and a key
// agreement between two fixed key pairs.
#include <algprov/csp_startup.h>

#include "rng_impl.h"
#include "selftest_impl.h"

#include <algprov/csp_random.h>
#include <algprov/dstu4145.h>
#include <algprov/g28147.h>
#include <algprov/g3411.h>
#include <platform/secure_zero.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace algprov::selftest {

namespace {

// Runs the known-answer checks through the provider's public context functions, so a pass covers
// handles and call sequences as well as the algorithms. seedAndTest seeds the generator and enters
// CSPRunInternalTests, which walks the groups in array order and stops at the first that fails.
// The groups create contexts, so the started flag must be set beforehand, as CSPInitialize does.
// Stored vectors in gData are read and not changed, which lets the groups run again at any time;
// the filter held here is picked up by testRng on each run.
std::atomic<void (*)(std::uint8_t*, std::size_t)> gRngFilter{nullptr};

// Reverses the order of the 32-bit words and keeps the bytes inside each word. For n = 8 the
// source words w0 w1 come out as w1 w0. The buffers must not overlap, and bytes past the last
// whole word are not copied.
void reverseWords(std::uint8_t* dst, const std::uint8_t* src, std::size_t n)
{
    const std::size_t words = n / 4;
    for (std::size_t i = 0; i < words; ++i) {
        std::memcpy(dst + 4 * i, src + 4 * (words - 1 - i), 4);
    }
}

bool runG28147(const G28147Vector& stored, const std::uint8_t* sblock)
{
    G28147Vector v;
    v.mode = stored.mode;
    v.length = stored.length;
    // The bound keeps the copies into v.in, v.out and data inside their 32 bytes; the multiple of
    // 8 means whole cipher blocks, and so whole words for reverseWords.
    if (v.length > sizeof v.in || v.length % 8 != 0) {
        return false;
    }
    reverseWords(v.key, stored.key, sizeof v.key);
    reverseWords(v.sync, stored.sync, sizeof v.sync);
    reverseWords(v.in, stored.in, v.length);
    // A MAC vector stores 8 bytes of answer whatever its input length; a cipher vector's answer is
    // as long as its input.
    const std::size_t outLen = v.mode == 0 ? 8 : v.length;
    reverseWords(v.out, stored.out, outLen);
    bool ok = false;
    CSPHandle h = 0;
    if (v.mode == 0) {
        std::uint8_t mac[8];
        std::uint32_t macLen = sizeof mac;
        ok = CSPImitCreateCtx(&h, sblock, v.key) == CSP_OK && CSPImitBegin(h) == CSP_OK &&
             CSPImitUpdate(h, v.in, v.length) == CSP_OK && CSPImitFinal(h, mac, &macLen) == CSP_OK &&
             macLen == 8 && std::memcmp(mac, v.out, 8) == 0;
        // A failed creation leaves h at 0, so there is nothing to destroy; a failure in a later
        // step still frees the context.
        if (h != 0) {
            CSPImitDestroyCtx(h);
        }
    } else {
        std::uint8_t data[32];
        std::memcpy(data, v.in, v.length);
        // Simple replacement takes no synchronisation value, so that call is left out for it and
        // required for the other modes.
        const bool needsSync = (v.mode & CSP_G28147_SS) == 0;
        ok = CSPG28147CreateCtx(&h, v.mode, sblock, v.key) == CSP_OK &&
             (!needsSync || CSPG28147SetSync(h, v.sync) == CSP_OK) &&
             CSPG28147ProcessData(h, data, v.length) == CSP_OK && std::memcmp(data, v.out, v.length) == 0;
        if (h != 0) {
            CSPG28147DestroyCtx(h);
        }
    }
    // The copy holds the key in its working order, so it is wiped on both the passing and the
    // failing path.
    kvo::platform::secureZero(&v, sizeof v);
    return ok;
}

} // namespace

void setRngTestFilter(void (*filter)(std::uint8_t*, std::size_t)) noexcept
{
    gRngFilter.store(filter);
}

CSPStatus testG28147() noexcept
{
    bool ok = true;
    for (const G28147Vector& v : gData.g28147) { // every vector runs, even after a failure
        // The call stands left of && because a false ok on that side would short-circuit the
        // remaining vectors.
        ok = runG28147(v, gData.sblock) && ok;
    }
    return ok ? CSP_OK : CSP_ERR_SELFTEST_G28147;
}

CSPStatus testG3411() noexcept
{
    CSPHandle h = 0;
    if (CSPG3411CreateCtx(&h, gData.sblock) != CSP_OK) {
        return CSP_ERR_SELFTEST_G3411;
    }
    bool ok = CSPG3411Begin(h) == CSP_OK;
    // One byte per call makes the hash assemble its blocks across updates: the 50 bytes form one
    // full 32-byte block and an 18-byte tail that Final has to complete.
    for (std::size_t i = 0; ok && i < sizeof gData.hashMessage; ++i) {
        ok = CSPG3411Update(h, gData.hashMessage + i, 1) == CSP_OK;
    }
    std::uint8_t out[32];
    std::uint32_t len = sizeof out;
    ok = ok && CSPG3411Final(h, out, &len) == CSP_OK && len == 32 &&
         std::memcmp(out, gData.hashExpected, sizeof out) == 0;
    CSPG3411DestroyCtx(h);
    return ok ? CSP_OK : CSP_ERR_SELFTEST_G3411;
}

CSPStatus testRng() noexcept
{
    CSPHandle h = 0;
    if (CSPRandomCreateCtx(&h) != CSP_OK) {
        return CSP_ERR_SELFTEST_RNG;
    }
    static std::uint8_t buf[rng::kStatBytes];
    bool ok = CSPRandomGenerateBuffer(h, buf, sizeof buf) == CSP_OK;
    CSPRandomDestroyCtx(h);
    // The filter sits between generation and judgement, so a test can spoil good output; it cannot
    // turn a failed generation into a pass, since ok is already false.
    if (auto* filter = gRngFilter.load(); filter != nullptr) {
        filter(buf, sizeof buf);
    }
    ok = ok && rng::statisticalTest(buf) == CSP_OK;
    kvo::platform::secureZero(buf, sizeof buf);
    return ok ? CSP_OK : CSP_ERR_SELFTEST_RNG;
}

CSPStatus seedAndTest() noexcept
{
    // Seeding must come first: testRng draws from the generator. Its own error code is passed on
    // unchanged, so a seeding failure can be told from a failed group.
    const CSPStatus rc = DSTUInitializeRnd(nullptr, nullptr, nullptr);
    if (rc != CSP_OK) {
        return rc;
    }
    return CSPRunInternalTests(0);
}

void startupFailureText(CSPStatus code, char* out, std::size_t size) noexcept
{
    std::snprintf(out, size, "Ошибка инициализации библиотеки ALGPROV.DLL. Код ошибки %d",
                  static_cast<int>(code));
}

} // namespace algprov::selftest

extern "C" {

ALGPROV_API CSPStatus CSPRunInternalTests(uint32_t)
{
    using namespace algprov::selftest;
    CSPStatus (*const groups[])() noexcept = {testG28147, testG3411, testRng, testDstuSign, testKeyAgreement};
    for (auto* group : groups) {
        const CSPStatus rc = group();
        if (rc != CSP_OK) {
            return rc;
        }
    }
    return CSP_OK;
}

ALGPROV_API void CSPReverseKey(uint8_t* buffer, uint32_t length)
{
    DSTUReverseByteOrder(buffer, length);
}

ALGPROV_API CSPStatus DllGetVersion(CSPDllVersionInfo* info)
{
    if (info == nullptr) {
        return CSP_ERR_BAD_ARG;
    }
    // Fields past the declared size are left alone.
    const std::uint32_t declared = info->size;
    const std::uint32_t values[5] = {sizeof(CSPDllVersionInfo), 2, 0, 2, 1};
    std::uint32_t* fields[5] = {&info->size, &info->major, &info->minor, &info->build, &info->platform};
    if (declared < 4 * 5) {
        // Field i ends at byte 4 * (i + 1) and is written only if that lies within the declared
        // size. With 12 declared, major (8) and minor (12) are written and build (16) is not. The
        // caller's size field stays as it was.
        for (std::uint32_t i = 1; i < 5 && 4 * (i + 1) <= declared; ++i) {
            *fields[i] = values[i];
        }
        return CSP_OK;
    }
    // With room for the whole record, size is overwritten too: a caller that declared 24 reads
    // back 20.
    for (std::uint32_t i = 0; i < 5; ++i) {
        *fields[i] = values[i];
    }
    return CSP_OK;
}

} // extern "C"

// The program's exported GOST 28147-89 functions over the shared context, the forwarding
// library's generator contexts and its MAC. The second names are aliases of the first ones'
// addresses.
#include "app/shell/gost28147_exports.h"

#include "app/shell/THV32G28147.h"

#include <algbridge/algbridge.h>

#include <cstddef>

namespace {

// Built before the program's entry, destroyed at exit.
THV32G28147 sharedContext;

// length random bytes from a generator context made for this call alone; false when none can be
// made or it cannot deliver.
bool randomBytes(std::uint8_t* out, std::size_t length)
{
    CSPHandle random = 0;
    if (Kvo_CSPRandomCreateCtx(&random) != 0) {
        return false;
    }
    const bool filled = Kvo_CSPRandomGenerateBuffer(random, out, length) == 0;
    Kvo_CSPRandomDestroyCtx(random);
    return filled;
}

} // namespace

extern "C" {

uint8_t* getDefaultSBlock(void)
{
    return Kvo_GetDefSBlock();
}

int32_t velmarInitialize(const uint8_t* sblock)
{
    sharedContext.setSBlock(sblock);
    return 0;
}

int32_t velmarGenerateKey(uint8_t* key32, int32_t failValue)
{
    return key32 != nullptr && randomBytes(key32, 32) ? 0 : failValue;
}

uint32_t velmarGetRandomValue(void)
{
    std::uint8_t bytes[4] = {};
    if (!randomBytes(bytes, sizeof bytes)) {
        return 0;
    }
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

int32_t velmarCoderSS_Slow(int32_t direction, uint8_t* data, uint32_t blocks, const uint8_t* key32)
{
    return sharedContext.simpleReplacement(direction != 0, data, blocks, key32);
}

int32_t velmarCoderGamma_Slow(int32_t direction, uint8_t* data, uint32_t blocks, const uint8_t* key32,
                              const uint8_t* sync8)
{
    return sharedContext.gamma(direction != 0, data, blocks, key32, sync8);
}

int32_t velmarCoderGammaOS_Slow(int32_t direction, uint8_t* data, uint32_t blocks, const uint8_t* key32,
                                const uint8_t* sync8)
{
    return sharedContext.gammaFeedback(direction != 0, data, blocks, key32, sync8);
}

int32_t velmarMakeImit_Slow(const uint8_t* data, uint32_t blocks, uint8_t* mac8, const uint8_t* key32)
{
    return Kvo_makeImit(data, blocks, key32, mac8);
}

KEYSHELL_GOST_API decltype(velmarGenerateKey) generateKey __attribute__((alias("velmarGenerateKey")));
KEYSHELL_GOST_API decltype(velmarGetRandomValue) getRandomValue
    __attribute__((alias("velmarGetRandomValue")));
KEYSHELL_GOST_API decltype(velmarCoderSS_Slow) coderDS __attribute__((alias("velmarCoderSS_Slow")));

} // extern "C"

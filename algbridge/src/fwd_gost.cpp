// Forwarders of the provider's start-up and of its GOST 28147 cipher and MAC, GOST 34.311 hash and
// random generator contexts.
#include "forward_impl.h"

// Generates the exported functions for provider start-up and for the cipher, MAC, hash and random
// generator contexts: 40 entries, so 120 names with the two aliases of each. In this list just
// DSTUCSPInitialize has a target of another name, DSTUInitialize. The calls keep no state here; it
// sits behind the provider's handles, except for the default S-block, which CSPSetDefaultSblock
// changes without a handle. Many entries share a prototype, such as SetSync, SetImit, SetKey and
// SetSblock of the cipher, so the static assertion would accept one in place of another, and a new
// entry needs its own check of the target.
KVO_FORWARD(CSPStatus, CSPInitialize, CSPInitialize, (void), ())
KVO_FORWARD(CSPStatus, DSTUCSPInitialize, DSTUInitialize, (void), ())
KVO_FORWARD(void, CSPSetDefaultSblock, CSPSetDefaultSblock, (const uint8_t* sblock), (sblock))

KVO_FORWARD(CSPStatus, CSPG28147CreateCtx, CSPG28147CreateCtx,
            (CSPHandle * ctx, uint32_t mode, const uint8_t* sblock, const uint8_t* key),
            (ctx, mode, sblock, key))
KVO_FORWARD(CSPStatus, CSPG28147DuplicateCtx, CSPG28147DuplicateCtx, (CSPHandle * copy, CSPHandle ctx),
            (copy, ctx))
KVO_FORWARD(CSPStatus, CSPG28147DestroyCtx, CSPG28147DestroyCtx, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPG28147SetMode, CSPG28147SetMode, (CSPHandle ctx, uint32_t mode), (ctx, mode))
KVO_FORWARD(CSPStatus, CSPG28147SetSync, CSPG28147SetSync, (CSPHandle ctx, const uint8_t* sync8),
            (ctx, sync8))
KVO_FORWARD(CSPStatus, CSPG28147SetKey, CSPG28147SetKey, (CSPHandle ctx, const uint8_t* key32), (ctx, key32))
KVO_FORWARD(CSPStatus, CSPG28147SetSblock, CSPG28147SetSblock, (CSPHandle ctx, const uint8_t* sblock),
            (ctx, sblock))
KVO_FORWARD(CSPStatus, CSPG28147GenerateKey, CSPG28147GenerateKey, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPG28147ProcessData, CSPG28147ProcessData,
            (CSPHandle ctx, uint8_t* data, size_t length), (ctx, data, length))
KVO_FORWARD(CSPStatus, CSPG28147Begin, CSPG28147Begin, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPG28147GetImit, CSPG28147GetImit, (CSPHandle ctx, uint8_t* out, uint32_t* length),
            (ctx, out, length))
KVO_FORWARD(CSPStatus, CSPG28147SetImit, CSPG28147SetImit, (CSPHandle ctx, const uint8_t* imit8),
            (ctx, imit8))
KVO_FORWARD(CSPStatus, CSPG28147GetKey, CSPG28147GetKey, (CSPHandle ctx, uint8_t* out, uint32_t* length),
            (ctx, out, length))
KVO_FORWARD(CSPStatus, CSPG28147GetSync, CSPG28147GetSync, (CSPHandle ctx, uint8_t* out8), (ctx, out8))
KVO_FORWARD(CSPStatus, CSPG28147GetGamma, CSPG28147GetGamma, (CSPHandle ctx, uint8_t* out8), (ctx, out8))

KVO_FORWARD(CSPStatus, CSPRandomCreateCtx, CSPRandomCreateCtx, (CSPHandle * ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPRandomDuplicateCtx, CSPRandomDuplicateCtx, (CSPHandle * copy, CSPHandle ctx),
            (copy, ctx))
KVO_FORWARD(CSPStatus, CSPRandomDestroyCtx, CSPRandomDestroyCtx, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPRandomGenerateBuffer, CSPRandomGenerateBuffer,
            (CSPHandle ctx, uint8_t* buffer, size_t length), (ctx, buffer, length))
KVO_FORWARD(CSPStatus, CSPRandomUpdateSeed, CSPRandomUpdateSeed,
            (CSPHandle ctx, const uint8_t* data, size_t length), (ctx, data, length))

KVO_FORWARD(CSPStatus, CSPImitCreateCtx, CSPImitCreateCtx,
            (CSPHandle * ctx, const uint8_t* sblock, const uint8_t* key32), (ctx, sblock, key32))
KVO_FORWARD(CSPStatus, CSPImitDuplicateCtx, CSPImitDuplicateCtx, (CSPHandle * copy, CSPHandle ctx),
            (copy, ctx))
KVO_FORWARD(CSPStatus, CSPImitDestroyCtx, CSPImitDestroyCtx, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPImitBegin, CSPImitBegin, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPImitUpdate, CSPImitUpdate, (CSPHandle ctx, const uint8_t* data, size_t length),
            (ctx, data, length))
KVO_FORWARD(CSPStatus, CSPImitFinal, CSPImitFinal, (CSPHandle ctx, uint8_t* out, uint32_t* length),
            (ctx, out, length))
KVO_FORWARD(CSPStatus, CSPImitGet, CSPImitGet, (CSPHandle ctx, uint8_t* out, uint32_t* length),
            (ctx, out, length))
KVO_FORWARD(CSPStatus, CSPImitSetImit, CSPImitSetImit, (CSPHandle ctx, const uint8_t* imit8), (ctx, imit8))
KVO_FORWARD(CSPStatus, CSPImitSetKey, CSPImitSetKey, (CSPHandle ctx, const uint8_t* key32), (ctx, key32))

KVO_FORWARD(CSPStatus, CSPG3411CreateCtx, CSPG3411CreateCtx, (CSPHandle * ctx, const uint8_t* sblock),
            (ctx, sblock))
KVO_FORWARD(CSPStatus, CSPG3411DuplicateCtx, CSPG3411DuplicateCtx, (CSPHandle * copy, CSPHandle ctx),
            (copy, ctx))
KVO_FORWARD(CSPStatus, CSPG3411DestroyCtx, CSPG3411DestroyCtx, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPG3411Begin, CSPG3411Begin, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, CSPG3411Update, CSPG3411Update, (CSPHandle ctx, const uint8_t* data, size_t length),
            (ctx, data, length))
KVO_FORWARD(CSPStatus, CSPG3411Final, CSPG3411Final, (CSPHandle ctx, uint8_t* out, uint32_t* length),
            (ctx, out, length))
KVO_FORWARD(CSPStatus, CSPG3411GetHesh, CSPG3411GetHesh, (CSPHandle ctx, uint8_t* out, uint32_t* length),
            (ctx, out, length))
KVO_FORWARD(CSPStatus, CSPG3411SetHesh, CSPG3411SetHesh,
            (CSPHandle ctx, const uint8_t* value, uint32_t length), (ctx, value, length))

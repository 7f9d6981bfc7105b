// Forwarders of the DSTU 4145 signature and key-agreement contexts and the standard curves.
#include "forward_impl.h"

// Generates the exported functions for DSTU 4145 signature contexts, the standard curve lookup,
// byte reversal and key-agreement contexts. One KVO_FORWARD entry gives three names at one
// address, so the 28 entries here yield 84 symbols. Nothing is stored or checked here: arguments
// go straight to the provider, whose handles carry the state from one call to the next. The
// macro's static assertion rejects a target of another type, but it cannot tell siblings of equal
// type apart: DSTUSetPublicKey and DSTUDHSetPublicKey would both compile in either place. The last
// macro argument must therefore keep the parameters' order, and the target must be matched by eye
// or by test.
KVO_FORWARD(CSPStatus, DSTUGetStdCurve, DSTUGetStdCurve, (uint32_t number, __Kvo_CDSTUDomainParams* params),
            (number, params))
KVO_FORWARD(CSPStatus, DSTUCreateCtx, DSTUCreateCtx, (CSPHandle * ctx, const uint8_t* sblock), (ctx, sblock))
KVO_FORWARD(CSPStatus, DSTUDestroyCtx, DSTUDestroyCtx, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, DSTUSetParams, DSTUSetParams,
            (CSPHandle ctx, const __Kvo_CDSTUDomainParams* params, int32_t check), (ctx, params, check))
KVO_FORWARD(CSPStatus, DSTUGenerateKeys, DSTUGenerateKeys, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, DSTUGenerateBasePoint, DSTUGenerateBasePoint, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, DSTUSetPublicKey, DSTUSetPublicKey,
            (CSPHandle ctx, const __Kvo_CDSTUPoint* key, int32_t check), (ctx, key, check))
KVO_FORWARD(CSPStatus, DSTUSetPrivateKey, DSTUSetPrivateKey,
            (CSPHandle ctx, const __Kvo_CDSTUBigNum* key, int32_t check), (ctx, key, check))
KVO_FORWARD(CSPStatus, DSTUGetPublicKey, DSTUGetPublicKey,
            (CSPHandle ctx, __Kvo_CDSTUPoint* key, int32_t compressed), (ctx, key, compressed))
KVO_FORWARD(CSPStatus, DSTUGetPrivateKey, DSTUGetPrivateKey, (CSPHandle ctx, __Kvo_CDSTUBigNum* key),
            (ctx, key))
KVO_FORWARD(CSPStatus, DSTUGetParams, DSTUGetParams,
            (CSPHandle ctx, __Kvo_CDSTUDomainParams* params, int32_t compressed), (ctx, params, compressed))
KVO_FORWARD(CSPStatus, DSTUSignHash, DSTUSignHash,
            (CSPHandle ctx, const __Kvo_CDSTUBigNum* hash, __Kvo_CDSTUBigNum* sign), (ctx, hash, sign))
KVO_FORWARD(CSPStatus, DSTUVerifyHashSign, DSTUVerifyHashSign,
            (CSPHandle ctx, const __Kvo_CDSTUBigNum* hash, const __Kvo_CDSTUBigNum* sign), (ctx, hash, sign))
KVO_FORWARD(CSPStatus, DSTUSignData, DSTUSignData,
            (CSPHandle ctx, const uint8_t* data, uint32_t length, const __Kvo_CDSTUBigNum* start,
             __Kvo_CDSTUBigNum* sign),
            (ctx, data, length, start, sign))
KVO_FORWARD(CSPStatus, DSTUVerifyDataSign, DSTUVerifyDataSign,
            (CSPHandle ctx, const uint8_t* data, uint32_t length, const __Kvo_CDSTUBigNum* start,
             const __Kvo_CDSTUBigNum* sign),
            (ctx, data, length, start, sign))
KVO_FORWARD(void, DSTUReverseByteOrder, DSTUReverseByteOrder, (uint8_t * buffer, uint32_t length),
            (buffer, length))

KVO_FORWARD(CSPStatus, DSTUDHCreateCtx, DSTUDHCreateCtx, (CSPHandle * ctx, const uint8_t* sblock),
            (ctx, sblock))
KVO_FORWARD(CSPStatus, DSTUDHDestroyCtx, DSTUDHDestroyCtx, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, DSTUDHSetParams, DSTUDHSetParams,
            (CSPHandle ctx, const __Kvo_CDSTUDomainParams* params, int32_t check), (ctx, params, check))
KVO_FORWARD(CSPStatus, DSTUDHGenerateKeys, DSTUDHGenerateKeys, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, DSTUDHGenerateKeysDebug, DSTUDHGenerateKeysDebug,
            (CSPHandle ctx, const __Kvo_CDSTUBigNum* key), (ctx, key))
KVO_FORWARD(CSPStatus, DSTUDHGenerateBasePoint, DSTUDHGenerateBasePoint, (CSPHandle ctx), (ctx))
KVO_FORWARD(CSPStatus, DSTUDHSetPublicKey, DSTUDHSetPublicKey,
            (CSPHandle ctx, const __Kvo_CDSTUPoint* key, int32_t check), (ctx, key, check))
KVO_FORWARD(CSPStatus, DSTUDHSetPrivateKey, DSTUDHSetPrivateKey,
            (CSPHandle ctx, const __Kvo_CDSTUBigNum* key, int32_t check), (ctx, key, check))
KVO_FORWARD(CSPStatus, DSTUDHGetPublicKey, DSTUDHGetPublicKey,
            (CSPHandle ctx, __Kvo_CDSTUPoint* key, int32_t compressed), (ctx, key, compressed))
KVO_FORWARD(CSPStatus, DSTUDHGetPrivateKey, DSTUDHGetPrivateKey, (CSPHandle ctx, __Kvo_CDSTUBigNum* key),
            (ctx, key))
KVO_FORWARD(CSPStatus, DSTUDHGetParams, DSTUDHGetParams,
            (CSPHandle ctx, __Kvo_CDSTUDomainParams* params, int32_t compressed), (ctx, params, compressed))
KVO_FORWARD(CSPStatus, DSTUDHGetSharedKey, DSTUDHGetSharedKey,
            (CSPHandle ctx, const __Kvo_CDSTUPoint* peer, int32_t check, uint8_t* key32),
            (ctx, peer, check, key32))

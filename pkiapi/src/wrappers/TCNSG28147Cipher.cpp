// GOST 28147 cipher wrapper over the forwarding library.
#include <pkiapi/TCNSG28147Cipher.h>

#include "bytes_impl.h"
#include "default_key_impl.h"

namespace {

using kvo::pkiapi::u8;

// Runs GOST 28147 encryption, decryption and imit computation on one provider context. initCtx
// turns the wrapper's mode number into provider flags, creates the context and loads the key, imit
// and sync; the other methods work on that context. Without one, the methods that return a status
// report kNoContext, while clear and the setters do nothing.
constexpr CSPStatus kBadArgument = -10002;
constexpr CSPStatus kNoContext = -10013;

constexpr uint32_t kEncrypt = 0x1;
constexpr uint32_t kDecrypt = 0x2;
constexpr uint32_t kImit = 0x4;
constexpr uint32_t kSimple = 0x100;
constexpr uint32_t kGamma = 0x200;
constexpr uint32_t kGammaFb = 0x400;

constexpr unsigned kWrapperImit = 0x10;
constexpr unsigned kWrapperRandomKey = 0x20;

} // namespace

TCNSG28147Cipher::TCNSG28147Cipher() : ctx_(0) {}

// The status of initCtx is dropped; a failed setup shows later as kNoContext, for example from
// cipher().
TCNSG28147Cipher::TCNSG28147Cipher(unsigned mode, const void* key, const void* sync, const void* sblock,
                                   const void* imit)
    : ctx_(0)
{
    initCtx(mode, key, sync, sblock, imit);
}

TCNSG28147Cipher::~TCNSG28147Cipher()
{
    if (ctx_ != 0) {
        Kvo_CSPG28147DestroyCtx(ctx_);
    }
}

// The low four bits pick a table row and 0x10 adds the imit flag. Mode 2 gives 0x200 | 0x1 =
// 0x201, and 0x13 gives row 3 plus imit, 0x405. Rows 7 to 15 do not exist and give 0, yet 0x10
// alone gives 0x4, which initCtx accepts as imit only.
uint32_t TCNSG28147Cipher::mapMode(unsigned mode)
{
    static constexpr uint32_t kModes[] = {
        0,
        kSimple | kEncrypt,
        kGamma | kEncrypt,
        kGammaFb | kEncrypt,
        kSimple | kDecrypt,
        kGamma | kDecrypt,
        kGammaFb | kDecrypt,
    };
    const unsigned low = mode & 0xFu;
    const uint32_t base = low < sizeof kModes / sizeof kModes[0] ? kModes[low] : 0;
    return (mode & kWrapperImit) != 0 ? (base | kImit) : base;
}

// The old context goes first, so after a failure, even for a bad mode, the object has none. Null
// imit or sync skips that step.
KvoStatus TCNSG28147Cipher::initCtx(unsigned mode, const void* key, const void* sync, const void* sblock,
                                    const void* imit)
{
    if (ctx_ != 0) {
        Kvo_CSPG28147DestroyCtx(ctx_);
        ctx_ = 0;
    }
    const uint32_t flags = mapMode(mode);
    if (flags == 0) {
        // A mode that names no operation would give a context that silently does nothing.
        return v32CSPMapError(kBadArgument);
    }
    const void* k = key;
    // A null key means the wrapper's default key, unless bit 0x20 is set; then the null itself is
    // passed to the provider.
    if (k == nullptr && (mode & kWrapperRandomKey) == 0) {
        k = kvo::pkiapi::wrapperDefaultKey();
    }
    CSPStatus r = Kvo_CSPG28147CreateCtx(&ctx_, flags, u8(sblock), u8(k));
    if (r != 0) {
        ctx_ = 0;
        return v32CSPMapError(r);
    }
    r = Kvo_CSPG28147Begin(ctx_);
    if (r == 0 && imit != nullptr) {
        r = Kvo_CSPG28147SetImit(ctx_, u8(imit));
    }
    if (r == 0 && sync != nullptr) {
        r = Kvo_CSPG28147SetSync(ctx_, u8(sync));
    }
    // A context that failed part way is not kept, so a nonzero ctx_ means that all the requested
    // steps succeeded.
    if (r != 0) {
        Kvo_CSPG28147DestroyCtx(ctx_);
        ctx_ = 0;
    }
    return v32CSPMapError(r);
}

KvoStatus TCNSG28147Cipher::begin()
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    return v32CSPMapError(Kvo_CSPG28147Begin(ctx_));
}

void TCNSG28147Cipher::clear()
{
    if (ctx_ != 0) {
        Kvo_CSPG28147Begin(ctx_);
    }
}

// Works in place: the result replaces the caller's data.
KvoStatus TCNSG28147Cipher::cipher(void* data, unsigned length)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    return v32CSPMapError(Kvo_CSPG28147ProcessData(ctx_, u8(data), length));
}

KvoStatus TCNSG28147Cipher::getImit(void* out8)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    uint32_t len = 8;
    return v32CSPMapError(Kvo_CSPG28147GetImit(ctx_, u8(out8), &len));
}

KvoStatus TCNSG28147Cipher::getGamma(void* out8)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    return v32CSPMapError(Kvo_CSPG28147GetGamma(ctx_, u8(out8)));
}

// The caller's buffer must have room for 32 bytes, the size given to the provider.
KvoStatus TCNSG28147Cipher::getKey(void* out32)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    uint32_t len = 32;
    return v32CSPMapError(Kvo_CSPG28147GetKey(ctx_, u8(out32), &len));
}

void TCNSG28147Cipher::setImit(const void* imit8)
{
    if (ctx_ != 0) {
        Kvo_CSPG28147SetImit(ctx_, u8(imit8));
    }
}

void TCNSG28147Cipher::setGamma(const void* sync8)
{
    if (ctx_ != 0) {
        Kvo_CSPG28147SetSync(ctx_, u8(sync8));
    }
}

void TCNSG28147Cipher::setKey(const void* key32)
{
    if (ctx_ != 0) {
        Kvo_CSPG28147SetKey(ctx_, u8(key32));
    }
}

void TCNSG28147Cipher::setMode(unsigned mode)
{
    if (ctx_ != 0) {
        Kvo_CSPG28147SetMode(ctx_, mapMode(mode));
    }
}

KvoStatus TCNSG28147Cipher::duplicate(TCNSG28147Cipher& target)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    if (&target == this) {
        return 0;
    }
    // Frees the target's context before its handle is overwritten. The self test must come
    // earlier, or this would destroy the source.
    if (target.ctx_ != 0) {
        Kvo_CSPG28147DestroyCtx(target.ctx_);
        target.ctx_ = 0;
    }
    const CSPStatus r = Kvo_CSPG28147DuplicateCtx(&target.ctx_, ctx_);
    if (r != 0) {
        target.ctx_ = 0;
    }
    return v32CSPMapError(r);
}

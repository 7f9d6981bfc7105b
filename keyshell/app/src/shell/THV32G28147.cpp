// The shared GOST 28147-89 context of the exported cipher functions.
#include "app/shell/THV32G28147.h"

#include <algbridge/algbridge.h>

#include <cstddef>

namespace {

constexpr std::int32_t kLockFailed = -10005;

} // namespace

THV32G28147::~THV32G28147()
{
    if (ctx_ != 0) {
        Kvo_CSPG28147DestroyCtx(ctx_);
    }
}

std::int32_t THV32G28147::ensureContext()
{
    if (ctx_ != 0) {
        return 0;
    }
    CSPHandle made = 0;
    const std::int32_t r = Kvo_CSPG28147CreateCtx(&made, kSimpleEncrypt, nullptr, nullptr);
    if (r == 0) {
        ctx_ = made;
    }
    return r;
}

std::int32_t THV32G28147::setSBlock(const std::uint8_t* sblock)
{
    const TCCSLocker hold(lock_);
    if (!hold.held()) {
        return kLockFailed;
    }
    const std::int32_t r = ensureContext();
    return r != 0 ? r : Kvo_CSPG28147SetSblock(ctx_, sblock);
}

std::int32_t THV32G28147::run(std::uint32_t mode, std::uint8_t* data, std::uint32_t blocks,
                              const std::uint8_t* key32, bool withSync, const std::uint8_t* sync8)
{
    // Without a key, or a synchronisation value in the gamma modes, the forwarding library would
    // draw a random one, and the caller's data would be enciphered in place under a value nobody
    // holds. Refused before the lock, so neither the context nor the data is touched.
    if (key32 == nullptr || (withSync && sync8 == nullptr) || (data == nullptr && blocks != 0)) {
        return CSP_ERR_BAD_ARG;
    }
    const TCCSLocker hold(lock_);
    if (!hold.held()) {
        return kLockFailed;
    }
    std::int32_t r = ensureContext();
    if (r == 0) {
        r = Kvo_CSPG28147SetMode(ctx_, mode);
    }
    if (r == 0) {
        r = Kvo_CSPG28147SetKey(ctx_, key32);
    }
    // Setting the mode restarts the gamma from the context's stored value, which an earlier call
    // may have left; the value given to this call is set last so the gamma starts from it.
    if (r == 0 && withSync) {
        r = Kvo_CSPG28147SetSync(ctx_, sync8);
    }
    if (r == 0) {
        r = Kvo_CSPG28147ProcessData(ctx_, data, static_cast<std::size_t>(blocks) * 8u);
    }
    return r;
}

std::int32_t THV32G28147::simpleReplacement(bool decrypt, std::uint8_t* data, std::uint32_t blocks,
                                            const std::uint8_t* key32)
{
    return run(decrypt ? kSimpleDecrypt : kSimpleEncrypt, data, blocks, key32, false, nullptr);
}

std::int32_t THV32G28147::gamma(bool decrypt, std::uint8_t* data, std::uint32_t blocks,
                                const std::uint8_t* key32, const std::uint8_t* sync8)
{
    return run(decrypt ? kGammaDecrypt : kGammaEncrypt, data, blocks, key32, true, sync8);
}

std::int32_t THV32G28147::gammaFeedback(bool decrypt, std::uint8_t* data, std::uint32_t blocks,
                                        const std::uint8_t* key32, const std::uint8_t* sync8)
{
    return run(decrypt ? kGammaFbDecrypt : kGammaFbEncrypt, data, blocks, key32, true, sync8);
}

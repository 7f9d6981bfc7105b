// GOST 28147 MAC wrapper over the forwarding library.
#include <pkiapi/TCNSImitMaker.h>

#include <algorithm>
#include <new>

#include <platform/secure_zero.h>

#include "bytes_impl.h"
#include "default_key_impl.h"

namespace {

using kvo::pkiapi::u8;

constexpr CSPStatus kNoMemory = -10001;
constexpr CSPStatus kNoContext = -10013;

void wipe(std::vector<uint8_t>& v)
{
    if (!v.empty()) {
        kvo::platform::secureZero(v.data(), v.size());
    }
}

} // namespace

TCNSImitMaker::TCNSImitMaker() : ctx_(0) {}

TCNSImitMaker::TCNSImitMaker(const void* key, const void* sblock, const void* start) : ctx_(0)
{
    initCtx(key, sblock, start);
}

TCNSImitMaker::~TCNSImitMaker()
{
    destroy();
    // The collected data is what the MAC protects (keys, container items): wipe it, including
    // what a reallocation may have left in capacity beyond the size.
    data_.resize(data_.capacity());
    wipe(data_);
}

KvoStatus TCNSImitMaker::initCtx(const void* key, const void* sblock, const void* /*start*/)
{
    destroy();
    const void* k = key != nullptr ? key : kvo::pkiapi::wrapperDefaultKey();
    CSPStatus r = Kvo_CSPImitCreateCtx(&ctx_, u8(sblock), u8(k));
    if (r != 0) {
        ctx_ = 0;
        return v32CSPMapError(r);
    }
    // The start value is deliberately not preset: every MAC starts from 0, and the stored files
    // made by the system depend on it.
    return v32CSPMapError(Kvo_CSPImitBegin(ctx_));
}

void TCNSImitMaker::set(const void* value8)
{
    if (value8 != nullptr && ctx_ != 0) {
        Kvo_CSPImitSetImit(ctx_, u8(value8));
    }
}

KvoStatus TCNSImitMaker::update(const void* data, unsigned length)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    if (length == 0) {
        return 0;
    }
    if (data == nullptr) {
        return v32CSPMapError(-10002);
    }
    const auto* p = static_cast<const uint8_t*>(data);
    try {
        if (data_.capacity() < data_.size() + length) {
            // Grow by hand so the old block is wiped before it is given back.
            std::vector<uint8_t> bigger;
            bigger.reserve(std::max(data_.size() + length, 2 * data_.capacity()));
            bigger.assign(data_.begin(), data_.end());
            data_.resize(data_.capacity());
            wipe(data_);
            data_.swap(bigger);
        }
        data_.insert(data_.end(), p, p + length);
    } catch (const std::bad_alloc&) {
        return v32CSPMapError(kNoMemory);
    }
    return 0;
}

KvoStatus TCNSImitMaker::get(void* out8)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    if (!data_.empty()) {
        const CSPStatus r = Kvo_CSPImitUpdate(ctx_, data_.data(), data_.size());
        if (r != 0) {
            return v32CSPMapError(r);
        }
    }
    uint32_t len = 8;
    return v32CSPMapError(Kvo_CSPImitFinal(ctx_, u8(out8), &len));
}

KvoStatus TCNSImitMaker::begin()
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    return v32CSPMapError(Kvo_CSPImitBegin(ctx_));
}

void TCNSImitMaker::clear()
{
    if (ctx_ != 0) {
        Kvo_CSPImitBegin(ctx_);
    }
}

void TCNSImitMaker::destroy()
{
    if (ctx_ != 0) {
        Kvo_CSPImitDestroyCtx(ctx_);
        ctx_ = 0;
    }
}

KvoStatus TCNSImitMaker::duplicate(TCNSImitMaker& target)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    if (&target == this) {
        return 0;
    }
    target.destroy();
    const CSPStatus r = Kvo_CSPImitDuplicateCtx(&target.ctx_, ctx_);
    if (r != 0) {
        target.ctx_ = 0;
    }
    return v32CSPMapError(r);
}

// GOST 34.311 hash wrapper over the forwarding library.
#include <pkiapi/TCNSG3411Hash.h>

#include <cstring>

#include <pkiapi/kvo_status.h>
#include <platform/secure_zero.h>

#include "bytes_impl.h"

namespace {

using kvo::pkiapi::u8;

// Computes a GOST 34.311 hash in a provider context and keeps the finished 32 bytes in value_.
// empty_ is true until a value is there. The usual path is begin, update as often as needed, then
// get or getHash, which finish the hash through end. setHash instead puts a given value into both
// the context and value_.
constexpr CSPStatus kNoContext = -10013;

} // namespace

TCNSG3411Hash::TCNSG3411Hash() : ctx_(0), value_{}, empty_(true), sblock_(nullptr) {}

TCNSG3411Hash::TCNSG3411Hash(const void* sblock) : ctx_(0), value_{}, empty_(true), sblock_(nullptr)
{
    init(sblock);
}

TCNSG3411Hash::TCNSG3411Hash(const TCNSG3411Hash& other) : ctx_(0), value_{}, empty_(true), sblock_(nullptr)
{
    if (other.ctx_ == 0 || Kvo_CSPG3411DuplicateCtx(&ctx_, other.ctx_) != 0) {
        ctx_ = 0;
        return;
    }
    empty_ = other.empty_;
    std::memcpy(value_, other.value_, sizeof value_);
}

TCNSG3411Hash::~TCNSG3411Hash()
{
    destroy();
    kvo::platform::secureZero(value_, sizeof value_);
}

KvoStatus TCNSG3411Hash::init(const void* sblock)
{
    if (ctx_ == 0) {
        const CSPStatus r = Kvo_CSPG3411CreateCtx(&ctx_, u8(sblock));
        if (r != 0) {
            ctx_ = 0;
            return v32CSPMapError(r);
        }
    }
    // Only the pointer is kept, and begin and setHash hand it to init again, so the caller's table
    // must stay valid until then.
    sblock_ = sblock;
    empty_ = true;
    kvo::platform::secureZero(value_, sizeof value_);
    return 0;
}

void TCNSG3411Hash::destroy()
{
    if (ctx_ != 0) {
        Kvo_CSPG3411DestroyCtx(ctx_);
        ctx_ = 0;
    }
}

KvoStatus TCNSG3411Hash::begin()
{
    const KvoStatus st = init(sblock_);
    if (st != 0) {
        return st;
    }
    return v32CSPMapError(Kvo_CSPG3411Begin(ctx_));
}

KvoStatus TCNSG3411Hash::update(const void* data, unsigned length)
{
    // Without a context the first update starts the hash itself, so begin may be left out there.
    if (ctx_ == 0) {
        const KvoStatus st = begin();
        if (st != 0) {
            return st;
        }
    }
    return v32CSPMapError(Kvo_CSPG3411Update(ctx_, u8(data), length));
}

// Finishes the hash once; later calls find empty_ false and return 0 with the same value. A new
// message therefore needs begin, which empties it. After a provider error empty_ stays true.
KvoStatus TCNSG3411Hash::end()
{
    if (!empty_) {
        return 0;
    }
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    uint32_t len = sizeof value_;
    const CSPStatus r = Kvo_CSPG3411Final(ctx_, value_, &len);
    if (r != 0) {
        return v32CSPMapError(r);
    }
    empty_ = false;
    return 0;
}

// The pointer leads into this object: begin, init and setHash wipe the bytes behind it.
const uint8_t* TCNSG3411Hash::get()
{
    return end() == 0 ? value_ : nullptr;
}

bool TCNSG3411Hash::getHash(void* out32)
{
    // No place for the value: refused before the hash is finished, so nothing changes.
    if (out32 == nullptr || end() != 0) {
        return false;
    }
    std::memcpy(out32, value_, sizeof value_);
    return true;
}

KvoStatus TCNSG3411Hash::getCurrHash(void* out32)
{
    if (ctx_ == 0) {
        return v32CSPMapError(kNoContext);
    }
    return v32CSPMapError(Kvo_CSPG3411GetHesh(ctx_, u8(out32), nullptr));
}

KvoStatus TCNSG3411Hash::setHash(const void* value, unsigned length)
{
    const KvoStatus st = init(sblock_);
    if (st != 0) {
        return st;
    }
    // Shorter input is padded with zeros and longer input is cut: 20 bytes are followed by 12
    // zeros, and of 64 the first 32 count. value must not come from this object's get(), because
    // init has just wiped those bytes.
    uint8_t buf[32] = {};
    const unsigned n = length < sizeof buf ? length : static_cast<unsigned>(sizeof buf);
    if (n != 0 && value != nullptr) {
        std::memcpy(buf, value, n);
    }
    const CSPStatus r = Kvo_CSPG3411SetHesh(ctx_, buf, sizeof buf);
    if (r == 0) {
        std::memcpy(value_, buf, sizeof value_);
        empty_ = false;
    }
    kvo::platform::secureZero(buf, sizeof buf);
    return v32CSPMapError(r);
}

// May finish the other hash to obtain its value. The copy in buf is taken before init wipes
// value_, so passing the object itself works.
KvoStatus TCNSG3411Hash::setHash(TCNSG3411Hash& other)
{
    uint8_t buf[32];
    if (!other.getHash(buf)) {
        return KVO_E_NO_DATA;
    }
    const KvoStatus st = setHash(buf, sizeof buf);
    kvo::platform::secureZero(buf, sizeof buf);
    return st;
}

bool TCNSG3411Hash::operator==(const TCNSG3411Hash& other) const
{
    // Unfinished hashes compare unequal, even an object with itself; being const, the operator
    // cannot finish them.
    if (empty_ || other.empty_) {
        return false;
    }
    // Values may be password-derived keys: compare without an early exit.
    uint8_t diff = 0;
    for (std::size_t i = 0; i < sizeof value_; ++i) {
        diff |= static_cast<uint8_t>(value_[i] ^ other.value_[i]);
    }
    return diff == 0;
}

KvoStatus TCNSG3411Hash::duplicate(TCNSG3411Hash& target)
{
    if (ctx_ == 0 || &target == this) {
        return 0;
    }
    // Frees the target's context before its handle is overwritten; on the object itself this would
    // destroy the source.
    target.destroy();
    const CSPStatus r = Kvo_CSPG3411DuplicateCtx(&target.ctx_, ctx_);
    if (r != 0) {
        target.ctx_ = 0;
    }
    return v32CSPMapError(r);
}

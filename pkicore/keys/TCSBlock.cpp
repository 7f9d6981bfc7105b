// The S-block item: packed bytes, identifier and unpacked cache.
#include <pkicore/keys/TCSBlock.h>

#include <cstdlib>
#include <cstring>

#include <pkiapi/kvo_status.h>
#include <pkicore/keys/key_defaults.h>
#include <pkicore/ossl/dstu/sblock_forms.h>

#include "../ossl/dstu/sblock_forms_impl.h"

namespace {

constexpr int kPackedSize = 64;
constexpr int kUnpackedSize = 128;

} // namespace

TCSBlock::TCSBlock() : fromList(0), unpacked_(nullptr) {}

TCSBlock::TCSBlock(const TCSBlock& other) : TCSBaseKey(other), fromList(0), id_(other.id_), unpacked_(nullptr)
{
}

TCSBlock& TCSBlock::operator=(const TCSBlock& other)
{
    if (this != &other) {
        copy(other);
    }
    return *this;
}

TCSBlock::~TCSBlock()
{
    dropCache();
}

void TCSBlock::dropCache()
{
    std::free(unpacked_);
    unpacked_ = nullptr;
}

void TCSBlock::clear()
{
    dropCache();
    id_.clear();
    marker_ = 0;
    TCDynBuff::clear();
}

KvoStatus TCSBlock::read(KvoReadFn read, void* user)
{
    dropCache();
    const KvoStatus st = id_.read(read, user);
    if (st != 0) {
        return st;
    }
    return TCSBaseKey::read(read, user);
}

KvoStatus TCSBlock::write(KvoWriteFn write, void* user)
{
    const KvoStatus st = id_.write(write, user);
    if (st != 0) {
        return st;
    }
    return TCSBaseKey::write(write, user);
}

bool TCSBlock::empty() const
{
    return size_ == 0 && id_.TCSBaseBuff::empty();
}

KvoStatus TCSBlock::copy(const TCSBaseBuff& other)
{
    const auto* sb = dynamic_cast<const TCSBlock*>(&other);
    if (sb == nullptr || sb == this) {
        return 0;
    }
    dropCache();
    // The base copy clears this item (identifier included) before it takes the bytes.
    const KvoStatus st = TCSBaseKey::copy(other);
    id_ = sb->id_;
    return st;
}

const uint8_t* TCSBlock::getUnpacked()
{
    return get();
}

const uint8_t* TCSBlock::get()
{
    // Fewer packed bytes than an S-block has (a damaged item) make no S-block.
    if (size_ < kPackedSize) {
        return nullptr;
    }
    if (unpacked_ == nullptr) {
        unpacked_ = static_cast<uint8_t*>(std::malloc(kUnpackedSize));
        if (unpacked_ == nullptr) {
            return nullptr;
        }
    }
    unpackSblockData(buffPtr(), unpacked_);
    return unpacked_;
}

KvoStatus TCSBlock::set(const void* unpacked)
{
    if (unpacked == nullptr) {
        clear();
        return 0;
    }
    // Packing keeps four bits of an entry: a larger one would store another S-block than the one
    // given, and report it as taken.
    if (!kvo::ossl::sblockEntriesValid(unpacked)) {
        return KVO_E_MISSING_PARAM;
    }
    uint8_t packed[kPackedSize];
    packSblockData(packed, unpacked);
    dropCache();
    return setData(packed, kPackedSize);
}

const uint8_t* TCSBlock::unpack_to(void* out)
{
    if (out == nullptr) {
        return get();
    }
    if (size_ < kPackedSize) {
        return nullptr;
    }
    unpackSblockData(buffPtr(), out);
    return static_cast<const uint8_t*>(out);
}

bool TCSBlock::initID()
{
    if (size_ <= 0) {
        return false;
    }
    return id_.asImit(buffPtr(), size_, false);
}

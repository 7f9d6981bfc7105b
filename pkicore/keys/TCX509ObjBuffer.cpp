// Certificate and request items of key container lists: DER bytes, key identifier, PKCS#12 bag.
#include <pkicore/keys/TCX509ObjBuffer.h>

#include <cstring>

namespace {

constexpr int kReserved = 256;

} // namespace

TCX509ObjBuffer::TCX509ObjBuffer() : TCDynBuff(kReserved), hPfx_(nullptr) {}

TCX509ObjBuffer::~TCX509ObjBuffer() = default;

KvoStatus TCX509ObjBuffer::read(KvoReadFn read, void* user)
{
    id_.clear();
    const KvoStatus st = TCDynBuff::read(read, user);
    if (st != 0) {
        return st;
    }
    return loaded();
}

int TCX509ObjBuffer::compare(const TCSBaseBuff& other) const
{
    const TCIdentifier* oid = const_cast<TCSBaseBuff&>(other).getID();
    return oid != nullptr ? id_.compare(*oid) : id_.compare(TCIdentifier());
}

void TCX509ObjBuffer::shutDown()
{
    TCDynBuff::free();
    id_.clear();
}

KvoStatus TCX509ObjBuffer::loaded()
{
    return KVO_E_NO_ITEM_CLASS;
}

KvoStatus TCX509ObjBuffer::getData(void* out, int* len) const
{
    if (len == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (*len == 0) {
        *len = size_;
        return 0;
    }
    if (*len < size_) {
        *len = size_;
        return KVO_E_BUFFER_TOO_SMALL;
    }
    if (out != nullptr && size_ > 0) {
        std::memcpy(out, buffPtr(), static_cast<std::size_t>(size_));
    }
    *len = size_;
    return 0;
}

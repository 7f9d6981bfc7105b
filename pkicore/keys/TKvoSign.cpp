// The signature value item: tag, reserved word, date, signer and bytes.
#include <pkicore/keys/TKvoSign.h>

#include <baselib/udate.h>

namespace {

bool readBytes(KvoReadFn read, void* user, void* buf, unsigned n)
{
    return read != nullptr && read(user, buf, n) == static_cast<int>(n);
}

bool writeBytes(KvoWriteFn write, void* user, const void* buf, unsigned n)
{
    return write != nullptr && write(user, buf, n) == static_cast<int>(n);
}

int32_t dayOfConstruction()
{
    return static_cast<int32_t>(today(false));
}

} // namespace

TKvoSign::TKvoSign() : tag_(kTag), reserved_(0), date_(dayOfConstruction()) {}

TKvoSign::TKvoSign(const TCSBaseKey& key) : TKvoSign()
{
    TCSBaseBuff::copy(key);
    if (const auto* sign = dynamic_cast<const TKvoSign*>(&key)) {
        takeFields(*sign);
    }
}

TKvoSign::TKvoSign(const __Kvo_CDSTUBigNum* num) : TKvoSign()
{
    if (num != nullptr) {
        const auto* b = reinterpret_cast<const uint8_t*>(num);
        setData(b + 1, b[0]);
    }
}

TKvoSign::TKvoSign(const TKvoSign& other) : TCSBaseKey(other), tag_(kTag), reserved_(0), date_(0)
{
    takeFields(other);
}

TKvoSign& TKvoSign::operator=(const TKvoSign& other)
{
    if (this != &other) {
        TCSBaseBuff::copy(other);
        takeFields(other);
    }
    return *this;
}

TKvoSign::~TKvoSign() = default;

void TKvoSign::takeFields(const TKvoSign& other)
{
    reserved_ = other.reserved_;
    date_ = other.date_;
    signer_ = other.signer_;
}

void TKvoSign::clear()
{
    TCDynBuff::clear();
    tag_ = kTag;
    reserved_ = 0;
    date_ = dayOfConstruction();
    signer_.clear();
}

KvoStatus TKvoSign::read(KvoReadFn read, void* user)
{
    uint8_t head[11];
    if (!readBytes(read, user, head, sizeof head)) {
        return KVO_E_READ;
    }
    tag_ = static_cast<uint32_t>(head[0]) | (static_cast<uint32_t>(head[1]) << 8) |
           (static_cast<uint32_t>(head[2]) << 16) | (static_cast<uint32_t>(head[3]) << 24);
    reserved_ = static_cast<uint16_t>(head[4] | (head[5] << 8));
    // The flag byte comes first: it tells the signature's size prefix apart.
    flags_ = head[6];
    date_ = static_cast<int32_t>(static_cast<uint32_t>(head[7]) | (static_cast<uint32_t>(head[8]) << 8) |
                                 (static_cast<uint32_t>(head[9]) << 16) |
                                 (static_cast<uint32_t>(head[10]) << 24));
    const KvoStatus st = signer_.read(read, user);
    if (st != 0) {
        return st;
    }
    return TCSBaseKey::read(read, user);
}

KvoStatus TKvoSign::write(KvoWriteFn write, void* user)
{
    const uint32_t date = static_cast<uint32_t>(date_);
    const uint8_t head[11] = {
        static_cast<uint8_t>(tag_),
        static_cast<uint8_t>(tag_ >> 8),
        static_cast<uint8_t>(tag_ >> 16),
        static_cast<uint8_t>(tag_ >> 24),
        static_cast<uint8_t>(reserved_),
        static_cast<uint8_t>(reserved_ >> 8),
        flags_,
        static_cast<uint8_t>(date),
        static_cast<uint8_t>(date >> 8),
        static_cast<uint8_t>(date >> 16),
        static_cast<uint8_t>(date >> 24),
    };
    if (!writeBytes(write, user, head, sizeof head)) {
        return KVO_E_WRITE;
    }
    const KvoStatus st = signer_.write(write, user);
    if (st != 0) {
        return st;
    }
    return TCSBaseKey::write(write, user);
}

// The signature value item: tag, reserved word, date, signer and bytes.
#include <pkicore/keys/TKvoSign.h>

#include <baselib/byte_order.h>
#include <baselib/udate.h>

namespace {

// Keeps signature bytes together with a tag, a reserved word, a date and the signer, and streams
// them as one record. New and cleared items are dated today, while copies take the source's date.
// read and write must keep one order: the 11-byte header, the signer, then the base class part.
int32_t dayOfConstruction()
{
    return static_cast<int32_t>(today(false));
}

} // namespace

TKvoSign::TKvoSign() : tag_(kTag), reserved_(0), date_(dayOfConstruction()) {}

TKvoSign::TKvoSign(const TCSBaseKey& key) : TKvoSign()
{
    TCSBaseBuff::copy(key);
    // Only another TKvoSign has a date and signer to give; with other keys today's date stays.
    if (const auto* sign = dynamic_cast<const TKvoSign*>(&key)) {
        takeFields(*sign);
    }
}

TKvoSign::TKvoSign(const __Kvo_CDSTUBigNum* num) : TKvoSign()
{
    if (num != nullptr) {
        const auto* b = reinterpret_cast<const uint8_t*>(num);
        // The first byte is the length and the value follows it: 64 there takes the next 64 bytes.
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

// The tag is not copied: a copy-constructed item has kTag, and an assigned one keeps its own.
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
    // Four bytes of tag, two reserved, one of flags and four of date make 11.
    uint8_t head[11];
    if (!readAll(read, user, head, sizeof head)) {
        return KVO_E_READ;
    }
    tag_ = kvo::bytes::loadLe32(head);
    reserved_ = static_cast<uint16_t>(kvo::bytes::loadLe16(head + 4));
    // The flag byte comes first: it tells the signature's size prefix apart.
    flags_ = head[6];
    date_ = static_cast<int32_t>(kvo::bytes::loadLe32(head + 7));
    const KvoStatus st = signer_.read(read, user);
    if (st != 0) {
        return st;
    }
    return TCSBaseKey::read(read, user);
}

KvoStatus TKvoSign::write(KvoWriteFn write, void* user)
{
    uint8_t head[11];
    kvo::bytes::storeLe32(head, tag_);
    kvo::bytes::storeLe16(head + 4, reserved_);
    head[6] = flags_;
    // The cast keeps the bits, so a negative date survives the round trip: -1 is stored as FF FF
    // FF FF and read back as -1.
    kvo::bytes::storeLe32(head + 7, static_cast<uint32_t>(date_));
    if (!writeAll(write, user, head, sizeof head)) {
        return KVO_E_WRITE;
    }
    const KvoStatus st = signer_.write(write, user);
    if (st != 0) {
        return st;
    }
    return TCSBaseKey::write(write, user);
}

// Buffers kept at their enciphered size and their list.
#include <pkicore/keys/TCEncodedBuff.h>

#include <cstring>
#include <new>

#include <baselib/byte_order.h>
#include <pkicore/keys/key_defaults.h>

#include "keys_impl.h"

namespace {

constexpr int kReserved = 256;

} // namespace

TCEncodedBuff::TCEncodedBuff() : TCDynBuff(kReserved) {}

TCEncodedBuff::TCEncodedBuff(const TCEncodedBuff& other) : TCDynBuff(kReserved)
{
    setBuff(other);
}

TCEncodedBuff::TCEncodedBuff(const void* data, int n) : TCDynBuff(kReserved)
{
    setData(data, n);
}

TCEncodedBuff::~TCEncodedBuff() = default;

// Asks the base for the enciphered size of n rather than n itself, so the buffer already has room
// for the tail that updateEncTail() maintains and for enciphering in place.
int TCEncodedBuff::allocate(int n)
{
    return TCDynBuff::allocate(calcEncodedSize(n));
}

int TCEncodedBuff::getFileSize() const
{
    return calcEncodedSize(size_);
}

KvoStatus TCEncodedBuff::setData(const void* data, int n)
{
    const KvoStatus st = TCDynBuff::setData(data, n);
    // The tail is refreshed only after new content has been stored; a failed call returns its
    // status without touching it.
    if (st == 0) {
        updateEncTail();
    }
    return st;
}

KvoStatus TCEncodedBuff::fromHex(const char* text)
{
    const KvoStatus st = TCDynBuff::fromHex(text);
    if (st == 0) {
        updateEncTail();
    }
    return st;
}

void TCEncodedBuff::setSize(int n)
{
    // The size has to change first, because the tail begins where the content ends.
    TCDynBuff::setSize(n);
    // Enciphered, the bytes past the size are ciphertext the last block needs.
    if (!encoded()) {
        updateEncTail();
    }
}

KvoStatus TCEncodedBuff::setBuff(const TCSBaseBuff& item)
{
    return setData(item.buffPtr(), item.getSize());
}

KvoStatus TCEncodedBuff::getBuff(TCSBaseBuff& item) const
{
    // allocate() answers with the room obtained, so an item that cannot hold size_ bytes is
    // refused before anything is copied.
    if (item.allocate(size_) < size_) {
        return KVO_E_BUFFER_TOO_SMALL;
    }
    // An empty buffer may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (size_ > 0) {
        std::memcpy(item.buffPtr(), buffPtr(), static_cast<std::size_t>(size_));
    }
    return 0;
}

TCEncodedBuffList::TCEncodedBuffList() : TCNSCollection(8, 8), flags_(0), crc_(0) {}

TCEncodedBuffList::~TCEncodedBuffList()
{
    // The base destructor would release the items without their destructors.
    shutDown();
}

void TCEncodedBuffList::freeItem(void* item)
{
    // The collection holds untyped pointers; the cast back lets the item's own destructor run.
    delete static_cast<TCEncodedBuff*>(item);
}

TCEncodedBuff* TCEncodedBuffList::addData(const void* data, int n)
{
    auto* item = new (std::nothrow) TCEncodedBuff(data, n);
    if (item == nullptr) {
        return nullptr;
    }
    try {
        // The list owns the item only once insert() returns. If it throws, the item is still ours
        // and is deleted below.
        insert(item);
    } catch (...) {
        delete item;
        return nullptr;
    }
    return item;
}

// Chains one CRC through the items in list order, so reordering them changes the result; an empty
// list gives the start value 1. It reads the bytes as they stand, which is why encode() calls it
// before enciphering and decode() after deciphering.
uint32_t TCEncodedBuffList::plainCrc() const
{
    uint32_t crc = 1;
    for (int i = 0; i < getCount(); ++i) {
        crc = at(i)->crc32(crc);
    }
    return crc;
}

KvoStatus TCEncodedBuffList::encode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    if (isEncoded()) {
        return 0;
    }
    crc_ = plainCrc();
    for (int i = 0; i < getCount(); ++i) {
        const KvoStatus st = at(i)->encode(key, sblock);
        if (st != 0) {
            return st;
        }
    }
    // Set only after each item has been enciphered, so an early error return leaves the list
    // unmarked.
    flags_ |= 1;
    return 0;
}

KvoStatus TCEncodedBuffList::decode(TCSBaseBuff* key, TCSBaseBuff* sblock)
{
    if (!isEncoded()) {
        return 0;
    }
    for (int i = 0; i < getCount(); ++i) {
        const KvoStatus st = at(i)->decode(key, sblock);
        if (st != 0) {
            return st;
        }
    }
    // The deciphered bytes must reproduce the CRC kept by encode() or read from the stream. A
    // mismatch, as a wrong key would give, returns before the mark is cleared.
    if (plainCrc() != crc_) {
        return KVO_E_INTEGRITY;
    }
    flags_ &= static_cast<uint8_t>(~1u);
    return 0;
}

KvoStatus TCEncodedBuffList::read(KvoReadFn read, void* user)
{
    // Nine bytes lead the stream: flags at 0, the CRC at 1 to 4 and the item count at 5 to 8, both
    // low byte first. Two items give 02 00 00 00 as the count.
    uint8_t head[9];
    if (!kvo::keys::readExact(read, user, head, sizeof head)) {
        return KVO_E_READ;
    }
    flags_ = head[0];
    crc_ = kvo::bytes::loadLe32(head + 1);
    const uint32_t count = kvo::bytes::loadLe32(head + 5);
    for (uint32_t i = 0; i < count; ++i) {
        auto* item = new (std::nothrow) TCEncodedBuff();
        if (item == nullptr) {
            return KVO_E_NO_MEMORY;
        }
        const KvoStatus st = item->read(read, user);
        if (st != 0) {
            // Not yet inserted, so the list would not free it. Items read earlier stay in the
            // list.
            delete item;
            return st;
        }
        try {
            insert(item);
        } catch (...) {
            delete item;
            return KVO_E_NO_MEMORY;
        }
    }
    return 0;
}

KvoStatus TCEncodedBuffList::write(KvoWriteFn write, void* user)
{
    // Must match the layout that read() expects. Nothing is enciphered here: flags, CRC and items
    // go out in their current state.
    uint8_t head[9];
    head[0] = flags_;
    kvo::bytes::storeLe32(head + 1, crc_);
    kvo::bytes::storeLe32(head + 5, static_cast<uint32_t>(getCount()));
    if (!kvo::keys::writeExact(write, user, head, sizeof head)) {
        return KVO_E_WRITE;
    }
    for (int i = 0; i < getCount(); ++i) {
        const KvoStatus st = at(i)->write(write, user);
        if (st != 0) {
            return st;
        }
    }
    return 0;
}

// Copy-on-write byte arrays: shared storage blocks with atomic counts, growth by one sixteenth.
#include <pfxlib/CTvByteArray.h>

#include "crc32_impl.h"

#include <pfxlib/CTvException.h>
#include <platform/secure_zero.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace tev {

// The storage behind byte arrays: 16 bytes inline, larger contents on the heap.
struct alignas(32) TvSharedBytes
{
    // A block starts with one holder, the array that made it, so the constructors that make a
    // block do not count themselves; only copying adds to this.
    std::atomic<std::int32_t> refs{1};
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    std::uint8_t inlineBytes[16] = {};
};

namespace {

constexpr std::uint32_t kInlineCapacity = 16;
// Marks an array that got its block by copying. The source is not marked, so it can write in place
// again once its copies are gone, while a marked copy takes a block of its own at its first write
// even if it is the last holder by then.
constexpr std::uint8_t kFlagShared = 0x01;

// A new block of exactly `capacity` bytes (inline up to 16); null when memory runs out.
TvSharedBytes* newBlock(std::uint32_t capacity) noexcept
{
    auto* b = new (std::nothrow) TvSharedBytes;
    if (b == nullptr) {
        return nullptr;
    }
    if (capacity <= kInlineCapacity) {
        b->data = b->inlineBytes;
        b->capacity = kInlineCapacity;
        return b;
    }
    b->data = new (std::nothrow) std::uint8_t[capacity];
    if (b->data == nullptr) {
        delete b;
        return nullptr;
    }
    b->capacity = capacity;
    return b;
}

void freeBlock(TvSharedBytes* b) noexcept
{
    // The whole capacity is wiped, not just the used length: bytes past the length can remain from
    // before a setLength to a smaller value.
    kvo::platform::secureZero(b->data, b->capacity);
    if (b->data != b->inlineBytes) {
        delete[] b->data;
    }
    delete b;
}

TvSharedBytes* newBlockOrThrow(std::uint32_t capacity)
{
    TvSharedBytes* b = newBlock(capacity);
    if (b == nullptr) {
        throw new CTvOutOfMemoryException();
    }
    return b;
}

} // namespace

CTvByteArray::CTvByteArray() : block_(newBlockOrThrow(0)) {}

CTvByteArray::CTvByteArray(std::uint32_t capacity) : block_(newBlockOrThrow(capacity)) {}

CTvByteArray::CTvByteArray(const std::uint8_t* p, std::uint32_t n) : block_(newBlockOrThrow(n))
{
    // With n of 0 the pointer is not touched, so it may be null.
    if (n != 0) {
        std::memcpy(block_->data, p, n);
    }
    length_ = n;
}

// A moved-from array has no block; a copy of it is empty the same way (no block, length 0), and
// takes a block of its own at its first write, as the moved-from array itself does.
CTvByteArray::CTvByteArray(const CTvByteArray& other) noexcept
    : CTvObject(other), block_(other.block_), length_(other.length_),
      flags_(other.block_ != nullptr ? kFlagShared : 0)
{
    if (block_ != nullptr) {
        block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
}

CTvByteArray& CTvByteArray::operator=(const CTvByteArray& other) noexcept
{
    if (this != &other) {
        if (other.block_ != nullptr) {
            other.block_->refs.fetch_add(1, std::memory_order_relaxed);
        }
        release();
        block_ = other.block_;
        length_ = other.length_;
        flags_ = other.block_ != nullptr ? kFlagShared : 0;
    }
    return *this;
}

CTvByteArray::CTvByteArray(CTvByteArray&& other) noexcept
    : CTvObject(other), block_(other.block_), length_(other.length_), flags_(other.flags_)
{
    other.block_ = nullptr;
    // The flags of the moved-from array stay as they were; makeUnique resets them when that array
    // takes a new block.
    other.length_ = 0;
}

CTvByteArray& CTvByteArray::operator=(CTvByteArray&& other) noexcept
{
    if (this != &other) {
        release();
        block_ = other.block_;
        length_ = other.length_;
        flags_ = other.flags_;
        other.block_ = nullptr;
        other.length_ = 0;
    }
    return *this;
}

CTvByteArray::~CTvByteArray()
{
    release();
}

void CTvByteArray::release() noexcept
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder. The
    // acquire-release order lets the other holders' accesses finish before the bytes are wiped.
    if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        freeBlock(block_);
    }
    block_ = nullptr;
}

std::uint32_t CTvByteArray::capacity() const
{
    return block_ != nullptr ? block_->capacity : 0;
}

const std::uint8_t* CTvByteArray::data() const
{
    return block_ != nullptr ? block_->data : nullptr;
}

std::uint8_t* CTvByteArray::mutableData()
{
    makeUnique();
    return block_->data;
}

// Afterwards the array has a block that it alone holds. The methods that write bytes in place go
// through here first; without it a write would show in the copies that share the block.
void CTvByteArray::makeUnique()
{
    if (block_ == nullptr) {
        // A moved-from array becomes an empty one again.
        block_ = newBlockOrThrow(0);
        length_ = 0;
        flags_ = 0;
        return;
    }
    if (block_->refs.load(std::memory_order_acquire) <= 1 && (flags_ & kFlagShared) == 0) {
        return;
    }
    // The same capacity is taken, so room made by an earlier reserve is kept. The new block comes
    // before release, so a memory failure leaves the array as it was.
    TvSharedBytes* fresh = newBlockOrThrow(block_->capacity);
    if (length_ != 0) {
        std::memcpy(fresh->data, block_->data, length_);
    }
    release();
    block_ = fresh;
    flags_ &= static_cast<std::uint8_t>(~kFlagShared);
}

void CTvByteArray::reserve(std::uint32_t n)
{
    makeUnique();
    if (block_->capacity >= n) {
        return;
    }
    // n plus one sixteenth, rounded to a multiple of 8: appending byte by byte reallocates rarely.
    const std::uint64_t grown = (static_cast<std::uint64_t>(n) + n / 16 + 7) & ~static_cast<std::uint64_t>(7);
    // For n = 100 the sum is 100 + 6 + 7 = 113, cut down to 112. If the rounded size does not fit
    // in 32 bits, exactly n bytes are taken.
    const std::uint32_t capacity = grown > 0xFFFFFFFFu ? n : static_cast<std::uint32_t>(grown);
    auto* data = new (std::nothrow) std::uint8_t[capacity];
    if (data == nullptr) {
        throw new CTvOutOfMemoryException();
    }
    if (length_ != 0) {
        std::memcpy(data, block_->data, length_);
    }
    // The new storage is filled by now, so the old bytes can be wiped. Only the storage is
    // exchanged; the block and its count stay, which is correct because makeUnique left no other
    // holder.
    kvo::platform::secureZero(block_->data, block_->capacity);
    if (block_->data != block_->inlineBytes) {
        delete[] block_->data;
    }
    block_->data = data;
    block_->capacity = capacity;
}

// Changes only the length and does not make room. To fill an array from outside, call reserve,
// write through mutableData, then set the length, as ITvInputStream::readInto does.
void CTvByteArray::setLength(std::uint32_t n)
{
    makeUnique();
    if (n > block_->capacity) {
        throw new CTvEndOfFileException();
    }
    length_ = n;
}

void CTvByteArray::clear()
{
    // Allocated before the old block is given up, so a failure leaves the contents in place.
    // Copies that share the old block keep it.
    TvSharedBytes* fresh = newBlockOrThrow(0);
    release();
    block_ = fresh;
    length_ = 0;
    flags_ = 0;
}

void CTvByteArray::append(const CTvByteArray& other)
{
    if (other.length_ == 0) {
        // Even an empty append leaves the array with a block of its own, as any other append does.
        makeUnique();
        return;
    }
    // Keep the other's block alive while this array regrows (it may be the same block).
    const CTvByteArray keep(other);
    append(keep.data(), keep.length_);
}

void CTvByteArray::append(const std::uint8_t* p, std::uint32_t n)
{
    // Added in 64 bits because a 32-bit sum would wrap: 0xFFFFFFF0 + 0x20 would become 0x10, and
    // reserve would find enough room.
    if (static_cast<std::uint64_t>(length_) + n > 0xFFFFFFFFu) {
        throw new CTvOutOfMemoryException();
    }
    reserve(length_ + n);
    if (n != 0) {
        std::memmove(block_->data + length_, p, n);
    }
    length_ += n;
}

void CTvByteArray::reverse()
{
    makeUnique();
    std::reverse(block_->data, block_->data + length_);
}

std::uint8_t CTvByteArray::byteAt(std::uint32_t i) const
{
    // A moved-from array has length 0, so it throws here before its missing block is read.
    if (i >= length_) {
        throw new CTvEndOfFileException();
    }
    return block_->data[i];
}

// Length decides first and bytes only between equal lengths, so this is not dictionary order: the
// single byte FF sorts before the two bytes 00 00.
int CTvByteArray::compare(const CTvByteArray& other) const
{
    if (block_ == other.block_ && length_ == other.length_) {
        return 0;
    }
    if (length_ != other.length_) {
        return length_ < other.length_ ? -1 : 1;
    }
    // Either array may have no block here, and memcmp must not be given a null pointer.
    if (length_ == 0) {
        return 0;
    }
    const int c = std::memcmp(data(), other.data(), length_);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Takes and returns the raw register without the inversions of tevCrc32, so that one checksum can
// run over several arrays in turn.
std::uint32_t CTvByteArray::crc32Update(std::uint32_t running) const
{
    return tevCrc32Update(running, data(), length_);
}

std::uint32_t tevCrc32Update(std::uint32_t reg, const void* p, std::size_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        // The low byte of the register, mixed with the data byte, picks the table entry; the other
        // three bytes move down by eight bits.
        reg = kCrc32Table[(reg ^ b[i]) & 0xFF] ^ (reg >> 8);
    }
    return reg;
}

// The register starts with all bits set and is inverted at the end. The ASCII digits 123456789
// give 0xCBF43926, and no bytes at all give 0.
std::uint32_t tevCrc32(const void* p, std::size_t n)
{
    return tevCrc32Update(0xFFFFFFFFu, p, n) ^ 0xFFFFFFFFu;
}

} // namespace tev

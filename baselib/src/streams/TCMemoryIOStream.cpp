// Growable in-memory byte stream.
#include <baselib/TCMemoryIOStream.h>

#include "files_impl.h"

#include <baselib/file_handles.h>

#include <platform/secure_zero.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

using namespace baselib_files;

namespace {

constexpr unsigned kDefaultStep = 512;
// Length, position and capacity are kept as unsigned, so sums are made in 64 bits and tested
// against this limit before they are narrowed.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

} // namespace

TCMemoryIOStream::TCMemoryIOStream(unsigned options) : TCBaseIOStream(options)
{
    startup(kDefaultStep);
}

TCMemoryIOStream::TCMemoryIOStream(unsigned options, unsigned size, unsigned step) : TCBaseIOStream(options)
{
    startup(step);
    // Only reserves room; the length stays 0.
    allocate(size, false);
}

TCMemoryIOStream::TCMemoryIOStream(const void* data, unsigned size, unsigned options)
    : TCBaseIOStream(options)
{
    startup(kDefaultStep);
    // With null data or a failed allocation the stream is simply empty; the constructor reports
    // nothing, so a caller has to look at the length.
    if (size > 0 && data != nullptr && allocate(size, false) == 0) {
        std::memcpy(buffer_, data, size);
        length_ = size;
    }
}

TCMemoryIOStream::~TCMemoryIOStream()
{
    release();
}

// Wipes the whole capacity before freeing it. Length and position are left alone, because allocate
// also calls this while swapping buffers; the other callers that go on using the stream reset
// them.
void TCMemoryIOStream::release()
{
    if (buffer_ != nullptr) {
        kvo::platform::secureZero(buffer_, capacity_);
        delete[] buffer_;
        buffer_ = nullptr;
    }
    capacity_ = 0;
}

void TCMemoryIOStream::reset()
{
    length_ = 0;
    position_ = 0;
    crc_ = 0;
}

void TCMemoryIOStream::startup(unsigned step)
{
    release();
    // allocate divides by the step, so it must not be 0.
    step_ = step > 0 ? step : kDefaultStep;
    reset();
}

// Makes the capacity larger than size, growing by whole steps on top of what is there. On failure
// the old buffer stays untouched. With keep false the old bytes are lost when the buffer is
// replaced, and the caller has to set the length.
int TCMemoryIOStream::allocate(unsigned size, bool keep)
{
    // An equal size does not return here but grows once more, so even size 0 gives a new stream a
    // buffer of one step.
    if (size < capacity_) {
        return 0;
    }
    // Rounds up to whole steps. With step 512, capacity 512 and size 1000 this gives 1511 / 512 =
    // 2 steps, and the new capacity is 512 + 1024 = 1536.
    const uint64_t steps = size > step_ ? (static_cast<uint64_t>(size) + step_ - 1) / step_ : 1;
    const uint64_t wanted = capacity_ + steps * step_;
    if (wanted > kMaxSize) {
        return -1;
    }
    // The trailing parentheses zero the block, so a gap opened by seek or chSize reads as zeros.
    auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(wanted)]();
    if (block == nullptr) {
        return -1;
    }
    // The copy must come before release(), which wipes and frees the old buffer.
    if (keep && buffer_ != nullptr && length_ > 0) {
        std::memcpy(block, buffer_, length_);
    }
    release();
    buffer_ = block;
    capacity_ = static_cast<unsigned>(wanted);
    return 0;
}

// Makes room for n bytes after the current length; the length itself does not change.
int TCMemoryIOStream::incBuffer(unsigned n)
{
    const uint64_t want = static_cast<uint64_t>(length_) + n;
    return want > kMaxSize ? -1 : allocate(static_cast<unsigned>(want), true);
}

// Opening a stream that already has a buffer changes nothing: content, position and CRC stay.
int TCMemoryIOStream::open()
{
    if (buffer_ == nullptr) {
        return allocate(step_, false) == 0 ? 0 : -1;
    }
    return 0;
}

int TCMemoryIOStream::create()
{
    return open();
}

void TCMemoryIOStream::close()
{
    release();
    step_ = kDefaultStep;
    reset();
}

int TCMemoryIOStream::read(void* buf, unsigned n)
{
    // A seek or a shortened length can leave the position past the end; this test also keeps the
    // subtraction below from wrapping.
    if (buffer_ == nullptr || buf == nullptr || position_ >= length_) {
        return 0;
    }
    const unsigned avail = length_ - position_;
    unsigned count = n < avail ? n : avail;
    // The count must fit the int result.
    if (count > 0x7FFFFFFFu) {
        count = 0x7FFFFFFFu;
    }
    std::memcpy(buf, buffer_ + position_, count);
    addCrc(buffer_ + position_, count);
    position_ += count;
    return static_cast<int>(count);
}

int TCMemoryIOStream::write(const void* buf, unsigned n)
{
    // The count is returned as an int. A write is done whole or refused with 0, never in part.
    if (n > 0x7FFFFFFFu) {
        return 0;
    }
    const uint64_t start = position_;
    const uint64_t end = start + n;
    if (end > kMaxSize) {
        return 0;
    }
    // In this mode the stream only measures: position and length advance, but nothing is stored,
    // no buffer is needed and the CRC does not move.
    if ((options_ & kStreamCountOnly) != 0) {
        position_ = static_cast<unsigned>(end);
        length_ = length_ > position_ ? length_ : position_;
        return static_cast<int>(n);
    }
    if (n == 0) {
        return 0;
    }
    if (buf == nullptr) {
        return 0;
    }
    // Measured from the larger of length and position, so it is never below the end of the write
    // and the copy fits. It can also grow the buffer for an overwrite: length 500, position 0 and
    // n = 100 need 600.
    const uint64_t need = (length_ > position_ ? length_ : position_) + static_cast<uint64_t>(n);
    if (need > capacity_) {
        if (need > kMaxSize || allocate(static_cast<unsigned>(need), true) != 0) {
            return 0;
        }
    }
    addCrc(buf, n);
    std::memcpy(buffer_ + position_, buf, n);
    position_ = static_cast<unsigned>(end);
    // Overwriting inside the content leaves the length as it is; only a write past the end extends
    // it.
    length_ = length_ > position_ ? length_ : position_;
    return static_cast<int>(n);
}

int TCMemoryIOStream::seek(long offset, int origin)
{
    // Origin 1 is the current position and 2 the end; other values count from the start.
    const int64_t base = origin == 1 ? position_ : (origin == 2 ? length_ : 0);
    const int64_t target = base + static_cast<int64_t>(offset);
    if (target < 0 || target > static_cast<int64_t>(kMaxSize)) {
        return -1;
    }
    // Only a target past the capacity changes the length. With length 100 and capacity 512, a seek
    // to 300 just moves the position, while a seek to 600 also makes the length 600.
    if (target > static_cast<int64_t>(capacity_) && chSize(static_cast<unsigned long>(target)) != 0) {
        return -1;
    }
    position_ = static_cast<unsigned>(target);
    return 0;
}

int TCMemoryIOStream::chSize(unsigned long n)
{
    // Tested before narrowing, since unsigned long has 64 bits on 64-bit Linux.
    if (n > kMaxSize) {
        return -1;
    }
    const auto size = static_cast<unsigned>(n);
    if (size > capacity_ && allocate(size, true) != 0) {
        return -1;
    }
    if (size < length_ && buffer_ != nullptr) {
        // Bytes cut off must not come back if the length grows again.
        std::memset(buffer_ + size, 0, length_ - size);
    }
    // The position is not adjusted; if it now lies past the end, read returns 0.
    length_ = size;
    return 0;
}

int TCMemoryIOStream::topSeek(long offset)
{
    if (buffer_ == nullptr) {
        return -1;
    }
    return offset < 0 ? seek(offset, 2) : seek(offset, 0);
}

uint32_t TCMemoryIOStream::countCrc(long from, long to)
{
    // The base method moves the position while it reads; it looks after the running CRC itself.
    const unsigned pos = position_;
    const uint32_t crc = TCBaseIOStream::countCrc(from, to);
    position_ = pos;
    return crc;
}

int TCMemoryIOStream::loadFromFile(const char* name)
{
    const int h = openRegularFile(name, kFlagsReadExclusive);
    if (h < 0) {
        return h;
    }
    const long size = getFileLength(h);
    // readFile reports its count as an int, so a larger file could not be checked for a short
    // read.
    if (size < 0 || static_cast<uint64_t>(size) > 0x7FFFFFFFu) {
        closeFile(h);
        return -1;
    }
    // The file is read aside first, so that a short read leaves the stream as it was.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
    if (!data) {
        closeFile(h);
        return -1;
    }
    const int got = readFile(h, data.get(), static_cast<unsigned>(size));
    closeFile(h);
    if (got != size) {
        kvo::platform::secureZero(data.get(), static_cast<size_t>(size));
        return kErrShortRead;
    }
    // The old content need not be kept. If the buffer is already large enough it is reused, old
    // bytes included.
    const int rc = allocate(static_cast<unsigned>(size), false);
    if (rc == 0 && buffer_ == nullptr) {
        // An empty file into a stream without a buffer: nothing to copy.
        length_ = 0;
        return 0;
    }
    if (rc != 0) {
        kvo::platform::secureZero(data.get(), static_cast<size_t>(size));
        return -1;
    }
    std::memcpy(buffer_, data.get(), static_cast<size_t>(size));
    kvo::platform::secureZero(data.get(), static_cast<size_t>(size));
    // Clears what the old content had beyond the new end: after 300 bytes, a 100-byte file leaves
    // bytes 100 to 299 to wipe.
    if (static_cast<unsigned>(size) < length_) {
        std::memset(buffer_ + size, 0, length_ - static_cast<unsigned>(size));
    }
    // Position and running CRC are not reset, so a caller that wants to read from the start seeks
    // there first.
    length_ = static_cast<unsigned>(size);
    return 0;
}

int TCMemoryIOStream::saveToFile(const char* name)
{
    return saveFileAtomic(name, kFlagsOverwriteExclusive, [&](int h) {
        // An empty stream may have no buffer at all, so nothing is written and the result is an
        // empty file.
        if (length_ == 0) {
            return 0;
        }
        return writeFile(h, buffer_, length_) == static_cast<int>(length_) ? 0 : kErrShortWrite;
    });
}

// A growable byte buffer with a read/write cursor.
#include <baselib/TCB64MemBuff.h>

#include <cstdlib>
#include <cstring>

// Holds bytes in a heap block that putChar extends by kStep when the cursor reaches its end, up to
// kLimit. Reading and writing share one cursor, and getChar is bounded by the block's size, not by
// how much was written.
TCB64MemBuff::TCB64MemBuff()
{
    reallocate();
}

TCB64MemBuff::TCB64MemBuff(const void* data, unsigned n)
{
    if (n == 0 || !data) {
        return;
    }
    buffer_ = static_cast<unsigned char*>(std::malloc(n));
    if (buffer_) {
        std::memcpy(buffer_, data, n);
        size_ = n;
    }
}

TCB64MemBuff::~TCB64MemBuff()
{
    std::free(buffer_);
}

int TCB64MemBuff::reallocate()
{
    if (cursor_ < size_) {
        return 0;
    }
    const std::uint32_t newSize = size_ + kStep;
    if (newSize > kLimit) {
        return -1;
    }
    // The result goes to a separate pointer because a failed realloc leaves the old block valid
    // and still owned.
    auto* block = static_cast<unsigned char*>(std::realloc(buffer_, newSize));
    if (!block) {
        return -1;
    }
    buffer_ = block;
    size_ = newSize;
    return 0;
}

int TCB64MemBuff::getChar(unsigned char* c)
{
    if (cursor_ >= size_ || !c) {
        return -1;
    }
    *c = buffer_[cursor_++];
    return 0;
}

int TCB64MemBuff::putChar(unsigned char c)
{
    if (reallocate() != 0) {
        return -1;
    }
    buffer_[cursor_++] = c;
    return 0;
}

// A growable byte buffer with a read/write cursor, grown in steps of 256 bytes up to a limit.
#pragma once

#include <baselib/export.h>

#include <cstdint>

/// Growable byte buffer: put bytes at the cursor, or read a given block back byte by byte.
class BASELIB_API TCB64MemBuff
{
public:
    static constexpr std::uint32_t kStep = 256;
    static constexpr std::uint32_t kLimit = 256000;

    /// An empty buffer of 256 bytes, cursor 0.
    TCB64MemBuff();
    /// A copy of the n bytes, ready for reading (cursor 0, size n).
    TCB64MemBuff(const void* data, unsigned n);
    ~TCB64MemBuff();
    TCB64MemBuff(const TCB64MemBuff&) = delete;
    TCB64MemBuff& operator=(const TCB64MemBuff&) = delete;

    /// 0 when the cursor is below the size; otherwise grows the buffer by 256 bytes (content kept)
    /// and returns 0, or -1 with the buffer unchanged past 256,000 bytes or without memory.
    virtual int reallocate();
    /// Delivers the byte at the cursor and advances it: 0, or -1 at the end.
    virtual int getChar(unsigned char* c);
    /// Stores c at the cursor (growing first) and advances it: 0, or -1 when it cannot grow.
    virtual int putChar(unsigned char c);

    const unsigned char* getBuffer() const { return buffer_; }
    std::uint32_t getCursor() const { return cursor_; }
    std::uint32_t getMaxLineLength() const { return maxLineLength_; }
    void setMaxLineLength(std::uint32_t n) { maxLineLength_ = n; }

private:
    unsigned char* buffer_ = nullptr;
    std::uint32_t cursor_ = 0;
    std::uint32_t size_ = 0;
    std::uint32_t maxLineLength_ = 0;
};

// Growable in-memory byte stream: zero-filled buffer grown in steps, optional count-only mode.
#pragma once

#include <baselib/TCBaseIOStream.h>
#include <baselib/export.h>

/// In-memory stream. The buffer is wiped when released, since key containers pass through it.
class BASELIB_API TCMemoryIOStream : public TCBaseIOStream
{
public:
    /// Empty, growth step 512, no buffer until first needed.
    explicit TCMemoryIOStream(unsigned options = 0);
    /// Growth step `step`, a buffer for `size` bytes, length 0.
    TCMemoryIOStream(unsigned options, unsigned size, unsigned step);
    /// Growth step 512, a copy of `size` bytes of `data` as its data, position 0.
    TCMemoryIOStream(const void* data, unsigned size, unsigned options);
    ~TCMemoryIOStream() override;

    /// Allocates one growth step when there is no buffer; 0, or -1 when it cannot be had.
    int open() override;
    int create() override;
    /// Frees the buffer; empty state with the default growth step of 512.
    void close() override;
    void flush() override {}
    /// Up to n bytes from the position (0 at or past the end of the data).
    int read(void* buf, unsigned n) override;
    /// n bytes at the position, growing the buffer; 0 when it cannot grow.
    int write(const void* buf, unsigned n) override;
    /// 0, or -1 for a negative target or when the buffer cannot grow to a target beyond it.
    int seek(long offset, int origin) override;
    unsigned length() override { return length_; }
    /// Sets the data length, growing the buffer when needed; 0 or -1.
    int chSize(unsigned long n) override;
    /// -1 without a buffer; else seek from the end (negative offset) or the start.
    int topSeek(long offset) override;
    /// The range CRC; the position is restored.
    uint32_t countCrc(long from, long to) override;
    long currPos() override { return static_cast<long>(position_); }
    /// Reads a whole file (opened exclusively, with retries) as the data: 0, the open code (-204 for
    /// anything but a regular file, refused at once), -237 when fewer bytes arrive, -1 when the
    /// buffer cannot grow.
    int loadFromFile(const char* name) override;
    /// Saves the data as a file, whole or not at all: 0, the open code, or -238.
    int saveToFile(const char* name) override;
    /// Grows the buffer to hold `size` bytes (a request below the capacity changes nothing): the capacity
    /// gains the request rounded up to whole growth steps. With keep the data is copied over.
    /// 0, or -1 when the block cannot be had (the stream is unchanged).
    virtual int allocate(unsigned size, bool keep);
    /// allocate(length + n, true).
    virtual int incBuffer(unsigned n);

    /// The data, or null.
    void* bufferPtr() const { return buffer_; }
    /// Length, position and running CRC to 0; the buffer is kept.
    void reset();
    /// No buffer, capacity 0, the given growth step, then reset.
    void startup(unsigned step);
    unsigned capacity() const { return capacity_; }

private:
    void release();

    uint8_t* buffer_ = nullptr;
    unsigned capacity_ = 0;
    unsigned length_ = 0;
    unsigned position_ = 0;
    unsigned step_ = 512;
};

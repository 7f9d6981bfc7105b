// Byte streams: the abstract stream with its options, last error and running CRC-32, and the transfer
// functions that move bytes through any stream object.
#pragma once

#include <baselib/export.h>

#include <cstdint>

/// Transfer functions: fn(user value, buffer, length) gives the number of bytes moved.
using TCReadTransferFunc = int (*)(void* user, void* buf, unsigned n);
using TCWriteTransferFunc = int (*)(void* user, const void* buf, unsigned n);

/// Stream option bits; the other bits of a file stream's options are its open-flag word.
constexpr unsigned kStreamCrc = 0x100;       ///< keep a running CRC-32 of the bytes read and written
constexpr unsigned kStreamCountOnly = 0x200; ///< memory stream: count without storing

/// The stream interface. Reads and writes return the number of bytes moved; positions and lengths are
/// byte counts; failures are negative library codes or -1 as each operation says. Not locked.
class BASELIB_API TCBaseIOStream
{
public:
    explicit TCBaseIOStream(unsigned options) : options_(options) {}
    virtual ~TCBaseIOStream();
    TCBaseIOStream(const TCBaseIOStream&) = delete;
    TCBaseIOStream& operator=(const TCBaseIOStream&) = delete;

    virtual int open() = 0;
    virtual int create() = 0;
    virtual void close() = 0;
    virtual void flush() = 0;
    virtual int read(void* buf, unsigned n) = 0;
    virtual int write(const void* buf, unsigned n) = 0;
    /// origin 0 start, 1 current, 2 end.
    virtual int seek(long offset, int origin) = 0;
    virtual unsigned length() { return 0; }
    virtual int chSize(unsigned long n) = 0;
    /// Stores the options; 0.
    virtual int changeOptions(unsigned options);
    /// A negative offset counts from the end, any other from the start.
    virtual int topSeek(long offset) = 0;
    /// CRC-32 (continued from 0) of bytes from..end, end being `to` when to > 0, else length() + to.
    /// 0 when from >= end, when the start cannot be reached or when a block cannot be read whole.
    /// The running CRC is left as it was.
    virtual uint32_t countCrc(long from, long to);
    virtual long currPos() { return -1; }
    virtual int loadFromFile(const char* name) = 0;
    virtual int saveToFile(const char* name) = 0;

    int lastError() const { return lastError_; }
    unsigned options() const { return options_; }
    /// The running CRC.
    uint32_t getCRC() const { return crc_; }

protected:
    /// Continues the running CRC over bytes moved, when the options ask for it.
    void addCrc(const void* buf, unsigned n);

    unsigned options_;
    int32_t lastError_ = 0;
    uint32_t crc_ = 0;
};

extern "C" {
/// Transfer functions over any stream passed as the user value (its virtual read and write).
BASELIB_API int readMemStrmCbk(void* user, void* buf, unsigned n);
BASELIB_API int writeMemStrmCbk(void* user, const void* buf, unsigned n);
}

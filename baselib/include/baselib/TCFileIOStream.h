// File-backed byte stream over a handle of the file layer, with a running CRC-32 and CRC checks.
#pragma once

#include <baselib/TCBaseIOStream.h>
#include <baselib/TCString.h>
#include <baselib/export.h>

/// File stream. Options: kStreamCrc plus the open-flag word used when the file is opened or created.
/// Operations on a closed stream return 0 bytes, length 0 or -1 without touching the file system.
class BASELIB_API TCFileIOStream : public TCBaseIOStream
{
public:
    /// Closed; when the file exists it is opened at once.
    TCFileIOStream(const TCString& name, unsigned options);
    ~TCFileIOStream() override;

    /// Closes an open handle first, then opens the named file; 0 or the negative code (also the last error).
    int open() override;
    /// Closes an open handle first, then creates the file; 0 or the negative code (also the last error).
    int create() override;
    void close() override;
    /// Commits written data to the device.
    void flush() override;
    int read(void* buf, unsigned n) override;
    int write(const void* buf, unsigned n) override;
    /// The new position, or -1.
    int seek(long offset, int origin) override;
    unsigned length() override;
    int chSize(unsigned long n) override;
    /// Closes, stores the options and reopens when it was open (that result), else 0.
    int changeOptions(unsigned options) override;
    int topSeek(long offset) override;
    /// The range CRC; the position is restored.
    uint32_t countCrc(long from, long to) override;
    long currPos() override;
    int loadFromFile(const char*) override { return 0; }
    int saveToFile(const char*) override { return 0; }
    /// Closes, then deletes the file; 0 or -1.
    virtual int unlink();
    /// With crc 0: true when the last 4 bytes (little-endian) are the CRC of the bytes before them; else
    /// true when crc is the CRC of the whole file. The position is restored.
    virtual bool checkCrc(unsigned long crc);

    int getHandle() const { return handle_; }
    bool isOpen() const { return handle_ > 0; }
    const TCString& getName() const { return name_; }
    /// The running CRC.
    uint32_t fileCRC() const { return crc_; }
    /// True when the named file exists.
    bool exists() const;

private:
    int openFlags() const { return static_cast<int>(options_ & ~(kStreamCrc | kStreamCountOnly)); }

    int handle_ = -1;
    TCString name_;
};

// File-backed byte stream.
#include <baselib/TCFileIOStream.h>

#include "files_impl.h"
#include <baselib/byte_order.h>

#include <baselib/file_handles.h>
#include <baselib/file_ops.h>

#include <platform/file_system.h>
#include <platform/files.h>

using namespace baselib_files;

TCFileIOStream::TCFileIOStream(const TCString& name, unsigned options) : TCBaseIOStream(options), name_(name)
{
    // A missing file is no error: the stream stays closed until create() is called. A failed open
    // leaves its code in lastError_.
    if (exists()) {
        open();
    }
}

TCFileIOStream::~TCFileIOStream()
{
    close();
}

bool TCFileIOStream::exists() const
{
    return fileExists(name_.c_str());
}

int TCFileIOStream::open()
{
    // An earlier handle is given back first, which also restarts the running CRC.
    close();
    const int h = openFile(name_.c_str(), openFlags());
    if (h < 0) {
        lastError_ = h;
        return h;
    }
    handle_ = h;
    return 0;
}

int TCFileIOStream::create()
{
    close();
    const int h = createFile(name_.c_str(), openFlags());
    if (h < 0) {
        lastError_ = h;
        return h;
    }
    handle_ = h;
    return 0;
}

void TCFileIOStream::close()
{
    if (isOpen()) {
        // The running CRC covers one opening of the file, so it must be read before the stream is
        // closed.
        crc_ = 0;
        closeFile(handle_);
        handle_ = -1;
    }
}

void TCFileIOStream::flush()
{
    if (isOpen()) {
        kvo::platform::fileSync(handle_);
    }
}

int TCFileIOStream::read(void* buf, unsigned n)
{
    if (!isOpen()) {
        return 0;
    }
    const int got = readFile(handle_, buf, n);
    // Only bytes really transferred enter the CRC; an error code is passed on unchanged.
    if (got > 0) {
        addCrc(buf, static_cast<unsigned>(got));
    }
    return got;
}

int TCFileIOStream::write(const void* buf, unsigned n)
{
    if (!isOpen()) {
        return 0;
    }
    const int put = writeFile(handle_, buf, n);
    if (put > 0) {
        addCrc(buf, static_cast<unsigned>(put));
    }
    return put;
}

int TCFileIOStream::seek(long offset, int origin)
{
    return isOpen() ? static_cast<int>(seekFile(handle_, offset, origin)) : -1;
}

unsigned TCFileIOStream::length()
{
    if (!isOpen()) {
        return 0;
    }
    const long n = getFileLength(handle_);
    // A failed query reads as 0, the same as an empty file.
    return n < 0 ? 0u : static_cast<unsigned>(n);
}

int TCFileIOStream::chSize(unsigned long n)
{
    return isOpen() ? chFileSize(handle_, static_cast<long>(n)) : -1;
}

// An open file is closed and opened again under the new options, which resets the running CRC; a
// closed stream stays closed. The result is that of the reopening.
int TCFileIOStream::changeOptions(unsigned options)
{
    const bool wasOpen = isOpen();
    close();
    options_ = options;
    return wasOpen ? open() : 0;
}

int TCFileIOStream::topSeek(long offset)
{
    if (!isOpen()) {
        return -1;
    }
    // A negative offset counts back from the end: -4 is the start of the last four bytes, while 0
    // is the start of the file.
    return offset < 0 ? seek(offset, 2) : seek(offset, 0);
}

uint32_t TCFileIOStream::countCrc(long from, long to)
{
    if (!isOpen()) {
        return 0;
    }
    // The base method seeks and reads through this stream. It restores the running CRC itself but
    // not the file position.
    const long pos = filePos(handle_);
    const uint32_t crc = TCBaseIOStream::countCrc(from, to);
    seekFile(handle_, pos, 0);
    return crc;
}

long TCFileIOStream::currPos()
{
    return isOpen() ? filePos(handle_) : -1;
}

int TCFileIOStream::unlink()
{
    close();
    return kvo::platform::removeFile(osName(name_.c_str()).c_str()) == 0 ? 0 : -1;
}

// A non-zero crc is compared with the CRC of the whole file. Zero means that the file carries its
// own: the last four bytes, little-endian, hold the CRC of all before them. In a 100-byte file,
// bytes 96 to 99 are checked against the CRC of bytes 0 to 95.
bool TCFileIOStream::checkCrc(unsigned long crc)
{
    if (!isOpen()) {
        return false;
    }
    if (crc != 0) {
        return countCrc(0, 0) == static_cast<uint32_t>(crc);
    }
    const long pos = filePos(handle_);
    uint8_t tail[4];
    // read() adds the tail to the running CRC, so the value is kept here and put back, whether or
    // not the read succeeds.
    const uint32_t running = crc_;
    const bool got = topSeek(-4) >= 0 && read(tail, 4) == 4;
    crc_ = running;
    seekFile(handle_, pos, 0);
    if (!got) {
        return false;
    }
    const uint32_t expected = kvo::bytes::loadLe32(tail);
    return countCrc(0, -4) == expected;
}

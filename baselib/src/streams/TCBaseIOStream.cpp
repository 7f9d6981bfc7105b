// The abstract stream: options, running CRC-32, range CRC and the transfer functions.
#include <baselib/TCBaseIOStream.h>

#include <baselib/crc32.h>

TCBaseIOStream::~TCBaseIOStream() = default;

int TCBaseIOStream::changeOptions(unsigned options)
{
    options_ = options;
    return 0;
}

void TCBaseIOStream::addCrc(const void* buf, unsigned n)
{
    if ((options_ & kStreamCrc) != 0 && n > 0) {
        crc_ = zCrc32c(buf, n, crc_);
    }
}

uint32_t TCBaseIOStream::countCrc(long from, long to)
{
    const long end = to > 0 ? to : static_cast<long>(length()) + to;
    if (from < 0 || from >= end || topSeek(from) < 0) {
        return 0;
    }
    // Reading for the range must not disturb the running CRC of the stream's own traffic.
    const uint32_t running = crc_;
    uint8_t block[1024];
    uint32_t crc = 0;
    for (long left = end - from; left > 0;) {
        const unsigned want = left > 1024 ? 1024u : static_cast<unsigned>(left);
        if (read(block, want) != static_cast<int>(want)) {
            crc = 0;
            break;
        }
        crc = zCrc32c(block, want, crc);
        left -= want;
    }
    crc_ = running;
    return crc;
}

extern "C" {

int readMemStrmCbk(void* user, void* buf, unsigned n)
{
    return user != nullptr ? static_cast<TCBaseIOStream*>(user)->read(buf, n) : 0;
}

int writeMemStrmCbk(void* user, const void* buf, unsigned n)
{
    return user != nullptr ? static_cast<TCBaseIOStream*>(user)->write(buf, n) : 0;
}

} // extern "C"

// Byte-array input and output streams.
#include <pfxlib/CTvByteArrayStreams.h>

#include <pfxlib/CTvException.h>

#include <algorithm>
#include <cstring>

namespace tev {

// Reads from and writes to byte arrays in memory. The reader moves a position up to an end that is
// fixed at construction, so the two together tell what is left. The writer appends at the end of
// its array, integers with the low byte first, and its writes turn a memory failure into an I/O
// exception.
CTvByteArrayInputStream::CTvByteArrayInputStream(const CTvByteArray& array)
    : array_(array), end_(array.length())
{
}

bool CTvByteArrayInputStream::atEnd()
{
    return pos_ >= end_;
}

std::uint8_t CTvByteArrayInputStream::readByte()
{
    if (pos_ >= end_) {
        throw new CTvEndOfFileException();
    }
    return array_.data()[pos_++];
}

// Returns a short count at the end of the data, 0 when nothing is left, where readByte throws.
std::uint32_t CTvByteArrayInputStream::read(std::uint8_t* buf, std::uint32_t n)
{
    // The end is tested first so that the unsigned difference cannot wrap.
    const std::uint32_t take = pos_ >= end_ ? 0 : std::min(n, end_ - pos_);
    if (take != 0) {
        std::memcpy(buf, array_.data() + pos_, take);
        pos_ += take;
    }
    return take;
}

std::uint32_t CTvByteArrayInputStream::available()
{
    return pos_ >= end_ ? 0 : end_ - pos_;
}

void CTvByteArrayInputStream::close() {}

namespace {

// A memory failure while collecting becomes an I/O failure with the same message.
template <class F> void guardedWrite(F&& f)
{
    try {
        f();
    } catch (CTvOutOfMemoryException* e) {
        const TvExceptionHolder held(e);
        throw new CTvIOException(nullptr, e->message());
    }
}

} // namespace

void CTvByteArrayOutputStream::writeByte(std::uint8_t b)
{
    guardedWrite([&] { array_.append(&b, 1); });
}

void CTvByteArrayOutputStream::writeUInt16(std::uint16_t v)
{
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    guardedWrite([&] { array_.append(b, 2); });
}

void CTvByteArrayOutputStream::writeUInt32(std::uint32_t v)
{
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) {
        // 0x01020304 is stored as 04 03 02 01. The bytes are appended in one call, so a failure
        // leaves no part of the number behind.
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    guardedWrite([&] { array_.append(b, 4); });
}

void CTvByteArrayOutputStream::writeUInt64(std::uint64_t v)
{
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    guardedWrite([&] { array_.append(b, 8); });
}

void CTvByteArrayOutputStream::write(const CTvByteArray& bytes)
{
    guardedWrite([&] { array_.append(bytes); });
}

void CTvByteArrayOutputStream::write(const std::uint8_t* p, std::uint32_t n)
{
    guardedWrite([&] { array_.append(p, n); });
}

void CTvByteArrayOutputStream::reset()
{
    // Not guarded like the writes: a memory failure here goes out as CTvOutOfMemoryException.
    array_.clear();
}

} // namespace tev

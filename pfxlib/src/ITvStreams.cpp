// Default operations of the stream interfaces: little-endian integers and bounded reads into arrays.
#include <pfxlib/ITvStreams.h>

#include <algorithm>

namespace tev {
namespace {

// Largest read reserved at once; larger counts (a length field read from damaged DER, say) are
// served piece by piece so that memory follows the data, not the claim.
constexpr std::uint32_t kReadAtOnceLimit = 0x100000;
constexpr std::uint32_t kReadPiece = 0x10000;

// Large reads go through a stack buffer of one piece; kept apart so that the buffer is on the stack
// only for them, not for every small read.
[[gnu::noinline]] std::uint32_t readPieces(ITvInputStream& in, CTvByteArray& array, std::uint32_t n)
{
    std::uint8_t piece[kReadPiece];
    std::uint32_t total = 0;
    while (total < n) {
        const std::uint32_t want = std::min(kReadPiece, n - total);
        const std::uint32_t got = in.read(piece, want);
        array.append(piece, got);
        total += got;
        if (got < want) {
            break;
        }
    }
    return total;
}

} // namespace

std::uint16_t ITvInputStream::readUInt16()
{
    const std::uint16_t lo = readByte();
    const std::uint16_t hi = readByte();
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::uint32_t ITvInputStream::readUInt32()
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(readByte()) << (8 * i);
    }
    return v;
}

std::uint64_t ITvInputStream::readUInt64()
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v |= static_cast<std::uint64_t>(readByte()) << (8 * i);
    }
    return v;
}

std::uint32_t ITvInputStream::readInto(CTvByteArray& array, std::uint32_t n)
{
    array.clear();
    if (n <= kReadAtOnceLimit) {
        array.reserve(n);
        const std::uint32_t got = n == 0 ? 0 : read(array.mutableData(), n);
        array.setLength(got);
        return got;
    }
    return readPieces(*this, array, n);
}

void ITvOutputStream::writeUInt16(std::uint16_t v)
{
    writeByte(static_cast<std::uint8_t>(v));
    writeByte(static_cast<std::uint8_t>(v >> 8));
}

void ITvOutputStream::writeUInt32(std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        writeByte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void ITvOutputStream::writeUInt64(std::uint64_t v)
{
    writeUInt32(static_cast<std::uint32_t>(v));
    writeUInt32(static_cast<std::uint32_t>(v >> 32));
}

void ITvOutputStream::write(const CTvByteArray& bytes)
{
    write(bytes.data(), bytes.length());
}

} // namespace tev

// The native container header's stored form and checks.
#include <pkicore/objects/TCBaseUserKeysFileHeader.h>

#include <baselib/byte_order.h>
#include <baselib/crc32.h>

#include <cstring>

// Converts the native container header between its fields and a little-endian byte image, and
// checks that image by CRC. store and load use the same offsets, so a change to one must be
// matched in the other. The checksum covers bytes 0 to 31 and is itself kept at offset 32.
void TCBaseUserKeysFileHeader::reset()
{
    *this = TCBaseUserKeysFileHeader();
}

void TCBaseUserKeysFileHeader::setUid(uint64_t v)
{
    uidLow = static_cast<uint32_t>(v);
    uidHigh = static_cast<uint32_t>(v >> 32);
}

using kvo::bytes::loadLe16;
using kvo::bytes::loadLe32;
using kvo::bytes::storeLe16;
using kvo::bytes::storeLe32;

void TCBaseUserKeysFileHeader::store(uint8_t* out) const
{
    storeLe32(out, magic);
    storeLe16(out + 4, size);
    storeLe16(out + 6, reserved);
    storeLe32(out + 8, flags);
    storeLe32(out + 12, uidLow);
    storeLe32(out + 16, uidHigh);
    std::memcpy(out + 20, mac, sizeof mac);
    storeLe32(out + 28, keyCheck);
    storeLe32(out + 32, crc);
}

void TCBaseUserKeysFileHeader::load(const uint8_t* in)
{
    magic = loadLe32(in);
    size = static_cast<uint16_t>(loadLe16(in + 4));
    reserved = static_cast<uint16_t>(loadLe16(in + 6));
    flags = loadLe32(in + 8);
    uidLow = loadLe32(in + 12);
    uidHigh = loadLe32(in + 16);
    std::memcpy(mac, in + 20, sizeof mac);
    keyCheck = loadLe32(in + 28);
    crc = loadLe32(in + 32);
}

// The stored image includes the current crc field, but only the 32 bytes before it are summed, so
// a stale crc does not affect the result.
uint32_t TCBaseUserKeysFileHeader::computeCrc() const
{
    uint8_t bytes[kSize];
    store(bytes);
    return zCrc32c(bytes, 32, 1);
}

// Works on raw bytes without loading them. True means only that the checksum agrees; magic and
// size are not examined.
bool TCBaseUserKeysFileHeader::verify(const void* bytes, std::size_t n)
{
    if (bytes == nullptr || n < kSize) {
        return false;
    }
    const auto* b = static_cast<const uint8_t*>(bytes);
    return zCrc32c(b, 32, 1) == loadLe32(b + 32);
}

// The caller must supply 32 readable bytes.
uint32_t TCBaseUserKeysFileHeader::keyCheckOf(const uint8_t* key32)
{
    return zCrc32c(key32, 32, 1);
}

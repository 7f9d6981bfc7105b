// CRC-32 over zlib's table-driven (and on x86-64 folded) implementation.
#include <baselib/crc32.h>

#include <zlib.h>

extern "C" {

uint32_t zCrc32(const void* buf, int len)
{
    if (len <= 0 || buf == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(buf), static_cast<z_size_t>(len)));
}

uint32_t zCrc32c(const void* buf, unsigned len, uint32_t crc)
{
    if (len == 0 || buf == nullptr) {
        return crc;
    }
    return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(buf), len));
}

} // extern "C"

// Byte-level access to the DSTU 4145 records exchanged with the provider. Their layout is fixed
// byte for byte (number 257 bytes: length then value; point 514: x then y; parameters 1052: m,
// k1, k2, k3, A as little-endian u32, B, n, base point, signature length as u32).
#pragma once

#include <cstdint>
#include <cstring>

#include <algbridge/algbridge.h>
#include <baselib/byte_order.h>

namespace kvo::pkiapi {

static_assert(sizeof(__Kvo_CDSTUBigNum) == 257, "number record is 257 bytes");
static_assert(sizeof(__Kvo_CDSTUPoint) == 514, "point record is 514 bytes");
static_assert(sizeof(__Kvo_CDSTUDomainParams) == 1052, "domain parameter record is 1052 bytes");

constexpr std::size_t kNumSize = 257;
constexpr std::size_t kOffM = 0;
constexpr std::size_t kOffBasePoint = 20 + 2 * kNumSize;
constexpr std::size_t kOffSignLength = 1048;

inline std::uint8_t* bytes(void* p)
{
    return static_cast<std::uint8_t*>(p);
}
inline const std::uint8_t* bytes(const void* p)
{
    return static_cast<const std::uint8_t*>(p);
}

inline std::uint32_t loadU32(const void* p, std::size_t off)
{
    return kvo::bytes::loadLe32(bytes(p) + off);
}

inline void storeU32(void* p, std::size_t off, std::uint32_t v)
{
    kvo::bytes::storeLe32(bytes(p) + off, v);
}

inline std::uint32_t paramsM(const __Kvo_CDSTUDomainParams& p)
{
    return loadU32(&p, kOffM);
}
inline std::uint32_t paramsSignLength(const __Kvo_CDSTUDomainParams& p)
{
    return loadU32(&p, kOffSignLength);
}
inline void setParamsSignLength(__Kvo_CDSTUDomainParams& p, std::uint32_t bits)
{
    storeU32(&p, kOffSignLength, bits);
}
// The base point of a parameter record, as a point record.
inline std::uint8_t* paramsBasePoint(__Kvo_CDSTUDomainParams& p)
{
    return bytes(&p) + kOffBasePoint;
}

inline std::uint8_t numLength(const __Kvo_CDSTUBigNum& n)
{
    return bytes(&n)[0];
}
inline std::uint8_t* numValue(__Kvo_CDSTUBigNum& n)
{
    return bytes(&n) + 1;
}
inline const std::uint8_t* numValue(const __Kvo_CDSTUBigNum& n)
{
    return bytes(&n) + 1;
}
inline void setNumLength(__Kvo_CDSTUBigNum& n, std::uint8_t len)
{
    bytes(&n)[0] = len;
}

inline std::uint8_t pointXLength(const __Kvo_CDSTUPoint& p)
{
    return bytes(&p)[0];
}
inline std::uint8_t pointYLength(const __Kvo_CDSTUPoint& p)
{
    return bytes(&p)[kNumSize];
}
inline void setPointYLength(__Kvo_CDSTUPoint& p, std::uint8_t len)
{
    bytes(&p)[kNumSize] = len;
}

} // namespace kvo::pkiapi

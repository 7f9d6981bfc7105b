// The 36-byte header of the native key container stream: magic, size, flag word, container UID,
// MAC of the plain sections, key check value and the header's own CRC.
#pragma once

#include <cstddef>
#include <cstdint>

#include <pkicore/export.h>

/// Flag word of the header (also the container's state word).
constexpr uint32_t KVO_CTX_SIGN_PARS = 0x0001;
constexpr uint32_t KVO_CTX_ENCODE_PARS = 0x0002;
constexpr uint32_t KVO_CTX_SBLOCK = 0x0004;
constexpr uint32_t KVO_CTX_LIST_NEW_KEYS = 0x0008;
constexpr uint32_t KVO_CTX_LIST_KEYS = 0x0010;
constexpr uint32_t KVO_CTX_LIST_STORAGE_KEYS = 0x0020;
constexpr uint32_t KVO_CTX_LIST_REQUESTS = 0x0040;
constexpr uint32_t KVO_CTX_LIST_CERTS = 0x0080;
constexpr uint32_t KVO_CTX_LIST_SBLOCKS = 0x0100;
constexpr uint32_t KVO_CTX_LIST_PREV_KA_KEYS = 0x0200;
constexpr uint32_t KVO_CTX_CONTENT_MASK = 0x03FF;
constexpr uint32_t KVO_CTX_ENCODED = 0x1000;
constexpr uint32_t KVO_CTX_NATIVE = 0x2000;
constexpr uint32_t KVO_CTX_GIVEN_KEY = 0x4000;

/// The header's fields. Its stored form is 36 little-endian bytes, written and read only through
/// store and load.
struct PKICORE_API TCBaseUserKeysFileHeader
{
    static constexpr uint32_t kMagic = 0x43554B43; ///< "CKUC"
    static constexpr std::size_t kSize = 36;

    uint32_t magic = kMagic;
    uint16_t size = kSize;
    uint16_t reserved = 0;
    uint32_t flags = 0;
    uint32_t uidLow = 0;
    uint32_t uidHigh = 0;
    uint8_t mac[8] = {};
    uint32_t keyCheck = 0;
    uint32_t crc = 0;

    /// Magic, size 36, every other field 0.
    void reset();
    uint64_t uid() const { return (static_cast<uint64_t>(uidHigh) << 32) | uidLow; }
    void setUid(uint64_t v);
    /// The CRC of the first 32 stored bytes, continued from 1.
    uint32_t computeCrc() const;
    /// out: the 36 stored bytes.
    void store(uint8_t* out) const;
    /// in: 36 stored bytes; every field taken as it is.
    void load(const uint8_t* in);
    /// True when n >= 36 and the first 32 bytes have the CRC stored in bytes 32 to 35: the stream
    /// is read natively.
    static bool verify(const void* bytes, std::size_t n);
    /// The key check value of a 32-byte container key.
    static uint32_t keyCheckOf(const uint8_t* key32);
};

// Vector files: an 18-byte "MSFC" header (data identifier, item size and count, CRC-32 of the items and of
// the header) followed by the raw items of a TCVector, read and written through transfer functions.
#pragma once

#include <baselib/TCBaseIOStream.h>
#include <baselib/export.h>

#include <cstdint>

class TCVector;

/// The vector file header, kept as its 18 stored bytes (little-endian fields back to back).
class BASELIB_API TCVectorStreamHeader
{
public:
    static constexpr unsigned kSize = 18;

    TCVectorStreamHeader() { clear(); }
    /// All bytes zero, then the signature.
    void clear();
    /// clear, then identifier, item size and count of the vector and the CRC of its items.
    /// False (header cleared) when the item size or the count does not fit the 16-bit fields.
    bool setVector(const TCVector& v, short id);
    /// Item size x item count.
    uint32_t dataSize() const { return static_cast<uint32_t>(itemSize()) * itemCount(); }
    /// True when the item size field is 0.
    bool empty() const { return itemSize() == 0; }
    /// The header CRC of bytes 0-13.
    uint32_t crc() const;
    /// Signature "MSFC" and a matching stored header CRC.
    bool verify() const;
    /// Stores the header CRC and writes the 18 bytes; true when all were written.
    bool write(TCWriteTransferFunc fn, void* user);
    /// Reads 18 bytes: 0; -237 when fewer arrive; -235 when verify fails or id is non-zero and differs from
    /// the stored identifier.
    int read(TCReadTransferFunc fn, void* user, short id);

    uint16_t dataId() const { return load16(4); }
    uint16_t itemSize() const { return load16(6); }
    uint16_t itemCount() const { return load16(8); }
    uint32_t dataCrc() const { return load32(10); }
    uint32_t headerCrc() const { return load32(14); }
    const uint8_t* bytes() const { return bytes_; }

private:
    uint16_t load16(unsigned at) const { return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)); }
    uint32_t load32(unsigned at) const
    {
        return bytes_[at] | (bytes_[at + 1] << 8) | (bytes_[at + 2] << 16) |
               (static_cast<uint32_t>(bytes_[at + 3]) << 24);
    }
    void store16(unsigned at, uint16_t v);
    void store32(unsigned at, uint32_t v);

    uint8_t bytes_[kSize];
};
static_assert(sizeof(TCVectorStreamHeader) == TCVectorStreamHeader::kSize, "the vector file header is 18 bytes");

/// A vector file header with the read and write operations of a whole vector.
class BASELIB_API TCVectorStream
{
public:
    /// Writes the header and the items: 0; -238 when they are not written whole; -234 when the vector's
    /// item size or count does not fit the header.
    int writeVector(const TCVector& v, TCWriteTransferFunc fn, void* user, short id);
    /// Reads a vector file into v: the header's result; -235 when the stored item size differs from the
    /// vector's or the items' CRC does not match; -237 when fewer item bytes arrive. The vector changes
    /// only when everything was read and checked; item bytes are gathered as they arrive, so a stored
    /// count never makes a large allocation before the bytes are there.
    int readVector(TCVector& v, TCReadTransferFunc fn, void* user, short id);
    const TCVectorStreamHeader& header() const { return header_; }

private:
    TCVectorStreamHeader header_;
};

/// Reads a vector file (opened exclusively, with retries): the open code or readVector's result.
BASELIB_API int loadVectorFile(TCVector& v, const char* name, short id);
/// Writes a vector file, whole or not at all: the open code or writeVector's result.
BASELIB_API int saveVectorFile(const TCVector& v, const char* name, short id);

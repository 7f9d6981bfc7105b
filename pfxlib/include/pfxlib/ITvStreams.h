// Input and output stream interfaces of the PKCS#12 library. Multi-byte integers in streams are
// little-endian (least significant byte first); DER content is written by its own classes.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/CTvObject.h>
#include <pfxlib/export.h>

#include <cstdint>

namespace tev {

/// Source of bytes. Reading past the end throws CTvEndOfFileException.
class PFXLIB_API ITvInputStream : public CTvObject
{
public:
    /// True when no byte can be read.
    virtual bool atEnd() = 0;
    /// The next byte; at the end CTvEndOfFileException.
    virtual std::uint8_t readByte() = 0;
    /// Little-endian integers composed of readByte results.
    virtual std::uint16_t readUInt16();
    virtual std::uint32_t readUInt32();
    virtual std::uint64_t readUInt64();
    /// Reads up to n bytes into buf (out); returns how many came (0 at the end).
    virtual std::uint32_t read(std::uint8_t* buf, std::uint32_t n) = 0;
    /// Replaces the array's contents (out) with up to n bytes of the stream; returns how many
    /// came. Never reserves more than 1 MiB on the strength of n: larger requests are served in
    /// 64 KiB pieces and stop where the data ends.
    virtual std::uint32_t readInto(CTvByteArray& array, std::uint32_t n);
    /// Bytes that can still be read.
    virtual std::uint32_t available() = 0;
    virtual void close() = 0;
};

/// Sink of bytes.
class PFXLIB_API ITvOutputStream : public CTvObject
{
public:
    virtual void writeByte(std::uint8_t b) = 0;
    /// Little-endian integers composed of writeByte calls; the 64-bit write is the low, then the
    /// high 32 bits.
    virtual void writeUInt16(std::uint16_t v);
    virtual void writeUInt32(std::uint32_t v);
    virtual void writeUInt64(std::uint64_t v);
    /// Writes the array's bytes.
    virtual void write(const CTvByteArray& bytes);
    /// Writes n bytes at p.
    virtual void write(const std::uint8_t* p, std::uint32_t n) = 0;
    /// Drops what was written, where the stream can.
    virtual void reset() = 0;
};

} // namespace tev

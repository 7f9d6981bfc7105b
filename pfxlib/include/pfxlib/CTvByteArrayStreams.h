// Byte-array streams: reading a CTvByteArray and collecting written bytes into one.
#pragma once

#include <pfxlib/ITvStreams.h>
#include <pfxlib/export.h>

namespace tev {

/// Reads an array from the start to the length it had when the stream was made. The array is
/// not owned and must outlive the stream.
class PFXLIB_API CTvByteArrayInputStream : public ITvInputStream
{
public:
    explicit CTvByteArrayInputStream(const CTvByteArray& array);

    bool atEnd() override;
    std::uint8_t readByte() override;
    std::uint32_t read(std::uint8_t* buf, std::uint32_t n) override;
    std::uint32_t available() override;
    void close() override;

private:
    const CTvByteArray& array_;
    std::uint32_t pos_ = 0;
    std::uint32_t end_;
};

/// Collects everything written into one array. A write that runs out of memory throws
/// CTvIOException with the message of the memory failure.
class PFXLIB_API CTvByteArrayOutputStream : public ITvOutputStream
{
public:
    CTvByteArrayOutputStream() = default;

    void writeByte(std::uint8_t b) override;
    void writeUInt16(std::uint16_t v) override;
    void writeUInt32(std::uint32_t v) override;
    void writeUInt64(std::uint64_t v) override;
    void write(const CTvByteArray& bytes) override;
    void write(const std::uint8_t* p, std::uint32_t n) override;
    /// Empties the array and releases its heap data.
    void reset() override;

    /// The bytes written so far.
    const CTvByteArray& bytes() const { return array_; }

private:
    CTvByteArray array_;
};

} // namespace tev

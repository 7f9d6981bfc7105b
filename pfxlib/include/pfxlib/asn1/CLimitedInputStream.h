// An input stream that delivers at most a given number of bytes of another stream.
#pragma once

#include <pfxlib/ITvStreams.h>
#include <pfxlib/export.h>

namespace tev::asn1 {

/// Reads at most `limit` bytes of another stream (not owned, must outlive this one).
class PFXLIB_API CLimitedInputStream : public ITvInputStream
{
public:
    CLimitedInputStream(ITvInputStream* in, std::uint32_t limit) : in_(in), left_(limit) {}

    /// True when the limit is reached or the inner stream is at its end.
    bool atEnd() override;
    /// At the end CTvEndOfFileException.
    std::uint8_t readByte() override;
    std::uint32_t read(std::uint8_t* buf, std::uint32_t n) override;
    /// The smaller of the inner stream's available bytes and the bytes left under the limit.
    std::uint32_t available() override;
    /// Ends this stream: from then on it is at its end and every readByte throws. The inner stream
    /// stays open.
    void close() override;

    /// Bytes delivered so far.
    std::uint32_t delivered() const { return delivered_; }

private:
    ITvInputStream* in_;
    std::uint32_t left_;
    std::uint32_t delivered_ = 0;
};

} // namespace tev::asn1

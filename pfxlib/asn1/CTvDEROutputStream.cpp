// DER writer: length encoding and whole-object encoding into bytes.
#include <pfxlib/asn1/CTvDEROutputStream.h>

#include <pfxlib/CTvByteArrayStreams.h>

namespace tev::asn1 {

// Writes tags, lengths and contents to an underlying stream, which this class forwards to without
// buffering. Objects wrap the caller's stream in it within their encode methods, and encodeDER
// runs such an encode into memory to return the bytes.
void CTvDEROutputStream::writeByte(std::uint8_t b)
{
    out_->writeByte(b);
}

void CTvDEROutputStream::write(const CTvByteArray& bytes)
{
    out_->write(bytes.data(), bytes.length());
}

void CTvDEROutputStream::write(const std::uint8_t* p, std::uint32_t n)
{
    out_->write(p, n);
}

void CTvDEROutputStream::reset()
{
    out_->reset();
}

void CTvDEROutputStream::writeLength(std::uint32_t n)
{
    // Lengths up to 127 take the short form of a single byte.
    if (n < 0x80) {
        writeByte(static_cast<std::uint8_t>(n));
        return;
    }
    std::uint8_t buf[5];
    int k = 0;
    for (std::uint32_t v = n; v != 0; v >>= 8) {
        ++k;
    }
    buf[0] = static_cast<std::uint8_t>(0x80 | k);
    // The first byte holds 80 plus the number of length bytes that follow, highest first: 300
    // becomes 82 01 2C.
    for (int i = 0; i < k; ++i) {
        buf[1 + i] = static_cast<std::uint8_t>(n >> (8 * (k - 1 - i)));
    }
    write(buf, static_cast<std::uint32_t>(1 + k));
}

void CTvDEROutputStream::writeObject(std::uint8_t tag, const std::uint8_t* content, std::uint32_t n)
{
    writeByte(tag);
    writeLength(n);
    // Empty content may come with a null pointer, as it does for NULL.
    if (n != 0) {
        write(content, n);
    }
}

void CTvDEROutputStream::writeObject(std::uint8_t tag, const CTvByteArray& content)
{
    writeObject(tag, content.data(), content.length());
}

CTvByteArray encodeDER(const CASN1Object& object)
{
    CTvByteArrayOutputStream bytes;
    try {
        CTvDEROutputStream der(&bytes);
        object.encode(der);
    } catch (CTvIOException* e) {
        const TvExceptionHolder held(e);
        // Replaces the stream error, so callers see a failed write as an encoding error.
        throw new CASN1Exception("Ошибка создания DER-кодированного представления объекта");
    }
    return bytes.bytes();
}

} // namespace tev::asn1

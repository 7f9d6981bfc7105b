// Limited input stream: at most a given number of bytes of another stream.
#include <pfxlib/asn1/CLimitedInputStream.h>

#include <pfxlib/CTvException.h>

#include <algorithm>

namespace tev::asn1 {

bool CLimitedInputStream::atEnd()
{
    return left_ == 0 || in_->atEnd();
}

std::uint8_t CLimitedInputStream::readByte()
{
    if (atEnd()) {
        throw new CTvEndOfFileException();
    }
    const std::uint8_t b = in_->readByte();
    --left_;
    ++delivered_;
    return b;
}

std::uint32_t CLimitedInputStream::read(std::uint8_t* buf, std::uint32_t n)
{
    const std::uint32_t got = in_->read(buf, std::min(n, left_));
    left_ -= got;
    delivered_ += got;
    return got;
}

std::uint32_t CLimitedInputStream::available()
{
    return std::min(in_->available(), left_);
}

// The inner stream is not this stream's to close: it stays open, and only this one ends here.
void CLimitedInputStream::close()
{
    left_ = 0;
}

} // namespace tev::asn1

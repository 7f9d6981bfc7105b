// The rejection record of a signed envelope's tag data.
#include <pkicore/objects/requests/TCRejectReqPars.h>

#include <cstring>

// Holds a status, a code and a bounded text, and converts them to and from a packed byte record: a
// fixed head with both numbers low byte first, then the text without its terminator.
TCRejectReqPars::TCRejectReqPars() = default;

TCRejectReqPars::TCRejectReqPars(const char* t, unsigned short c) : code(c)
{
    if (t != nullptr) {
        std::strncpy(text, t, kMaxText);
        text[kMaxText] = '\0';
    }
}

// The constructor cuts a longer text silently, so a caller that must not lose any asks here first.
bool TCRejectReqPars::fits(const char* t)
{
    return t == nullptr || std::strlen(t) <= static_cast<std::size_t>(kMaxText);
}

int TCRejectReqPars::getSize() const
{
    return kHeadSize + static_cast<int>(strnlen(text, kMaxText));
}

void TCRejectReqPars::tailTextZero(int len)
{
    if (len >= kHeadSize && len <= kMaxSize) {
        text[len - kHeadSize] = '\0';
    }
}

void TCRejectReqPars::toTag(unsigned char* out) const
{
    // Low byte first: a status of 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(status >> (8 * i));
    }
    out[4] = static_cast<unsigned char>(code & 0xFF);
    out[5] = static_cast<unsigned char>(code >> 8);
    const int n = getSize() - kHeadSize;
    if (n > 0) {
        std::memcpy(out + kHeadSize, text, static_cast<std::size_t>(n));
    }
}

bool TCRejectReqPars::fromTag(const unsigned char* data, int len)
{
    // Checked before any field is written, so refused input leaves the object unchanged.
    if (data == nullptr || len < kHeadSize || len > kMaxSize) {
        return false;
    }
    status = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
             static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    code = static_cast<unsigned short>(data[4] | data[5] << 8);
    std::memset(text, 0, sizeof(text));
    std::memcpy(text, data + kHeadSize, static_cast<std::size_t>(len - kHeadSize));
    tailTextZero(len);
    return true;
}

// The descriptor of one medium; its PIN buffer is wiped whenever the descriptor is cleared.
#include <pkiapi/TKvoDeviceDescriptor.h>

#include <platform/secure_zero.h>

#include <cstring>

namespace {

// Copies at most room - 1 characters and fills the rest with zeros, so the result is terminated
// and no tail of a longer old value remains. With room 8, a ten-character text keeps 7 characters
// and one NUL, while "abc" is followed by five. Null gives an empty text; room must be at least 1,
// because room - 1 would wrap.
void copyCut(char* dest, unsigned room, const char* text)
{
    const std::size_t n = text != nullptr ? ::strnlen(text, room - 1) : 0;
    std::memcpy(dest, text != nullptr ? text : "", n);
    std::memset(dest + n, 0, room - n);
}

} // namespace

TKvoDeviceDescriptor::TKvoDeviceDescriptor()
{
    clear();
}

TKvoDeviceDescriptor::TKvoDeviceDescriptor(const TKvoDeviceDescriptor& other)
    : TCString(other), mediaType(other.mediaType), flags(other.flags)
{
    // The whole arrays are copied, PIN included, so each copy holds its own PIN and wipes it in
    // its own destructor.
    std::memcpy(mediaSerial, other.mediaSerial, sizeof mediaSerial);
    std::memcpy(pinBuff, other.pinBuff, sizeof pinBuff);
    std::memcpy(label, other.label, sizeof label);
}

TKvoDeviceDescriptor& TKvoDeviceDescriptor::operator=(const TKvoDeviceDescriptor& other)
{
    // Self-assignment must be skipped, since memcpy does not allow overlapping source and
    // destination.
    if (this != &other) {
        TCString::operator=(other);
        mediaType = other.mediaType;
        flags = other.flags;
        std::memcpy(mediaSerial, other.mediaSerial, sizeof mediaSerial);
        std::memcpy(pinBuff, other.pinBuff, sizeof pinBuff);
        std::memcpy(label, other.label, sizeof label);
    }
    return *this;
}

TKvoDeviceDescriptor::~TKvoDeviceDescriptor()
{
    // An ordinary memset just before the object's end could be optimized away.
    kvo::platform::secureZero(pinBuff, sizeof pinBuff);
}

void TKvoDeviceDescriptor::clear()
{
    TCString::clear();
    mediaType = kvoMediaUnknown;
    std::memset(mediaSerial, 0, sizeof mediaSerial);
    kvo::platform::secureZero(pinBuff, sizeof pinBuff);
    std::memset(label, 0, sizeof label);
}

void TKvoDeviceDescriptor::setMediaSerial(const char* serial)
{
    copyCut(mediaSerial, sizeof mediaSerial, serial);
}

void TKvoDeviceDescriptor::setLabel(const char* text)
{
    copyCut(label, sizeof label, text);
}

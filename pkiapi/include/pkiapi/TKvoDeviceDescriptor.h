// Media types of key-storage devices and the descriptor of one medium: its name, type, serial,
// PIN buffer, flags and label.
#pragma once

#include <cstdint>

#include <baselib/TCFlags.h>
#include <baselib/TCString.h>
#include <pkiapi/export.h>

/// Media types of key-storage devices.
enum TKvoQFSMediatype : std::uint32_t {
    kvoMediaUnknown = 0,
    kvoMediaEToken = 1,
    kvoMediaSecureTokenOld = 2,
    kvoMediaSafeSign = 3,
    kvoMediaSecureTokenP11 = 4,
    kvoMediaUaToken = 5,
    kvoMediaArmorino = 6,
    kvoMediaAvestKey = 7,
    kvoMediaGemalto = 8,
    kvoMediaAthena = 9,
    kvoMediaFile = 100,
    kvoMediaPkcs11 = 255,
};

/// Room of the descriptor's texts, with the NUL.
constexpr unsigned kKvoMediaSerialSize = 17;
constexpr unsigned kKvoPinBufferSize = 33;
constexpr unsigned kKvoLabelSize = 33;
/// Flag of the descriptor: the key container object is present on the medium.
constexpr std::uint32_t kKvoDevFlagContainerPresent = 2;

/// One medium: the string itself is the media name. A non-empty PIN buffer means the device is
/// logged in; the buffer is wiped whenever the descriptor is cleared or destroyed.
class PKIAPI_API TKvoDeviceDescriptor : public TCString
{
public:
    /// An empty descriptor (through clear), flags 0.
    TKvoDeviceDescriptor();
    TKvoDeviceDescriptor(const TKvoDeviceDescriptor& other);
    TKvoDeviceDescriptor& operator=(const TKvoDeviceDescriptor& other);
    ~TKvoDeviceDescriptor() override;

    /// Empties the media name, sets the media type to 0 and wipes serial, PIN buffer and label;
    /// the flags stay.
    void clear() override;

    /// Copies at most 16 characters of the serial (null: empty).
    void setMediaSerial(const char* serial);
    /// Copies at most 32 characters of the label (null: empty).
    void setLabel(const char* label);

    TKvoQFSMediatype mediaType = kvoMediaUnknown;
    char mediaSerial[kKvoMediaSerialSize] = {};
    char pinBuff[kKvoPinBufferSize] = {};
    TCFlags<std::uint32_t> flags;
    char label[kKvoLabelSize] = {};
};

/// What getInfo gives a client: media type, serial, label and a copy of the descriptor's flags.
struct TKvoQFSDevInfo
{
    TKvoQFSMediatype mediaType;
    char mediaSerial[kKvoMediaSerialSize];
    char label[kKvoLabelSize];
    std::uint32_t flags;
};

// The abstract key-storage device that a device plug-in makes: 20 operations on one medium (open
// with a PIN, data objects by number, PIN change, information) with the base behaviour a plug-in
// may keep.
#pragma once

#include <cstdint>

#include <baselib/TCString.h>
#include <pkiapi/TKvoDeviceDescriptor.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

/// Number of the data object that holds the key container on a medium.
constexpr unsigned short kKvoContainerObject = 12445;

/// A key-storage device. Made by its plug-in's "_createDevice" and given back to its
/// "_destroyDevice" (through Kvo_DestroyDevice); used by one thread at a time. Statuses are the
/// system's codes; KVO_E_NOT_SUPPORTED where the base class has no medium to act on. Objects are at
/// most 65,535 bytes.
class PKIAPI_API TKvoBaseDevStorage
{
public:
    /// Called once per medium by enumDevices; the device's media type is that medium's.
    using EnumCallback = int (*)(TKvoBaseDevStorage* device, const char* mediaName, void* user);

    explicit TKvoBaseDevStorage(TKvoQFSMediatype type);
    TKvoBaseDevStorage(const char* name, TKvoQFSMediatype type);
    TKvoBaseDevStorage(const TKvoBaseDevStorage&) = delete;
    TKvoBaseDevStorage& operator=(const TKvoBaseDevStorage&) = delete;

    /// Checks one PIN against the medium.
    virtual KvoStatus checkPinInt(const char* pin);
    /// Calls callback once for each medium the plug-in sees.
    virtual KvoStatus enumDevices(EnumCallback callback, void* user);
    virtual ~TKvoBaseDevStorage();
    /// Sets the media name; null empties it.
    virtual void setName(const char* name);
    /// Connects to the medium named by the media name and fills serial and label; with a PIN
    /// (in/out, a buffer of kKvoPinBufferSize bytes) also logs in through checkPin.
    virtual KvoStatus open(char* pin);
    /// Logs out and disconnects.
    virtual void close();
    /// Checks the PIN in pin (in/out, kKvoPinBufferSize bytes); while the medium answers
    /// KVO_E_BAD_PIN, asks the client's PIN function for another into the same buffer, at most
    /// kKvoMaxPinChecks checks in all. Returns the last check's status.
    virtual KvoStatus checkPin(char* pin);
    virtual KvoStatus getObjectSize(unsigned short& size, unsigned short objectNumber);
    virtual KvoStatus readObject(void* buffer, unsigned short size, unsigned short objectNumber);
    virtual KvoStatus writeObject(const void* buffer, unsigned short size, unsigned short objectNumber);
    virtual bool existsObject(unsigned short objectNumber);
    /// Removes the object; 0 in the base class.
    virtual KvoStatus deleteObject(unsigned short objectNumber);
    /// Changes the PIN of the open medium.
    virtual KvoStatus changePin(const char* newPin);
    /// Nothing in the system calls it; 0.
    virtual KvoStatus passChangedNotify(unsigned short objectNumber, const char* oldPass,
                                        const char* newPass);
    /// Fills info (out); opens the device without a PIN first when its serial is not known yet
    /// and closes it again. The serial is made upper case in place.
    virtual KvoStatus getInfo(TKvoQFSDevInfo& info);
    virtual KvoStatus setMediaType(TKvoQFSMediatype type);
    virtual unsigned getOptions();
    /// The device's media type; the name is not used.
    virtual TKvoQFSMediatype getDeviceType(const char* name);
    /// Whether pin is the devices' default PIN (a setting; see kvo_devices.h).
    virtual bool isDefPass(const char* pin);
    /// The media type's prefix followed by the serial, which is made upper case in place.
    virtual TCString getMediaIDStr();

    const char* name() const { return descriptor_.c_str(); }
    /// The PIN buffer, kKvoPinBufferSize bytes.
    char* pinBuff() { return descriptor_.pinBuff; }
    bool logined() const { return descriptor_.pinBuff[0] != '\0'; }
    char devChar() const { return devChar_; }
    TKvoQFSMediatype mediaType() const { return descriptor_.mediaType; }
    TKvoDeviceDescriptor& descriptor() { return descriptor_; }

    /// Most PIN checks one checkPin makes: the client's PIN function cannot keep a wrong PIN going
    /// until the medium locks.
    static constexpr int kKvoMaxPinChecks = 10;

protected:
    /// The symbol of the plug-in that made the device; set by the plug-in's constructor.
    char devChar_ = 0;
    TKvoDeviceDescriptor descriptor_;
};

// The key container on a key-storage device: the container's stream is the device's data object
// 0x309D, read and written through the device host of the client library, with the PIN.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkiapi/TKvoBaseDevStorage.h>
#include <pkiapi/kvo_devices.h>
#include <platform/secure_zero.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned short kContainerObject = 0x309D;
constexpr unsigned kMaxObjectSize = 0xFFFF;

// Shows the device progress for the life of a device operation.
class DevProgress
{
public:
    DevProgress(const char* format, const char* name)
    {
        std::string text(format);
        const std::size_t at = text.find("%s");
        if (at != std::string::npos) {
            text.replace(at, 2, name != nullptr ? name : "");
        }
        bx_ShowDevProgress(text.c_str());
    }
    ~DevProgress() { bx_HideDevProgress(); }
    DevProgress(const DevProgress&) = delete;
    DevProgress& operator=(const DevProgress&) = delete;
};

// A device made for a name and given back when the operation ends.
class DeviceHold
{
public:
    explicit DeviceHold(const char* name) : device_(Kvo_CreateDevice(name)) {}
    ~DeviceHold() { Kvo_DestroyDevice(device_); }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;
    TKvoBaseDevStorage* operator->() const { return device_; }
    explicit operator bool() const { return device_ != nullptr; }

private:
    TKvoBaseDevStorage* device_;
};

// The PIN in the device's buffer, wiped when done. A PIN the buffer cannot hold whole is refused
// rather than cut: a cut PIN would log in with another secret than the one typed.
class PinBuffer
{
public:
    explicit PinBuffer(const char* pin)
    {
        const std::size_t n = pin != nullptr ? std::strlen(pin) : 0;
        fits_ = n < sizeof buf_;
        if (fits_ && n > 0) {
            std::memcpy(buf_, pin, n);
        }
    }
    ~PinBuffer() { kvo::platform::secureZero(buf_, sizeof buf_); }
    PinBuffer(const PinBuffer&) = delete;
    PinBuffer& operator=(const PinBuffer&) = delete;
    bool fits() const { return fits_; }
    char* get() { return buf_; }

private:
    char buf_[kKvoPinBufferSize] = {};
    bool fits_ = false;
};

} // namespace

KvoStatus TCBaseUserKeysContext::devLoad(const char* name, const char* pin)
{
    const TCString keepName(name != nullptr ? name : "");
    PinBuffer pinBuf(pin);
    TCDynBuff keepPin; // the PIN text may be the remembered one, which is emptied next
    keepPin.setData(pinBuf.get(), static_cast<int>(std::strlen(pinBuf.get())) + 1);
    rememberPassword("");
    const DevProgress progress("Чтение данных из устройства \"%s\"", keepName.c_str());
    KvoStatus st = 0;
    {
        DeviceHold device(keepName.c_str());
        if (!device) {
            st = KVO_E_UNSUPPORTED_DEVICE;
        } else if (!pinBuf.fits()) {
            st = KVO_E_BAD_PIN;
        } else {
            st = device->open(pinBuf.get());
            unsigned short size = 0;
            if (st == 0) {
                st = device->getObjectSize(size, kContainerObject);
            }
            TCMemoryIOStream stream;
            if (st == 0 && (stream.chSize(size) != 0 || (size > 0 && stream.bufferPtr() == nullptr))) {
                st = KVO_E_NO_MEMORY;
            }
            if (st == 0 && size > 0) {
                st = device->readObject(stream.bufferPtr(), size, kContainerObject);
            }
            if (st == 0) {
                // The PIN alone protects a container on a device: its stream is deciphered under
                // the default container password.
                st = loadFromStream(stream, "");
            }
        }
    }
    rememberPassword(reinterpret_cast<const char*>(keepPin.buffPtr()));
    modified_ = false;
    return st;
}

KvoStatus TCBaseUserKeysContext::devSave(const char* name, const char* pin)
{
    const TCString keepName(name != nullptr ? name : "");
    PinBuffer pinBuf(pin);
    const DevProgress progress("Запись данных в устройство \"%s\"", keepName.c_str());
    TCMemoryIOStream stream;
    KvoStatus st = saveToStream(stream, "", checkFlags(KVO_CTX_NATIVE));
    if (st != 0) {
        return st;
    }
    // A device object holds at most 65535 bytes: a larger stream is refused before the device
    // is touched, so the object there stays as it was.
    if (stream.length() > kMaxObjectSize) {
        return KVO_E_WRITE;
    }
    if (!pinBuf.fits()) {
        return KVO_E_BAD_PIN;
    }
    {
        DeviceHold device(keepName.c_str());
        if (!device) {
            return KVO_E_UNSUPPORTED_DEVICE;
        }
        st = device->open(pinBuf.get());
        if (st != 0) {
            return st;
        }
        // The old object is kept aside: when the new one cannot be written it is put back.
        std::vector<uint8_t> old;
        unsigned short oldSize = 0;
        if (device->getObjectSize(oldSize, kContainerObject) == 0 && oldSize > 0) {
            old.resize(oldSize);
            if (device->readObject(old.data(), oldSize, kContainerObject) != 0) {
                old.clear();
            }
        }
        device->deleteObject(kContainerObject);
        st = device->writeObject(stream.bufferPtr(), static_cast<unsigned short>(stream.length()),
                                 kContainerObject);
        if (st != 0 && !old.empty()) {
            device->writeObject(old.data(), static_cast<unsigned short>(old.size()), kContainerObject);
        }
        if (!old.empty()) {
            kvo::platform::secureZero(old.data(), old.size());
        }
    }
    if (st != 0) {
        return st;
    }
    if (name_ != keepName) {
        setFileName(keepName.c_str());
    }
    rememberPassword(pinBuf.get());
    modified_ = false;
    return 0;
}

KvoStatus TCBaseUserKeysContext::devChangePin(const char* oldPin, const char* newPin, const char* name,
                                              bool flag)
{
    if (newPin != nullptr && std::strcmp(newPin, dp()) == 0) {
        return 0;
    }
    const TCString devName(name != nullptr ? name : name_.c_str());
    PinBuffer oldBuf(oldPin);
    PinBuffer newBuf(newPin);
    const DevProgress progress("Смена пароля достукпа к устройству \"%s\"", name_.c_str());
    DeviceHold device(devName.c_str());
    if (!device) {
        return KVO_E_UNSUPPORTED_DEVICE;
    }
    if (!oldBuf.fits() || !newBuf.fits()) {
        return KVO_E_BAD_PIN;
    }
    if (flag && !device->isDefPass(oldBuf.get())) {
        rememberPassword(newBuf.get());
        return 0;
    }
    KvoStatus st = device->open(oldBuf.get());
    if (st == 0) {
        st = device->changePin(newBuf.get());
    }
    if (st == 0) {
        rememberPassword(newBuf.get());
    }
    return st;
}

KvoStatus TCBaseUserKeysContext::checkChangeDevPassword(const char* name, const char* newPin)
{
    if (isFileName(name)) {
        return 0;
    }
    TCDynBuff current;
    current.setData(dp(), static_cast<int>(std::strlen(dp())) + 1);
    return devChangePin(reinterpret_cast<const char*>(current.buffPtr()), newPin, name, false);
}

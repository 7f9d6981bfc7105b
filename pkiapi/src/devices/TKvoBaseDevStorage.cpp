// The abstract key-storage device: the base behaviour of its operations, the PIN retry through the
// client's PIN function and the device's information.
#include <pkiapi/TKvoBaseDevStorage.h>

#include "device_list_impl.h"

#include <pkiapi/kvo_devices.h>
#include <platform/secure_zero.h>

#include <cstring>

TKvoBaseDevStorage::TKvoBaseDevStorage(TKvoQFSMediatype type)
{
    // During construction this call reaches the base version of setMediaType, whatever a derived
    // class defines.
    setMediaType(type);
}

TKvoBaseDevStorage::TKvoBaseDevStorage(const char* name, TKvoQFSMediatype type)
{
    setName(name);
    setMediaType(type);
}

TKvoBaseDevStorage::~TKvoBaseDevStorage() = default;

// checkPin repeats only on KVO_E_BAD_PIN, so the status returned here ends it at once, without
// asking the client for another PIN.
KvoStatus TKvoBaseDevStorage::checkPinInt(const char* /*pin*/)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvoBaseDevStorage::enumDevices(EnumCallback /*callback*/, void* /*user*/)
{
    return KVO_E_NOT_SUPPORTED;
}

void TKvoBaseDevStorage::setName(const char* name)
{
    descriptor_.assign(name != nullptr ? name : "");
}

KvoStatus TKvoBaseDevStorage::open(char* /*pin*/)
{
    return KVO_E_NOT_SUPPORTED;
}

void TKvoBaseDevStorage::close() {}

// The pin buffer is both input and output: each PIN the client supplies overwrites it, so on
// return it holds the last one tried. It must therefore be writable and have room for
// kKvoPinBufferSize bytes.
KvoStatus TKvoBaseDevStorage::checkPin(char* pin)
{
    KvoStatus status = checkPinInt(pin);
    // Without a buffer there is nowhere to put a new PIN, so the first result is final.
    if (pin == nullptr) {
        return status;
    }
    // The check above counts as the first, so the client is asked at most kKvoMaxPinChecks - 1
    // times; with a limit of 3, that is two further PINs.
    for (int checks = 1; status == KVO_E_BAD_PIN && checks < kKvoMaxPinChecks; ++checks) {
        // The PIN function writes into a buffer of the documented size here, so a PIN handed back
        // longer than 32 characters is cut instead of running past the caller's buffer.
        char fresh[kKvoPinBufferSize] = {};
        const bool given = Kvo_GetDevPin(fresh);
        fresh[kKvoPinBufferSize - 1] = '\0';
        if (given) {
            std::memcpy(pin, fresh, std::strlen(fresh) + 1);
        }
        // Wiped before the test below, so the local copy is cleared on both paths.
        kvo::platform::secureZero(fresh, sizeof fresh);
        if (!given) {
            // The client gave no PIN: status is still KVO_E_BAD_PIN from the last check.
            break;
        }
        status = checkPinInt(pin);
    }
    return status;
}

KvoStatus TKvoBaseDevStorage::getObjectSize(unsigned short& /*size*/, unsigned short /*objectNumber*/)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvoBaseDevStorage::readObject(void* /*buffer*/, unsigned short /*size*/,
                                         unsigned short /*objectNumber*/)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvoBaseDevStorage::writeObject(const void* /*buffer*/, unsigned short /*size*/,
                                          unsigned short /*objectNumber*/)
{
    return KVO_E_NOT_SUPPORTED;
}

bool TKvoBaseDevStorage::existsObject(unsigned short /*objectNumber*/)
{
    return false;
}

// Reports success without doing anything, unlike the read and write defaults, which refuse.
KvoStatus TKvoBaseDevStorage::deleteObject(unsigned short /*objectNumber*/)
{
    return 0;
}

KvoStatus TKvoBaseDevStorage::changePin(const char* /*newPin*/)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvoBaseDevStorage::passChangedNotify(unsigned short /*objectNumber*/, const char* /*oldPass*/,
                                                const char* /*newPass*/)
{
    return 0;
}

KvoStatus TKvoBaseDevStorage::getInfo(TKvoQFSDevInfo& info)
{
    KvoStatus status = 0;
    // An empty serial is taken to mean that the medium has not been read yet. Only then is the
    // device opened, and closed again, here; otherwise the stored descriptor answers and the
    // device is left as it is.
    const bool openHere = descriptor_.mediaSerial[0] == '\0';
    if (openHere) {
        status = open(nullptr);
    }
    // When open fails, info is left untouched and the caller gets the status of open.
    if (status == 0) {
        TCString serial(descriptor_.mediaSerial);
        serial.toUpper();
        descriptor_.setMediaSerial(serial.c_str());
        info.mediaType = descriptor_.mediaType;
        std::memcpy(info.mediaSerial, descriptor_.mediaSerial, sizeof info.mediaSerial);
        std::memcpy(info.label, descriptor_.label, sizeof info.label);
        info.flags = descriptor_.flags.getFlags();
    }
    if (openHere) {
        close();
    }
    return status;
}

KvoStatus TKvoBaseDevStorage::setMediaType(TKvoQFSMediatype type)
{
    descriptor_.mediaType = type;
    return 0;
}

unsigned TKvoBaseDevStorage::getOptions()
{
    return 0;
}

TKvoQFSMediatype TKvoBaseDevStorage::getDeviceType(const char* /*name*/)
{
    return descriptor_.mediaType;
}

// The default PIN is looked up on each call, so the setting in effect at that moment counts. A
// null pin never matches.
bool TKvoBaseDevStorage::isDefPass(const char* pin)
{
    return pin != nullptr && kvo::pkiapi::defaultDevicePin() == pin;
}

// Joins the media type's prefix and the upper-cased serial, and stores the upper-cased form back
// in the descriptor. It does not open the device, so with an empty serial the result is the prefix
// alone.
TCString TKvoBaseDevStorage::getMediaIDStr()
{
    TCString serial(descriptor_.mediaSerial);
    serial.toUpper();
    descriptor_.setMediaSerial(serial.c_str());
    TCString id(Kvo_GetTokenPfx(static_cast<int>(descriptor_.mediaType)));
    id += descriptor_.mediaSerial;
    return id;
}

// The device plug-in host's functions: devices made and given back through their plug-ins,
// container names told apart from file names, default passwords, and the client's progress and PIN
// callbacks.
#include <pkiapi/kvo_devices.h>

#include "device_list_impl.h"

#include <baselib/TCStringList.h>
#include <baselib/status_codes.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <pkiapi/TKvoDeviceDescriptor.h>

// C clients size their PIN buffers by the C header's constant.
static_assert(KVO_PIN_BUFFER_SIZE == kKvoPinBufferSize, "one PIN buffer size");

namespace {

// Set by the client before device operations start; read without locks.
TKvoDevShowProgress g_show = nullptr;
TKvoDevHideProgress g_hide = nullptr;
void* g_progressUser = nullptr;
TKvoDevGetPin g_getPin = nullptr;
void* g_pinUser = nullptr;
bool g_devInitialized = false;

constexpr const char* kFileCaption = "Файл на диске";
// Room of a media ID: three prefix letters, up to 16 serial characters and the NUL.
constexpr std::size_t kMediaIdSize = 20;

// Works as the enumDevices callback of Kvo_GetDevicesList, which passes its list through user.
// Each medium becomes one line made of the device character, a colon and the media name, so
// character 'E' and name "abc" give "E:abc". A null name leaves just "E:".
int addMedium(TKvoBaseDevStorage* device, const char* mediaName, void* user)
{
    auto* list = static_cast<TCStringList*>(user);
    TCString line(device->devChar());
    line += ":";
    line += mediaName != nullptr ? mediaName : "";
    TCString* added = list->add(line);
    // The media type number itself is kept in the line's object pointer. It points at nothing, so
    // read it back as an integer and never dereference it.
    added->assignObject(reinterpret_cast<void*>(static_cast<std::uintptr_t>(device->mediaType())));
    return 0;
}

} // namespace

TKvoBaseDevStorage* Kvo_CreateDevice(const char* containerName)
{
    TKvoStorageDescriptorDLL* storage = kvo::pkiapi::storageFor(containerName);
    if (storage == nullptr || storage->create == nullptr) {
        return nullptr;
    }
    // Skips the device character and the one after it: "E:abc" passes "abc" and "E:" passes "". A
    // name of one character has its NUL at index 1, so adding 2 would step past the end of the
    // string; the literal "" is passed instead.
    return storage->create(containerName[1] != '\0' ? containerName + 2 : "");
}

void Kvo_DestroyDevice(TKvoBaseDevStorage* device)
{
    if (device == nullptr) {
        return;
    }
    // The device is closed while its plug-in is still to be asked for destroy. The plug-in is
    // found again by the device's own character, so the same entry that made the device takes it
    // back.
    device->close();
    TKvoStorageDescriptorDLL* storage = kvo::pkiapi::deviceList().find(device->devChar());
    if (storage != nullptr && storage->destroy != nullptr) {
        storage->destroy(device);
    }
}

int Kvo_GetDevicesList(const char* name, TCStringList& list)
{
    // The list is emptied first, so the count returned covers this call's media alone, and it is 0
    // when no device can be made for the name.
    list.freeAll();
    if (TKvoBaseDevStorage* device = Kvo_CreateDevice(name)) {
        device->enumDevices(addMedium, &list);
        Kvo_DestroyDevice(device);
    }
    return list.count();
}

int Kvo_GetSupportedDevices(TCStringList& list, bool withFile)
{
    // Lines are appended without clearing the list, so the returned count includes whatever the
    // caller had in it before.
    const TKvoDevList& devices = kvo::pkiapi::deviceList();
    for (int i = 0; i < devices.getCount(); ++i) {
        const TKvoStorageDescriptorDLL* entry = devices.at(i);
        TCString* added = list.add(entry->caption);
        // The symbol goes through unsigned char so that a value above 0x7F is not sign-extended:
        // 0xC0 is stored as 0xC0, not as a pointer-wide negative number.
        added->assignObject(
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(static_cast<unsigned char>(entry->symbol))));
    }
    if (withFile) {
        // The file line gets no object assigned, since no plug-in symbol stands behind it.
        list.add(kFileCaption);
    }
    return list.count();
}

KvoStatus Kvo_GetDeviceInfo(const char* containerName, TKvoDeviceDescriptor& descriptor)
{
    TKvoBaseDevStorage* device = Kvo_CreateDevice(containerName);
    if (device == nullptr) {
        return KVO_E_UNKNOWN_DEVICE_TYPE;
    }
    const KvoStatus status = device->open(nullptr);
    if (status == 0) {
        // This is a reference into the device, so everything must be copied out before
        // Kvo_DestroyDevice below. With a non-zero status from open, the caller's descriptor stays
        // untouched.
        const TKvoDeviceDescriptor& found = device->descriptor();
        descriptor.assign(found);
        descriptor.mediaType = found.mediaType;
        descriptor.setMediaSerial(found.mediaSerial);
        descriptor.setLabel(found.label);
        // Whether a container is present is asked of the opened device here, not taken from its
        // descriptor.
        descriptor.flags.setFlags(kKvoDevFlagContainerPresent, device->existsObject(kKvoContainerObject));
    }
    Kvo_DestroyDevice(device);
    return status;
}

bool Kvo_DevInitialized()
{
    return g_devInitialized;
}

bool Kvo_SetDevInitialized(bool value)
{
    // The new value is returned, not the one it replaces.
    g_devInitialized = value;
    return value;
}

void bx_ShowDevProgress(const char* text)
{
    if (g_show != nullptr) {
        g_show(text, g_progressUser);
    }
}

void bx_HideDevProgress()
{
    if (g_hide != nullptr) {
        g_hide(g_progressUser);
    }
}

extern "C" {

bool Kvo_IsFileContainer(const char* containerName)
{
    return kvo::pkiapi::storageFor(containerName) == nullptr;
}

int Kvo_GetContainerType(const char* containerName)
{
    // The cast to unsigned char keeps a symbol above 0x7F positive in the int result; 0 stands for
    // a name that no device entry claims.
    return kvo::pkiapi::storageFor(containerName) != nullptr ? static_cast<unsigned char>(containerName[0])
                                                             : 0;
}

unsigned Kvo_GetStorageOptions(const char* containerName)
{
    const TKvoStorageDescriptorDLL* storage = kvo::pkiapi::storageFor(containerName);
    return storage != nullptr ? storage->options : 0;
}

const char* Kvo_CheckDefPassword(const char* containerName, const char* password)
{
    if (containerName == nullptr) {
        return kvo::pkiapi::kDefaultContainerPassword;
    }
    // Null alone means "no password given": an empty password is the caller's choice and is
    // returned as it is. With an empty container name the password comes back unchanged too, null
    // included.
    if (password != nullptr || containerName[0] == '\0') {
        return password;
    }
    const TKvoStorageDescriptorDLL* storage = kvo::pkiapi::storageFor(containerName);
    if (storage != nullptr && !storage->password.isEmpty()) {
        // The pointer leads into the device entry's own string, so the caller must not free it and
        // may use it only while that entry stays unchanged.
        return storage->password.c_str();
    }
    return kvo::pkiapi::kDefaultContainerPassword;
}

KvoStatus Kvo_FileExistsEx(const char* containerName, unsigned short objectNumber, char* pin, char* mediaId)
{
    TKvoBaseDevStorage* device = Kvo_CreateDevice(containerName);
    if (device == nullptr) {
        return 0;
    }
    const KvoStatus status = device->open(pin);
    if (bxl::isFailure(status)) {
        Kvo_DestroyDevice(device);
        return status;
    }
    const bool exists = device->existsObject(objectNumber);
    if (mediaId != nullptr) {
        // The identifier is given whole or not at all: a cut one would name another medium.
        const TCString id = device->getMediaIDStr();
        // Room is needed for the NUL as well: 19 characters fill the 20 bytes exactly, while 20
        // are refused. The caller's buffer must therefore hold kMediaIdSize bytes.
        if (id.length() >= kMediaIdSize) {
            mediaId[0] = '\0';
            Kvo_DestroyDevice(device);
            return KVO_E_BUFFER_TOO_SMALL;
        }
        std::memcpy(mediaId, id.c_str(), id.length() + 1);
    }
    Kvo_DestroyDevice(device);
    // A missing object is reported only here, after the media ID has been filled in, so the caller
    // learns which medium was looked at. When the object exists, a non-zero status that is no
    // failure is passed on.
    return exists ? status : KVO_E_KEY_MISSING;
}

bool Kvo_FileExists(const char* containerName)
{
    return !bxl::isFailure(Kvo_FileExistsEx(containerName, kKvoContainerObject, nullptr, nullptr));
}

bool Kvo_InitSupportedDevices(void)
{
    // A list that is already filled is not read again, so repeated calls cost little; one that
    // stayed empty is read anew on the next call.
    if (kvo::pkiapi::deviceList().getCount() == 0) {
        kvo::pkiapi::readDeviceList();
    }
    return true;
}

void Kvo_SetDevPogress(TKvoDevShowProgress show, TKvoDevHideProgress hide, void* user)
{
    // One user pointer serves both callbacks, so all three are replaced together. Passing null for
    // a callback turns that notice off.
    g_show = show;
    g_hide = hide;
    g_progressUser = user;
}

void Kvo_SetGetDevPin(TKvoDevGetPin getPin, void* user)
{
    g_getPin = getPin;
    g_pinUser = user;
}

bool Kvo_GetDevPin(char* pinBuffer)
{
    if (g_getPin == nullptr || pinBuffer == nullptr) {
        return false;
    }
    // No size goes to the callback, so the caller's buffer must have the kKvoPinBufferSize bytes
    // that clients are told to count on.
    return g_getPin(pinBuffer, g_pinUser);
}

} // extern "C"

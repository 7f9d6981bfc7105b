// The device plug-in host: the registered plug-ins read from "Kvo509Storages.ini", devices made
// and given back through them, the media-type table, and the progress and PIN callbacks a client
// installs.
#pragma once

#include <pkiapi/TKvoBaseDevStorage.h>
#include <pkiapi/export.h>

class TCStringList;

/// One row of the media-type table.
struct TKvoMediaDescriptor
{
    TKvoQFSMediatype type;
    const char* prefix;
    const char* caption;
};

/// Settings (environment variables): the device list file to read in place of the one beside the
/// main program, and the devices' default PIN (only compared, never logged).
constexpr const char* kKvoStoragesIniSetting = "KVO_STORAGES_INI";
constexpr const char* kKvoDefaultPinSetting = "KVO_DEVICE_DEFAULT_PIN";

/// Device progress and PIN callbacks of a client.
typedef void (*TKvoDevShowProgress)(const char* text, void* user);
typedef void (*TKvoDevHideProgress)(void* user);
typedef bool (*TKvoDevGetPin)(char* pinBuffer, void* user);

/// A new device for the container name (symbol, separator, media name): null for an empty name, a
/// first character that is no registered symbol, or a plug-in that makes none. Give it back with
/// Kvo_DestroyDevice.
PKIAPI_API TKvoBaseDevStorage* Kvo_CreateDevice(const char* containerName);
/// Closes the device and hands it to its plug-in's destroy entry (kept when the plug-in has none).
/// Null is ignored.
PKIAPI_API void Kvo_DestroyDevice(TKvoBaseDevStorage* device);
/// Empties list, then adds "%c:%s" (symbol, media name) tagged with the media type for every
/// medium the plug-in chosen by name's first character sees. Returns the count.
PKIAPI_API int Kvo_GetDevicesList(const char* name, TCStringList& list);
/// Adds each registered plug-in's caption tagged with its symbol, and "Файл на диске" last when
/// withFile. Returns the list's count.
PKIAPI_API int Kvo_GetSupportedDevices(TCStringList& list, bool withFile);
/// Status of opening the device named by containerName without a PIN (KVO_E_UNKNOWN_DEVICE_TYPE
/// when none can be made); on success descriptor (out) receives the medium's name, type, serial
/// and label, and its flag kKvoDevFlagContainerPresent tells whether the container object exists.
PKIAPI_API KvoStatus Kvo_GetDeviceInfo(const char* containerName, TKvoDeviceDescriptor& descriptor);
/// The table row of the type, or of the prefix ignoring case; null when none.
PKIAPI_API const TKvoMediaDescriptor* Kvo_GetTMediaDescriptor(int type);
PKIAPI_API const TKvoMediaDescriptor* Kvo_GetTMediaDescriptor(const char* prefix);
/// Caption of the type; "Неизвестный тип устройства" when unknown.
PKIAPI_API const char* Kvo_GetTMediaCaption(int type);
PKIAPI_API bool Kvo_DevInitialized();
/// Sets the flag; returns value.
PKIAPI_API bool Kvo_SetDevInitialized(bool value);
/// Calls the client's progress functions when set.
PKIAPI_API void bx_ShowDevProgress(const char* text);
PKIAPI_API void bx_HideDevProgress();

extern "C" {

/// True when the first character is no registered device symbol.
PKIAPI_API bool Kvo_IsFileContainer(const char* containerName);
/// 0 for a file container, else the device symbol.
PKIAPI_API int Kvo_GetContainerType(const char* containerName);
/// Options word of the plug-in chosen by the first character; 0 when none.
PKIAPI_API unsigned Kvo_GetStorageOptions(const char* containerName);
/// The password to use for the container: see the device host's rules. Static or list-owned text.
PKIAPI_API const char* Kvo_CheckDefPassword(const char* containerName, const char* password);
/// Whether the object exists on the device named by containerName: 0 for a file name (not looked
/// at), the open status when the device does not open, KVO_E_KEY_MISSING when the object is
/// missing. pin (in/out, kKvoPinBufferSize bytes) may be null; mediaId (out, at least 20 bytes) may
/// be null.
PKIAPI_API KvoStatus Kvo_FileExistsEx(const char* containerName, unsigned short objectNumber, char* pin,
                                      char* mediaId);
PKIAPI_API bool Kvo_FileExists(const char* containerName);
/// Prefix of the type; "UNK" when unknown.
PKIAPI_API const char* Kvo_GetTokenPfx(int type);
/// The type whose prefix equals the first three characters ignoring case; 0 when none or shorter.
PKIAPI_API int Kvo_GetTokenType(const char* mediaName);
/// Reads the device list when it is empty; true.
PKIAPI_API bool Kvo_InitSupportedDevices(void);
/// Stores the progress functions and their user value (null clears them).
PKIAPI_API void Kvo_SetDevPogress(TKvoDevShowProgress show, TKvoDevHideProgress hide, void* user);
/// Stores the PIN function and its user value.
PKIAPI_API void Kvo_SetGetDevPin(TKvoDevGetPin getPin, void* user);
/// False when no PIN function is set; else its answer for pinBuffer (out).
PKIAPI_API bool Kvo_GetDevPin(char* pinBuffer);

} // extern "C"

// The device plug-in host: the registered plug-ins read from "Kvo509Storages.ini", devices made
// and given back through them and the media-type table. Its plain C functions (device names,
// types, progress and PIN callbacks) are declared for C clients in kvo_device_api.h.
#pragma once

#include <pkiapi/TKvoBaseDevStorage.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_device_api.h>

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

/* The plain C functions of the device plug-in host: which names are devices, the device types and
   their prefixes, whether a container object exists on a device, and the progress and PIN
   callbacks a client installs. Texts are code page 1251 (see kvo_api.h). Valid C. */
#pragma once

#include <stdbool.h>

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room of a device PIN buffer: 32 characters and the NUL. */
#define KVO_PIN_BUFFER_SIZE 33

/* Device progress and PIN callbacks of a client. The PIN callback fills pinBuffer (out,
   KVO_PIN_BUFFER_SIZE bytes) and answers true when a PIN was given. */
typedef void (*TKvoDevShowProgress)(const char* text, void* user);
typedef void (*TKvoDevHideProgress)(void* user);
typedef bool (*TKvoDevGetPin)(char* pinBuffer, void* user);

/* True when the first character is no registered device symbol. */
PKIAPI_API bool Kvo_IsFileContainer(const char* containerName);
/* 0 for a file container, else the device symbol. */
PKIAPI_API int Kvo_GetContainerType(const char* containerName);
/* Options word of the plug-in chosen by the first character; 0 when none. */
PKIAPI_API unsigned Kvo_GetStorageOptions(const char* containerName);
/* The password to use for the container: see the device host's rules. Static or list-owned text. */
PKIAPI_API const char* Kvo_CheckDefPassword(const char* containerName, const char* password);
/* Whether the object exists on the device named by containerName: 0 for a file name (not looked
   at), the open status when the device does not open, KVO_E_KEY_MISSING when the object is
   missing. pin (in/out, KVO_PIN_BUFFER_SIZE bytes) may be null; mediaId (out, at least 20 bytes)
   may be null; an identifier of more than 19 characters is not cut: mediaId is left empty and the
   answer is KVO_E_BUFFER_TOO_SMALL. */
PKIAPI_API KvoStatus Kvo_FileExistsEx(const char* containerName, unsigned short objectNumber, char* pin,
                                      char* mediaId);
PKIAPI_API bool Kvo_FileExists(const char* containerName);
/* Prefix of the type; "UNK" when unknown. */
PKIAPI_API const char* Kvo_GetTokenPfx(int type);
/* The type whose prefix equals the first three characters ignoring case; 0 when none or shorter. */
PKIAPI_API int Kvo_GetTokenType(const char* mediaName);
/* Reads the device list when it is empty; true. */
PKIAPI_API bool Kvo_InitSupportedDevices(void);
/* Stores the progress functions and their user value (null clears them). */
PKIAPI_API void Kvo_SetDevPogress(TKvoDevShowProgress show, TKvoDevHideProgress hide, void* user);
/* Stores the PIN function and its user value. */
PKIAPI_API void Kvo_SetGetDevPin(TKvoDevGetPin getPin, void* user);
/* False when no PIN function is set; else its answer for pinBuffer (out). */
PKIAPI_API bool Kvo_GetDevPin(char* pinBuffer);

#ifdef __cplusplus
} /* extern "C" */
#endif

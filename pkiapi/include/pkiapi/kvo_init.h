/* Client set-up of the client API: the built-in certificate profiles and their object identifiers,
   the default profile and the table of request parameters, profile captions and the registration
   of object identifiers. Texts are code page 1251. Valid C. */
#pragma once

#include <stdint.h>

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One-time set-up before keys or requests are made: on the first call that finds no registered
   profile, the object identifiers of the built-in profiles and the default profile are registered;
   every call refreshes the table of request parameters. Returns 0. */
PKIAPI_API KvoStatus Kvo_Initalize(void);

/* The caption of a built-in profile number ("По-умолчанию" for 0, "Неивестный профиль" for an
   unknown number); a static text, not to be freed. */
PKIAPI_API const char* Kvo_GetProfileName(int32_t id);

/* Registers an object (dotted identifier, short and long name) with the system's object table; its
   object number (the existing one when the identifier is known), 0 on failure. */
PKIAPI_API int32_t Kvo_RegisterOID(const char* oid, const char* shortName, const char* longName);

#ifdef __cplusplus
}
#endif

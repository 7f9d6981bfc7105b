/* The parameter checker for client programs: a crypto-parameter template and a checker of one
   profile's parameters behind a handle, the parameter information record and the enumeration of
   the template's profiles. Texts are code page 1251. Valid C. */
#pragma once

#include <stdint.h>

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flag of TKvoParameterInfo: the parameter may be left out. */
#define KVO_PARAM_OPTIONAL 0x1u

/* Room of the caption and default value fields of TKvoParameterInfo: 128 characters and a NUL. */
#define KVO_PARAM_TEXT_ROOM 129

/* What the checker tells of one parameter (267 bytes, byte-aligned). The caller owns it; the
   checker leaves reserved untouched. */
typedef struct TKvoParameterInfo
{
    uint8_t reserved[4];
    uint8_t flags[4]; /* little-endian: KVO_PARAM_OPTIONAL, all other bits 0 */
    char caption[KVO_PARAM_TEXT_ROOM];
    char defValue[KVO_PARAM_TEXT_ROOM];
    uint8_t end; /* set to 0 */
} TKvoParameterInfo;

/* Called once per listed profile with the checker's handle, the profile number, its caption and
   the user value; a non-zero result ends the enumeration and is returned by it. */
typedef int32_t (*TKvoEnumProfilesCbk)(uint32_t handle, int32_t profileId, const char* caption, void* user);

/* A bad, destroyed or foreign handle gives 0xC080001D in every function below; a null out or
   record pointer gives 0xC0800005. */

/* A new checker over the template in the size bytes of an unprotected PKCS#12 file: 0 and *handle
   (out), or the template reader's status (nothing is kept). Give it back with Kvo_PCHK_Destroy. */
PKIAPI_API KvoStatus Kvo_PCHK_Create(uint32_t* handle, const void* tmpl, uint32_t size);
/* The same from a template file. */
PKIAPI_API KvoStatus Kvo_PCHK_CreateFromFile(uint32_t* handle, const char* fileName);
/* Destroys the checker; 0. */
PKIAPI_API KvoStatus Kvo_PCHK_Destroy(uint32_t handle);
/* Loads the description of profile profileId (nothing done when it is the loaded one): 0;
   0x80800005 when the template has none and the built-in description was loaded; 0xC0800049 when
   the description cannot be read. */
PKIAPI_API KvoStatus Kvo_PCHK_SetProfileID(uint32_t handle, int32_t profileId);
/* Checks a parameter text against the loaded description: 0; 0xC0800025 with none loaded;
   0xC0800014 for a line without a name, 0xC0800005 for a missing or empty required parameter,
   with the line or the name in errBuf (in: room errSize; may be null). */
PKIAPI_API KvoStatus Kvo_PCHK_CheckParamString(uint32_t handle, const char* text, char* errBuf,
                                               uint32_t errSize);
/* The names of the required (what bit 0x1) and/or optional (bit 0x2) parameters joined by
   separator into out (in/out *size): out null gives *size = length + 1; a short out gets the text
   cut, *size kept, 0xC0800006; else *size = length, 0. 0xC0800025 with none loaded. */
PKIAPI_API KvoStatus Kvo_PCHK_GetParamList(uint32_t handle, char* out, uint32_t* size, uint32_t what,
                                           char separator);
/* The caption / default value of a parameter into buf (room size), cut to fit: 0; 0xC0800025;
   0xC0800011 for an unknown name; 0xC0800005 for an empty default value; 0xC0800006 for size 0. */
PKIAPI_API KvoStatus Kvo_PCHK_GetParamCaption(uint32_t handle, const char* name, char* buf, uint32_t size);
PKIAPI_API KvoStatus Kvo_PCHK_GetParamDefaultValue(uint32_t handle, const char* name, char* buf,
                                                   uint32_t size);
/* Fills info (out) for a parameter: 0; 0xC0800025; 0xC0800011 for an unknown name. */
PKIAPI_API KvoStatus Kvo_PCHK_GetParameterInfo(uint32_t handle, const char* name, TKvoParameterInfo* info);
/* Calls callback for each profile of the template that has a caption, profile 0 and profiles
   without a description only when all is non-zero. 0, or the first non-zero callback result. */
PKIAPI_API KvoStatus Kvo_PCHK_EnumProfiles(uint32_t handle, TKvoEnumProfilesCbk callback, void* user,
                                           int32_t all);
/* The lifetime of start keys of the loaded profile in days (out): 0, or 0xC0800025 with none
   loaded. */
PKIAPI_API KvoStatus Kvo_PCHK_GetProfileStartKeysLifeDays(uint32_t handle, int32_t* days);
/* The DER of the DSTU 4145 parameters a token makes a key of the profile with: flags 0x10000 (key
   agreement) or 0x20000 (signature), else 0xC0800005; none: 0xC0800046. buf null: only *size is
   set; *size (in: room) too small: set to the length, 0xC0800006; else copied, *size its length. */
PKIAPI_API KvoStatus Kvo_PCHK_GetDomainParameters(uint32_t handle, int32_t profileId, uint32_t flags,
                                                  void* buf, uint32_t* size);

#ifdef __cplusplus
}
#endif

/* Token access: contexts over one PKCS#11 module, the tokens in its slots, sessions, PIN login
   and change, the key container kept on a token as one data object, and the status texts.
   Every function answers a status (medkit_status.h): 0 on success; a context handle that is not
   live answers MEDKIT_E_BAD_CONTEXT and a missing required pointer MEDKIT_E_BAD_PARAMETER, with
   nothing read or written; failures of the module come back as MEDKIT_P11_STATUS(rv).
   Counts and lengths are 32-bit. Texts are code page 1251. A context is used by one thread at a
   time. Valid C. */
#pragma once

#include <stdint.h>

#include <medkit/export.h>
#include <medkit/medkit_status.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque context handle: an identifier within 32 bits, never a readable address; null is never
   a valid handle, nor is a destroyed one ever valid again. */
typedef struct medkit_ctx_s* medkit_ctx;

/* One token found in a slot (264 bytes). */
typedef struct ScmSlotId
{
    uint32_t slotId;    /* the PKCS#11 slot holding the token */
    uint32_t mediaType; /* the media type of the context that listed it */
    char name[256];     /* the slot description, trailing blanks cut, NUL-terminated */
} ScmSlotId;

/* Information on one token (128 bytes). cbSize is set by the caller to the size of its record. */
typedef struct ScmMediaInfo
{
    uint32_t cbSize;
    uint32_t freePrivateMemory;
    uint32_t freePublicMemory;
    char manufacturer[33];
    char label[33];
    char model[17];
    char serial[17];
    uint32_t flags; /* the token's PKCS#11 flags word */
    uint32_t minPinLength;
    uint32_t maxPinLength;
    uint32_t mediaType;
} ScmMediaInfo;

/* One supported token family (132 bytes). */
typedef struct ScmMediaType
{
    uint32_t mediaType;
    char name[128];
} ScmMediaType;

/* Makes a context for the token family `mediaType` (1..10), loading and initialising its PKCS#11
   module. out: the handle, null on failure (the caller frees it with medkit_destroy_ctx).
   MEDKIT_E_MEDIA_TYPE for an unknown family, MEDKIT_E_MODULE_LOAD for a module that is missing
   or no PKCS#11 module, MEDKIT_P11_STATUS of a failed C_Initialize, MEDKIT_E_NO_MEMORY. */
MEDKIT_API uint32_t medkit_create_ctx(medkit_ctx* out, uint32_t mediaType);

/* The same over the module file `moduleFile` (an absolute path, or a bare file name looked up
   beside this library and then by the loader); `mediaType` is only reported back. */
MEDKIT_API uint32_t medkit_create_ctx_pkcs11_generic(medkit_ctx* out, uint32_t mediaType,
                                                     const char* moduleFile);

/* Ends a context: its session closes and its module is let go. The handle is invalid afterwards. */
MEDKIT_API uint32_t medkit_destroy_ctx(medkit_ctx ctx);

/* Lists the tokens present. entries: null to count every token, else room for *count entries
   (a capacity of 0 writes nothing). in/out count: capacity in, tokens listed (or counted) out. */
MEDKIT_API uint32_t medkit_get_media_list(medkit_ctx ctx, ScmSlotId* entries, uint32_t* count);

/* Reads the token information of `entry` into `info`: min(info->cbSize, 128) bytes of the record,
   cbSize kept; a cbSize below 4 answers MEDKIT_E_BAD_PARAMETER. */
MEDKIT_API uint32_t medkit_get_media_info(medkit_ctx ctx, const ScmSlotId* entry, ScmMediaInfo* info);

/* Opens the context's one session on the token of `entry` (closing any open one first). */
MEDKIT_API uint32_t medkit_open_session(medkit_ctx ctx, const ScmSlotId* entry, int readOnly);
MEDKIT_API uint32_t medkit_close_session(medkit_ctx ctx);

/* Logs the user in with the PIN (a NUL-terminated text); logs out (0 without a session). */
MEDKIT_API uint32_t medkit_login(medkit_ctx ctx, const char* pin);
MEDKIT_API uint32_t medkit_logout(medkit_ctx ctx);
MEDKIT_API uint32_t medkit_change_pin(medkit_ctx ctx, const char* oldPin, const char* newPin);

/* The length of the default container ("key_container"/"kvx509") or of the one named. */
MEDKIT_API uint32_t medkit_get_container_size(medkit_ctx ctx, uint32_t* size);
MEDKIT_API uint32_t medkit_get_container_size_ex(medkit_ctx ctx, const char* label, const char* application,
                                                 uint32_t* size);

/* Reads a container. buffer: null to learn the length. in/out length: capacity in, container
   length out; a short buffer answers MEDKIT_E_P11_BUFFER with the needed length. A length the
   module cannot give, or one that changes between its two reads, answers MEDKIT_E_P11_GENERAL
   with length 0 and the buffer wiped. MEDKIT_E_NO_CONTAINER when there is none. */
MEDKIT_API uint32_t medkit_read_container(medkit_ctx ctx, void* buffer, uint32_t* length);
MEDKIT_API uint32_t medkit_read_container_ex(medkit_ctx ctx, const char* label, const char* application,
                                             void* buffer, uint32_t* length);
/* Not supported by PKCS#11 tokens: MEDKIT_E_NOT_SUPPORTED. */
MEDKIT_API uint32_t medkit_read_container_part(medkit_ctx ctx, void* buffer, uint32_t offset,
                                               uint32_t* length);

/* Writes a container as one token data object, private when isPrivate is non-zero. An object
   of the same privacy is updated in place where the token allows; otherwise the new object is
   created before the old one is destroyed, so a failed write keeps the old container. */
MEDKIT_API uint32_t medkit_write_container(medkit_ctx ctx, int isPrivate, const void* data, uint32_t length);
MEDKIT_API uint32_t medkit_write_container_ex(medkit_ctx ctx, const char* label, const char* application,
                                              int isPrivate, const void* data, uint32_t length);
/* Not supported by PKCS#11 tokens: MEDKIT_E_NOT_SUPPORTED. */
MEDKIT_API uint32_t medkit_write_container_part(medkit_ctx ctx, int isPrivate, const void* data,
                                                uint32_t offset, uint32_t length);

/* Destroys a container object; MEDKIT_E_NO_CONTAINER when there is none. */
MEDKIT_API uint32_t medkit_delete_container(medkit_ctx ctx);
MEDKIT_API uint32_t medkit_delete_container_ex(medkit_ctx ctx, const char* label, const char* application);

/* The context's PKCS#11 function list (a CK_FUNCTION_LIST_PTR) and open session handle (a
   CK_SESSION_HANDLE), for calls of the caller's own; the context stays their owner.
   MEDKIT_E_P11_NO_SESSION with nothing written when no session is open. */
MEDKIT_API uint32_t medkit_get_p11(medkit_ctx ctx, void** functionList, unsigned long* session);

/* Lists the supported token families in table order. entries: null or room for *count rows.
   in/out count: capacity in, 10 out; a capacity below 10 answers MEDKIT_E_BUFFER_TOO_SMALL
   (rows already written stay). */
MEDKIT_API uint32_t medkit_get_supported_media_types(ScmMediaType* entries, uint32_t* count);

/* Writes the Russian text of a status ("Ошибка SCM-1002: ...") into text, at most size bytes
   with its NUL (size 0 writes nothing); the language id is ignored. */
MEDKIT_API void medkit_get_status_text(uint32_t status, uint32_t languageId, char* text, uint32_t size);

#ifdef __cplusplus
}
#endif

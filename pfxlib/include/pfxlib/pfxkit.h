/* The flat C interface of the PKCS#12 library: PFX containers behind handles. Create an empty
   container or open the DER of a PKCS#12 file with a password, list, read, add and remove safe
   bags, change the password, take the DER back, close. Buffers the library returns are freed
   with pfxkit_free_buffer. Passwords are NUL-terminated UTF-16 strings. A handle is used by one
   thread at a time; different handles are independent. Valid C. */
#pragma once

#include <pfxlib/export.h>
#include <pfxlib/pfx_status.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

/* An open container. Handles are checked on every call against the library's live handles: a
   null, closed or made-up handle gives PFX_E_BAD_HANDLE. */
typedef struct pfxkit_container* pfxkit_handle;

/* Bag types: the last arc of the PKCS#12 bag identifier. Keys come out as plain key bags. */
#define PFXKIT_BAG_KEY    1u
#define PFXKIT_BAG_CERT   3u
#define PFXKIT_BAG_CRL    4u
#define PFXKIT_BAG_SECRET 5u

/* out handle: a new empty container keeping a copy of the password.
   PFX_E_BAD_ARGUMENT (null out-pointer or password). */
PFXLIB_API PfxStatus pfxkit_create_new(pfxkit_handle* handle, const char16_t* password);

/* out handle: the container read from length bytes of DER under the password (the MAC is checked,
   encrypted contents and shrouded keys are decrypted). On failure *handle stays null and nothing is
   kept. PFX_E_BAD_ARGUMENT (null out-pointer, null password, null data with a length),
   PFX_E_PKCS12 (wrong password, broken MAC, decryption failure), PFX_E_FORMAT, PFX_E_CRYPTO. */
PFXLIB_API PfxStatus pfxkit_open(pfxkit_handle* handle, const uint8_t* der, uint32_t length,
                                 const char16_t* password);

/* Closes the handle and frees its container. PFX_E_BAD_HANDLE. */
PFXLIB_API PfxStatus pfxkit_close(pfxkit_handle handle);

/* out buffer, length: the DER of a PFX of the container, protected by the password when protect is
   non-zero (shrouded keys, encrypted data, MAC), plain otherwise. Free the buffer with
   pfxkit_free_buffer. The container is not changed. PFX_E_BAD_HANDLE, PFX_E_BAD_ARGUMENT (null
   out-pointer), PFX_E_ENCODE. */
PFXLIB_API PfxStatus pfxkit_get_encoded(pfxkit_handle handle, int protect, char** buffer, int* length);

/* Replaces the password; it takes effect at the next pfxkit_get_encoded. PFX_E_BAD_HANDLE,
   PFX_E_BAD_ARGUMENT (null password). */
PFXLIB_API PfxStatus pfxkit_set_new_password(pfxkit_handle handle, const char16_t* password);

/* out count: the number of bags of the type (0 for a type the container has no list for).
   PFX_E_BAD_HANDLE, PFX_E_BAD_ARGUMENT (null out-pointer). */
PFXLIB_API PfxStatus pfxkit_get_bag_count(pfxkit_handle handle, uint32_t bagType, int* count);

/* out buffer, length: the DER of one safe bag (a key as a plain key bag with its attributes); free
   the buffer with pfxkit_free_buffer. PFX_E_BAD_HANDLE, PFX_E_BAD_ARGUMENT (null out-pointer),
   PFX_E_INDEX, PFX_E_UNKNOWN_BAG_TYPE (buffer null, length 0). */
PFXLIB_API PfxStatus pfxkit_get_bag(pfxkit_handle handle, uint32_t bagType, uint32_t index, char** buffer,
                                    int* length);

/* Adds the safe bag in length bytes of DER (a shrouded key only when it decrypts under the
   container's password or the empty one). PFX_E_BAD_HANDLE, PFX_E_BAD_ARGUMENT (null data with a
   length), PFX_E_FORMAT (not a bag, or a bag the container does not take; nothing is added). */
PFXLIB_API PfxStatus pfxkit_add_bag(pfxkit_handle handle, const uint8_t* der, uint32_t length);

/* Removes one bag of type 1, 3, 4 or 5; later bags move up. PFX_E_BAD_HANDLE, PFX_E_BAD_ARGUMENT
   (other types), PFX_E_INDEX, PFX_E_NOT_REMOVED. */
PFXLIB_API PfxStatus pfxkit_remove_bag(pfxkit_handle handle, uint32_t bagType, uint32_t index);

/* Wipes and frees a buffer of pfxkit_get_encoded or pfxkit_get_bag (null is ignored); only such
   buffers may be given, and only once. Returns 0. */
PFXLIB_API PfxStatus pfxkit_free_buffer(char* buffer);

/* The text "<severity> <facility>-<code>: <text> EC=<status>" of a status in the language (0x22
   Ukrainian, 0x09 English, 0x19 Russian, 0 the process's language; others Ukrainian; a
   sublanguage is ignored), in code page 1251.
   Returns the text's length plus one; the text and its terminator are written only when buffer is
   not null and size is at least that. */
PFXLIB_API uint32_t pfxkit_get_status_message(PfxStatus status, char* buffer, uint32_t size,
                                              uint16_t language);

#ifdef __cplusplus
}
#endif

/* What the client functions on container contexts share: the context handle and the rules every
   function keeps. The functions themselves are declared by area (contexts and objects, keys and
   stored items, certification and database work). Valid C.

   Texts. Every text these functions take or give back (container and file names, passwords and
   PINs, parameter texts, request subjects, status and view texts) is in code page 1251, as the
   system's stored files are. A UTF-8 text is taken byte for byte as code page 1251 letters, with
   no error: a password then does not match ("wrong password"), a file name names another file
   ("file not found"), a request subject is garbled. A program working in UTF-8 converts at each
   call, for example with iconv:

       iconv_t to1251 = iconv_open("CP1251", "UTF-8");    texts passed in
       iconv_t toUtf8 = iconv_open("UTF-8", "CP1251");    texts given back
       iconv(to1251, &in, &inLeft, &out, &outLeft);       then iconv_close

   File names are handed to the file system in UTF-8 by the library itself.

   Start-up. Kvo_Initalize (kvo_init.h) runs once before keys or requests are made; a key
   generation called before it gives 0xC0800025 (KVO_E_NOT_INITIALIZED) with a journal line
   naming the missing call.

   Arguments. A function given a size it would have to read as more than INT_MAX bytes (an input
   size, or the room of a caller's buffer), or a null pointer to an in/out size, gives 0xC0800005
   (KVO_E_MISSING_PARAM) and does nothing. Context, database and parameter-checker handles are
   three kinds: a function refuses a handle of another kind, of a destroyed object or any other
   number with 0xC080001D (KVO_E_BAD_HANDLE). */
#pragma once

#include <stdint.h>

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A container context handle: an id of a live context, never its address; 0 is never one. A
   handle of a destroyed context stays invalid. One thread at a time per handle. */
typedef uint32_t HKvoCnt;

#ifdef __cplusplus
} /* extern "C" */
#endif

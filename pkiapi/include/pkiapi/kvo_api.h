/* What the client functions on container contexts share: the context handle. The functions
   themselves are declared by area (contexts and objects, keys and stored items, certification
   and database work). Valid C. */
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

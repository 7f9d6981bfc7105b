/* The algorithm provider's types as the forwarders take them: status, context handle and the DSTU
   4145 number, point and parameter records. The records are the provider's own, from its records
   header; status and handle are the provider's definitions byte for byte, and whichever of this
   header and the provider's comes first defines them, under the same guards. Valid C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algprov/dstu4145_records.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef KVO_CSP_STATUS_DEFINED
#define KVO_CSP_STATUS_DEFINED
/* Result of every provider function that reports a status: 0 is success, every failure is a
   negative provider code. */
typedef int32_t CSPStatus;
#endif

#ifndef KVO_CSP_HANDLE_DEFINED
#define KVO_CSP_HANDLE_DEFINED
/* Opaque, pointer-sized handle of a provider context; 0 is never a valid handle. */
typedef uintptr_t CSPHandle;
#endif

#ifdef __cplusplus
}
#endif

// The key layer's side of the PKCS#12 library: its statuses as container-core statuses, and safe
// bags added to an open PFX.
#pragma once

#include <openssl/pkcs12.h>

#include <pfxlib/pfxkit.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>

extern "C" {

/// A PKCS#12 library status as a container-core status: 0 stays 0; bad argument 0xC0800005, bad
/// handle 0xC080001D, wrong password or broken protection 0xC080001A, bad structure 0xC0800014,
/// algorithm failure 0xC0800017, encoding failure 0xC0800049; any other 0xC0800026.
PKICORE_API KvoStatus pfxMapStatus(PfxStatus status);
/// Adds the bag's DER to the open PFX (the bag stays the caller's). 0xC080000C when the bag
/// cannot be encoded; else the library's status mapped.
PKICORE_API KvoStatus hPfxAddBag(pfxkit_handle h, PKCS12_SAFEBAG* bag);

} // extern "C"

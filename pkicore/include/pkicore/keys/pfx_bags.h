// The key layer's side of the PKCS#12 library: its statuses as container-core statuses, container
// items as safe bags, safe bags added to and removed from an open PFX, and bag attributes.
#pragma once

#include <openssl/pkcs12.h>

#include <pfxlib/pfxkit.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/export.h>

class TCIdentifier;
class TCPrivateKey;
class TCSBaseBuff;

extern "C" {

/// A PKCS#12 library status as a container-core status: 0 stays 0; bad argument 0xC0800005, bad
/// handle 0xC080001D, wrong password or broken protection 0xC080001A, bad structure 0xC0800014,
/// algorithm failure 0xC0800017, encoding failure 0xC0800049; any other 0xC0800026.
PKICORE_API KvoStatus pfxMapStatus(PfxStatus status);
/// Adds the bag's DER to the open PFX (the bag stays the caller's). 0xC080000C when the bag
/// cannot be encoded; else the library's status mapped.
PKICORE_API KvoStatus hPfxAddBag(pfxkit_handle h, PKCS12_SAFEBAG* bag);
/// Removes from the open PFX the first bag of the kind of nid (a list's bag NID: 150, 158, 160,
/// 1060, 1061) whose key identifier is id. 0xC0800048 for a NID without a bag type or when no bag
/// has the identifier; a failing fetch or removal gives the library's status mapped.
PKICORE_API KvoStatus hPfxDeleteBag(pfxkit_handle h, const TCIdentifier* id, int nid);

/// A new safe bag (the caller frees it with PKCS12_SAFEBAG_free) for an item of a list of bag
/// NID nid, with the item's identifier as its localKeyID attribute: a PKCS#8 key bag (150), a
/// storage-key secret bag (1061), a request secret bag (1060), a certificate or CRL bag (158,
/// 160). Null when the NID has no bag form or the item cannot be converted.
PKICORE_API PKCS12_SAFEBAG* baseBuff2bag(TCSBaseBuff* item, int nid);
/// The key as a PKCS#8 key bag through the DSTU key method (no attributes); null on failure.
PKICORE_API PKCS12_SAFEBAG* PKCS12_createKeyBag(const TCPrivateKey* key);
/// The key's GOST 28147 key record, with the key's 16-bit type (2 bytes, least significant first)
/// as attribute 1063, packed as a secret bag of type 1061 (no bag attributes); null on failure.
PKICORE_API PKCS12_SAFEBAG* PKCS12_createGostKeyBag(const TCPrivateKey* key);
/// The DER of obj (an ASN.1 structure of item) packed as PKCS12_buff_pack_safebag does. Null on
/// failure, with an error queued under the PKCS#12 library with the source "KvoP12Bag".
PKICORE_API PKCS12_SAFEBAG* PKCS12_sequence_pack_safebag(void* obj, const ASN1_ITEM* item, int secretNid,
                                                         int bagNid);

/// Copies at most n bytes of the string value of the attribute nid (system number) into out;
/// returns the count, 0 when the attribute is absent or has no string value.
PKICORE_API int attrsGetBuffer(const STACK_OF(X509_ATTRIBUTE) * attrs, int nid, void* out, int n);
/// Adds the attribute nid (system number) with the n bytes as an OCTET STRING (the stack is made
/// when *attrs is null). 1 on success, 0 on failure.
PKICORE_API int attrsSetBuffer(STACK_OF(X509_ATTRIBUTE) * *attrs, int nid, const void* data, int n);

} // extern "C"

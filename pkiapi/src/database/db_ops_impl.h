// Database work behind the context functions: the client record's size check, deleting an issued
// object, enumerating records, the session named by a database handle and the issuer lookup of
// chain building through the CRL cache.
#pragma once

#include <cstdint>

#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_status.h>

#include <openssl/types.h>

class TKvo509;
class TKvoDBCtx;

namespace kvo::pkiapi {

/// True for a null client record or one whose size word is below the client record's size.
inline bool recordTooSmall(const TKvo509ObjInfo* record)
{
    return record == nullptr || record->Size < KVO_REC_CLIENT_SIZE;
}

/// Deletes the object of record's class (0: certificate) stored under its SubjectKeyID text.
/// KVO_E_BAD_HANDLE for a bad db, KVO_E_MISSING_PARAM for a null record, else the module's status.
PKIAPI_TEST_API KvoStatus deleteIssuedObject(HKvoDB db, const TKvo509ObjInfo* record);

/// Enumerates the records matching filter (in, client record; null: all) and ranges (in, may be
/// null), calling callback(user, record) for each; mode and flags as TKvoDBCtx::enumerate takes
/// them. KVO_E_BAD_HANDLE for a bad db, else the module's status.
PKIAPI_TEST_API KvoStatus enumerateRecords(HKvoDB db, const TKvo509ObjInfo* filter, TKvoDBEnumCbk callback,
                                           void* user, std::int32_t mode, std::int32_t flags,
                                           const TKvoDBDateRanges* ranges);

/// The live session named by db for chain building, or null for 0, an unknown or closed handle.
/// The session stays owned by its handle.
PKIAPI_TEST_API TKvoDBCtx* sessionOfHandle(HKvoDB db);

/// The issuer certificate the CRL cache holds whose subject key ID equals keyId (in), copied into
/// issuer (out). 0, KVO_E_NO_ISSUER_CERT when the cache holds none (or keyId is null or empty).
PKIAPI_TEST_API KvoStatus cachedIssuer(TKvo509& issuer, const ASN1_OCTET_STRING* keyId);

/// cachedIssuer in the form of a chain's issuer lookup (TCIssuerLookupCbk): user and subject are
/// not used; authorityKeyID is the key ID asked for.
PKIAPI_TEST_API KvoStatus cachedIssuerLookup(TKvo509& issuer, void* user, ASN1_OCTET_STRING* authorityKeyID,
                                             TKvo509* subject);

} // namespace kvo::pkiapi

// Database work behind the context functions, on a database handle and the CRL cache.
#include "db_ops_impl.h"

#include "api_guard_impl.h"

#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/TKvoLibCrlList.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TKvo509.h>

namespace kvo::pkiapi {

KvoStatus deleteIssuedObject(HKvoDB db, const TKvo509ObjInfo* record)
{
    // The handle is checked before the record, so a call with both a bad handle and a null record
    // reports KVO_E_BAD_HANDLE.
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        if (s == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        if (record == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        return s->deleteObject(record);
    });
}

KvoStatus enumerateRecords(HKvoDB db, const TKvo509ObjInfo* filter, TKvoDBEnumCbk callback, void* user,
                           std::int32_t mode, std::int32_t flags, const TKvoDBDateRanges* ranges)
{
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        // The filter, callback and ranges are handed on unchecked; only the handle is judged here.
        return s == nullptr ? KVO_E_BAD_HANDLE : s->enumerate(filter, callback, user, mode, flags, ranges);
    });
}

TKvoDBCtx* sessionOfHandle(HKvoDB db)
{
    return TKvoDBCtx::fromHandle(db);
}

KvoStatus cachedIssuer(TKvo509& issuer, const ASN1_OCTET_STRING* keyId)
{
    return guardStatus([&]() -> KvoStatus {
        // The null test must stay first: the short circuit keeps a null key ID from reaching the
        // TCASN1OctetString constructor. A null key ID and a cache miss give the same status, so
        // callers can't tell them apart.
        if (keyId == nullptr ||
            !TKvoLibCrlList::instance().copyIssuer(TCASN1OctetString(keyId, true), issuer)) {
            return KVO_E_NO_ISSUER_CERT;
        }
        return 0;
    });
}

// Adapts cachedIssuer to the callback's parameter list; the two unused parameters are there only
// to match it.
KvoStatus cachedIssuerLookup(TKvo509& issuer, void* /*user*/, ASN1_OCTET_STRING* authorityKeyID,
                             TKvo509* /*subject*/)
{
    return cachedIssuer(issuer, authorityKeyID);
}

} // namespace kvo::pkiapi

// Certificate searches in a context's container: by a filter record, and the record of one
// certificate by its identifier.
#include <pkiapi/kvo_keys_api.h>

#include <pkiapi/TKvoDBDescriptor.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "csp_handle_impl.h"

using kvo::pkiapi::withCsp;

// Finds certificates in a context's container and describes them to the client. The search walks
// the certificate list, tests each entry against the filter record, and hands the key ID of each
// match to the callback while counting it. A client can pass such an ID to the descriptor
// function, which finds the certificate and fills a client record from it. A missing container or
// filter gives no matches and status 0.
KvoStatus searchCertificatesInCtx(TCBaseUserKeysContext* container, const TKvo509ObjInfo* filter,
                                  TKvoDBSearchCbk callback, void* user, int32_t* count)
{
    if (count != nullptr) {
        *count = 0;
    }
    if (container == nullptr || filter == nullptr) {
        return 0;
    }
    TCSBaseKeysList* list = container->list(KVO_LIST_CERTS);
    for (int i = 0; i < list->getCount(); ++i) {
        TKvo509* cert = list->asX509(i);
        TKvoDBDescriptor record;
        if (cert == nullptr || !record.matchObject(cert, filter, true)) {
            continue;
        }
        TCIdentifier* id = list->at(i)->getID();
        // Built anew for each match and gone after the callback, which must copy it to keep it.
        // The callback's answer does not end the search.
        __Kvo_CDSTUBigNum keyId{};
        Kvo_BNSet(&keyId, id->buffPtr(), id->getSize(), 0);
        if (callback != nullptr) {
            callback(user, &keyId);
        }
        if (count != nullptr) {
            ++*count;
        }
    }
    return 0;
}

extern "C" {

KvoStatus Kvo_SearchCertificatesInCtx(HKvoCnt handle, const TKvo509ObjInfo* filter, TKvoDBSearchCbk callback,
                                      void* user, int32_t* count)
{
    return withCsp(handle, [&](TKvo509Csp& csp) {
        return searchCertificatesInCtx(csp.container(), filter, callback, user, count);
    });
}

KvoStatus Kvo_CtxGetCertificateDescriptor(HKvoCnt handle, TKvo509ObjInfo* record,
                                          const __Kvo_CDSTUBigNum* keyId)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // An identifier of length 0 is refused here, before any lookup.
        if (record == nullptr || keyId == nullptr || keyId->length == 0) {
            return KVO_E_MISSING_PARAM;
        }
        TKvo509* cert = csp.container()->findCert(TCIdentifier(keyId));
        if (cert == nullptr) {
            return KVO_E_NO_CERTIFICATE;
        }
        // The caller's record is written only by the last step, so it stays unchanged when no
        // certificate is found.
        TKvoDBDescriptor filled;
        filled.assignObject(cert, 0, 0, 0, nullptr);
        filled.toClientForm(*record);
        return 0;
    });
}

} // extern "C"

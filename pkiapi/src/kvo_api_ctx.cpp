// Client functions on contexts: create, duplicate, destroy, load and decode.
#include <pkiapi/kvo_ctx_api.h>

#include <memory>

#include <pkiapi/kvo_db_api.h>

#include "csp_handle_impl.h"

using kvo::pkiapi::guardStatus;
using kvo::pkiapi::withCsp;

namespace {

bool failedStatus(KvoStatus st)
{
    return st >= 0xC0000000u;
}

} // namespace

extern "C" {

PKIAPI_API KvoStatus Kvo_CreateCnt(HKvoCnt* handle, uint32_t type)
{
    if (type != 0 && type != KVO_CNT_TYPE) {
        return KVO_E_NO_ITEM_CLASS;
    }
    if (handle == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return guardStatus([&]() -> KvoStatus {
        auto csp = std::make_unique<TKvo509Csp>();
        *handle = csp->initHandle();
        csp.release(); // owned by its handle until Kvo_DestroyCnt
        return 0;
    });
}

PKIAPI_API KvoStatus Kvo_CreateCtx(HKvoCnt* handle)
{
    return Kvo_CreateCnt(handle, 0);
}

PKIAPI_API KvoStatus Kvo_DuplicateCnt(HKvoCnt* handle, HKvoCnt source)
{
    return withCsp(source, [&](TKvo509Csp& src) -> KvoStatus {
        if (handle == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        HKvoCnt made = 0;
        const KvoStatus st = Kvo_CreateCnt(&made, src.containerType());
        if (st != 0) {
            return st;
        }
        *handle = made;
        return withCsp(made, [&](TKvo509Csp& target) { return src.duplicate(target); });
    });
}

KVO_C_ALIAS(Kvo_DuplicateCtx, Kvo_DuplicateCnt);

// A context closes its database session as it goes: a session left open would keep the database
// module loaded and its connection held with no handle left to close it.
PKIAPI_API KvoStatus Kvo_DestroyCnt(HKvoCnt handle)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (csp.dbSession() != 0) {
            KvoDB_Close(csp.dbSession());
            csp.setDbSession(0);
        }
        delete &csp; // the destructor unregisters the handle first
        return 0;
    });
}

PKIAPI_API KvoStatus Kvo_DestroyCtx(HKvoCnt handle)
{
    return Kvo_DestroyCnt(handle);
}

PKIAPI_API uint32_t Kvo_GetCntType(HKvoCnt handle)
{
    return withCsp(handle, [](TKvo509Csp& csp) -> KvoStatus { return csp.containerType(); });
}

PKIAPI_API KvoStatus Kvo_LoadCnt(HKvoCnt handle, const char* name, const char* password)
{
    return withCsp(handle, [&](TKvo509Csp& csp) { return csp.load(name, password); });
}

PKIAPI_API KvoStatus Kvo_LoadCtx(HKvoCnt handle, const char* name, const char* password)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        const KvoStatus st = csp.load(name, password);
        if (failedStatus(st)) {
            return st;
        }
        return csp.Kvo_ActivateDefaultNewKeys();
    });
}

PKIAPI_API KvoStatus Kvo_DecodeCnt(HKvoCnt handle, const char* password)
{
    return withCsp(handle, [&](TKvo509Csp& csp) { return csp.passwordDecode(password); });
}

KVO_C_ALIAS(Kvo_DecodeCtx, Kvo_DecodeCnt);

} // extern "C"

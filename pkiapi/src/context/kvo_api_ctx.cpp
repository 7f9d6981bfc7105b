// Client functions on contexts: create, duplicate, destroy, load and decode, and key generation
// into a context.
#include <pkiapi/kvo_ctx_api.h>

#include <memory>

#include <baselib/status_codes.h>
#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkiapi/TKvoP12APITemplate.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_pchk.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include "api_args_impl.h"
#include "ca_ops_impl.h"
#include "client_start_impl.h"
#include "container_change_impl.h"
#include "csp_handle_impl.h"

using kvo::pkiapi::changeContainer;
using kvo::pkiapi::guardStatus;
using kvo::pkiapi::withCsp;

namespace {

// What both key generations refuse before anything is made: a library not started, no container
// name (nothing would be saved) and, for a file, an empty password (the file would never open).
KvoStatus checkNewContainer(const char* name, const char* password)
{
    if (const KvoStatus st = kvo::pkiapi::requireClientStart("Генерация ключей"); st != 0) {
        return st;
    }
    if (kvo::pkiapi::emptyText(name)) {
        return KVO_E_MISSING_PARAM;
    }
    if (TCBaseUserKeysContext::isFileName(name) && kvo::pkiapi::emptyText(password)) {
        return KVO_E_EMPTY_PASSWORD;
    }
    return 0;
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
        const HKvoCnt made = csp->initHandle();
        if (made == 0) {
            return KVO_E_NO_MEMORY; // every handle number has been given out
        }
        *handle = made;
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
// module loaded and its connection held with no handle left to close it. A context on which a call
// runs (a walk whose callback asks this, another thread's call) is not destroyed: 0xC0800040.
PKIAPI_API KvoStatus Kvo_DestroyCnt(HKvoCnt handle)
{
    return guardStatus([&]() -> KvoStatus {
        return kvo::pkiapi::destroyCsp(handle, [](TKvo509Csp& csp) { kvo::pkiapi::closeSession(csp); });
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
        if (bxl::isFailure(st)) {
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

PKIAPI_API KvoStatus Kvo_GenerateKeys(HKvoCnt handle, const void* tmpl, uint32_t tmplSize, int32_t profileId,
                                      const char* params, const char* name, const char* password)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus st = kvo::pkiapi::checkInputSize(tmplSize); st != 0) {
            return st;
        }
        if (const KvoStatus st = checkNewContainer(name, password); st != 0) {
            return st;
        }
        // A generation that fails, or whose save does, leaves the context as it was: no keys of it
        // stay behind to refuse the next one.
        return changeContainer(csp, [&]() {
            TCBaseRequestParamMaker maker;
            return maker.createNewCSP(tmpl, tmplSize, profileId, params, name, password, &csp);
        });
    });
}

PKIAPI_API KvoStatus Kvo_GenerateKeysEx(HKvoCnt handle, uint32_t checker, int32_t profileId,
                                        const char* params, const char* name, const char* password,
                                        uint32_t flags)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        KvoStatus st = checkNewContainer(name, password);
        if (st != 0) {
            return st;
        }
        st = Kvo_PCHK_SetProfileID(checker, profileId);
        if (bxl::isFailure(st)) {
            return st;
        }
        st = Kvo_PCHK_CheckParamString(checker, params, nullptr, 0);
        if (bxl::isFailure(st)) {
            return st;
        }
        TKvoP12APITemplate* tmpl = TKvoP12APITemplate::fromHandle(checker);
        if (tmpl == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        return changeContainer(csp, [&]() {
            TCBaseRequestParamMaker maker;
            return maker.createNewCSP_ex(tmpl, profileId, params, name, password, &csp, flags);
        });
    });
}

} // extern "C"

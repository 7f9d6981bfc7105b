// The client functions on a context's keys: the container password, key records and parameters,
// key agreement and the planned key change.
#include <pkiapi/kvo_keys_api.h>

#include <cstring>
#include <vector>

#include <baselib/TCString.h>
#include <pkiapi/TVmNDefKeysChkInfo.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCSBaseKeysList.h>

#include "api_args_impl.h"
#include "container_change_impl.h"
#include "csp_handle_impl.h"

using kvo::pkiapi::checkInputSize;
using kvo::pkiapi::checkOptionalOutSize;
using kvo::pkiapi::checkOutSize;
using kvo::pkiapi::withCsp;
using kvo::pkiapi::withCspChange;

namespace {

// Room of the request Kvo_ChangeCtxKeys makes and drops when the caller gives no buffer.
constexpr unsigned kDroppedRequestRoom = 65536;

// The cast gives null both for absent parameters and for parameters of another kind, so the two
// cases share KVO_E_MISSING_PARAM with a null output record in the callers.
KvoStatus dstuParams(const TCBaseDomainPars* pars, __Kvo_CDSTUDomainParamsSB* out)
{
    const auto* dstu = dynamic_cast<const TCDSTUDomainPars*>(pars);
    return dstu == nullptr ? KVO_E_MISSING_PARAM : dstu->get(out, false);
}

} // namespace

extern "C" {

KvoStatus Kvo_ChangeCntPassword(HKvoCnt handle, const char* oldPassword, const char* newPassword)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        TCBaseUserKeysContext* ctx = csp.container();
        // A file saved under an empty password is one the loader never opens.
        if (ctx->isFile() && kvo::pkiapi::emptyText(newPassword)) {
            // The rule holds for file containers only; for other containers an empty password goes
            // on to changePassword.
            return KVO_E_EMPTY_PASSWORD;
        }
        // Unlike the context's own change, the container is not marked changed here: it is saved
        // only when it already was.
        return ctx->changePassword(oldPassword, newPassword, false);
    });
}

// Replaces the password without asking for the old one, by saving the open container under its own
// file name with the new password. The save is made here directly, so withCsp is enough and no
// change has to be marked.
KvoStatus Kvo_SetNewPassword(HKvoCnt handle, const char* newPassword)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // The order of the tests decides the status: an empty context gives KVO_E_NOT_INITIALIZED,
        // a container that is no file KVO_E_NOT_SUPPORTED, and only then is the password looked
        // at.
        if (csp.empty()) {
            return KVO_E_NOT_INITIALIZED;
        }
        TCBaseUserKeysContext* ctx = csp.container();
        if (!ctx->isFile()) {
            return KVO_E_NOT_SUPPORTED;
        }
        if (kvo::pkiapi::emptyText(newPassword)) {
            return KVO_E_EMPTY_PASSWORD;
        }
        // The name is kept in a local string, so the argument stays valid whatever save does to
        // the context's own name.
        const TCString name(ctx->fileName());
        return ctx->save(name.c_str(), newPassword);
    });
}

KvoStatus Kvo_GetDefSignPrivateKey(HKvoCnt handle, __Kvo_CDSTUDomainKey* record, int32_t next)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // Arguments are tested inside the body, so a handle that gives no context is reported
        // before a null record. The other getters of this group keep the same order.
        if (record == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        return csp.Kvo_GetDefSignPrivateKey(record, next, true);
    });
}

KvoStatus Kvo_GetDefEncodePrivateKey(HKvoCnt handle, __Kvo_CDSTUDomainKey* record, int32_t next)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (record == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        return csp.Kvo_GetDefEncodePrivateKey(record, next);
    });
}

KvoStatus Kvo_GetDefSignParams(HKvoCnt handle, __Kvo_CDSTUDomainParamsEx* params)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (params == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        return dstuParams(csp.container()->getDefSignPars(), params);
    });
}

KvoStatus Kvo_GetDefEncodeParams(HKvoCnt handle, __Kvo_CDSTUDomainParamsEx* params)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (params == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        TCBaseUserKeysContext* ctx = csp.container();
        // A container without separate agreement parameters answers with its signature parameters.
        // Only a null triggers this: agreement parameters of another kind are refused by
        // dstuParams and not replaced.
        const TCBaseDomainPars* pars = ctx->getDefEncodePars();
        return dstuParams(pars != nullptr ? pars : ctx->getDefSignPars(), params);
    });
}

// Any nonzero newKeys selects the list of new keys, and 0 the list of current ones. On a refusal
// *count is left as it was.
KvoStatus Kvo_GetPrivateKeysCount(HKvoCnt handle, int32_t* count, int32_t newKeys)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (count == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        *count = csp.container()->list(newKeys != 0 ? KVO_LIST_NEW_KEYS : KVO_LIST_KEYS)->getCount();
        return 0;
    });
}

KvoStatus Kvo_EnumStoragePrivateKeys(HKvoCnt handle, TKvoEnumKeysCbk callback, void* user, int32_t newKeys)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (callback == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        return csp.Kvo_EnumStoragePrivateKeys(callback, user, newKeys, true);
    });
}

KvoStatus Kvo_GetDHEncodeKey(HKvoCnt handle, const __Kvo_CDSTUBigNum* peerPublic, void* keyOut,
                             void* sblockOut, const __Kvo_CDSTUBigNum* keyId)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // Only the key's output is required here; the peer's public key, sblockOut and keyId are
        // passed on as given, null included.
        if (keyOut == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        return csp.velmarGet_DHEncodeKey(peerPublic, keyOut, sblockOut, keyId);
    });
}

KvoStatus Kvo_GetDHEncodeKeyCrt(HKvoCnt handle, const void* der, uint32_t size, void* keyOut, void* sblockOut,
                                const __Kvo_CDSTUBigNum* keyId)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // Every unfit argument gives KVO_E_MISSING_PARAM, also an encoding whose size
        // checkInputSize refuses: that function's own status is not passed on.
        if (der == nullptr || size == 0 || keyOut == nullptr || checkInputSize(size) != 0) {
            return KVO_E_MISSING_PARAM;
        }
        return csp.velmarGet_DHEncodeKeyCrt(der, size, keyOut, sblockOut, keyId);
    });
}

KvoStatus Kvo_NeedChangeDefaultKeys(HKvoCnt handle, int32_t days)
{
    return withCsp(handle, [&](TKvo509Csp& csp) { return csp.Kvo_NeedChangeDefaultKeys(days, nullptr); });
}
// Both names lead to the same function, so a change of its signature or result changes both.
KVO_C_ALIAS(Kvo_NeedChangeCtxKeys, Kvo_NeedChangeDefaultKeys);

KvoStatus Kvo_NeedChangeCtxKeysEx(HKvoCnt handle, int32_t days, uint32_t* flags)
{
    // Cleared before the handle is looked at, so a caller with a bad handle reads 0 and not an old
    // value.
    if (flags != nullptr) {
        *flags = 0;
    }
    return withCsp(handle, [&](TKvo509Csp& csp) {
        TVmNDefKeysChkInfo info{};
        const KvoStatus st = csp.Kvo_NeedChangeDefaultKeys(days, &info);
        // The flags are copied whatever the status is; info starts zeroed, so a check that ends
        // early without filling it gives 0.
        if (flags != nullptr) {
            *flags = info.flags;
        }
        return st;
    });
}

// The key changes take a null buffer as "make the request in a room of the library's own": only
// a buffer given without its size is refused.
KvoStatus Kvo_ChangeDefaultKeys(HKvoCnt handle, void* buffer, uint32_t* size)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // The buffer is checked before the change begins: once new keys exist, a refused argument
        // would come too late. The other key changes below follow the same order.
        if (const KvoStatus bad = checkOptionalOutSize(buffer, size); bad != 0) {
            return bad;
        }
        return csp.Kvo_ChangeDefaultKeys(buffer, size, 0);
    });
}

KvoStatus Kvo_ChangeDefaultKeysEx(HKvoCnt handle, void* buffer, uint32_t* size, uint32_t flags)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus bad = checkOptionalOutSize(buffer, size); bad != 0) {
            return bad;
        }
        // This differs from Kvo_ChangeDefaultKeys only in passing the caller's flags, where that
        // function passes 0.
        return csp.Kvo_ChangeDefaultKeys(buffer, size, flags);
    });
}

KvoStatus Kvo_ChangeCtxKeys(HKvoCnt handle, void* buffer, uint32_t* size)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus bad = checkOptionalOutSize(buffer, size); bad != 0) {
            return bad;
        }
        // The two paths treat the caller's size differently. With a buffer it goes on to the key
        // change; without one a local room is used, so a size pointer given alone is not written.
        if (buffer != nullptr) {
            return csp.Kvo_ChangeDefaultKeys(buffer, size, 0);
        }
        // The room is taken from the heap, as 65536 bytes are much for a stack frame. It lives
        // only for this call, and the request goes with it.
        std::vector<unsigned char> dropped(kDroppedRequestRoom);
        unsigned room = kDroppedRequestRoom;
        return csp.Kvo_ChangeDefaultKeys(dropped.data(), &room, 0);
    });
}

KvoStatus Kvo_GetDefKeysRequest(HKvoCnt handle, void* buffer, uint32_t* size)
{
    return Kvo_GetDefKeysRequestEx(handle, buffer, size, 0);
}

KvoStatus Kvo_GetDefKeysRequestEx(HKvoCnt handle, void* buffer, uint32_t* size, uint32_t flags)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // checkOutSize is used here and not the optional form, because the request is the whole
        // answer of this call and not a by-product of a key change.
        if (const KvoStatus bad = checkOutSize(buffer, size); bad != 0) {
            return bad;
        }
        return csp.Kvo_GetDefKeysRequest(buffer, size, flags);
    });
}

KvoStatus Kvo_NeedSearchNewKeysCertificate(HKvoCnt handle, __Kvo_CDSTUBigNum* id)
{
    return withCsp(handle, [&](TKvo509Csp& csp) { return csp.Kvo_NeedSearchNewKeysCertificate(id); });
}

KvoStatus Kvo_ActivateDefaultNewKeys(HKvoCnt handle)
{
    // Activation alters the container, so it runs under withCspChange like the key changes; the
    // questions in this file that alter nothing use withCsp.
    return withCspChange(handle, [&](TKvo509Csp& csp) { return csp.Kvo_ActivateDefaultNewKeys(); });
}

KvoStatus Kvo_AddDSTU4145EncodeKeys(HKvoCnt handle, void* buffer, uint32_t* size)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // A null buffer is allowed here too, under the same rule as for the key changes, and the
        // check again comes before any key is added.
        if (const KvoStatus bad = checkOptionalOutSize(buffer, size); bad != 0) {
            return bad;
        }
        return csp.addEncodeKeys(buffer, size, nullptr);
    });
}

} // extern "C"

// The client functions on a context's stored items: certificates (also by the hexadecimal text of
// their key ID), requests and S-blocks.
#include <pkiapi/kvo_keys_api.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <baselib/TCString.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCSBaseKeysList.h>

#include "api_args_impl.h"
#include "container_change_impl.h"
#include "csp_handle_impl.h"
#include "dstu_records_impl.h"

using kvo::pkiapi::checkInputSize;
using kvo::pkiapi::checkOutSize;
using kvo::pkiapi::withCsp;
using kvo::pkiapi::withCspChange;

namespace {

// Identifiers shorter than this are refused when given as text: no key or certificate of a
// container has one.
constexpr int kMinKeyIdBytes = 8;

// The key-ID text decoded into id; false when it gives fewer than 8 bytes or more than the
// identifier's length byte counts (255).
bool keyIdFromText(const char* text, __Kvo_CDSTUBigNum& id)
{
    // Cleared first, so a refused text leaves a zeroed identifier and an accepted one has zeros
    // after its last byte.
    id = __Kvo_CDSTUBigNum{};
    if (text == nullptr) {
        return false;
    }
    TCString hex(text);
    uint8_t bytes[sizeof id.value + 1];
    const int n = hex.asBuffer(bytes, sizeof bytes);
    // Sixteen hexadecimal digits give 8 bytes and pass; fourteen give 7 and are refused. The upper
    // bound keeps the cast to the one-byte length below from cutting the count.
    if (n < kMinKeyIdBytes || n > UINT8_MAX) {
        return false;
    }
    std::memcpy(id.value, bytes, static_cast<std::size_t>(n));
    id.length = static_cast<uint8_t>(n);
    return true;
}

// The number of items of one of the container's lists (0 for an empty container).
KvoStatus listCount(HKvoCnt handle, int32_t* count, uint8_t list)
{
    // An empty context is answered with 0 without touching its container.
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (count == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        *count = csp.empty() ? 0 : csp.container()->list(list)->getCount();
        return 0;
    });
}

// Walks that answer a stop index also carry the bad-handle code, as a number.
template <typename Body> int32_t withCspIndex(HKvoCnt handle, Body&& body) noexcept
{
    // Holds only until body has run. If body is not reached, the status is nonzero and is returned
    // in place of this value.
    int32_t index = -1;
    const KvoStatus st = withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        index = body(csp);
        return 0;
    });
    // A status with its top bit set becomes a negative number: 0xC0800005 is returned as
    // -1065353211. Such codes therefore cannot be mistaken for an index of 0 or more.
    return st != 0 ? static_cast<int32_t>(st) : index;
}

// Carries the client's callback and its user value through the single user pointer of
// enumStorageCerts, so that ctxCertsAdapter can get back to both.
struct CtxCertsWalk
{
    TKvoEnumCtxCertsCbk callback;
    void* user;
};

// Hands the client the identifier as the hexadecimal text Kvo_GetCtxCertificate takes: the raw
// bytes may hold zeros and carry no length.
int ctxCertsAdapter(void* user, const void* der, int size, const __Kvo_CDSTUBigNum* id)
{
    const auto* walk = static_cast<const CtxCertsWalk*>(user);
    TCString text;
    if (id != nullptr) {
        text.assignBuffer(kvo::pkiapi::numValue(*id), kvo::pkiapi::numLength(*id));
    }
    // The text belongs to this call, so the client must copy it to keep it. Without an identifier
    // the client gets an empty text and not null. The client's answer goes back unchanged to the
    // enumeration.
    return walk->callback(walk->user, der, size, text.c_str());
}

} // namespace

extern "C" {

KvoStatus Kvo_GetDefRootCertificate(HKvoCnt handle, void* buffer, uint32_t* size)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // The output arguments are checked before the context is asked for anything, and the
        // functions below that fill a certificate or request buffer do the same.
        if (const KvoStatus bad = checkOutSize(buffer, size); bad != 0) {
            return bad;
        }
        return csp.getDefRootCertificate(buffer, size);
    });
}

KvoStatus Kvo_GetStorageCertificate(HKvoCnt handle, void* buffer, uint32_t* size, const __Kvo_CDSTUBigNum* id)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus bad = checkOutSize(buffer, size); bad != 0) {
            return bad;
        }
        return csp.getStorageCertificate(buffer, size, id);
    });
}

// Functions that add or delete stored items go through withCspChange, while those that only read
// use withCsp. A new function that alters the container has to follow the same split.
KvoStatus Kvo_PutStorageCertificate(HKvoCnt handle, const void* der, uint32_t size)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus bad = checkInputSize(size); bad != 0) {
            return bad;
        }
        return csp.putStorageCertificate(der, size);
    });
}

KvoStatus Kvo_DeleteStorageCertificate(HKvoCnt handle, const __Kvo_CDSTUBigNum* id)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // A null identifier is refused here and does not reach the context.
        return id == nullptr ? KVO_E_MISSING_PARAM : csp.deleteStorageCertificate(id);
    });
}

// The result is either the index from the walk or an error status as a number, so callers must
// look at the sign before using it as an index.
int32_t Kvo_EnumStorageCerts(HKvoCnt handle, TKvoEnumItemsCbk callback, void* user)
{
    return withCspIndex(handle, [&](TKvo509Csp& csp) { return csp.enumStorageCerts(callback, user); });
}

KvoStatus Kvo_GetStorageCertsCount(HKvoCnt handle, int32_t* count)
{
    return listCount(handle, count, KVO_LIST_CERTS);
}

KvoStatus Kvo_GetStorageRequest(HKvoCnt handle, void* buffer, uint32_t* size, const __Kvo_CDSTUBigNum* id)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus bad = checkOutSize(buffer, size); bad != 0) {
            return bad;
        }
        return csp.getStorageRequest(buffer, size, id);
    });
}

// Despite its name it only stores a request: der is input, and nothing but the status comes back.
KvoStatus Kvo_GetPutStorageRequest(HKvoCnt handle, const void* der, uint32_t size)
{
    // Object class 3: a PKCS#10 request.
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus bad = checkInputSize(size); bad != 0) {
            return bad;
        }
        return csp.putStorageRequest(der, size, 3);
    });
}

KvoStatus Kvo_DeleteStorageRequest(HKvoCnt handle, const __Kvo_CDSTUBigNum* id)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        return id == nullptr ? KVO_E_MISSING_PARAM : csp.deleteStorageRequest(id);
    });
}

int32_t Kvo_EnumStorageRequests(HKvoCnt handle, TKvoEnumItemsCbk callback, void* user)
{
    return withCspIndex(handle, [&](TKvo509Csp& csp) { return csp.enumStorageReqs(callback, user); });
}

KvoStatus Kvo_GetStorageRequestsCount(HKvoCnt handle, int32_t* count)
{
    return listCount(handle, count, KVO_LIST_REQUESTS);
}

KvoStatus Kvo_AddStorageSblock(HKvoCnt handle, const void* sblock, __Kvo_CDSTUBigNum* id)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) { return csp.addStorageSblock(sblock, id); });
}

KvoStatus Kvo_GetStorageSblock(HKvoCnt handle, void* sblockOut, const __Kvo_CDSTUBigNum* id)
{
    return withCsp(handle, [&](TKvo509Csp& csp) { return csp.getStorageSblock(sblockOut, id); });
}

KvoStatus Kvo_DeleteStorageSblock(HKvoCnt handle, const __Kvo_CDSTUBigNum* id)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) { return csp.delStorageSblock(id); });
}

int32_t Kvo_EnumStorageSblocks(HKvoCnt handle, TKvoEnumItemsCbk callback, void* user)
{
    // The walk's own result is passed on as the index, as for certificates and requests.
    return withCspIndex(handle, [&](TKvo509Csp& csp) { return csp.enumStorageSblocks(callback, user); });
}

KvoStatus Kvo_GetStorageSblocksCount(HKvoCnt handle, int32_t* count)
{
    return listCount(handle, count, KVO_LIST_SBLOCKS);
}

KvoStatus Kvo_GetCtxCertificate(HKvoCnt handle, void* buffer, uint32_t* size, const char* keyIdText)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        __Kvo_CDSTUBigNum id;
        // The text is decoded before the buffer is checked, so a bad identifier gives KVO_E_PARSE
        // even when the output arguments are wrong as well. After that the call is the same as
        // Kvo_GetStorageCertificate with a binary identifier.
        if (!keyIdFromText(keyIdText, id)) {
            return KVO_E_PARSE;
        }
        if (const KvoStatus bad = checkOutSize(buffer, size); bad != 0) {
            return bad;
        }
        return csp.getStorageCertificate(buffer, size, &id);
    });
}

KvoStatus Kvo_DeleteCtxCertificate(HKvoCnt handle, const char* keyIdText)
{
    return withCspChange(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        __Kvo_CDSTUBigNum id;
        if (!keyIdFromText(keyIdText, id)) {
            return KVO_E_PARSE;
        }
        // The identifier is a local value, used only while this call runs.
        return csp.deleteStorageCertificate(&id);
    });
}

// Storing takes no identifier, so there is no text form to decode and one function serves under
// both names. A change to Kvo_PutStorageCertificate changes this one too.
KVO_C_ALIAS(Kvo_PutCtxCertificate, Kvo_PutStorageCertificate);

int32_t Kvo_EnumCtxCertificates(HKvoCnt handle, TKvoEnumCtxCertsCbk callback, void* user)
{
    return withCspIndex(handle, [&](TKvo509Csp& csp) {
        // Has to be caught here: ctxCertsAdapter calls the client's callback without a test, and
        // enumStorageCerts sees only the adapter, which is never null.
        if (callback == nullptr) {
            return -1;
        }
        // Lives on the stack of this call, so the pointer given to the enumeration is good only
        // until the enumeration returns.
        CtxCertsWalk walk{callback, user};
        return csp.enumStorageCerts(ctxCertsAdapter, &walk);
    });
}

} // extern "C"

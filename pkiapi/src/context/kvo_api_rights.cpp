// Client functions on rights (the extended-key-usage purposes of certificates and requests) and
// on the views of extensions.
#include <pkiapi/kvo_ctx_api.h>

#include <cstring>
#include <memory>

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "api_args_impl.h"
#include "csp_handle_impl.h"
#include "own_objects_impl.h"

using kvo::pkiapi::guardStatus;
using kvo::pkiapi::objectFromDer;
using kvo::pkiapi::OwnObject;
using kvo::pkiapi::ownObject;
using kvo::pkiapi::withCsp;

namespace {

using kvo::ossl::kNidExtKeyUsage;
// Room of a purpose's dotted identifier text.
constexpr int kOidRoom = 512;

// Calls fn(oid, shortName, longName) per purpose of the object until fn answers true.
template <typename Fn> void forEachPurpose(TKvo509Base& obj, Fn&& fn)
{
    // An object with no extension list, or with no extended key usage among its extensions, gives
    // no calls at all; callers see this as an empty set and not as an error.
    TX509v3ExtList* exts = obj.getExtList();
    if (exts == nullptr) {
        return;
    }
    // The decoded extension belongs to eku and is freed on every way out, including the early
    // return when fn stops the walk. The purposes read below point into it.
    const kvo::ossl::EkuPtr eku(static_cast<EXTENDED_KEY_USAGE*>(exts->d2iExt(kNidExtKeyUsage)));
    if (!eku) {
        return;
    }
    for (int i = 0; i < sk_ASN1_OBJECT_num(eku.get()); ++i) {
        const ASN1_OBJECT* purpose = sk_ASN1_OBJECT_value(eku.get(), i);
        // The identifier text lives in this buffer for one pass of the loop, so fn must copy it if
        // it is needed later.
        char oid[kOidRoom] = {};
        Kvo_OBJ_obj2txt(oid, sizeof oid, purpose, 1);
        const int nid = Kvo_OBJ_obj2nid(purpose);
        // A purpose whose identifier has no registered number has no names either. fn then gets
        // null for both and must be ready for that.
        const char* sn = nid != 0 ? Kvo_OBJ_nid2sn(nid) : nullptr;
        const char* ln = nid != 0 ? Kvo_OBJ_nid2ln(nid) : nullptr;
        if (fn(oid, sn, ln)) {
            return;
        }
    }
}

// Changes only A to Z and leaves other bytes as they are, whatever the locale. For 'S' the offset
// from 'A' is 18, which gives 's'.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b)) {
            return false;
        }
    }
    // The loop stops at the end of the shorter text, so this is true only when both end together.
    // For "abc" and "abcd" it compares the terminator with 'd' and answers false.
    return *a == *b;
}

// A right names a purpose by its dotted identifier exactly or by its short name in any case.
KvoStatus checkRight(TKvo509Base& obj, const char* right)
{
    if (right == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The callback returns held, so the walk ends at the first match and a later purpose cannot
    // overwrite the result.
    bool held = false;
    forEachPurpose(obj, [&](const char* oid, const char* sn, const char*) {
        held = std::strcmp(oid, right) == 0 || (sn != nullptr && sameIgnoringCase(sn, right));
        return held;
    });
    // A right that is not held and a null right give the same code, so a caller cannot tell them
    // apart by the status.
    return held ? 0 : KVO_E_MISSING_PARAM;
}

// Any nonzero answer from the client's callback stops the walk. The status is 0 whether the walk
// was stopped, ran to its end or found no purposes.
KvoStatus enumRights(TKvo509Base& obj, TKvoEnumRightsCbk callback, void* user)
{
    forEachPurpose(obj, [&](const char* oid, const char* sn, const char* ln) {
        return callback(oid, sn, ln, user) != 0;
    });
    return 0;
}

// The own object of kind 1 to 5, as the rights functions take it.
KvoStatus rightsObject(TKvo509Csp& csp, int32_t kind, OwnObject& own)
{
    if (kind < KVO_OBJ_REQUEST || kind > KVO_OBJ_ROOT_CERT) {
        return KVO_E_KEY_MISSING;
    }
    // Every failure of ownObject is reported as KVO_E_KEY_MISSING, the same code as a kind out of
    // range; its own status is not passed on.
    return ownObject(csp, kind, own) == 0 ? 0 : KVO_E_KEY_MISSING;
}

} // namespace

extern "C" {

PKIAPI_API KvoStatus Kvo_EnumCertRights(const void* der, uint32_t size, TKvoEnumRightsCbk callback,
                                        void* user)
{
    return guardStatus([&]() -> KvoStatus {
        if (const KvoStatus bad = kvo::pkiapi::checkInputSize(size); bad != 0) {
            return bad;
        }
        std::unique_ptr<TKvo509Base> cert;
        if (objectFromDer(der, size, kcnCertificate, cert) != 0) {
            return KVO_E_DECODE_ASN1;
        }
        // Tested after decoding, so an unreadable certificate is reported as KVO_E_DECODE_ASN1
        // even when the callback is null too.
        if (callback == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        return enumRights(*cert, callback, user);
    });
}

PKIAPI_API KvoStatus Kvo_EnumObjectRights(HKvoCnt handle, TKvoEnumRightsCbk callback, void* user,
                                          int32_t kind)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        OwnObject own;
        const KvoStatus st = rightsObject(csp, kind, own);
        if (st != 0) {
            return st;
        }
        if (callback == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        // The walk runs while own is still in scope, since the object it reads is reached through
        // own.
        return enumRights(*own.obj, callback, user);
    });
}

PKIAPI_API KvoStatus Kvo_CheckObjectRight(HKvoCnt handle, const char* right, int32_t kind)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        OwnObject own;
        const KvoStatus st = rightsObject(csp, kind, own);
        return st != 0 ? st : checkRight(*own.obj, right);
    });
}

PKIAPI_API KvoStatus Kvo_CheckCertRight(const void* der, uint32_t size, const char* right)
{
    return guardStatus([&]() -> KvoStatus {
        if (const KvoStatus bad = kvo::pkiapi::checkInputSize(size); bad != 0) {
            return bad;
        }
        std::unique_ptr<TKvo509Base> cert;
        if (objectFromDer(der, size, kcnCertificate, cert) != 0) {
            return KVO_E_DECODE_ASN1;
        }
        // checkRight does the test for a null right itself, so such a call still has to bring a
        // readable certificate to get that answer.
        return checkRight(*cert, right);
    });
}

PKIAPI_API KvoStatus Kvo_EnumCertExts(const void* der, uint32_t size, const char* oids,
                                      TKvoEnumExtsCbk callback, void* user)
{
    return guardStatus([&]() -> KvoStatus {
        if (const KvoStatus bad = kvo::pkiapi::checkInputSize(size); bad != 0) {
            return bad;
        }
        std::unique_ptr<TKvo509Base> cert;
        if (objectFromDer(der, size, kcnCertificate, cert) != 0) {
            return KVO_E_DECODE_ASN1;
        }
        if (callback == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        TX509v3ExtList* exts = cert->getExtList();
        // A certificate without extensions is a success with no callbacks. A null oids is replaced
        // by an empty text, so enumExts is not handed a null pointer.
        return exts == nullptr
                   ? 0
                   : static_cast<KvoStatus>(exts->enumExts(oids != nullptr ? oids : "", callback, user));
    });
}

PKIAPI_API KvoStatus Kvo_RegisterPrintExtFunc(const char* oid, const char* shortName, const char* longName,
                                              TKvoPrintExtCbk printFn, int32_t user)
{
    return guardStatus([&]() -> KvoStatus {
        // Empty texts count as not given. With both an identifier and a short name a new object is
        // created, and the short name stands in for a missing long name; with only one of them an
        // existing object is looked up. With neither, nid stays 0 and the call is refused.
        const bool hasOid = oid != nullptr && *oid != '\0';
        const bool hasName = shortName != nullptr && *shortName != '\0';
        int nid = 0;
        if (hasOid && hasName) {
            nid = dll_OBJ_create(oid, shortName, longName != nullptr ? longName : shortName);
        } else if (hasOid) {
            // The object is needed only to find the number and is freed at once; what is
            // registered below is the number.
            ASN1_OBJECT* obj = Kvo_OBJ_txt2obj(oid, 1);
            nid = Kvo_OBJ_obj2nid(obj);
            ASN1_OBJECT_free(obj);
        } else if (hasName) {
            nid = Kvo_OBJ_sn2nid(shortName);
        }
        if (nid == 0) {
            clearSSLErrors(); // the failed lookup's queued error is answered here
            return KVO_E_MISSING_PARAM;
        }
        addExtViewCbk(nid, printFn, user);
        return 0;
    });
}

// Takes no context handle: the size goes straight to allocPString, whose own result is returned
// instead of a KvoStatus.
PKIAPI_API int32_t Kvo_SetExtBufSize(int32_t size)
{
    return allocPString(size);
}

} // extern "C"

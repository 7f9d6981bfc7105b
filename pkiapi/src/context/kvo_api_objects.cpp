// Client functions on a context's own PKI objects and on objects given as DER: the DER, the HTML
// view and the database record.
#include <pkiapi/kvo_ctx_api.h>

#include <climits>
#include <cstring>

#include <openssl/crypto.h>

#include <baselib/byte_order.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509BaseList.h>

#include "api_args_impl.h"
#include "csp_handle_impl.h"
#include "own_objects_impl.h"

using kvo::pkiapi::guardStatus;
using kvo::pkiapi::objectFromDer;
using kvo::pkiapi::OwnObject;
using kvo::pkiapi::ownObject;
using kvo::pkiapi::withCsp;

namespace kvo::pkiapi {

namespace {

// The DER of a container item (certificate) into out.
KvoStatus itemDer(const TCX509ObjBuffer& item, std::vector<std::uint8_t>& out)
{
    // Two passes: the call without a buffer gives the length and the second fills the vector. The
    // vector keeps the length from the first call, so both calls must agree on it.
    int len = 0;
    KvoStatus st = item.getData(nullptr, &len);
    if (st != 0) {
        return st;
    }
    out.resize(static_cast<size_t>(len));
    return item.getData(out.data(), &len);
}

// The request of a container item in the PKCS#10 (signed false) or signed-request form.
KvoStatus requestOf(TCX509ObjBuffer* item, bool signedForm, OwnObject& out)
{
    auto* ctx = item != nullptr ? dynamic_cast<TKvo509ReqCtx*>(item->object()) : nullptr;
    if (ctx == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    // One lambda serves the size pass and the data pass, so both are sure to ask for the same
    // form.
    auto fetch = [&](void* buf, unsigned* len) {
        return signedForm ? ctx->getP7ReqData(buf, len) : ctx->getP10ReqData(buf, len);
    };
    unsigned len = 0;
    KvoStatus st = fetch(nullptr, &len);
    if (st != 0 && st != KVO_E_BUFFER_TOO_SMALL) { // a room of 0 may be answered as too small
        return st;
    }
    out.der.resize(len);
    st = fetch(out.der.data(), &len);
    if (st != 0) {
        return st;
    }
    // Trims the buffer to what was really written. If the size pass answered 700 and the data pass
    // 698, the DER ends at 698 and no filler bytes reach the parser or the client.
    out.der.resize(len);
    // The container holds a request context, while the caller needs an object of the chosen form,
    // so the DER is parsed into a new one. out.owned keeps it alive and out.obj points at it; if
    // parsing fails, out.obj is not set.
    return objectFromDer(out.der.data(), len, signedForm ? kcnSignReq : kcnRequest, out.owned) == 0
               ? (out.obj = out.owned.get(), KvoStatus{0})
               : KVO_E_KEY_MISSING;
}

KvoStatus certificateOf(TCX509ObjBuffer* item, OwnObject& out)
{
    if (item == nullptr || item->asX509() == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    const KvoStatus st = itemDer(*item, out.der);
    if (st != 0) {
        return st;
    }
    // Here obj is borrowed from the container item and out.owned is not set, unlike in requestOf.
    // It must not be used after the container drops or replaces the item.
    out.obj = item->object();
    return 0;
}

} // namespace

KvoStatus ownObject(TKvo509Csp& csp, int kind, OwnObject& out)
{
    // This range test is what lets the default branch below stand for KVO_OBJ_KA_NEW_CERT. A kind
    // added at the end needs a wider range and a case of its own, or it would be answered with
    // that certificate.
    if (kind < KVO_OBJ_REQUEST || kind > KVO_OBJ_KA_NEW_CERT) {
        return KVO_E_NOT_SUPPORTED;
    }
    if (csp.empty()) {
        return KVO_E_KEY_MISSING;
    }
    TCBaseUserKeysContext& c = *csp.container();
    switch (kind) {
    case KVO_OBJ_REQUEST:
    case KVO_OBJ_SIGNED_REQUEST:
        // Both forms come from the same container item; the comparison with the signed kind picks
        // which one is encoded.
        return requestOf(c.getSelfReqBuff(), kind == KVO_OBJ_SIGNED_REQUEST, out);
    case KVO_OBJ_KA_REQUEST:
    case KVO_OBJ_KA_SIGNED_REQUEST:
        return requestOf(c.findEncodeReqBuff(false), kind == KVO_OBJ_KA_SIGNED_REQUEST, out);
    case KVO_OBJ_CERT:
        return certificateOf(c.getSelfActCrtBuff(), out);
    case KVO_OBJ_NEW_CERT:
        return certificateOf(c.getSelfNewCrtBuff(), out);
    case KVO_OBJ_ROOT_CERT:
        return certificateOf(c.getRootCrtBuff(), out);
    case KVO_OBJ_ISSUER_CERT: {
        // The issuer is sought for the active certificate and, when there is none, for the new
        // one. A context with neither passes a null item on, which certificateOf answers with
        // KVO_E_KEY_MISSING.
        TCX509ObjBuffer* own = c.getSelfActCrtBuff();
        if (own == nullptr || own->asX509() == nullptr) {
            own = c.getSelfNewCrtBuff();
        }
        return certificateOf(own != nullptr ? c.findIssuer(own->asX509()) : nullptr, out);
    }
    case KVO_OBJ_KA_CERT:
        return certificateOf(c.findEncodeCertBuff(false, false), out);
    default: // KVO_OBJ_KA_NEW_CERT
        return certificateOf(c.findEncodeCertBuff(true, false), out);
    }
}

KvoStatus objectFromDer(const void* der, std::uint32_t size, int objectClass,
                        std::unique_ptr<TKvo509Base>& out)
{
    std::unique_ptr<TKvo509Base> obj;
    switch (objectClass) {
    case kcnCertificate:
    case kcnRequest:
    case kcnPkcs7:
    case kcnCrl:
    case kcnReqCtx:
        obj.reset(buildKvoBase(objectClass));
        break;
    case kcnSignReq:
        obj = std::make_unique<TKvoSignedReq>();
        break;
    case kcnRevReq:
        obj = std::make_unique<TKvoRevReq>();
        break;
    default:
        break;
    }
    // Catches both a class the switch does not list and a null from buildKvoBase. It stands before
    // the DER tests, so an unknown class is reported even with empty input.
    if (obj == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    // d2i takes the length as an int, so a size of 2147483648 or more would turn negative in the
    // cast below.
    if (der == nullptr || size == 0 || size > static_cast<std::uint32_t>(INT_MAX)) {
        return KVO_E_DECODE_ASN1;
    }
    // The objects read from a writable buffer: the client's bytes stay untouched.
    std::vector<unsigned char> copy(static_cast<const unsigned char*>(der),
                                    static_cast<const unsigned char*>(der) + size);
    unsigned char* end = obj->d2i(copy.data(), static_cast<int>(size));
    // A null end, an end that has not moved and an object left empty each count as a failed
    // decode.
    if (end == nullptr || end == copy.data() || obj->empty()) {
        return KVO_E_DECODE_ASN1;
    }
    // out is set only here, so on every failure the caller's pointer keeps what it held.
    out = std::move(obj);
    return 0;
}

// Copies the encoding into a vector, so callers have nothing to free. i2d returns a buffer from
// OpenSSL's allocator, hence OPENSSL_free. An empty vector means that the object could not be
// encoded.
std::vector<std::uint8_t> objectDer(TCASN1Base& obj)
{
    unsigned size = 0;
    void* der = obj.i2d(size, nullptr);
    if (der == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(der);
    std::vector<std::uint8_t> out(bytes, bytes + size);
    OPENSSL_free(der);
    return out;
}

} // namespace kvo::pkiapi

KvoStatus TKvo509Csp::Kvo_GetX509Object(void* buf, unsigned* size, int kind)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    OwnObject own;
    const KvoStatus st = ownObject(*this, kind, own);
    if (st != 0) {
        return st;
    }
    const auto n = static_cast<unsigned>(own.der.size());
    // A size question does not read *size, so the caller need not set it first. The object is
    // still extracted in full to learn its length.
    if (buf == nullptr) {
        *size = n;
        return 0;
    }
    // An exact fit is enough: for 500 bytes a room of 500 is filled, while 499 gives
    // KVO_E_BUFFER_TOO_SMALL with 500 in *size and the buffer untouched.
    if (*size < n) {
        *size = n;
        return KVO_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(buf, own.der.data(), n);
    *size = n;
    return 0;
}

namespace {

// The view text into the client's buffer: a room of at most the length gives the size needed,
// 0xC0800006 for a buffer and 0 for a size query.
KvoStatus putText(const TCString& text, char* buf, uint32_t* size)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const uint32_t n = text.length();
    // The comparison includes equality because the closing NUL needs a byte too. For a text of 10
    // a room of 10 is refused with 11 in *size, and a room of 11 passes. The size given back
    // counts the NUL in every case.
    if (n >= *size) {
        *size = n + 1;
        return buf != nullptr ? KVO_E_BUFFER_TOO_SMALL : 0;
    }
    if (buf != nullptr) {
        std::memcpy(buf, text.c_str(), n + 1);
    }
    *size = n + 1;
    return 0;
}

KvoStatus viewOf(TKvo509Base& obj, char* buf, uint32_t* size, int32_t fullPage)
{
    TCString html;
    obj.getView(html, fullPage != 0);
    return putText(html, buf, size);
}

// The record's size word must leave room for the client form.
bool recordRoom(const TKvo509ObjInfo* record)
{
    // Reads the first four bytes of the record as a little-endian word, so the result does not
    // depend on the byte order of the machine.
    return kvo::bytes::loadLe32(reinterpret_cast<const uint8_t*>(record)) >= KVO_REC_CLIENT_SIZE;
}

// The record is built in a local one and only KVO_REC_CLIENT_SIZE bytes are copied out, so
// anything the caller keeps beyond that stays as it was. The size word is written last because the
// copy overwrites it; a caller who announced more room gets KVO_REC_CLIENT_SIZE back.
void putRecord(TKvo509Base& obj, TKvo509ObjInfo* record)
{
    TKvoDBDescriptor d;
    d.assignObject(&obj, 0, 0, 0, nullptr);
    TKvo509ObjInfo client;
    d.toClientForm(client);
    std::memcpy(record, &client, KVO_REC_CLIENT_SIZE);
    kvo::bytes::storeLe32(reinterpret_cast<uint8_t*>(record), KVO_REC_CLIENT_SIZE);
}

} // namespace

extern "C" {

PKIAPI_API KvoStatus Kvo_GetX509Object(HKvoCnt handle, void* buf, uint32_t* size, int32_t kind)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus bad = kvo::pkiapi::checkOutSize(buf, size); bad != 0) {
            return bad;
        }
        return csp.Kvo_GetX509Object(buf, size, kind);
    });
}

PKIAPI_API KvoStatus Kvo_GetX509ObjectView(HKvoCnt handle, char* buf, uint32_t* size, int32_t kind,
                                           int32_t fullPage)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (const KvoStatus bad = kvo::pkiapi::checkOutSize(buf, size); bad != 0) {
            return bad;
        }
        OwnObject own;
        // Each failure becomes KVO_E_KEY_MISSING here, also that for an unknown kind, which
        // Kvo_GetX509Object reports as KVO_E_NOT_SUPPORTED.
        if (ownObject(csp, kind, own) != 0) {
            return KVO_E_KEY_MISSING;
        }
        return viewOf(*own.obj, buf, size, fullPage);
    });
}

PKIAPI_API KvoStatus Kvo_GetX509ObjectDescriptor(HKvoCnt handle, TKvo509ObjInfo* record, int32_t kind)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        if (record == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        // Has to follow the null test, since recordRoom reads the size word from the record
        // itself.
        if (!recordRoom(record)) {
            return KVO_E_INCOMPATIBLE;
        }
        OwnObject own;
        if (ownObject(csp, kind, own) != 0) {
            return KVO_E_KEY_MISSING;
        }
        putRecord(*own.obj, record);
        return 0;
    });
}

PKIAPI_API KvoStatus Kvo_GetX509ObjectBufView(const void* der, uint32_t size, char* buf, uint32_t* bufSize,
                                              int32_t objectClass, int32_t fullPage)
{
    // No context is needed: the view is made from the given DER alone, so guardStatus takes the
    // place of withCsp.
    return guardStatus([&]() -> KvoStatus {
        if (kvo::pkiapi::checkOutSize(buf, bufSize) != 0 || kvo::pkiapi::checkInputSize(size) != 0) {
            return KVO_E_MISSING_PARAM;
        }
        std::unique_ptr<TKvo509Base> obj;
        const KvoStatus st = objectFromDer(der, size, objectClass, obj);
        return st != 0 ? st : viewOf(*obj, buf, bufSize, fullPage);
    });
}

PKIAPI_API KvoStatus Kvo_GetX509ObjectBufDescriptor(const void* der, uint32_t size, TKvo509ObjInfo* record,
                                                    int32_t objectClass)
{
    return guardStatus([&]() -> KvoStatus {
        if (record == nullptr || kvo::pkiapi::checkInputSize(size) != 0) {
            return KVO_E_MISSING_PARAM;
        }
        if (!recordRoom(record)) {
            return KVO_E_INCOMPATIBLE;
        }
        std::unique_ptr<TKvo509Base> obj;
        const KvoStatus st = objectFromDer(der, size, objectClass, obj);
        if (st != 0) {
            return st;
        }
        // The record is written only after a successful decode; on any refusal above, the caller's
        // record stays unchanged, its size word included.
        putRecord(*obj, record);
        return 0;
    });
}

} // extern "C"

// Request context: the stored request's DER and time, its PKCS#10 and signed-request readings,
// the cached identifiers, and the record's DER form (with bare requests accepted on decoding).
#include <pkicore/objects/requests/TKvo509ReqCtx.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/pkcs/kvo_req_evp.h>

#include "req_ctx_impl.h"
#include "req_impl.h"

namespace {

using kvo::ossl::ReqPtr;

/// The length negotiation of the copy-out calls: *len is the room of buf on entry and the length
/// of the bytes on return; buf null asks for the length only.
std::uint32_t copyOut(const unsigned char* bytes, unsigned n, void* buf, unsigned* len)
{
    // The room is tested before buf, so a length query also answers KVO_E_BUFFER_TOO_SMALL when
    // *len is too low. With n = 300 and *len = 0, *len becomes 300 and the error is returned; with
    // *len = 512, the result is 0 and *len is cut to 300.
    if (*len < n) {
        *len = n;
        return KVO_E_BUFFER_TOO_SMALL;
    }
    if (buf != nullptr) {
        std::memcpy(buf, bytes, n);
    }
    *len = n;
    return 0;
}

} // namespace

TKvo509ReqCtx::TKvo509ReqCtx()
{
    init(kcnReqCtx);
}

TKvo509ReqCtx::~TKvo509ReqCtx()
{
    free();
}

int TKvo509ReqCtx::_do_i2d(unsigned char* out)
{
    if (ctx_ == nullptr) {
        return 0;
    }
    // The encoder moves the pointer it is given past the bytes it writes, so it works on a local
    // copy. A null out passes a null pointer instead, and only the length is computed.
    unsigned char* p = out;
    const int n = i2d_KVO_REQ_EVP(ctx_, out != nullptr ? &p : nullptr);
    // An encoder error, which is negative, is folded into 0, so callers have one failure value to
    // test.
    return n > 0 ? n : 0;
}

int TKvo509ReqCtx::derSize() const
{
    if (ctx_ == nullptr) {
        return 0;
    }
    const int n = i2d_KVO_REQ_EVP(ctx_, nullptr);
    return n > 0 ? n : 0;
}

// Tries three readings in order: the record itself, a bare PKCS#10 request, then a signed request.
// On success the result points just past the bytes used, so a caller can go on to what follows.
// The old content is dropped first and is gone even when nothing decodes.
unsigned char* TKvo509ReqCtx::d2i(unsigned char* in, int len)
{
    free();
    dropDerived();
    // Nothing decoded answers null, which the callers test for.
    if (in == nullptr || len <= 0) {
        return nullptr;
    }
    const unsigned char* p = in;
    KVO_REQ_EVP* ctx = d2i_KVO_REQ_EVP(nullptr, &p, len);
    if (ctx != nullptr) {
        set(ctx);
        return const_cast<unsigned char*>(p);
    }
    // A bare request (as older request lists and outside callers hand them over) is wrapped.
    p = in;
    ReqPtr req(d2i_X509_REQ(nullptr, &p, len));
    if (req != nullptr) {
        // The length used, not len, is stored, so trailing bytes stay out of the record: a
        // 400-byte request at the head of a 1000-byte buffer stores 400 bytes and returns in +
        // 400.
        const int used = static_cast<int>(p - in);
        return assignReq(in, used, kcnRequest) ? in + used : nullptr;
    }
    const int used = kvo_req_ctx::signedReqLength(in, len);
    if (used > 0) {
        return assignReq(in, used, kcnSignReq) ? in + used : nullptr;
    }
    return nullptr;
}

// Makes an empty record only when there is none; an existing one is kept with its content. Code
// that writes through ctx_ has to call this first and stop on false.
bool TKvo509ReqCtx::allocate()
{
    if (ctx_ != nullptr) {
        return true;
    }
    ctx_ = KVO_REQ_EVP_new();
    if (ctx_ == nullptr) {
        return false;
    }
    // The template's "absent" marker for a LONG would drop the version from the encoding.
    ctx_->version = 0;
    return true;
}

// Copies the DER into a new string built aside and swaps it in only when complete, so a failed
// copy leaves the earlier request in place. The caller keeps ownership of der.
bool TKvo509ReqCtx::assignReq(const void* der, int len, int type)
{
    // The selector stays -1 for any class other than the two request classes. It is tested ahead
    // of allocate(), so a refused type does not leave an empty record behind.
    int selector = -1;
    if (type == kcnRequest) {
        selector = kvoReqStringP10;
    } else if (type == kcnSignReq) {
        selector = kvoReqStringP7;
    }
    if (selector < 0 || der == nullptr || len <= 0 || !allocate()) {
        return false;
    }
    KVO_REQ_STRING* reqs = KVO_REQ_STRING_new();
    ASN1_OCTET_STRING* bytes = ASN1_OCTET_STRING_new();
    if (reqs == nullptr || bytes == nullptr ||
        ASN1_OCTET_STRING_set(bytes, static_cast<const unsigned char*>(der), len) != 1) {
        // The two are not joined yet, so each is released on its own; after the assignment to
        // value.req below, the octet string belongs to reqs.
        ASN1_OCTET_STRING_free(bytes);
        KVO_REQ_STRING_free(reqs);
        return false;
    }
    reqs->type = selector;
    reqs->value.req = bytes;
    KVO_REQ_STRING_free(ctx_->reqs);
    ctx_->reqs = reqs;
    // The decoded request and the cached identifiers describe the previous bytes; without this,
    // getKeyID() would go on answering for the replaced request.
    dropDerived();
    // Zero stands for the current time, so the record is stamped with the moment the request was
    // stored.
    setGenTime(0);
    return true;
}

// Measures the object, encodes it into a buffer of that size and lets its class choose the
// selector. An object that is neither a PKCS#10 nor a signed request is refused by the overload
// called at the end.
bool TKvo509ReqCtx::assignReq(TKvo509Base* obj)
{
    if (obj == nullptr) {
        return false;
    }
    const int n = obj->derSize();
    if (n <= 0) {
        return false;
    }
    std::vector<unsigned char> der(static_cast<std::size_t>(n));
    const int written = obj->_do_i2d(der.data());
    if (written <= 0 || written > n) {
        return false;
    }
    return assignReq(der.data(), written, obj->getClass());
}

int TKvo509ReqCtx::getType() const
{
    if (ctx_ == nullptr || ctx_->reqs == nullptr) {
        return -1;
    }
    return ctx_->reqs->type;
}

// The pointer is borrowed from the record and holds only until the request is replaced or freed.
// len is 0 whenever the result is null, and a zero-length string counts as no request; empty()
// rests on this.
const unsigned char* TKvo509ReqCtx::storedDer(int& len) const
{
    len = 0;
    if (ctx_ == nullptr || ctx_->reqs == nullptr || ctx_->reqs->value.req == nullptr) {
        return nullptr;
    }
    len = ASN1_STRING_length(ctx_->reqs->value.req);
    if (len <= 0) {
        len = 0;
        return nullptr;
    }
    return ASN1_STRING_get0_data(ctx_->reqs->value.req);
}

// Gives the length in bytes of the stored DER, whichever kind it is, and 0 when nothing is stored.
unsigned TKvo509ReqCtx::getKeySize()
{
    int len = 0;
    storedDer(len);
    return static_cast<unsigned>(len);
}

std::uint32_t TKvo509ReqCtx::getReqData(void* buf, unsigned* len)
{
    int n = 0;
    const unsigned char* der = storedDer(n);
    if (der == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    // Without the room of buf a copy could run past its end.
    if (len == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return copyOut(der, static_cast<unsigned>(n), buf, len);
}

std::uint32_t TKvo509ReqCtx::getP7ReqData(void* buf, unsigned* len)
{
    if (getType() != kvoReqStringP7 || empty()) {
        return KVO_E_KEY_MISSING;
    }
    return getReqData(buf, len);
}

// A bare request is copied out as stored. A signed one is decoded and its inner request encoded
// again, so the length returned here differs from that of getReqData(), which gives the whole
// envelope.
std::uint32_t TKvo509ReqCtx::getP10ReqData(void* buf, unsigned* len)
{
    if (empty()) {
        return KVO_E_KEY_MISSING;
    }
    if (getType() == kvoReqStringP10) {
        return getReqData(buf, len);
    }
    if (len == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    int n = 0;
    const unsigned char* der = storedDer(n);
    ReqPtr req(kvo_req_ctx::requestOfSigned(der, n));
    if (req == nullptr) {
        return KVO_E_PARSE;
    }
    const std::vector<unsigned char> p10 = kvo_req::derOf(req.get());
    if (p10.empty()) {
        return KVO_E_DER_ENCODE;
    }
    return copyOut(p10.data(), static_cast<unsigned>(p10.size()), buf, len);
}

// Both decoders refuse trailing bytes, and req is touched only after a successful decode, so a
// failure leaves the caller's object as it was.
bool TKvo509ReqCtx::asP10Req(TKvo509Req* req)
{
    int n = 0;
    const unsigned char* der = storedDer(n);
    if (req == nullptr || der == nullptr) {
        return false;
    }
    ReqPtr decoded;
    if (getType() == kvoReqStringP10) {
        decoded.reset(kvo_req::reqFromDer(std::vector<unsigned char>(der, der + n)));
    } else {
        decoded.reset(kvo_req_ctx::requestOfSigned(der, n));
    }
    if (decoded == nullptr) {
        return false;
    }
    req->set(decoded.release());
    return true;
}

bool TKvo509ReqCtx::asP7Req(TKvoSignedReq* req)
{
    int n = 0;
    const unsigned char* der = storedDer(n);
    if (req == nullptr || der == nullptr || getType() != kvoReqStringP7) {
        return false;
    }
    return kvo_req_ctx::loadSigned(req, der, n);
}

// Decodes on first use and keeps the object for later calls. The context owns it, and the pointer
// dies with the next change of the stored request. After a failed decode the empty object stays,
// and the next call tries again.
TKvo509Req* TKvo509ReqCtx::getReq()
{
    if (req_ == nullptr) {
        req_ = new TKvo509Req();
    }
    if (req_->empty() && !asP10Req(req_)) {
        return nullptr;
    }
    return req_;
}

// Reads the identifier through a temporary request, so req_ is not created for it. An empty
// identifier is not remembered as an answer: the next call decodes again.
TCASN1OctetString TKvo509ReqCtx::getKeyID()
{
    if (keyIDCache_.empty()) {
        TKvo509Req req;
        if (asP10Req(&req)) {
            keyIDCache_ = req.getKeyID();
        }
    }
    return keyIDCache_;
}

TCASN1OctetString TKvo509ReqCtx::getUserID()
{
    if (userIDCache_.empty()) {
        TKvo509Req req;
        if (asP10Req(&req)) {
            userIDCache_ = req.getUserID();
        }
    }
    return userIDCache_;
}

unsigned TKvo509ReqCtx::getFlags()
{
    TKvo509Req* req = getReq();
    return req != nullptr ? req->getFlags() : 0;
}

void TKvo509ReqCtx::setGenTime(long t)
{
    if (!allocate()) {
        return;
    }
    // The calendar fields are the system's own: OpenSSL's setter would ask the C library's zone
    // lookup outside the lock a fork holds.
    const TCASN1Time when(t != 0 ? t : static_cast<long>(std::time(nullptr)));
    // The time object keeps its own value, so the record gets a duplicate. The old time is freed
    // only once the duplicate exists, and a failure leaves it standing.
    ASN1_GENERALIZEDTIME* g = when.value() != nullptr ? ASN1_STRING_dup(when.value()) : nullptr;
    if (g != nullptr) {
        ASN1_GENERALIZEDTIME_free(ctx_->reqDateTime);
        ctx_->reqDateTime = g;
    }
}

long TKvo509ReqCtx::getGenTime() const
{
    if (ctx_ == nullptr || ctx_->reqDateTime == nullptr) {
        return 0;
    }
    return TCASN1Time(ctx_->reqDateTime).toTime_t(false);
}

// With dup false the record is only lent and must not be freed by the caller; with dup true the
// caller owns the copy.
kvo_req_evp_st* TKvo509ReqCtx::get(bool dup) const
{
    if (!dup || ctx_ == nullptr) {
        return ctx_;
    }
    return KVO_REQ_EVP_dup(ctx_);
}

// Takes ownership of ctx. The held record is freed first, so ctx must not be the pointer that
// get(false) returned from this same object.
void TKvo509ReqCtx::set(kvo_req_evp_st* ctx)
{
    freeCtx();
    dropDerived();
    ctx_ = ctx;
}

bool TKvo509ReqCtx::empty()
{
    int n = 0;
    return storedDer(n) == nullptr;
}

void TKvo509ReqCtx::freeCtx()
{
    KVO_REQ_EVP_free(ctx_);
    ctx_ = nullptr;
}

void TKvo509ReqCtx::freeReq()
{
    delete req_;
    req_ = nullptr;
}

// The cached identifiers are not touched here, which is why d2i() and clean() clear them as well.
void TKvo509ReqCtx::free()
{
    freeCtx();
    freeReq();
}

void TKvo509ReqCtx::clean()
{
    free();
    keyIDCache_.clear();
    userIDCache_.clear();
    TKvo509Base::clean();
}

// Only the record is copied; the decoded request and the identifiers are filled in again by the
// copy when asked for.
TKvo509Base* TKvo509ReqCtx::duplicate()
{
    auto* copy = new TKvo509ReqCtx();
    if (ctx_ != nullptr) {
        KVO_REQ_EVP* c = KVO_REQ_EVP_dup(ctx_);
        if (c == nullptr) {
            delete copy;
            return nullptr;
        }
        copy->set(c);
    }
    return copy;
}

// Has to run whenever the stored bytes change. It deletes the object handed out by getReq(), so
// pointers kept from earlier calls end here.
void TKvo509ReqCtx::dropDerived()
{
    freeReq();
    keyIDCache_.clear();
    userIDCache_.clear();
}

// The key container's certificates and requests: adding and deleting them with their journal
// entries, the container's own certificates and request, and the lookups of objects by key.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <vector>

#include <baselib/status_codes.h>
#include <pkicore/keys/TCContainerUndo.h>
#include <pkicore/keys/TCX509CertBuffer.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "container_life_impl.h"

namespace {

// Keeps the container's certificate and request lists in step with four cached pointers into them:
// the root certificate, the own active and new certificates, and the own request. Additions go in
// as DER, and are then matched by key identifier against the container's signature and
// key-agreement keys to set the cached pointers. A registered certificate also removes the request
// with its identifier and may run the process-wide activator, so its steps form one undoable
// change. Lookups go through the identifier and give null on a miss, while the getters of the own
// objects fill empty pointers on demand.
TCBaseUserKeysContext::TKvoNewKeysActivator& activator()
{
    // One value for the whole process, shared by every container; it stays null until
    // setNewKeysActivator is called.
    static TCBaseUserKeysContext::TKvoNewKeysActivator fn = nullptr;
    return fn;
}

// The DER of an object, empty when it does not encode.
std::vector<unsigned char> derOf(TKvo509Base& obj)
{
    std::vector<unsigned char> der;
    const int n = obj.derSize();
    if (n > 0) {
        der.resize(static_cast<size_t>(n));
        // The bytes written must equal the size announced. On a mismatch the buffer is emptied, so
        // callers need to test only for empty and never store a truncated encoding.
        if (obj._do_i2d(der.data()) != n) {
            der.clear();
        }
    }
    return der;
}

TCX509ObjBuffer* objItem(const TCSBaseKeysList& list, const TCIdentifier& id)
{
    // An empty identifier is refused before the search, so it cannot match an item that was stored
    // without one. The cast also turns an item of another type into null.
    return id.getSize() > 0 ? dynamic_cast<TCX509ObjBuffer*>(list.findById(id)) : nullptr;
}

void bindCSP(TCX509ObjBuffer* item, TKvo509Csp* csp)
{
    // Accepts an unset cache pointer or an item without an object, so callers need no checks of
    // their own.
    if (item != nullptr && item->object() != nullptr) {
        item->object()->setCSP(csp);
    }
}

// The kind text (" ЭЦП", " связи" or empty) of the item's object.
TCString kindOf(TCX509ObjBuffer* item)
{
    return item != nullptr && item->object() != nullptr ? item->object()->getKindDescirption(false)
                                                        : TCString();
}

unsigned long long id64(const TCIdentifier& id)
{
    // The unsigned 64-bit type is what the %llX in the journal formats expects.
    return static_cast<unsigned long long>(id.getIn64());
}

} // namespace

// Returns the replaced function so that a caller can put it back later. Passing null switches
// activation off: registration then returns 0 and leaves the keys alone.
TCBaseUserKeysContext::TKvoNewKeysActivator
TCBaseUserKeysContext::setNewKeysActivator(TKvoNewKeysActivator fn)
{
    const TKvoNewKeysActivator previous = activator();
    activator() = fn;
    return previous;
}

void TCBaseUserKeysContext::forgetObject(const TCSBaseBuff* item)
{
    checkPKeyDeletion(item);
    // The loop goes over the addresses of the members, so that the members themselves are cleared.
    // It does not stop at the first match, because one item may sit in two of them, for instance
    // as root and as own certificate.
    for (TCX509ObjBuffer** p : {&rootCert_, &selfActCert_, &selfNewCert_, &selfReq_}) {
        if (*p == item) {
            *p = nullptr;
        }
    }
    if (lastSblock_ == item) {
        lastSblock_ = nullptr;
    }
}

// ---- Certificates -------------------------------------------------------------------------------

KvoStatus TCBaseUserKeysContext::addCertificate(const TKvo509* cert)
{
    if (cert == nullptr) {
        return KVO_E_DER_ENCODE;
    }
    // The list receives encoded bytes, not the caller's object, so both overloads share the same
    // decoding and registration path.
    const std::vector<unsigned char> der = derOf(const_cast<TKvo509&>(*cert));
    if (der.empty()) {
        return KVO_E_DER_ENCODE;
    }
    return addCertificate(der.data(), static_cast<int>(der.size()));
}

KvoStatus TCBaseUserKeysContext::addCertificate(const void* der, int n)
{
    // The certificate is in the list, and its request gone, before the new-keys activator runs,
    // which may fail after it put keys into force. One change, inside a bracket of its own: the
    // request's deletion and the activation save nothing by themselves, the container is saved
    // once at the end (unless a caller's bracket is open), and a failed add or save takes back
    // all it did, so that the container holds what its file holds.
    TCContainerUndo undo(*this);
    beginUpdate();
    const int i = certs_.addCertificate(der, n);
    auto* item = dynamic_cast<TCX509ObjBuffer*>(certs_.atGet(i));
    // Leaving here, or at any later return before the commit, abandons the change to the undo
    // object, which is why these returns do not close the bracket themselves.
    if (item == nullptr || item->asX509() == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    // The first root stays the cached one; a later root is added to the list without replacing it.
    if (rootCert_ == nullptr && item->asX509()->isRootCA()) {
        rootCert_ = item;
        bindCSP(item, csp_);
    }
    modified_ = true;
    const KvoStatus st = checkSelfCertificateRegistered(item);
    if (bxl::isFailure(st)) {
        return st;
    }
    // A warning or an information code of the activation stays the answer when the save succeeds.
    const KvoStatus saved = endUpdate(false);
    if (bxl::isFailure(saved)) {
        return saved;
    }
    undo.commit();
    return st;
}

// Ties a listed certificate to the container's own keys, drops the request it answers, then lets
// the activator run. The item is looked up again by identifier, so the argument need not be the
// list's own item; a certificate that is not in the list gives 0 and changes nothing.
KvoStatus TCBaseUserKeysContext::checkSelfCertificateRegistered(TCSBaseBuff* cert)
{
    const TCIdentifier* cid = cert != nullptr ? cert->getID() : nullptr;
    TCX509ObjBuffer* item = cid != nullptr ? objItem(certs_, *cid) : nullptr;
    if (item == nullptr) {
        return 0;
    }
    const TCIdentifier id(*item->getID());
    using kvo::keys::sameId;
    // Signature keys are tested before key-agreement keys, since both may share one identifier,
    // and a signature match always takes the slot.
    if (sameId(actSignKey_, id)) {
        selfActCert_ = item;
        bindCSP(item, csp_);
    } else if (sameId(newSignKey_, id)) {
        selfNewCert_ = item;
        bindCSP(item, csp_);
    } else if (sameId(actEncodeKey_, id)) {
        // A key-agreement certificate only fills an empty slot. If certificate B of the
        // key-agreement key arrives first, it is cached; certificate A of the signature key then
        // replaces it. In the opposite order A stays and B is only bound to the client context.
        if (selfActCert_ == nullptr) {
            selfActCert_ = item;
        }
        bindCSP(item, csp_);
    } else if (sameId(newEncodeKey_, id)) {
        if (selfNewCert_ == nullptr) {
            selfNewCert_ = item;
        }
        bindCSP(item, csp_);
    }
    // Cleared before the deletion below, so that the cached pointer does not outlive the request.
    if (selfReq_ != nullptr && selfReq_->getID()->compare(id) == 0) {
        selfReq_ = nullptr;
    }
    // Having no request for this identifier is an ordinary case, so the missing-key status is not
    // passed on.
    delRequestInt(id, false);
    // Putting due new keys into force is the client context's decision; a container without one
    // (or without the client library's activator) leaves its keys as they are.
    if (csp_ == nullptr || activator() == nullptr) {
        return 0;
    }
    return activator()(csp_);
}

// Marks the container as changed but does not call update() itself, unlike delRequestInt. The
// identifier is read again for the journal after the deletion, so it must not be a reference into
// the deleted item.
KvoStatus TCBaseUserKeysContext::deleteCertificate(const TCIdentifier& id)
{
    TCX509ObjBuffer* item = objItem(certs_, id);
    if (item == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    // Taken while the item still exists, because the journal entry is written only after a
    // deletion.
    const TCString kind = kindOf(item);
    certs_.deleteBuff(item);
    journalChange(static_cast<int>(KVO_I_CERT_DELETED),
                  "Сертификат ключей %s, id=%llX успешно удален из контейнера", kind.c_str(), id64(id));
    modified_ = true;
    return 0;
}

KvoStatus TCBaseUserKeysContext::delCertificate(const __Kvo_CDSTUBigNum* num)
{
    return deleteCertificate(TCIdentifier(num));
}

// ---- Requests -----------------------------------------------------------------------------------

KvoStatus TCBaseUserKeysContext::addRequest(const TKvo509Req* request, bool replace)
{
    TKvo509ReqCtx ctx;
    if (request == nullptr || !ctx.assignReq(const_cast<TKvo509Req*>(request))) {
        return KVO_E_DER_ENCODE;
    }
    // It is the wrapping context that gets encoded and stored, not the bare request;
    // getRequestClass later reads the type from that wrapper.
    const std::vector<unsigned char> der = derOf(ctx);
    if (der.empty()) {
        return KVO_E_DER_ENCODE;
    }
    const int i = requests_.addRequest(der.data(), static_cast<int>(der.size()), replace);
    if (i < 0) {
        return KVO_E_DECODE_ASN1;
    }
    modified_ = true;
    checkRequestIsSelf(request, i);
    return update();
}

// Takes encoded input of a given class. Only a kcnRequest is parsed here and passed to
// checkRequestIsSelf; other classes are wrapped and stored without setting the own request or
// writing that journal entry.
KvoStatus TCBaseUserKeysContext::addRequest(const void* der, int n, int objectClass, bool replace)
{
    TKvo509Req req;
    if (objectClass == kcnRequest && der != nullptr && n > 0) {
        // Bytes that are not one whole PKCS#10 request would be kept under an empty identifier,
        // where no deletion finds them.
        auto* in = static_cast<unsigned char*>(const_cast<void*>(der));
        // The decoder must stop exactly at the end of the input: a 300-byte request in a 304-byte
        // buffer ends at in + 300 and is rejected.
        if (req.d2i(in, n) != in + n || req.empty()) {
            return KVO_E_DECODE_ASN1;
        }
    }
    TKvo509ReqCtx ctx;
    if (der == nullptr || n <= 0 || !ctx.assignReq(der, n, objectClass)) {
        return KVO_E_DER_ENCODE;
    }
    const std::vector<unsigned char> ctxDer = derOf(ctx);
    if (ctxDer.empty()) {
        return KVO_E_DER_ENCODE;
    }
    const int i = requests_.addRequest(ctxDer.data(), static_cast<int>(ctxDer.size()), replace);
    if (i < 0) {
        return KVO_E_DECODE_ASN1;
    }
    if (objectClass == kcnRequest) {
        checkRequestIsSelf(&req, i);
    }
    modified_ = true;
    return update();
}

// Does two things: caches the request as the own one if it names the new signature key, and
// journals the save for every request, own or not. The index must be the one addRequest on the
// list has just returned.
void TCBaseUserKeysContext::checkRequestIsSelf(const TKvo509Req* request, int index)
{
    if (request == nullptr) {
        return;
    }
    auto* req = const_cast<TKvo509Req*>(request);
    const TCIdentifier id(req->getKeyID());
    if (kvo::keys::sameId(newSignKey_, id)) {
        selfReq_ = dynamic_cast<TCX509ObjBuffer*>(requests_.atGet(index));
    }
    journalChange(static_cast<int>(KVO_I_REQUEST_SAVED),
                  "Запрос на сертификат ключей %s владельца \"%s\" успешно сохранен в контейнере",
                  req->getKindDescirption(false).c_str(), req->commonName().c_str());
}

// The quiet flag silences only the journal entry; the change is marked and update() is called
// either way.
KvoStatus TCBaseUserKeysContext::delRequestInt(const TCIdentifier& id, bool quiet)
{
    TCX509ObjBuffer* item = objItem(requests_, id);
    if (item == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    const TCString kind = kindOf(item);
    requests_.deleteBuff(item);
    modified_ = true;
    if (!quiet) {
        journalChange(static_cast<int>(KVO_I_REQUEST_DELETED),
                      "Запрос на сертификат ключей %s, id=%llX успешно удален из контейнера", kind.c_str(),
                      id64(id));
    }
    return update();
}

KvoStatus TCBaseUserKeysContext::delRequest(const __Kvo_CDSTUBigNum* num)
{
    return delRequestInt(TCIdentifier(num), false);
}

// ---- Own objects and lookups --------------------------------------------------------------------

void TCBaseUserKeysContext::setupSelfBuffs()
{
    // Fills empty slots only, so a pointer set at registration is kept. The search here uses
    // signature keys alone; a key-agreement certificate enters a slot only through
    // checkSelfCertificateRegistered.
    if (selfActCert_ == nullptr && actSignKey_ != nullptr) {
        selfActCert_ = objItem(certs_, *actSignKey_->getID());
    }
    if (newSignKey_ != nullptr) {
        if (selfNewCert_ == nullptr) {
            selfNewCert_ = objItem(certs_, *newSignKey_->getID());
        }
        if (selfReq_ == nullptr) {
            selfReq_ = objItem(requests_, *newSignKey_->getID());
        }
    }
    if (rootCert_ == nullptr) {
        rootCert_ = certs_.findCARootRec(nullptr, false);
    }
}

TCX509ObjBuffer* TCBaseUserKeysContext::getRootCrtBuff()
{
    // A miss is not remembered: without a root certificate each call searches again, and one call
    // may fill the other empty slots too.
    if (rootCert_ == nullptr) {
        setupSelfBuffs();
    }
    return rootCert_;
}

TCX509ObjBuffer* TCBaseUserKeysContext::getSelfActCrtBuff()
{
    if (selfActCert_ == nullptr) {
        setupSelfBuffs();
    }
    return selfActCert_;
}

TCX509ObjBuffer* TCBaseUserKeysContext::getSelfNewCrtBuff()
{
    if (selfNewCert_ == nullptr) {
        setupSelfBuffs();
    }
    return selfNewCert_;
}

TCX509ObjBuffer* TCBaseUserKeysContext::getSelfReqBuff()
{
    if (selfReq_ == nullptr) {
        setupSelfBuffs();
    }
    return selfReq_;
}

void TCBaseUserKeysContext::setCSP(TKvo509Csp* csp)
{
    csp_ = csp;
    // Rebinds just the cached objects, skipping slots that are still empty. A null context is
    // passed on to them as well.
    for (TCX509ObjBuffer* item : {rootCert_, selfActCert_, selfNewCert_, selfReq_}) {
        bindCSP(item, csp);
    }
}

TKvo509* TCBaseUserKeysContext::findCert(const TCIdentifier& id)
{
    TCX509ObjBuffer* item = objItem(certs_, id);
    return item != nullptr ? item->asX509() : nullptr;
}

TKvo509* TCBaseUserKeysContext::findCert(const TCPrivateKey* key)
{
    return key != nullptr ? findCert(*const_cast<TCPrivateKey*>(key)->getID()) : nullptr;
}

TKvo509Base* TCBaseUserKeysContext::findCertReq(const TCIdentifier& id, bool request)
{
    TCX509ObjBuffer* item = objItem(request ? requests_ : certs_, id);
    return item != nullptr ? item->object() : nullptr;
}

TCX509ObjBuffer* TCBaseUserKeysContext::findIssuer(const TKvo509* cert)
{
    if (cert == nullptr) {
        return nullptr;
    }
    // The issuer is sought by its key identifier, not by name, and among this container's
    // certificates only.
    return objItem(certs_, TCIdentifier(const_cast<TKvo509*>(cert)->getIssuerKeyID()));
}

TKvo509Req* TCBaseUserKeysContext::getReq(const char* text)
{
    TCX509ObjBuffer* item = reqItemByHex(text);
    return item != nullptr ? item->asReq() : nullptr;
}

int TCBaseUserKeysContext::getRequestClass(const char* text)
{
    TCX509ObjBuffer* item = reqItemByHex(text);
    if (item == nullptr) {
        return -1;
    }
    auto* ctx = dynamic_cast<TKvo509ReqCtx*>(item->object());
    // Only a wrapper of type 1 counts as a signed request; any other found object is reported as
    // kcnRequest, while -1 means that no request was found.
    return ctx != nullptr && ctx->getType() == 1 ? kcnSignReq : kcnRequest;
}

TCX509ObjBuffer* TCBaseUserKeysContext::reqItemByHex(const char* text)
{
    TCIdentifier id;
    // fromHex returns 0 on success, so any other value means the text is not a usable identifier.
    if (text == nullptr || id.fromHex(text) != 0) {
        return nullptr;
    }
    return objItem(requests_, id);
}

TCX509ObjBuffer* TCBaseUserKeysContext::findEncodeReqBuff(bool skipShared)
{
    // With skipShared set, a key-agreement key that has the signature key's identifier gives null,
    // because the request found under it would be the signature key's. If both keys have
    // identifier X, the result is null with the flag and the request for X without it.
    if (newEncodeKey_ == nullptr ||
        (skipShared && newSignKey_ != nullptr && kvo::keys::sameId(newSignKey_, *newEncodeKey_->getID()))) {
        return nullptr;
    }
    return objItem(requests_, *newEncodeKey_->getID());
}

TCX509ObjBuffer* TCBaseUserKeysContext::findEncodeCertBuff(bool isNew, bool skipShared)
{
    // Both keys come from the same generation, so a new key-agreement key is never compared with
    // the active signature key.
    TCPrivateKey* ka = isNew ? newEncodeKey_ : actEncodeKey_;
    TCPrivateKey* sign = isNew ? newSignKey_ : actSignKey_;
    if (ka == nullptr || (skipShared && sign != nullptr && kvo::keys::sameId(sign, *ka->getID()))) {
        return nullptr;
    }
    return objItem(certs_, *ka->getID());
}

TKvo509Base* TCBaseUserKeysContext::findEncodeKeyX509Object(bool isNew, bool skipShared)
{
    // For a new key the request wins over the certificate, which is the fallback; an active key is
    // looked up among the certificates only.
    if (isNew) {
        TCX509ObjBuffer* req = findEncodeReqBuff(skipShared);
        if (req != nullptr && req->asReq() != nullptr) {
            return req->asReq();
        }
    }
    TCX509ObjBuffer* cert = findEncodeCertBuff(isNew, skipShared);
    return cert != nullptr ? cert->object() : nullptr;
}

TKvo509Base* TCBaseUserKeysContext::findRelatedPKIObject(const TCPrivateKey* key)
{
    if (key == nullptr) {
        return nullptr;
    }
    const TCIdentifier& id = *const_cast<TCPrivateKey*>(key)->getID();
    // Here the certificate comes first and the request is the fallback, the reverse of
    // findEncodeKeyX509Object for new keys.
    if (TKvo509* cert = findCert(id)) {
        return cert;
    }
    TCX509ObjBuffer* req = objItem(requests_, id);
    return req != nullptr ? req->asReq() : nullptr;
}

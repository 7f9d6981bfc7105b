// Key-container context: the stored items of its lists, read, added and removed by identifier.
#include <pkiapi/TKvo509Csp.h>

#include <climits>
#include <cstdarg>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "container_change_impl.h"

namespace {

/// The item's DER into buf: a null size is refused, a null buffer asks for the size.
KvoStatus copyItem(const TCX509ObjBuffer* item, void* buf, unsigned* size)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (buf == nullptr) {
        *size = static_cast<unsigned>(item->getSize());
        return 0;
    }
    // getData takes an int, so a larger room is cut to INT_MAX: 4294967295 becomes 2147483647
    // rather than -1.
    int len = *size > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(*size);
    if (len == 0) {
        // A zero room is not a question here: the caller gave a buffer.
        *size = static_cast<unsigned>(item->getSize());
        return item->getSize() == 0 ? 0 : KVO_E_BUFFER_TOO_SMALL;
    }
    // len goes in as the room and comes back as getData leaves it; the caller's size is updated
    // from it on failure as well.
    const KvoStatus st = item->getData(buf, &len);
    *size = static_cast<unsigned>(len);
    return st;
}

void identifierToRecord(TCIdentifier& id, __Kvo_CDSTUBigNum* out)
{
    // An identifier longer than the record's value is cut to DSTU_BIGNUM_MAX bytes. Clearing the
    // record first leaves zeros after a shorter one.
    const int n = id.getSize() < DSTU_BIGNUM_MAX ? id.getSize() : DSTU_BIGNUM_MAX;
    std::memset(out, 0, sizeof *out);
    out->length = static_cast<uint8_t>(n);
    if (n > 0) {
        std::memcpy(out->value, id.buffPtr(), static_cast<std::size_t>(n));
    }
}

TCX509ObjBuffer* itemById(TCSBaseKeysList* list, const __Kvo_CDSTUBigNum* id)
{
    if (list == nullptr || id == nullptr) {
        return nullptr;
    }
    // The result is null when nothing has this identifier and also when the item found is not a
    // TCX509ObjBuffer, so callers need a single null test.
    return dynamic_cast<TCX509ObjBuffer*>(list->findById(TCIdentifier(id)));
}

} // namespace

// ---- Stored items.

KvoStatus TKvo509Csp::putStorageCertificate(const void* der, unsigned size)
{
    if (der == nullptr || size == 0 || size > static_cast<unsigned>(INT_MAX)) {
        return KVO_E_MISSING_PARAM;
    }
    // One change of its own, inside a caller's bracket too: when the add, the new-keys activator
    // it runs or its save fails, what this store did goes (the certificate, the request it
    // answered, keys put into force), so the answer and the file agree; what a caller changed
    // before stays pending, to be saved when the caller closes.
    return kvo::pkiapi::changeContainer(
        *this, [&] { return container()->addCertificate(der, static_cast<int>(size)); });
}

KvoStatus TKvo509Csp::deleteStorageCertificate(const __Kvo_CDSTUBigNum* id)
{
    const KvoStatus st = container()->delCertificate(id);
    // The container is saved after a successful removal, and the status of that save becomes the
    // answer.
    return bxl::isFailure(st) ? st : updateCtx();
}

KvoStatus TKvo509Csp::getStorageCertificate(void* buf, unsigned* size, const __Kvo_CDSTUBigNum* id)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCX509ObjBuffer* item = nullptr;
    if (container_ != nullptr) {
        // A null identifier asks for the container's own active certificate, any other for a
        // search of the certificate list. Without a container the item stays null and the answer
        // is KVO_E_NO_CERTIFICATE.
        item =
            id == nullptr ? container_->getSelfActCrtBuff() : itemById(container_->list(KVO_LIST_CERTS), id);
    }
    if (item == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    return copyItem(item, buf, size);
}

KvoStatus TKvo509Csp::getDefRootCertificate(void* buf, unsigned* size)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCX509ObjBuffer* item = container_ != nullptr ? container_->getRootCrtBuff() : nullptr;
    if (item == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    return copyItem(item, buf, size);
}

int TKvo509Csp::enumStorageCerts(TKvoEnumItemsFn fn, void* user)
{
    // Returns -1 when there is no container or no callback, otherwise what the list's enumerate
    // returns. The two methods below follow the same rule for requests and S-blocks.
    return container_ != nullptr && fn != nullptr ? container_->list(KVO_LIST_CERTS)->enumerate(user, fn)
                                                  : -1;
}

int TKvo509Csp::enumStorageReqs(TKvoEnumItemsFn fn, void* user)
{
    return container_ != nullptr && fn != nullptr ? container_->list(KVO_LIST_REQUESTS)->enumerate(user, fn)
                                                  : -1;
}

int TKvo509Csp::enumStorageSblocks(TKvoEnumItemsFn fn, void* user)
{
    return container_ != nullptr && fn != nullptr ? container_->list(KVO_LIST_SBLOCKS)->enumerate(user, fn)
                                                  : -1;
}

KvoStatus TKvo509Csp::getStorageRequest(void* buf, unsigned* size, const __Kvo_CDSTUBigNum* id)
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCX509ObjBuffer* item = nullptr;
    if (container_ != nullptr) {
        // Selects as getStorageCertificate does, with the container's own request for a null
        // identifier, but a request that is not there is reported as KVO_E_KEY_MISSING.
        item =
            id == nullptr ? container_->getSelfReqBuff() : itemById(container_->list(KVO_LIST_REQUESTS), id);
    }
    if (item == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    return copyItem(item, buf, size);
}

KvoStatus TKvo509Csp::putStorageRequest(const void* der, unsigned size, int objectClass)
{
    if (der == nullptr || size == 0 || size > static_cast<unsigned>(INT_MAX)) {
        return KVO_E_MISSING_PARAM;
    }
    const KvoStatus st = container()->addRequest(der, static_cast<int>(size), objectClass, false);
    return bxl::isFailure(st) ? st : updateCtx();
}

KvoStatus TKvo509Csp::deleteStorageRequest(const __Kvo_CDSTUBigNum* id)
{
    const KvoStatus st = container()->delRequest(id);
    return bxl::isFailure(st) ? st : updateCtx();
}

// The id argument selects one of three actions. Null makes the block the container's default
// S-block. A record of length 0 stores the block in the list under an identifier computed from its
// bytes and written back to the record. A filled record stores it under the identifier given.
KvoStatus TKvo509Csp::addStorageSblock(const void* sblock, __Kvo_CDSTUBigNum* id)
{
    if (sblock == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCSBlock block;
    const KvoStatus packed = block.set(sblock);
    if (packed != 0) {
        return packed;
    }
    TCBaseUserKeysContext* ctx = container();
    if (id == nullptr) {
        ctx->setDefSblock(block);
        // setModified comes before updateCtx here and below, so the context is already marked as
        // changed when the update runs.
        ctx->setModified(true);
        return updateCtx();
    }
    TCIdentifier ident;
    if (id->length == 0) {
        // The identifier of an S-block is the MAC of its packed bytes.
        if (!ident.asImit(block.buffPtr(), block.getSize(), false)) {
            return KVO_E_OPERATION;
        }
        // The record is filled before the search for a duplicate, so the caller learns the
        // identifier even when the block is already stored.
        identifierToRecord(ident, id);
    } else {
        ident = TCIdentifier(id);
    }
    TCSBaseKeysList* list = ctx->list(KVO_LIST_SBLOCKS);
    // An identifier already in the list counts as success: the stored block stays as it is and
    // nothing is saved.
    if (list->findById(ident) != nullptr) {
        return 0;
    }
    // The list gets a heap copy, since block ends with this call. The identifier is set before the
    // insert, so the entry can be found by it from the start.
    TCSBlock* stored = new TCSBlock(block);
    *stored->getID() = ident;
    list->insert(stored);
    ctx->setModified(true);
    return updateCtx();
}

KvoStatus TKvo509Csp::getStorageSblock(void* out, const __Kvo_CDSTUBigNum* id)
{
    if (out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCSBlock* block = nullptr;
    if (id == nullptr) {
        // A null identifier asks for the default S-block, matching the null case of
        // addStorageSblock.
        block = container()->getDefSblock();
    } else if (container_ != nullptr) {
        TCSBaseKeysList* list = container_->list(KVO_LIST_SBLOCKS);
        const int i = list->indexById(TCIdentifier(id));
        block = i >= 0 ? list->asSblock(i) : nullptr;
    }
    // A block that exists but is empty is answered like a missing one, so out is written only from
    // a filled block.
    if (block == nullptr || block->empty()) {
        return KVO_E_KEY_MISSING;
    }
    // Blocks are held packed; out receives the unpacked form, and no size is passed, so the caller
    // must provide room for all of it.
    block->unpack_to(out);
    return 0;
}

KvoStatus TKvo509Csp::delStorageSblock(const __Kvo_CDSTUBigNum* id)
{
    // Null does not mean the default S-block here, unlike in the two methods above: it is refused,
    // and the default cannot be removed this way.
    if (id == nullptr || container_ == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    TCSBaseKeysList* list = container_->list(KVO_LIST_SBLOCKS);
    const int i = list->indexById(TCIdentifier(id));
    if (i < 0) {
        return KVO_E_KEY_MISSING;
    }
    list->deleteBuffAt(i);
    container_->setModified(true);
    return updateCtx();
}

// Gives a plain yes or no; callers who need the reason for a failure use storeCertificate.
bool TKvo509Csp::addCertificate(const TKvo509* cert)
{
    return !bxl::isFailure(storeCertificate(cert));
}

KvoStatus TKvo509Csp::storeCertificate(const TKvo509* cert)
{
    if (cert == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TKvo509* c = const_cast<TKvo509*>(cert);
    unsigned char* der = nullptr;
    // With der null, i2d_X509 allocates the buffer itself, so it must go back through
    // OPENSSL_free, which accepts null when nothing was encoded. A missing certificate or a failed
    // encoding gives n of 0 or less, and st keeps KVO_E_DER_ENCODE.
    const int n = c->getCert() != nullptr ? i2d_X509(c->getCert(), &der) : 0;
    KvoStatus st = KVO_E_DER_ENCODE;
    if (n > 0) {
        st = putStorageCertificate(der, static_cast<unsigned>(n));
    }
    OPENSSL_free(der);
    iLogError(st, "Добавление в контейнер сертифката \"%s\"", c->commonName().c_str());
    if (!bxl::isFailure(st)) {
        // Inside a caller's bracket the line waits for the caller's save.
        journalChange(static_cast<int>(KVO_I_CERTS_REGISTERED),
                      "%s ключей %s владельца \"%s\" успешно записан в контейнер c id=%llX",
                      c->isRootCA() ? "Корневой сертификат" : "Сертификат",
                      c->getKindDescirption(false).c_str(), c->commonName().c_str(),
                      static_cast<unsigned long long>(getContainerId()));
    }
    return st;
}

bool TKvo509Csp::addRequest(const TKvo509Req* req, bool flag)
{
    if (req == nullptr) {
        return false;
    }
    TKvo509Req* r = const_cast<TKvo509Req*>(req);
    KvoStatus st = container()->addRequest(req, flag);
    if (!bxl::isFailure(st)) {
        // The save runs only after the request was added, so the status logged below is that of
        // the step that failed, or of the save.
        st = updateCtx();
    }
    return !bxl::isFailure(
        iLogError(st, "Добавление в контейнер запроса на сертифкат \"%s\"", r->commonName().c_str()));
}

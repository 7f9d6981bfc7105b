// Certificate and request items of key container lists: DER bytes, the object decoded from them,
// its key identifier, the PKCS#12 bag the item is bound to.
#include <pkicore/keys/TCX509ObjBuffer.h>

#include <cstring>

#include <openssl/crypto.h>

#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509BaseList.h>

namespace {

constexpr int kReserved = 256;

// The object classes an item can hold: certificates, requests and request contexts.
TKvo509Base* makeObject(int classNo)
{
    return classNo == kcnCertificate || classNo == kcnRequest || classNo == kcnReqCtx ? buildKvoBase(classNo)
                                                                                      : nullptr;
}

// DER blocks made by the object's encoder come from OpenSSL's allocator.
void releaseDer(void* block)
{
    OPENSSL_free(block);
}

} // namespace

TCX509ObjBuffer::TCX509ObjBuffer(int classNo)
    : TCDynBuff(kReserved), hPfx_(nullptr), obj_(makeObject(classNo))
{
}

TCX509ObjBuffer::TCX509ObjBuffer(TKvo509Base* object) : TCDynBuff(kReserved), hPfx_(nullptr), obj_(nullptr)
{
    set(object);
}

TCX509ObjBuffer::~TCX509ObjBuffer()
{
    delete obj_;
}

KvoStatus TCX509ObjBuffer::read(KvoReadFn read, void* user)
{
    id_.clear();
    const KvoStatus st = TCDynBuff::read(read, user);
    if (st != 0) {
        return st;
    }
    return loaded();
}

KvoStatus TCX509ObjBuffer::copy(const TCSBaseBuff& other)
{
    if (&other == this) {
        return 0;
    }
    id_.clear();
    const KvoStatus st = TCDynBuff::copy(other);
    if (st != 0 || getSize() == 0) {
        return st;
    }
    // The identifier and the object follow the bytes, so a copied list finds its items.
    return loaded();
}

int TCX509ObjBuffer::compare(const TCSBaseBuff& other) const
{
    const TCIdentifier* oid = const_cast<TCSBaseBuff&>(other).getID();
    return oid != nullptr ? id_.compare(*oid) : id_.compare(TCIdentifier());
}

void TCX509ObjBuffer::shutDown()
{
    TCDynBuff::free();
    id_.clear();
    delete obj_;
    obj_ = nullptr;
}

KvoStatus TCX509ObjBuffer::loaded()
{
    id_.clear();
    if (obj_ == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    if (getSize() <= 0 || buffPtr() == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    // Decoders give null, or the position they were given, when nothing decodes.
    const unsigned char* end = obj_->d2i(buffPtr(), getSize());
    if (end == nullptr || end == buffPtr()) {
        return KVO_E_DECODE_ASN1;
    }
    id_.set(obj_->getKeyID());
    return 0;
}

bool TCX509ObjBuffer::set(TKvo509Base* object)
{
    if (object != obj_) {
        delete obj_;
        obj_ = object;
    }
    id_.clear();
    TCDynBuff::free();
    if (obj_ == nullptr) {
        return false;
    }
    unsigned n = 0;
    void* der = obj_->i2d(n, nullptr);
    if (der == nullptr || n == 0 || n > static_cast<unsigned>(INT32_MAX)) {
        OPENSSL_free(der);
        return false;
    }
    setAllocated(der, static_cast<int>(n), &releaseDer);
    id_.set(obj_->getKeyID());
    return true;
}

TKvo509* TCX509ObjBuffer::asX509() const
{
    return dynamic_cast<TKvo509*>(obj_);
}

TKvo509Req* TCX509ObjBuffer::asReq() const
{
    if (auto* ctx = dynamic_cast<TKvo509ReqCtx*>(obj_); ctx != nullptr) {
        return ctx->getReq();
    }
    return dynamic_cast<TKvo509Req*>(obj_);
}

KvoStatus TCX509ObjBuffer::getData(void* out, int* len) const
{
    if (len == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (*len == 0) {
        *len = size_;
        return 0;
    }
    if (*len < size_) {
        *len = size_;
        return KVO_E_BUFFER_TOO_SMALL;
    }
    if (out != nullptr && size_ > 0) {
        std::memcpy(out, buffPtr(), static_cast<std::size_t>(size_));
    }
    *len = size_;
    return 0;
}

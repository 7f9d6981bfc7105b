// One PKCS#12 safe bag as a PKI object, and the container items it fills.
#include <pkicore/keys/TKvoPKCS12SafeBag.h>

#include <memory>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <baselib/byte_order.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/keys/pfx_bags.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/pkcs/p12_safebag.h>
#include <platform/secure_zero.h>

namespace {

// Wraps one PKCS#12 safe bag and moves what it carries into typed items. Decoding DER and adopting
// a ready bag both end in parseBag, which fills value_ and keyID_ from bag_. loadCtxBuff then
// picks a loader by the kind asked for. Private keys are read straight from bag_, while
// certificates, CRLs, requests and storage keys come from value_, so parsing has to come before
// loading. free drops the bag, the value and the identifier together.
constexpr int kKeyBag = 150;
constexpr int kCertBag = 152;
constexpr int kCrlBag = 153;
constexpr int kSecretBag = 154;
constexpr int kLocalKeyID = 157;
constexpr int kX509Certificate = 158;
constexpr int kX509Crl = 160;
// Room for one byte more than a storage key's type, so that a longer value shows.
constexpr int kTypeRoom = 3;

// The carried value's key identifier, read from a decoded object of the kind.
template <typename T> TCASN1OctetString objectKeyID(const ASN1_STRING* value, bool issuer)
{
    T object;
    auto* data = const_cast<unsigned char*>(ASN1_STRING_get0_data(value));
    const unsigned char* end = object.d2i(data, ASN1_STRING_length(value));
    // A null result, or one that has not moved past the start, means nothing was decoded; the
    // caller then gets an empty identifier, not an error.
    if (end == nullptr || end == data) {
        return TCASN1OctetString();
    }
    return issuer ? object.getIssuerKeyID() : object.getKeyID();
}

} // namespace

TKvoPKCS12SafeBag::TKvoPKCS12SafeBag()
{
    init(kcnSafeBag);
}

TKvoPKCS12SafeBag::TKvoPKCS12SafeBag(const void* der, int n) : TKvoPKCS12SafeBag()
{
    // The result is dropped, so a caller learns of a failed decode through empty(). The cast only
    // fits the signature: d2i reads the bytes through a const pointer.
    d2i(static_cast<unsigned char*>(const_cast<void*>(der)), n);
}

// Takes ownership of bag: free() wipes and releases it, so the caller must not free it too. A null
// bag gives an empty object.
TKvoPKCS12SafeBag::TKvoPKCS12SafeBag(PKCS12_SAFEBAG* bag) : TKvoPKCS12SafeBag()
{
    bag_ = bag;
    parseBag();
}

TKvoPKCS12SafeBag::~TKvoPKCS12SafeBag()
{
    free();
}

int TKvoPKCS12SafeBag::_do_i2d(unsigned char* out)
{
    if (bag_ == nullptr) {
        return 0;
    }
    unsigned char* p = out;
    // The encoder advances the pointer it is given, and a null one asks for the size alone. An
    // encoding error is reported as 0, the same as an empty object.
    const int n = i2d_PKCS12_SAFEBAG(bag_, out != nullptr ? &p : nullptr);
    return n > 0 ? n : 0;
}

int TKvoPKCS12SafeBag::derSize() const
{
    if (bag_ == nullptr) {
        return 0;
    }
    const int n = i2d_PKCS12_SAFEBAG(bag_, nullptr);
    return n > 0 ? n : 0;
}

// The old content goes first, even if the new input turns out bad. Failure returns in itself;
// success returns the byte after the bag, so a 100-byte bag in a 130-byte buffer gives in + 100.
// The result of parseBag is not passed on: a bag of a kind it does not handle is still kept.
unsigned char* TKvoPKCS12SafeBag::d2i(unsigned char* in, int len)
{
    free();
    if (in == nullptr || len <= 0) {
        return in;
    }
    const unsigned char* p = in;
    bag_ = d2i_PKCS12_SAFEBAG(nullptr, &p, len);
    if (bag_ == nullptr) {
        return in;
    }
    parseBag();
    return const_cast<unsigned char*>(p);
}

bool TKvoPKCS12SafeBag::empty()
{
    return bag_ == nullptr;
}

void TKvoPKCS12SafeBag::free()
{
    PKCS12_SAFEBAG_wipe_free(bag_);
    bag_ = nullptr;
    freeValue();
    keyID_ = TCASN1OctetString();
}

void TKvoPKCS12SafeBag::freeValue()
{
    // A secret bag's value may be a key.
    if (value_ != nullptr && ASN1_STRING_length(value_) > 0) {
        // The wipe must come before the free, since ASN1_STRING_free does not clear the bytes it
        // releases.
        kvo::platform::secureZero(const_cast<unsigned char*>(ASN1_STRING_get0_data(value_)),
                                  static_cast<std::size_t>(ASN1_STRING_length(value_)));
    }
    ASN1_STRING_free(value_);
    value_ = nullptr;
}

TCASN1OctetString TKvoPKCS12SafeBag::getKeyID()
{
    return keyID_;
}

int TKvoPKCS12SafeBag::nid() const
{
    return bag_ != nullptr ? Kvo_OBJ_obj2nid(PKCS12_SAFEBAG_get0_type(bag_)) : 0;
}

int TKvoPKCS12SafeBag::containedNid() const
{
    const int kind = nid();
    // Only these kinds hold a typed value; the accessor reads another member for the others.
    if (kind != kCertBag && kind != kCrlBag && kind != kSecretBag) {
        return 0;
    }
    return Kvo_OBJ_obj2nid(PKCS12_SAFEBAG_get0_bag_type(bag_));
}

// A key bag has no inner type and is matched by its own kind. The others are matched by what they
// hold: a bag of kind 152 with a value of type 158 answers true to 158 and false to 152.
bool TKvoPKCS12SafeBag::isSameType(int wanted) const
{
    return wanted == kKeyBag ? nid() == kKeyBag : containedNid() == wanted;
}

bool TKvoPKCS12SafeBag::findBagLocalKeyID()
{
    const STACK_OF(X509_ATTRIBUTE)* attrs = bag_ != nullptr ? PKCS12_SAFEBAG_get0_attrs(bag_) : nullptr;
    unsigned char id[256];
    const int n = attrsGetBuffer(attrs, kLocalKeyID, id, static_cast<int>(sizeof id));
    // keyID_ stays as it was when the attribute gives no bytes, which lets parseBag turn to the
    // object itself.
    if (n <= 0) {
        return false;
    }
    keyID_.set(id, n);
    return true;
}

bool TKvoPKCS12SafeBag::parseBag()
{
    freeValue();
    keyID_ = TCASN1OctetString();
    const int kind = nid();
    // No value_ is set for a key bag, because loadPrivateKey takes the PKCS#8 structure from the
    // bag.
    if (kind == kKeyBag) {
        findBagLocalKeyID();
        return true;
    }
    if (kind != kCertBag && kind != kCrlBag && kind != kSecretBag) {
        return false;
    }
    int type = 0;
    value_ = PKCS12_get1_bag_content(bag_, &type);
    if (value_ == nullptr) {
        return false;
    }
    // The bag's own attribute wins; the carried object is decoded for an identifier only without
    // it. Finding none still counts as success.
    if (findBagLocalKeyID()) {
        return true;
    }
    if (kind == kCertBag) {
        keyID_ = objectKeyID<TKvo509>(value_, false);
    } else if (kind == kCrlBag) {
        // A CRL is tied to the key that signed it, hence the issuer's identifier.
        keyID_ = objectKeyID<TKvoCrl>(value_, true);
    } else if (type == KVO_NID_p12X509Req) {
        keyID_ = objectKeyID<TKvo509ReqCtx>(value_, false);
    }
    return true;
}

KvoStatus TKvoPKCS12SafeBag::loadCtxBuff(TCSBaseBuff* item, int listNid)
{
    if (bag_ == nullptr || item == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    switch (listNid) {
    case kKeyBag:
        return loadPrivateKey(item);
    case kX509Certificate:
    case kX509Crl:
    case KVO_NID_p12X509Req:
        return loadObject(item);
    case KVO_NID_velmarStorageKey:
        return loadStorageKey(item);
    default:
        return KVO_E_NO_ITEM_CLASS;
    }
}

KvoStatus TKvoPKCS12SafeBag::loadPrivateKey(TCSBaseBuff* item)
{
    auto* key = dynamic_cast<TCPrivateKey*>(item);
    if (key == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    // The PKCS#8 structure still belongs to the bag and is not freed here. For another kind of bag
    // it is null, which ends as a decoding error.
    const PKCS8_PRIV_KEY_INFO* p8 = nid() == kKeyBag ? PKCS12_SAFEBAG_get0_p8inf(bag_) : nullptr;
    kvo::ossl::PkeyPtr pkey(EVP_PKEY_new());
    if (p8 == nullptr || pkey == nullptr || dstu_asn1_priv_decode(pkey.get(), p8) != 1) {
        return KVO_E_DECODE_ASN1;
    }
    const KvoStatus st = key->fromEVP_PKEY(pkey.get());
    if (st != 0) {
        return st;
    }
    // Set after the key is loaded, so that the bag's identifier has the last word; without one,
    // the key keeps what fromEVP_PKEY left.
    if (keyID_.getLength() > 0) {
        key->getID()->set(keyID_);
    }
    return 0;
}

KvoStatus TKvoPKCS12SafeBag::loadObject(TCSBaseBuff* item)
{
    auto* buffer = dynamic_cast<TCX509ObjBuffer*>(item);
    if (buffer == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    if (value_ == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    KvoStatus st = buffer->setData(ASN1_STRING_get0_data(value_), ASN1_STRING_length(value_));
    if (st == 0) {
        st = buffer->loaded();
    }
    // An object without a key identifier of its own keeps the one the bag names.
    if (st == 0 && buffer->getID()->getSize() == 0 && keyID_.getLength() > 0) {
        buffer->getID()->set(keyID_);
    }
    return st;
}

KvoStatus TKvoPKCS12SafeBag::loadStorageKey(TCSBaseBuff* item)
{
    auto* key = dynamic_cast<TCPrivateKey*>(item);
    if (key == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    if (value_ == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const unsigned char* p = ASN1_STRING_get0_data(value_);
    kvo::ossl::Ptr<GOST28147_KEY, GOST28147_KEY_free> gkey(
        d2i_GOST28147_KEY(nullptr, &p, ASN1_STRING_length(value_)));
    if (gkey == nullptr || gostKey2privateKey(gkey.get(), key) == nullptr) {
        return KVO_E_DECODE_ASN1;
    }
    if (keyID_.getLength() > 0) {
        key->getID()->set(keyID_);
    }
    uint8_t type[kTypeRoom] = {};
    // The type must be exactly two bytes, low byte first: 01 02 becomes 0x0201, or 513. The key
    // and its identifier are already in the item when this check fails.
    if (attrsGetBuffer(gkey->attributes, KVO_NID_velmarStorageKeyType, type, kTypeRoom) != 2) {
        return KVO_E_DECODE_ASN1;
    }
    key->setType(static_cast<uint16_t>(kvo::bytes::loadLe16(type)));
    return 0;
}

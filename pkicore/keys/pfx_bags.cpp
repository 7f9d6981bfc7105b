// The PKCS#12 library's statuses as container-core statuses, container items as safe bags, safe
// bags added to and removed from an open PFX, bag attributes.
#include <pkicore/keys/pfx_bags.h>

#include <cstring>
#include <memory>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <baselib/byte_order.h>
#include <baselib/text_codepage.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/TKvoPKCS12SafeBag.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/pkcs/p12_safebag.h>
#include <platform/secure_zero.h>

#include "pfx_impl.h"

namespace {

using kvo::keys::PfxBuffer;
using kvo::keys::SafeBagPtr;

constexpr int kKeyBag = 150;
constexpr int kCertBag = 152;
constexpr int kCrlBag = 153;
constexpr int kSecretBag = 154;
constexpr int kX509Certificate = 158;
constexpr int kX509Crl = 160;

// The DER bytes of an item that holds a PKI object, packed as the bag of its list.
PKCS12_SAFEBAG* objectBag(TCSBaseBuff* item, int nid)
{
    // The cast refuses items of any other class, so key bytes cannot be packed as a certificate or
    // CRL by a wrong nid.
    if (dynamic_cast<TCX509ObjBuffer*>(item) == nullptr || item->getSize() <= 0) {
        return nullptr;
    }
    // PKCS#12 has bag types for certificates and CRLs but none for requests, so a request travels
    // in a secret bag and its nid tells it apart.
    const int bagNid = nid == KVO_NID_p12X509Req ? kSecretBag : nid == kX509Crl ? kCrlBag : kCertBag;
    return PKCS12_buff_pack_safebag(item->buffPtr(), item->getSize(), nid, bagNid);
}

} // namespace

namespace kvo::keys {

PfxPassword::PfxPassword(const char* text)
{
    // A null password is treated as the empty one. The extra element leaves room for the
    // terminating zero.
    ch2wc(text != nullptr ? text : "", text_, kPfxPasswordChars + 1);
}

PfxPassword::~PfxPassword()
{
    // The converted password is wiped with a routine meant for secrets, because a plain memset on
    // an object about to die may be optimised away.
    kvo::platform::secureZero(text_, sizeof text_);
}

// Requests and storage keys both map to the secret list, so the result alone does not identify an
// item and hPfxDeleteBag also checks the kind. An unknown nid gives -1, which must be tested
// before the cast to the library's unsigned type.
int pfxBagType(int nid)
{
    switch (nid) {
    case kKeyBag:
        return PFXKIT_BAG_KEY;
    case kX509Certificate:
        return PFXKIT_BAG_CERT;
    case kX509Crl:
        return PFXKIT_BAG_CRL;
    case KVO_NID_p12X509Req:
    case KVO_NID_velmarStorageKey:
        return PFXKIT_BAG_SECRET;
    default:
        return -1;
    }
}

} // namespace kvo::keys

extern "C" {

KvoStatus pfxMapStatus(PfxStatus status)
{
    switch (status) {
    case PFX_OK:
        return 0;
    case PFX_E_BAD_ARGUMENT:
        return KVO_E_MISSING_PARAM;
    case PFX_E_BAD_HANDLE:
        return KVO_E_BAD_HANDLE;
    // A PKCS#12 failure is reported as a wrong password. Statuses not listed here become
    // KVO_E_OPERATION.
    case PFX_E_PKCS12:
        return KVO_E_WRONG_PASSWORD;
    case PFX_E_FORMAT:
        return KVO_E_BAD_STRUCTURE;
    case PFX_E_CRYPTO:
        return KVO_E_BAD_ALGORITHM;
    case PFX_E_ENCODE:
        return KVO_E_PARSE;
    default:
        return KVO_E_OPERATION;
    }
}

KvoStatus hPfxAddBag(pfxkit_handle h, PKCS12_SAFEBAG* bag)
{
    unsigned char* der = nullptr;
    // A null bag takes the same path as one that fails to encode and gives KVO_E_DER_ENCODE, so
    // callers need not test for it.
    const int n = bag != nullptr ? i2d_PKCS12_SAFEBAG(bag, &der) : -1;
    if (n <= 0) {
        return KVO_E_DER_ENCODE;
    }
    const KvoStatus st = pfxMapStatus(pfxkit_add_bag(h, der, static_cast<uint32_t>(n)));
    // A key bag's DER holds the private key.
    OPENSSL_clear_free(der, static_cast<std::size_t>(n));
    return st;
}

// Walks the PFX list that nid maps to, decodes each bag and removes the first one of that kind
// with the same identifier. An unknown nid, a null id and no match all give KVO_E_NO_BAG.
KvoStatus hPfxDeleteBag(pfxkit_handle h, const TCIdentifier* id, int nid)
{
    const int type = kvo::keys::pfxBagType(nid);
    if (type < 0 || id == nullptr) {
        return KVO_E_NO_BAG;
    }
    int count = 0;
    KvoStatus st = pfxMapStatus(pfxkit_get_bag_count(h, static_cast<uint32_t>(type), &count));
    if (st != 0) {
        return st;
    }
    for (int i = 0; i < count; ++i) {
        PfxBuffer buffer;
        int length = 0;
        st = pfxMapStatus(
            pfxkit_get_bag(h, static_cast<uint32_t>(type), static_cast<uint32_t>(i), &buffer.p, &length));
        if (st != 0) {
            return st;
        }
        TKvoPKCS12SafeBag bag(buffer.p, length);
        // Secret bags of both kinds share one list in the PFX: only the asked kind may match.
        if (bag.empty() || !bag.isSameType(nid)) {
            continue;
        }
        const TCIdentifier bagId(bag.getKeyID());
        if (bagId.getSize() == id->getSize() && bagId.compare(*id) == 0) {
            // Removal shifts the list, so the index is used at once and the search ends here. A
            // second bag with the same identifier would stay.
            return pfxMapStatus(pfxkit_remove_bag(h, static_cast<uint32_t>(type), static_cast<uint32_t>(i)));
        }
    }
    return KVO_E_NO_BAG;
}

// Picks the bag form by nid and stamps it with the item's identifier. The caller owns the result;
// null covers an unknown nid, an item of the wrong class and a failed packing.
PKCS12_SAFEBAG* baseBuff2bag(TCSBaseBuff* item, int nid)
{
    if (item == nullptr) {
        return nullptr;
    }
    SafeBagPtr bag;
    switch (nid) {
    case kKeyBag:
        // An item that is not a private key casts to null, which the bag makers refuse.
        bag.reset(PKCS12_createKeyBag(dynamic_cast<const TCPrivateKey*>(item)));
        break;
    case KVO_NID_velmarStorageKey:
        bag.reset(PKCS12_createGostKeyBag(dynamic_cast<const TCPrivateKey*>(item)));
        break;
    case KVO_NID_p12X509Req:
    case kX509Certificate:
    case kX509Crl:
        bag.reset(objectBag(item, nid));
        break;
    default:
        return nullptr;
    }
    const TCIdentifier* id = item->getID();
    // The local key identifier ties a key to its certificate inside a PFX, so an item without one
    // gets no bag at all. The smart pointer frees the bag already built.
    if (bag == nullptr || id == nullptr || id->getSize() <= 0 ||
        PKCS12_add_localkeyid(bag.get(), id->buffPtr(), id->getSize()) == 0) {
        return nullptr;
    }
    return bag.release();
}

PKCS12_SAFEBAG* PKCS12_createKeyBag(const TCPrivateKey* key)
{
    const TCBaseDomainPars* pars = key != nullptr ? key->getDomainPars() : nullptr;
    // The key must be plain, because the bytes go into the key structure as they are, and it needs
    // domain parameters, since they decide the key type and curve written beside it.
    if (pars == nullptr || key->encoded() || key->getSize() <= 0) {
        return nullptr;
    }
    kvo::ossl::PkeyPtr pkey(EVP_PKEY_new());
    if (pkey == nullptr || pars->initEVP_PKEY(pkey.get(), nullptr, key) != 0) {
        return nullptr;
    }
    kvo::ossl::P8InfoPtr p8(EVP_PKEY2PKCS8(pkey.get()));
    if (p8 == nullptr) {
        return nullptr;
    }
    // On success the bag takes over the PKCS#8 structure without copying it, so p8 is released
    // only then. On failure p8 still frees it.
    PKCS12_SAFEBAG* bag = PKCS12_SAFEBAG_create0_p8inf(p8.get());
    if (bag != nullptr) {
        p8.release();
    }
    return bag;
}

// Storage keys are symmetric and have no PKCS#8 form here: the key becomes a GOST 28147 record
// whose DER goes into a secret bag. Domain parameters are optional and only add an S-block.
PKCS12_SAFEBAG* PKCS12_createGostKeyBag(const TCPrivateKey* key)
{
    if (key == nullptr || key->encoded() || key->getSize() <= 0) {
        return nullptr;
    }
    kvo::ossl::Ptr<GOST28147_KEY, GOST28147_KEY_free> gkey(privateKey2GostKey(key, nullptr));
    uint8_t type[2];
    // The key type travels as a two-byte little-endian attribute, so its bytes are the same on
    // every platform: 0x0102 is stored as 02 01.
    kvo::bytes::storeLe16(type, key->getType());
    if (gkey == nullptr || attrsSetBuffer(&gkey->attributes, KVO_NID_velmarStorageKeyType, type, 2) == 0) {
        return nullptr;
    }
    unsigned char* raw = nullptr;
    const int n = i2d_GOST28147_KEY(gkey.get(), &raw);
    if (n <= 0) {
        return nullptr;
    }
    PKCS12_SAFEBAG* bag = PKCS12_buff_pack_safebag(raw, n, KVO_NID_velmarStorageKey, kSecretBag);
    // The DER contains the key itself, so it is wiped on release, whether or not the packing
    // succeeded.
    OPENSSL_clear_free(raw, static_cast<std::size_t>(n));
    return bag;
}

PKCS12_SAFEBAG* PKCS12_sequence_pack_safebag(void* obj, const ASN1_ITEM* item, int secretNid, int bagNid)
{
    unsigned char* raw = nullptr;
    const int n =
        obj != nullptr && item != nullptr ? ASN1_item_i2d(static_cast<ASN1_VALUE*>(obj), &raw, item) : -1;
    if (n <= 0) {
        // The packing's own failure entry.
        return PKCS12_buff_pack_safebag(nullptr, 0, secretNid, bagNid);
    }
    PKCS12_SAFEBAG* bag = PKCS12_buff_pack_safebag(raw, n, secretNid, bagNid);
    // The object may be a secret, so its encoding is wiped whatever it holds.
    OPENSSL_clear_free(raw, static_cast<std::size_t>(n));
    return bag;
}

// Copies at most n bytes of the attribute's first value and returns the count: a 10-byte value
// with n 4 gives 4, with no sign of the cut. A null out returns the same count without copying. A
// missing attribute and an empty value both give 0.
int attrsGetBuffer(const STACK_OF(X509_ATTRIBUTE) * attrs, int nid, void* out, int n)
{
    const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    if (attrs == nullptr || obj == nullptr || n <= 0) {
        return 0;
    }
    const int at = X509at_get_attr_by_OBJ(attrs, obj, -1);
    if (at < 0) {
        return 0;
    }
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(X509at_get_attr(attrs, at), 0);
    // These three types do not keep their value as an ASN1_STRING, so reading the union as one
    // below would be invalid.
    if (value == nullptr || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_NULL ||
        value->type == V_ASN1_OBJECT) {
        return 0;
    }
    const ASN1_STRING* s = value->value.asn1_string;
    const int length = ASN1_STRING_length(s) < n ? ASN1_STRING_length(s) : n;
    if (out != nullptr && length > 0) {
        std::memcpy(out, ASN1_STRING_get0_data(s), static_cast<std::size_t>(length));
    }
    return length > 0 ? length : 0;
}

// Adds the bytes as an OCTET STRING attribute and returns 1, or 0 on failure. A null *attrs is
// allowed and receives a new stack, which then belongs to the caller; null data is accepted only
// with n 0.
int attrsSetBuffer(STACK_OF(X509_ATTRIBUTE) * *attrs, int nid, const void* data, int n)
{
    const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
    if (attrs == nullptr || obj == nullptr || (data == nullptr && n > 0) || n < 0) {
        return 0;
    }
    return X509at_add1_attr_by_OBJ(attrs, obj, V_ASN1_OCTET_STRING, static_cast<const unsigned char*>(data),
                                   n) != nullptr
               ? 1
               : 0;
}

} // extern "C"

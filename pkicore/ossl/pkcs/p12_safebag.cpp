// PKCS#12 safe bags over DER values. The crypto library makes secret bags with OCTET STRING values
// only; the system's secret bags carry a SEQUENCE, so the bag is written by a record of its own
// and read back as the library's safe bag.
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/pkcs/p12_safebag.h>

#include <memory>

#include <openssl/asn1t.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <pkicore/ossl/nids/kvo_objects.h>
#include <platform/secure_zero.h>

namespace {

constexpr int kCertBag = 152;
constexpr int kCrlBag = 153;
constexpr int kSecretBag = 154;
constexpr int kX509Certificate = 158;
constexpr int kX509Crl = 160;
// The error-queue entry of a failed packing.
constexpr int kPackReason = 65;

struct KVO_P12_BAG
{
    ASN1_OBJECT* type;
    ASN1_TYPE* value;
};

struct KVO_P12_SAFEBAG
{
    ASN1_OBJECT* bagId;
    KVO_P12_BAG* bag;
    STACK_OF(X509_ATTRIBUTE) * attrib;
};

} // namespace

// clang-format off
ASN1_SEQUENCE(KVO_P12_BAG) = {
    ASN1_SIMPLE(KVO_P12_BAG, type, ASN1_OBJECT),
    ASN1_EXP(KVO_P12_BAG, value, ASN1_ANY, 0),
} static_ASN1_SEQUENCE_END(KVO_P12_BAG);

ASN1_SEQUENCE(KVO_P12_SAFEBAG) = {
    ASN1_SIMPLE(KVO_P12_SAFEBAG, bagId, ASN1_OBJECT),
    ASN1_EXP(KVO_P12_SAFEBAG, bag, KVO_P12_BAG, 0),
    ASN1_SET_OF_OPT(KVO_P12_SAFEBAG, attrib, X509_ATTRIBUTE),
} static_ASN1_SEQUENCE_END(KVO_P12_SAFEBAG);
// clang-format on

namespace {

PKCS12_SAFEBAG* packFailed()
{
    ERR_raise_data(ERR_LIB_PKCS12, kPackReason, "KvoP12Bag");
    return nullptr;
}

// Wipes the bytes of a value that is a string (a SEQUENCE's DER included): a secret bag's value
// may be a key.
void wipeValue(ASN1_TYPE* value)
{
    if (value == nullptr || value->type == V_ASN1_BOOLEAN || value->type == V_ASN1_NULL ||
        value->type == V_ASN1_OBJECT || value->value.asn1_string == nullptr) {
        return;
    }
    const ASN1_STRING* s = value->value.asn1_string;
    if (ASN1_STRING_length(s) > 0) {
        kvo::platform::secureZero(const_cast<unsigned char*>(ASN1_STRING_get0_data(s)),
                                  static_cast<std::size_t>(ASN1_STRING_length(s)));
    }
}

// Frees the bag record after wiping its value.
struct WipedBagFree
{
    void operator()(KVO_P12_SAFEBAG* bag) const noexcept
    {
        if (bag != nullptr && bag->bag != nullptr) {
            wipeValue(bag->bag->value);
        }
        ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(bag), ASN1_ITEM_rptr(KVO_P12_SAFEBAG));
    }
};

// The value as the bag carries it: the DER itself for a secret bag, else an OCTET STRING of it.
ASN1_TYPE* bagValue(const unsigned char* data, int n, bool secret)
{
    ASN1_TYPE* value = nullptr;
    if (secret) {
        const unsigned char* p = data;
        value = d2i_ASN1_TYPE(nullptr, &p, n);
        if (value != nullptr && (p != data + n || ASN1_TYPE_get(value) != V_ASN1_SEQUENCE)) {
            wipeValue(value);
            ASN1_TYPE_free(value);
            value = nullptr;
        }
        return value;
    }
    ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
    value = os != nullptr ? ASN1_TYPE_new() : nullptr;
    if (value == nullptr || ASN1_OCTET_STRING_set(os, data, n) == 0) {
        ASN1_OCTET_STRING_free(os);
        ASN1_TYPE_free(value);
        return nullptr;
    }
    ASN1_TYPE_set(value, V_ASN1_OCTET_STRING, os);
    return value;
}

} // namespace

extern "C" {

PKCS12_SAFEBAG* PKCS12_buff_pack_safebag(const void* data, int n, int typeNid, int bagNid)
{
    ASN1_OBJECT* bagId = Kvo_OBJ_nid2obj(bagNid);
    ASN1_OBJECT* type = Kvo_OBJ_nid2obj(typeNid);
    if (data == nullptr || n <= 0 || bagId == nullptr || type == nullptr) {
        return packFailed();
    }
    std::unique_ptr<KVO_P12_SAFEBAG, WipedBagFree> bag(
        reinterpret_cast<KVO_P12_SAFEBAG*>(ASN1_item_new(ASN1_ITEM_rptr(KVO_P12_SAFEBAG))));
    if (bag == nullptr) {
        return packFailed();
    }
    ASN1_TYPE* value = bagValue(static_cast<const unsigned char*>(data), n, bagNid == kSecretBag);
    if (value == nullptr) {
        return packFailed();
    }
    ASN1_TYPE_free(bag->bag->value);
    bag->bag->value = value;
    // Registered objects are static: the records may point at them, ASN1_OBJECT_free skips them.
    ASN1_OBJECT_free(bag->bagId);
    bag->bagId = bagId;
    ASN1_OBJECT_free(bag->bag->type);
    bag->bag->type = type;
    unsigned char* der = nullptr;
    const int len =
        ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(bag.get()), &der, ASN1_ITEM_rptr(KVO_P12_SAFEBAG));
    if (len <= 0) {
        return packFailed();
    }
    const unsigned char* p = der;
    PKCS12_SAFEBAG* result = d2i_PKCS12_SAFEBAG(nullptr, &p, len);
    kvo::platform::secureZero(der, static_cast<std::size_t>(len));
    OPENSSL_free(der);
    return result != nullptr ? result : packFailed();
}

int PKCS12_secret_bag_value(const PKCS12_SAFEBAG* bag, int* typeNid, const unsigned char** value, int* length)
{
    if (bag == nullptr || typeNid == nullptr || value == nullptr || length == nullptr ||
        Kvo_OBJ_obj2nid(PKCS12_SAFEBAG_get0_type(bag)) != kSecretBag) {
        return 0;
    }
    // The library holds a secret of a standard certificate or CRL type in another form than ANY:
    // only the system's own secret types are read as ANY.
    const int type = Kvo_OBJ_obj2nid(PKCS12_SAFEBAG_get0_bag_type(bag));
    if (type < 958) {
        return 0;
    }
    const ASN1_TYPE* v = PKCS12_SAFEBAG_get0_bag_obj(bag);
    if (v == nullptr || (v->type != V_ASN1_SEQUENCE && v->type != V_ASN1_OCTET_STRING)) {
        return 0;
    }
    *typeNid = type;
    *value = ASN1_STRING_get0_data(v->value.asn1_string);
    *length = ASN1_STRING_length(v->value.asn1_string);
    return 1;
}

void PKCS12_SAFEBAG_wipe_free(PKCS12_SAFEBAG* bag)
{
    int type = 0;
    const unsigned char* value = nullptr;
    int length = 0;
    if (PKCS12_secret_bag_value(bag, &type, &value, &length) != 0 && length > 0) {
        kvo::platform::secureZero(const_cast<unsigned char*>(value), static_cast<std::size_t>(length));
    }
    PKCS12_SAFEBAG_free(bag);
}

ASN1_STRING* PKCS12_get1_bag_content(const PKCS12_SAFEBAG* bag, int* typeNid)
{
    if (bag == nullptr) {
        return nullptr;
    }
    const int bagNid = Kvo_OBJ_obj2nid(PKCS12_SAFEBAG_get0_type(bag));
    int type = 0;
    if (bagNid == kSecretBag) {
        const unsigned char* value = nullptr;
        int length = 0;
        if (PKCS12_secret_bag_value(bag, &type, &value, &length) == 0) {
            return nullptr;
        }
        if (typeNid != nullptr) {
            *typeNid = type;
        }
        return ASN1_STRING_dup(PKCS12_SAFEBAG_get0_bag_obj(bag)->value.asn1_string);
    }
    if (bagNid != kCertBag && bagNid != kCrlBag) {
        return nullptr;
    }
    type = Kvo_OBJ_obj2nid(PKCS12_SAFEBAG_get0_bag_type(bag));
    if (type != (bagNid == kCertBag ? kX509Certificate : kX509Crl)) {
        return nullptr;
    }
    // The library hands out a certificate or CRL only decoded: the bag is read again by the
    // record that keeps its value as it stands.
    unsigned char* der = nullptr;
    const int n = i2d_PKCS12_SAFEBAG(bag, &der);
    if (n <= 0) {
        return nullptr;
    }
    const unsigned char* p = der;
    std::unique_ptr<KVO_P12_SAFEBAG, kvo::ossl::ItemFree<KVO_P12_SAFEBAG_it>> own(
        reinterpret_cast<KVO_P12_SAFEBAG*>(ASN1_item_d2i(nullptr, &p, n, ASN1_ITEM_rptr(KVO_P12_SAFEBAG))));
    OPENSSL_free(der);
    const ASN1_TYPE* value = own != nullptr ? own->bag->value : nullptr;
    if (value == nullptr || value->type != V_ASN1_OCTET_STRING) {
        return nullptr;
    }
    if (typeNid != nullptr) {
        *typeNid = type;
    }
    return ASN1_STRING_dup(value->value.octet_string);
}

} // extern "C"

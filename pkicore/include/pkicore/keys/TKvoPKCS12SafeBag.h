// One PKCS#12 safe bag as a PKI object: its kind, the value it carries, its local key identifier,
// and the filling of a key container item from it.
#pragma once

#include <openssl/pkcs12.h>

#include <pkicore/objects/TCSBaseBuff.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TKvo509Base.h>

/// A safe bag (object class 12) with its key identifier and the value it carries. Owns the bag
/// and a copy of the value. Not safe for concurrent use.
class PKICORE_API TKvoPKCS12SafeBag : public TKvo509Base
{
public:
    TKvoPKCS12SafeBag();
    /// in der, n: the DER of a safe bag, decoded with d2i.
    TKvoPKCS12SafeBag(const void* der, int n);
    /// in bag: taken over (freed with the object) and parsed.
    explicit TKvoPKCS12SafeBag(PKCS12_SAFEBAG* bag);
    ~TKvoPKCS12SafeBag() override;

    int _do_i2d(unsigned char* out) override;
    /// Frees the held bag, decodes one and parses it; the position after the bag, or in when
    /// nothing decoded.
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    bool empty() override;
    void free() override;
    TCASN1OctetString getKeyID() override;

    PKCS12_SAFEBAG* get() const { return bag_; }
    /// The bag's kind (system number: 150 key, 152 certificate, 153 CRL, 154 secret ...); 0
    /// without a bag.
    int nid() const;
    /// The type of the carried value of a certificate, CRL or secret bag (system number); 0 for
    /// other bags.
    int containedNid() const;
    /// For 150: the bag is a key bag; for any other NID: the carried value is of that type.
    bool isSameType(int nid) const;
    /// The carried value (a certificate's or CRL's DER, a secret's SEQUENCE DER), null when
    /// none; owned by the object.
    const ASN1_STRING* container() const { return value_; }
    /// Takes the carried value and the key identifier: the localKeyID attribute, else (with no
    /// attribute) the certificate's key identifier, the CRL's issuer key identifier or a request
    /// context's key identifier. False for a bag of another kind or without its value.
    bool parseBag();
    /// The localKeyID attribute becomes the key identifier; false when the bag has none.
    bool findBagLocalKeyID();
    /// Fills item, an item of a list of bag NID nid, from the bag. 0xC0800005 for an empty bag or
    /// a certificate, CRL or request bag without its value; 0xC080000D when a key or value does
    /// not decode or a storage key lacks its 2-byte type; 0xC0800011 for another NID; else the
    /// item's own status.
    KvoStatus loadCtxBuff(TCSBaseBuff* item, int nid);

private:
    KvoStatus loadPrivateKey(TCSBaseBuff* item);
    KvoStatus loadStorageKey(TCSBaseBuff* item);
    KvoStatus loadObject(TCSBaseBuff* item);
    /// Wipes and frees the carried value.
    void freeValue();

    PKCS12_SAFEBAG* bag_ = nullptr;
    TCASN1OctetString keyID_;
    ASN1_STRING* value_ = nullptr;
};

// Owning lists of certificates: look-ups by key identifier, subject and issuer, the issuer of a
// certificate, and the borrowed OpenSSL stack kept in step with the list.
#pragma once

#include <baselib/TCCollection.h>
#include <baselib/TCString.h>
#include <pkicore/export.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <openssl/types.h>

struct stack_st_X509;
class TCXCertsChain;
class TKvoPkcs7;

/// An owning list of certificates (room for 16, growing by 32): removing, clearing or destroying
/// the list deletes its certificates. The optional OpenSSL stack holds borrowed X509 pointers of
/// the listed certificates and never owns them. Lookups return null when nothing matches; nothing
/// throws but out of memory. Not safe for concurrent use.
class PKICORE_API TKvo509List : public TCCollection<TKvo509>
{
public:
    TKvo509List();
    TKvo509List(const TKvo509List&) = delete;
    TKvo509List& operator=(const TKvo509List&) = delete;
    ~TKvo509List() override;

    /// Takes the certificate's X509 off the stack, then deletes it as the collection does.
    void freeItem(void* item) override;
    /// A new empty certificate.
    void* newItem() override;

    /// Adds c unless containsCert(c) finds a certificate, whose index is then returned. With copy
    /// a new certificate assigned from c is added (the caller keeps c); without, the list takes c
    /// when it adds it. A refused c stays the caller's (at(result) is then not c), to keep or
    /// delete. in c: not null. Returns the index, -1 for a null c.
    virtual int addCert(TKvo509* c, bool copy);
    /// Deletes every certificate and empties the stack.
    virtual void clean();

    /// A certificate over x (duplicated first with copy), added as addCert(obj, false): without
    /// copy the list takes x, and frees it when the certificate is refused. Returns the index.
    int addCert(X509* x, bool copy);
    /// The certificate with c's subject key identifier when c has one, else the first with c's
    /// subject name; null when none.
    TKvo509* containsCert(TKvo509* c);
    TKvo509* find(ASN1_OCTET_STRING* keyID) { return byKeyID(keyID); }
    /// The first certificate whose subject key identifier equals keyID; null for null keyID.
    TKvo509* byKeyID(const ASN1_OCTET_STRING* keyID);
    /// The first certificate whose getKeyIDStr() equals text.
    TKvo509* byKeyIDStr(const TCString& text);
    /// The first certificate whose subject equals name.
    TKvo509* bySubject(const X509_NAME* name);
    /// The first certificate at index from or later whose subject equals name.
    TKvo509* byIssuer(const X509_NAME* name, int from);
    /// The issuer of c in this list: c itself when self-issued, else the certificate whose subject
    /// key identifier is c's authority key identifier, else the first whose subject is c's issuer
    /// name; null when none.
    TKvo509* findSigner(TKvo509* c);
    /// From chain's first certificate upwards, appends copies of the issuers found in this list
    /// until one is missing or self-issued (a self-issued root is not added) or was met already
    /// (a cycle). Returns the chain's count.
    int fillChain(TCXCertsChain& chain);

    /// clean(), then a certificate over a duplicate of each X509 of sk in order. Returns the count.
    int fromStack(stack_st_X509* sk);
    /// Pushes a new duplicate of each certificate's X509 onto sk (the caller owns them). Returns
    /// sk's count.
    int toStack(stack_st_X509* sk) const;
    /// The stack (certsStack()) holding each certificate's X509 in list order; refilled when it
    /// does not. Owned by the list.
    stack_st_X509* getStack();
    /// The stack, made empty on first use. Owned by the list.
    stack_st_X509* certsStack();
    /// Takes c's X509 off the stack when there is one.
    void sk_remove(TKvo509* c);

    /// Adds a copy of each certificate to p7 in list order; false for an empty list.
    bool toPKCS7(TKvoPkcs7& p7);
    /// clean(), then takes a new certificate for each of p7's in order (refused duplicates are
    /// freed); true when the list is then not empty.
    bool fromPKCS7(TKvoPkcs7& p7);
    /// Writes the list as a PKCS#7 bundle (PEM or DER); false for an empty list, which writes nothing.
    bool writeP7(const TCString& path, bool pem);
    /// Reads a PKCS#7 bundle and takes its certificates; false when the file cannot be read.
    bool readP7(const TCString& path);
    /// The DER of the list as a PKCS#7 bundle in a buffer the caller frees with OPENSSL_free; null
    /// for an empty list. out size: its length.
    unsigned char* toBin(unsigned int& size);
    /// Replaces the list by the certificates of the bundle in der. 0, or 0xC080000D when der holds
    /// no bundle with at least one certificate (the list is then left as it was).
    int fromBin(unsigned char* der, unsigned int len);

private:
    stack_st_X509* stack_ = nullptr;
};

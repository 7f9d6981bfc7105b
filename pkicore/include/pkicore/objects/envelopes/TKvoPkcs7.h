// PKCS#7 structure as a PKI object of class 5: certificate bundles for lists and chains, data
// contents, and files enciphered for one certificate's owner.
#pragma once

#include <openssl/pkcs7.h>

#include <pkicore/objects/x509/TKvo509Base.h>

/// One PKCS#7 structure (owned, may be null). Not safe for concurrent use.
class PKICORE_API TKvoPkcs7 : public TKvo509Base
{
public:
    /// A new empty signedData structure (an empty bundle).
    TKvoPkcs7();
    /// No structure, then read(fileName).
    explicit TKvoPkcs7(const TCString fileName);
    TKvoPkcs7(const TKvoPkcs7&) = delete;
    TKvoPkcs7& operator=(const TKvoPkcs7&) = delete;
    ~TKvoPkcs7() override;

    int _do_i2d(unsigned char* out) override;
    /// Frees first; the position after the decoded bytes, or in when nothing decoded.
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    /// Frees, then reads DER and, when that fails, PEM "PKCS7" from the start of the file.
    bool read(const TCString& fileName) override;
    /// Writes PEM or DER through a temporary file put in place of the target when complete.
    /// False without a structure or when the file cannot be written (an existing file stays).
    bool write(const TCString& fileName, bool pem) override;
    void free() override;

    /// The structure, or a copy the caller frees when dup.
    PKCS7* get(bool dup) const;
    /// Takes p7 over (free first).
    void set(PKCS7* p7);
    /// The content type's number; 0 without a structure.
    int getType() const;

    /// The certificates of a signedData or signedAndEnvelopedData structure (owned by it), or null.
    STACK_OF(X509) * getCertStack() const;
    /// Their count; -1 without a stack.
    int numCert() const;
    /// A new certificate object over a copy of the i-th certificate (the caller owns it), or null.
    TKvo509* getCert(int i) const;
    /// Adds the certificate: a copy when copy is set, otherwise the structure shares the object's
    /// certificate. 1 when added, 0 without a structure or certificate. Duplicates are kept.
    int addCert(TKvo509* cert, bool copy);

    /// Makes a data content inside the signedData structure holding the len bytes; 1, or 0 when
    /// the structure is not signedData or the content cannot be made.
    int setData(const void* data, int len);
    /// The content octets by type (owned by the structure), or null.
    ASN1_OCTET_STRING* getOctetString() const;
    /// The octets of one content: a data content's, or an OCTET STRING in a content of another
    /// type than the PKCS#7 ones; else null.
    static ASN1_OCTET_STRING* getOctetString(PKCS7* content);
    /// The content's type is not one of the PKCS#7 types.
    static bool isOther(const PKCS7* content);
    /// Copies the content into buf. in/out len: the room of buf, then the content length; a null
    /// buf with len 0 only asks for the length. 0, 0xC0800011 without content octets, 0xC0800006
    /// when the room is smaller than the content (a buffer with len 0 included): nothing is
    /// written and len is kept.
    int getData(void* buf, int& len) const;

    /// Replaces the structure with the file's bytes enciphered for the one recipient cert
    /// (triple-DES in CBC mode, binary). Nothing happens for a null cert or an unreadable file;
    /// the structure is null when enciphering fails.
    void encryptFile(TKvo509* cert, TCString fileName);

private:
    PKCS7* p7_ = nullptr;
};

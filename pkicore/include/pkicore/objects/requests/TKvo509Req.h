// PKCS#10 certificate request, a PKI object of class 3: built for a key container's keys, read and
// written as files, shown as HTML and matched against the certificate issued for it.
#pragma once

#include <openssl/types.h>

#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/objects/x509/x509v3ext.h>

class TCIdentifier;
class TCXExtList;

/// A certificate request. The request, the key-agreement public key carried in its ENCODE_key
/// extension and the extension list are owned; the extension list is the working copy filled
/// from the request's extension-request attribute on first use. Not safe for concurrent use.
class PKICORE_API TKvo509Req : public TKvo509Base
{
public:
    /// An empty request (version and contents unset).
    TKvo509Req();
    /// Decodes the len DER bytes; an empty object when they do not decode.
    TKvo509Req(void* der, unsigned len);
    /// Holds a copy of req (the caller keeps its own).
    explicit TKvo509Req(X509_REQ* req);
    /// Reads the file (DER, then PEM "CERTIFICATE REQUEST"); an empty object when that fails.
    explicit TKvo509Req(const TCString fileName);
    TKvo509Req(const TKvo509Req& other);
    TKvo509Req& operator=(const TKvo509Req& other);
    ~TKvo509Req() override;

    int _do_i2d(unsigned char* out) override;
    /// Frees first; the position after the decoded bytes, or null when nothing decoded.
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    /// Frees the object, then reads DER and, when that fails, PEM from the start of the file.
    bool read(const TCString& fileName) override;
    /// Writes PEM or DER through a temporary file put in place of the target when complete.
    /// False for an empty name, an object without a request or a failed write; an existing file
    /// is then left as it was.
    bool write(const TCString& fileName, bool pem) override;

    void init(int classNumber) override;
    /// True when there is no request or its public key has no bits.
    bool empty() override;
    /// Empties the extension list, frees the request and the key-agreement key.
    void free() override;
    /// free, the base's clean, then a new empty request.
    void clean() override;

    /// Takes req over (free first). get: the request, or a copy the caller frees when dup.
    void set(X509_REQ* req);
    X509_REQ* get(bool dup) const;
    /// A new object over a copy of the request; the caller owns it.
    TKvo509Base* duplicate() override;

    // ---- building (0 or a status code) ----

    /// A request for the owner of cert, signed with the active signing key of cert's container
    /// context. excludedExts: ';'-separated short names of extensions to leave out; extraExts:
    /// templates merged in. 0xC0800005 without a context, 0xC0800019 without the key, 0xC0800020
    /// when signing fails.
    int fromExistX509(TKvo509* cert, const TCString& excludedExts, const TCXExtList* extraExts);
    /// A request for the context's next key (the key-agreement key with flag 0x2), with the
    /// subjectKeyIdentifier keyId when not empty. Flag 0x1 activates the next keys afterwards,
    /// otherwise the request is added to the container. exts: the extensions (the request's own
    /// list when null).
    int createFromCSP(TKvo509Csp* csp, TCIdentifier& keyId, const TKvo509Name& subject, TX509v3ExtList* exts,
                      unsigned flags);
    /// Has the context generate its next keys and builds the request for them, carrying the next
    /// key-agreement public key when there is one. activate: put the keys into service, else add
    /// the request to the container. The key generation's or activation's status, else 0.
    int generate(TKvo509Csp* csp, const TKvo509Name& subject, TX509v3ExtList* exts, bool activate);

    // ---- contents ----

    /// The cached subject, filled from the request when it has no entries.
    TKvo509Name* getSubject() const override;
    /// A copy of the subject: a request names its own owner as issuer.
    TKvo509Name getIssuer() const override;
    TX509v3ExtList* extensions();
    TX509v3ExtList* getExtList() override;
    /// The subjectKeyIdentifier, else the GOST 34.311 hash of the public key; empty without a
    /// request.
    TCASN1OctetString getKeyID() override;
    TCASN1OctetString getIssuerKeyID() override;
    /// velmarUID, else the subject serialNumber read as hexadecimal, else the base's identifier.
    TCASN1OctetString getUserID() override;
    /// The request's own public-key structure (not a copy), or null.
    X509_PUBKEY* getX509_PUBKEY() override;
    /// The key holder, filled from the request on first use.
    TVmEvpKey* getPubKey() override;
    /// The key-agreement public key of the ENCODE_key extension (owned by the object), or null.
    X509_PUBKEY* getDHPubKey();
    int algID_nid() override;
    /// Long name of the signature algorithm.
    TCString getSigAlg() const;
    TCStringList getEmails() override;
    TCString getEmail(int i) override;
    void setupProfileIDStr() override;
    /// Appends the extension list's HTML.
    void printV3ext(TCString& html);
    /// Appends a subject serialNumber (IA5String text) and has the request encoded again.
    void assignNewSubjectSerial(const char* text);
    /// Marks the request info modified: its cached encoding is dropped at the next encode.
    void setModified();
    /// Removes the temporary-certificate purpose from the working extension list.
    void delTemporary();

    /// Stores the lock password; nothing is added to the request yet.
    void assignChallengePassword(const char* text);
    /// The first challengePassword attribute's text (UTF8String, NumericString or
    /// PrintableString); empty for any other type or without one.
    TCString getChallengePassword() const;
    /// Adds a challengePassword attribute (UTF8String) when the lock password is not empty and
    /// the request has none yet (a request carries at most one).
    void addChallengePasswordAttr();
    /// The lock password, filled from the challenge password when empty.
    TCString* getLockPassword() override;

    /// 64 uppercase hexadecimal digits of the GOST 34.311 hash of the request's DER, under the
    /// S-block of its DSTU 4145 key's parameters; empty for other keys or on failure.
    TCString getHeshStr();

    /// 0 when the request's signature checks with key (its own public key for null), else
    /// 0xC0800021.
    int verify(TVmEvpKey* key) override;
    /// Checks the request's own signature; the certificate is not used.
    int x509verify(TKvo509* cert) override;

    // ---- certificates ----

    /// Fills cert from the request: subject, extensions, user serial, serial, public key, lock
    /// password and pattern. False without a request or public key.
    bool toX509(TKvo509& cert);
    /// Same subject and same public-key bits; false when either is empty.
    bool isOwnCertificate(TKvo509* cert);
    /// Same key ID, else (DSTU 4145 keys) same public key; keyId receives the certificate's key
    /// ID when the keys are compared.
    bool isTheSameKey(TKvo509& cert, TCASN1OctetString& keyId);

    TCString& getView(TCString& html, bool fullPage) override;

private:
    /// Steps shared by the builders: version, key (taken over and freed here), subject,
    /// extensions, challenge password, signature. 0, 0xC0800019 or 0xC0800020.
    int build(EVP_PKEY* key, const TKvo509Name& subject, TX509v3ExtList& exts);
    // The new key's line, journalled by the container the key went into.
    void journalNewKey(TKvo509Csp& csp);

    X509_REQ* req_ = nullptr;
    X509_PUBKEY* dhKey_ = nullptr;
    TX509v3ExtList exts_;
    bool extsLoaded_ = false;
};

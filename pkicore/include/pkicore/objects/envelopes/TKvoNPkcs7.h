// The signed envelope as a PKI object of class 7: the envelope, the certificates that belong to
// it (attached ones and those found for its signers), signing through a key-container context,
// verification signer by signer with the signers' rights, and the tag data that carries a
// numeric code, a rejection record or a message header.
#pragma once

#include <cstdint>

#include <pkicore/objects/requests/TCRejectReqPars.h>
#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/objects/x509/TKvo509List.h>

struct r_pkcs7_st;
struct r_pkcs7_signer_info_st;
class TCXCertsChain;

/// The first four bytes (little-endian) of a message header in the tag data.
constexpr std::uint32_t kvoMessageMagic = 0x4B766F4Du;
/// Length of a message header in the tag data.
constexpr int kvoMessageHeaderSize = 8;

/// Finds the certificate of a signer the envelope does not carry. cert: an empty certificate to
/// fill; keyID: the signer's subject key identifier. A status at or above 0xC0000000 stops the
/// search and is returned; otherwise cert is kept when it holds a certificate.
using TKvoNPkcs7Lookup = int (*)(TKvo509* cert, void* user, const TCASN1OctetString& keyID);

/// One signed envelope (owned, null after free) and the cache of its certificate objects. Not
/// safe for concurrent use.
class PKICORE_API TKvoNPkcs7 : public TKvo509Base
{
public:
    /// A new envelope without a content type (empty).
    TKvoNPkcs7();
    /// Holds a copy of p7 (none for null).
    explicit TKvoNPkcs7(r_pkcs7_st* p7);
    /// Holds a copy of the other object's envelope.
    TKvoNPkcs7(const TKvoNPkcs7& other);
    TKvoNPkcs7& operator=(const TKvoNPkcs7&) = delete;
    /// read(fileName).
    explicit TKvoNPkcs7(const TCString fileName);
    ~TKvoNPkcs7() override;

    int _do_i2d(unsigned char* out) override;
    /// Decodes a new envelope and hands it to set() (so a subclass reloads); the position after
    /// it. Input that does not decode leaves the object as it was and gives null.
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    /// free, then DER from the file and, when that fails, PEM "NSPKCS7"; true when an envelope
    /// was read.
    bool read(const TCString& fileName) override;
    /// PEM or DER through a temporary file put in place of the target when complete. False
    /// without an envelope, when it does not encode (journalled as 0xC080000C) or when the file
    /// cannot be written; nothing is left behind then.
    bool write(const TCString& fileName, bool pem) override;
    void init(int classNumber) override;
    /// True unless the envelope is signedData and holds data bytes.
    bool empty() override;
    /// Empties the issuer list and frees the envelope.
    void free() override;
    /// free, then init with the object's own class.
    void clean() override;
    /// lastIssuer().
    TKvo509* getIssuerCrt() const override;
    /// The i-th certificate of issuers(); the base's answer while the list is empty; null out of
    /// range.
    TKvo509* getIssuerCrtNum(int i) const override;
    int getIssuersCount() const override;
    /// Rights check, then the signature of the signer with cert's key identifier: 0, 0xC0800007
    /// without an envelope, 0xC0800023 without the right, 0xC0800005 without such a signer,
    /// 0xC0800021 for a bad signature.
    int x509verify(TKvo509* cert) override;
    /// Signs with the private key of cert's context that belongs to cert, after the rights check:
    /// 0, 0xC0800007, 0xC0800005 (no certificate), 0xC0800023, 0xC0800020 (the envelope is left
    /// as it was).
    int x509Sign(TKvo509* cert) override;
    /// The key ID of lastIssuer(), else the last signer's key identifier.
    TCASN1OctetString getIssuerKeyID() override;

    // ---- operations the kinds of envelope refine (slot order fixed) ----

    /// Whether cert may certify this object; true for a plain envelope.
    virtual bool x509verifyRightsInt(TKvo509* cert);
    /// Frees the held envelope and holds a copy of p7 (none for null).
    virtual void set(r_pkcs7_st* p7);
    /// x509verifyRightsInt; when false, journals 0xC0800023 and returns false.
    virtual bool x509verifyRights(TKvo509* cert);
    /// Whether cert is the owner's own certificate; false for a plain envelope.
    virtual bool isSelfRequest(TKvo509* cert);
    /// Whether cert is the certificate issued for this request; false for a plain envelope.
    virtual bool isSameRequest(TKvo509* cert);

    /// The envelope (owned by the object), or with dup a copy the caller frees.
    r_pkcs7_st* get(bool dup) const;

    // ---- signers ----

    /// Number of signers; 0 without a signedData envelope.
    int numOfSign() const;
    /// A copy of the i-th signer's key identifier; empty out of range.
    TCASN1OctetString getSignerKeyID(int i) const;
    /// The same as hexadecimal text.
    TCString getSignerKeyIDStr(int i) const;
    /// The first signer whose key identifier is cert's subject key identifier (owned by the
    /// envelope), or null.
    r_pkcs7_signer_info_st* findSignByCertificate(TKvo509* cert) const;
    /// The certificate of issuers() with the i-th signer's key identifier, or null.
    TKvo509* findIssuerBySignNumber(int i);
    /// Appends each signer's key identifier as uppercase hexadecimal text; with withStart, then
    /// rebuilds the issuer list from the attached certificates and appends the issuer key ID text
    /// of each start certificate. 0, or 0xC0800005 for a missing signer.
    int initIssuerIDList(TCStringList& ids, bool withStart);
    /// Appends the section of the certificates of issuers() (owner and key ID) to html.
    TCString& getSignersView(TCString& html, bool fullPage);

    // ---- certificates ----

    /// Attached certificates: count (0 without), whether there are any, the stack (owned by the
    /// envelope, may be null).
    int numCert() const;
    bool haseChain() const { return numCert() > 0; }
    stack_st_X509* getCertStack() const;
    /// A new certificate object over a copy of the i-th attached certificate (the caller owns
    /// it), or null.
    TKvo509* getCert(int i) const;
    /// Attaches cert's certificate, a copy when copy is set (the envelope otherwise takes it). A
    /// refused duplicate (same serial and subject) is freed when it was a copy. Nothing happens
    /// without an envelope or certificate.
    void addCert(TKvo509* cert, bool copy);
    /// Attaches a copy of each certificate of the chain; returns numCert().
    int assignCertChain(const TCXCertsChain& chain);
    /// Adds a new certificate object for each attached certificate to the chain; returns the
    /// chain's count.
    int loadCertChain(TCXCertsChain& chain);
    /// Does nothing: the attached certificates belong to the envelope.
    void freeChain() {}

    /// The issuer list, filled with initCertList(null, null) while it is empty.
    TKvo509List& issuers() const;
    /// Rebuilds the issuer list from the attached certificates (those before the first start
    /// certificate are marked temporary), then asks lookup for each signer's certificate that is
    /// missing. 0, 0xC0800005 for a missing signer, or a failing lookup's status; otherwise the
    /// last lookup's status.
    int initCertList(TKvoNPkcs7Lookup lookup, void* user);
    /// The last certificate of issuers(), else the base's issuer certificate.
    TKvo509* lastIssuer() const;
    /// Attaches a copy of each start certificate of the issuer list as it stands (taking its lock
    /// password when it has one); returns how many were found.
    int attachStartCerts();
    /// Removes from the issuer list every certificate without a signer; returns the number left.
    int detachServiceCertificates();
    /// Bits over issuers(): 0x4 a request signer that is no RA, 0x2 an RA request signer, 0x1 the
    /// owner's own certificate that cannot sign requests.
    unsigned getConfirmInfo();
    /// The first RA certificate of issuers(), or null.
    TKvo509* isRAConfirmed();

    // ---- signing and verifying ----

    /// Signs with the active default signature key of cert's context, checking rights only when
    /// checkRights is set. Codes as x509Sign.
    int x509SignInt(TKvo509* cert, bool checkRights);
    /// Verifies every signer in order with its certificate from issuers(); out index: how many
    /// verified. 0xC0800021 without signers, 0xC0800005 for a missing signer, 0xC080002A for a
    /// signer without a certificate, else the last verification's status.
    int verifyAll(int& index);
    /// 0xC080002A.
    int verifyLast();

    // ---- tag data ----

    /// Stores len bytes as the tag; false when the envelope has no data contents.
    bool setTagData(const void* data, int len);
    /// in/out len: the room of buf, then the tag length. True only when the tag was copied (with
    /// a null buf, when the room sufficed); false without a tag or when the room is too small.
    bool getTagData(void* buf, int& len) const;
    /// The tag becomes the code's low 32 bits, little-endian.
    bool setCode(long code);
    /// code = 0, then a 4-byte tag's code, or a rejection record's status, each as the unsigned
    /// 32-bit value (0xC0900019 is 3230662681 either way); true when one of the two was read.
    bool getCode(long& code) const;
    /// The tag becomes the rejection record (status 0xC0900019). False for a text longer than 256
    /// characters or without data contents.
    bool setRejectInfo(const char* text, unsigned short code);
    /// Reads the tag as a rejection record: 6 to 262 bytes and no message header; false
    /// otherwise (pars unchanged).
    bool getRejectPars(TCRejectReqPars& pars) const;
    /// True when a rejection record of status 0xC0900019 is present; text (may be null) then
    /// receives getRejectDescription().
    bool isRejected(TCString* text) const;
    /// The rejection's description; empty without a record.
    TCString getRejectDescription() const;
    /// "владелец: \"<common name>\"".
    TCString getDescription() const;

    /// The data bytes (the embedded element's DER, owned by the envelope) and their length; null
    /// (len 0) when there are none.
    const unsigned char* getData(unsigned& len) const;

protected:
    /// Identifiers that name the same owner: equal and not empty, so two objects that both lack
    /// an identifier never match.
    static bool sameIdentifier(const TCASN1OctetString& a, const TCASN1OctetString& b);

    r_pkcs7_st* p7_ = nullptr;
    mutable TKvo509List issuers_;

private:
    /// The checks a signing or verifying call starts with: an envelope, a certificate and, when
    /// asked, the certificate's rights over the envelope. 0, or the call's status.
    int checkSigner(TKvo509* cert, bool checkRights);
};

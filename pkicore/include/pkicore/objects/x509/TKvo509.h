// X.509 certificate, a PKI object of class 2: owner and issuer, identifiers, keys, extensions,
// validity, rights, status, issuing and self-issuing, signature checks and the HTML view.
#pragma once

#include <cstdint>

#include <openssl/types.h>

#include <baselib/TCFlags.h>
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/x509/TKvo509Base.h>
#include <pkicore/objects/x509/x509v3ext.h>

class TKvoCrl;
class TKvo509Req;

/// Object states of a certificate.
enum TKvoCertState : long {
    kvoCsNotYetValid = 0x2001,
    kvoCsActive = 0x2002,
    kvoCsHeld = 0x2004,
    kvoCsRevoked = 0x2005,
    kvoCsExpired = 0x2006,
    kvoCsStart = 0x2008,
    kvoCsHeldBit = 0x100,
};

/// One X.509 certificate over an owned X509. Constructors never fail: input that does not decode
/// leaves an object without a certificate (empty()). Derived values (flags, status, extension
/// list, revocation state, key-agreement key, subject serial) are caches dropped whenever the
/// certificate is replaced. After every change of the certificate its to-be-signed part is
/// encoded again, so what is written is what was changed. Not safe for concurrent use.
class PKICORE_API TKvo509 : public TKvo509Base
{
public:
    /// An object holding a new, empty certificate of version 3.
    TKvo509();
    /// Takes x (may be null) without copying.
    explicit TKvo509(X509* x);
    /// Decodes len DER bytes at der.
    TKvo509(const void* der, int len);
    /// Reads the file (DER or PEM; a code page 1251 path).
    explicit TKvo509(const TCString& fileName);
    /// fromRequest(req).
    explicit TKvo509(TKvo509Req* req);
    /// A duplicate of the other's certificate with its revocation state, status, lock password
    /// and context.
    TKvo509(const TKvo509& other);
    /// The same, and also the flag word.
    TKvo509& operator=(const TKvo509& other);
    ~TKvo509() override;

    // ---- encoding and files ------------------------------------------------------------------
    int _do_i2d(unsigned char* out) override;
    /// Frees the held certificate and decodes; the position after the decoded bytes, or null when
    /// nothing was decoded (the object then holds no certificate).
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    /// DER, else PEM ("CERTIFICATE"); true when a certificate was read. A failed read leaves the
    /// object as it was.
    bool read(const TCString& fileName) override;
    /// PEM when pem, else DER. The file is replaced whole: an object without a certificate, or one
    /// that does not encode, writes nothing, leaves an existing file as it was and gives false
    /// (an encoding failure is journalled with 0xC080000C).
    bool write(const TCString& fileName, bool pem) override;

    // ---- object base -------------------------------------------------------------------------
    void init(int classNumber) override;
    /// True without a certificate or when its public-key bits are empty.
    bool empty() override;
    /// Frees the certificate and the key-agreement key; drops the caches.
    void free() override;
    /// free(), then a new empty certificate of version 3.
    void clean() override;
    TCString& getView(TCString& html, bool fullPage) override;
    TKvo509Name* getSubject() const override;
    TKvo509Name getIssuer() const override;
    /// Checks the authority of issuer and that it issued this certificate, then the signature:
    /// 0, 0xC0800005 (null issuer), 0xC0800019, 0xC0800021 or 0xC0800023.
    int x509verify(TKvo509* issuer) override;
    /// Signs with the context's signing key and the key type's default digest: 0, 0xC0800005
    /// (no certificate or context), 0xC0800019 (the context has no key) or 0xC0800020.
    int sign(TKvo509Csp* csp) override;
    /// 0 when key verifies the signature; 0xC0800019 for a null or empty holder, else 0xC0800021.
    int verify(TVmEvpKey* key) override;
    /// A new object over a duplicate of the certificate, owned by the caller; null without one.
    TKvo509Base* duplicate() override;
    /// The subject key identifier, else the octets of the serial number.
    TCASN1OctetString getKeyID() override;
    /// subjectUniqueID, else the own user-identifier extension, else the base's user ID.
    TCASN1OctetString getUserID() override;
    /// The authority key identifier, else empty.
    TCASN1OctetString getIssuerKeyID() override;
    TCASN1Integer getSerial() override;
    void setupProfileIDStr() override;
    TCString getEmail(int i) override;
    TCStringList getEmails() override;
    TX509v3ExtList* getExtList() override;
    unsigned getFlags() override;
    /// 0x2001 not yet valid, 0x2002 valid, 0x2006 expired.
    long getDefStatus() override;
    /// The base's key holder, filled from the certificate's key when empty.
    TVmEvpKey* getPubKey() override;
    X509_PUBKEY* getX509_PUBKEY() override;
    bool isSelfIssued() override;
    int algID_nid() override;
    /// Replaces the serial number with a copy of serial.
    virtual void setSerial(const TCASN1Integer& serial);

    // ---- the held certificate ----------------------------------------------------------------
    /// Takes x (may be null) in place of the held certificate; drops every cache.
    void setCert(X509* x);
    /// Frees the held certificate, then fills a new one from the request (TKvo509Req::toX509):
    /// subject, extensions, user serial, serial, public key, lock password; the request becomes
    /// the pattern. True on success.
    bool fromRequest(TKvo509Req* req);
    /// The held certificate, or a new duplicate the caller frees when dup.
    X509* get(bool dup) const;
    X509* getCert() const { return cert_; }
    bool isCached() const { return false; }
    /// Drops the derived values (and the base's).
    void cleanCache();

    // ---- names, serials and identifiers ------------------------------------------------------
    /// Replace the subject or issuer name with a copy of name.
    void setSubject(const TKvo509Name& name);
    void setIssuer(const TKvo509Name& name);
    /// The certificate's own serial number (owned by it); null without a certificate.
    ASN1_INTEGER* serialNumber() const;
    /// The subject key identifier (owned by the certificate), or null.
    const ASN1_OCTET_STRING* getSubjectKeyID() const;
    /// The key identifier of the authority key identifier (owned by the certificate), or null.
    const ASN1_OCTET_STRING* getIssuerSubjectKeyID() const;
    /// Sets the own user-identifier extension to the hexadecimal text of id (replacing one).
    void setUserSerial(const TCASN1OctetString& id);
    /// Writes the user identifier into the own extension when the certificate carries none
    /// (subjectUniqueID or extension), and a subject serialNumber (IA5String) of its hexadecimal
    /// text when the subject has none. True.
    bool setupUserSerial();
    /// The subject's serialNumber text.
    TCString getSubjectSerial();
    /// Long name of the signature algorithm.
    TCString getSigAlg() const;
    /// The digest named by the signature algorithm, or null.
    const EVP_MD* getDigest() const;
    /// True when issuer and serial number differ from the other's.
    bool cmpIssuerAndSerial(TKvo509* other) const;

    // ---- keys --------------------------------------------------------------------------------
    /// Sets the certificate's public key from the holder's key; true on success.
    bool setPubKey(TVmEvpKey* key);
    /// The key-agreement public key of the ENCODE_key extension (owned by this object), or null.
    X509_PUBKEY* getDHPubKey();
    /// The key-agreement public key's bytes into buf. len in/out: room, then the length (the
    /// needed length when the room is too small, with false). False without the extension.
    bool getDHPubKey(void* buf, unsigned& len);
    /// Appends pars as the key-agreement parameters extension (not critical) to a certificate that
    /// has extensions already.
    void setKAExtPars(X509_ALGOR* pars);

    // ---- extensions --------------------------------------------------------------------------
    TX509v3ExtList* extensions() { return getExtList(); }
    /// Appends the extension list's HTML; returns html.
    TCString& printV3ext(TCString& html);
    /// Appends ext (nothing for an invalid one); with replace the first of its kind goes first.
    void addV3ext(const x509v3ext& ext, bool replace);
    /// Adds the purpose nid to the extended key usage (made when absent).
    void addEKUFlag(int nid);
    /// Adds, or removes, the tempCertificate purpose.
    void setTemporary();
    void delTemporary();
    /// For a certificate this one issues: an authorityKeyIdentifier ("keyid:always") and an
    /// issuerAltName ("issuer:copy"); empty when this certificate has no subject key identifier.
    x509v3ext thisAuthKeyIdent();
    x509v3ext thisIssAltName();
    /// Appends the CRL distribution points (getCDPList); returns the list's count.
    int getCDP(TCStringList& list, const TCFlags<unsigned>& flags);

    // ---- validity ----------------------------------------------------------------------------
    TCASN1Time getNotBefore() const;
    TCASN1Time getNotAfter() const;
    long getNotBefore_time(bool local) const;
    long getNotAfter_time(bool local) const;
    /// Install the time as a UTCTime, or as its GeneralizedTime outside 1950 to 2049.
    void setNotBefore(const TCASN1Time& t);
    void setNotAfter(const TCASN1Time& t);
    /// Against now: 1 not yet valid, -1 expired, 0 valid.
    int checkDate() const;
    /// The key-change warning period of the certificate's profile in days (14 by default).
    int getChangeWarnDays();
    /// True when the start of today is later than notAfter less days (-1: the profile's period).
    bool isExpired(int days);
    /// isExpired, journalling the warning (0xC080001F for days 0, else 0x80800002) when true.
    bool isExpired_l(int days);
    /// Clamps the validity into the issuer's: 1 notAfter clamped, 2 notBefore clamped, 0 neither,
    /// -1 for a null issuer. Each clamp is journalled (0x40800020).
    int resetTimes(TKvo509* issuer);

    // ---- rights and tests --------------------------------------------------------------------
    /// OpenSSL's key-usage and extended-key-usage words; 0 without a certificate.
    unsigned getOSSLKeyUsage();
    unsigned getOSSLExtKeyUsage();
    bool isCA();
    bool canSign(bool strict);
    bool isSelfSigned();
    bool isRootCA();
    bool isStart();
    /// isStart, journalling the warning 0x80800001 when true.
    bool isStart_l();
    bool issueStartCerts();
    bool isRA();
    bool canSignRequests();
    bool canSignRevRequests();
    bool isActiveEncodeKey();
    /// Same issuer key identifier, or the same CA code in the issuers' serialNumber attributes.
    bool issuedBySameCA(TKvo509* other);

    // ---- status and revocation ---------------------------------------------------------------
    /// The default status, refined for start and revoked certificates; stored as the status word.
    long getStatus();
    long getDBStatus();
    TCString getStatusText(bool lower);
    bool isRevoked() const { return revReason_ != -1; }
    int getRevokedReason() const { return revReason_; }
    /// Sets the revocation state: reasons 0 and above other than 8 are kept with date (today when
    /// 0); a negative reason or 8 clears it; the current reason changes nothing.
    void setRevoked(int reason, long date);
    TCASN1Time getRevokedDate() const;
    /// The CRL this certificate issued (not owned), or null.
    TKvoCrl* getIssuedCrl() const { return issuedCrl_; }
    /// Links the CRL this certificate issued: a CRL given takes this certificate as its issuer
    /// certificate, a CRL linked before loses it, and a certificate that linked the given CRL
    /// before lets go of it. Null only drops the link. The link is dropped on both sides wherever
    /// either side lets go: the CRL is destroyed, or this certificate is destroyed, takes new
    /// content (clean, setCert, read, d2i, assignment) or links another CRL.
    void setIssuedCrl(TKvoCrl* crl);
    /// The certificate's revoked entry: revocation date, serial, reason (when revoked), subject
    /// key identifier and common name; a CA's basicConstraints is copied in as critical.
    TKvo509Rev getRev();
    /// A revoked entry for this certificate with the given reason and times (TKvo509Rev's
    /// constructor), with a CA's basicConstraints copied in as critical.
    TKvo509Rev makeRev(int reason, long date, long invalidityDate);

    // ---- producing ---------------------------------------------------------------------------
    /// Issues subject for now plus the day counts.
    KvoStatus produseCertificate(TKvo509* subject, int notBeforeDays, int notAfterDays);
    /// Issues subject (prepared with name, key and extensions) with this certificate's authority
    /// and context: 0, 0xC0800005, 0xC0800023 (refused, journalled) or the signing status.
    KvoStatus produseCertificateTM(TKvo509* subject, const TCASN1Time& notBefore, const TCASN1Time& notAfter);
    /// Makes this prepared certificate its own issuer, signs it with csp and stores it in the
    /// context's container: 0, or the first failure.
    KvoStatus mkSelfIssued(TKvo509Csp* csp, long notBefore, long notAfter);

    // ---- fingerprints ------------------------------------------------------------------------
    /// GOST 34.311 hash of the public-key bits, 32 bytes into out; true on success.
    bool gTumbprint(void* out);
    /// That hash as 32 groups of a blank and two upper-case hexadecimal digits; md is not used;
    /// empty when hashing failed.
    TCString fingerprint(const EVP_MD* md);

protected:
    /// The certificate changed: its to-be-signed part is encoded again and the caches that depend
    /// on its content are dropped.
    void changed();

private:
    void copyState(const TKvo509& other);
    /// Drops the issued-CRL link on both sides.
    void unlinkIssuedCrl();
    TKvo509Name* subjectName() const;
    void readKeyIDs() const;
    void dropKeyIDs();
    /// The certificate carries a user identifier of its own (subjectUniqueID or extension).
    bool hasOwnUserID();

    X509* cert_ = nullptr;
    int revReason_ = -1;
    long revDate_ = 0;
    X509_PUBKEY* dhPubKey_ = nullptr;
    TKvoCrl* issuedCrl_ = nullptr;
    TCString subjectSerial_;
    bool subjectSerialRead_ = false;
    TX509v3ExtList exts_;
    bool extsBuilt_ = false;
    mutable ASN1_OCTET_STRING* ski_ = nullptr;
    mutable AUTHORITY_KEYID* akid_ = nullptr;
    mutable bool idsRead_ = false;
};

// Revocation request, a PKI object of class 9: a revoked entry inside a signed envelope, the
// request to revoke or block a certificate, with the rights rule of its signers and its view.
#pragma once

#include <memory>

#include <openssl/x509.h>

#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/envelopes/TKvoNPkcs7.h>
#include <pkicore/objects/x509/TKvo509.h>

/// A signed envelope over one revoked entry. The entry (owned) mirrors the envelope's and keeps
/// the common name of the certificate's owner; the revoked certificate's object is made on
/// request. Not safe for concurrent use.
class PKICORE_API TKvoRevReq : public TKvoNPkcs7
{
public:
    /// An empty envelope and an empty entry.
    TKvoRevReq();
    /// set(rev).
    explicit TKvoRevReq(X509_REVOKED* rev);
    /// set() with the entry's structure.
    explicit TKvoRevReq(const TKvo509Rev* rev);
    /// Holds a copy of p7 and reads the entry from it.
    explicit TKvoRevReq(r_pkcs7_st* p7);
    /// A copy of the other envelope and, when the other has one, of its revoked certificate.
    TKvoRevReq(const TKvoRevReq& other);
    ~TKvoRevReq() override;

    /// The entry takes a copy of rev and the envelope is replaced by a new, unsigned one over it.
    /// False for null or when the envelope cannot be made.
    bool set(X509_REVOKED* rev);
    bool setRevoked(const TKvo509Rev* rev);
    /// Holds a copy of p7; the entry is read from it (empty when it does not decode).
    void set(r_pkcs7_st* p7) override;
    using TKvoNPkcs7::get;
    /// The embedded entry's OpenSSL entry (borrowed), or null.
    X509_REVOKED* get() const { return rev_.get(false); }
    /// The embedded entry (owned by this object).
    TKvo509Rev* getRevoked() { return &rev_; }
    /// The revoked certificate's object (owned by this object); with create an empty one is made
    /// on first use, otherwise it may be null.
    TKvo509* revokedCert(bool create);

    /// Reads the envelope; when that succeeds the entry is read from it. The envelope's result.
    bool read(const TCString& fileName) override;
    /// The status, then the common name as one string record: 0, 0xC0800032 when it cannot be
    /// read.
    int readAdditionalData(TCBaseIOStream* stream) override;
    /// The status, then the common name: 0, 0xC0800033 when it cannot be written.
    int writeAdditionalData(TCBaseIOStream* stream) override;
    /// A new revocation request over a copy of the envelope (no common name, no revoked
    /// certificate); the caller owns it.
    TKvo509Base* duplicate() override;

    /// The entry's subject key identifier, else the octets of its serial number.
    TCASN1OctetString getSubjectKeyID() const;
    TCASN1OctetString getKeyID() override;
    TCASN1Integer getSerial() override;
    int getRevokeReason() override;
    /// The revocation date (UTC time_t).
    long getRevokeTime() override;
    TCString getRevokeIDStr();
    TCString getDBIDStr() override;
    /// A copy of the common name kept in the entry.
    TCString commonName() const override;
    void assignCommonName(const char* text);

    /// The certificate is the revoked one: same serial number (two missing serials never match).
    bool isSameRequest(TKvo509* cert) override;
    bool isSelfRequest(TKvo509* cert) override;
    /// cert is the revoked certificate, may sign revocation requests, or is a CA certificate.
    bool x509verifyRightsInt(TKvo509* cert) override;

    TCString& getView(TCString& html, bool fullPage) override;

private:
    void loadRevoked();

    mutable TKvo509Rev rev_;
    std::unique_ptr<TKvo509> revCert_;
};

// Signed request, a PKI object of class 8: a PKCS#10 request inside a signed envelope, signed by
// its owner and possibly by registration officers, with the rights rule of its signers and its
// view.
#pragma once

#include <openssl/x509.h>

#include <pkicore/objects/envelopes/TKvoNPkcs7.h>
#include <pkicore/objects/requests/TKvo509Req.h>

/// A signed envelope over a PKCS#10 request. The embedded request (owned) always mirrors the
/// request carried in the envelope; identifiers, names and keys are the request's. Not safe for
/// concurrent use.
class PKICORE_API TKvoSignedReq : public TKvoNPkcs7
{
public:
    /// An empty envelope and an empty request.
    TKvoSignedReq();
    /// An unsigned envelope over a copy of req, taking req's lock password.
    explicit TKvoSignedReq(const TKvo509Req* req);
    /// Holds a copy of p7 and reads the request from it.
    explicit TKvoSignedReq(r_pkcs7_st* p7);
    /// read(fileName).
    explicit TKvoSignedReq(const TCString fileName);
    /// A copy of the other envelope and its lock password.
    TKvoSignedReq(const TKvoSignedReq& other);
    ~TKvoSignedReq() override;

    /// The request takes a copy of req and the envelope is replaced by a new, unsigned one over
    /// it. False for null or when the envelope cannot be made.
    bool set(X509_REQ* req);
    /// set() with the request object's request.
    bool setReq(const TKvo509Req* req);
    /// Holds a copy of p7; the request is read from it (empty when it does not decode).
    void set(r_pkcs7_st* p7) override;
    using TKvoNPkcs7::get;
    /// The embedded request's OpenSSL request (borrowed), or null.
    X509_REQ* get() const { return req_.get(false); }
    /// The embedded request object (owned by this object).
    TKvo509Req* getReq() { return &req_; }

    /// Reads the envelope, then the request from it; true when a request was read.
    bool read(const TCString& fileName) override;
    /// The envelope or the request is empty.
    bool empty() override;
    void free() override;
    /// Cleans envelope and request; the class stays 8.
    void clean() override;
    /// A new signed request over a copy of the envelope (lock password not carried); the caller
    /// owns it.
    TKvo509Base* duplicate() override;

    TKvo509Name* getSubject() const override;
    TX509v3ExtList* getExtList() override;
    X509_PUBKEY* getX509_PUBKEY() override;
    TCASN1OctetString getKeyID() override;
    TCASN1OctetString getUserID() override;
    TCString getEmail(int i) override;
    int algID_nid() override;
    TVmEvpKey* getPubKey() override;
    /// The profile-ID text becomes the request's.
    void setupProfileIDStr() override;
    /// The request's flags ORed with this object's own (0x80000 expired certifier, 0x100000
    /// made early; set by checkGenDates).
    unsigned getFlags() override;

    /// cert becomes a copy of the issuer certificate, else of the certificate of issuers() with
    /// the issuer key ID; false when there is none (or cert is null).
    bool findIssuer(TKvo509* cert);
    /// The certificate was issued for this request: same key ID.
    bool isSameRequest(TKvo509* cert) override;
    /// The certificate belongs to the requester: same user ID. Two empty IDs never match.
    bool isSelfRequest(TKvo509* cert) override;
    /// Some certificate of issuers() is the requester's own.
    bool isSelfIssued() override;
    /// cert may sign requests, is the requester's own, or is a CA certificate.
    bool x509verifyRightsInt(TKvo509* cert) override;

    /// Sets the flags 0x80000 (a certificate of issuers() has expired) and 0x100000 (the
    /// requester's own valid certificate is not yet in its key-change period).
    void checkGenDates();
    /// index = -1; false as soon as an expired certificate of issuers() is not the requester's;
    /// an expired own certificate sets index to its position; true otherwise.
    bool isExpiredSelfCertOnlyOrNone(int& index);
    /// notAfter of the first own certificate of issuers() that is no start certificate; 0 when
    /// there is none.
    long getPrevCertNATime(bool local);

    TCString& getView(TCString& html, bool fullPage) override;

private:
    void loadReq();

    TKvo509Req req_;
};

// Request context, a PKI object of class 11: one certificate request (a PKCS#10 request or a
// signed request) kept as DER with the time it was stored, in the form key containers keep their
// pending requests.
#pragma once

#include <cstdint>

#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TKvo509Base.h>

struct kvo_req_evp_st;
class TKvo509Req;
class TKvoSignedReq;

/// Holds one KVO_REQ_EVP record (owned, may be null) and, made on first use, the PKCS#10 request
/// object read from it. The key-ID and user-ID caches and the request object are dropped whenever
/// the stored request changes. Not safe for concurrent use.
class PKICORE_API TKvo509ReqCtx : public TKvo509Base
{
public:
    /// No record, no request object, empty caches.
    TKvo509ReqCtx();
    TKvo509ReqCtx(const TKvo509ReqCtx&) = delete;
    TKvo509ReqCtx& operator=(const TKvo509ReqCtx&) = delete;
    ~TKvo509ReqCtx() override;

    /// The KVO_REQ_EVP encoding; 0 without a record.
    int _do_i2d(unsigned char* out) override;
    /// Frees first, then decodes a KVO_REQ_EVP record. When the bytes are no such record they are
    /// tried as a bare PKCS#10 request and then as a bare signed request; the first that decodes
    /// is stored (with the current time). The position after the decoded bytes, or null (the
    /// object left empty) when none of the three decodes.
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;

    /// Makes an empty record (version 0) when there is none; false when memory cannot be had.
    bool allocate();
    /// Stores len DER bytes as the PKCS#10 form when type is 3 (the request class) or as the
    /// signed-request form when type is 8 (the signed-request class), with the current time. The
    /// request object and both caches are dropped. Any other type, or no bytes, stores nothing
    /// and leaves a stored request as it was. True when the bytes were stored.
    bool assignReq(const void* der, int len, int type);
    /// Stores the DER of obj under its class number; false when obj is null, does not encode or
    /// is of another class.
    bool assignReq(TKvo509Base* obj);

    /// The selector of the stored request: 0 PKCS#10, 1 signed request; -1 when nothing is stored.
    int getType() const;
    /// Length of the stored request's DER; 0 when empty.
    unsigned getKeySize();
    /// Copies the stored DER. len (in/out, required): the room of buf, then the DER length.
    /// buf null: only the length is given. 0; 0xC0800019 when nothing is stored; 0xC0800005 for a
    /// null len; 0xC0800006 (with *len set to the length needed) when *len is too small.
    std::uint32_t getReqData(void* buf, unsigned* len);
    /// getReqData for a stored signed request; 0xC0800019 for any other content.
    std::uint32_t getP7ReqData(void* buf, unsigned* len);
    /// The DER of the PKCS#10 request: the stored one, or the one inside a stored signed request.
    /// Codes as getReqData, and 0xC0800049 when the request cannot be taken out of the signed
    /// request, 0xC080000C when it does not encode.
    std::uint32_t getP10ReqData(void* buf, unsigned* len);
    /// Decodes the PKCS#10 request (taking it out of a signed request) into req; false when
    /// empty, req is null or nothing decodes.
    bool asP10Req(TKvo509Req* req);
    /// Decodes a stored signed request into req; false for any other content.
    bool asP7Req(TKvoSignedReq* req);
    /// The PKCS#10 request object (owned by the context), filled on first use; null when the
    /// stored request does not decode.
    TKvo509Req* getReq();

    /// Cached key ID (user ID) of the stored request; empty when nothing decodes.
    TCASN1OctetString getKeyID() override;
    TCASN1OctetString getUserID() override;
    /// Flags of getReq(); 0 without one.
    unsigned getFlags() override;

    /// Sets the stored time to the UTC time_t t (now for 0), making a record when needed.
    void setGenTime(long t);
    /// The stored time as a UTC time_t; 0 without a record.
    long getGenTime() const;

    /// The record (borrowed), or a copy the caller frees with KVO_REQ_EVP_free when dup.
    kvo_req_evp_st* get(bool dup) const;
    /// Frees the held record and takes ctx over (no copy); the request object and caches are
    /// dropped.
    void set(kvo_req_evp_st* ctx);

    /// True without a record, without request data or with request data of length 0.
    bool empty() override;
    void freeCtx();
    void freeReq();
    /// freeCtx and freeReq.
    void free() override;
    /// free, then both caches emptied.
    void clean() override;
    /// A new context over a copy of the record (no caches, no request object); the caller owns it.
    TKvo509Base* duplicate() override;

private:
    void dropDerived();
    /// The stored request's DER (borrowed) and its length; null when empty.
    const unsigned char* storedDer(int& len) const;

    kvo_req_evp_st* ctx_ = nullptr;
    TKvo509Req* req_ = nullptr;
    TCASN1OctetString keyIDCache_;
    TCASN1OctetString userIDCache_;
};

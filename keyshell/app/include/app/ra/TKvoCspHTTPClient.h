// The registration-service client of one key container: what the container still has to send is
// sent, issued certificates are fetched with their missing issuers and stored, and a request to
// block a certificate is built, signed and sent.
#pragma once

#include "app/ra/TKvoHTTPClient.h"

#include <cstdint>
#include <functional>
#include <utility>

class TCASN1OctetString;
class TKvo509;
class TKvo509Csp;
class TKvoRevReq;

/// Bits of pendingRequestKinds and of the flags of the sending operations.
inline constexpr unsigned kPendingSignRequest = 0x1;
inline constexpr unsigned kPendingKARequest = 0x2;
inline constexpr unsigned kPendingSignPkcs10Only = 0x4;
inline constexpr unsigned kPendingKAPkcs10Only = 0x8;
/// sendRequestsOfKind: a missing request is a failure (0xC0800007), not 0.
inline constexpr unsigned kRequireRequest = 0x10;
/// importIssuedCertificates: ask the object's status before each fetch.
inline constexpr unsigned kImportQueryStatus = 0x1;

/// The client of one container context (not owned). Every operation reports through the journal
/// and answers a status code; nothing is shown. A root certificate that the service hands out is
/// stored only when the container holds the same certificate already or the root approval
/// answers yes; without an approval function every new root is refused (0xC0800030).
class TKvoCspHTTPClient : public TKvoHTTPClient
{
public:
    /// Asked with a root certificate fetched from the service that the container does not hold;
    /// true stores it. The viewer's chain view answers it.
    using TRootApproval = std::function<bool(TKvo509& root)>;

    static constexpr std::uint32_t kKindTag = 0x48545450; // "HTTP"

    explicit TKvoCspHTTPClient(TKvo509Csp* csp, const char* address = nullptr);
    ~TKvoCspHTTPClient() override;

    void setRootApproval(TRootApproval approval) { rootApproval_ = std::move(approval); }
    TKvo509Csp* csp() const { return csp_; }
    std::uint32_t kindTag() const { return kindTag_; }

    /// kPending... bits of the requests the container holds: a signed request of the own key
    /// (else its PKCS#10 request, with kPendingSignPkcs10Only), and likewise of the key-agreement
    /// key. 0 without a context or with an empty one.
    unsigned pendingRequestKinds();
    /// Sends the stored request of the key identifier: class 8 for a signed request, 3 for a
    /// PKCS#10 request. 0xC0800007 (journalled) when the container has none.
    KvoStatus sendRequestByKeyId(const TCASN1OctetString& keyId);
    /// Sends the request of one kind: with kPendingKARequest the key-agreement request, else the
    /// signature request; kPending...Pkcs10Only selects the PKCS#10 form. Sent only when flags
    /// (without the form bits) share a bit with pendingRequestKinds; otherwise 0, or with
    /// kRequireRequest 0xC0800007. Journals the outcome with the owner's name.
    KvoStatus sendRequestsOfKind(unsigned flags);
    /// Sends the signature request, then (unless that failed) the key-agreement request, of the
    /// kinds in flags (pendingRequestKinds when flags names neither); the last status. 0xC0800007
    /// without a context or with an empty one.
    KvoStatus sendContainerRequests(unsigned flags);
    /// Fetches the certificate id (hexadecimal key identifier) into certificate, then its issuer:
    /// itself for a root, else the container's certificate of its issuer key identifier, else the
    /// issuer fetched the same way (at most 8 levels). Checks the signature against the issuer and
    /// stores the certificate in the container, so a chain is stored root first. A certificate
    /// that is not the one asked for (for a request of the container: not issued for that
    /// request's public key, or carrying another key-agreement key; for an issuer or any other
    /// id: another key identifier) is refused with 0xC080004B and a journal line before anything
    /// of it is stored or its issuer fetched. The fetch's, check's or storing's failure;
    /// 0xC0800030 for a refused root; 0xC080002B for a chain that names no issuer or goes deeper
    /// than 8 levels.
    KvoStatus fetchCertWithIssuers(TKvo509& certificate, const char* id);
    /// For each stored request without a certificate, in list order: with kImportQueryStatus its
    /// status first (a failure ends the import with it; a status other than 0x1008 ends it with
    /// 0xC080002A), then fetchCertWithIssuers. A failed fetch ends the import with its status;
    /// otherwise the last status query's status (0 when none ran). 0xC0800007 without a context
    /// or with an empty one.
    KvoStatus importIssuedCertificates(unsigned flags);
    /// Builds a request to revoke or block certificate (null: the own active certificate) for
    /// reason at revocationTime (and invalidityTime when not 0), signed by the own active
    /// certificate, or by certificate itself when its private key is in the container; copies it
    /// into revocationRequest when given and sends it (class 9). 0xC0800007 without a context or
    /// with an empty one; 0xC0800019 without an own active certificate; the signing failure;
    /// else sendAsn1Object's status.
    KvoStatus makeRevocationRequest(TKvoRevReq* revocationRequest, TKvo509* certificate, int reason,
                                    long revocationTime, long invalidityTime);
    /// makeRevocationRequest(null, certificate, reason, revocationTime, 0).
    KvoStatus lockCertificate(TKvo509* certificate, int reason, long revocationTime);

private:
    KvoStatus fetchWithIssuers(TKvo509& certificate, const char* id, int depth);
    /// 0 when the fetched certificate answers the fetch of id: at the top, for a request of the
    /// container, it certifies that request's key; otherwise its key identifier is id. Else
    /// 0xC080004B, journalled.
    KvoStatus checkAnswer(TKvo509& certificate, const char* id, int depth);
    /// Whether the container holds this very certificate (same key identifier and DER).
    bool holds(TKvo509& certificate);

    TKvo509Csp* csp_;
    std::uint32_t kindTag_ = kKindTag;
    TRootApproval rootApproval_;
};

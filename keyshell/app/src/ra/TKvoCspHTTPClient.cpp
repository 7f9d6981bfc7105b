// The registration-service client of one key container: sending its requests, fetching issued
// certificates with their issuers, and the blocking request.
#include "app/ra/TKvoCspHTTPClient.h"

#include "app/ra/ca_facility_texts.h"

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Written to the journal once a revocation request is signed; makeRevocationRequest returns the
// status of the sending instead.
constexpr KvoStatus kRevRequestSigned = 0x40800014u;
// The status the service gives an object whose certificate is issued.
constexpr std::uint32_t kObjectIssued = 0x1008;
// Object kinds of Kvo_GetX509Object and object classes sent.
constexpr int kKindRequest = 1;
// A signed kind is the counterpart of a plain one: 2 goes with 1 for the signing key, 8 with 7 for
// the key-agreement key.
constexpr int kKindSignedRequest = 2;
constexpr int kKindKARequest = 7;
constexpr int kKindKASignedRequest = 8;
// Classes are numbered apart from kinds, so the 8 here is not the 8 of kKindKASignedRequest. Both
// signed kinds go out as class 8 and both plain kinds as class 3, whichever key they are for.
constexpr int kClassRequest = 3;
constexpr int kClassSignedRequest = 8;
// The largest request a container's request is sent with.
constexpr unsigned kMaxRequestSize = 16384;
// A chain deeper than this is not followed: a service could name issuers without end.
constexpr int kMaxChainDepth = 8;

// Sizes the buffer with derSize and accepts the encoding only if _do_i2d reports that same length.
// Any failure gives an empty vector, which callers must test before comparing.
std::vector<unsigned char> derOf(TKvo509Base& obj)
{
    const int n = obj.derSize();
    std::vector<unsigned char> der(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n <= 0 || obj._do_i2d(der.data()) != n) {
        der.clear();
    }
    return der;
}

// Whether two public-key structures hold the same key bits; false when either is missing.
bool sameKeyBits(X509_PUBKEY* a, X509_PUBKEY* b)
{
    const unsigned char* pa = nullptr;
    const unsigned char* pb = nullptr;
    int la = 0;
    int lb = 0;
    // get0_param hands out pointers into the structures themselves, so nothing is freed here and
    // the pointers are good only while a and b live.
    if (a == nullptr || b == nullptr || X509_PUBKEY_get0_param(nullptr, &pa, &la, nullptr, a) != 1 ||
        X509_PUBKEY_get0_param(nullptr, &pb, &lb, nullptr, b) != 1) {
        return false;
    }
    // Keys without bits never match, so two empty keys do not count as the same key.
    return la > 0 && la == lb && pa != nullptr && pb != nullptr &&
           std::memcmp(pa, pb, static_cast<std::size_t>(la)) == 0;
}

// Whether the certificate is issued for the request's key: the same public key and, when the
// certificate carries a key-agreement key, the one the request carries (for a request without one,
// its own key: a key-agreement request's certificate may name its key twice).
bool certifiesRequestKey(TKvo509& certificate, TKvo509Req& request)
{
    // The main key is compared first; a certificate for another key is refused whatever agreement
    // key it carries.
    if (!sameKeyBits(certificate.getX509_PUBKEY(), request.getX509_PUBKEY())) {
        return false;
    }
    X509_PUBKEY* agreement = certificate.getDHPubKey();
    if (agreement == nullptr) {
        return true;
    }
    X509_PUBKEY* requested = request.getDHPubKey();
    return sameKeyBits(agreement, requested != nullptr ? requested : request.getX509_PUBKEY());
}

} // namespace

// The container may be null. The public operations test for that themselves, and the destructor
// does not release it.
TKvoCspHTTPClient::TKvoCspHTTPClient(TKvo509Csp* csp, const char* address)
    : TKvoHTTPClient(address), csp_(csp)
{
}

TKvoCspHTTPClient::~TKvoCspHTTPClient()
{
    kindTag_ = 0;
}

// Builds the flag word that sendRequestsOfKind reads. The signed form wins when both forms are
// held, and a plain form adds its Pkcs10Only bit. A signed signing request beside a plain
// agreement request gives kPendingSignRequest | kPendingKARequest | kPendingKAPkcs10Only.
unsigned TKvoCspHTTPClient::pendingRequestKinds()
{
    if (csp_ == nullptr || csp_->empty()) {
        return 0;
    }
    auto present = [this](int kind) {
        unsigned size = 0;
        // With a null buffer and size 0 this only asks whether the object is there; a status other
        // than 0 counts as absent.
        return csp_->Kvo_GetX509Object(nullptr, &size, kind) == 0;
    };
    unsigned bits = 0;
    if (present(kKindSignedRequest)) {
        bits |= kPendingSignRequest;
    } else if (present(kKindRequest)) {
        bits |= kPendingSignRequest | kPendingSignPkcs10Only;
    }
    if (present(kKindKASignedRequest)) {
        bits |= kPendingKARequest;
    } else if (present(kKindKARequest)) {
        bits |= kPendingKARequest | kPendingKAPkcs10Only;
    }
    return bits;
}

KvoStatus TKvoCspHTTPClient::sendRequestByKeyId(const TCASN1OctetString& keyId)
{
    TKvo509Base* found = csp_ != nullptr && !csp_->empty()
                             ? csp_->container()->findCertReq(TCIdentifier(keyId), true)
                             : nullptr;
    // The cast of a null pointer is null too, so the one test below covers no container, no
    // request for the key and a request of another type.
    auto* request = dynamic_cast<TKvo509ReqCtx*>(found);
    if (request == nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_NO_DATA),
                       "В текущем контейнере отсутствует требуемый запрос на сертификат c id ключа:%s!",
                       keyId.toHex(false).c_str());
        return KVO_E_NO_DATA;
    }
    std::vector<unsigned char> der(kMaxRequestSize);
    // Goes in as the buffer's capacity and is then used as the length to send.
    unsigned size = kMaxRequestSize;
    const KvoStatus st = request->getReqData(der.data(), &size);
    if (st != 0) {
        return st;
    }
    // Type 1 goes out as class 8, any other type as class 3.
    return sendObject(der.data(), size, request->getType() == 1 ? kClassSignedRequest : kClassRequest);
}

// Sends at most one request per call. The agreement bit takes precedence over the signing bit, so
// a caller that wants both must call twice, as sendContainerRequests does.
KvoStatus TKvoCspHTTPClient::sendRequestsOfKind(unsigned flags)
{
    int kind = 0;
    const char* word = nullptr;
    if ((flags & kPendingKARequest) != 0) {
        kind = (flags & kPendingKAPkcs10Only) != 0 ? kKindKARequest : kKindKASignedRequest;
        word = "связи";
    } else {
        kind = (flags & kPendingSignPkcs10Only) != 0 ? kKindRequest : kKindSignedRequest;
        word = "ЭЦП";
    }
    const int objClass =
        kind == kKindSignedRequest || kind == kKindKASignedRequest ? kClassSignedRequest : kClassRequest;
    // The Pkcs10Only bits tell the form and not the presence of a request, so they are masked out
    // before the flags are matched with what the container holds. A match also proves csp_ is not
    // null, because pendingRequestKinds gives 0 without a container.
    if ((flags & ~(kPendingSignPkcs10Only | kPendingKAPkcs10Only) & pendingRequestKinds()) != 0) {
        const TCString owner = csp_->commonName();
        std::vector<unsigned char> der(kMaxRequestSize);
        unsigned size = kMaxRequestSize;
        KvoStatus st = csp_->Kvo_GetX509Object(der.data(), &size, kind);
        if (st != 0) {
            BX_HLogFmtText(static_cast<int>(st),
                           "Загрузка запроса на сертификат ключей %s, владелец \"%s\". %s!", word,
                           owner.c_str(), BRTL_GetTextMessage(static_cast<int>(st)));
            return st;
        }
        st = sendObject(der.data(), size, objClass);
        // A status that is not a failure counts as sent and is handed back to the caller
        // unchanged.
        if (bxl::isFailure(st)) {
            BX_HLogFmtText(static_cast<int>(st),
                           "Отправка запроса на сертификат ключей %s, владелец \"%s\". %s!", word,
                           owner.c_str(), BRTL_GetTextMessage(static_cast<int>(st)));
        } else {
            BX_HLogFmtText(
                static_cast<int>(st),
                "Запрос на сертификат ключей  %s, владелец \"%s\", успешно отправлен на сервер \"%s\".", word,
                owner.c_str(), serverUrl().c_str());
        }
        return st;
    }
    // A missing request is an error only when the caller demanded one; otherwise there was simply
    // nothing to send and the result is 0.
    if ((flags & kRequireRequest) != 0) {
        BX_HLogFmtText(static_cast<int>(KVO_E_NO_DATA),
                       "В текущем контейнере отсутствует требуемый запрос на сертификат ключа %s!", word);
        return KVO_E_NO_DATA;
    }
    return 0;
}

KvoStatus TKvoCspHTTPClient::sendContainerRequests(unsigned flags)
{
    if (csp_ == nullptr || csp_->empty()) {
        return KVO_E_NO_DATA;
    }
    // A caller that names no kind gets whatever the container holds, with the form bits that go
    // with it.
    if ((flags & (kPendingSignRequest | kPendingKARequest)) == 0) {
        flags |= pendingRequestKinds();
    }
    // Keeps the form bits and kRequireRequest for both calls while each call adds its own request
    // bit. If the agreement bit stayed in, the first call would send the agreement request instead
    // of the signing one.
    const unsigned rest = flags & ~(kPendingSignRequest | kPendingKARequest);
    KvoStatus st = 0;
    if ((flags & kPendingSignRequest) != 0) {
        st = sendRequestsOfKind(rest | kPendingSignRequest);
    }
    // The agreement request is not tried after the signing request has failed, so the returned
    // failure is that of the first one.
    if (!bxl::isFailure(st) && (flags & kPendingKARequest) != 0) {
        st = sendRequestsOfKind(rest | kPendingKARequest);
    }
    return st;
}

// The key identifier only finds a candidate; the full encodings decide, since another certificate
// for the same key would have the same identifier. The container must not be null here.
bool TKvoCspHTTPClient::holds(TKvo509& certificate)
{
    TKvo509* stored = csp_->container()->findCert(TCIdentifier(certificate.getKeyID()));
    if (stored == nullptr) {
        return false;
    }
    const std::vector<unsigned char> mine = derOf(certificate);
    // An encoding that failed is empty, and without the first test two failures would compare as
    // equal.
    return !mine.empty() && mine == derOf(*stored);
}

// Checks the container once for the whole recursion, because fetchWithIssuers, checkAnswer and
// holds use it untested. Depth 0 marks the certificate the caller asked for, as opposed to an
// issuer.
KvoStatus TKvoCspHTTPClient::fetchCertWithIssuers(TKvo509& certificate, const char* id)
{
    if (csp_ == nullptr || csp_->empty()) {
        return KVO_E_NO_DATA;
    }
    return fetchWithIssuers(certificate, id, 0);
}

KvoStatus TKvoCspHTTPClient::checkAnswer(TKvo509& certificate, const char* id, int depth)
{
    // The answer of a fetch for one of the container's requests must certify that request's key;
    // any other (an issuer, an object the container has no request for) must be the certificate of
    // the key identifier asked for. Checked before anything of the answer is stored or fetched.
    TKvo509Req* request = depth == 0 && id != nullptr ? csp_->container()->getReq(id) : nullptr;
    if (request != nullptr) {
        // For a pending request the keys themselves decide and the identifier is not compared.
        if (certifiesRequestKey(certificate, *request)) {
            return 0;
        }
        BX_HLogFmtText(static_cast<int>(KVO_E_INCOMPATIBLE),
                       "Сертификат владельца \"%s\", полученный с сервера \"%s\" по запросу на сертификат "
                       "ключа %s владельца \"%s\" (id:%s), выдан не на ключ этого запроса. Сертификат не "
                       "сохранен, запрос ожидает ответа!",
                       certificate.commonName().c_str(), serverUrl().c_str(),
                       request->getKindDescirption(false).c_str(), request->commonName().c_str(), id);
        return KVO_E_INCOMPATIBLE;
    }
    TCASN1OctetString asked;
    const TCASN1OctetString own = certificate.getKeyID();
    // The identifier must parse as hex and the certificate must have one of its own, so a missing
    // identifier on either side is a mismatch.
    if (id != nullptr && asked.fromHex(TCString(id)) && own.getLength() > 0 && own.compare(asked) == 0) {
        return 0;
    }
    BX_HLogFmtText(static_cast<int>(KVO_E_INCOMPATIBLE),
                   "Сертификат владельца \"%s\" (id:%s), полученный с сервера \"%s\", не является "
                   "запрошенным сертификатом с id:%s. Сертификат не сохранен!",
                   certificate.commonName().c_str(), own.toHex(false).c_str(), serverUrl().c_str(),
                   id != nullptr ? id : "");
    return KVO_E_INCOMPATIBLE;
}

// Fetches, checks the answer, finds or fetches the issuer, verifies, and only then stores. Issuers
// are stored by the inner calls first: for a leaf, an intermediate and a root, all fetched, the
// order is root, intermediate, leaf. If the leaf then fails verification, the issuers already
// stored remain.
KvoStatus TKvoCspHTTPClient::fetchWithIssuers(TKvo509& certificate, const char* id, int depth)
{
    KvoStatus st = fetchObject(certificate, id);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = checkAnswer(certificate, id, depth);
    if (bxl::isFailure(st)) {
        return st;
    }
    const bool root = certificate.isRootCA();
    // A root is verified against itself; for other certificates the pointer is replaced below.
    TKvo509* issuer = &certificate;
    // Owns a downloaded issuer until the verification below is over, since issuer is then a bare
    // pointer to it.
    std::unique_ptr<TKvo509> fetchedIssuer;
    if (!root) {
        const TCASN1OctetString issuerId = certificate.getIssuerKeyID();
        // An issuer already in the container ends the climb: it is not fetched again.
        issuer = issuerId.empty() ? nullptr : csp_->container()->findCert(TCIdentifier(issuerId));
        if (issuer == nullptr) {
            const TCString issuerHex = issuerId.toHex(false);
            BX_HLogFmtText(static_cast<int>(kCaWarnNoIssuerCert),
                           "Проверка сертификата ключей владельца \"%s\". В контейнере отсутсвует сертификат "
                           "издателя сертификата, id:%s,",
                           certificate.commonName().c_str(), issuerHex.c_str());
            // Depths 0 to 7 may be fetched. At depth 7 the test is 7 + 1 >= 8, so a certificate
            // there whose issuer is not in the container ends the chain with an error.
            if (issuerId.empty() || depth + 1 >= kMaxChainDepth) {
                return KVO_E_NO_ISSUER_CERT;
            }
            fetchedIssuer = std::make_unique<TKvo509>();
            // The depth is now above 0, so checkAnswer holds the issuer to the exact identifier
            // asked for and does not look for a request.
            st = fetchWithIssuers(*fetchedIssuer, issuerHex.c_str(), depth + 1);
            if (bxl::isFailure(st)) {
                return st;
            }
            issuer = fetchedIssuer.get();
        }
    }
    // A status here that is not a failure is kept in st and becomes the result once the
    // certificate is stored.
    st = static_cast<KvoStatus>(certificate.x509verify(issuer));
    if (bxl::isFailure(st)) {
        BX_HLogFmtText(static_cast<int>(kCaWarnNoIssuerCert),
                       "Проверка сертификата ключей владельца \"%s\".%s!", certificate.commonName().c_str(),
                       BRTL_GetTextMessage(static_cast<int>(st)));
        return st;
    }
    // A root the service hands out becomes a trust anchor of the container: it is taken only
    // when the container has it already or the user accepts it.
    if (root && !holds(certificate) && !(rootApproval_ && rootApproval_(certificate))) {
        // Also reached when no approval callback is set. The refusal passes up through the
        // recursion, so the certificates below this root are not stored either.
        BX_HLogFmtText(static_cast<int>(KVO_E_NO_ROOT),
                       "Корневой сертификат, владелец: \"%s\", полученный с сервера \"%s\", не принят.",
                       certificate.getCaption().c_str(), serverUrl().c_str());
        return KVO_E_NO_ROOT;
    }
    if (root) {
        BX_HLogFmtText(static_cast<int>(st),
                       "Корнеовй сертификат, владелец: \"%s\", успешно получен с сервера \"%s\".",
                       certificate.getCaption().c_str(), serverUrl().c_str());
    } else {
        BX_HLogFmtText(static_cast<int>(st),
                       "Cертификат ключей %s,  владелец: \"%s\", успешно получен с сервера \"%s\".",
                       certificate.getKindDescirption(false).c_str(), certificate.commonName().c_str(),
                       serverUrl().c_str());
    }
    // Must stay after the verification and the root approval, so that a refused certificate never
    // enters the container.
    const KvoStatus stored = csp_->storeCertificate(&certificate);
    return bxl::isFailure(stored) ? stored : st;
}

// Walks the requests held at the start and stops at the first failure or the first request not yet
// issued. Later requests are then left untried, and certificates already fetched stay in the
// container.
KvoStatus TKvoCspHTTPClient::importIssuedCertificates(unsigned flags)
{
    if (csp_ == nullptr || csp_->empty()) {
        return KVO_E_NO_DATA;
    }
    TCStringList ids;
    // The identifiers are collected before the loop, as storing a certificate can settle requests
    // that are still on the list.
    csp_->getReqsIDList(ids);
    KvoStatus result = 0;
    for (int i = 0; i < ids.count(); ++i) {
        const char* id = ids.at(i)->c_str();
        TKvo509Req* request = csp_->container()->getReq(id);
        if (request == nullptr) {
            continue; // answered already: its certificate came with an earlier one
        }
        if ((flags & kImportQueryStatus) != 0) {
            std::uint32_t objectStatus = 0;
            TCString text;
            result = queryObjectStatus(kClassSignedRequest, id, &objectStatus, &text);
            if (bxl::isFailure(result)) {
                return result;
            }
            if (objectStatus != kObjectIssued) {
                BX_HLogFmtText(
                    static_cast<int>(KVO_E_NO_CERTIFICATE),
                    "Запрос на сертификат ключа %s, владелец \"%s\", имеет статус \"%s\". Загрузка "
                    "сертификата будет пропущена.",
                    request->getKindDescirption(false).c_str(), request->commonName().c_str(), text.c_str());
                return KVO_E_NO_CERTIFICATE;
            }
        }
        TKvo509 certificate;
        const KvoStatus fetched = fetchCertWithIssuers(certificate, id);
        if (bxl::isFailure(fetched)) {
            return fetched;
        }
    }
    return result;
}

// With a null certificate the container's own certificate is revoked. The request is built for the
// target, signed, copied out if the caller wants it, and sent.
KvoStatus TKvoCspHTTPClient::makeRevocationRequest(TKvoRevReq* revocationRequest, TKvo509* certificate,
                                                   int reason, long revocationTime, long invalidityTime)
{
    if (csp_ == nullptr || csp_->empty()) {
        return KVO_E_NO_DATA;
    }
    TKvo509* signer = csp_->getSelfCrt();
    if (signer == nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_KEY_MISSING),
                       "В контейнере ключей владельца \"%s\" отсутствует действующий сертификат!",
                       csp_->commonName().c_str());
        return KVO_E_KEY_MISSING;
    }
    TKvo509* target = certificate != nullptr ? certificate : signer;
    if (certificate != nullptr) {
        const TCASN1OctetString keyId = certificate->getKeyID();
        // A certificate whose private key is in this container, and is not the signer's own, signs
        // its own revocation. In all other cases the container's current certificate signs.
        if (!keyId.empty() && keyId != signer->getKeyID() &&
            csp_->container()->findPrivateKey(keyId) != nullptr) {
            // This changes the caller's object: the certificate stays attached to this container
            // after the call.
            certificate->setCSP(csp_);
            signer = certificate;
        }
    }
    const TKvo509Rev revoked = target->makeRev(reason, revocationTime, invalidityTime);
    TKvoRevReq request(&revoked);
    request.assignCommonName(target->commonName().c_str());
    const auto st = static_cast<KvoStatus>(request.x509Sign(signer));
    if (bxl::isFailure(st)) {
        BRTL_hlog(static_cast<int>(st),
                  "Удостоверение запроса на отмену сертификата ключей владельца \"%s\", SN:%s",
                  target->commonName().c_str(), target->getSerialStr().c_str());
        return st;
    }
    BX_HLogFmtText(
        static_cast<int>(kRevRequestSigned),
        "Удостоверен запрос на отмену сертификата ключей владельца \"%s\", SN:%s, код причины - %s",
        target->commonName().c_str(), target->getSerialStr().c_str(), getRevokedReason(reason));
    // Filled before the sending, so the caller has the signed request even when the service cannot
    // be reached.
    if (revocationRequest != nullptr) {
        revocationRequest->set(request.TKvoNPkcs7::get(false));
        revocationRequest->assignCommonName(target->commonName().c_str());
    }
    return sendAsn1Object(request);
}

// Revocation under the caller's reason code, with no invalidity time and no copy of the request
// handed back. A null certificate means the container's own, as in makeRevocationRequest.
KvoStatus TKvoCspHTTPClient::lockCertificate(TKvo509* certificate, int reason, long revocationTime)
{
    return makeRevocationRequest(nullptr, certificate, reason, revocationTime, 0);
}

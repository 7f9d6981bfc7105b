// Administrator tests, CA mode, and the confirmation and issue of users' certificate requests by
// an administrator's context.
#include <pkiapi/kvo_ca_api.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <openssl/x509.h>

#include <baselib/TCFlags.h>
#include <baselib/udate.h>
#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/TKvoLibCrlList.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCIdentifier.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/TCXCertsChain.h>
#include <pkicore/objects/TKvo509.h>
#include <pkicore/objects/TKvo509Req.h>
#include <pkicore/objects/TKvo509ReqCtx.h>
#include <pkicore/objects/TKvoSignedReq.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/ossl/kvo_nids.h>

#include "TKvoUpdateBracket.h"
#include "api_guard_impl.h"
#include "ca_ops_impl.h"
#include "csp_handle_impl.h"

using namespace kvo::pkiapi;

namespace {

// The operation is the value of the low three bits and is compared as a whole.
constexpr std::uint32_t kOperationMask = 0x7;
constexpr std::int64_t kDaySeconds = 86400;
// The only request context type that gets signed: processRequest refuses others, and
// Kvo_ConfirmUserRequestA passes over them.
constexpr int kRequestCtxPlain = 0;

// The two request contexts of a user: own first, then the new key-agreement key's.
struct UserRequests
{
    // Both pointers are borrowed from the container's list items and go stale once an item is
    // replaced or deleted.
    TKvo509ReqCtx* own = nullptr;
    TKvo509ReqCtx* keyAgreement = nullptr;
};

TKvo509ReqCtx* reqCtxOf(TCX509ObjBuffer* item)
{
    // An item holding an object of another class gives null, the same as no item, so callers have
    // a single case to test.
    return item != nullptr ? dynamic_cast<TKvo509ReqCtx*>(item->object()) : nullptr;
}

UserRequests findUserRequests(TCBaseUserKeysContext& c)
{
    UserRequests r;
    r.own = reqCtxOf(c.getSelfReqBuff());
    r.keyAgreement = reqCtxOf(c.findEncodeReqBuff(true));
    // Both searches may end at the same item. Without this the one request would be processed
    // twice.
    if (r.keyAgreement == r.own) {
        r.keyAgreement = nullptr;
    }
    return r;
}

// A user with a certificate may only ask for a new key-agreement key.
KvoStatus checkUserState(TKvo509Csp& user)
{
    TCBaseUserKeysContext& c = *user.container();
    // A certificate in either place counts, the current one or the new one.
    const bool hasCert = user.getSelfCrt() != nullptr || user.getSelfNewCrt() != nullptr;
    if (hasCert && c.findEncodeReqBuff(false) == nullptr) {
        return KVO_E_KEY_EXISTS;
    }
    return 0;
}

KvoStatus storeSignedRequest(TKvo509Csp& user, TKvoSignedReq& req)
{
    unsigned size = 0;
    void* der = req.i2d(size, nullptr);
    if (der == nullptr) {
        return KVO_E_DER_ENCODE;
    }
    const KvoStatus st = user.container()->addRequest(der, static_cast<int>(size), kcnSignReq, true);
    // The encoding is freed on success and failure alike, before the status is looked at.
    OPENSSL_free(der);
    return st;
}

// Everything one confirmation or issue run needs.
struct Run
{
    // The contexts are borrowed for the length of one call; both must outlive the run.
    TKvo509Csp& admin;
    TKvo509Csp& user;
    HKvoDB db;
    std::uint32_t flags;
    std::int64_t days;
    TCString lockPassword;
    bool hasLockPassword;
    // The key-agreement key's parameters when its request is merged into the own certificate.
    std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)> kaAlgorithm{nullptr, X509_ALGOR_free};
};

void takeLockPassword(Run& run, TKvo509Req& req)
{
    // A password given by the caller wins over the requests' own. Otherwise the first non-empty
    // challenge password is taken and then kept, so one found in the own request also applies to
    // the key-agreement request that follows.
    if (!run.hasLockPassword) {
        const TCString challenge = req.getChallengePassword();
        if (!challenge.isEmpty()) {
            run.lockPassword = challenge;
            run.hasLockPassword = true;
        }
    }
}

KvoStatus confirmOne(Run& run, TKvo509Req& p10)
{
    // Signs the request with the administrator's certificate, writes it to the database unless the
    // flags forbid that, and then puts it into the user's container. Each step runs only if the
    // one before it succeeded, so the container receives no request that the database refused.
    TKvo509* signer = run.admin.getSelfCrt();
    TKvoSignedReq signedReq(&p10);
    KvoStatus st = static_cast<KvoStatus>(signedReq.x509Sign(signer));
    if (st != 0) {
        return st;
    }
    if ((run.flags & KVO_CONFIRM_NO_DB) == 0) {
        if (run.db == 0) {
            return KVO_E_NOT_INITIALIZED;
        }
        if (run.hasLockPassword) {
            signedReq.setLockPassword(run.lockPassword.c_str());
        }
        st = putObjectIntoBase(run.db, signedReq, signer, kStatusConfirmed, nullptr);
        if (failed(st)) {
            return st;
        }
    }
    st = storeSignedRequest(run.user, signedReq);
    if (failed(st)) {
        return st;
    }
    TKvo509* root = run.admin.getRootCACrt();
    // The root certificate is an extra for the user: an administrator's context without one still
    // confirms the request.
    if (root != nullptr) {
        run.user.addCertificate(root);
    }
    return 0;
}

KvoStatus issueOne(Run& run, TKvo509Req& p10)
{
    TKvo509 cert(&p10);
    // Set only when confirmRequests merged the key-agreement request into this one. The
    // certificate then carries that key's parameters and the matching extended usage.
    if (run.kaAlgorithm != nullptr) {
        cert.addEKUFlag(KVO_NID_genKAKeys);
        cert.setKAExtPars(run.kaAlgorithm.get());
    }
    // The end is counted from local midnight in 64 bits: days * 86400 passes 2^31 after 24855
    // days.
    const std::int64_t start = today(false);
    // For example, days = 30 puts the end 2592000 seconds after start.
    KvoStatus st = run.admin.produceCertificate(&cert, static_cast<long>(start),
                                                static_cast<long>(start + run.days * kDaySeconds));
    if (st != 0) {
        return st;
    }
    // The chain is built before anything is written, so a certificate whose chain cannot be loaded
    // reaches neither the database nor the user's container.
    TCXCertsChain chain;
    st = loadChainWithBase(run.admin, &chain, &cert);
    if (failed(st)) {
        return st;
    }
    if ((run.flags & KVO_CONFIRM_NO_DB) == 0) {
        if (run.db == 0) {
            return KVO_E_NOT_INITIALIZED;
        }
        if (run.hasLockPassword) {
            cert.setLockPassword(run.lockPassword.c_str());
        }
        st = putObjectIntoBase(run.db, cert, run.admin.getSelfCrt(), 0, nullptr);
        if (failed(st)) {
            return st;
        }
    }
    // saveCrtChain answers 0 for failure, the reverse of a KvoStatus, hence the translation.
    return run.user.saveCrtChain(&chain) == 0 ? KVO_E_WRITE : 0;
}

KvoStatus processRequest(Run& run, TKvo509ReqCtx& ctx)
{
    if (ctx.getType() != kRequestCtxPlain) {
        return KVO_E_KEY_EXISTS;
    }
    TKvo509Req p10;
    if (!ctx.asP10Req(&p10)) {
        return KVO_E_DECODE_ASN1;
    }
    // Must come before the confirm or issue step, which puts the password on the object it writes
    // to the database.
    takeLockPassword(run, p10);
    // This bracket is opened inside the one of Kvo_ConfirmUserRequestInt and covers a single
    // request. It is committed only if the request did not fail.
    TKvoUpdateBracket bracket(*run.user.container());
    const std::uint32_t op = run.flags & kOperationMask;
    // Two branches are enough because Kvo_ConfirmUserRequestInt has already refused every
    // operation other than confirm and issue.
    const KvoStatus st = op == KVO_CONFIRM_REQUEST ? confirmOne(run, p10) : issueOne(run, p10);
    return failed(st) ? st : bracket.commit();
}

// Steps after the user's requests are found, with the user's bracket open; the run's own result.
KvoStatus confirmRequests(Run& run, const UserRequests& found)
{
    UserRequests reqs = found;
    // With both requests present, issuing makes one certificate: the key-agreement key's
    // parameters are kept in run, its key data is deleted, and only the own request goes on to
    // issueOne.
    if (reqs.own != nullptr && reqs.keyAgreement != nullptr && (run.flags & KVO_CONFIRM_ISSUE) != 0) {
        TKvo509Req* ka = reqs.keyAgreement->getReq();
        if (ka != nullptr) {
            X509_ALGOR* alg = nullptr;
            X509_PUBKEY* pub = ka->getX509_PUBKEY();
            if (pub != nullptr && X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, pub) == 1 &&
                alg != nullptr) {
                // alg still belongs to the request, which the deletion below may destroy, so run
                // keeps a duplicate of its own.
                run.kaAlgorithm.reset(X509_ALGOR_dup(alg));
            }
            // The key ID is read into a local object first, because the deletion it is used for
            // may take away the request it came from.
            const TCASN1OctetString id = ka->getKeyID();
            run.user.container()->deleteAllKeyData(TCIdentifier(id));
        }
        // Key data deleted above may have taken list items with it: look the own one up again.
        reqs = findUserRequests(*run.user.container());
        // The merged request must not be processed as a second one.
        reqs.keyAgreement = nullptr;
    }
    // The own request first, then the key-agreement one; each is copied out before the first
    // change, since storing a signed request replaces the list item.
    TKvo509ReqCtx copies[2];
    // Counts the filled copies without gaps: if only the key-agreement request exists, it lands in
    // copies[0] and the loop below runs once.
    int n = 0;
    for (TKvo509ReqCtx* ctx : {reqs.own, reqs.keyAgreement}) {
        if (ctx == nullptr) {
            continue;
        }
        unsigned size = 0;
        void* der = ctx->i2d(size, nullptr);
        if (der == nullptr) {
            return KVO_E_DER_ENCODE;
        }
        // Encoding and decoding again gives a copy that shares nothing with the container's item.
        const bool ok = copies[n].d2i(static_cast<unsigned char*>(der), static_cast<int>(size)) != nullptr;
        OPENSSL_free(der);
        if (!ok) {
            return KVO_E_DECODE_ASN1;
        }
        ++n;
    }
    for (int i = 0; i < n; ++i) {
        const KvoStatus st = processRequest(run, copies[i]);
        // The first failure ends the run. The caller then leaves its bracket uncommitted and
        // restores the saved container, which also undoes an earlier request's change there.
        if (failed(st)) {
            return st;
        }
    }
    return 0;
}

} // namespace

extern "C" {

KvoStatus Kvo_CheckAdminCtxInt(HKvoCnt handle, uint32_t rights)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus { return checkAdminRights(csp, rights); });
}

int32_t Kvo_SetCAMode(int32_t on)
{
    setCaMode(on != 0);
    // Any non-zero argument is reported as 1, so 5 switches the mode on and returns 1.
    return on != 0 ? 1 : 0;
}

KvoStatus Kvo_ConfirmUserRequestInt(HKvoCnt admin, HKvoCnt user, uint32_t flags, int32_t days,
                                    const char* lockPassword)
{
    return withCsp(admin, [&](TKvo509Csp& adminCsp) -> KvoStatus {
        const HKvoDB db = liveSession(adminCsp);
        KvoStatus st = checkAdminRights(adminCsp, flags);
        if (st != 0) {
            return st;
        }
        st = checkAdminCertificate(adminCsp, db, true);
        if (st != 0) {
            return st;
        }
        // The user's handle is resolved only after the administrator's rights and certificate have
        // passed, so those errors are reported first.
        TKvo509Csp* userCsp = cspFromHandle(user);
        if (userCsp == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        const std::uint32_t op = flags & kOperationMask;
        if (op != KVO_CONFIRM_REQUEST && op != KVO_CONFIRM_ISSUE) {
            return KVO_E_NOT_SUPPORTED;
        }
        // The days matter only for issuing, where zero or a negative number would put the
        // certificate's end at or before its start.
        if (op == KVO_CONFIRM_ISSUE && days <= 0) {
            return KVO_E_MISSING_PARAM;
        }
        st = checkUserState(*userCsp);
        if (st != 0) {
            return st;
        }
        const UserRequests found = findUserRequests(*userCsp->container());
        if (found.own == nullptr && found.keyAgreement == nullptr) {
            return KVO_E_KEY_MISSING;
        }
        // What the user's container was, so that a failure half-way leaves nothing behind.
        SavedContainer saved(*userCsp);
        // Without a saved copy there would be nothing to go back to, so the call stops before its
        // first change.
        if (saved.status() != 0) {
            return saved.status();
        }
        // Null and "" differ here: null lets takeLockPassword use a request's challenge password,
        // while "" counts as given and blocks that.
        Run run{adminCsp,
                *userCsp,
                db,
                flags,
                days,
                TCString(lockPassword != nullptr ? lockPassword : ""),
                lockPassword != nullptr};
        KvoStatus result = 0;
        {
            // The inner block ends the bracket's life before saved.restore() below, so the
            // container is not restored inside an open update.
            TKvoUpdateBracket bracket(*userCsp->container());
            result = confirmRequests(run, found);
            if (!failed(result)) {
                result = bracket.commit();
            }
        }
        if (failed(result)) {
            saved.restore();
        }
        return result;
    });
}

KvoStatus Kvo_ConfirmUserRequestA(HKvoCnt admin, HKvoCnt user)
{
    // Signs the user's plain requests and never issues a certificate. They are all copied first,
    // then each is signed, written to the database if there is a session, and stored; the signer's
    // CA chain follows at the end.
    return withCsp(admin, [&](TKvo509Csp& adminCsp) -> KvoStatus {
        TKvo509Csp* userCsp = cspFromHandle(user);
        if (userCsp == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        const HKvoDB db = liveSession(adminCsp);
        KvoStatus st = checkUserState(*userCsp);
        if (st != 0) {
            return st;
        }
        const UserRequests found = findUserRequests(*userCsp->container());
        if (found.own == nullptr && found.keyAgreement == nullptr) {
            return KVO_E_KEY_MISSING;
        }
        TKvo509* signer = adminCsp.getSelfCrt();
        if (signer == nullptr) {
            return KVO_E_NO_CERTIFICATE;
        }
        SavedContainer saved(*userCsp);
        if (saved.status() != 0) {
            return saved.status();
        }
        // The provisional answer, which stands as long as no request has been signed. If none
        // qualifies but the CA chain is saved, it becomes 0 below.
        KvoStatus result = KVO_E_KEY_EXISTS;
        bool processed = false;
        {
            TKvoUpdateBracket bracket(*userCsp->container());
            // Copies: storing a signed request replaces the list item the context lives in.
            std::vector<std::vector<unsigned char>> ders;
            for (TKvo509ReqCtx* ctx : {found.own, found.keyAgreement}) {
                // A request of another type is passed over here, whereas processRequest would fail
                // on it.
                if (ctx == nullptr || ctx->getType() != kRequestCtxPlain) {
                    continue;
                }
                TKvo509Req p10;
                if (ctx->asP10Req(&p10)) {
                    unsigned size = 0;
                    void* der = p10.i2d(size, nullptr);
                    if (der != nullptr) {
                        const auto* b = static_cast<unsigned char*>(der);
                        // The bytes move into a vector so that the OpenSSL buffer can be freed at
                        // once.
                        ders.emplace_back(b, b + size);
                        OPENSSL_free(der);
                    }
                }
            }
            for (std::vector<unsigned char>& der : ders) {
                TKvo509Req p10(der.data(), static_cast<unsigned>(der.size()));
                TKvoSignedReq signedReq(&p10);
                result = static_cast<KvoStatus>(signedReq.x509Sign(signer));
                // Without a live session the database step is left out, whereas confirmOne returns
                // an error unless KVO_CONFIRM_NO_DB is set.
                if (result == 0 && db != 0) {
                    result = putObjectIntoBase(db, signedReq, signer, adminRequestStatus(), nullptr);
                }
                if (!failed(result)) {
                    result = storeSignedRequest(*userCsp, signedReq);
                }
                if (failed(result)) {
                    // Leaves only the loop: the chain step below still runs, but the failed result
                    // prevents the commit and leads to the restore.
                    break;
                }
                processed = true;
            }
            TCXCertsChain chain;
            TKvoLibCrlList::instance().initCAsChain(&chain, TCFlags<unsigned int>(kvoCacSameCAChains),
                                                    signer);
            // A non-zero answer means the chain was saved; only then is the administrator's root
            // added as well.
            if (userCsp->saveCrtChain(&chain) == 0) {
                TKvo509* root = adminCsp.getRootCACrt();
                if (root != nullptr) {
                    userCsp->addCertificate(root);
                }
                // Only the provisional answer becomes a success here: a failed signature or
                // database write stays a failure.
                if (!processed && result == KVO_E_KEY_EXISTS) {
                    result = 0;
                }
            }
            // The chain and the signed requests are committed together, and a failing commit
            // becomes the result, so it leads to the restore too.
            if (!failed(result)) {
                result = bracket.commit();
            }
        }
        if (failed(result)) {
            saved.restore();
        }
        return result;
    });
}

} // extern "C"

KVO_C_ALIAS(Kvo_CheckAdminCtx, Kvo_CheckAdminCtxInt);
KVO_C_ALIAS(Kvo_ConfirmUserRequest, Kvo_ConfirmUserRequestInt);

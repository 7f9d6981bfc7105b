// Administrator tests, CA mode, and the confirmation and issue of users' certificate requests by
// an administrator's context.
#include <pkiapi/kvo_ca_api.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <openssl/x509.h>

#include <baselib/TCFlags.h>
#include <baselib/status_codes.h>
#include <baselib/udate.h>
#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/TKvoLibCrlList.h>
#include <pkiapi/TKvoUpdateBracket.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "api_guard_impl.h"
#include "ca_ops_impl.h"
#include "container_change_impl.h"
#include "csp_handle_impl.h"
#include "own_objects_impl.h"

using namespace kvo::pkiapi;

namespace {

constexpr std::uint32_t kOperationMask = 0x7;
constexpr std::int64_t kDaySeconds = 86400;
constexpr int kRequestCtxPlain = 0;

// The two request contexts of a user: own first, then the new key-agreement key's.
struct UserRequests
{
    TKvo509ReqCtx* own = nullptr;
    TKvo509ReqCtx* keyAgreement = nullptr;
};

TKvo509ReqCtx* reqCtxOf(TCX509ObjBuffer* item)
{
    return item != nullptr ? dynamic_cast<TKvo509ReqCtx*>(item->object()) : nullptr;
}

UserRequests findUserRequests(TCBaseUserKeysContext& c)
{
    UserRequests r;
    r.own = reqCtxOf(c.getSelfReqBuff());
    r.keyAgreement = reqCtxOf(c.findEncodeReqBuff(true));
    if (r.keyAgreement == r.own) {
        r.keyAgreement = nullptr;
    }
    return r;
}

// A user with a certificate may only ask for a new key-agreement key.
KvoStatus checkUserState(TKvo509Csp& user)
{
    TCBaseUserKeysContext& c = *user.container();
    const bool hasCert = user.getSelfCrt() != nullptr || user.getSelfNewCrt() != nullptr;
    if (hasCert && c.findEncodeReqBuff(false) == nullptr) {
        return KVO_E_KEY_EXISTS;
    }
    return 0;
}

KvoStatus storeSignedRequest(TKvo509Csp& user, TKvoSignedReq& req)
{
    const std::vector<std::uint8_t> der = objectDer(req);
    if (der.empty()) {
        return KVO_E_DER_ENCODE;
    }
    return user.container()->addRequest(der.data(), static_cast<int>(der.size()), kcnSignReq, true);
}

// Copies of the user's request contexts, own first. Storing a signed request replaces the list
// item a context lives in, so each is copied out before the first change.
struct RequestCopies
{
    TKvo509ReqCtx items[2];
    int count = 0;
};

KvoStatus copyRequests(const UserRequests& reqs, RequestCopies& out)
{
    out.count = 0;
    for (TKvo509ReqCtx* ctx : {reqs.own, reqs.keyAgreement}) {
        if (ctx == nullptr) {
            continue;
        }
        std::vector<std::uint8_t> der = objectDer(*ctx);
        if (der.empty()) {
            return KVO_E_DER_ENCODE;
        }
        if (out.items[out.count].d2i(der.data(), static_cast<int>(der.size())) == nullptr) {
            return KVO_E_DECODE_ASN1;
        }
        ++out.count;
    }
    return 0;
}

// Everything one confirmation or issue run needs.
struct Run
{
    TKvo509Csp& admin;
    TKvo509Csp& user;
    HKvoDB db;
    std::uint32_t flags;
    std::int64_t days;
    TCString lockPassword;
    bool hasLockPassword;
    // The key-agreement key's parameters when its request is merged into the own certificate.
    kvo::ossl::AlgorPtr kaAlgorithm{};
};

// Unless the run keeps off the database, obj is stored there with the lock password (when any),
// issued by the administrator, with status.
KvoStatus storeInBase(Run& run, TKvo509Base& obj, std::int32_t status)
{
    if ((run.flags & KVO_CONFIRM_NO_DB) != 0) {
        return 0;
    }
    if (run.db == 0) {
        return KVO_E_NOT_INITIALIZED;
    }
    if (run.hasLockPassword) {
        obj.setLockPassword(run.lockPassword.c_str());
    }
    return putObjectIntoBase(run.db, obj, run.admin.getSelfCrt(), status, nullptr);
}

void takeLockPassword(Run& run, TKvo509Req& req)
{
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
    TKvo509* signer = run.admin.getSelfCrt();
    TKvoSignedReq signedReq(&p10);
    KvoStatus st = static_cast<KvoStatus>(signedReq.x509Sign(signer));
    if (st != 0) {
        return st;
    }
    st = storeInBase(run, signedReq, kStatusConfirmed);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = storeSignedRequest(run.user, signedReq);
    if (bxl::isFailure(st)) {
        return st;
    }
    TKvo509* root = run.admin.getRootCACrt();
    if (root != nullptr) {
        run.user.addCertificate(root);
    }
    return 0;
}

KvoStatus issueOne(Run& run, TKvo509Req& p10)
{
    TKvo509 cert(&p10);
    if (run.kaAlgorithm != nullptr) {
        cert.addEKUFlag(KVO_NID_genKAKeys);
        cert.setKAExtPars(run.kaAlgorithm.get());
    }
    // The end is counted from local midnight in 64 bits: days * 86400 passes 2^31 after 24855
    // days.
    const std::int64_t start = today(false);
    KvoStatus st = run.admin.produceCertificate(&cert, static_cast<long>(start),
                                                static_cast<long>(start + run.days * kDaySeconds));
    if (st != 0) {
        return st;
    }
    TCXCertsChain chain;
    st = loadChainWithBase(run.admin, &chain, &cert);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = storeInBase(run, cert, 0);
    if (bxl::isFailure(st)) {
        return st;
    }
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
    takeLockPassword(run, p10);
    // Each request is a change of its own inside the run's: a failed one takes back what it did.
    TKvoUpdateBracket bracket(*run.user.container());
    const std::uint32_t op = run.flags & kOperationMask;
    const KvoStatus st = op == KVO_CONFIRM_REQUEST ? confirmOne(run, p10) : issueOne(run, p10);
    return bxl::isFailure(st) ? st : bracket.commit();
}

// Steps after the user's requests are found, with the user's bracket open; the run's own result.
KvoStatus confirmRequests(Run& run, const UserRequests& found)
{
    UserRequests reqs = found;
    if (reqs.own != nullptr && reqs.keyAgreement != nullptr && (run.flags & KVO_CONFIRM_ISSUE) != 0) {
        TKvo509Req* ka = reqs.keyAgreement->getReq();
        if (ka != nullptr) {
            X509_ALGOR* alg = nullptr;
            X509_PUBKEY* pub = ka->getX509_PUBKEY();
            if (pub != nullptr && X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, pub) == 1 &&
                alg != nullptr) {
                run.kaAlgorithm.reset(X509_ALGOR_dup(alg));
            }
            const TCASN1OctetString id = ka->getKeyID();
            run.user.container()->deleteAllKeyData(TCIdentifier(id));
        }
        // Key data deleted above may have taken list items with it: look the own one up again.
        reqs = findUserRequests(*run.user.container());
        reqs.keyAgreement = nullptr;
    }
    RequestCopies copies;
    KvoStatus st = copyRequests(reqs, copies);
    for (int i = 0; i < copies.count && !bxl::isFailure(st); ++i) {
        st = processRequest(run, copies.items[i]);
    }
    return st;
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
        const kvo::pkiapi::CspCall userCall(user);
        TKvo509Csp* userCsp = userCall.get();
        if (userCsp == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        const std::uint32_t op = flags & kOperationMask;
        if (op != KVO_CONFIRM_REQUEST && op != KVO_CONFIRM_ISSUE) {
            return KVO_E_NOT_SUPPORTED;
        }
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
        Run run{adminCsp,
                *userCsp,
                db,
                flags,
                days,
                TCString(lockPassword != nullptr ? lockPassword : ""),
                lockPassword != nullptr};
        // One change of the user's container: a failure puts it back as it was, so nothing
        // half-done is left behind and later changes are not held back by a bracket left open.
        return changeContainer(*userCsp, [&] { return confirmRequests(run, found); });
    });
}

KvoStatus Kvo_ConfirmUserRequestA(HKvoCnt admin, HKvoCnt user)
{
    return withCsp(admin, [&](TKvo509Csp& adminCsp) -> KvoStatus {
        const kvo::pkiapi::CspCall userCall(user);
        TKvo509Csp* userCsp = userCall.get();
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
        // One change of the user's container, as in Kvo_ConfirmUserRequestInt.
        return changeContainer(*userCsp, [&]() -> KvoStatus {
            RequestCopies copies;
            KvoStatus result = copyRequests(found, copies);
            if (bxl::isFailure(result)) {
                return result;
            }
            result = KVO_E_KEY_EXISTS;
            bool processed = false;
            for (int i = 0; i < copies.count; ++i) {
                TKvo509Req p10;
                if (copies.items[i].getType() != kRequestCtxPlain || !copies.items[i].asP10Req(&p10)) {
                    continue;
                }
                TKvoSignedReq signedReq(&p10);
                result = static_cast<KvoStatus>(signedReq.x509Sign(signer));
                if (result == 0 && db != 0) {
                    result = putObjectIntoBase(db, signedReq, signer, adminRequestStatus(), nullptr);
                }
                if (!bxl::isFailure(result)) {
                    result = storeSignedRequest(*userCsp, signedReq);
                }
                if (bxl::isFailure(result)) {
                    break;
                }
                processed = true;
            }
            TCXCertsChain chain;
            TKvoLibCrlList::instance().initCAsChain(&chain, TCFlags<unsigned int>(kvoCacSameCAChains),
                                                    signer);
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
            return result;
        });
    });
}

} // extern "C"

KVO_C_ALIAS(Kvo_CheckAdminCtx, Kvo_CheckAdminCtxInt);
KVO_C_ALIAS(Kvo_ConfirmUserRequest, Kvo_ConfirmUserRequestInt);

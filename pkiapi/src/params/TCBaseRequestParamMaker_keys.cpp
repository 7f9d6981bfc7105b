// The request parameter maker's key half: default domain parameters from the crypto-parameter
// template, new key pairs and their requests, requests signed with the current key, and new key
// containers made from a template.
#include <pkiapi/TCBaseRequestParamMaker.h>

#include <vector>

#include <openssl/x509.h>

#include "key_life_impl.h"
#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/TKvoUpdateBracket.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>

namespace {

using kvo::pkiapi::kEncodeKUClear;
using kvo::pkiapi::kEncodeKUSet;
using kvo::pkiapi::kRequestForEncodeKey;
using kvo::pkiapi::kSignKUClear;
using kvo::pkiapi::kSignKUSet;
// Room for a request signed with the current key.
constexpr unsigned kSignedRequestRoom = 16384;

TCIdentifier idOf(const TCASN1OctetString& os)
{
    return TCIdentifier(os.getData(), os.getLength());
}

// Both entry points that take a flag word read it alike: the key-agreement parameters carried
// in the signature request stand for the key-agreement key, and a word that asks for no kind of
// key means a signature key, keeping its other bits. Each modifier acts on the signature key as
// it does beside the signature kind (the key-agreement parameters belong only to the signature
// request); read as asking for nothing, such a word made nothing and answered success.
unsigned adjustFlags(unsigned flags)
{
    if ((flags & rmKAParsInSignReq) != 0) {
        flags &= ~static_cast<unsigned>(rmKeyAgreementKeys);
    }
    if ((flags & (rmSignatureKeys | rmKeyAgreementKeys)) == 0) {
        flags |= rmSignatureKeys;
    }
    return flags;
}

// The template's certificates (the issuing chain) go into the new container; how many were
// stored is not a status.
void storeTemplateChain(const TKvoP12Template* tmpl, TKvo509Csp& csp)
{
    if (tmpl == nullptr) {
        return;
    }
    TCXCertsChain chain;
    tmpl->getX509List(chain);
    if (chain.getCount() > 0) {
        csp.saveCrtChain(&chain);
    }
}

// What the three ways of making a container share once its default parameters are set: the
// container's update is opened, its password set from empty, the profile taken (the default one
// standing in for an unregistered number; skipped for 0 unless always) and the parameter text,
// when given, applied. The update stays open on failure: the caller decides.
KvoStatus openNewContainer(TCBaseRequestParamMaker& maker, TKvo509Csp& csp, const char* password,
                           int profileId, bool always, const char* params)
{
    csp.beginUpdate();
    KvoStatus st = csp.container()->changePassword("", password, true);
    if (bxl::isFailure(st)) {
        return st;
    }
    if (always || profileId != 0) {
        st = maker.useProfileOrDefault(profileId);
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    return params != nullptr ? maker.setReqParams(params) : 0;
}

// The end of making a container: after the keys and requests (st) the template's chain is
// stored and the update closed, which saves the container.
KvoStatus closeNewContainer(KvoStatus st, const TKvoP12Template* tmpl, TKvo509Csp& csp)
{
    if (bxl::isFailure(st)) {
        return st;
    }
    storeTemplateChain(tmpl, csp);
    return csp.endUpdate(false);
}

// A profile's caption for journal lines: the maker's profile, else the registered profile of the
// number, else the template's record.
TCString captionOf(const TCXProfileDescriptor* profile, int profileId, const TKvoP12Template* tmpl)
{
    TCString caption = profile != nullptr ? profile->caption : getProfileCaptionInt(profileId);
    if (caption.isEmpty() && tmpl != nullptr) {
        tmpl->getProfileCaption(profileId, caption);
    }
    return caption;
}

} // namespace

KvoStatus TCBaseRequestParamMaker::initCtxCryptoPars(int profileId, TCBaseUserKeysContext& container)
{
    TKvoP12Template* tmpl = template_;
    if (tmpl == nullptr || !tmpl->isGood()) {
        csHLogFmtText(static_cast<int>(KVO_E_NOT_INITIALIZED), "%s",
                      "Не инициализирован шаблон криптопараметров системы!");
        return KVO_E_NOT_INITIALIZED;
    }
    TCDSTUDomainPars sign;
    KvoStatus st = tmpl->initCryptoParamters(sign, profileId, false);
    if (bxl::isFailure(st)) {
        const TCString caption = captionOf(nullptr, profileId, tmpl);
        csHLogFmtText(static_cast<int>(st), "Инициализация криптопараметров для профиля \"%s\".%s!",
                      caption.c_str(), BRTL_GetTextMessage(static_cast<int>(st)));
        return st;
    }
    container.setDefSignPars(&sign);
    if (tmpl->specifyKAPars(profileId)) {
        TCDSTUDomainPars ka;
        st = tmpl->initCryptoParamters(ka, profileId, true);
        if (!bxl::isFailure(st)) {
            container.setDefEncodePars(&ka);
        }
    }
    return st;
}

KvoStatus TCBaseRequestParamMaker::generateKeys(TKvo509Csp* csp, unsigned flags)
{
    if (csp == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The keys and requests are one change, saved once at the end. A failure of either half, or
    // of the save, takes back all of it (a key made before a request failed included) and closes
    // the bracket: what the call answered as not done is neither shown nor written by a later
    // save, and no bracket left open holds back the container's later saves.
    TKvoUpdateBracket bracket(*csp->container());
    if (const KvoStatus prepared = prepareParams(TCFlags<unsigned long>(flags)); bxl::isFailure(prepared)) {
        return prepared;
    }
    const int profileId = profile_ != nullptr ? profile_->number : 0;
    const TKvo509Name subject = nameList_.asX509name();

    if ((flags & rmSignatureKeys) != 0) {
        const unsigned clear = (flags & rmKeepKeyUsage) != 0 ? 0 : kSignKUClear;
        if ((flags & rmKAParsInSignReq) != 0) {
            X509_ALGOR* ka = template_ != nullptr ? template_->getCryptoParamters(profileId, true) : nullptr;
            if (ka == nullptr) {
                const TCString caption = captionOf(profile_, profileId, template_);
                csHLogFmtText(static_cast<int>(KVO_E_MISSING_PARAM),
                              "Инициализация криптопараметров для ключей связи профиля \"%s\". %s!",
                              caption.c_str(), KvoGetErrorText(static_cast<int32_t>(KVO_E_MISSING_PARAM)));
                return KVO_E_MISSING_PARAM;
            }
            x509Exts_.setKAExtPars(ka);
        }
        x509Exts_.chageKU(kSignKUSet, clear);
        TKvo509Req req;
        req.assignChallengePassword(challengePassword_.c_str());
        TCIdentifier id;
        KvoStatus st = csp->generateNewSignKeys(&id);
        if (!bxl::isFailure(st)) {
            st = static_cast<KvoStatus>(req.createFromCSP(csp, id, subject, &x509Exts_, 0));
        }
        if (!bxl::isFailure(st) && (flags & rmSignOwnRequest) != 0) {
            st = signOwnRequest(csp, &req, flags);
        }
        if (bxl::isFailure(st)) {
            return st;
        }
    }

    if ((flags & rmKeyAgreementKeys) != 0) {
        if ((flags & rmKeepKeyUsage) == 0) {
            x509Exts_.chageKU(kEncodeKUSet, kEncodeKUClear);
        }
        TCDSTUDomainPars found;
        TCBaseDomainPars* pars = nullptr;
        if ((flags & rmSignOwnRequest) != 0 && csp->container()->getDefEncodePars() == nullptr) {
            pars = findSutableEncodeDomainPars(&found);
        }
        TKvo509Req req;
        req.assignChallengePassword(challengePassword_.c_str());
        TCIdentifier id;
        KvoStatus st = csp->generateNewEncodeKeysEx(&id, pars);
        if (!bxl::isFailure(st)) {
            st =
                static_cast<KvoStatus>(req.createFromCSP(csp, id, subject, &x509Exts_, kRequestForEncodeKey));
        }
        if (!bxl::isFailure(st) && (flags & rmSignOwnRequest) != 0) {
            st = signOwnRequest(csp, &req, flags);
        }
        if (bxl::isFailure(st)) {
            return st;
        }
    }
    return bracket.commit();
}

KvoStatus TCBaseRequestParamMaker::signOwnRequest(TKvo509Csp* csp, TKvo509Req* req, unsigned flags)
{
    if (csp == nullptr || req == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    std::vector<unsigned char> buf(kSignedRequestRoom);
    unsigned size = kSignedRequestRoom;
    KvoStatus st = csp->makeSignedRequest(req, buf.data(), &size, flags);
    if (bxl::isFailure(st)) {
        return st;
    }
    TCBaseUserKeysContext* ctx = csp->container();
    st = ctx->delRequestInt(idOf(req->getKeyID()), true);
    if (bxl::isFailure(st)) {
        return st;
    }
    return ctx->addRequest(buf.data(), static_cast<int>(size), kcnSignReq, false);
}

TCDSTUDomainPars* TCBaseRequestParamMaker::findSutableEncodeDomainPars(TCDSTUDomainPars* pars)
{
    if (pars == nullptr) {
        return nullptr;
    }
    if (pattern_ != nullptr) {
        // A key-agreement certificate names the parameters its key was made with.
        if (pattern_->isForKeyAgreement() && !pattern_->isForSign() && pattern_->getCert() != nullptr) {
            X509_ALGOR* alg = nullptr;
            const X509_PUBKEY* pub = X509_get_X509_PUBKEY(pattern_->getCert());
            if (pub != nullptr && X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, pub) == 1 &&
                alg != nullptr && !bxl::isFailure(pars->fromX509_ALGOR(alg))) {
                return pars;
            }
        }
        // A start certificate carries the key-agreement parameters its owner is to use.
        if (pattern_->isStart()) {
            X509_ALGOR* alg = x509Exts_.getKAExtPars();
            const bool good = alg != nullptr && !bxl::isFailure(pars->fromX509_ALGOR(alg));
            X509_ALGOR_free(alg);
            if (good) {
                return pars;
            }
        }
    }
    const int profileId = profile_ != nullptr ? profile_->number : 0;
    if (template_ != nullptr && !bxl::isFailure(template_->initCryptoParamters(*pars, profileId, true))) {
        return pars;
    }
    return nullptr;
}

KvoStatus TCBaseRequestParamMaker::createNewCSP(const void* tmpl, unsigned tmplSize, int profileId,
                                                const char* params, const char* fileName,
                                                const char* password, TKvo509Csp* csp)
{
    if (csp == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCBaseUserKeysContext* ctx = csp->container();
    // Checked before the template is touched: a container in use keeps its parameters.
    if (ctx->alreadyGenerated(rmSignatureKeys | rmKeyAgreementKeys, false)) {
        return KVO_E_KEY_EXISTS;
    }
    KvoStatus st = d2iP12Template(tmpl, tmplSize, &ownTemplate_);
    if (bxl::isFailure(st)) {
        csHLogFmtText(static_cast<int>(st), "Инициализация шаблона криптопараметров. %s!",
                      KvoGetErrorText(static_cast<int32_t>(st)));
        return st;
    }
    template_ = &ownTemplate_;
    st = initCtxCryptoPars(profileId, *ctx);
    if (bxl::isFailure(st)) {
        return st;
    }
    ctx->setFileName(fileName);
    st = openNewContainer(*this, *csp, password, profileId, true, params);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = prepareParams(TCFlags<unsigned long>(0));
    if (bxl::isFailure(st)) {
        return st;
    }
    TKvo509Req req;
    req.assignChallengePassword(challengePassword_.c_str());
    st = static_cast<KvoStatus>(req.generate(csp, nameList_.asX509name(), &x509Exts_, false));
    return closeNewContainer(st, template_, *csp);
}

KvoStatus TCBaseRequestParamMaker::createNewCSP0(const char* tmplFile, const char* fileName,
                                                 const char* password, TKvo509Csp* csp, unsigned flags,
                                                 int profileId)
{
    if (csp == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TCBaseUserKeysContext* ctx = csp->container();
    ctx->setFileName(fileName);
    flags = adjustFlags(flags);
    if (ctx->alreadyGenerated(flags, false)) {
        return KVO_E_KEY_EXISTS;
    }
    KvoStatus st = loadP12Template(tmplFile, &ownTemplate_);
    if (bxl::isFailure(st)) {
        return st;
    }
    template_ = &ownTemplate_;
    st = initCtxCryptoPars(profileId, *ctx);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = openNewContainer(*this, *csp, password, profileId, false, nullptr);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = prepareParams(TCFlags<unsigned long>(flags));
    if (bxl::isFailure(st)) {
        return st;
    }
    return closeNewContainer(generateKeys(csp, flags), template_, *csp);
}

KvoStatus TCBaseRequestParamMaker::createNewCSP_ex(TKvoP12Template* tmpl, int profileId, const char* params,
                                                   const char* fileName, const char* password,
                                                   TKvo509Csp* csp, unsigned flags)
{
    if (csp == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    template_ = tmpl;
    TCBaseUserKeysContext* ctx = csp->container();
    ctx->setFileName(fileName);
    flags = adjustFlags(flags);
    if (ctx->alreadyGenerated(flags, false)) {
        return KVO_E_KEY_EXISTS;
    }
    KvoStatus st = initCtxCryptoPars(profileId, *ctx);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = openNewContainer(*this, *csp, password, profileId, true, params);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = prepareParams(TCFlags<unsigned long>(flags));
    if (bxl::isFailure(st)) {
        return st;
    }
    return closeNewContainer(generateKeys(csp, flags), template_, *csp);
}

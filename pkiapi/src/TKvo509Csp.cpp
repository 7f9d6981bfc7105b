// Key-container context: signing keys, the own certificate, stored certificates and requests.
#include <pkiapi/TKvo509Csp.h>

#include <cstdarg>

#include <baselib/journal.h>
#include <baselib/udate.h>
#include <pkicore/objects/TKvo509.h>

#include "csp_keys_impl.h"

TKvoCspKeySource::~TKvoCspKeySource() = default;

EVP_PKEY* TKvoCspKeySource::signKey(bool)
{
    return nullptr;
}

EVP_PKEY* TKvoCspKeySource::encodeKey(bool)
{
    return nullptr;
}

EVP_PKEY* TKvoCspKeySource::privateKeyFor(const TCASN1OctetString&)
{
    return nullptr;
}

TKvo509* TKvoCspKeySource::selfCertificate()
{
    return nullptr;
}

KvoStatus TKvoCspKeySource::addCertificate(const TKvo509&)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvoCspKeySource::addRequest(const TKvo509Req&, bool)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvoCspKeySource::generate(TCIdentifier*)
{
    return KVO_E_NOT_SUPPORTED;
}

KvoStatus TKvoCspKeySource::activateNextKeys(unsigned)
{
    return KVO_E_NOT_SUPPORTED;
}

void setCspKeySource(TKvo509Csp& csp, TKvoCspKeySource* source)
{
    csp.keys_ = source;
    csp.clear();
}

TKvo509Csp::TKvo509Csp() = default;

TKvo509Csp::TKvo509Csp(const TKvo509Csp& other) : TCNSBasicCSP()
{
    copyFrom(other);
}

TKvo509Csp::~TKvo509Csp() = default;

KvoStatus TKvo509Csp::duplicate(TCNSBasicCSP& other)
{
    TKvo509Csp* target = dynamic_cast<TKvo509Csp*>(&other);
    if (target == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    target->keys_ = keys_;
    target->reset();
    return 0;
}

KvoStatus TKvo509Csp::produceCertificate(TKvo509* cert, long notBefore, long notAfter)
{
    TKvo509* self = getSelfCrt();
    if (self == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    return self->produseCertificateTM(cert, TCASN1Time(ajustCertNBDate(notBefore)), TCASN1Time(notAfter));
}

void TKvo509Csp::clear()
{
    keyIDText_.clear();
    algText_.clear();
    reset();
}

KvoStatus TKvo509Csp::addIssuersExtensions(TKvo509*)
{
    return 0;
}

KvoStatus TKvo509Csp::copyFrom(const TKvo509Csp& other)
{
    keys_ = other.keys_;
    clear();
    return 0;
}

void TKvo509Csp::reset()
{
    signKey_.free();
}

bool TKvo509Csp::empty() const
{
    return keys_ == nullptr;
}

TKvo509* TKvo509Csp::getSelfCrt()
{
    TKvo509* cert = keys_ != nullptr ? keys_->selfCertificate() : nullptr;
    if (cert != nullptr) {
        cert->setCSP(this);
    }
    return cert;
}

TVmEvpKey* TKvo509Csp::signPrivateKey()
{
    if (signKey_.empty()) {
        getDefSignKey(&signKey_, false);
    }
    return &signKey_;
}

EVP_PKEY* TKvo509Csp::velmarGetEVP_SignKey(bool next)
{
    return keys_ != nullptr ? keys_->signKey(next) : nullptr;
}

EVP_PKEY* TKvo509Csp::velmarGetEVP_EncodeKey(bool next)
{
    return keys_ != nullptr ? keys_->encodeKey(next) : nullptr;
}

TVmEvpKey* TKvo509Csp::getDefSignKey(TVmEvpKey* holder, bool next)
{
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    h->set(velmarGetEVP_SignKey(next));
    return h;
}

TVmEvpKey* TKvo509Csp::getDefEncodeKey(TVmEvpKey* holder, bool next)
{
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    h->set(velmarGetEVP_EncodeKey(next));
    return h;
}

TVmEvpKey* TKvo509Csp::getEvpPKey(TVmEvpKey* holder, TKvo509* cert)
{
    TVmEvpKey* h = holder != nullptr ? holder : &signKey_;
    EVP_PKEY* key = (keys_ != nullptr && cert != nullptr) ? keys_->privateKeyFor(cert->getKeyID()) : nullptr;
    if (key == nullptr) {
        return getDefSignKey(h, false);
    }
    h->set(key);
    return h;
}

KvoStatus TKvo509Csp::generate(TCIdentifier* id)
{
    const KvoStatus st = keys_ != nullptr ? keys_->generate(id) : KVO_E_NOT_SUPPORTED;
    return iLogError(st, "Генерация очередных ключей");
}

KvoStatus TKvo509Csp::activateNextKeys(unsigned flags)
{
    const KvoStatus st = keys_ != nullptr ? keys_->activateNextKeys(flags) : KVO_E_NOT_SUPPORTED;
    if (st < 0xC0000000u) {
        clear();
    }
    return st;
}

bool TKvo509Csp::addRequest(const TKvo509Req* req, bool flag)
{
    if (req == nullptr) {
        return false;
    }
    const KvoStatus st = keys_ != nullptr ? keys_->addRequest(*req, flag) : KVO_E_NOT_SUPPORTED;
    if (st < 0xC0000000u) {
        clear();
    }
    return iLogError(st, "Добавление в контейнер запроса на сертифкат") < 0xC0000000u;
}

bool TKvo509Csp::addCertificate(const TKvo509* cert)
{
    return storeCertificate(cert) < 0xC0000000u;
}

KvoStatus TKvo509Csp::storeCertificate(const TKvo509* cert)
{
    if (cert == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const KvoStatus st = keys_ != nullptr ? keys_->addCertificate(*cert) : KVO_E_NOT_SUPPORTED;
    return iLogError(st, "Добавление в контейнер сертифката \"%s\"",
                     const_cast<TKvo509*>(cert)->commonName().c_str());
}

KvoStatus TKvo509Csp::iLogError(KvoStatus status, const char* format, ...)
{
    if (status < 0xC0000000u || format == nullptr) {
        return status;
    }
    TCString text;
    va_list args;
    va_start(args, format);
    text.vprintf(format, args);
    va_end(args);
    csHLogFmtText(static_cast<int>(status), "%s. %s", text.c_str(),
                  KvoGetErrorText(static_cast<int32_t>(status)));
    return status;
}

extern "C" long ajustCertNBDate(long t)
{
    // A start time on today's local date moves to now, so a certificate made today is valid at
    // once; calendar dates are compared, not 86400-second spans, since local days vary in length.
    dateRec day;
    dateRec now;
    u2date(t, &day);
    getTodayDateRec(&now);
    if (day.year == now.year && day.month == now.month && day.day == now.day) {
        return u_time(false);
    }
    return t;
}

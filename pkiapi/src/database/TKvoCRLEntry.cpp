// Cache entry of one CRL issuer: loading, verifying and refreshing the base and delta CRLs from
// the certificate database.
#include <pkiapi/TKvoCRLEntry.h>

#include <cstring>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvo509ObjInfo.h>
#include <pkicore/objects/crl/crl_db_ids.h>
#include <pkicore/objects/object_classes.h>

#include "crl_cache_impl.h"
#include "crl_db_reads_impl.h"

namespace {

const char* statusText(KvoStatus st)
{
    return KvoGetErrorText(static_cast<std::int32_t>(st));
}

} // namespace

TKvoCRLEntry::TKvoCRLEntry() = default;

TKvoCRLEntry::~TKvoCRLEntry()
{
    // Detach before the delta goes, so the base never points at a freed delta.
    assignDeltaCrl(nullptr);
}

void TKvoCRLEntry::reset()
{
    const TCCSLocker guard(loadLock_);
    map_.clear();
    assignDeltaCrl(nullptr);
    delta_.reset();
    clean();
    issuer_.cleanCache();
    signer_.cleanCache();
    loadTime_ = 0;
}

KvoStatus TKvoCRLEntry::readCrl(HKvoDB db, const char* idText, TKvoCrl& into)
{
    return kvo::pkiapi::crlDbReadObject(db, into, idText);
}

KvoStatus TKvoCRLEntry::verify(TKvoCrl& crl)
{
    const TCCSLocker guard(loadLock_);
    const KvoStatus st = static_cast<KvoStatus>(crl.x509verify(&signer_));
    if (bxl::isFailure(st)) {
        BX_HLogFmtText(static_cast<int>(st), "Ошибка проверки подписи %sСОС издателя \"%s\". %s!",
                       crl.isDelta() ? "дельта-" : "", signer_.commonName().c_str(), statusText(st));
    }
    return st;
}

KvoStatus TKvoCRLEntry::loadFromDB(HKvoDB db, const char* idText)
{
    const TCCSLocker guard(loadLock_);
    loadTime_ = 0;
    if (idText == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    KvoStatus st = readCrl(db, idText, *this);
    if (bxl::isFailure(st)) {
        BX_HLogFmtText(static_cast<int>(st), "Загрузка СОС из БД ЦР, ID:%s. %s!", idText, statusText(st));
        return st == KVO_E_DB_NO_DATA ? KVO_E_CRL_REFERENCE : st;
    }
    kvo::pkiapi::crlLoadReached(idText);
    st = kvo::pkiapi::crlDbReadObject(db, issuer_, idText);
    if (bxl::isFailure(st)) {
        BX_HLogFmtText(static_cast<int>(st), "Загрузка сертификата издателя СОС \"%s\" из БД ЦР, ID:%s. %s!",
                       commonName().c_str(), idText, statusText(st));
        return st;
    }
    signer_ = issuer_;
    st = verify(*this);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = loadDelta(db, getDeltaDBIDStr(TCString(idText)).c_str());
    if (bxl::isFailure(st)) {
        return st;
    }
    loadTime_ = kvo::pkiapi::crlCacheNow();
    map_.update(*this);
    return 0;
}

KvoStatus TKvoCRLEntry::loadDelta(HKvoDB db, const char* deltaIdText)
{
    const TCCSLocker guard(loadLock_);
    TKvo509ObjInfo record;
    const KvoStatus found = kvo::pkiapi::crlDbReadRecord(db, kcnCrl, deltaIdText, record);
    if (found == KVO_E_DB_NO_DATA) {
        return 0; // no delta stored: the base answers alone
    }
    if (bxl::isFailure(found)) {
        return found;
    }
    if (delta_ != nullptr && getDelta() == delta_.get() && delta_->longNumber() >= record.Status) {
        return 0;
    }
    // Read aside and verify first: a failure leaves the attached delta as it was.
    auto fresh = std::make_unique<TKvoCrl>();
    KvoStatus st = readCrl(db, deltaIdText, *fresh);
    if (bxl::isFailure(st)) {
        BX_HLogFmtText(static_cast<int>(KVO_E_CRL_REFERENCE), "Загрузка дельта-СОС из БД ЦР, ID:%s. %s!",
                       deltaIdText, statusText(st));
        return st;
    }
    st = verify(*fresh);
    if (bxl::isFailure(st)) {
        return st;
    }
    if (!assignDeltaCrl(fresh.get())) {
        return KVO_E_CRL_REFERENCE;
    }
    delta_ = std::move(fresh);
    return KVO_I_CRL_CHANGED;
}

KvoStatus TKvoCRLEntry::refreshCrl(HKvoDB db, TKvoCrl& crl, const char* idText)
{
    const TCCSLocker guard(loadLock_);
    TKvo509ObjInfo record;
    const KvoStatus found = kvo::pkiapi::crlDbReadRecord(db, kcnCrl, idText, record);
    if (found == KVO_E_DB_NO_DATA) {
        loadTime_ = 0;
        return KVO_E_CRL_REFERENCE;
    }
    if (bxl::isFailure(found)) {
        return found;
    }
    if (record.Status == crl.longNumber()) {
        return 0;
    }
    TKvoCrl fresh;
    KvoStatus st = readCrl(db, idText, fresh);
    if (bxl::isFailure(st)) {
        return st;
    }
    st = verify(fresh);
    if (bxl::isFailure(st)) {
        return st;
    }
    X509_CRL* taken = fresh.get(true);
    if (taken == nullptr) {
        return KVO_E_NO_MEMORY;
    }
    crl.set(taken);
    return KVO_I_CRL_CHANGED;
}

KvoStatus TKvoCRLEntry::refresh(HKvoDB db, const char* idText)
{
    if (idText == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // A question that waited here for another's refresh finds it done and answers at once.
    const TCCSLocker guard(loadLock_);
    const std::int64_t now = kvo::pkiapi::crlCacheNow();
    const std::int64_t loaded = loadTime_;
    if (loaded != 0 && now - loaded < kRefreshSeconds && now >= loaded) {
        return 0;
    }
    const KvoStatus base = refreshCrl(db, *this, idText);
    if (bxl::isFailure(base)) {
        return base;
    }
    // The delta is asked for in both cases as on the first load: read when the database holds
    // one with a higher number, and a missing delta is no failure.
    const KvoStatus delta = loadDelta(db, getDeltaDBIDStr(TCString(idText)).c_str());
    if (bxl::isFailure(delta)) {
        return delta;
    }
    loadTime_ = now;
    if (base == KVO_I_CRL_CHANGED) {
        // A new base CRL replaces the entries of the old one: rebuilt, not extended.
        map_.loadBase(*this);
    } else if (delta == KVO_I_CRL_CHANGED) {
        map_.update(*this);
    }
    return 0;
}

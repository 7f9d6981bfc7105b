// Key-container context: construction, container binding and the journal. Objects, stored items,
// hashing, signing, MAC, random numbers and key agreement, and the key life cycle have sources of
// their own (TKvo509Csp_objects.cpp, _items.cpp, _crypto.cpp, _life.cpp).
#include <pkiapi/TKvo509Csp.h>

#include <climits>
#include <cstdarg>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algbridge/algbridge.h>
#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <baselib/udate.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/TCSBlock.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "container_change_impl.h"

// ---- Construction and container binding.

TKvo509Csp::TKvo509Csp() = default;

TKvo509Csp::TKvo509Csp(const TKvo509Csp& other) : TCNSBasicCSP()
{
    copyFrom(other);
}

TKvo509Csp::~TKvo509Csp()
{
    freeContainer();
}

KvoStatus TKvo509Csp::duplicate(TCNSBasicCSP& other)
{
    TKvo509Csp* target = dynamic_cast<TKvo509Csp*>(&other);
    if (target == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    if (target == this) {
        return 0;
    }
    const KvoStatus st = container()->duplicate(*target->container());
    // The target answers from the copied keys from now on, not from a key it held before.
    target->reset();
    if (!bxl::isFailure(st)) {
        target->container_->setCSP(target);
    }
    return st;
}

void TKvo509Csp::clear()
{
    freeContainer();
    reset();
}

KvoStatus TKvo509Csp::produceCertificate(TKvo509* cert, long notBefore, long notAfter)
{
    TKvo509* self = getSelfCrt();
    if (self == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    return self->produseCertificateTM(cert, TCASN1Time(ajustCertNBDate(notBefore)), TCASN1Time(notAfter));
}

KvoStatus TKvo509Csp::addIssuersExtensions(TKvo509*)
{
    return 0;
}

KvoStatus TKvo509Csp::copyFrom(const TKvo509Csp& other)
{
    TCBaseUserKeysContext* copy = new TCBaseUserKeysContext(true);
    if (other.container_ != nullptr && other.container_ != copy) {
        other.container_->duplicate(*copy);
    }
    setContainer(copy);
    return 0;
}

TCBaseUserKeysContext* TKvo509Csp::container()
{
    if (container_ == nullptr) {
        container_ = new TCBaseUserKeysContext(true);
        container_->setCSP(this);
    }
    return container_;
}

KvoStatus TKvo509Csp::setContainer(TCBaseUserKeysContext* ctx)
{
    if (ctx != container_) {
        freeContainer();
    }
    container_ = ctx;
    // A key held from the former container must not sign for the new one.
    reset();
    if (container_ != nullptr) {
        container_->setCSP(this);
        container_->setupVolatileParams();
    }
    return 0;
}

void TKvo509Csp::freeContainer()
{
    if (container_ == nullptr) {
        return;
    }
    if (container_->shouldFree()) {
        delete container_;
    } else if (container_->getCSP() == this) {
        container_->setCSP(nullptr);
    }
    container_ = nullptr;
}

void TKvo509Csp::reset()
{
    // What was answered from the held key goes with it: the key-ID and algorithm texts of the
    // active object and a digest bound to the key.
    keyIDText_.clear();
    algText_.clear();
    setKey(signKey_, nullptr);
}

void TKvo509Csp::setKey(TVmEvpKey& holder, EVP_PKEY* key)
{
    const EVP_PKEY* held = holder;
    if (&holder == &signKey_ && held != nullptr && key != held && md_.getEVP_PKEY() == held) {
        // The digest would go on signing with a key no longer held, or freed.
        md_.clear();
    }
    holder.set(key);
}

bool TKvo509Csp::empty() const
{
    return container_ == nullptr || container_->empty();
}

KvoStatus TKvo509Csp::open(const char* name, const char* password)
{
    reset();
    const KvoStatus st = container()->load(name, password);
    if (!bxl::isFailure(st)) {
        container_->setCSP(this);
    }
    return st;
}

KvoStatus TKvo509Csp::load(const char* name, const char* password)
{
    return iLogError(open(name, password), "Загрузка контейнера \"%s\"", name != nullptr ? name : "");
}

KvoStatus TKvo509Csp::close()
{
    const KvoStatus st = updateCtx();
    if (container_ != nullptr) {
        container_->clear();
    }
    reset();
    return st;
}

KvoStatus TKvo509Csp::Kvo_SaveAs(const char* name)
{
    if (empty()) {
        return KVO_E_NO_DATA;
    }
    container_->setFileName(name);
    container_->setModified(true);
    return updateCtx();
}

KvoStatus TKvo509Csp::passwordDecode(const char* password)
{
    return container()->paswDecode(password, nullptr);
}

KvoStatus TKvo509Csp::changePassword(const char* oldPassword, const char* newPassword)
{
    // One change: when the save fails the container keeps the password its file is under.
    return kvo::pkiapi::changeContainer(*this, [&]() -> KvoStatus {
        const KvoStatus st = container()->changePassword(oldPassword, newPassword, false);
        if (!bxl::isFailure(st)) {
            container_->setModified(true);
        }
        return st;
    });
}

void TKvo509Csp::beginUpdate()
{
    container()->beginUpdate();
}

KvoStatus TKvo509Csp::endUpdate(bool force)
{
    return container()->endUpdate(force);
}

KvoStatus TKvo509Csp::updateCtx()
{
    if (container_ == nullptr || container_->updateCount() > 0) {
        return 0;
    }
    return container_->update();
}

// ---- Journal.

KvoStatus TKvo509Csp::iLogError(KvoStatus status, const char* format, ...)
{
    if (!bxl::isFailure(status) || format == nullptr) {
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

void TKvo509Csp::journalChange(int code, const char* format, ...)
{
    TCString text;
    va_list args;
    va_start(args, format);
    text.vprintf(format, args);
    va_end(args);
    container()->journalChange(code, "%s", text.c_str());
}

bool TKvo509Csp::logError(const char* text, KvoStatus status)
{
    // The text is journalled as it stands: a '%' in a name must not be read as a directive.
    iLogError(status, "%s", text != nullptr ? text : "");
    return !bxl::isFailure(status);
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

// Key-container context: signing keys, the own certificate, stored certificates and requests.
#include <pkiapi/TKvo509Csp.h>

#include <cstdarg>

#include <cstring>

#include <baselib/journal.h>
#include <baselib/udate.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/objects/TKvo509.h>

#include "csp_keys_impl.h"

// Forwards key, certificate and request operations of a context to the TKvoCspKeySource bound by
// setCspKeySource(), and does hashing and signing on the context's own digest md_. The base source
// answers null keys and KVO_E_NOT_SUPPORTED, so a derived source overrides just what it can do,
// and a context without a source gives the same answers. signKey_ holds the signing key between
// calls and is fetched on first use, so whatever changes the source or its keys must drop it
// through reset() or clear(). To sign, initSign() binds md_ to a key before hashUpdate(),
// hashFinal() and signHash() use it.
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

KvoStatus TKvoCspKeySource::load(const char*, const char*)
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

// The context stores the bare pointer and its destructor does not delete it, so the source must
// outlive each context that holds it, copies included. clear() follows the switch because a key
// held from the former source would go on signing.
void setCspKeySource(TKvo509Csp& csp, TKvoCspKeySource* source)
{
    csp.keys_ = source;
    csp.clear();
}

TKvo509Csp::TKvo509Csp() = default;

// The copy shares the source but takes over neither the held key nor the digest state; it fetches
// its own key on first use.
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
    // Without this the target would keep signing with the key it took from its former source.
    target->reset();
    return 0;
}

KvoStatus TKvo509Csp::produceCertificate(TKvo509* cert, long notBefore, long notAfter)
{
    TKvo509* self = getSelfCrt();
    if (self == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    // The issuer certificate works through this context, to which getSelfCrt() has just bound it.
    // Only the start time is adjusted; notAfter goes in as given.
    return self->produseCertificateTM(cert, TCASN1Time(ajustCertNBDate(notBefore)), TCASN1Time(notAfter));
}

// reset() drops the held key alone; this also drops the key ID and algorithm texts, which describe
// that key.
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

// A bound source is enough to count as non-empty, whether or not it has any keys to give.
bool TKvo509Csp::empty() const
{
    return container_ == nullptr && keys_ == nullptr;
}

TKvo509* TKvo509Csp::getSelfCrt()
{
    TKvo509* cert = keys_ != nullptr ? keys_->selfCertificate() : nullptr;
    if (cert != nullptr) {
        // Contexts made by copyFrom() or duplicate() share one source, so the certificate is bound
        // to the asking context on every call.
        cert->setCSP(this);
    }
    return cert;
}

// The returned pointer is never null, but the holder behind it is empty when the source has no
// key; callers test the key inside, as initSign() does.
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

// A null holder stands for the context's own signKey_, which signPrivateKey() then returns until
// reset(). Pass a separate holder to leave the held key alone.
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
    // No source, no certificate and an unknown key ID all fall back to the default signing key, so
    // a filled holder does not prove that the key belongs to cert.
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
    // Codes below 0xC0000000 count as success, as in iLogError(). The held key and its texts then
    // belong to the keys used before, and dropping them makes the next signPrivateKey() fetch the
    // new one.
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

KvoStatus TKvo509Csp::load(const char* name, const char* password)
{
    // Done before loading, so even a failed load leaves no held key from the former container.
    clear();
    const KvoStatus st = keys_ != nullptr ? keys_->load(name, password) : KVO_E_NOT_SUPPORTED;
    return iLogError(st, "Загрузка контейнера \"%s\"", name != nullptr ? name : "");
}

// A key passed in wins; with null the held default key is used. The digest is started afresh, so
// call this before each new run of hashUpdate().
KvoStatus TKvo509Csp::initSign(EVP_PKEY* key)
{
    const EVP_PKEY* bound = key;
    if (bound == nullptr) {
        bound = signPrivateKey()->get(false);
    }
    if (bound == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    if (!md_.setEVP_PKEY(bound)) {
        return KVO_E_CRYPTO_INIT;
    }
    if (!md_.isGood()) {
        return KVO_E_BAD_ALGORITHM;
    }
    return md_.init() ? 0 : KVO_E_CRYPTO_INIT;
}

KvoStatus TKvo509Csp::hashUpdate(const void* data, unsigned int size)
{
    // update() takes a signed length, so 0x80000000 bytes would arrive as a negative number. Null
    // data is accepted only with size 0.
    if (!md_.isGood() || (data == nullptr && size > 0) || size > 0x7FFFFFFFu) {
        return KVO_E_BAD_ALGORITHM;
    }
    return md_.update(data, static_cast<int>(size)) ? 0 : KVO_E_BAD_ALGORITHM;
}

KvoStatus TKvo509Csp::hashFinal(__Kvo_CDSTUBigNum* out)
{
    if (out == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // Goes in as the room and comes back as the digest's size. The later cast to uint8_t keeps it
    // whole only while the value array is at most 255 bytes.
    unsigned len = sizeof out->value;
    if (!md_.isGood() || !md_.final(out->value, &len) || len > sizeof out->value) {
        return KVO_E_BAD_ALGORITHM;
    }
    out->length = static_cast<uint8_t>(len);
    return 0;
}

KvoStatus TKvo509Csp::signHash(const __Kvo_CDSTUBigNum* hash, TCSBaseKey* sig)
{
    constexpr unsigned kSignatureRoom = 2048;
    if (hash == nullptr || sig == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The signature is made in a separate buffer, so sig is not touched until signing has
    // succeeded and the length is known.
    TCSBaseKey room;
    if (room.allocate(static_cast<int>(kSignatureRoom)) < static_cast<int>(kSignatureRoom)) {
        return KVO_E_NO_MEMORY;
    }
    unsigned len = kSignatureRoom;
    const KvoStatus st = md_.signHash(hash->value, hash->length, room.buffPtr(), &len);
    if (st != 0) {
        return st;
    }
    // Checked before the copy, since setData() would otherwise read past the end of the room.
    if (len > kSignatureRoom) {
        return KVO_E_BUFFER_TOO_SMALL;
    }
    return sig->setData(room.buffPtr(), static_cast<int>(len));
}

KvoStatus TKvo509Csp::verifyHash(const __Kvo_CDSTUBigNum* hash, const TCSBaseKey* sig)
{
    if (hash == nullptr || sig == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // Verification uses the key md_ holds, so one must be bound first, as initSign() does.
    return md_.verifyHash(hash->value, hash->length, sig->buffPtr(), static_cast<unsigned>(sig->getSize()));
}

// Hands the status back unchanged, so callers can wrap their return value in it. The format is a
// printf pattern: names go in as arguments, never as part of it.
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

// Later times today move back as well: at 15:00, both 09:00 and 23:00 of the same day become
// 15:00, while 23:00 of the day before is returned as it is.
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

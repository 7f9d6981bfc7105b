// The process-wide CRL cache: entries by issuer, revocation answers and CA chains.
#include <pkiapi/TKvoLibCrlList.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Base.h>

#include "crl_cache_impl.h"
#include "crl_db_reads_impl.h"

namespace {

constexpr int kListRoom = 4;
constexpr int kReleaseReason = 8;
constexpr long kValidStatus = 0x2002;
// A start certificate is answered by its issuer; a chain of start certificates longer than this
// is a loop in the database.
constexpr int kMaxStartDepth = 16;

/// A record's text field as a text, cut at its width when a client left it unterminated.
TCString fieldText(const char* field, std::size_t width)
{
    TCString out;
    out.setString(field, static_cast<unsigned>(strnlen(field, width)));
    return out;
}

std::mutex& listGuard()
{
    static std::mutex m;
    return m;
}

TKvoLibCrlList*& listSlot()
{
    static TKvoLibCrlList* list = nullptr;
    return list;
}

/// Resolves the issuer key and serial of the certificate stored under idText; a start
/// certificate resolves through its issuer's record. False (journalled) when a record is missing.
bool resolveCertificate(HKvoDB db, const TCString& idText, TCString& key, TCString& serial, int depth)
{
    TKvo509ObjInfo record;
    if (depth > kMaxStartDepth ||
        bxl::isFailure(kvo::pkiapi::crlDbReadRecord(db, kcnCertificate, idText.c_str(), record))) {
        BX_HLogFmtText(static_cast<int>(KVO_E_UNKNOWN_ISSUER),
                       "Ошибка определения идентификатора ключей издателя сертификата с ID:%s",
                       idText.c_str());
        return false;
    }
    serial = fieldText(record.SerialNumber, sizeof record.SerialNumber);
    const TCString issuerKey = fieldText(record.IssuerKeyID, sizeof record.IssuerKeyID);
    if ((static_cast<std::uint32_t>(record.Flags) & kvoRfStartCert) != 0) {
        return resolveCertificate(db, issuerKey, key, serial, depth + 1);
    }
    key = issuerKey;
    return true;
}

KvoStatus lookupIssuer(TKvo509& issuer, void* user, ASN1_OCTET_STRING* authorityKeyID, TKvo509* /*subject*/)
{
    if (authorityKeyID == nullptr ||
        !static_cast<TKvoLibCrlList*>(user)->copyIssuer(TCASN1OctetString(authorityKeyID, true), issuer)) {
        return KVO_E_NO_CERTIFICATE;
    }
    return 0;
}

} // namespace

namespace kvo::pkiapi {

void freeCrlCache()
{
    const std::lock_guard guard(listGuard());
    delete listSlot();
    listSlot() = nullptr;
}

} // namespace kvo::pkiapi

TKvoLibCrlList::TKvoLibCrlList() : TCCollection<TKvoCRLEntry>(kListRoom, kListRoom) {}

TKvoLibCrlList::~TKvoLibCrlList() = default;

TKvoLibCrlList& TKvoLibCrlList::instance()
{
    const std::lock_guard guard(listGuard());
    if (listSlot() == nullptr) {
        listSlot() = new TKvoLibCrlList();
    }
    return *listSlot();
}

TKvoCRLEntry* TKvoLibCrlList::findEntryLocked(const TCString& keyIdText)
{
    for (int i = 0; i < getCount(); ++i) {
        TKvoCRLEntry* entry = at(i);
        if (entry->map().keyIdText().compareIC(keyIdText.c_str()) == 0) {
            return entry;
        }
    }
    return nullptr;
}

TKvoCRLEntry* TKvoLibCrlList::findEntry(const char* keyIdText)
{
    if (keyIdText == nullptr || *keyIdText == '\0') {
        return nullptr;
    }
    const TCCSLocker guard(lock_);
    return findEntryLocked(TCString(keyIdText));
}

/// A first load under way: the questions about its issuer that come meanwhile wait for it.
struct TKvoLibCrlList::FirstLoad
{
    explicit FirstLoad(const TCString& key) : keyIdText(key) {}

    void finish()
    {
        const std::lock_guard guard(lock);
        done = true;
        finished.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(lock);
        finished.wait(guard, [this] { return done; });
    }

    const TCString keyIdText;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

KvoStatus TKvoLibCrlList::getEntry(HKvoDB db, const char* keyIdText)
{
    if (keyIdText == nullptr || *keyIdText == '\0') {
        return KVO_E_MISSING_PARAM;
    }
    const TCString key(keyIdText);
    for (;;) {
        TKvoCRLEntry* entry = nullptr;
        std::shared_ptr<FirstLoad> load;
        bool loading = false;
        {
            const TCCSLocker guard(lock_);
            entry = findEntryLocked(key);
            if (entry == nullptr) {
                const auto under = std::find_if(loads_.begin(), loads_.end(), [&](const auto& l) {
                    return l->keyIdText.compareIC(key.c_str()) == 0;
                });
                if (under != loads_.end()) {
                    load = *under;
                } else {
                    load = std::make_shared<FirstLoad>(key);
                    loads_.push_back(load);
                    loading = true;
                }
            }
        }
        if (entry != nullptr) {
            // Entries are never removed: the entry outlives the list's lock.
            return entry->refresh(db, keyIdText);
        }
        if (loading) {
            return loadEntry(db, key, *load);
        }
        // Another question loads this issuer: once it is done, its entry answers (refreshed only
        // when it is due), or, when that load failed, this question loads again.
        load->wait();
    }
}

KvoStatus TKvoLibCrlList::loadEntry(HKvoDB db, const TCString& keyIdText, FirstLoad& load)
{
    // However the load ends, an exception included, it leaves the list's loads and the questions
    // waiting for it go on.
    struct Done
    {
        TKvoLibCrlList& list;
        FirstLoad& load;
        ~Done()
        {
            {
                const TCCSLocker guard(list.lock_);
                std::erase_if(list.loads_, [this](const auto& l) { return l.get() == &load; });
            }
            load.finish();
        }
    } done{*this, load};

    // Built aside, without the list's lock, and appended finished.
    auto entry = std::make_unique<TKvoCRLEntry>();
    const KvoStatus st = entry->loadFromDB(db, keyIdText.c_str());
    if (bxl::isFailure(st)) {
        return st;
    }
    // A CRL filed under another issuer's key would never be found again: kept out of the list,
    // so that every question about that key does not add one more entry.
    if (entry->map().keyIdText().compareIC(keyIdText.c_str()) != 0) {
        return st;
    }
    const TCCSLocker guard(lock_);
    atInsert(getCount(), entry.get());
    entry.release();
    return st;
}

KvoStatus TKvoLibCrlList::answer(TKvoCRLEntry* entry, const char* serialText, TKvoCrlStatusRec* out)
{
    TKvo509LibRevInfo info;
    const TCString serial = TCString(serialText).upper();
    const int reason = entry->map().lookup(serial.c_str(), &info);
    if (reason == -1 || reason == kReleaseReason) {
        return 0;
    }
    if (out != nullptr) {
        out->reason = info.reason;
        out->revocationDate = info.revocationDate;
        out->invalidityDate = info.invalidityDate;
        out->holdCount = info.holdCount;
    }
    return KVO_E_CERT_REVOKED;
}

KvoStatus TKvoLibCrlList::checkRecord(HKvoDB db, const TKvo509ObjInfo* record, TKvoCrlStatusRec* out)
{
    if (record == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    const TCString key = fieldText(record->IssuerKeyID, sizeof record->IssuerKeyID);
    const KvoStatus st = getEntry(db, key.c_str());
    if (bxl::isFailure(st)) {
        return st;
    }
    TKvoCRLEntry* entry = findEntry(key.c_str());
    if (entry == nullptr) {
        return KVO_E_UNKNOWN_ISSUER;
    }
    return answer(entry, fieldText(record->SerialNumber, sizeof record->SerialNumber).c_str(), out);
}

KvoStatus TKvoLibCrlList::checkCertificate(HKvoDB db, const char* idText, TKvoCrlStatusRec* out)
{
    TCString key;
    TCString serial;
    if (idText == nullptr || !resolveCertificate(db, TCString(idText), key, serial, 0) || key.isEmpty()) {
        return KVO_E_UNKNOWN_ISSUER;
    }
    const KvoStatus st = getEntry(db, key.c_str());
    if (bxl::isFailure(st)) {
        return st;
    }
    TKvoCRLEntry* entry = findEntry(key.c_str());
    if (entry == nullptr) {
        return KVO_E_UNKNOWN_ISSUER;
    }
    return answer(entry, serial.c_str(), out);
}

TKvoCRLEntry* TKvoLibCrlList::findIssuer(const TCASN1OctetString& keyId)
{
    const TCCSLocker guard(lock_);
    return findIssuerLocked(keyId);
}

bool TKvoLibCrlList::copyIssuer(const TCASN1OctetString& keyId, TKvo509& copy)
{
    // Copied before the lock goes: a chain built meanwhile updates the certificate's status.
    const TCCSLocker guard(lock_);
    TKvoCRLEntry* entry = findIssuerLocked(keyId);
    if (entry == nullptr) {
        return false;
    }
    copy = entry->issuer();
    return true;
}

TKvoCRLEntry* TKvoLibCrlList::findIssuerLocked(const TCASN1OctetString& keyId)
{
    if (keyId.getLength() <= 0) {
        return nullptr;
    }
    for (int i = 0; i < getCount(); ++i) {
        TKvoCRLEntry* entry = at(i);
        const ASN1_OCTET_STRING* ski = entry->issuer().getSubjectKeyID();
        if (ski != nullptr && TCASN1OctetString(ski, true).compare(keyId) == 0) {
            return entry;
        }
    }
    return nullptr;
}

int TKvoLibCrlList::initCAsChain(TCXCertsChain* chain, const TCFlags<unsigned int>& flags,
                                 TKvo509* certificate)
{
    if (chain == nullptr) {
        return 0;
    }
    const unsigned f = flags.getFlags();
    const TCCSLocker guard(lock_);
    TCString prefix;
    if (certificate != nullptr) {
        if ((f & kvoCacOwnChain) != 0) {
            chain->addChain(certificate, lookupIssuer, this);
        }
        if (f == 0) {
            return chain->getCount();
        }
        // The CA part of the issuer's serialNumber: what comes before its last '-' (all of it
        // when it has none).
        prefix = certificate->getIssuer().entryBySn("serialNumber").upper();
        const char* dash = std::strrchr(prefix.c_str(), '-');
        if (dash != nullptr) {
            prefix.setLength(static_cast<int>(dash - prefix.c_str()));
        }
    }
    for (int i = 0; i < getCount(); ++i) {
        TKvo509& issuer = at(i)->issuer();
        if (issuer.getStatus() != kValidStatus) {
            continue;
        }
        if ((f & kvoCacAllIssuers) != 0) {
            chain->addCert(&issuer, true);
        } else if (issuer.isSelfIssued() && (f & kvoCacSelfIssued) != 0) {
            chain->addCert(&issuer, true);
        } else if ((f & kvoCacSameCAChains) != 0) {
            const TCString serial = issuer.getSubjectSerial().upper();
            if (std::strncmp(serial.c_str(), prefix.c_str(), prefix.length()) == 0) {
                chain->addChain(&issuer, lookupIssuer, this);
            }
        }
    }
    return chain->getCount();
}

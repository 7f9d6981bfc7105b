// Revocation map of one CRL issuer.
#include <pkiapi/TKvoLibCrlMap.h>

#include <cstring>
#include <mutex>

#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/crl/crl_map_search.h>

namespace {

constexpr int kMapRoom = 1024;
constexpr int kHoldReason = 6;

int serialCompare(const char* a, const char* b)
{
    // Byte order: strcmp compares as unsigned char.
    return std::strcmp(a, b);
}

/// Holds the CRL's own lock (and its delta's) for a scope.
class CrlLock
{
public:
    explicit CrlLock(TKvoCrl& crl) : crl_(crl) { crl_.lock(); }
    ~CrlLock() { crl_.unlock(); }
    CrlLock(const CrlLock&) = delete;
    CrlLock& operator=(const CrlLock&) = delete;

private:
    TKvoCrl& crl_;
};

} // namespace

TKvo509LibRevInfo::TKvo509LibRevInfo(X509_REVOKED* rev)
    : TCRevokeInfo(rev), holdCount(reason == kHoldReason ? 1 : 0)
{
}

TKvoLibCrlMap::TKvoLibCrlMap() : TCSortedCollection<TKvo509LibRevInfo>(kMapRoom, kMapRoom, nullptr) {}

TKvoLibCrlMap::~TKvoLibCrlMap() = default;

void* TKvoLibCrlMap::keyOf(void* item)
{
    return static_cast<TKvo509LibRevInfo*>(item)->serial;
}

int TKvoLibCrlMap::compare(void* keyA, void* keyB)
{
    return serialCompare(static_cast<const char*>(keyA), static_cast<const char*>(keyB));
}

bool TKvoLibCrlMap::search(void* key, int& index)
{
    const char* k = static_cast<const char*>(key);
    const auto order = [](const TKvo509LibRevInfo& r, const char* key) {
        return serialCompare(r.serial, key);
    };
    return crlMapSearch<TKvo509LibRevInfo>(items(), getCount(), k, order, index);
}

void TKvoLibCrlMap::clearLocked()
{
    freeAll();
    lastUpdate_ = 0;
    entryCount_ = 0;
    crlNumber_ = 0;
}

void TKvoLibCrlMap::clear()
{
    const std::unique_lock guard(lock_);
    clearLocked();
}

void TKvoLibCrlMap::takeEntry(X509_REVOKED* rev, bool replace)
{
    auto entry = std::make_unique<TKvo509LibRevInfo>(rev);
    int index = 0;
    if (!search(entry->serial, index)) {
        atInsert(index, entry.release());
        return;
    }
    TKvo509LibRevInfo* known = at(index);
    if (replace) {
        static_cast<TCRevokeInfo&>(*known) = *entry;
    }
    if (entry->reason == kHoldReason) {
        ++known->holdCount;
    }
}

void TKvoLibCrlMap::loadBase(TKvoCrl& crl)
{
    const std::unique_lock guard(lock_);
    clearLocked();
    keyId_ = crl.getIssuerKeyIDRef();
    keyIdText_ = keyId_.toHex(false);
    const CrlLock crlGuard(crl);
    const int total = crl.totalRev();
    // From the last entry back: the first entry met for a serial is its latest.
    for (int i = total - 1; i >= 0; --i) {
        takeEntry(crl.at(i), false);
    }
    entryCount_ = total;
    lastUpdate_ = crl.getLastUpdate().toTime_t(false);
    crlNumber_ = crl.longNumber();
}

void TKvoLibCrlMap::addEntries(TKvoCrl& crl, int first)
{
    const std::unique_lock guard(lock_);
    const CrlLock crlGuard(crl);
    const int total = crl.totalRev();
    // In the order of events, so that of two new entries of one serial (a hold and its release in
    // one delta) the later decides the serial's state.
    for (int i = first < 0 ? 0 : first; i < total; ++i) {
        takeEntry(crl.at(i), true);
    }
    entryCount_ = total;
    lastUpdate_ = crl.getLastUpdate().toTime_t(false);
    crlNumber_ = crl.absCrlNumber();
}

void TKvoLibCrlMap::update(TKvoCrl& crl)
{
    const TCASN1OctetString key = crl.getIssuerKeyIDRef();
    if (key.compare(keyId()) != 0) {
        loadBase(crl);
        return;
    }
    if (crl.totalRev() > entryCount()) {
        addEntries(crl, entryCount());
    }
}

TKvo509LibRevInfo* TKvoLibCrlMap::find(const char* serialText)
{
    if (serialText == nullptr) {
        return nullptr;
    }
    const std::shared_lock guard(lock_);
    int index = 0;
    return search(const_cast<char*>(serialText), index) ? at(index) : nullptr;
}

int TKvoLibCrlMap::lookup(const char* serialText, TKvo509LibRevInfo* copy)
{
    if (serialText == nullptr) {
        return -1;
    }
    const std::shared_lock guard(lock_);
    int index = 0;
    if (!search(const_cast<char*>(serialText), index)) {
        return -1;
    }
    const TKvo509LibRevInfo* entry = at(index);
    if (copy != nullptr) {
        *copy = *entry;
    }
    return entry->reason;
}

TCString TKvoLibCrlMap::keyIdText() const
{
    const std::shared_lock guard(lock_);
    return keyIdText_;
}

TCASN1OctetString TKvoLibCrlMap::keyId() const
{
    const std::shared_lock guard(lock_);
    return keyId_;
}

std::int64_t TKvoLibCrlMap::lastUpdate() const
{
    const std::shared_lock guard(lock_);
    return lastUpdate_;
}

int TKvoLibCrlMap::entryCount() const
{
    const std::shared_lock guard(lock_);
    return entryCount_;
}

long TKvoLibCrlMap::crlNumber() const
{
    const std::shared_lock guard(lock_);
    return crlNumber_;
}

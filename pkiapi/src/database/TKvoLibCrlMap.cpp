// Revocation map of one CRL issuer, built from a CRL's entries in bulk: the entries are read into
// records aside, sorted once and merged, rather than inserted one by one into the sorted array.
#include <pkiapi/TKvoLibCrlMap.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <pkicore/objects/crl/TKvo509Rev.h>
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

using Record = std::unique_ptr<TKvo509LibRevInfo>;

/// Records of the CRL's entries first..end-1 (combined index), one per serial, in serial order:
/// each with the fields of its serial's latest entry (the highest index) and the number of the
/// serial's hold entries among them as hold count. The caller holds the CRL's lock.
std::vector<Record> takeEntries(TKvoCrl& crl, int first, int end)
{
    std::vector<std::pair<Record, int>> read;
    read.reserve(static_cast<std::size_t>(end > first ? end - first : 0));
    for (int i = first; i < end; ++i) {
        read.emplace_back(std::make_unique<TKvo509LibRevInfo>(crl.at(i)), i);
    }
    // Of one serial the latest entry comes first.
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) {
        const int c = serialCompare(a.first->serial, b.first->serial);
        return c != 0 ? c < 0 : a.second > b.second;
    });
    std::vector<Record> out;
    out.reserve(read.size());
    for (auto& r : read) {
        if (!out.empty() && serialCompare(out.back()->serial, r.first->serial) == 0) {
            out.back()->holdCount += r.first->holdCount;
        } else {
            out.push_back(std::move(r.first));
        }
    }
    return out;
}

} // namespace

TKvo509LibRevInfo::TKvo509LibRevInfo(X509_REVOKED* rev)
    : TCRevokeInfo(rev), holdCount(reason == kHoldReason ? 1 : 0)
{
    // The cache answers beside database records, whose dates are instants (a revocation request
    // is stored with its revocation date so), and beside the entry's invalidity date, an instant
    // too: the local wall-clock reading the revocation record takes would stand out by the zone's
    // offset.
    revocationDate = static_cast<std::int32_t>(getRevokationDate(rev, false));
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
    const TCCSLocker writer(writeLock_);
    const std::unique_lock guard(lock_);
    clearLocked();
}

void TKvoLibCrlMap::placeItems(const std::vector<TKvo509LibRevInfo*>& records,
                               std::vector<TKvo509LibRevInfo*>& old)
{
    // The room first, where alone this can fail; then the slots are refilled in order, which
    // appends without moving anything.
    setLimit(std::max(getCount(), static_cast<int>(records.size())));
    old.reserve(old.size() + static_cast<std::size_t>(getCount()));
    for (int i = 0; i < getCount(); ++i) {
        old.push_back(at(i));
    }
    removeAll();
    for (TKvo509LibRevInfo* record : records) {
        atInsert(getCount(), record);
    }
}

void TKvoLibCrlMap::loadBase(TKvoCrl& crl)
{
    const TCCSLocker writer(writeLock_);
    TCASN1OctetString key;
    std::vector<Record> taken;
    int total = 0;
    std::int64_t lastUpdate = 0;
    long number = 0;
    {
        // Read and sorted without the map's lock: lookups go on answering from the old records
        // until the new ones are put in their place.
        const CrlLock crlGuard(crl);
        key = crl.getIssuerKeyIDRef();
        total = crl.totalRev();
        taken = takeEntries(crl, 0, total);
        lastUpdate = crl.getLastUpdate().toTime_t(false);
        number = crl.longNumber();
    }
    const TCString keyText = key.toHex(false);
    std::vector<TKvo509LibRevInfo*> items;
    items.reserve(taken.size());
    for (const Record& r : taken) {
        items.push_back(r.get());
    }
    std::vector<TKvo509LibRevInfo*> old;
    {
        const std::unique_lock guard(lock_);
        keyId_ = key;
        keyIdText_ = keyText;
        placeItems(items, old);
        for (Record& r : taken) {
            r.release(); // the map owns it now
        }
        entryCount_ = total;
        lastUpdate_ = lastUpdate;
        crlNumber_ = number;
    }
    // The old records are released outside the lock.
    for (TKvo509LibRevInfo* r : old) {
        delete r;
    }
}

void TKvoLibCrlMap::addEntries(TKvoCrl& crl, int first)
{
    const TCCSLocker writer(writeLock_);
    std::vector<Record> taken;
    int total = 0;
    std::int64_t lastUpdate = 0;
    long number = 0;
    {
        const CrlLock crlGuard(crl);
        total = crl.totalRev();
        taken = takeEntries(crl, first < 0 ? 0 : first, total);
        lastUpdate = crl.getLastUpdate().toTime_t(false);
        number = crl.absCrlNumber();
    }
    const std::unique_lock guard(lock_);
    // A known serial takes its new latest entry and adds the new holds to its count. The new
    // serials (in serial order, as taken) are merged with the records in one pass: inserting them
    // one by one would move the rest of the array for each.
    std::vector<std::pair<TKvo509LibRevInfo*, Record>> known;
    std::vector<Record> added;
    for (Record& fresh : taken) {
        int index = 0;
        if (search(fresh->serial, index)) {
            known.emplace_back(at(index), std::move(fresh));
        } else {
            added.push_back(std::move(fresh));
        }
    }
    if (!added.empty()) {
        std::vector<TKvo509LibRevInfo*> merged;
        merged.reserve(static_cast<std::size_t>(getCount()) + added.size());
        auto next = added.begin();
        for (int i = 0; i < getCount(); ++i) {
            TKvo509LibRevInfo* item = at(i);
            for (; next != added.end() && serialCompare((*next)->serial, item->serial) < 0; ++next) {
                merged.push_back(next->get());
            }
            merged.push_back(item);
        }
        for (; next != added.end(); ++next) {
            merged.push_back(next->get());
        }
        std::vector<TKvo509LibRevInfo*> placedAgain; // every old record is among the merged
        placeItems(merged, placedAgain);
        for (Record& r : added) {
            r.release(); // the map owns it now
        }
    }
    for (const auto& [record, fresh] : known) {
        static_cast<TCRevokeInfo&>(*record) = *fresh;
        record->holdCount += fresh->holdCount;
    }
    entryCount_ = total;
    lastUpdate_ = lastUpdate;
    crlNumber_ = number;
}

void TKvoLibCrlMap::update(TKvoCrl& crl)
{
    const TCCSLocker writer(writeLock_);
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

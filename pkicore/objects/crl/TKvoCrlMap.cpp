// The CRL map: serial keys, map records, and taking a CRL's entries in bulk (sort, keep each
// serial's newest entry, merge) rather than one sorted insertion per entry.
#include <pkicore/objects/crl/TKvoCrlMap.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <algbridge/algbridge.h>
#include <baselib/journal.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/crl/crl_map_search.h>
#include <pkicore/objects/default_key.h>

namespace {

int compareKeys(void* keyA, void* keyB, int /*value*/)
{
    const std::uint64_t a = *static_cast<const std::uint64_t*>(keyA);
    const std::uint64_t b = *static_cast<const std::uint64_t*>(keyB);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// One entry read from a CRL with its place in the walk, so equal keys can be ordered by age.
struct Taken
{
    TKvo509RevInfo info;
    int index;
};

// Reads the entries from..to-1 of the combined index; stops at the first missing entry.
std::vector<Taken> readEntries(TKvoCrl& crl, int from, int to)
{
    std::vector<Taken> out;
    out.reserve(static_cast<std::size_t>(to > from ? to - from : 0));
    for (int i = from; i < to; ++i) {
        X509_REVOKED* rev = crl.at(i);
        if (rev == nullptr) {
            break;
        }
        out.push_back(Taken{TKvo509RevInfo(rev), i});
    }
    return out;
}

// Sorts by key and keeps, of each key, the entry latest in the walk (the highest index).
void keepNewest(std::vector<Taken>& v)
{
    std::sort(v.begin(), v.end(), [](const Taken& a, const Taken& b) {
        return a.info.serialKey != b.info.serialKey ? a.info.serialKey < b.info.serialKey : a.index > b.index;
    });
    const auto end = std::unique(v.begin(), v.end(), [](const Taken& a, const Taken& b) {
        return a.info.serialKey == b.info.serialKey;
    });
    v.erase(end, v.end());
}

// The GOST 28147 MAC of long serials under the built-in default key and the provider's default
// S-block, on one context per thread keyed once: making a context per serial (key schedule, handle
// registration) costs more than the MAC of twenty bytes, and the map computes one per entry read
// and per lookup. Begin resets the context, so every serial is MACed on its own.
class SerialMac
{
public:
    SerialMac()
    {
        if (Kvo_CSPImitCreateCtx(&ctx_, nullptr, dmmKey()) != 0) {
            ctx_ = 0;
        }
    }
    ~SerialMac()
    {
        if (ctx_ != 0) {
            Kvo_CSPImitDestroyCtx(ctx_);
        }
    }
    SerialMac(const SerialMac&) = delete;
    SerialMac& operator=(const SerialMac&) = delete;

    bool mac(const unsigned char* bytes, int n, unsigned char* out8)
    {
        std::uint32_t len = 8;
        return ctx_ != 0 && Kvo_CSPImitBegin(ctx_) == 0 &&
               Kvo_CSPImitUpdate(ctx_, bytes, static_cast<std::size_t>(n)) == 0 &&
               Kvo_CSPImitFinal(ctx_, out8, &len) == 0;
    }

private:
    CSPHandle ctx_ = 0;
};

SerialMac& serialMac()
{
    thread_local SerialMac mac;
    return mac;
}

} // namespace

std::uint64_t mapSerialBytes(const unsigned char* bytes, int n)
{
    if (bytes == nullptr || n <= 0) {
        return 0;
    }
    if (n <= 8) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 8) | bytes[i];
        }
        return v;
    }
    unsigned char out[8] = {};
    if (!serialMac().mac(bytes, n, out)) {
        return 0;
    }
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | out[i];
    }
    return v;
}

std::uint64_t mapSerialNmber(const ASN1_INTEGER* serial)
{
    if (serial == nullptr) {
        return 0;
    }
    const int n = ASN1_STRING_length(serial);
    if (n <= 8) {
        return ASN1_UINT64_get(serial);
    }
    return mapSerialBytes(ASN1_STRING_get0_data(serial), n);
}

TKvo509RevInfo::TKvo509RevInfo(const TKvo509Rev& rev)
{
    set(&rev);
}

void TKvo509RevInfo::clear()
{
    serialKey = 0;
    reason = 0;
    revocationDate = 0;
    invalidityDate = 0;
}

void TKvo509RevInfo::set(X509_REVOKED* rev)
{
    clear();
    if (rev == nullptr) {
        return;
    }
    serialKey = mapSerialNmber(X509_REVOKED_get0_serialNumber(rev));
    const int r = getRevRevokeReason(rev);
    reason = r < 0 ? 0 : r;
    revocationDate = static_cast<std::int32_t>(getRevokationDate(rev, true));
    invalidityDate = static_cast<std::int32_t>(getInvalidityDate(rev, true));
}

void TKvo509RevInfo::set(const TKvo509Rev* rev)
{
    if (rev == nullptr) {
        clear();
        return;
    }
    set(rev->get(false));
}

TKvoCrlMap::TKvoCrlMap() : TCSortedCollection<TKvo509RevInfo>(1024, 1024, compareKeys)
{
    setDuplicates(false);
}

TKvoCrlMap::~TKvoCrlMap()
{
    lock_.enter();
    freeAll();
    lock_.leave();
}

int TKvoCrlMap::compare(void* keyA, void* keyB)
{
    return compareKeys(keyA, keyB, 0);
}

void* TKvoCrlMap::keyOf(void* item)
{
    return &static_cast<TKvo509RevInfo*>(item)->serialKey;
}

bool TKvoCrlMap::search(void* key, int& index)
{
    const std::uint64_t k = *static_cast<const std::uint64_t*>(key);
    const auto order = [](const TKvo509RevInfo& r, std::uint64_t key) {
        return r.serialKey < key ? -1 : (key < r.serialKey ? 1 : 0);
    };
    return crlMapSearch<TKvo509RevInfo>(items(), getCount(), k, order, index);
}

int TKvoCrlMap::lock()
{
    lock_.enter();
    return 0;
}

void TKvoCrlMap::unlock()
{
    lock_.leave();
}

void TKvoCrlMap::clean()
{
    const TCCSLocker guard(lock_);
    freeAll();
    lastNumRevoked_ = 0;
    crlNumber_ = 0;
}

KvoStatus TKvoCrlMap::assign(const TKvoCrl& crl)
{
    TKvoCrl& c = const_cast<TKvoCrl&>(crl);
    // Records are released under the lock: a lookup running meanwhile must not read freed ones.
    const TCCSLocker guard(lock_);
    freeAll();
    lastNumRevoked_ = 0;
    keyID_ = c.getKeyID();
    const TKvo509Name* name = c.getSubject();
    issuer_ = name != nullptr ? *name : TKvo509Name();

    c.lock();
    const int total = c.totalRev();
    std::vector<Taken> taken = readEntries(c, 0, total);
    keepNewest(taken);
    setLimit(static_cast<int>(taken.size()));
    for (const Taken& t : taken) {
        atInsert(getCount(), new TKvo509RevInfo(t.info));
    }
    lastNumRevoked_ = total;
    crlNumber_ = static_cast<int>(c.absCrlNumber());
    c.unlock();
    return 0;
}

KvoStatus TKvoCrlMap::update(const TKvoCrl& crl)
{
    TKvoCrl& c = const_cast<TKvoCrl&>(crl);
    if (c.isDelta()) {
        csLogFmtText(static_cast<int>(KVO_E_CRL_REFERENCE), "TKvoCrlMap::update requied base crl reference!");
        return KVO_E_CRL_REFERENCE;
    }
    if (keyID_.empty()) {
        assign(crl);
    }
    if (c.getKeyID() != keyID_) {
        return KVO_E_CRL_REFERENCE;
    }
    if (c.totalRev() > lastNumRevoked_) {
        return updateDowm(crl, lastNumRevoked_);
    }
    return 0;
}

KvoStatus TKvoCrlMap::updateDowm(const TKvoCrl& crl, int from)
{
    TKvoCrl& c = const_cast<TKvoCrl&>(crl);
    const TCCSLocker guard(lock_);
    c.lock();
    const int total = c.totalRev();
    std::vector<Taken> taken = readEntries(c, from < 0 ? 0 : from, total);
    keepNewest(taken);

    // Known serials are overwritten in place; the new ones are merged in one pass, since inserting
    // them one by one would move the whole pointer array for each.
    std::vector<TKvo509RevInfo*> added;
    for (const Taken& t : taken) {
        int index = 0;
        std::uint64_t key = t.info.serialKey;
        if (search(&key, index)) {
            *at(index) = t.info;
        } else {
            added.push_back(new TKvo509RevInfo(t.info));
        }
    }
    if (!added.empty()) {
        const int old = getCount();
        std::vector<TKvo509RevInfo*> merged;
        merged.reserve(static_cast<std::size_t>(old) + added.size());
        std::size_t a = 0;
        for (int i = 0; i < old; ++i) {
            TKvo509RevInfo* item = at(i);
            while (a < added.size() && added[a]->serialKey < item->serialKey) {
                merged.push_back(added[a++]);
            }
            merged.push_back(item);
        }
        merged.insert(merged.end(), added.begin() + static_cast<std::ptrdiff_t>(a), added.end());
        removeAll();
        setLimit(static_cast<int>(merged.size()));
        for (TKvo509RevInfo* item : merged) {
            atInsert(getCount(), item);
        }
    }
    lastNumRevoked_ = total;
    crlNumber_ = static_cast<int>(c.absCrlNumber());
    c.unlock();
    return 0;
}

TKvo509RevInfo* TKvoCrlMap::bySerial(std::uint64_t key)
{
    const TCCSLocker guard(lock_);
    int index = 0;
    return search(&key, index) ? at(index) : nullptr;
}

TKvo509RevInfo* TKvoCrlMap::bySerial(const ASN1_INTEGER* serial)
{
    return bySerial(mapSerialNmber(serial));
}

TKvo509RevInfo* TKvoCrlMap::bySerial(const TCASN1Integer& serial)
{
    return bySerial(mapSerialNmber(serial.value()));
}

int TKvoCrlMap::getLastReason(std::uint64_t key, TKvo509RevInfo* out)
{
    const TCCSLocker guard(lock_);
    int index = 0;
    if (!search(&key, index)) {
        return -1;
    }
    const TKvo509RevInfo* rec = at(index);
    if (out != nullptr) {
        *out = *rec;
    }
    return rec->reason;
}

int TKvoCrlMap::getLastReason(const ASN1_INTEGER* serial, TKvo509RevInfo* out)
{
    return getLastReason(mapSerialNmber(serial), out);
}

int TKvoCrlMap::getLastReason(const TCASN1Integer& serial, TKvo509RevInfo* out)
{
    return getLastReason(mapSerialNmber(serial.value()), out);
}

namespace {

// The key written as hexadecimal; false when the text is empty or does not start with a digit.
bool parseKeyText(const TCString& text, std::uint64_t& key)
{
    TCString t(text);
    if (t.length() == 0) {
        return false;
    }
    std::uint64_t v = 0;
    if (!t.asUInt64(v, 0, 16)) {
        return false;
    }
    key = v;
    return true;
}

} // namespace

int TKvoCrlMap::getLastReason(const TCString& keyText, TKvo509RevInfo* out)
{
    std::uint64_t key = 0;
    if (!parseKeyText(keyText, key)) {
        return -2;
    }
    return getLastReason(key, out);
}

bool TKvoCrlMap::isCompartibleReason(std::uint64_t key, long newReason, long* current)
{
    const int cur = getLastReason(key, nullptr);
    if (current != nullptr) {
        *current = cur;
    }
    return isCompartibleCrlReasons(static_cast<int>(newReason), cur);
}

bool TKvoCrlMap::isCompartibleReason(const ASN1_INTEGER* serial, long newReason, long* current)
{
    return isCompartibleReason(mapSerialNmber(serial), newReason, current);
}

bool TKvoCrlMap::isCompartibleReason(const TCASN1Integer& serial, long newReason, long* current)
{
    return isCompartibleReason(mapSerialNmber(serial.value()), newReason, current);
}

bool TKvoCrlMap::isCompartibleReason(const TCString& keyText, long newReason, long* current)
{
    std::uint64_t key = 0;
    if (!parseKeyText(keyText, key)) {
        if (current != nullptr) {
            *current = -2;
        }
        return false;
    }
    return isCompartibleReason(key, newReason, current);
}

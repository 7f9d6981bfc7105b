// The CRL members that work through the revocation records and the shared DER cache buffer: the
// record fill of the revocation-state queries, the record vectors and the cached file write.
#include <pkicore/objects/crl/TKvoCrl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <baselib/TCStringList.h>
#include <pkicore/objects/crl/TCRevokeInfo.h>
#include <pkicore/objects/crl/TKvoCRLCacheBLOB.h>

namespace {

constexpr int kVectorGrowth = 8;

int byDate(void* a, void* b, int /*value*/)
{
    const auto* x = static_cast<const TCRevokeInfo*>(a);
    const auto* y = static_cast<const TCRevokeInfo*>(b);
    return x->revocationDate < y->revocationDate ? -1 : (x->revocationDate > y->revocationDate ? 1 : 0);
}

int bySerialDateReason(void* a, void* b, int /*value*/)
{
    const auto* x = static_cast<const TCRevokeInfo*>(a);
    const auto* y = static_cast<const TCRevokeInfo*>(b);
    const int c = std::strcmp(x->serial, y->serial);
    if (c != 0) {
        return c;
    }
    if (x->revocationDate != y->revocationDate) {
        return x->revocationDate < y->revocationDate ? -1 : 1;
    }
    return x->reason < y->reason ? -1 : (x->reason > y->reason ? 1 : 0);
}

// A sorted vector of records made with room for n records.
TCSortedVector recordVector(int n, TVectCompareFunc fn)
{
    TCSortedVector v(static_cast<int>(sizeof(TCRevokeInfo)), n, kVectorGrowth, fn);
    v.setDuplicates(false);
    return v;
}

// Puts records read in walk order into v, as inserting them one at a time would, in one sort and
// one merge: one insertion per record moves the rest of the vector each time, which is quadratic on
// a CRL of hundreds of thousands of entries. Of records equal in v's order, the later in the walk
// wins when laterWins, else the earlier; against a record v held already, the new one wins when
// replaceHeld.
void mergeRecords(TCSortedVector& v, std::vector<TCRevokeInfo>& recs, bool laterWins, bool replaceHeld)
{
    auto less = [&v](const TCRevokeInfo& a, const TCRevokeInfo& b) {
        return v.compare(const_cast<TCRevokeInfo*>(&a), const_cast<TCRevokeInfo*>(&b)) < 0;
    };
    if (laterWins) {
        std::reverse(recs.begin(), recs.end());
    }
    std::stable_sort(recs.begin(), recs.end(), less);
    recs.erase(std::unique(recs.begin(), recs.end(),
                           [&less](const TCRevokeInfo& a, const TCRevokeInfo& b) {
                               return !less(a, b) && !less(b, a);
                           }),
               recs.end());

    const int held = v.getCount();
    std::vector<TCRevokeInfo> out;
    out.reserve(static_cast<std::size_t>(held) + recs.size());
    const auto* old = static_cast<const TCRevokeInfo*>(v.getItems());
    std::size_t r = 0;
    for (int i = 0; i < held; ++i) {
        while (r < recs.size() && less(recs[r], old[i])) {
            out.push_back(recs[r++]);
        }
        if (r < recs.size() && !less(old[i], recs[r])) {
            out.push_back(replaceHeld ? recs[r] : old[i]);
            ++r;
        } else {
            out.push_back(old[i]);
        }
    }
    out.insert(out.end(), recs.begin() + static_cast<std::ptrdiff_t>(r), recs.end());
    v.setCount(static_cast<int>(out.size()));
    if (!out.empty()) {
        std::memcpy(v.getItems(), out.data(), out.size() * sizeof(TCRevokeInfo));
    }
}

} // namespace

void TKvoCrl::fillInfo(TCRevokeInfo* info, X509_REVOKED* entry)
{
    if (info != nullptr) {
        info->set(entry);
    }
}

bool TKvoCrl::writeFromCache(const TCString& fileName)
{
    if (blob_ == nullptr || !blob_->isActual(this) || blob_->lock() != 0) {
        return false;
    }
    const KvoStatus st = blob_->save(fileName.c_str());
    blob_->unlock();
    return st == 0;
}

bool TKvoCrl::haseCachedBLOB()
{
    return blob_ != nullptr && blob_->isActual(this);
}

TCSortedVector TKvoCrl::getCertVector(const TCASN1Integer& serial)
{
    const int n = numRev();
    TCSortedVector v = recordVector(n, byDate);
    for (int i = 0; i < n; ++i) {
        X509_REVOKED* e = ownAt(i);
        if (e == nullptr) {
            break;
        }
        if (serial.value() != nullptr &&
            ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(e), serial.value()) == 0) {
            TCRevokeInfo rec(e);
            v.insert(&rec); // of equal dates the first stays
        }
    }
    return v;
}

TCSortedVector TKvoCrl::getRITVector()
{
    const int n = numRev();
    TCSortedVector v = recordVector(n, bySerialDateReason);
    std::vector<TCRevokeInfo> recs;
    recs.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        X509_REVOKED* e = ownAt(i);
        if (e == nullptr) {
            break;
        }
        recs.emplace_back(e);
    }
    mergeRecords(v, recs, true, true);
    return v;
}

TCSortedVector TKvoCrl::getDeltaRITVector(const TCSortedVector& base)
{
    const int n = numRev();
    TCSortedVector v = recordVector(n, bySerialDateReason);
    TCSortedVector& b = const_cast<TCSortedVector&>(base);
    std::vector<TCRevokeInfo> recs;
    for (int i = 0; i < n; ++i) {
        X509_REVOKED* e = ownAt(i);
        if (e == nullptr) {
            break;
        }
        TCRevokeInfo rec(e);
        int index = 0;
        bool take = !b.search(b.keyOf(&rec), index);
        if (!take) {
            const auto* held = static_cast<const TCRevokeInfo*>(b.at(index));
            take = held->reason != rec.reason && held->revocationDate != rec.revocationDate;
        }
        if (take) {
            recs.push_back(rec);
        }
    }
    mergeRecords(v, recs, false, false);
    return v;
}

int TKvoCrl::getLastReasonsVector(TCRevokeVector& v)
{
    const int n = numRev();
    std::vector<TCRevokeInfo> recs;
    recs.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        X509_REVOKED* e = ownAt(i);
        if (e == nullptr) {
            break;
        }
        recs.emplace_back(e);
    }
    // Walking from the last entry, a serial enters only when v lacks it: the latest entry of each
    // serial, and nothing replaces what v held.
    mergeRecords(v, recs, true, false);
    return v.getCount();
}

int TKvoCrl::getRevokesInfo(TCRevokeVector& v, TCStringList& ids, int from)
{
    const int total = totalRev();
    const int start = from < 0 ? 0 : from;
    if (v.getLimit() < total - start) {
        v.setLimit(total - start);
    }
    std::vector<TCRevokeInfo> recs;
    recs.reserve(static_cast<std::size_t>(total > start ? total - start : 0));
    for (int i = start; i < total; ++i) {
        X509_REVOKED* e = at(i);
        if (e == nullptr) {
            break;
        }
        recs.emplace_back(e);
        ids.add(recs.back().recId);
    }
    mergeRecords(v, recs, true, true);
    return v.getCount();
}

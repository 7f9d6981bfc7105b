// The halving search both CRL maps use over their records, sorted by serial with no serial twice:
// it reads the records' keys directly instead of a virtual comparison per step.
#pragma once

/// Looks for key among the count records of rec, in ascending order of their keys, no key twice.
/// order(record, key) is negative, zero or positive as the record's key lies below, at or above
/// key. True with index (out) at the key's record; false with index where such a record would go.
template <typename Record, typename Key, typename Order>
bool crlMapSearch(void* const* rec, int count, const Key& key, Order order, int& index)
{
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = order(*static_cast<const Record*>(rec[mid]), key);
        if (c < 0) {
            lo = mid + 1;
        } else if (c > 0) {
            hi = mid;
        } else {
            index = mid;
            return true;
        }
    }
    index = lo;
    return false;
}

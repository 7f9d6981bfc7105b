// The CRL members that work through the revocation records and the shared DER cache buffer: the
// record fill of the revocation-state queries, the record vectors and the cached file write.
#include <pkicore/objects/TKvoCrl.h>

// Until the revocation records and the cache buffer are in place there is nothing to fill and no
// buffer to write from: the queries answer with the reason alone and write() encodes directly.
void TKvoCrl::fillInfo(TCRevokeInfo*, X509_REVOKED*) {}

bool TKvoCrl::writeFromCache(const TCString&)
{
    return false;
}

bool TKvoCrl::haseCachedBLOB()
{
    return false;
}

// X.509 v3 extension calls that take an object number, with the system's numbers turned into the
// library's.
#include "v3_ext_nid.h"

#include "obj_table_impl.h"

namespace kvo::ossl {

X509_EXTENSION* extI2d(int nid, bool critical, void* value)
{
    const int n = nidToOssl(nid);
    if (n == NID_undef || value == nullptr || X509V3_EXT_get_nid(n) == nullptr) {
        return nullptr;
    }
    return X509V3_EXT_i2d(n, critical ? 1 : 0, value);
}

X509_EXTENSION* extConf(CONF* conf, X509V3_CTX* ctx, int nid, const char* value)
{
    const int n = nidToOssl(nid);
    if (n == NID_undef || value == nullptr) {
        return nullptr;
    }
    return X509V3_EXT_nconf_nid(conf, ctx, n, value);
}

bool extHasMethod(int nid)
{
    const int n = nidToOssl(nid);
    return n != NID_undef && X509V3_EXT_get_nid(n) != nullptr;
}

} // namespace kvo::ossl

// The extension cache of a certificate, with the system's list of critical extensions it supports.
#include <pkicore/ossl/ext/kvo_v3_purpose.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/nids/kvo_objects.h>

namespace {

// System numbers of the critical extensions understood; a certificate that marks any other one
// critical (the system's own extensions included) carries the unsupported-critical mark.
constexpr int kSupportedCritical[] = {71, 83, 85, 87, 89, 126, 401, 663, 666, 747, 748};

bool supported(int nid)
{
    for (const int s : kSupportedCritical) {
        if (s == nid) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int Kvo_x509v3_fill_ext_cache(X509* x, uint32_t* flags)
{
    if (x == nullptr) {
        return 0;
    }
    // Asking for purpose -1 fills the library's cache and checks nothing else.
    if (X509_check_purpose(x, -1, 0) != 1) {
        return 0;
    }
    uint32_t word = X509_get_extension_flags(x) & ~static_cast<uint32_t>(EXFLAG_CRITICAL);
    for (int i = 0; i < X509_get_ext_count(x); ++i) {
        X509_EXTENSION* ext = X509_get_ext(x, i);
        if (X509_EXTENSION_get_critical(ext) && !supported(Kvo_OBJ_obj2nid(X509_EXTENSION_get_object(ext)))) {
            word |= EXFLAG_CRITICAL;
        }
    }
    if (flags != nullptr) {
        *flags = word;
    }
    return 1;
}

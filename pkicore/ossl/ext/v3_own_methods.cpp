// The extension methods of the system's own extensions and of the extensions that carry a public
// key or an algorithm identifier, and their installation into the crypto library.
//
// The crypto library keeps one process-wide list of added methods and offers no way to take one
// entry out: aliases are its own heap copies, freed only when the whole list is emptied. The
// methods here are static objects; shut-down empties the list (static entries are dropped, the
// library's copies freed once), so no entry outlives this library and nothing is freed twice.
#include "v3_own_impl.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/ext/kvo_v3_own.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "../nids/obj_table_impl.h"

namespace {

using kvo::ossl::kNidCrlDistributionPoints;
using kvo::ossl::kNidCrlNumber;
using kvo::ossl::kNidDeltaCrl;
using kvo::ossl::kNidFreshestCrl;
using kvo::ossl::kNidSubjectDirectoryAttributes;
using kvo::ossl::kNidSubjectKeyIdentifier;

void* sdaNew()
{
    return SUBJECT_DIRECTORY_ATTRIBUTES_new();
}

void sdaFree(void* value)
{
    SUBJECT_DIRECTORY_ATTRIBUTES_free(static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(value));
}

void* sdaD2i(void*, const unsigned char** in, long len)
{
    return d2i_SUBJECT_DIRECTORY_ATTRIBUTES(nullptr, in, len);
}

int sdaI2d(const void* value, unsigned char** out)
{
    return i2d_SUBJECT_DIRECTORY_ATTRIBUTES(static_cast<const SUBJECT_DIRECTORY_ATTRIBUTES*>(value), out);
}

STACK_OF(CONF_VALUE) * sdaI2v(const X509V3_EXT_METHOD*, void* value, STACK_OF(CONF_VALUE) * ret)
{
    return i2v_SUBJECT_DIRECTORY_ATTRIBUTES(static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(value), ret);
}

void* sdaV2i(const X509V3_EXT_METHOD*, X509V3_CTX*, STACK_OF(CONF_VALUE) * values)
{
    return v2i_SUBJECT_DIRECTORY_ATTRIBUTES(values);
}

char* tokenI2s(const X509V3_EXT_METHOD*, void* value)
{
    return i2s_TOKEN_INFO(static_cast<TOKEN_INFO*>(value));
}

void* tokenS2i(const X509V3_EXT_METHOD*, X509V3_CTX*, const char* text)
{
    return s2i_TOKEN_INFO(text);
}

char* profileI2s(const X509V3_EXT_METHOD*, void* value)
{
    return i2s_VPKIX_PROFILE(static_cast<VPKIX_PROFILE*>(value));
}

void* profileS2i(const X509V3_EXT_METHOD*, X509V3_CTX*, const char* text)
{
    return s2i_VPKIX_PROFILE(text);
}

// The attributes go through their own decoder, which also reads the older single-value form the
// plain item rejects.
X509V3_EXT_METHOD g_sdaMethod = {0,       0,       nullptr, sdaNew, sdaFree, sdaD2i,  sdaI2d,
                                 nullptr, nullptr, sdaI2v,  sdaV2i, nullptr, nullptr, nullptr};
X509V3_EXT_METHOD g_pubKeyMethod = {0,       0,       ASN1_ITEM_ref(X509_PUBKEY),
                                    nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr,
                                    nullptr, nullptr};
X509V3_EXT_METHOD g_profileMethod = {0,       0,          ASN1_ITEM_ref(VPKIX_PROFILE),
                                     nullptr, nullptr,    nullptr,
                                     nullptr, profileI2s, profileS2i,
                                     nullptr, nullptr,    nullptr,
                                     nullptr, nullptr};
X509V3_EXT_METHOD g_tokenMethod = {0,       0,        ASN1_ITEM_ref(TOKEN_INFO),
                                   nullptr, nullptr,  nullptr,
                                   nullptr, tokenI2s, tokenS2i,
                                   nullptr, nullptr,  nullptr,
                                   nullptr, nullptr};
X509V3_EXT_METHOD g_algorithmMethod = {0,       0,       ASN1_ITEM_ref(X509_ALGOR),
                                       nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr,
                                       nullptr, nullptr};

bool g_added = false;

// An alias copies the method of `from` for `to` unless the library handles `to` already.
bool addAlias(int to, int from)
{
    const int osslTo = kvo::ossl::nidToOssl(to);
    const int osslFrom = kvo::ossl::nidToOssl(from);
    if (osslTo == 0 || osslFrom == 0) {
        return false;
    }
    return X509V3_EXT_get_nid(osslTo) != nullptr || X509V3_EXT_add_alias(osslTo, osslFrom) != 0;
}

bool addMethod(X509V3_EXT_METHOD& method, int nid)
{
    const int ossl = kvo::ossl::nidToOssl(nid);
    if (ossl == 0) {
        return false;
    }
    const X509V3_EXT_METHOD* present = X509V3_EXT_get_nid(ossl);
    if (present != nullptr) {
        return true;
    }
    method.ext_nid = ossl;
    return X509V3_EXT_add(&method) != 0;
}

} // namespace

namespace kvo::ossl {

bool addExtMethods()
{
    if (g_added) {
        return true;
    }
    g_added = true;
    const bool ok =
        addAlias(kNidFreshestCrl, kNidCrlDistributionPoints) &&
        addAlias(KVO_NID_velmarUID, kNidSubjectKeyIdentifier) && addAlias(kNidDeltaCrl, kNidCrlNumber) &&
        addMethod(g_sdaMethod, kNidSubjectDirectoryAttributes) &&
        addMethod(g_pubKeyMethod, KVO_NID_ENCODE_key) &&
        addMethod(g_profileMethod, KVO_NID_velmarProfileID) && addMethod(g_tokenMethod, KVO_NID_tokenInfo) &&
        addMethod(g_algorithmMethod, KVO_NID_kaPars);
    if (!ok) {
        dropExtMethods();
    }
    return ok;
}

void dropExtMethods()
{
    if (!g_added) {
        return;
    }
    X509V3_EXT_cleanup();
    g_added = false;
}

} // namespace kvo::ossl

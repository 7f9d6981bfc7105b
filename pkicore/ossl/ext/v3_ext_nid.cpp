// X.509 v3 extension calls that take an object number, with the system's numbers turned into the
// library's.
#include "v3_ext_nid.h"

#include <cstring>

#include <openssl/err.h>
#include <openssl/objects.h>

#include <pkicore/ossl/ext/kvo_v3_print.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "../nids/obj_table_impl.h"

namespace {

using kvo::ossl::enterObjectsNamedIn;
using kvo::ossl::kNidKeyUsage;
using kvo::ossl::kNidNsCertType;

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A bit-string extension (key usage, certificate type) from its configuration value through the
// system's bit names, which take the Russian names beside the library's: "critical," first marks
// it critical, "@section" names a section of conf, anything else is a list of names. The
// library's own DER: and ASN1: forms give null here and are left to it (taken set false).
X509_EXTENSION* bitsConf(CONF* conf, int nid, const char* value, bool& taken)
{
    taken = false;
    const char* p = value;
    bool critical = false;
    if (startsWith(p, "critical,")) {
        critical = true;
        p += 9;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        }
    }
    if (startsWith(p, "DER:") || startsWith(p, "ASN1:")) {
        return nullptr;
    }
    taken = true;
    STACK_OF(CONF_VALUE)* owned = nullptr;
    STACK_OF(CONF_VALUE)* values = nullptr;
    if (*p == '@') {
        values = conf != nullptr ? NCONF_get_section(conf, p + 1) : nullptr;
    } else {
        owned = X509V3_parse_list(p);
        values = owned;
    }
    if (values == nullptr || sk_CONF_VALUE_num(values) <= 0) {
        sk_CONF_VALUE_pop_free(owned, X509V3_conf_free);
        ERR_raise_data(ERR_LIB_X509V3, X509V3_R_INVALID_EXTENSION_STRING, "value=%s", value);
        return nullptr;
    }
    ASN1_BIT_STRING* bits = Kvo_v2i_ASN1_BIT_STRING(nid, values);
    sk_CONF_VALUE_pop_free(owned, X509V3_conf_free);
    if (bits == nullptr) {
        return nullptr;
    }
    X509_EXTENSION* ext = X509V3_EXT_i2d(nid, critical ? 1 : 0, bits);
    ASN1_BIT_STRING_free(bits);
    return ext;
}

// An extension is known by its identifier: an object without one names none. Such an object is
// refused with the library's unknown-extension error.
bool namesAnExtension(int n, int nid)
{
    if (OBJ_length(OBJ_nid2obj(n)) == 0) {
        ERR_raise_data(ERR_LIB_X509V3, X509V3_R_UNKNOWN_EXTENSION, "object %d has no identifier", nid);
        return false;
    }
    return true;
}

} // namespace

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
    if (!namesAnExtension(n, nid)) {
        return nullptr;
    }
    // Below the system's own numbers the system's and the library's numbers agree.
    if (nid == kNidKeyUsage || nid == kNidNsCertType) {
        bool taken = false;
        X509_EXTENSION* ext = bitsConf(conf, nid, value, taken);
        if (taken) {
            return ext;
        }
    }
    // The library's parsers look up the objects a value names (purposes, policies, registered
    // identifiers, other names' types, directory name attributes) in its own table.
    enterObjectsNamedIn(value);
    enterObjectsNamedIn(conf);
    return X509V3_EXT_nconf_nid(conf, ctx, n, value);
}

X509_EXTENSION* extOfDer(int nid, bool critical, const unsigned char* der, int length)
{
    const int n = nidToOssl(nid);
    if (n == NID_undef || der == nullptr || length <= 0 || !namesAnExtension(n, nid)) {
        return nullptr;
    }
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    X509_EXTENSION* ext = nullptr;
    if (value != nullptr && ASN1_OCTET_STRING_set(value, der, length) == 1) {
        ext = X509_EXTENSION_create_by_NID(nullptr, n, critical ? 1 : 0, value);
    }
    ASN1_OCTET_STRING_free(value);
    return ext;
}

bool extHasMethod(int nid)
{
    const int n = nidToOssl(nid);
    return n != NID_undef && X509V3_EXT_get_nid(n) != nullptr;
}

} // namespace kvo::ossl

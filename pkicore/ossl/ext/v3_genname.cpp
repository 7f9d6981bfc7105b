// General names in the views: the list form and the one-line form, with Russian labels for IP
// addresses and registered identifiers.
#include <pkicore/ossl/ext/kvo_v3_print.h>

#include <cstdio>
#include <string>

#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "../nids/obj_table_impl.h"
#include "v3_print_impl.h"

using namespace kvo::ossl;

namespace {

// Shared by the list form and the one-line form, so that both show the same label.
constexpr const char* kIpLabel = "IP-адрес";
constexpr const char* kRidLabel = "Зарегистрированный ID";

// Copies by the stored length, since an ASN.1 string is not bound to end in a zero byte.
std::string stringText(const ASN1_STRING* s)
{
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
}

// The address as "a.b.c.d" or eight hexadecimal groups joined by ':'; empty for another length.
std::string ipText(const ASN1_OCTET_STRING* ip)
{
    const unsigned char* p = ASN1_STRING_get0_data(ip);
    const int len = ASN1_STRING_length(ip);
    char buf[48];
    if (len == 4) {
        std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
        return buf;
    }
    if (len != 16) {
        return {};
    }
    // Each pair of bytes makes one group, high byte first, without leading zeros and without "::"
    // shortening. Bytes 0D B8 give 0x0D << 8 | 0xB8 = 0xDB8, so an address starting 20 01 0D B8
    // starts "2001:DB8:".
    std::string text;
    for (int i = 0; i < 8; ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%X" : ":%X", p[2 * i] << 8 | p[2 * i + 1]);
        text += buf;
    }
    return text;
}

// The library copies both strings into the new entry, so temporaries may be passed. It creates the
// list when *ret is null.
bool add(const char* name, const std::string& value, STACK_OF(CONF_VALUE) * *ret)
{
    return X509V3_add_value(name, value.c_str(), ret) != 0;
}

} // namespace

namespace kvo::ossl {

// Writes the bytes as stored, by length. A null or empty string writes nothing, leaving just the
// label the caller has already put out.
void putString(BIO* out, const ASN1_STRING* s)
{
    if (s != nullptr && ASN1_STRING_length(s) > 0) {
        BIO_write(out, ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
    }
}

} // namespace kvo::ossl

extern "C" {

// Adds one entry to ret and returns the list, which the first added entry creates when ret is
// null. A null name or an unknown type returns ret as it came. Null after a known type means that
// the entry could not be made.
STACK_OF(CONF_VALUE) * Kvo_i2v_GENERAL_NAME(const GENERAL_NAME* gen, STACK_OF(CONF_VALUE) * ret)
{
    if (gen == nullptr) {
        return ret;
    }
    bool ok = true;
    switch (gen->type) {
    case GEN_OTHERNAME:
        ok = add("othername", "<unsupported>", &ret);
        break;
    case GEN_X400:
        ok = add("X400Name", "<unsupported>", &ret);
        break;
    case GEN_EDIPARTY:
        ok = add("EdiPartyName", "<unsupported>", &ret);
        break;
    case GEN_EMAIL:
        ok = add("email", stringText(gen->d.ia5), &ret);
        break;
    case GEN_DNS:
        ok = add("DNS", stringText(gen->d.ia5), &ret);
        break;
    case GEN_URI:
        ok = add("URI", stringText(gen->d.ia5), &ret);
        break;
    case GEN_DIRNAME: {
        // The fixed buffer keeps the directory name within 255 characters. This is the library's
        // slash form, such as "/C=UA/CN=Name", unlike the comma form that Kvo_GENERAL_NAME_print
        // writes.
        char line[256];
        // The library names the attribute types its table holds by their short names.
        enterObjectsOfName(gen->d.dirn);
        ok = X509_NAME_oneline(gen->d.dirn, line, sizeof line) != nullptr && add("DirName", line, &ret);
        break;
    }
    case GEN_IPADD: {
        // ipText gives an empty text for a length other than 4 or 16, and the entry then holds the
        // mark for an invalid address, so the name is still listed.
        const std::string ip = ipText(gen->d.ip);
        ok = add(kIpLabel, ip.empty() ? "<неверный>" : ip, &ret);
        break;
    }
    case GEN_RID:
        ok = add(kRidLabel, objectText(gen->d.rid), &ret);
        break;
    default:
        break;
    }
    return ok ? ret : nullptr;
}

STACK_OF(CONF_VALUE) * Kvo_i2v_GENERAL_NAMES(const GENERAL_NAMES* gens, STACK_OF(CONF_VALUE) * ret)
{
    for (int i = 0; i < sk_GENERAL_NAME_num(gens); ++i) {
        // The list goes from name to name: what one call returns is what the next one extends. The
        // result is held in next first, so that null can be told apart before ret is replaced.
        STACK_OF(CONF_VALUE)* next = Kvo_i2v_GENERAL_NAME(sk_GENERAL_NAME_value(gens, i), ret);
        if (next == nullptr) {
            return nullptr;
        }
        ret = next;
    }
    // An empty list still prints (as "<ПУСТО>"), so it is a list, not a failure.
    return ret != nullptr ? ret : sk_CONF_VALUE_new_null();
}

// Writes the label and value straight to out, without building a list. The result is 1 for any
// type, including one that prints nothing, and does not reflect write errors. gen must not be
// null, unlike in Kvo_i2v_GENERAL_NAME.
int Kvo_GENERAL_NAME_print(BIO* out, const GENERAL_NAME* gen)
{
    switch (gen->type) {
    case GEN_OTHERNAME:
        BIO_puts(out, "othername:<не поддерживается>");
        break;
    case GEN_X400:
        BIO_puts(out, "X400Name:<не поддерживается>");
        break;
    case GEN_EDIPARTY:
        BIO_puts(out, "EdiPartyName:<не поддерживается>");
        break;
    case GEN_EMAIL:
        BIO_puts(out, "email:");
        putString(out, gen->d.ia5);
        break;
    case GEN_DNS:
        BIO_puts(out, "DNS:");
        putString(out, gen->d.ia5);
        break;
    case GEN_URI:
        BIO_puts(out, "URI:");
        putString(out, gen->d.ia5);
        break;
    case GEN_DIRNAME:
        BIO_puts(out, "DirName: ");
        // The library names the attribute types its table holds by their short names.
        enterObjectsOfName(gen->d.dirn);
        // Prints entries as "C = UA, CN = Name", with no length limit, since nothing passes
        // through a fixed buffer here.
        X509_NAME_print_ex(out, gen->d.dirn, 0, XN_FLAG_ONELINE);
        break;
    case GEN_IPADD:
        // The length is checked before ipText is called, so its empty result for other lengths is
        // never printed here.
        if (ASN1_STRING_length(gen->d.ip) == 4) {
            BIO_printf(out, "%s:%s", kIpLabel, ipText(gen->d.ip).c_str());
        } else if (ASN1_STRING_length(gen->d.ip) == 16) {
            BIO_printf(out, "%s:%s\n", kIpLabel, ipText(gen->d.ip).c_str());
        } else {
            BIO_printf(out, "%s:<не верный>", kIpLabel);
        }
        break;
    case GEN_RID:
        BIO_printf(out, "%s%s", kRidLabel, objectText(gen->d.rid).c_str());
        break;
    default:
        break;
    }
    return 1;
}

} // extern "C"

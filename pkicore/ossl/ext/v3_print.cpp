// Extension printing in the views: the list form, the extension list with Russian object names,
// and one extension's value through the system's printer for its kind or the library's method.
#include <pkicore/ossl/ext/kvo_v3_print.h>

#include <string>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include "../nids/obj_table_impl.h"
#include "v3_print_impl.h"

using namespace kvo::ossl;

namespace {

using ConfValues = STACK_OF(CONF_VALUE);

// Entries are freed with their name and value strings through X509V3_conf_free, so a string put
// into an entry must come from the library's allocator.
void freeValues(ConfValues* values)
{
    sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
}

// Each usage becomes an entry without a name, which Kvo_X509V3_EXT_val_prn writes as bare text. An
// empty list gives an empty stack, which still prints as empty; null means an allocation failed,
// and printList turns that into 0.
ConfValues* i2vExtKeyUsage(const EXTENDED_KEY_USAGE* eku)
{
    ConfValues* ret = sk_CONF_VALUE_new_null();
    for (int i = 0; ret != nullptr && i < sk_ASN1_OBJECT_num(eku); ++i) {
        // X509V3_add_value copies the text, so the temporary string may die with this statement.
        if (X509V3_add_value(nullptr, objectText(sk_ASN1_OBJECT_value(eku, i)).c_str(), &ret) == 0) {
            freeValues(ret);
            return nullptr;
        }
    }
    return ret;
}

// Each access description is added to the list by the general name printer, then the entry just
// added is relabelled. The caller owns the returned list; null means failure, with the entries
// collected so far freed.
ConfValues* i2vInfoAccess(const AUTHORITY_INFO_ACCESS* aia)
{
    ConfValues* ret = sk_CONF_VALUE_new_null();
    for (int i = 0; ret != nullptr && i < sk_ACCESS_DESCRIPTION_num(aia); ++i) {
        const ACCESS_DESCRIPTION* desc = sk_ACCESS_DESCRIPTION_value(aia, i);
        ConfValues* next = Kvo_i2v_GENERAL_NAME(desc->location, ret);
        // An empty list must stop here too: the relabelling below takes the entry at count minus
        // one, which has to exist.
        if (next == nullptr || sk_CONF_VALUE_num(next) == 0) {
            freeValues(ret);
            return nullptr;
        }
        ret = next;
        // The access method goes in front of the location's label: "<method> - URI".
        CONF_VALUE* last = sk_CONF_VALUE_value(ret, sk_CONF_VALUE_num(ret) - 1);
        const std::string label =
            objectText(desc->method) + " - " + (last->name != nullptr ? last->name : "");
        // The new label is copied before the old name is released, so if the copy fails the entry
        // is still whole and freeValues can release it. The copy is made with OPENSSL_strdup
        // because X509V3_conf_free will free it later.
        char* copy = OPENSSL_strdup(label.c_str());
        if (copy == nullptr) {
            freeValues(ret);
            return nullptr;
        }
        OPENSSL_free(last->name);
        last->name = copy;
    }
    return ret;
}

// Either bound may be absent. With both, the two parts stand on one line parted by a comma; with
// one, only that part appears. No line end is written, which is left to the caller.
void printUsagePeriod(BIO* out, const PKEY_USAGE_PERIOD* period, int indent)
{
    BIO_printf(out, "%*s", indent, "");
    if (period->notBefore != nullptr) {
        BIO_puts(out, "Действует с: ");
        ASN1_GENERALIZEDTIME_print(out, period->notBefore);
        if (period->notAfter != nullptr) {
            BIO_puts(out, ", ");
        }
    }
    if (period->notAfter != nullptr) {
        BIO_puts(out, "Действует по: ");
        ASN1_GENERALIZEDTIME_print(out, period->notAfter);
    }
}

void printProxyInfo(BIO* out, const PROXY_CERT_INFO_EXTENSION* pci, int indent)
{
    BIO_printf(out, "%*sОграниечение длины пути: ", indent, "");
    if (pci->pcPathLengthConstraint != nullptr) {
        i2a_ASN1_INTEGER(out, pci->pcPathLengthConstraint);
    } else {
        BIO_puts(out, "не определено");
    }
    BIO_puts(out, "\n");
    const PROXY_POLICY* policy = pci->proxyPolicy;
    // The temporary string from objectText lives until the whole call ends, so its c_str stays
    // valid while BIO_printf reads it.
    BIO_printf(out, "%*sЯзык: %s\n", indent, "",
               policy != nullptr ? objectText(policy->policyLanguage).c_str() : "");
    if (policy != nullptr && policy->policy != nullptr && ASN1_STRING_get0_data(policy->policy) != nullptr) {
        BIO_printf(out, "%*sТекст: ", indent, "");
        putString(out, policy->policy);
        BIO_puts(out, "\n");
    }
}

// Takes ownership of values and frees them after printing. A null list, the sign of a failed
// conversion, gives 0, which makes Kvo_X509V3_extensions_print write the raw bytes instead.
int printList(BIO* out, ConfValues* values, int indent, int ml)
{
    if (values == nullptr) {
        return 0;
    }
    Kvo_X509V3_EXT_val_prn(out, values, indent, ml);
    freeValues(values);
    return 1;
}

// The system's printer for the extension's kind; -1 when it has none of its own.
int printOwn(BIO* out, int nid, void* value, int indent)
{
    // The number alone decides which type value is cast to, so a case may be added only where the
    // extension's method decodes to exactly that structure. Numbers here are the system's, as
    // Kvo_OBJ_obj2nid returns them, not the library's.
    switch (nid) {
    case kNidKeyUsage:
    case kNidNsCertType:
        // Both kinds are bit strings and differ only in the table of names, which the comparison
        // selects: true for key usage, false for the netscape type.
        return printList(out, i2vBits(bitNames(nid == kNidKeyUsage), static_cast<ASN1_BIT_STRING*>(value)),
                         indent, 0);
    case kNidExtKeyUsage:
        return printList(out, i2vExtKeyUsage(static_cast<EXTENDED_KEY_USAGE*>(value)), indent, 0);
    case kNidSubjectAltName:
    case kNidIssuerAltName:
    case kNidCertificateIssuer:
        return printList(out, Kvo_i2v_GENERAL_NAMES(static_cast<GENERAL_NAMES*>(value), nullptr), indent, 0);
    case kNidAuthorityInfoAccess:
    case kNidSubjectInfoAccess:
        // Both access extensions share one structure. The last argument puts each description on a
        // line of its own, where the lists above are joined with semicolons.
        return printList(out, i2vInfoAccess(static_cast<AUTHORITY_INFO_ACCESS*>(value)), indent, 1);
    case kNidPrivateKeyUsagePeriod:
        printUsagePeriod(out, static_cast<PKEY_USAGE_PERIOD*>(value), indent);
        return 1;
    case kNidCertificatePolicies:
        return printPolicies(out, static_cast<CERTIFICATEPOLICIES*>(value), indent);
    case kNidCrlDistributionPoints:
    // Shares the printer because both extensions decode to the same list; addExtMethods likewise
    // aliases this kind to the distribution points method when the library has none for it.
    case kNidFreshestCrl:
        return printDistPoints(out, static_cast<CRL_DIST_POINTS*>(value), indent);
    case kNidIssuingDistributionPoint:
        return printIssuingDistPoint(out, static_cast<ISSUING_DIST_POINT*>(value), indent);
    case kNidProxyCertInfo:
        printProxyInfo(out, static_cast<PROXY_CERT_INFO_EXTENSION*>(value), indent);
        return 1;
    default:
        return -1;
    }
}

// The library's method prints kinds the system has no printer of its own for.
int printByMethod(BIO* out, const X509V3_EXT_METHOD* method, void* value, int indent)
{
    // The forms are tried in a fixed order: single string, value list, then direct printing. The
    // first one the method offers decides the result, and a failure there does not move on to the
    // next.
    auto* m = const_cast<X509V3_EXT_METHOD*>(method);
    if (method->i2s != nullptr) {
        char* text = method->i2s(m, value);
        if (text == nullptr) {
            return 0;
        }
        BIO_printf(out, "%*s%s", indent, "", text);
        // The string returned by i2s belongs to the caller.
        OPENSSL_free(text);
        return 1;
    }
    if (method->i2v != nullptr) {
        return printList(out, method->i2v(m, value, nullptr), indent,
                         method->ext_flags & X509V3_EXT_MULTILINE);
    }
    if (method->i2r != nullptr) {
        return method->i2r(m, value, out, indent) != 0 ? 1 : 0;
    }
    // Methods without any printing function end here, such as those addExtMethods installs for the
    // public key and algorithm identifier extensions; 0 lets the list printer fall back to the raw
    // bytes.
    return 0;
}

// Handles a value that could not be decoded, as the flag asks. supported tells the two causes
// apart: true when a method exists but the bytes did not parse, false when there is no method. A
// result of 0 asks the caller for its own fallback.
int printUnknown(BIO* out, X509_EXTENSION* ext, unsigned long flag, int indent, bool supported)
{
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
    switch (flag & X509V3_EXT_UNKNOWN_MASK) {
    case X509V3_EXT_DEFAULT:
        return 0;
    case X509V3_EXT_ERROR_UNKNOWN:
        BIO_printf(out, "%*s%s", indent, "", supported ? "<Ошибка разбора>" : "<Не поддерживается>");
        return 1;
    case X509V3_EXT_PARSE_UNKNOWN:
        return ASN1_parse_dump(out, ASN1_STRING_get0_data(data), ASN1_STRING_length(data), indent, -1);
    case X509V3_EXT_DUMP_UNKNOWN:
        // The result is a byte count rather than 1, so callers should compare it only with 0.
        return BIO_dump_indent(out, reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                               ASN1_STRING_length(data), indent);
    default:
        return 1;
    }
}

} // namespace

namespace kvo::ossl {

std::string objectText(const ASN1_OBJECT* obj)
{
    // Most names fit the stack buffer. A length of 127 still fits with its terminator; at 128 the
    // text was cut, so a second call fills a string of 129 bytes, which is then shrunk to 128 to
    // drop the terminator.
    char buf[128];
    const int len = Kvo_OBJ_obj2txt(buf, sizeof buf, obj, 0);
    if (len < static_cast<int>(sizeof buf)) {
        return buf;
    }
    std::string text(static_cast<size_t>(len) + 1, '\0');
    Kvo_OBJ_obj2txt(text.data(), len + 1, obj, 0);
    text.resize(static_cast<size_t>(len));
    return text;
}

} // namespace kvo::ossl

extern "C" {

// With ml 0 the indent is written once and entries are joined, so DNS:a and DNS:b at indent 4 give
// four blanks and "DNS:a; DNS:b" with no line end. With ml set, each entry gets its own indent and
// line end. The list stays the caller's.
void Kvo_X509V3_EXT_val_prn(BIO* out, STACK_OF(CONF_VALUE) * val, int indent, int ml)
{
    if (val == nullptr) {
        return;
    }
    const int count = sk_CONF_VALUE_num(val);
    if (ml == 0 || count == 0) {
        BIO_printf(out, "%*s", indent, "");
        if (count == 0) {
            BIO_puts(out, "<ПУСТО>\n");
        }
    }
    for (int i = 0; i < count; ++i) {
        if (ml != 0) {
            BIO_printf(out, "%*s", indent, "");
        } else if (i > 0) {
            BIO_puts(out, "; ");
        }
        const CONF_VALUE* v = sk_CONF_VALUE_value(val, i);
        if (v->name == nullptr) {
            BIO_puts(out, v->value != nullptr ? v->value : "");
        } else if (v->value == nullptr) {
            BIO_puts(out, v->name);
        } else {
            BIO_printf(out, "%s:%s", v->name, v->value);
        }
        if (ml != 0) {
            BIO_puts(out, "\n");
        }
    }
}

int Kvo_X509V3_EXT_print(BIO* out, X509_EXTENSION* ext, unsigned long flag, int indent)
{
    // The library's printers (its methods, its dump of an unknown value, its name printers) name the
    // objects its table holds; the run-time objects in the value join them first, so that the value
    // prints the same whether or not they were used before.
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(ext);
    if (data != nullptr && ASN1_STRING_length(data) > 0) {
        enterObjectsIn(ASN1_STRING_get0_data(data), static_cast<size_t>(ASN1_STRING_length(data)));
    }
    const X509V3_EXT_METHOD* method = X509V3_EXT_get(ext);
    if (method == nullptr) {
        return printUnknown(out, ext, flag, indent, false);
    }
    // Null means the bytes do not decode, although a method exists, hence the true passed below.
    void* value = X509V3_EXT_d2i(ext);
    if (value == nullptr) {
        return printUnknown(out, ext, flag, indent, true);
    }
    int ok = printOwn(out, Kvo_OBJ_obj2nid(X509_EXTENSION_get_object(ext)), value, indent);
    // Only -1 passes the value on to the library's method; 0 is a failure of the system's own
    // printer and is returned as it is.
    if (ok < 0) {
        ok = printByMethod(out, method, value, indent);
    }
    // The value must be freed the way it was decoded: through the item when the method has one,
    // else by its own function. The subject directory attributes method, for one, has no item and
    // relies on ext_free.
    if (method->it != nullptr) {
        ASN1_item_free(static_cast<ASN1_VALUE*>(value), ASN1_ITEM_ptr(method->it));
    } else {
        method->ext_free(value);
    }
    return ok;
}

int Kvo_X509V3_extensions_print(BIO* out, const char* title, const STACK_OF(X509_EXTENSION) * exts,
                                unsigned long flag, int indent)
{
    // A null stack counts as -1, so it is treated like an empty one: success, with no title
    // printed.
    if (sk_X509_EXTENSION_num(exts) <= 0) {
        return 1;
    }
    if (title != nullptr) {
        BIO_printf(out, "%*s%s:\n", indent, "", title);
        // Shifts the entries under the title: called with indent 8, the title stands at 8, the
        // extension names at 12 and their values at 16.
        indent += 4;
    }
    for (int i = 0; i < sk_X509_EXTENSION_num(exts); ++i) {
        X509_EXTENSION* ext = sk_X509_EXTENSION_value(exts, i);
        // At indent 0 the call would write nothing and return 0, which the check would take for a
        // write error, so it is skipped.
        if (indent > 0 && BIO_printf(out, "%*s", indent, "") <= 0) {
            return 0;
        }
        const std::string name = objectText(X509_EXTENSION_get_object(ext));
        if (BIO_printf(out, "%s: %s\n", name.c_str(), X509_EXTENSION_get_critical(ext) ? "крит." : "") <= 0) {
            return 0;
        }
        // A value nothing could print is shown as its raw bytes, so one bad extension does not end
        // the list; only failed writes of the name or the line end do.
        if (Kvo_X509V3_EXT_print(out, ext, flag, indent + 4) == 0) {
            BIO_printf(out, "%*s", indent + 4, "");
            ASN1_STRING_print(out, X509_EXTENSION_get_data(ext));
        }
        if (BIO_write(out, "\n", 1) <= 0) {
            return 0;
        }
    }
    return 1;
}

} // extern "C"

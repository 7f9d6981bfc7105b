// CRL distribution points and issuing distribution points in the views: point names without
// heading lines, reasons and CRL issuers under Russian labels.
#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/ext/kvo_v3_print.h>

#include "v3_print_impl.h"

namespace kvo::ossl {
namespace {

// The library's reason names, in bit order.
constexpr const char* kReasonNames[] = {
    "Unused",       "Key Compromise",         "CA Compromise",    "Affiliation Changed",
    "Superseded",   "Cessation Of Operation", "Certificate Hold", "Privilege Withdrawn",
    "AA Compromise"};

// Puts each name on its own line at indent + 2. A null list has a count of -1, so it prints
// nothing. The indent and the line end come from here, because Kvo_GENERAL_NAME_print starts
// straight with the label.
void printNames(BIO* out, const GENERAL_NAMES* names, int indent)
{
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        BIO_printf(out, "%*s", indent + 2, "");
        Kvo_GENERAL_NAME_print(out, sk_GENERAL_NAME_value(names, i));
        BIO_puts(out, "\n");
    }
}

void printPointName(BIO* out, const DIST_POINT_NAME* dpn, int indent)
{
    if (dpn->type == 0) {
        BIO_printf(out, "%*s", indent, "");
        printNames(out, dpn->name.fullname, indent);
        return;
    }
    // Both indents go on the same line: with indent 4 the text starts after 4 + 6 = 10 spaces, the
    // column the first full name gets above.
    BIO_printf(out, "%*s%*s", indent, "", indent + 2, "");
    X509_NAME* name = X509_NAME_new();
    bool ok = name != nullptr;
    // Position -1 appends. Set 0 opens a new set for the first entry and -1 joins each later one
    // to it, so two entries print joined by " + " and not as two separate levels. The entries are
    // copied, so freeing the temporary name leaves the point intact.
    for (int i = 0; ok && i < sk_X509_NAME_ENTRY_num(dpn->name.relativename); ++i) {
        // All entries of a relative name belong to one set.
        ok = X509_NAME_add_entry(name, sk_X509_NAME_ENTRY_value(dpn->name.relativename, i), -1,
                                 i == 0 ? 0 : -1) != 0;
    }
    if (ok) {
        X509_NAME_print_ex(out, name, 0, XN_FLAG_ONELINE);
    }
    X509_NAME_free(name);
    BIO_puts(out, "\n");
}

// Bit 0 is the top bit of the first byte: a byte 0x60 has bits 1 and 2 set and prints "Key
// Compromise, CA Compromise". Bits beyond the encoded length read as 0, so a short string is fine.
void printReasons(BIO* out, const char* label, const ASN1_BIT_STRING* reasons, int indent)
{
    BIO_printf(out, "%*s%s:\n%*s", indent, "", label, indent + 2, "");
    bool first = true;
    for (int bit = 0; bit < static_cast<int>(sizeof kReasonNames / sizeof kReasonNames[0]); ++bit) {
        if (ASN1_BIT_STRING_get_bit(reasons, bit) != 0) {
            BIO_puts(out, first ? "" : ", ");
            BIO_puts(out, kReasonNames[bit]);
            first = false;
        }
    }
    // If first is still true here, no known bit was set, and the empty mark takes the place of the
    // names.
    BIO_puts(out, first ? "<Пусто>\n" : "\n");
}

} // namespace

int printDistPoints(BIO* out, const CRL_DIST_POINTS* points, int indent)
{
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points, i);
        BIO_puts(out, "\n");
        if (point->distpoint != nullptr) {
            printPointName(out, point->distpoint, indent);
        }
        if (point->reasons != nullptr) {
            printReasons(out, "Причины отзыва", point->reasons, indent);
        }
        if (point->CRLissuer != nullptr) {
            BIO_printf(out, "%*sИздатель списка:\n", indent, "");
            printNames(out, point->CRLissuer, indent);
        }
    }
    return 1;
}

int printIssuingDistPoint(BIO* out, const ISSUING_DIST_POINT* idp, int indent)
{
    if (idp->distpoint != nullptr) {
        printPointName(out, idp->distpoint, indent);
    }
    // The flags are tested with > 0 because an ASN1_BOOLEAN can also be -1 for an absent value,
    // which must count as not set.
    if (idp->onlyuser > 0) {
        BIO_printf(out, "%*sТолько сертификаты пользователей\n", indent, "");
    }
    if (idp->onlyCA > 0) {
        BIO_printf(out, "%*sТолько сертификаты ЦСК\n", indent, "");
    }
    if (idp->indirectCRL > 0) {
        BIO_printf(out, "%*sКосвенный список\n", indent, "");
    }
    if (idp->onlysomereasons != nullptr) {
        printReasons(out, "Отдельные причины отзыва", idp->onlysomereasons, indent);
    }
    if (idp->onlyattr > 0) {
        BIO_printf(out, "%*sТолько для атрибуты сертификатов\n", indent, "");
    }
    // Repeats the negation of each test above, so a field added there must be added here too, or
    // its line would be followed by the empty mark.
    if (idp->distpoint == nullptr && idp->onlyuser <= 0 && idp->onlyCA <= 0 && idp->indirectCRL <= 0 &&
        idp->onlysomereasons == nullptr && idp->onlyattr <= 0) {
        BIO_printf(out, "%*s<ПУСТО>\n", indent, "");
    }
    return 1;
}

} // namespace kvo::ossl

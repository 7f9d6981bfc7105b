// Certificate policies in the views: each policy with its qualifiers (CPS addresses and user
// notices), in Russian.
#include <openssl/bio.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/nids/kvo_objects.h>

#include "v3_print_impl.h"

namespace kvo::ossl {
namespace {

void printNotice(BIO* out, const USERNOTICE* notice, int indent)
{
    if (notice->noticeref != nullptr) {
        const NOTICEREF* ref = notice->noticeref;
        BIO_printf(out, "%*sОрганизация: ", indent, "");
        putString(out, ref->organization);
        BIO_puts(out, "\n");
        const int count = sk_ASN1_INTEGER_num(ref->noticenos);
        BIO_printf(out, "%*sНомер%s: ", indent, "", count > 1 ? "s" : "");
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                BIO_puts(out, ", ");
            }
            char* num = i2s_ASN1_INTEGER(nullptr, sk_ASN1_INTEGER_value(ref->noticenos, i));
            if (num != nullptr) {
                BIO_puts(out, num);
                OPENSSL_free(num);
            }
        }
        BIO_puts(out, "\n");
    }
    if (notice->exptext != nullptr) {
        BIO_printf(out, "%*sТекст: ", indent, "");
        putString(out, notice->exptext);
        BIO_puts(out, "\n");
    }
}

void printQualifiers(BIO* out, const STACK_OF(POLICYQUALINFO) * quals, int indent)
{
    for (int i = 0; i < sk_POLICYQUALINFO_num(quals); ++i) {
        const POLICYQUALINFO* qual = sk_POLICYQUALINFO_value(quals, i);
        switch (Kvo_OBJ_obj2nid(qual->pqualid)) {
        case NID_id_qt_cps:
            BIO_printf(out, "%*sCPS: ", indent, "");
            putString(out, qual->d.cpsuri);
            BIO_puts(out, "\n");
            break;
        case NID_id_qt_unotice:
            BIO_printf(out, "%*sПользовательское уведомление:\n", indent, "");
            printNotice(out, qual->d.usernotice, indent + 2);
            break;
        default:
            BIO_printf(out, "%*sНеизвестный классификатор: %s\n", indent + 2, "",
                       objectText(qual->pqualid).c_str());
            break;
        }
    }
}

} // namespace

int printPolicies(BIO* out, const CERTIFICATEPOLICIES* pol, int indent)
{
    for (int i = 0; i < sk_POLICYINFO_num(pol); ++i) {
        const POLICYINFO* info = sk_POLICYINFO_value(pol, i);
        // The label shows only above qualifiers; a bare policy is one line of its identifier.
        if (info->qualifiers != nullptr) {
            BIO_printf(out, "%*sПолитика: ", indent, "");
        } else {
            BIO_printf(out, "%*s ", indent, "");
        }
        BIO_printf(out, "%s\n", objectText(info->policyid).c_str());
        if (info->qualifiers != nullptr) {
            printQualifiers(out, info->qualifiers, indent + 2);
        }
    }
    return 1;
}

} // namespace kvo::ossl

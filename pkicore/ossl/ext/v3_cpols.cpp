// Certificate policies in the views: each policy with its qualifiers (CPS addresses and user
// notices), and the nodes of a policy tree, in Russian.
#include <cstddef>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/ext/kvo_v3_print.h>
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

// Whether the node's policy came from a critical certificate-policies extension. The crypto
// library keeps that mark in the node's private data and has no accessor for it: its own node
// printer is the one public reader, so the mark is read from that printer's second line
// ("Critical" or "Non Critical").
bool nodeCritical(const X509_POLICY_NODE* node)
{
    BIO* mem = BIO_new(BIO_s_mem());
    if (mem == nullptr) {
        return false;
    }
    X509_POLICY_NODE_print(mem, const_cast<X509_POLICY_NODE*>(node), 0);
    char* data = nullptr;
    const long len = BIO_get_mem_data(mem, &data);
    std::string_view text(data, len > 0 ? static_cast<std::size_t>(len) : 0);
    bool critical = false;
    if (const std::size_t eol = text.find('\n'); eol != std::string_view::npos) {
        std::string_view line = text.substr(eol + 1);
        line = line.substr(0, line.find('\n'));
        if (const std::size_t start = line.find_first_not_of(' '); start != std::string_view::npos) {
            critical = line.substr(start) == "Critical";
        }
    }
    BIO_free(mem);
    return critical;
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

void Kvo_X509_POLICY_NODE_print(BIO* out, const X509_POLICY_NODE* node, int indent)
{
    if (out == nullptr || node == nullptr) {
        return;
    }
    BIO_printf(out, "%*sПолитика: %s\n", indent, "",
               kvo::ossl::objectText(X509_policy_node_get0_policy(node)).c_str());
    BIO_printf(out, "%*s%s\n", indent + 2, "", kvo::ossl::nodeCritical(node) ? "Критчн." : "Не критичн.");
    if (const STACK_OF(POLICYQUALINFO)* quals = X509_policy_node_get0_qualifiers(node); quals != nullptr) {
        kvo::ossl::printQualifiers(out, quals, indent + 2);
    } else {
        BIO_printf(out, "%*sБез квалификаторов\n", indent + 2, "");
    }
}

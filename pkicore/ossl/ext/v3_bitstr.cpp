// Bit names of the key usage and netscape certificate type extensions: Russian long names in the
// views, either name accepted in configuration values.
#include <pkicore/ossl/ext/kvo_v3_print.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include <cstring>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "v3_print_impl.h"

namespace {

using kvo::ossl::kNidKeyUsage;
using kvo::ossl::kNidNsCertType;

// Bit 0 is the most significant bit of the first octet, so entry 5 stands for mask 0x04. Loops
// stop at the null long name, not at -1, so the closing row must stay last.
constexpr kvo::ossl::BitName kNsCertTypeNames[] = {
    {0, "SSL Клиент", "client"},        {1, "SSL Сервер", "server"},     {2, "Эл. почта", "email"},
    {3, "Подпись объектов", "objsign"}, {4, "Резерв", "reserved"},       {5, "SSL ЦСК", "sslCA"},
    {6, "ЦСК эл. почты", "emailCA"},    {7, "ЦСК ЦП объектов", "objCA"}, {-1, nullptr, nullptr},
};

// Entry 8 falls in the second octet, as mask 0x80.
constexpr kvo::ossl::BitName kKeyUsageNames[] = {
    {0, "Цифровая подпись", "digitalSignature"},
    {1, "Неотрекаемость", "nonRepudiation"},
    {2, "Шифрование сеансовых ключей", "keyEncipherment"},
    {3, "Шифрование данных", "dataEncipherment"},
    {4, "Согласование ключей", "keyAgreement"},
    {5, "Подпись сертификатов", "keyCertSign"},
    {6, "Подпись СОС", "cRLSign"},
    {7, "Только зашифрование", "encipherOnly"},
    {8, "Только расшифрование", "decipherOnly"},
    {-1, nullptr, nullptr},
};

const char* orEmpty(const char* s)
{
    return s != nullptr ? s : "";
}

} // namespace

namespace kvo::ossl {

// Any false argument selects the certificate type table, so callers must rule out other extensions
// first.
const BitName* bitNames(bool ku)
{
    return ku ? kKeyUsageNames : kNsCertTypeNames;
}

// Returns the long names of the set bits in table order; set bits without a table row are skipped.
// No match gives an empty stack, while null means failure. The caller frees the result.
STACK_OF(CONF_VALUE) * i2vBits(const BitName* names, const ASN1_BIT_STRING* bits)
{
    STACK_OF(CONF_VALUE)* ret = sk_CONF_VALUE_new_null();
    if (ret == nullptr) {
        return nullptr;
    }
    for (const BitName* b = names; b->ln != nullptr; ++b) {
        if (ASN1_BIT_STRING_get_bit(bits, b->bit) != 0 && X509V3_add_value(b->ln, nullptr, &ret) == 0) {
            sk_CONF_VALUE_pop_free(ret, X509V3_conf_free);
            return nullptr;
        }
    }
    return ret;
}

} // namespace kvo::ossl

extern "C" ASN1_BIT_STRING* Kvo_v2i_ASN1_BIT_STRING(int nid, STACK_OF(CONF_VALUE) * values)
{
    // Must precede the table choice, because bitNames would treat an unknown nid as the
    // certificate type.
    if (nid != kNidKeyUsage && nid != kNidNsCertType) {
        ERR_raise(ERR_LIB_X509V3, X509V3_R_UNKNOWN_EXTENSION);
        return nullptr;
    }
    const kvo::ossl::BitName* names = kvo::ossl::bitNames(nid == kNidKeyUsage);
    ASN1_BIT_STRING* bits = ASN1_BIT_STRING_new();
    if (bits == nullptr) {
        ERR_raise(ERR_LIB_X509V3, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    // A null list has a count of -1, so it yields an empty bit string, as an empty list does.
    for (int i = 0; i < sk_CONF_VALUE_num(values); ++i) {
        const CONF_VALUE* val = sk_CONF_VALUE_value(values, i);
        const kvo::ossl::BitName* b = names;
        for (; b->ln != nullptr; ++b) {
            // Matching is exact and case-sensitive. An entry with a null name matches no row and
            // ends at the closing one.
            if (val->name != nullptr &&
                (std::strcmp(b->sn, val->name) == 0 || std::strcmp(b->ln, val->name) == 0)) {
                break;
            }
        }
        // One unknown name rejects the whole list.
        if (b->ln == nullptr) {
            ERR_raise(ERR_LIB_X509V3, X509V3_R_UNKNOWN_BIT_STRING_ARGUMENT);
            ERR_add_error_data(6, "section:", orEmpty(val->section), ",name:", orEmpty(val->name),
                               ",value:", orEmpty(val->value));
            ASN1_BIT_STRING_free(bits);
            return nullptr;
        }
        // Bits accumulate, and a repeated name changes nothing: keyCertSign with cRLSign gives
        // 0x04 | 0x02 = 0x06.
        if (ASN1_BIT_STRING_set_bit(bits, b->bit, 1) == 0) {
            ERR_raise(ERR_LIB_X509V3, ERR_R_MALLOC_FAILURE);
            ASN1_BIT_STRING_free(bits);
            return nullptr;
        }
    }
    return bits;
}

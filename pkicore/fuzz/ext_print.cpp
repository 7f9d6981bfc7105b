// Fuzz target for the system object texts and the extension printers: the first byte picks an
// extension kind whose value is the rest of the input (the system's own extensions among them,
// decoded and printed through their methods), or the text lookups of object names, dotted
// identifiers and media names.
#include <cstddef>
#include <cstdint>
#include <string>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/ext/kvo_v3_own.h>
#include <pkicore/ossl/ext/kvo_v3_print.h>
#include <pkicore/ossl/nids/kvo_objects.h>

namespace {

// Extension kinds (system numbers) with printers of their own, a few printed by the library, and
// the system's own kinds (personal data, key agreement key, profile, key medium, owner identifier,
// key agreement parameters).
constexpr int kKinds[] = {71,  83,  84, 85, 86, 89,  103,  126,  177,  398,  663,  770,
                          771, 857, 82, 87, 90, 769, 1048, 1035, 1042, 1043, 1064, 140};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr unsigned long kFlags[] = {X509V3_EXT_DEFAULT, X509V3_EXT_ERROR_UNKNOWN, X509V3_EXT_PARSE_UNKNOWN,
                                    X509V3_EXT_DUMP_UNKNOWN};

void fuzzText(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Kvo_OBJ_txt2nid(text.c_str());
    ASN1_OBJECT* obj = Kvo_OBJ_txt2obj(text.c_str(), 0);
    char buf[64];
    Kvo_OBJ_obj2txt(buf, sizeof buf, obj, 0);
    Kvo_OBJ_obj2txt(buf, sizeof buf, obj, 1);
    ASN1_OBJECT_free(obj);
    TOKEN_INFO* info = s2i_TOKEN_INFO(text.c_str());
    OPENSSL_free(i2s_TOKEN_INFO(info));
    TOKEN_INFO_free(info);
    VPKIX_PROFILE* profile = s2i_VPKIX_PROFILE(text.c_str());
    OPENSSL_free(i2s_VPKIX_PROFILE(profile));
    VPKIX_PROFILE_free(profile);
}

// The personal data read directly, written back in the standard form, read again and listed.
void fuzzAttributes(const uint8_t* data, size_t size)
{
    const unsigned char* p = data;
    SUBJECT_DIRECTORY_ATTRIBUTES* attrs =
        d2i_SUBJECT_DIRECTORY_ATTRIBUTES(nullptr, &p, static_cast<long>(size));
    unsigned char* der = nullptr;
    const int len = attrs != nullptr ? i2d_SUBJECT_DIRECTORY_ATTRIBUTES(attrs, &der) : 0;
    if (len > 0) {
        const unsigned char* q = der;
        SUBJECT_DIRECTORY_ATTRIBUTES* again = d2i_SUBJECT_DIRECTORY_ATTRIBUTES(nullptr, &q, len);
        if (again == nullptr) {
            __builtin_trap(); // the standard form always reads back
        }
        STACK_OF(CONF_VALUE)* values = i2v_SUBJECT_DIRECTORY_ATTRIBUTES(again, nullptr);
        SUBJECT_DIRECTORY_ATTRIBUTES_free(v2i_SUBJECT_DIRECTORY_ATTRIBUTES(values));
        sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
        SUBJECT_DIRECTORY_ATTRIBUTES_free(again);
    }
    OPENSSL_free(der);
    SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
}

void fuzzExtension(int nid, unsigned long flag, const uint8_t* data, size_t size)
{
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    if (value == nullptr || ASN1_OCTET_STRING_set(value, data, static_cast<int>(size)) == 0) {
        ASN1_OCTET_STRING_free(value);
        return;
    }
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), 0, value);
    ASN1_OCTET_STRING_free(value);
    if (ext == nullptr) {
        return;
    }
    BIO* out = BIO_new(BIO_s_mem());
    STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
    if (out != nullptr && exts != nullptr && sk_X509_EXTENSION_push(exts, ext) > 0) {
        Kvo_X509V3_EXT_print(out, ext, flag, 2);
        Kvo_X509V3_extensions_print(out, "x", exts, flag, 0);
    }
    sk_X509_EXTENSION_free(exts);
    BIO_free(out);
    X509_EXTENSION_free(ext);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536) {
        return 0;
    }
    const size_t pick = data[0] % (kKindCount + 2);
    if (pick == kKindCount) {
        fuzzText(data + 1, size - 1);
    } else if (pick == kKindCount + 1) {
        fuzzAttributes(data + 1, size - 1);
    } else {
        fuzzExtension(kKinds[pick], kFlags[(data[0] / (kKindCount + 2)) % 4], data + 1, size - 1);
    }
    ERR_clear_error();
    return 0;
}

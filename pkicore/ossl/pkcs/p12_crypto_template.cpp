// The crypto-parameter template's ASN.1 records, the PKCS12T_ helpers over a template and the
// making of a DSTU 4145 domain-parameter entry.
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/pkcs/p12_crypto_template.h>

#include <cstdio>
#include <memory>

#include <openssl/asn1t.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/dstu/dstu_engine.h>

// clang-format off
ASN1_SEQUENCE(PKCS12_CRYPTO_PARS) = {
    ASN1_SIMPLE(PKCS12_CRYPTO_PARS, id, ASN1_OBJECT),
    ASN1_SIMPLE(PKCS12_CRYPTO_PARS, parameters, X509_ALGOR),
} ASN1_SEQUENCE_END(PKCS12_CRYPTO_PARS);

// The parameter may be of any type and may be absent; a null pointer in the record means absent,
// and encoding then writes the identifier alone.
ASN1_SEQUENCE(PKCS12_PROFILE_ATTRIBUTE) = {
    ASN1_SIMPLE(PKCS12_PROFILE_ATTRIBUTE, attribute_id, ASN1_OBJECT),
    ASN1_OPT(PKCS12_PROFILE_ATTRIBUTE, parameter, ASN1_ANY),
} ASN1_SEQUENCE_END(PKCS12_PROFILE_ATTRIBUTE);

// The two optional fields carry explicit tags, [0] and [1], so a decoder can tell which one
// follows sign_pars_id. A null ka_pars_id is left out of the DER, which is how PKCS12T_add_profile
// records a profile without one.
ASN1_SEQUENCE(PKCS12_PROFILE_TEMPLATE) = {
    ASN1_SIMPLE(PKCS12_PROFILE_TEMPLATE, profile_id, ASN1_OBJECT),
    ASN1_SIMPLE(PKCS12_PROFILE_TEMPLATE, description, ASN1_UTF8STRING),
    ASN1_SIMPLE(PKCS12_PROFILE_TEMPLATE, sign_pars_id, ASN1_OBJECT),
    ASN1_EXP_OPT(PKCS12_PROFILE_TEMPLATE, ka_pars_id, ASN1_OBJECT, 0),
    ASN1_EXP_SEQUENCE_OF_OPT(PKCS12_PROFILE_TEMPLATE, attributes, PKCS12_PROFILE_ATTRIBUTE, 1),
} ASN1_SEQUENCE_END(PKCS12_PROFILE_TEMPLATE);

// A new template has empty crypto_pars and profiles stacks but null certList and attributes, since
// those are optional. A null optional stack is left out of the encoding, while an allocated one
// with no elements is written as an empty SEQUENCE.
ASN1_SEQUENCE(PKCS12_CRYPTO_TEMPLATE) = {
    ASN1_SIMPLE(PKCS12_CRYPTO_TEMPLATE, version, ASN1_INTEGER),
    ASN1_SEQUENCE_OF(PKCS12_CRYPTO_TEMPLATE, crypto_pars, PKCS12_CRYPTO_PARS),
    ASN1_SEQUENCE_OF(PKCS12_CRYPTO_TEMPLATE, profiles, PKCS12_PROFILE_TEMPLATE),
    ASN1_EXP_SEQUENCE_OF_OPT(PKCS12_CRYPTO_TEMPLATE, certList, X509, 0),
    ASN1_EXP_SEQUENCE_OF_OPT(PKCS12_CRYPTO_TEMPLATE, attributes, X509_ATTRIBUTE, 1),
} ASN1_SEQUENCE_END(PKCS12_CRYPTO_TEMPLATE);

// These generate the new, free, d2i and i2d functions. The free functions release the members too,
// so whatever is stored in a record must be owned by it and by nothing else.
IMPLEMENT_ASN1_FUNCTIONS(PKCS12_CRYPTO_PARS);
IMPLEMENT_ASN1_FUNCTIONS(PKCS12_PROFILE_ATTRIBUTE);
IMPLEMENT_ASN1_FUNCTIONS(PKCS12_PROFILE_TEMPLATE);
IMPLEMENT_ASN1_FUNCTIONS(PKCS12_CRYPTO_TEMPLATE);
// clang-format on

namespace {

using ObjPtr = kvo::ossl::ObjectPtr;

// The identifier arc.n, or null.
ObjPtr arcObject(const char* arc, int n)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s.%d", arc, n);
    return ObjPtr(OBJ_txt2obj(text, 1));
}

// Certificates without a subject key identifier never match.
bool sameKeyID(X509* a, X509* b)
{
    const ASN1_OCTET_STRING* ka = X509_get0_subject_key_id(a);
    const ASN1_OCTET_STRING* kb = X509_get0_subject_key_id(b);
    // Only the key identifiers are compared, so two different certificates that carry the same
    // identifier count as one. Both pointers belong to their certificates and are not freed here.
    return ka != nullptr && kb != nullptr && ASN1_OCTET_STRING_cmp(ka, kb) == 0;
}

} // namespace

extern "C" {

// Returns the zero-based position in certList, or -1 when there is no match or an argument is
// null. Position 0 is a hit, so callers must test for >= 0.
int PKCS12T_hase_certificate(const PKCS12_CRYPTO_TEMPLATE* t, X509* cert)
{
    if (t == nullptr || t->certList == nullptr || cert == nullptr) {
        return -1;
    }
    for (int i = 0; i < sk_X509_num(t->certList); ++i) {
        if (sameKeyID(sk_X509_value(t->certList, i), cert)) {
            return i;
        }
    }
    return -1;
}

// Returns 1 when the certificate is added or its key identifier is already there, 0 on failure.
// The caller keeps ownership of cert.
int PKCS12T_add_certificate(PKCS12_CRYPTO_TEMPLATE* t, X509* cert)
{
    if (t == nullptr || cert == nullptr) {
        return 0;
    }
    if (PKCS12T_hase_certificate(t, cert) >= 0) {
        return 1;
    }
    if (t->certList == nullptr) {
        t->certList = sk_X509_new_null();
        if (t->certList == nullptr) {
            return 0;
        }
    }
    // The template gets a copy of its own, because freeing the template frees the certificates in
    // its list.
    X509* copy = X509_dup(cert);
    if (copy == nullptr || sk_X509_push(t->certList, copy) <= 0) {
        // A copy that was not pushed still belongs to this function. X509_free takes null, so a
        // failed duplication can come this way too.
        X509_free(copy);
        return 0;
    }
    return 1;
}

// Returns the result of the last add attempted, so 0 also stands for an empty list or one whose
// certificates are all known already. When an add fails the loop stops, and the certificates added
// before it stay in the template.
int PKCS12T_add_certificates(PKCS12_CRYPTO_TEMPLATE* t, STACK_OF(X509) * certs)
{
    if (t == nullptr) {
        return 0;
    }
    if (t->certList == nullptr) {
        t->certList = sk_X509_new_null();
        if (t->certList == nullptr) {
            return 0;
        }
    }
    int result = 0;
    // The count of a null stack is -1, so null certs simply skip the loop.
    for (int i = 0; i < sk_X509_num(certs); ++i) {
        X509* cert = sk_X509_value(certs, i);
        // Known certificates are passed over before the add, which would report 1 for them and so
        // change the result.
        if (PKCS12T_hase_certificate(t, cert) >= 0) {
            continue;
        }
        result = PKCS12T_add_certificate(t, cert);
        if (result == 0) {
            break;
        }
    }
    return result;
}

// The record found still belongs to the template: callers may change it but must not free it.
PKCS12_PROFILE_TEMPLATE* PKCS12T_hase_profile_obj(const PKCS12_CRYPTO_TEMPLATE* t, const ASN1_OBJECT* id)
{
    if (t == nullptr || id == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < sk_PKCS12_PROFILE_TEMPLATE_num(t->profiles); ++i) {
        PKCS12_PROFILE_TEMPLATE* p = sk_PKCS12_PROFILE_TEMPLATE_value(t->profiles, i);
        if (p->profile_id != nullptr && OBJ_cmp(p->profile_id, id) == 0) {
            return p;
        }
    }
    return nullptr;
}

PKCS12_PROFILE_TEMPLATE* PKCS12T_hase_profile_id(const PKCS12_CRYPTO_TEMPLATE* t, int profileNumber)
{
    const ObjPtr id = arcObject(KVO_P12T_PROFILE_ARC, profileNumber);
    return id == nullptr ? nullptr : PKCS12T_hase_profile_obj(t, id.get());
}

// Creates the profile, or updates the one that already has this number; an update leaves its
// attributes alone. A negative kaParsNumber means no ka_pars_id and removes an existing one. The
// returned record belongs to the template.
PKCS12_PROFILE_TEMPLATE* PKCS12T_add_profile(PKCS12_CRYPTO_TEMPLATE* t, int profileNumber,
                                             const char* description, int signParsNumber, int kaParsNumber)
{
    if (t == nullptr) {
        return nullptr;
    }
    // Both identifiers are made before the template is touched, so a number that gives no valid
    // identifier leaves it unchanged.
    ObjPtr signId = arcObject(KVO_P12T_PARS_ARC, signParsNumber);
    ObjPtr kaId = kaParsNumber >= 0 ? arcObject(KVO_P12T_PARS_ARC, kaParsNumber) : nullptr;
    if (signId == nullptr || (kaParsNumber >= 0 && kaId == nullptr)) {
        return nullptr;
    }
    PKCS12_PROFILE_TEMPLATE* record = PKCS12T_hase_profile_id(t, profileNumber);
    if (record == nullptr) {
        ObjPtr profileId = arcObject(KVO_P12T_PROFILE_ARC, profileNumber);
        if (profileId == nullptr) {
            return nullptr;
        }
        if (t->profiles == nullptr) {
            t->profiles = sk_PKCS12_PROFILE_TEMPLATE_new_null();
            if (t->profiles == nullptr) {
                return nullptr;
            }
        }
        kvo::ossl::Ptr<PKCS12_PROFILE_TEMPLATE, PKCS12_PROFILE_TEMPLATE_free> fresh(
            PKCS12_PROFILE_TEMPLATE_new());
        if (fresh == nullptr || sk_PKCS12_PROFILE_TEMPLATE_push(t->profiles, fresh.get()) <= 0) {
            return nullptr;
        }
        // Once pushed, the record is owned by the stack, so the smart pointer has to let go of it
        // or it would be freed twice.
        record = fresh.release();
        ASN1_OBJECT_free(record->profile_id);
        record->profile_id = profileId.release();
    }
    // The description is set first: a failure there leaves the identifiers as they were.
    if (ASN1_STRING_set(record->description, description != nullptr ? description : "", -1) == 0) {
        return nullptr;
    }
    ASN1_OBJECT_free(record->sign_pars_id);
    record->sign_pars_id = signId.release();
    ASN1_OBJECT_free(record->ka_pars_id);
    // Null when kaParsNumber is negative, which drops the field from the encoding.
    record->ka_pars_id = kaId.release();
    return record;
}

// Returns a new entry that the caller must free, or null. oidText must be in dotted form, as names
// are not looked up.
PKCS12_CRYPTO_PARS* createP12DSTUTemplate(const char* oidText, const DSTU_KEYS* keys)
{
    if (oidText == nullptr || keys == nullptr) {
        return nullptr;
    }
    ObjPtr id(OBJ_txt2obj(oidText, 1));
    X509_ALGOR* alg = id != nullptr ? dstu_alg_encode(keys) : nullptr;
    if (alg == nullptr) {
        return nullptr;
    }
    PKCS12_CRYPTO_PARS* entry = PKCS12_CRYPTO_PARS_new();
    if (entry == nullptr) {
        // alg is a plain pointer until the entry takes it over, so it is freed by hand here; id
        // frees itself.
        X509_ALGOR_free(alg);
        return nullptr;
    }
    // The new entry comes with default values in both mandatory fields. They are released before
    // being replaced, otherwise the default X509_ALGOR would leak.
    ASN1_OBJECT_free(entry->id);
    entry->id = id.release();
    X509_ALGOR_free(entry->parameters);
    entry->parameters = alg;
    return entry;
}

} // extern "C"

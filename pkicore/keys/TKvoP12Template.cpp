// The crypto-parameter template object: entries, profile records, captions and parameter
// descriptions, carried certificates, the entry a profile uses, and the text view.
#include <pkicore/keys/TKvoP12Template.h>

#include <cstdio>
#include <memory>
#include <string>

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <baselib/status_codes.h>
#include <pkicore/keys/TCBaseDomainPars.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/objects/html_views.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509List.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_objects.h>

namespace {

using ObjPtr = kvo::ossl::ObjectPtr;

// Builds the object identifier numbered n under an arc: n = 3 gives the arc's text followed by
// ".3". The caller gets an owning pointer, null when the text does not parse, as with a negative
// n.
ObjPtr arcObject(const char* arc, int n)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s.%d", arc, n);
    return ObjPtr(OBJ_txt2obj(text, 1));
}

// The UTF-8 form of a code page 1251 text (empty stays empty).
TCString toUtf8(const char* text)
{
    TCString out;
    if (text != nullptr && *text != '\0') {
        out.toUtf8(text);
    }
    return out;
}

// The code page 1251 form of a UTF-8 string's bytes.
TCString fromUtf8(const ASN1_STRING* s)
{
    TCString raw;
    if (s != nullptr && ASN1_STRING_length(s) > 0) {
        // The bytes of an ASN1_STRING need not end in a zero, so they are copied by length into a
        // string that does before conversion.
        const std::string bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                                static_cast<size_t>(ASN1_STRING_length(s)));
        raw.fromUtf8(bytes.c_str());
    }
    return raw;
}

TCString dotted(const ASN1_OBJECT* obj)
{
    char buf[128];
    // The last argument asks for digits even when the object has a known name. A null object
    // leaves the buffer empty, so a missing identifier prints as nothing.
    OBJ_obj2txt(buf, sizeof buf, obj, 1);
    return TCString(buf);
}

// Finds the attribute that carries a profile's parameter description. The result still belongs to
// the record and is not const, so setProfileParamsDescriptor can change it in place.
PKCS12_PROFILE_ATTRIBUTE* descriptorAttr(const PKCS12_PROFILE_TEMPLATE* record)
{
    if (record == nullptr) {
        return nullptr;
    }
    const ObjPtr id(OBJ_txt2obj(KVO_P12T_DESCRIPTOR_OID, 1));
    // An absent attribute stack counts as -1 and a failed identifier is null; in both cases the
    // loop does not run and the answer is null.
    for (int i = 0; id != nullptr && i < sk_PKCS12_PROFILE_ATTRIBUTE_num(record->attributes); ++i) {
        PKCS12_PROFILE_ATTRIBUTE* a = sk_PKCS12_PROFILE_ATTRIBUTE_value(record->attributes, i);
        if (OBJ_cmp(a->attribute_id, id.get()) == 0) {
            return a;
        }
    }
    return nullptr;
}

const char* const kDashLine = "-------------------------------------------------------------------------\n";

} // namespace

TKvoP12Template::TKvoP12Template()
{
    PKCS12_CRYPTO_TEMPLATE* t = PKCS12_CRYPTO_TEMPLATE_new();
    // If the version cannot be written, the half-made template is discarded and the object starts
    // without one, a state the accessors treat as an empty template.
    if (t != nullptr && ASN1_INTEGER_set(t->version, 0) == 0) {
        PKCS12_CRYPTO_TEMPLATE_free(t);
        t = nullptr;
    }
    set(t);
}

TKvoP12Template::TKvoP12Template(PKCS12_CRYPTO_TEMPLATE* t)
{
    set(t);
}

// Decodes at construction. A failure is not reported; it shows as an object with no template, for
// which i2d gives null and the counts are 0.
TKvoP12Template::TKvoP12Template(const void* der, unsigned int length)
{
    // Not virtual here: a derived class's decoder does not exist yet while this one is built.
    TKvoP12Template::d2i(static_cast<const unsigned char*>(der), length);
}

TKvoP12Template::~TKvoP12Template()
{
    free();
}

bool TKvoP12Template::d2i(const unsigned char* data, unsigned int length)
{
    // The old content goes first, so after a failed decode the object is empty rather than still
    // holding the previous template.
    free();
    // The upper bound keeps the length positive when it is cast to long, which is 32 bits wide on
    // some platforms.
    if (data == nullptr || length == 0 || length > 0x7FFFFFFFu) {
        return false;
    }
    // The decoder advances the pointer it is given, so it works on a copy.
    const unsigned char* p = data;
    PKCS12_CRYPTO_TEMPLATE* t = d2i_PKCS12_CRYPTO_TEMPLATE(nullptr, &p, static_cast<long>(length));
    if (t == nullptr) {
        return false;
    }
    set(t);
    return true;
}

// Takes ownership of t, which may be null. It must not be the template already held, because that
// one is freed before t is stored.
void TKvoP12Template::set(PKCS12_CRYPTO_TEMPLATE* t)
{
    free();
    template_ = t;
    // The cached defaults point into the template, so they have to be looked up again in the new
    // one.
    findDefaultPars();
}

void TKvoP12Template::free()
{
    // defPars_ and defProfile_ are borrowed from inside template_ and must be cleared with it, or
    // later lookups would fall back to freed memory.
    PKCS12_CRYPTO_TEMPLATE_free(template_);
    template_ = nullptr;
    defPars_ = nullptr;
    defProfile_ = nullptr;
}

STACK_OF(PKCS12_CRYPTO_PARS) * TKvoP12Template::pars() const
{
    return template_ != nullptr ? template_->crypto_pars : nullptr;
}

STACK_OF(PKCS12_PROFILE_TEMPLATE) * TKvoP12Template::profiles() const
{
    return template_ != nullptr ? template_->profiles : nullptr;
}

STACK_OF(X509) * TKvoP12Template::certs() const
{
    return template_ != nullptr ? template_->certList : nullptr;
}

STACK_OF(X509_ATTRIBUTE) * TKvoP12Template::attrs() const
{
    return template_ != nullptr ? template_->attributes : nullptr;
}

// Returns a block from OpenSSL's allocator that the caller releases with OPENSSL_free. On failure
// the result is null and length is 0.
unsigned char* TKvoP12Template::i2d(unsigned int& length) const
{
    length = 0;
    if (template_ == nullptr) {
        return nullptr;
    }
    // A null output pointer makes the encoder allocate the block itself.
    unsigned char* der = nullptr;
    const int n = i2d_PKCS12_CRYPTO_TEMPLATE(template_, &der);
    if (n <= 0) {
        return nullptr;
    }
    length = static_cast<unsigned int>(n);
    return der;
}

int TKvoP12Template::parsCount() const
{
    // OpenSSL reports -1 for a null stack; the test turns that into 0 so that callers can use the
    // count directly as a bound.
    return pars() != nullptr ? sk_PKCS12_CRYPTO_PARS_num(pars()) : 0;
}

int TKvoP12Template::profilesCount() const
{
    return profiles() != nullptr ? sk_PKCS12_PROFILE_TEMPLATE_num(profiles()) : 0;
}

int TKvoP12Template::certsCount() const
{
    return certs() != nullptr ? sk_X509_num(certs()) : 0;
}

int TKvoP12Template::attrsCount() const
{
    return attrs() != nullptr ? sk_X509_ATTRIBUTE_num(attrs()) : 0;
}

PKCS12_CRYPTO_PARS* TKvoP12Template::parAt(int i) const
{
    return i >= 0 && i < parsCount() ? sk_PKCS12_CRYPTO_PARS_value(pars(), i) : nullptr;
}

PKCS12_PROFILE_TEMPLATE* TKvoP12Template::profileAt(int i) const
{
    return i >= 0 && i < profilesCount() ? sk_PKCS12_PROFILE_TEMPLATE_value(profiles(), i) : nullptr;
}

X509_ATTRIBUTE* TKvoP12Template::attrAt(int i) const
{
    return i >= 0 && i < attrsCount() ? sk_X509_ATTRIBUTE_value(attrs(), i) : nullptr;
}

// With copy set the caller owns the duplicate and must free it. Otherwise the pointer is borrowed
// and lasts until clearCerts() or a change of template.
X509* TKvoP12Template::certAt(int i, bool copy) const
{
    X509* cert = i >= 0 && i < certsCount() ? sk_X509_value(certs(), i) : nullptr;
    return cert != nullptr && copy ? X509_dup(cert) : cert;
}

// ---- certificates ----------------------------------------------------------------------------

KvoStatus TKvoP12Template::addCertificate(const TKvo509& cert)
{
    return PKCS12T_add_certificate(template_, cert.getCert()) == 1 ? 0 : KVO_E_OPERATION;
}

KvoStatus TKvoP12Template::addX509List(TKvo509List& list)
{
    // Stops at the first failure without undoing earlier additions: if the second of three
    // certificates fails, the first stays in the template.
    for (int i = 0; i < list.getCount(); ++i) {
        const TKvo509* cert = list.at(i);
        if (cert == nullptr || PKCS12T_add_certificate(template_, cert->getCert()) != 1) {
            return KVO_E_OPERATION;
        }
    }
    return 0;
}

void TKvoP12Template::getX509List(TKvo509List& list) const
{
    for (int i = 0; i < certsCount(); ++i) {
        list.addCert(sk_X509_value(certs(), i), true);
    }
}

void TKvoP12Template::clearCerts()
{
    if (template_ != nullptr) {
        sk_X509_pop_free(template_->certList, X509_free);
        // The stack itself is freed too, so the pointer is reset to make certsCount() read 0
        // instead of reaching freed memory.
        template_->certList = nullptr;
    }
}

// ---- entries ---------------------------------------------------------------------------------

PKCS12_CRYPTO_PARS* TKvoP12Template::parByOID(const char* oidText) const
{
    // The flag 1 accepts dotted digits alone; a symbolic name gives a null object and so no entry.
    const ObjPtr id(oidText != nullptr ? OBJ_txt2obj(oidText, 1) : nullptr);
    return id != nullptr ? parByObject(id.get()) : nullptr;
}

// Compares identifiers by value and returns the first match, still owned by the template. Entries
// without an identifier are passed over.
PKCS12_CRYPTO_PARS* TKvoP12Template::parByObject(const ASN1_OBJECT* id) const
{
    for (int i = 0; id != nullptr && i < parsCount(); ++i) {
        PKCS12_CRYPTO_PARS* e = sk_PKCS12_CRYPTO_PARS_value(pars(), i);
        if (e->id != nullptr && OBJ_cmp(e->id, id) == 0) {
            return e;
        }
    }
    return nullptr;
}

PKCS12_CRYPTO_PARS* TKvoP12Template::parByID(int n) const
{
    const ObjPtr id = arcObject(KVO_P12T_PARS_ARC, n);
    return id != nullptr ? parByObject(id.get()) : nullptr;
}

// Removes an entry and frees it. Null is accepted, so callers can pass a lookup result straight
// in. Profile records refer to entries by identifier, not by pointer, so a record naming the
// removed entry remains and its lookup then gives null.
void TKvoP12Template::freeParameters(PKCS12_CRYPTO_PARS* entry)
{
    // An entry that is not in this template's stack is not found by the delete and is left alone
    // rather than freed.
    if (entry == nullptr || pars() == nullptr || sk_PKCS12_CRYPTO_PARS_delete_ptr(pars(), entry) == nullptr) {
        return;
    }
    if (entry == defPars_) {
        defPars_ = nullptr;
    }
    PKCS12_CRYPTO_PARS_free(entry);
}

// Stores a copy of algor as entry number n, replacing an entry with that number.
KvoStatus TKvoP12Template::addParameters(const X509_ALGOR* algor, int n)
{
    if (template_ == nullptr || algor == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    kvo::ossl::Ptr<PKCS12_CRYPTO_PARS, PKCS12_CRYPTO_PARS_free> entry(PKCS12_CRYPTO_PARS_new());
    ObjPtr id = arcObject(KVO_P12T_PARS_ARC, n);
    // Copied before the old entry is freed, since algor may point into that entry, for example
    // when it came from getCryptoParamters().
    X509_ALGOR* copy = X509_ALGOR_dup(algor);
    if (entry == nullptr || id == nullptr || copy == nullptr) {
        X509_ALGOR_free(copy);
        return KVO_E_NO_MEMORY;
    }
    // A new entry can already hold placeholder objects in these fields, so they are freed before
    // the real ones take their place.
    ASN1_OBJECT_free(entry->id);
    entry->id = id.release();
    X509_ALGOR_free(entry->parameters);
    entry->parameters = copy;
    freeParameters(parByID(n));
    if (sk_PKCS12_CRYPTO_PARS_push(template_->crypto_pars, entry.get()) <= 0) {
        return KVO_E_NO_MEMORY;
    }
    // The stack owns the entry once the push has succeeded; releasing earlier would leak it on
    // failure, and not releasing would free it twice.
    entry.release();
    // With n = 0 the default entry has just been replaced, and freeParameters() cleared the cached
    // pointer to it.
    findDefaultPars();
    return 0;
}

KvoStatus TKvoP12Template::addParameters(TCBaseDomainPars* pars, const char* oidText)
{
    if (template_ == nullptr || pars == nullptr || oidText == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    freeParameters(parByOID(oidText));
    // Both the algorithm number and the concrete class must match, because the parameters are
    // exported through a TCDSTUDomainPars method.
    const auto* dstu = dynamic_cast<const TCDSTUDomainPars*>(pars);
    if (pars->getAlgID() != KVO_ALG_DSTU || dstu == nullptr) {
        return KVO_E_BAD_ALGORITHM;
    }
    // A temporary carrier for the domain parameters; the entry is built from it and it is freed on
    // return.
    kvo::ossl::Ptr<DSTU_KEYS, DSTU_KEYS_free> keys(DSTU_KEYS_new());
    if (keys == nullptr || bxl::isFailure(dstu->DSTU_KEYS_assign_pars(keys.get()))) {
        return KVO_E_OPERATION;
    }
    kvo::ossl::Ptr<PKCS12_CRYPTO_PARS, PKCS12_CRYPTO_PARS_free> entry(
        createP12DSTUTemplate(oidText, keys.get()));
    if (entry == nullptr) {
        return KVO_E_DER_ENCODE;
    }
    if (sk_PKCS12_CRYPTO_PARS_push(template_->crypto_pars, entry.get()) <= 0) {
        return KVO_E_NO_MEMORY;
    }
    entry.release();
    findDefaultPars();
    return 0;
}

KvoStatus TKvoP12Template::addParameters(TCBaseDomainPars* pars, int n)
{
    char text[96];
    // Forms the same identifier as arcObject(), so an entry stored here under n is the one
    // parByID(n) finds.
    std::snprintf(text, sizeof text, "%s.%d", KVO_P12T_PARS_ARC, n);
    return addParameters(pars, text);
}

// ---- profiles --------------------------------------------------------------------------------

PKCS12_PROFILE_TEMPLATE* TKvoP12Template::profileBID(int profileNumber) const
{
    return PKCS12T_hase_profile_id(template_, profileNumber);
}

PKCS12_PROFILE_TEMPLATE* TKvoP12Template::profileByObject(const ASN1_OBJECT* id) const
{
    return PKCS12T_hase_profile_obj(template_, id);
}

PKCS12_PROFILE_TEMPLATE* TKvoP12Template::addProfile(int profileNumber, const char* caption,
                                                     int signParsNumber, int kaParsNumber)
{
    if (template_ == nullptr) {
        return nullptr;
    }
    // Captions arrive in code page 1251 and are stored as UTF-8; getProfileCaption() converts them
    // back.
    const TCString utf8 = toUtf8(caption);
    PKCS12_PROFILE_TEMPLATE* record =
        PKCS12T_add_profile(template_, profileNumber, utf8.c_str(), signParsNumber, kaParsNumber);
    // The profile just added may be number 0, which serves as the fallback for unknown profile
    // numbers.
    findDefaultPars();
    return record;
}

// Removes the profile's record but keeps the parameter entries it names, which other profiles may
// share. After profile 0 is deleted, unknown profile numbers have no record to fall back on.
void TKvoP12Template::deleteProfile(int profileNumber)
{
    PKCS12_PROFILE_TEMPLATE* record = profileBID(profileNumber);
    if (record == nullptr || sk_PKCS12_PROFILE_TEMPLATE_delete_ptr(template_->profiles, record) == nullptr) {
        return;
    }
    // The cached default is cleared before the record is freed so that it cannot dangle.
    if (record == defProfile_) {
        defProfile_ = nullptr;
    }
    PKCS12_PROFILE_TEMPLATE_free(record);
}

bool TKvoP12Template::setProfileCaption(PKCS12_PROFILE_TEMPLATE* record, const TCString& caption)
{
    if (record == nullptr) {
        return false;
    }
    const TCString utf8 = toUtf8(caption.c_str());
    // The bytes are copied into the record, so the temporary UTF-8 text may go. The length is in
    // bytes: a two-letter Cyrillic caption takes 4.
    return ASN1_STRING_set(record->description, utf8.c_str(), static_cast<int>(utf8.length())) != 0;
}

bool TKvoP12Template::setProfileCaption(int profileNumber, const TCString& caption)
{
    return setProfileCaption(profileBID(profileNumber), caption);
}

TCString& TKvoP12Template::getProfileCaption(int profileNumber, TCString& out) const
{
    const PKCS12_PROFILE_TEMPLATE* record = profileBID(profileNumber);
    if (record == nullptr) {
        // A missing profile yields a message in place of the caption, so callers cannot detect it
        // by testing for an empty string.
        out.printf("Отсутствует описание для профиля с ID=%d", profileNumber);
    } else {
        out = fromUtf8(record->description);
    }
    return out;
}

// Sets the description text, reusing the record's descriptor attribute or adding one if there is
// none. Null text is stored as an empty string.
bool TKvoP12Template::setProfileParamsDescriptor(PKCS12_PROFILE_TEMPLATE* record, const char* text)
{
    if (record == nullptr) {
        return false;
    }
    PKCS12_PROFILE_ATTRIBUTE* attr = descriptorAttr(record);
    if (attr == nullptr) {
        kvo::ossl::Ptr<PKCS12_PROFILE_ATTRIBUTE, PKCS12_PROFILE_ATTRIBUTE_free> fresh(
            PKCS12_PROFILE_ATTRIBUTE_new());
        ObjPtr id(OBJ_txt2obj(KVO_P12T_DESCRIPTOR_OID, 1));
        if (fresh == nullptr || id == nullptr) {
            return false;
        }
        ASN1_OBJECT_free(fresh->attribute_id);
        fresh->attribute_id = id.release();
        // The attribute stack may be absent, so it is created when the first attribute is added.
        if (record->attributes == nullptr) {
            record->attributes = sk_PKCS12_PROFILE_ATTRIBUTE_new_null();
        }
        if (record->attributes == nullptr ||
            sk_PKCS12_PROFILE_ATTRIBUTE_push(record->attributes, fresh.get()) <= 0) {
            return false;
        }
        attr = fresh.release();
    }
    const TCString utf8 = toUtf8(text);
    // The new string is complete before the attribute's value is touched, so running out of memory
    // here leaves an existing description as it was.
    ASN1_UTF8STRING* s = ASN1_UTF8STRING_new();
    if (s == nullptr || ASN1_STRING_set(s, utf8.c_str(), static_cast<int>(utf8.length())) == 0) {
        ASN1_UTF8STRING_free(s);
        return false;
    }
    if (attr->parameter == nullptr) {
        attr->parameter = ASN1_TYPE_new();
        if (attr->parameter == nullptr) {
            ASN1_UTF8STRING_free(s);
            return false;
        }
    }
    // Frees the previous value and takes ownership of s, which must not be freed after this point.
    ASN1_TYPE_set(attr->parameter, V_ASN1_UTF8STRING, s);
    return true;
}

bool TKvoP12Template::setProfileParamsDescriptor(int profileNumber, const char* text)
{
    return setProfileParamsDescriptor(profileBID(profileNumber), text);
}

bool TKvoP12Template::getProfileParamsDescriptor(const PKCS12_PROFILE_TEMPLATE* record, TCString& out) const
{
    const PKCS12_PROFILE_ATTRIBUTE* attr = descriptorAttr(record);
    // The value is a union, so its type is checked before the string member is read. On false, out
    // is left unchanged.
    if (attr == nullptr || attr->parameter == nullptr || attr->parameter->type != V_ASN1_UTF8STRING) {
        return false;
    }
    out = fromUtf8(attr->parameter->value.utf8string);
    return true;
}

bool TKvoP12Template::getProfileParamsDescriptor(int profileNumber, TCString& out) const
{
    return getProfileParamsDescriptor(profileBID(profileNumber), out);
}

// ---- the entry of a profile ------------------------------------------------------------------

PKCS12_CRYPTO_PARS* TKvoP12Template::searchCryptoPars(int profileNumber, bool keyAgreement) const
{
    // Two fallbacks apply in turn. If profile 5 has no record, the record of profile 0 is used; if
    // that record names no key agreement entry, the result is defPars_, entry number 0.
    const PKCS12_PROFILE_TEMPLATE* record = profileBID(profileNumber);
    if (record == nullptr) {
        record = defProfile_;
    }
    if (record == nullptr) {
        return nullptr;
    }
    const ASN1_OBJECT* id = keyAgreement ? record->ka_pars_id : record->sign_pars_id;
    if (id == nullptr) {
        return defPars_;
    }
    // An identifier that is present but matches no entry gives null, not the default entry.
    return parByObject(id);
}

// The result belongs to the template and must not be freed; it becomes invalid when its entry is
// replaced or removed.
X509_ALGOR* TKvoP12Template::getCryptoParamters(int profileNumber, bool keyAgreement) const
{
    const PKCS12_CRYPTO_PARS* entry = searchCryptoPars(profileNumber, keyAgreement);
    return entry != nullptr ? entry->parameters : nullptr;
}

// Tells whether key agreement has parameters of its own for this profile, using the same fallback
// to profile 0 as searchCryptoPars(). False means that lookup ends at the default entry or finds
// no record.
bool TKvoP12Template::specifyKAPars(int profileNumber) const
{
    const PKCS12_PROFILE_TEMPLATE* record = profileBID(profileNumber);
    if (record == nullptr) {
        record = defProfile_;
    }
    return record != nullptr && record->ka_pars_id != nullptr;
}

KvoStatus TKvoP12Template::initCryptoParamters(TCBaseDomainPars& pars, int profileNumber,
                                               bool keyAgreement) const
{
    const X509_ALGOR* algor = getCryptoParamters(profileNumber, keyAgreement);
    if (algor == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return pars.fromX509_ALGOR(algor);
}

// Refreshes the cached entry and profile numbered 0, either of which may be null. Must run after a
// change that can add or replace them.
void TKvoP12Template::findDefaultPars()
{
    defPars_ = parByID(0);
    defProfile_ = profileBID(0);
}

// ---- text view -------------------------------------------------------------------------------

TCString& TKvoP12Template::getView(TCString& out) const
{
    // The view is appended to what out already holds; without a template out comes back unchanged.
    if (template_ == nullptr) {
        return out;
    }
    TCString line;
    out += "**************************** Криптопараметры ****************************\n";
    for (int i = 0; i < parsCount(); ++i) {
        const PKCS12_CRYPTO_PARS* e = parAt(i);
        line.printf("Параметры №%d\n", i + 1);
        out += line;
        line.printf("ID криптопараметров: %s\n", dotted(e->id).c_str());
        out += line;
        const ASN1_OBJECT* alg = nullptr;
        X509_ALGOR_get0(&alg, nullptr, nullptr, e->parameters);
        char name[256];
        Kvo_OBJ_obj2txt(name, sizeof name, alg, 0);
        line.printf("Алгоритм: %s\n", name);
        out += line;
        // The detailed view exists for DSTU 4145 parameters; another algorithm is shown by
        // identifier and name alone.
        if (isDSTU4145_nid(Kvo_OBJ_obj2nid(alg)) == 0) {
            continue;
        }
        const kvo::ossl::Ptr<DSTU_KEYS, DSTU_KEYS_free> keys(dstu_alg_decode(e->parameters));
        if (keys == nullptr) {
            out += "Ошибка декодирования параметров алгоритма!\n";
            continue;
        }
        getX509PubPlainView(out, keys.get());
        if (i + 1 < parsCount()) {
            out += kDashLine;
        }
    }
    if (profilesCount() > 0) {
        out += "******************************** Профили ********************************\n";
    }
    for (int i = 0; i < profilesCount(); ++i) {
        const PKCS12_PROFILE_TEMPLATE* p = profileAt(i);
        line.printf("Профиль №%d : \"%s\"\n", i + 1, fromUtf8(p->description).c_str());
        out += line;
        line.printf("OID профиля: %s\n", dotted(p->profile_id).c_str());
        out += line;
        line.printf("OID криптопараметров ЭЦП: %s\n", dotted(p->sign_pars_id).c_str());
        out += line;
        // The key agreement identifier is optional; without it the profile uses the default entry
        // for that purpose, and the row is omitted.
        if (p->ka_pars_id != nullptr) {
            line.printf("OID криптопараметров связи: %s\n", dotted(p->ka_pars_id).c_str());
            out += line;
        }
        TCString descriptor;
        if (getProfileParamsDescriptor(p, descriptor)) {
            out += "*****Описатель параметров профиля*****\n";
            out += descriptor;
            out += "\n";
        }
        // The line separates neighbours and does not follow the last one: of three profiles, the
        // first two are followed by it.
        if (i + 1 < profilesCount()) {
            out += kDashLine;
        }
    }
    if (certsCount() > 0) {
        out += "******************************* Сертификаты ******************************\n";
    }
    for (int i = 0; i < certsCount(); ++i) {
        // The wrapper is given a duplicate, so the template's own certificate stays solely in its
        // list.
        TKvo509 cert(certAt(i, true));
        line.printf("Сертификат №%d : \"%s\"\n", i + 1, cert.getCaption().c_str());
        out += line;
        line.printf("ID ключа: %s\n", cert.getKeyIDStr().c_str());
        out += line;
        line.printf("Сер. №: %s\n", cert.getSerialStr().c_str());
        out += line;
        if (i + 1 < certsCount()) {
            out += kDashLine;
        }
    }
    return out;
}

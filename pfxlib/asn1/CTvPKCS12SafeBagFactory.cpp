// The safe-bag factory: the registry of bag kinds and the reader of each kind's value.
#include <pfxlib/asn1/CTvPKCS12SafeBag.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <algorithm>

namespace tev::asn1 {

namespace {

// The two elements of the SEQUENCE { type, [0] value } of certificate, CRL and secret bags.
struct TypedValue
{
    // Both pointers are borrowed from the parsed SEQUENCE, so they hold only while the bagValue
    // they came from is alive. A bag that keeps the inner value has to take a clone of it.
    const CTvDERObjectIdentifier* type;
    // May be null: readTypedValue passes on whatever the [0] object holds, and each creator checks
    // it before use.
    const CASN1Object* inner;
};

// name: the bag's name in refusals; typeName, valueName: the element names ("certId", "certValue").
TypedValue readTypedValue(const CASN1Object* value, const char* name, const char* typeName,
                          const char* valueName)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    // A null value fails the cast too, so it is refused here and never dereferenced.
    if (seq == nullptr) {
        throw factoryError(value, name, "недопустимый тип bagValue");
    }
    // The count is settled before the elements are fetched, so elementAt(0) and elementAt(1) below
    // are within range.
    if (seq->count() != 2) {
        throw asn1Error("%s: SEQUENCE должна содержать 2 элемента.", name);
    }
    const auto* type = dynamic_cast<const CTvDERObjectIdentifier*>(seq->elementAt(0));
    if (type == nullptr) {
        const std::string text = std::string("недопустимый тип ") + typeName;
        throw factoryError(seq->elementAt(0), name, text.c_str());
    }
    const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(1));
    if (tagged == nullptr) {
        const std::string text = std::string("недопустимый тип ") + valueName;
        throw factoryError(seq->elementAt(1), name, text.c_str());
    }
    if (tagged->tagNumber() != 0) {
        throw asn1Error("%s: недопустимый номер метки %s: %u.", name, valueName, tagged->tagNumber());
    }
    return {type, tagged->getObject()};
}

// The bytes of the OCTET STRING of a certificate or CRL bag, which hold the DER of its value. The
// value is read from the bytes themselves, so it can keep them as they were signed.
const CTvByteArray& readWrapped(const CASN1Object* inner, const char* name)
{
    // The cast also turns a null inner value into a refusal, so the X.509 certificate and CRL
    // paths need no null check of their own.
    const auto* octets = dynamic_cast<const CTvDEROctetString*>(inner);
    if (octets == nullptr) {
        throw factoryError(inner, name, "недопустимый тип в помеченном объекте [0]");
    }
    // A reference is handed out, not a copy, so the parsed value must outlive the decoding that
    // reads it.
    return octets->bytes();
}

// The key reader's refusal leaves here as thrown, without the extra context that the shrouded key
// and nested contents creators add.
TvPKCS12SafeBagPtr createKeyBag(const CASN1Object* value, const TvX509AttributeSetPtr& attributes)
{
    return std::make_shared<CTvPKCS12KeyBag>(crypto::TvPrivateKeyInfoFactory(value), attributes);
}

TvPKCS12SafeBagPtr createShroudedKeyBag(const CASN1Object* value, const TvX509AttributeSetPtr& attributes)
{
    TvEncryptedPrivateKeyInfoPtr key;
    // The reader's exception becomes the cause of a new one that names the bag, so a refusal tells
    // both where and why the key did not read.
    try {
        key = decodeEncryptedPrivateKeyInfo(value);
    } catch (CTvException* e) {
        throw new CASN1Exception(e, "PKCS8ShroudedKeyBag: недопустимый формат EncryptedPrivateKeyInfo.");
    }
    return std::make_shared<CTvPKCS8ShroudedKeyBag>(std::move(key), attributes);
}

TvPKCS12SafeBagPtr createCertBag(const CASN1Object* value, const TvX509AttributeSetPtr& attributes)
{
    const TypedValue v = readTypedValue(value, "PKCS12CertBag", "certId", "certValue");
    // The type identifier decides the form of the inner value: under x509Certificate it must be an
    // OCTET STRING whose bytes are decoded, under sdsiCertificate it is kept as whatever object
    // was read. Another identifier is refused.
    if (v.type->equals(&x509Certificate)) {
        const CTvByteArray& der = readWrapped(v.inner, "PKCS12CertBag");
        return std::make_shared<CTvPKCS12CertBag>(decodeCertificate(&der), attributes);
    }
    if (v.type->equals(&sdsiCertificate)) {
        // This branch does not go through readWrapped, so null has to be refused here, before
        // clone() is called on it.
        if (v.inner == nullptr) {
            throw factoryError(v.inner, "PKCS12CertBag", "недопустимый тип в помеченном объекте [0]");
        }
        // The inner object belongs to the parsed tree, so the bag gets its own clone and can
        // outlive that tree.
        return std::make_shared<CTvPKCS12CertBag>(TvASN1ObjectPtr(v.inner->clone()), attributes);
    }
    throw asn1Error("PKCS12CertBag: недопустимый тип сертификата: %s", v.type->toText().c_str());
}

TvPKCS12SafeBagPtr createCrlBag(const CASN1Object* value, const TvX509AttributeSetPtr& attributes)
{
    const TypedValue v = readTypedValue(value, "PKCS12CrlBag", "crlId", "crlValue");
    // CRL bags written by the system name their CRL with the certificate bags' X.509 identifier.
    if (!v.type->equals(&x509Certificate)) {
        throw asn1Error("PKCS12CrlBag: неподдерживаемый тип СОС: %s", v.type->toText().c_str());
    }
    const CTvByteArray& der = readWrapped(v.inner, "PKCS12CrlBag");
    return std::make_shared<CTvPKCS12CrlBag>(decodeCrl(&der), attributes);
}

TvPKCS12SafeBagPtr createSecretBag(const CASN1Object* value, const TvX509AttributeSetPtr& attributes)
{
    const TypedValue v = readTypedValue(value, "PKCS12SecretBag", "secretTypeId", "secretValue");
    // Checked before the clone below, which would otherwise be called through a null pointer.
    if (v.inner == nullptr) {
        throw factoryError(v.inner, "PKCS12SecretBag", "недопустимый тип secretValue");
    }
    // The secret's type is not compared with a list: whatever identifier was read is handed to the
    // bag with a clone of the value.
    return std::make_shared<CTvPKCS12SecretBag>(*v.type, TvASN1ObjectPtr(v.inner->clone()), attributes);
}

// Closes a recursion: decodeSafeContents reads each element through SafeBagFactory, which comes
// back here for a nested bag. The depth is bounded by the nesting counter in decodeSafeContents,
// not here.
TvPKCS12SafeBagPtr createSafeContentsBag(const CASN1Object* value, const TvX509AttributeSetPtr& attributes)
{
    TvPKCS12SafeContentsPtr contents;
    // Only a CASN1Exception gets the bag's name added; an exception of another type passes through
    // unchanged.
    try {
        contents = decodeSafeContents(value);
    } catch (CASN1Exception* e) {
        throw new CASN1Exception(e, "PKCS12SafeContentsBag: ошибка в формате 'bagValue'.");
    }
    return std::make_shared<CTvPKCS12SafeContentsBag>(std::move(contents), attributes);
}

} // namespace

// The one registry behind records(), registerBag() and find(). It is built on the first call, so
// it is ready even when another file's static initialiser registers a bag. The reference is
// mutable because registerBag edits the list in place.
std::vector<std::shared_ptr<CTvPKCS12RegisteredSafeBag>>& CTvPKCS12SafeBagFactory::table()
{
    static std::vector<std::shared_ptr<CTvPKCS12RegisteredSafeBag>> kinds = [] {
        // Records hold the addresses of the identifiers, not copies of them.
        const CTvPKCS12RegisteredSafeBag builtIn[] = {
            {&certBag, createCertBag},     {&crlBag, createCrlBag},
            {&keyBag, createKeyBag},       {&safeContentsBag, createSafeContentsBag},
            {&secretBag, createSecretBag}, {&pkcs8ShroudedKeyBag, createShroudedKeyBag},
        };
        std::vector<std::shared_ptr<CTvPKCS12RegisteredSafeBag>> v;
        // Each record gets its own shared allocation, so a record stays at the same address when
        // the vector grows.
        for (const auto& r : builtIn) {
            v.push_back(std::make_shared<CTvPKCS12RegisteredSafeBag>(r));
        }
        return v;
    }();
    return kinds;
}

const std::vector<std::shared_ptr<CTvPKCS12RegisteredSafeBag>>& CTvPKCS12SafeBagFactory::records()
{
    return table();
}

// Replaces rather than duplicates: records with an equal identifier are dropped before the new one
// is appended. Registering keyBag again leaves six records with the new one last, while an unknown
// identifier makes seven. Only the pointer bagId is stored, so the identifier must live as long as
// the registry.
void CTvPKCS12SafeBagFactory::registerBag(const CTvDERObjectIdentifier* bagId, TvSafeBagCreator create)
{
    auto& kinds = table();
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [bagId](const auto& r) { return r->bagId->equals(bagId); }),
                kinds.end());
    kinds.push_back(std::make_shared<CTvPKCS12RegisteredSafeBag>(CTvPKCS12RegisteredSafeBag{bagId, create}));
}

// The result is owned by the registry. It survives the registration of other kinds, but
// registering the same identifier again drops the registry's hold on the record.
const CTvPKCS12RegisteredSafeBag* CTvPKCS12SafeBagFactory::find(const CTvDERObjectIdentifier& bagId)
{
    for (const auto& r : table()) {
        if (r->bagId->equals(&bagId)) {
            return r.get();
        }
    }
    // Null is not an error: SafeBagFactory answers it by keeping the bag in generic form.
    return nullptr;
}

// Checks the outer structure first and only then lets the registry choose a creator, so creators
// can rely on a [0] tag and on attributes that are either null or a read SET.
TvPKCS12SafeBagPtr SafeBagFactory(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw asn1Error("SafeBagFactory: неподдерживаемый тип объекта в фабрике: %s.",
                        classNameOf(object).c_str());
    }
    // Two elements are an identifier and a value; a third is the optional attribute SET.
    const std::uint32_t n = seq->count();
    if (n != 2 && n != 3) {
        throw asn1Error("SafeBagFactory: недопустимый размер SEQUENCE: %u.", n);
    }
    const auto* id = dynamic_cast<const CTvDERObjectIdentifier*>(seq->elementAt(0));
    if (id == nullptr) {
        throw asn1Error("SafeBagFactory: недопустимый тип bagId: %s.",
                        classNameOf(seq->elementAt(0)).c_str());
    }
    const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(1));
    if (tagged == nullptr) {
        throw asn1Error("SafeBagFactory: недопустимый тип bagValue: %s.",
                        classNameOf(seq->elementAt(1)).c_str());
    }
    if (tagged->tagNumber() != 0) {
        throw asn1Error("SafeBagFactory: недопустимый номер метки bagValue: %u.", tagged->tagNumber());
    }
    // Stays null when the bag has no third element, which keeps a missing SET apart from an empty
    // one.
    TvX509AttributeSetPtr attributes;
    if (n == 3) {
        const auto* set = dynamic_cast<const CTvDERSet*>(seq->elementAt(2));
        if (set == nullptr) {
            throw asn1Error("SafeBagFactory: недопустимый тип bagAttributes: %s.",
                            classNameOf(seq->elementAt(2)).c_str());
        }
        attributes = std::make_shared<CTvX509AttributeSet>(*set);
    }
    // The value goes to the creator even if it is null; the null check further down covers only
    // bags of an unregistered kind.
    if (const CTvPKCS12RegisteredSafeBag* kind = CTvPKCS12SafeBagFactory::find(*id)) {
        return kind->create(tagged->getObject(), attributes);
    }
    const CASN1Object* inner = tagged->getObject();
    if (inner == nullptr) {
        throw asn1Error("SafeBagFactory: недопустимый тип bagValue: %s.", classNameOf(inner).c_str());
    }
    // An unregistered kind keeps its identifier, a clone of its value and its attributes, so it
    // does not stop the rest of the container from being read.
    return std::make_shared<CTvPKCS12SafeBagGeneric>(*id, TvASN1ObjectPtr(inner->clone()), attributes);
}

} // namespace tev::asn1

// Attributes, the attribute factory, attribute sets and the subject directory attributes extension.
#include <pfxlib/x509/CTvX509Attribute.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

namespace {

// Same class as this one and passes the class's own comparison.
template <class T, class F> bool sameAnd(const T* self, const CASN1Object* other, F&& compare)
{
    // Identity is settled by address before any cast is made. Callers pass this as self, so a null
    // other fails this test and moves on to the cast.
    if (other == self) {
        return true;
    }
    // The cast gives null both for a null other and for an object of an unrelated class, so either
    // one compares unequal and compare is not run. An object of a class derived from T still
    // passes as a T.
    const auto* o = dynamic_cast<const T*>(other);
    return o != nullptr && compare(*o);
}

} // namespace

CASN1Object* CTvKeyIdentifier::clone() const
{
    return new CTvKeyIdentifier(*this);
}

bool CTvKeyIdentifier::equals(const CASN1Object* other) const
{
    // Only the raw identifier bytes count. compare() is three-way, so 0 is the equal result here.
    return sameAnd(this, other, [this](const CTvKeyIdentifier& o) { return bytes_.compare(o.bytes_) == 0; });
}

void CTvKeyIdentifier::encode(ITvOutputStream& out) const
{
    // The identifier has no structure of its own around the bytes: a temporary octet string
    // supplies the header and writes the content.
    CTvDEROctetString(bytes_).encode(out);
}

void CTvX509Attribute::encode(ITvOutputStream& out) const
{
    // The frame shared by the attribute classes: 0x30 is a constructed SEQUENCE and 0x31 a
    // constructed SET. A subclass supplies just the type through attrType() and the contents of
    // the SET through encodeValues().
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        attrType().encode(body);
        // encodeValues() must write the bare values with no SET header, because the header is
        // added here. A subclass that wrote its own would put one SET inside another, and the
        // decoders below would then find a SET where they expect the value.
        writeConstructed(body, 0x31, [this](ITvOutputStream& values) { encodeValues(values); });
    });
}

// --- local key id

CASN1Object* CTvPKCS9LocalKeyId::clone() const
{
    return new CTvPKCS9LocalKeyId(*this);
}

bool CTvPKCS9LocalKeyId::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvPKCS9LocalKeyId& o) { return id_.equals(&o.id_); });
}

const CTvDERObjectIdentifier& CTvPKCS9LocalKeyId::attrType() const
{
    return pkcs_9_at_localKeyId;
}

void CTvPKCS9LocalKeyId::encodeValues(ITvOutputStream& out) const
{
    id_.encode(out);
}

std::shared_ptr<CTvPKCS9LocalKeyId> decodeLocalKeyId(const CTvObject* object)
{
    // An attribute that is already decoded skips the SET checks below, so callers may pass either
    // the parsed SET or a finished object.
    if (const auto* id = dynamic_cast<const CTvPKCS9LocalKeyId*>(object)) {
        return cloneAs(*id);
    }
    // A null object fails both casts and is reported from here like one of the wrong type.
    const auto* set = dynamic_cast<const CTvDERSet*>(object);
    if (set == nullptr) {
        throw factoryError(object, "PKCS9LocalKeyId");
    }
    // The count is tested before elementAt(0), so an empty SET ends in this error and not in an
    // access past its end. A SET with two values is refused as well; the second is not silently
    // dropped.
    if (set->count() != 1) {
        throw new CASN1Exception("PKCS9LocalKeyId: атрибут должен иметь только одно значение.");
    }
    const auto* octets = dynamic_cast<const CTvDEROctetString*>(set->elementAt(0));
    if (octets == nullptr) {
        // The element is passed to the error, not the SET around it, as the element is what has
        // the wrong type.
        throw factoryError(set->elementAt(0), "PKCS9LocalKeyId",
                           "SET должен содержать в себе OCTET_STRING, но обнаружен объект ");
    }
    // The new attribute is built from the content bytes of the octet string. encodeValues() writes
    // them back through id_ as the one value of the SET.
    return std::make_shared<CTvPKCS9LocalKeyId>(octets->bytes());
}

// --- message digest

CTvMessageDigestAttr::CTvMessageDigestAttr(const CTvDERSet& values) : digest_(CTvByteArray())
{
    // digest_ has been given an empty value in the initializer list just so that it exists. The
    // real value can be read only after this check has shown that there is an element 0.
    if (values.count() != 1) {
        throw new CASN1Exception("CTvPKCS7AttrMessageDigest: размер SET OF должен быть равен 1.");
    }
    // Replaces the empty placeholder. If getInstance throws, the constructor fails with it, so no
    // attribute is left holding the placeholder.
    digest_ = CTvDEROctetString::getInstance(values.elementAt(0));
}

CASN1Object* CTvMessageDigestAttr::clone() const
{
    return new CTvMessageDigestAttr(*this);
}

bool CTvMessageDigestAttr::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvMessageDigestAttr& o) { return digest_.equals(&o.digest_); });
}

const CTvDERObjectIdentifier& CTvMessageDigestAttr::attrType() const
{
    return id_messageDigest;
}

void CTvMessageDigestAttr::encodeValues(ITvOutputStream& out) const
{
    // Written as a single OCTET STRING; CTvX509Attribute::encode puts the SET and the type around
    // it.
    digest_.encode(out);
}

// --- content type

CASN1Object* CTvContentTypeAttr::clone() const
{
    return new CTvContentTypeAttr(*this);
}

bool CTvContentTypeAttr::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvContentTypeAttr& o) { return type_.equals(&o.type_); });
}

const CTvDERObjectIdentifier& CTvContentTypeAttr::attrType() const
{
    return id_contentType;
}

void CTvContentTypeAttr::encodeValues(ITvOutputStream& out) const
{
    type_.encode(out);
}

std::shared_ptr<CTvContentTypeAttr> decodeContentType(const CTvObject* object)
{
    // The same two input forms as decodeLocalKeyId: a finished attribute, or the SET OF values
    // taken from an attribute SEQUENCE.
    if (const auto* attr = dynamic_cast<const CTvContentTypeAttr*>(object)) {
        return cloneAs(*attr);
    }
    const auto* set = dynamic_cast<const CTvDERSet*>(object);
    if (set == nullptr) {
        throw factoryError(object, "ContentTypeAttr");
    }
    // Exactly one value is allowed. This must come before elementAt(0), which an empty SET does
    // not have.
    if (set->count() != 1) {
        throw new CASN1Exception("ContentType: атрибут должен иметь только одно значение.");
    }
    const auto* oid = dynamic_cast<const CTvDERObjectIdentifier*>(set->elementAt(0));
    if (oid == nullptr) {
        throw factoryError(set->elementAt(0), "ContentType",
                           "SET должен содержать в себе OBJECT_IDENTIFIER, но обнаружен объект ");
    }
    // The identifier found is accepted whatever it is; whether it suits the signed content is left
    // to the caller.
    return std::make_shared<CTvContentTypeAttr>(*oid);
}

// --- signing time

CTvSigningTimeAttr::CTvSigningTimeAttr(const CTvDERSet& values) : time_(std::int64_t{0})
{
    // time_ starts at 0 only as a placeholder until the count is known to be 1. The message gives
    // the count found, so a SET with three values reports 3.
    if (values.count() != 1) {
        throw asn1Error(
            "PKCS7SigningTimeAttr: допускается только единичное значение аттрибута, обнаружено %u значений.",
            values.count());
    }
    // decodeASN1Time picks the time form from the element, so this class does not depend on a
    // particular ASN.1 time type.
    time_ = decodeASN1Time(values.elementAt(0));
}

CASN1Object* CTvSigningTimeAttr::clone() const
{
    return new CTvSigningTimeAttr(*this);
}

bool CTvSigningTimeAttr::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvSigningTimeAttr& o) { return time_.equals(&o.time_); });
}

const CTvDERObjectIdentifier& CTvSigningTimeAttr::attrType() const
{
    return pkcs_9_at_signingTime;
}

void CTvSigningTimeAttr::encodeValues(ITvOutputStream& out) const
{
    time_.encode(out);
}

// --- signature policy identifier

CTvPKCS7SignaturePolicyIdentifierAttr::CTvPKCS7SignaturePolicyIdentifierAttr(const CTvDERSet& values)
{
    // No count is enforced here, unlike in the single-value attributes: every element of the SET
    // becomes one policy, in the order read, and an empty SET gives an empty list. One element
    // that cannot be converted makes the whole attribute fail.
    for (std::uint32_t i = 0; i < values.count(); ++i) {
        policies_.push_back(CTvPKCS7SignaturePolicyIdentifier::getInstanceSPtr(values.elementAt(i)));
    }
}

CASN1Object* CTvPKCS7SignaturePolicyIdentifierAttr::clone() const
{
    return new CTvPKCS7SignaturePolicyIdentifierAttr(*this);
}

bool CTvPKCS7SignaturePolicyIdentifierAttr::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvPKCS7SignaturePolicyIdentifierAttr& o) {
        return listsEqual(policies_, o.policies_);
    });
}

const CTvDERObjectIdentifier& CTvPKCS7SignaturePolicyIdentifierAttr::attrType() const
{
    return id_aa_ets_sigPolicyId;
}

void CTvPKCS7SignaturePolicyIdentifierAttr::encodeValues(ITvOutputStream& out) const
{
    // The policies go straight into the SET, one value each. Compare the certificate references
    // below, where one SEQUENCE holds the whole list.
    encodeAll(out, policies_);
}

// --- complete certificate references

CTvPKCS7CompleteCertificateRefsAttr::CTvPKCS7CompleteCertificateRefsAttr(const CTvDERSet& values)
{
    // The SET must hold one value, and that value is the SEQUENCE of references. Five references
    // are therefore one SET element with five children, not five SET elements.
    if (values.count() != 1) {
        throw asn1Error("CTvPKCS7CompleteCertificateRefsAttr: недопустимый размер SET: %u", values.count());
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(values.elementAt(0));
    if (seq == nullptr) {
        throw factoryError(values.elementAt(0), "CTvPKCS7CompleteCertificateRefsAttr");
    }
    // An empty SEQUENCE is accepted and leaves refs_ empty; encodeValues() then writes the
    // SEQUENCE with no references in it.
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        refs_.push_back(CTvOtherCertID::getInstanceSPtr(seq->elementAt(i)));
    }
}

CASN1Object* CTvPKCS7CompleteCertificateRefsAttr::clone() const
{
    return new CTvPKCS7CompleteCertificateRefsAttr(*this);
}

bool CTvPKCS7CompleteCertificateRefsAttr::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvPKCS7CompleteCertificateRefsAttr& o) {
        return listsEqual(refs_, o.refs_);
    });
}

const CTvDERObjectIdentifier& CTvPKCS7CompleteCertificateRefsAttr::attrType() const
{
    return id_aa_ets_certificateRefs;
}

void CTvPKCS7CompleteCertificateRefsAttr::encodeValues(ITvOutputStream& out) const
{
    // Restores the SEQUENCE that the constructor took apart. Without this 0x30 level the
    // references would become separate SET values, and the constructor would refuse the result
    // whenever their number was not 1 and would misread it otherwise.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) { encodeAll(body, refs_); });
}

// --- certificate values

CTvPKCS7CertificateValuesAttr::CTvPKCS7CertificateValuesAttr(const CTvDERSet& values)
{
    // As with the certificate references, the SET carries one SEQUENCE, and the list is inside it.
    if (values.count() != 1) {
        throw new CASN1Exception("PKCS7CertificateValuesAttr: недопустимый размер SEQUENCE");
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(values.elementAt(0));
    if (seq == nullptr) {
        throw new CASN1Exception("PKCS7CertificateValuesAttr: неизвестный объект в фабрике:" +
                                 tevTypeName(values.elementAt(0)));
    }
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        // This can recurse: a certificate may have subject directory attributes, and these may
        // hold another certificate values attribute. decodeCertificate counts the depth per thread
        // and limits it, so the elements have to be read through it.
        certificates_.push_back(decodeCertificate(seq->elementAt(i)));
    }
}

CASN1Object* CTvPKCS7CertificateValuesAttr::clone() const
{
    return new CTvPKCS7CertificateValuesAttr(*this);
}

bool CTvPKCS7CertificateValuesAttr::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvPKCS7CertificateValuesAttr& o) {
        return listsEqual(certificates_, o.certificates_);
    });
}

const CTvDERObjectIdentifier& CTvPKCS7CertificateValuesAttr::attrType() const
{
    return id_aa_ets_certValues;
}

void CTvPKCS7CertificateValuesAttr::encodeValues(ITvOutputStream& out) const
{
    // The certificates share one SEQUENCE as the single SET value. Each one that kept the bytes it
    // was read from writes those bytes again, so its signature still matches after a round trip.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) { encodeAll(body, certificates_); });
}

// --- signing certificate v2

CASN1Object* CTvESSSigningCertificateV2Attr::clone() const
{
    return new CTvESSSigningCertificateV2Attr(*this);
}

bool CTvESSSigningCertificateV2Attr::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvESSSigningCertificateV2Attr& o) {
        return listsEqual(values_, o.values_);
    });
}

const CTvDERObjectIdentifier& CTvESSSigningCertificateV2Attr::attrType() const
{
    return id_aa_signingCertificateV2;
}

void CTvESSSigningCertificateV2Attr::encodeValues(ITvOutputStream& out) const
{
    // Each signing certificate value is an element of the SET itself, so no SEQUENCE is added
    // here.
    encodeAll(out, values_);
}

std::shared_ptr<CTvESSSigningCertificateV2Attr> decodeSigningCertificateV2(const CTvObject* object)
{
    if (const auto* attr = dynamic_cast<const CTvESSSigningCertificateV2Attr*>(object)) {
        return cloneAs(*attr);
    }
    const auto* set = dynamic_cast<const CTvDERSet*>(object);
    if (set == nullptr) {
        throw factoryError(object, "ESSSigningCertificateV2Attr");
    }
    // Values are gathered in a local list first, and the attribute is created only when every
    // element has been converted. A failure part way through leaves nothing half filled.
    std::vector<std::shared_ptr<CTvPKCS7SigningCertificateV2>> values;
    // Any number of values is taken, zero included, so callers that need exactly one have to check
    // for it.
    for (std::uint32_t i = 0; i < set->count(); ++i) {
        values.push_back(CTvPKCS7SigningCertificateV2::getInstanceSPtr(set->elementAt(i)));
    }
    return std::make_shared<CTvESSSigningCertificateV2Attr>(std::move(values));
}

// --- generic

CASN1Object* CTvX509AttributeGeneric::clone() const
{
    return new CTvX509AttributeGeneric(*this);
}

bool CTvX509AttributeGeneric::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvX509AttributeGeneric& o) {
        // The type has to match too: two attributes with equal value sets but different
        // identifiers are different attributes.
        return type_.equals(&o.type_) && values_.equals(&o.values_);
    });
}

void CTvX509AttributeGeneric::encodeValues(ITvOutputStream& out) const
{
    // The elements are written one by one because encode() has already opened the SET. Calling
    // values_.encode() here would write a second SET header inside the first.
    for (std::uint32_t i = 0; i < values_.count(); ++i) {
        values_.elementAt(i)->encode(out);
    }
}

// --- factory

TvX509AttributePtr AttributeFactory(const CTvObject* object)
{
    // Reads one attribute: the SEQUENCE is checked for its shape, the identifier in element 0
    // chooses the class, and the SET in element 1 is passed to that class. Callers can rely on a
    // non-null result, since each failure is an exception.
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw new CASN1Exception("AttributeFactory: недопустимый объект в фабрике:" + tevTypeName(object));
    }
    // With the count fixed at 2, elements 0 and 1 can be read below without further range checks.
    if (seq->count() != 2) {
        throw new CASN1Exception("AttributeFactory: SEQUENCE должна содержать ровно 2 объекта.");
    }
    const auto* type = dynamic_cast<const CTvDERObjectIdentifier*>(seq->elementAt(0));
    if (type == nullptr) {
        throw new CASN1Exception("AttributeFactory: недопустимый объект в структуре аттрибута. Ожидается "
                                 "OBJECT_IDENTIFIER, обнаружен:" +
                                 tevTypeName(seq->elementAt(0)));
    }
    const auto* set = dynamic_cast<const CTvDERSet*>(seq->elementAt(1));
    if (set == nullptr) {
        throw new CASN1Exception(
            "AttributeFactory: недопустимый объект в структуре аттрибута. Ожидается SET OF, "
            "обнаружен:" +
            tevTypeName(seq->elementAt(1)));
    }
    // From here on a known identifier binds the attribute to its class. If the values do not fit,
    // the exception goes to the caller and there is no fallback to the generic class: a message
    // digest with two values fails, though the generic class could hold it.
    if (type->equals(&id_messageDigest)) {
        return std::make_shared<CTvMessageDigestAttr>(*set);
    }
    if (type->equals(&id_contentType)) {
        return decodeContentType(set);
    }
    if (type->equals(&id_aa_ets_sigPolicyId)) {
        return std::make_shared<CTvPKCS7SignaturePolicyIdentifierAttr>(*set);
    }
    if (type->equals(&pkcs_9_at_signingTime)) {
        return std::make_shared<CTvSigningTimeAttr>(*set);
    }
    if (type->equals(&id_aa_ets_certificateRefs)) {
        return std::make_shared<CTvPKCS7CompleteCertificateRefsAttr>(*set);
    }
    if (type->equals(&id_aa_ets_certValues)) {
        return std::make_shared<CTvPKCS7CertificateValuesAttr>(*set);
    }
    if (type->equals(&id_aa_signingCertificateV2)) {
        return decodeSigningCertificateV2(set);
    }
    if (type->equals(&pkcs_9_at_localKeyId)) {
        return decodeLocalKeyId(set);
    }
    // An unknown type is not an error. Its identifier and SET are kept unchanged, so the attribute
    // can still be compared and encoded. A new attribute class needs a branch above this line, or
    // its values will arrive here.
    return std::make_shared<CTvX509AttributeGeneric>(*type, *set);
}

// --- attribute set

CTvX509AttributeSet::CTvX509AttributeSet(const CTvDERSet& set)
{
    // Only a capacity hint; the list grows by push_back, so its size matches the attributes
    // decoded so far.
    attributes_.reserve(set.count());
    for (std::uint32_t i = 0; i < set.count(); ++i) {
        // Order and repeated types are kept as read. One malformed attribute stops the
        // construction of the whole set.
        attributes_.push_back(AttributeFactory(set.elementAt(i)));
    }
}

CASN1Object* CTvX509AttributeSet::clone() const
{
    return new CTvX509AttributeSet(*this);
}

bool CTvX509AttributeSet::equals(const CASN1Object* other) const
{
    return sameAnd(this, other,
                   [this](const CTvX509AttributeSet& o) { return listsEqual(attributes_, o.attributes_); });
}

void CTvX509AttributeSet::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x31, [this](ITvOutputStream& body) { encodeAll(body, attributes_); });
}

std::shared_ptr<CTvPKCS9LocalKeyId> CTvX509AttributeSet::findLocalKeyId() const
{
    // Returns the first match. Null entries, which a list built by hand may contain, are passed
    // over before attrType() is called.
    for (const auto& a : attributes_) {
        if (a && a->attrType().equals(&pkcs_9_at_localKeyId)) {
            // The search stops at the first attribute of this type. AttributeFactory makes such
            // attributes CTvPKCS9LocalKeyId, so the cast succeeds for decoded sets; a generic
            // attribute built with the same identifier gives null. The result shares ownership
            // with the set, so it stays valid after the set is gone.
            return std::dynamic_pointer_cast<CTvPKCS9LocalKeyId>(a);
        }
    }
    return nullptr;
}

CTvX509AttributeSet CTvX509AttributeSet::getInstance(const CTvObject* object)
{
    // Returned by value, so the caller gets its own set object and does not depend on the lifetime
    // of the argument.
    if (const auto* s = dynamic_cast<const CTvX509AttributeSet*>(object)) {
        return *s;
    }
    if (const auto* set = dynamic_cast<const CTvDERSet*>(object)) {
        return CTvX509AttributeSet(*set);
    }
    throw factoryError(object, "X509AttributeSet");
}

CTvX509AttributeSet CTvX509AttributeSet::getInstance(const CTvDERTaggedObject& tagged)
{
    // For a SET carried under a context tag: fromTagged recovers the SET first, and the usual
    // constructor then decodes its elements.
    return CTvX509AttributeSet(CTvDERSet::fromTagged(tagged));
}

// --- subject directory attributes

CASN1Object* CTvX509SubjectDirectoryAttributes::clone() const
{
    return new CTvX509SubjectDirectoryAttributes(*this);
}

bool CTvX509SubjectDirectoryAttributes::equals(const CASN1Object* other) const
{
    return sameAnd(this, other, [this](const CTvX509SubjectDirectoryAttributes& o) {
        // The critical flag is part of the extension's identity, so equal attribute lists alone
        // are not enough.
        return critical_ == o.critical_ && listsEqual(attributes_, o.attributes_);
    });
}

const CTvDERObjectIdentifier& CTvX509SubjectDirectoryAttributes::getExtnId() const
{
    return id_ce_subjectDirectoryAttributes;
}

std::shared_ptr<CTvDEROctetString> CTvX509SubjectDirectoryAttributes::getExtnValue() const
{
    // An extension value is an OCTET STRING whose content is itself DER, so the SEQUENCE of
    // attributes is encoded into memory first and its bytes are then wrapped.
    CTvByteArrayOutputStream bytes;
    {
        // The braces end the DER stream's life before bytes is read. Anything it might hold until
        // its destruction has then reached the buffer.
        CTvDEROutputStream der(&bytes);
        writeConstructed(der, 0x30, [this](ITvOutputStream& body) { encodeAll(body, attributes_); });
    }
    return std::make_shared<CTvDEROctetString>(bytes.bytes());
}

std::shared_ptr<CTvX509SubjectDirectoryAttributes>
CTvX509SubjectDirectoryAttributes::decode(bool critical, const CASN1Object* value)
{
    // A finished extension is returned before the checks below, so the critical argument has no
    // effect on it.
    if (const auto* sda = dynamic_cast<const CTvX509SubjectDirectoryAttributes*>(value)) {
        return cloneAs(*sda);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(value);
    if (seq == nullptr) {
        throw new CASN1Exception("X509SubjectDirectoryAttributes: недопустимый объект в фабрике:" +
                                 tevTypeName(value));
    }
    // At least one attribute is required, so the shortest value accepted is a SEQUENCE with a
    // single attribute.
    if (seq->count() == 0) {
        throw new CASN1Exception("X509SubjectDirectoryAttributes: пустое множество Attribute не допустимо");
    }
    if (critical) {
        throw new CASN1Exception(
            "X509SubjectDirectoryAttributes: расширение НЕ ДОЛЖНО помечаться как критичное.");
    }
    std::vector<TvX509AttributePtr> attributes;
    attributes.reserve(seq->count());
    for (std::uint32_t i = 0; i < seq->count(); ++i) {
        // Attributes here may contain certificates, so this call can lead back to
        // decodeCertificate and from there to this method.
        attributes.push_back(AttributeFactory(seq->elementAt(i)));
    }
    return std::make_shared<CTvX509SubjectDirectoryAttributes>(std::move(attributes));
}

} // namespace tev::asn1

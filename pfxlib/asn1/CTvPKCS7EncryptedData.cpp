// PKCS#7 / CMS EncryptedData and EncryptedContentInfo.
#include <pfxlib/asn1/CTvPKCS7EncryptedData.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>

namespace tev::asn1 {

// --- EncryptedContentInfo

CTvPKCS7EncryptedContentInfo::CTvPKCS7EncryptedContentInfo(
    const CTvDERObjectIdentifier& contentType, TvAlgorithmIdentifierPtr algorithm,
    std::shared_ptr<CTvDEROctetString> encryptedContent)
    : type_(contentType), algorithm_(std::move(algorithm)), content_(std::move(encryptedContent))
{
}

CASN1Object* CTvPKCS7EncryptedContentInfo::clone() const
{
    return new CTvPKCS7EncryptedContentInfo(*this);
}

// Writes two elements, or three when there is content. A null content_ leaves the [0] out, while
// an empty OCTET STRING is still written as an empty [0].
void CTvPKCS7EncryptedContentInfo::encode(ITvOutputStream& out) const
{
    // The constructor accepts a null algorithm, so it is caught here, before the SEQUENCE is
    // started.
    if (!algorithm_) {
        throw asn1Error("PKCS7EncryptedContentInfo: отсутствует алгоритм шифрования.");
    }
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        type_.encode(body);
        algorithm_->encode(body);
        if (content_) {
            // Implicit tagging: [0] takes the place of the OCTET STRING's own tag, which the
            // reader has to restore through implicitContent.
            writeImplicit(body, 0, *content_);
        }
    });
}

// Takes only a SEQUENCE; unlike EncryptedData below, an object already of this class is refused.
std::shared_ptr<CTvPKCS7EncryptedContentInfo>
CTvPKCS7EncryptedContentInfo::getInstanceSPtr(const CTvObject* object)
{
    constexpr const char* kName = "PKCS7EncryptedContentInfo";
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, kName);
    }
    const std::uint32_t n = seq->count();
    if (n != 2 && n != 3) {
        throw asn1Error("PKCS7EncryptedContentInfo: недопустимый размер SEQUENCE: %u.", n);
    }
    const auto* type = dynamic_cast<const CTvDERObjectIdentifier*>(seq->elementAt(0));
    if (type == nullptr) {
        throw factoryError(seq->elementAt(0), kName, "недопустимый тип 'content_type'");
    }
    TvAlgorithmIdentifierPtr algorithm;
    // The algorithm's own refusal is kept as the cause of one that names the field it was found
    // in.
    try {
        algorithm = TvAlgorithmIdentifierFactory(seq->elementAt(1));
    } catch (CTvException* e) {
        throw new CASN1Exception(e,
                                 "PKCS7EncryptedContentInfo: ошибка в формате content_encryption_algorithm.");
    }
    // Remains null for a SEQUENCE of two, so absent content is not confused with content of zero
    // length.
    std::shared_ptr<CTvDEROctetString> content;
    if (n == 3) {
        const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(2));
        if (tagged == nullptr) {
            throw factoryError(seq->elementAt(2), kName, "недопустимый тип 'encrypted_content'");
        }
        if (tagged->tagNumber() != 0) {
            throw asn1Error("PKCS7EncryptedContentInfo: недопустимый номер тэга 'encrypted_content': %u.",
                            tagged->tagNumber());
        }
        // An empty [0] reaches here as NULL; it is the empty OCTET STRING this class writes.
        const TvASN1ObjectPtr inner = implicitContent(*tagged);
        // octets points into inner, which goes away at the end of this block, hence the clone
        // stored in content.
        const auto* octets = dynamic_cast<const CTvDEROctetString*>(inner.get());
        if (octets == nullptr) {
            throw factoryError(inner.get(), kName, "недопустимый тип 'encrypted_content'");
        }
        content = cloneAs(*octets);
    }
    return std::make_shared<CTvPKCS7EncryptedContentInfo>(*type, std::move(algorithm), std::move(content));
}

// --- EncryptedData

CTvPKCS7EncryptedData::CTvPKCS7EncryptedData(
    std::shared_ptr<CTvPKCS7EncryptedContentInfo> encryptedContentInfo,
    std::shared_ptr<CTvX509AttributeSet> unprotectedAttrs)
    : info_(std::move(encryptedContentInfo)), attrs_(std::move(unprotectedAttrs))
{
}

CASN1Object* CTvPKCS7EncryptedData::clone() const
{
    return new CTvPKCS7EncryptedData(*this);
}

// The version is worked out from the attributes and not stored: without an attribute set the
// SEQUENCE starts with version 0, with one it starts with version 2.
void CTvPKCS7EncryptedData::encode(ITvOutputStream& out) const
{
    // Tested before any output, since the constructor takes a null info_ without complaint.
    if (!info_) {
        throw asn1Error("PKCS7EncryptedData: отсутствует 'encrypted_content_info'.");
    }
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        CTvDERInteger(std::int64_t{attrs_ ? 2 : 0}).encode(body);
        info_->encode(body);
        // An empty set is left out, because CMS requires at least one attribute where the field is
        // present.
        if (attrs_ && !attrs_->attributes().empty()) {
            writeImplicit(body, 1, *attrs_);
        }
    });
}

// Reads the version first, since it decides whether a third element is allowed, then the content
// info, then the attributes. An object already of this class is copied instead.
std::shared_ptr<CTvPKCS7EncryptedData> CTvPKCS7EncryptedData::getInstanceSPtr(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        // Reached with a null object as well; the cast then fails and the refusal below is thrown.
        if (const auto* data = dynamic_cast<const CTvPKCS7EncryptedData*>(object)) {
            return cloneAs(*data);
        }
        throw factoryError(object, "PKCS7EncryptedData");
    }
    const std::uint32_t n = seq->count();
    if (n != 2 && n != 3) {
        throw asn1Error("PKCS7EncryptedData: недопустимый размер SEQUENCE: %u.", n);
    }
    const auto* version = dynamic_cast<const CTvDERInteger*>(seq->elementAt(0));
    if (version == nullptr) {
        throw asn1Error("PKCS7EncryptedData: недопустимый тип 'CMSVersion': %s.",
                        classNameOf(seq->elementAt(0)).c_str());
    }
    const std::int32_t v = version->toInt32();
    // Only the two versions that encode() can write are accepted; version 1, for one, is refused.
    if (v != 0 && v != 2) {
        throw asn1Error("PKCS7EncryptedData: неподдерживая версия структуры: %u.", static_cast<unsigned>(v));
    }
    std::shared_ptr<CTvPKCS7EncryptedContentInfo> info;
    // Refusals nest: a bad algorithm is wrapped once by the content info reader and again here, so
    // the chain runs from the outer structure to the faulty field.
    try {
        info = CTvPKCS7EncryptedContentInfo::getInstanceSPtr(seq->elementAt(1));
    } catch (CTvException* e) {
        throw new CASN1Exception(e, "PKCS7EncryptedData: ошибка в формате 'encrypted_content_info'.");
    }
    std::shared_ptr<CTvX509AttributeSet> attrs;
    if (n == 3) {
        // Three elements need version 2. The reverse is not required: version 2 with two elements
        // is read, and attrs stays null.
        if (v == 0) {
            throw asn1Error("PKCS7EncryptedData: unprotectedAttrs не поддерживаются для CMSVersion(0).");
        }
        // The two refusals thrown inside this block are caught by its own handler, so a wrong type
        // or tag number is reported with the same context as a malformed attribute.
        try {
            const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq->elementAt(2));
            if (tagged == nullptr) {
                throw asn1Error("PKCS7EncryptedData: для 'unprotectedAttrs' ожидается помеченный объект, но "
                                "обнаружее: %s.",
                                classNameOf(seq->elementAt(2)).c_str());
            }
            if (tagged->tagNumber() != 1) {
                throw asn1Error(
                    "PKCS7EncryptedData: 'unprotectedAttrs' должен иметь номер тэга 1, обнаружен: %u.",
                    tagged->tagNumber());
            }
            // The tagged object itself is passed, not its content, as the attributes are written
            // under an implicit [1].
            attrs = std::make_shared<CTvX509AttributeSet>(CTvX509AttributeSet::getInstance(*tagged));
        } catch (CTvException* e) {
            throw new CASN1Exception(e, "PKCS7EncryptedData: ошибка в формате 'unprotectedAttrs'.");
        }
    }
    return std::make_shared<CTvPKCS7EncryptedData>(std::move(info), std::move(attrs));
}

} // namespace tev::asn1

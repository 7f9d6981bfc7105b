// PKCS#12 AuthenticatedSafe: reading from its SEQUENCE or from the data content info that holds
// it, and writing.
#include <pfxlib/asn1/CTvAuthentificatedSafe.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

namespace {

// Converts the elements in order; an empty SEQUENCE gives an empty safe. If an element fails, its
// exception is wrapped in one that names the AuthenticatedSafe, and the partly filled safe is
// released by its shared pointer.
TvAuthentificatedSafePtr fromSequence(const CTvDERSequence& seq)
{
    auto safe = std::make_shared<CTvAuthentificatedSafe>();
    for (std::uint32_t i = 0; i < seq.count(); ++i) {
        try {
            safe->add(CTvPKCS7ContentInfo::getInstanceSPtr(seq.elementAt(i)));
        } catch (CTvException* e) {
            throw new CASN1Exception(e, "AuthenticatedSafe: недопустимый формат");
        }
    }
    return safe;
}

} // namespace

CASN1Object* CTvAuthentificatedSafe::clone() const
{
    return new CTvAuthentificatedSafe(*this);
}

// The contents are written in stored order inside one SEQUENCE (0x30), without the data content
// info that may have surrounded them when read.
void CTvAuthentificatedSafe::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) { encodeAll(body, contents_); });
}

// Tries three forms in turn: the SEQUENCE itself, a content info that holds it as encoded bytes,
// and a finished safe, which is copied. Anything else, null included, fails every cast and ends in
// the factory error.
TvAuthentificatedSafePtr CTvAuthentificatedSafe::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        return fromSequence(*seq);
    }
    if (const auto* info = dynamic_cast<const CTvPKCS7ContentInfo*>(object)) {
        // The type is checked before the content, so another content type is reported by its OID
        // and not as a malformed value.
        if (!info->contentType().equals(&id_data)) {
            throw asn1Error("AuthenticatedSafe: неподдерживаемый тип данных в 'auth_safe': %s.",
                            info->contentType().toText().c_str());
        }
        // Missing content and content of another type both give null here and share one message.
        const auto* octets = dynamic_cast<const CTvDEROctetString*>(info->content().get());
        if (octets == nullptr) {
            throw asn1Error(
                "AuthenticatedSafe: недопустимый тип данных в auth_safe, ожидается OCTET STRING.");
        }
        try {
            // Owns the decoded tree; it has to live until fromSequence has read the elements
            // through the plain pointer.
            const TvASN1ObjectPtr inner = decodeDER(octets->bytes());
            // The decoded bytes are a plain DER value: only the SEQUENCE form can follow, so this
            // reading does not start again.
            if (const auto* seq = dynamic_cast<const CTvDERSequence*>(inner.get())) {
                return fromSequence(*seq);
            }
            throw factoryError(inner.get(), "AuthentificatedSafe");
        } catch (CTvException* e) {
            throw new CASN1Exception(e, "AuthenticatedSafe: ошибка в формате вложенных данных 'auth_safe'.");
        }
    }
    if (const auto* safe = dynamic_cast<const CTvAuthentificatedSafe*>(object)) {
        return cloneAs(*safe);
    }
    throw factoryError(object, "AuthentificatedSafe");
}

} // namespace tev::asn1

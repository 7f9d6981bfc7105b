// PKCS#7 ContentInfo: a content type and the content under [0] EXPLICIT.
#pragma once

#include <pfxlib/asn1/CTvDERObjectIdentifier.h>

#include <memory>

namespace tev::asn1 {

/// ContentInfo ::= SEQUENCE { contentType OBJECT IDENTIFIER, content [0] EXPLICIT ANY }. The content
/// is required when read and always written; a content read from DER is the generic object the
/// reader made (an OCTET STRING, a SEQUENCE, ...).
class PFXLIB_API CTvPKCS7ContentInfo : public CASN1Object
{
public:
    /// in content: shared; null throws CASN1Exception.
    CTvPKCS7ContentInfo(const CTvDERObjectIdentifier& contentType, TvASN1ObjectPtr content);
    CTvPKCS7ContentInfo(const CTvPKCS7ContentInfo&) = default;
    CTvPKCS7ContentInfo& operator=(const CTvPKCS7ContentInfo&) = delete;

    /// A new object with the content type and the shared content.
    CASN1Object* clone() const override;
    /// The other is a content info with the same type and a content this content's equals accepts.
    bool equals(const CASN1Object* other) const override;
    /// SEQUENCE { contentType, [0] EXPLICIT content }.
    void encode(ITvOutputStream& out) const override;

    const CTvDERObjectIdentifier& contentType() const { return type_; }
    /// Never null.
    const TvASN1ObjectPtr& content() const { return content_; }

    /// A content info (cloned) or its SEQUENCE. Throws CASN1Exception.
    static std::shared_ptr<CTvPKCS7ContentInfo> getInstanceSPtr(const CTvObject* object);

private:
    CTvDERObjectIdentifier type_;
    TvASN1ObjectPtr content_;
};

using TvPKCS7ContentInfoPtr = std::shared_ptr<CTvPKCS7ContentInfo>;

} // namespace tev::asn1

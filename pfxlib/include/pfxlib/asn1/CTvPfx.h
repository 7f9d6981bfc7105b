// PKCS#12 PFX: the top-level structure of a PKCS#12 file.
#pragma once

#include <pfxlib/asn1/CTvAuthentificatedSafe.h>
#include <pfxlib/asn1/CTvPKCS12MacData.h>
#include <pfxlib/asn1/CTvPKCS7ContentInfo.h>

#include <memory>
#include <string>
#include <string_view>

namespace tev::asn1 {

/// PFX ::= SEQUENCE { version INTEGER (3), authSafe ContentInfo, macData MacData OPTIONAL }.
class PFXLIB_API CTvPfx : public CASN1Object
{
public:
    /// Version written by the library and the only one read.
    static constexpr std::int32_t kVersion = 3;

    /// in authSafe: never null; in macData: null when the PFX has none.
    CTvPfx(TvPKCS7ContentInfoPtr authSafe, std::shared_ptr<CTvPKCS12MacData> macData);
    CTvPfx(const CTvPfx&) = default;
    CTvPfx& operator=(const CTvPfx&) = delete;

    CASN1Object* clone() const override;
    /// SEQUENCE { 3, authSafe, macData when present }.
    void encode(ITvOutputStream& out) const override;

    const TvPKCS7ContentInfoPtr& authSafe() const { return authSafe_; }
    /// Null when absent.
    const std::shared_ptr<CTvPKCS12MacData>& macData() const { return macData_; }

    /// The authenticated safe decoded from the data content of authSafe. Implemented with the PFX
    /// integrity and privacy steps.
    TvAuthentificatedSafePtr getAuthentificatedSafe() const;
    /// True without MAC data, else whether the MAC under the password matches. Implemented with the
    /// PFX integrity and privacy steps.
    bool verifyMac(std::u16string_view password) const;

    /// A PFX SEQUENCE only. Throws CASN1Exception.
    static std::shared_ptr<CTvPfx> getInstanceSPtr(const CTvObject* object);

private:
    TvPKCS7ContentInfoPtr authSafe_;
    std::shared_ptr<CTvPKCS12MacData> macData_;
};

using TvPfxPtr = std::shared_ptr<CTvPfx>;

} // namespace tev::asn1

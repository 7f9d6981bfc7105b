// PKCS#12 PFX: reading and writing the top-level structure. The MAC and the authenticated safe's
// contents are the integrity and privacy steps' business.
#include <pfxlib/asn1/CTvPfx.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDERSequence.h>

namespace tev::asn1 {

// authSafe is required, while a null macData is accepted and stands for a container without a MAC.
CTvPfx::CTvPfx(TvPKCS7ContentInfoPtr authSafe, std::shared_ptr<CTvPKCS12MacData> macData)
    : authSafe_(std::move(authSafe)), macData_(std::move(macData))
{
    // Looks at the member because the parameter has been moved from. encode() relies on this and
    // uses authSafe_ unchecked.
    if (!authSafe_) {
        throw asn1Error("Pfx: відсутній 'auth_safe'.");
    }
}

CASN1Object* CTvPfx::clone() const
{
    return new CTvPfx(*this);
}

void CTvPfx::encode(ITvOutputStream& out) const
{
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        CTvDERInteger(std::int64_t{kVersion}).encode(body);
        authSafe_->encode(body);
        // Without MAC data the element is omitted, giving the SEQUENCE of two that the reader also
        // accepts.
        if (macData_) {
            macData_->encode(body);
        }
    });
}

std::shared_ptr<CTvPfx> CTvPfx::getInstanceSPtr(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "Pfx");
    }
    const std::uint32_t n = seq->count();
    if (n != 2 && n != 3) {
        throw asn1Error("Pfx: недопустимий розмір SEQUENCE: %u.", n);
    }
    const std::int32_t version = CTvDERInteger::getInstance(seq->elementAt(0)).toInt32();
    if (version != kVersion) {
        // The cast makes a negative version print as a large number: -1 appears as 4294967295.
        throw asn1Error("Pfx: непідтримувана версія: %u.", static_cast<unsigned>(version));
    }
    // One handler covers both parts and the constructor, so each refusal is wrapped in one that
    // names the container, with the original as its cause.
    try {
        TvPKCS7ContentInfoPtr authSafe = CTvPKCS7ContentInfo::getInstanceSPtr(seq->elementAt(1));
        std::shared_ptr<CTvPKCS12MacData> macData;
        if (n == 3) {
            macData = CTvPKCS12MacData::getInstanceSPtr(seq->elementAt(2));
        }
        return std::make_shared<CTvPfx>(std::move(authSafe), std::move(macData));
    } catch (CTvException* e) {
        throw new CASN1Exception(e, "Pfx: помилка у форматі структури контейнера.");
    }
}

} // namespace tev::asn1

// DER NULL.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>

namespace tev::asn1 {

/// NULL; encodes as 05 00.
class PFXLIB_API CTvDERNull : public CASN1Object
{
public:
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
};

} // namespace tev::asn1

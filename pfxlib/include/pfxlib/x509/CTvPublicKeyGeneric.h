// Public keys of algorithms other than DSTU 4145 and DSTU key agreement, kept uninterpreted, and
// the SubjectPublicKeyInfo reader that picks the key class by the algorithm.
#pragma once

#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvSubjectPublicKeyInfo.h>

namespace tev::asn1 {

/// SubjectPublicKeyInfo of any other algorithm: the identifier and the key bits as read.
class PFXLIB_API CTvPublicKeyGeneric : public CTvSubjectPublicKeyInfo
{
public:
    CTvPublicKeyGeneric(const CTvDERBitString& bits, TvAlgorithmIdentifierPtr algorithm)
        : CTvSubjectPublicKeyInfo(std::move(algorithm)), bits_(bits)
    {
    }

    /// Shares the identifier and the key bits.
    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// A new BIT STRING sharing the key's bytes.
    std::shared_ptr<CTvDERBitString> publicKeyBits() const override;

private:
    CTvDERBitString bits_;
};

/// A SEQUENCE of an algorithm identifier and a BIT STRING to a DSTU 4145, DSTU key-agreement or
/// generic public key. Throws CASN1Exception.
PFXLIB_API TvSubjectPublicKeyInfoPtr decodeSubjectPublicKeyInfo(const CTvObject* object);

} // namespace tev::asn1

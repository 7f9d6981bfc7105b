// Algorithm identifiers of DSTU 4145 signatures (little-endian and big-endian octet strings, and the
// standard-curve identifiers) and of DSTU key agreement, with their domain parameters.
#pragma once

#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvDSTU4145Params.h>

#include <memory>

namespace tev::asn1 {

/// DSTU 4145: SEQUENCE { oid, parameters } (only under the two signature identifiers), SEQUENCE {
/// oid, NULL } or SEQUENCE { oid }.
class PFXLIB_API CTvDSTU4145AlgorithmIdentifier : public CTvAlgorithmIdentifier
{
public:
    /// in params: shared, may be null; nullFlag: no parameters, written as NULL.
    CTvDSTU4145AlgorithmIdentifier(const CTvDERObjectIdentifier& oid,
                                   std::shared_ptr<CTvDSTU4145Params> params, bool nullFlag = false);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    const CTvDERObjectIdentifier& algorithmOID() const override { return oid_; }
    const CASN1Object* parameters() const override { return params_.get(); }
    const std::shared_ptr<CTvDSTU4145Params>& params() const { return params_; }

    /// The parameters' domain record and S-block; without parameters CTvCryptoException.
    const __Kvo_CDSTUDomainParams* dstuDomainParams() const;
    const crypto::CTvG28147Sblock& dstuSBlock() const;
    /// True for the big-endian identifier and the identifiers below it.
    bool isBigEndian() const;

private:
    CTvDERObjectIdentifier oid_;
    std::shared_ptr<CTvDSTU4145Params> params_;
};

/// The DSTU 4145 kind of the registry: the two signature identifiers and the standard curves.
PFXLIB_API bool isDSTU4145AlgorithmOID(const CTvDERObjectIdentifier& oid);
/// Throws CASN1Exception for parameters other than none, NULL or a DSTU 4145 parameter SEQUENCE
/// under one of the two signature identifiers.
PFXLIB_API TvAlgorithmIdentifierPtr decodeDSTU4145AlgorithmIdentifier(const CTvDERObjectIdentifier& oid,
                                                                      const CASN1Object* parameters);

/// DSTU key agreement: SEQUENCE { oid, parameters } (only under the key-agreement identifier itself),
/// SEQUENCE { oid, NULL } or SEQUENCE { oid }.
class PFXLIB_API CTvDSTUDHAlgorithmIdentifier : public CTvAlgorithmIdentifier
{
public:
    CTvDSTUDHAlgorithmIdentifier(const CTvDERObjectIdentifier& oid, std::shared_ptr<CTvDSTUDHParams> params,
                                 bool nullFlag = false);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    const CTvDERObjectIdentifier& algorithmOID() const override { return oid_; }
    const CASN1Object* parameters() const override { return params_.get(); }
    const std::shared_ptr<CTvDSTUDHParams>& params() const { return params_; }

    static bool accepts(const CTvDERObjectIdentifier& oid);
    static TvAlgorithmIdentifierPtr getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                    const CASN1Object* parameters);

private:
    CTvDERObjectIdentifier oid_;
    std::shared_ptr<CTvDSTUDHParams> params_;
};

} // namespace tev::asn1

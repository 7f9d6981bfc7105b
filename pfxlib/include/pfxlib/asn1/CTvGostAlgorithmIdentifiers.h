// Algorithm identifiers of the GOST 34.311 hash (with its S-block) and of GOST 28147 encryption
// (with its IV and S-block).
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/crypto/CTvG28147Sblock.h>

#include <memory>

namespace tev::asn1 {

/// GOST 34.311: SEQUENCE { oid, S-block OCTET STRING (64) }, the S-block left out when it is the
/// default one, or NULL in place of it when NULL was read.
class PFXLIB_API CTvGOST34311AlgorithmIdentifier : public CTvAlgorithmIdentifier
{
public:
    /// The default S-block under the GOST 34.311 identifier, no parameters written.
    CTvGOST34311AlgorithmIdentifier();
    /// The S-block (copied) under the GOST 34.311 identifier.
    explicit CTvGOST34311AlgorithmIdentifier(const crypto::CTvG28147Sblock& sblock);
    /// nullParameters: the default S-block, written as NULL parameters.
    explicit CTvGOST34311AlgorithmIdentifier(bool nullParameters);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    const CTvDERObjectIdentifier& algorithmOID() const override { return oid_; }
    /// The S-block object.
    const CASN1Object* parameters() const override { return &sblock_; }
    const crypto::CTvG28147Sblock& sblock() const { return sblock_; }

    static bool accepts(const CTvDERObjectIdentifier& oid);
    /// None or NULL: the default S-block; an OCTET STRING of 64: its values; anything else throws
    /// CASN1Exception.
    static TvAlgorithmIdentifierPtr getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                    const CASN1Object* parameters);

private:
    CTvDERObjectIdentifier oid_;
    crypto::CTvG28147Sblock sblock_;
};

/// GOST 28147 encryption under arcs 0 to 4 of the GOST 28147 arc: SEQUENCE { oid, SEQUENCE { iv
/// OCTET STRING (8), sbox OCTET STRING (64) } } or SEQUENCE { oid, NULL }.
class PFXLIB_API CTvGost28147AlgorithmIdentifier : public CTvAlgorithmIdentifier
{
public:
    /// in iv: 8 bytes (shorter are followed by zeros); in sblock: shared, null for the default.
    CTvGost28147AlgorithmIdentifier(const CTvDERObjectIdentifier& oid, const CTvByteArray& iv,
                                    crypto::TvG28147SblockPtr sblock);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    const CTvDERObjectIdentifier& algorithmOID() const override { return oid_; }
    const CASN1Object* parameters() const override { return params_.get(); }
    /// The cipher parameters (IV and S-block), or null for NULL parameters.
    const std::shared_ptr<crypto::CTvGost28147AlgorithmParameterSpec>& typedParameters() const
    {
        return params_;
    }

    static bool accepts(const CTvDERObjectIdentifier& oid);
    static TvAlgorithmIdentifierPtr getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                    const CASN1Object* parameters);

private:
    explicit CTvGost28147AlgorithmIdentifier(const CTvDERObjectIdentifier& oid) : oid_(oid) {}

    CTvDERObjectIdentifier oid_;
    std::shared_ptr<crypto::CTvGost28147AlgorithmParameterSpec> params_;
};

} // namespace tev::asn1

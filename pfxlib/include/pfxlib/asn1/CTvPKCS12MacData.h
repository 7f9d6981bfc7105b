// PKCS#12 MacData and the DigestInfo it carries.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>

#include <cstdint>
#include <memory>

namespace tev::asn1 {

/// DigestInfo ::= SEQUENCE { digestAlgorithm AlgorithmIdentifier, digest OCTET STRING }.
class PFXLIB_API CTvDigestInfo : public CASN1Object
{
public:
    /// in digest: shared.
    CTvDigestInfo(TvAlgorithmIdentifierPtr digestAlgorithm, const CTvByteArray& digest)
        : algorithm_(std::move(digestAlgorithm)), digest_(digest)
    {
    }
    CTvDigestInfo(const CTvDigestInfo&) = default;
    CTvDigestInfo& operator=(const CTvDigestInfo&) = delete;

    CASN1Object* clone() const override;
    /// SEQUENCE { digestAlgorithm, OCTET STRING digest }.
    void encode(ITvOutputStream& out) const override;

    const TvAlgorithmIdentifierPtr& digestAlgorithm() const { return algorithm_; }
    const CTvByteArray& digest() const { return digest_; }

    /// A digest info (cloned) or its SEQUENCE. Throws CASN1Exception.
    static std::shared_ptr<CTvDigestInfo> getInstanceSPtr(const CTvObject* object);

private:
    TvAlgorithmIdentifierPtr algorithm_;
    CTvByteArray digest_;
};

/// MacData ::= SEQUENCE { mac DigestInfo, macSalt OCTET STRING, iterations INTEGER DEFAULT 1 }.
/// The iteration count is always written, also when it is 1.
class PFXLIB_API CTvPKCS12MacData : public CASN1Object
{
public:
    /// in macSalt: shared.
    CTvPKCS12MacData(std::shared_ptr<CTvDigestInfo> mac, const CTvByteArray& macSalt, std::int32_t iterations)
        : mac_(std::move(mac)), salt_(macSalt), iterations_(iterations)
    {
    }
    CTvPKCS12MacData(const CTvPKCS12MacData&) = default;
    CTvPKCS12MacData& operator=(const CTvPKCS12MacData&) = delete;

    CASN1Object* clone() const override;
    /// SEQUENCE { mac, OCTET STRING macSalt, INTEGER iterations }.
    void encode(ITvOutputStream& out) const override;

    const std::shared_ptr<CTvDigestInfo>& mac() const { return mac_; }
    const CTvByteArray& macSalt() const { return salt_; }
    /// As read (1 when absent); not bounded here.
    std::int32_t iterations() const { return iterations_; }

    /// A MAC data (cloned) or its SEQUENCE. Throws CASN1Exception.
    static std::shared_ptr<CTvPKCS12MacData> getInstanceSPtr(const CTvObject* object);

private:
    std::shared_ptr<CTvDigestInfo> mac_;
    CTvByteArray salt_;
    std::int32_t iterations_;
};

} // namespace tev::asn1

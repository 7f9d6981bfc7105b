// DSTU 4145 and DSTU key-agreement domain parameters as DER values: named standard curves, explicit
// curves over GF(2^m) in polynomial basis with their binary field, and the optional S-block. Every
// curve also fills the 1052-byte domain-parameter record the algorithm provider takes.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/crypto/CTvG28147Sblock.h>

#include <algprov/dstu4145.h>

#include <cstdint>
#include <memory>

namespace tev::asn1 {

/// Longest b, n or base point a domain-parameter record holds: its number records count their
/// bytes in one octet.
constexpr std::uint32_t kMaxCurveValueLength = 255;

/// A curve: the domain-parameter record and the identifier that names the curve's kind.
class PFXLIB_API CTvDSTU4145ECParams : public CASN1Object
{
public:
    CTvDSTU4145ECParams();
    /// The record handed to the provider for key operations.
    virtual const __Kvo_CDSTUDomainParams& getDomainParams() const { return record_; }
    /// A named curve's own identifier; for an explicit curve the DSTU 4145 identifier of its byte
    /// order (big-endian or little-endian octet strings).
    virtual CTvDERObjectIdentifier getCurveId() const = 0;

protected:
    __Kvo_CDSTUDomainParams record_;
};

using TvDSTU4145ECParamsPtr = std::shared_ptr<CTvDSTU4145ECParams>;

/// One of the ten DSTU 4145 standard curves, named by its identifier under the standard-curve arc.
class PFXLIB_API CTvDSTU4145NamedCurve : public CTvDSTU4145ECParams
{
public:
    static constexpr std::uint32_t kCurves = 10;

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    CTvDERObjectIdentifier getCurveId() const override { return oid_; }
    /// 0 to 9: the curves with m = 163, 167, 173, 179, 191, 233, 257, 307, 367, 431.
    std::uint32_t number() const { return number_; }

    /// From an identifier object; other objects, identifiers outside the arc and numbers above 9
    /// throw CASN1Exception; a provider failure throws CTvCryptoException.
    static std::shared_ptr<CTvDSTU4145NamedCurve> getInstanceSPtr(const CTvObject* object);
    /// From a curve number 0 to 9.
    static std::shared_ptr<CTvDSTU4145NamedCurve> fromNumber(std::uint32_t number);

private:
    CTvDSTU4145NamedCurve() = default;

    CTvDERObjectIdentifier oid_;
    std::uint32_t number_ = 0;
};

/// One of the ten DSTU key-agreement standard curves (the key-agreement curve arc).
class PFXLIB_API CTvDSTUDHNamedCurve : public CTvDSTU4145ECParams
{
public:
    static constexpr std::uint32_t kCurves = 10;

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    CTvDERObjectIdentifier getCurveId() const override { return oid_; }
    std::uint32_t number() const { return number_; }

    /// As CTvDSTU4145NamedCurve::getInstanceSPtr, under the key-agreement curve arc.
    static std::shared_ptr<CTvDSTUDHNamedCurve> getInstanceSPtr(const CTvObject* object);
    static std::shared_ptr<CTvDSTUDHNamedCurve> fromNumber(std::uint32_t number);

private:
    CTvDSTUDHNamedCurve() = default;

    CTvDERObjectIdentifier oid_;
    std::uint32_t number_ = 0;
};

/// The reduction polynomial t^m + t^k1 + t^k2 + t^k3 + 1 (k2 = k3 = 0: a trinomial).
class PFXLIB_API CTvBinaryField : public CASN1Object
{
public:
    CTvBinaryField(std::uint32_t m, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3)
        : m_(m), k1_(k1), k2_(k2), k3_(k3)
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// SEQUENCE { m, k1 } for a trinomial (k3 = 0), else SEQUENCE { m, SEQUENCE { k3, k2, k1 } }.
    void encode(ITvOutputStream& out) const override;

    std::uint32_t m() const { return m_; }
    std::uint32_t k1() const { return k1_; }
    std::uint32_t k2() const { return k2_; }
    std::uint32_t k3() const { return k3_; }

    /// From SEQUENCE { m INTEGER, trinomial INTEGER or pentanomial SEQUENCE { k, j, l } }; other
    /// forms and negative or over-long numbers throw CASN1Exception.
    static CTvBinaryField getInstance(const CTvObject* object);

private:
    std::uint32_t m_;
    std::uint32_t k1_;
    std::uint32_t k2_;
    std::uint32_t k3_;
};

/// An explicit curve: SEQUENCE { version [0] INTEGER OPTIONAL, field, a, b, n, bp OCTET STRING or
/// NULL }. b and bp are little-endian unless the curve was read as big-endian; n is never reordered.
class PFXLIB_API CTvECBinary : public CTvDSTU4145ECParams
{
public:
    /// Copies the record and the byte order; the copy has no version and writes none.
    CTvECBinary(const CTvECBinary& other);
    CTvECBinary& operator=(const CTvECBinary&) = delete;

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// Written from the record (b and bp reversed back when little-endian).
    void encode(ITvOutputStream& out) const override;
    CTvDERObjectIdentifier getCurveId() const override;

    bool isBigEndian() const { return bigEndian_; }
    /// The version as read, or null.
    const std::shared_ptr<CTvDERInteger>& version() const { return version_; }

    /// From a SEQUENCE and the byte order of its octet strings. Malformed curves, a over 1 and
    /// values longer than kMaxCurveValueLength throw CASN1Exception.
    static std::shared_ptr<CTvECBinary> getInstanceSPtr(const CTvObject* object, bool bigEndian);

private:
    explicit CTvECBinary(bool bigEndian);

    std::shared_ptr<CTvDERInteger> version_;
    bool bigEndian_;
};

/// SEQUENCE { curve (a named-curve identifier or an explicit curve), dke OCTET STRING (64) OPTIONAL }.
class PFXLIB_API CTvDSTU4145Params : public CASN1Object
{
public:
    CTvDSTU4145Params(TvDSTU4145ECParamsPtr curve, const crypto::CTvG28147Sblock& sblock);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    /// The default S-block writes nothing.
    void encode(ITvOutputStream& out) const override;

    const __Kvo_CDSTUDomainParams& getDomainParams() const { return record_; }
    const TvDSTU4145ECParamsPtr& curve() const { return curve_; }
    const crypto::CTvG28147Sblock& sblock() const { return sblock_; }

    /// From a SEQUENCE; bigEndian gives the byte order of an explicit curve's octet strings.
    /// Refusals throw CASN1Exception, a provider failure CTvCryptoException.
    static std::shared_ptr<CTvDSTU4145Params> getInstanceSPtr(const CTvObject* object, bool bigEndian);

private:
    __Kvo_CDSTUDomainParams record_;
    TvDSTU4145ECParamsPtr curve_;
    crypto::CTvG28147Sblock sblock_;
};

/// Key-agreement parameters: the DSTU 4145 form over the key-agreement curve arc; explicit curves
/// are always big-endian.
class PFXLIB_API CTvDSTUDHParams : public CASN1Object
{
public:
    CTvDSTUDHParams(TvDSTU4145ECParamsPtr curve, const crypto::CTvG28147Sblock& sblock);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const __Kvo_CDSTUDomainParams& getDomainParams() const { return record_; }
    const TvDSTU4145ECParamsPtr& curve() const { return curve_; }
    const crypto::CTvG28147Sblock& sblock() const { return sblock_; }

    static std::shared_ptr<CTvDSTUDHParams> getInstanceSPtr(const CTvObject* object);

private:
    __Kvo_CDSTUDomainParams record_;
    TvDSTU4145ECParamsPtr curve_;
    crypto::CTvG28147Sblock sblock_;
};

static_assert(sizeof(__Kvo_CDSTUDomainParams) == 1052, "domain-parameter record size");

} // namespace tev::asn1

// DER times: the text exactly as encoded (fractions of a second included) and its value in
// seconds since 1970-01-01 UTC.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>

#include <cstdint>
#include <string>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// Base of UTCTime and GeneralizedTime; equal when of the same class with the same text.
class PFXLIB_API CTvDERTime : public CASN1Object
{
public:
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    /// Seconds since 1970-01-01 UTC.
    virtual std::int64_t getTime() const;
    /// The local time text of the value (tevTimeText).
    virtual std::string getTimeText() const;

    const std::string& text() const { return text_; }
    virtual std::uint8_t tag() const = 0;

protected:
    CTvDERTime() = default;

    std::string text_;
    std::int64_t time_ = 0;
};

/// UTCTime "YYMMDDHHMMSSZ"; years 00 to 70 are 2000 to 2070, 71 to 99 are 1971 to 1999.
class PFXLIB_API CTvDERUTCTime : public CTvDERTime
{
public:
    /// From seconds since 1970; the year is written modulo 100. Throws CASN1Exception.
    explicit CTvDERUTCTime(std::int64_t t);
    /// From content bytes. Throws CASN1Exception.
    CTvDERUTCTime(const std::uint8_t* p, std::uint32_t n);
    CASN1Object* clone() const override;
    std::uint8_t tag() const override;
};

/// GeneralizedTime "YYYYMMDDHHMMSSZ".
class PFXLIB_API CTvDERGeneralizedTime : public CTvDERTime
{
public:
    /// From seconds since 1970. Throws CASN1Exception "Неверное значение времени".
    explicit CTvDERGeneralizedTime(std::int64_t t);
    /// From content bytes. Throws CASN1Exception.
    CTvDERGeneralizedTime(const std::uint8_t* p, std::uint32_t n);
    CASN1Object* clone() const override;
    std::uint8_t tag() const override;

    /// A GeneralizedTime (copied); anything else is refused with "DERGeneralizedTime: недопустимый
    /// объект в фабрике:" and its type name.
    static CTvDERGeneralizedTime getInstance(const CTvObject* object);
    static std::shared_ptr<CTvDERGeneralizedTime> getInstanceSPtr(const CTvObject* object);
    static CTvDERGeneralizedTime fromTagged(const CTvDERTaggedObject& tagged);
};

} // namespace tev::asn1

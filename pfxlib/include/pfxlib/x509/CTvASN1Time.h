// X.509 times (UTCTime or GeneralizedTime as read) and the validity period of a certificate.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvDERTime.h>

#include <cstdint>
#include <memory>

namespace tev::asn1 {

/// Time ::= CHOICE { utcTime UTCTime, generalTime GeneralizedTime }; the time object is shared.
class PFXLIB_API CTvASN1Time : public CASN1Object
{
public:
    /// The current time: UTCTime for the years 1950 to 2049, else GeneralizedTime. Throws
    /// CASN1Exception "Недопустимое время в конструкторе CTvASN1Time".
    CTvASN1Time();
    /// The given time (seconds since 1970-01-01 UTC) under the same choice of form.
    explicit CTvASN1Time(std::int64_t t);
    /// in time: shared (not null).
    explicit CTvASN1Time(std::shared_ptr<CTvDERTime> time) : time_(std::move(time)) {}

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const std::shared_ptr<CTvDERTime>& time() const { return time_; }
    /// Seconds since 1970-01-01 UTC.
    std::int64_t getTime() const { return time_->getTime(); }

private:
    std::shared_ptr<CTvDERTime> time_;
};

/// Validity ::= SEQUENCE { notBefore Time, notAfter Time }.
class PFXLIB_API CTvX509Validity : public CASN1Object
{
public:
    CTvX509Validity(const CTvASN1Time& notBefore, const CTvASN1Time& notAfter)
        : notBefore_(notBefore), notAfter_(notAfter)
    {
    }

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;

    const CTvASN1Time& notBefore() const { return notBefore_; }
    const CTvASN1Time& notAfter() const { return notAfter_; }

private:
    CTvASN1Time notBefore_;
    CTvASN1Time notAfter_;
};

/// A time (shared), a UTCTime or a GeneralizedTime (cloned); anything else throws CASN1Exception
/// "ASN1Time: недопустимый объект в фабрике:" and the object's type name.
PFXLIB_API CTvASN1Time decodeASN1Time(const CTvObject* object);
/// The same in a shared pointer; anything else is refused under "ASN1Time".
PFXLIB_API std::shared_ptr<CTvASN1Time> decodeASN1TimeShared(const CTvObject* object);
/// A validity (copied) or a SEQUENCE of two times into the out value. Throws CASN1Exception.
PFXLIB_API void decodeValidity(const CTvObject* object, std::unique_ptr<CTvX509Validity>& into);

} // namespace tev::asn1

// X.509 times and validity periods.
#include <pfxlib/x509/CTvASN1Time.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>

#include <ctime>

namespace tev::asn1 {

namespace {

// 1950-01-01 and 2050-01-01 00:00:00 UTC: the years a UTCTime may carry.
constexpr std::int64_t kUtcTimeFirst = -631152000;
// The end is exclusive: 2524607999, the last second of 2049, is still a UTCTime, while 2524608000
// is not.
constexpr std::int64_t kUtcTimeEnd = 2524608000;

// Picks the time type from the moment itself. A UTCTime has a two-digit year, so it can only stand
// for 1950 to 2049; for example t = 0 gives a UTCTime, and t = 2524608000 or any t before 1950
// gives a GeneralizedTime.
std::shared_ptr<CTvDERTime> timeFor(std::int64_t t)
{
    if (t >= kUtcTimeFirst && t < kUtcTimeEnd) {
        return std::make_shared<CTvDERUTCTime>(t);
    }
    return std::make_shared<CTvDERGeneralizedTime>(t);
}

std::int64_t now()
{
    const std::time_t t = std::time(nullptr);
    // time() reports failure as -1, which as a date would read as the last second of 1969, so it
    // has to be caught here.
    if (t == static_cast<std::time_t>(-1)) {
        throw new CASN1Exception("Недопустимое время в конструкторе CTvASN1Time");
    }
    return static_cast<std::int64_t>(t);
}

} // namespace

CTvASN1Time::CTvASN1Time() : CTvASN1Time(now()) {}

CTvASN1Time::CTvASN1Time(std::int64_t t) : time_(timeFor(t)) {}

CASN1Object* CTvASN1Time::clone() const
{
    return new CTvASN1Time(*this);
}

bool CTvASN1Time::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvASN1Time*>(other);
    // The cast gives null for a null pointer or an object of another type, so both compare as
    // unequal.
    return o != nullptr && optionalEqual(time_, o->time_);
}

void CTvASN1Time::encode(ITvOutputStream& out) const
{
    // The time is written with no wrapper of its own, because Time is a CHOICE between the two
    // time types.
    time_->encode(out);
}

CASN1Object* CTvX509Validity::clone() const
{
    return new CTvX509Validity(*this);
}

bool CTvX509Validity::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvX509Validity*>(other);
    return o != nullptr && notBefore_.equals(&o->notBefore_) && notAfter_.equals(&o->notAfter_);
}

void CTvX509Validity::encode(ITvOutputStream& out) const
{
    // 0x30 is the SEQUENCE tag. The start goes before the end, since decodeValidity tells them
    // apart by position alone.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        notBefore_.encode(body);
        notAfter_.encode(body);
    });
}

CTvASN1Time decodeASN1Time(const CTvObject* object)
{
    if (const auto* t = dynamic_cast<const CTvASN1Time*>(object)) {
        return *t;
    }
    if (const auto* t = dynamic_cast<const CTvDERTime*>(object)) {
        // Cloning the object, instead of rebuilding it through timeFor, keeps the type that was
        // read. clone() returns a new object under its base type, so it is cast back and handed to
        // the shared_ptr, which owns it from here.
        return CTvASN1Time(std::shared_ptr<CTvDERTime>(static_cast<CTvDERTime*>(t->clone())));
    }
    throw new CASN1Exception("ASN1Time: недопустимый объект в фабрике:" + tevTypeName(object));
}

std::shared_ptr<CTvASN1Time> decodeASN1TimeShared(const CTvObject* object)
{
    // The types are checked up front so that a wrong object is reported through factoryError, not
    // with the message of decodeASN1Time.
    if (dynamic_cast<const CTvASN1Time*>(object) == nullptr &&
        dynamic_cast<const CTvDERTime*>(object) == nullptr) {
        throw factoryError(object, "ASN1Time");
    }
    return std::make_shared<CTvASN1Time>(decodeASN1Time(object));
}

// The target is assigned as the last step of each branch, so when anything throws it keeps its
// former value.
void decodeValidity(const CTvObject* object, std::unique_ptr<CTvX509Validity>& into)
{
    if (const auto* v = dynamic_cast<const CTvX509Validity*>(object)) {
        into = std::make_unique<CTvX509Validity>(*v);
        return;
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "CTvX509Validity");
    }
    if (seq->count() != 2) {
        throw asn1Error("CTvX509Validity: в SEQUENCE должно быть два элемента, а обнаружено %u",
                        seq->count());
    }
    const CTvASN1Time notBefore = decodeASN1Time(seq->elementAt(0));
    const CTvASN1Time notAfter = decodeASN1Time(seq->elementAt(1));
    into = std::make_unique<CTvX509Validity>(notBefore, notAfter);
}

} // namespace tev::asn1

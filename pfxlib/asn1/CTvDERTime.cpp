// DER UTCTime and GeneralizedTime: text as encoded, value in seconds since 1970 UTC. Calendar
// arithmetic is done here, without the C library's time zone, so no setting of the process
// changes what a stored time means.
#include <pfxlib/asn1/CTvDERTime.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/tev_text.h>

#include <cstdio>
#include <typeinfo>

namespace tev::asn1 {
namespace {

// Converts between the text of DER time values and seconds since 1970, with both time forms
// sharing the same calendar helpers. Building from seconds goes through checkedCivil and a
// formatter. Building from encoded bytes checks the length and the final Z, reads six fields,
// tests them as a calendar date and only then stores text_ and time_. The received text is kept
// whole, so encode writes the same characters back and equality compares text, not moments.
constexpr std::int64_t kSecondsPerDay = 86400;
// Years the four-digit form can write.
constexpr std::int64_t kMaxYear = 9999;

struct Civil
{
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// Counts days from 1970-01-01 in 400-year eras of 146097 days, with years starting in March. For
// 2000-03-01 the era is 5 and the day of era 0, so the result is 5 * 146097 - 719468 = 11017.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps it out of the month formula.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so the shift by 399 makes negative years round down: -1
    // falls in era -1 as year 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The month term gives the days before each month counted from March: 0, 31, 61, 92 and so on.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Civil civilFromTime(std::int64_t t)
{
    std::int64_t days = t / kSecondsPerDay;
    std::int64_t secs = t % kSecondsPerDay;
    // Keeps the time of day non-negative before 1970: t = -1 becomes day -1 and second 86399,
    // which is 1969-12-31 23:59:59.
    if (secs < 0) {
        secs += kSecondsPerDay;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    Civil c{};
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the March-based year: January and February belong to the next calendar year.
    c.year = static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = static_cast<unsigned>(secs / 3600);
    c.minute = static_cast<unsigned>(secs / 60 % 60);
    c.second = static_cast<unsigned>(secs % 60);
    return c;
}

bool leap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool validCivil(const Civil& c)
{
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be tested before it indexes kDays. A leap second written as 60 is refused.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.hour > 23 || c.minute > 59 || c.second > 59) {
        return false;
    }
    const unsigned dim = kDays[c.month - 1] + (c.month == 2 && leap(c.year) ? 1 : 0);
    return c.day <= dim;
}

std::int64_t timeOf(const Civil& c)
{
    return daysFromCivil(c.year, c.month, c.day) * kSecondsPerDay + c.hour * 3600 + c.minute * 60 + c.second;
}

// Six decimal fields of the given widths, each of one digit up to its width, read one after the
// other from the start of the text; false when fewer than six are there.
bool readFields(const std::string& text, const unsigned (&widths)[6], unsigned (&out)[6])
{
    std::size_t pos = 0;
    for (int f = 0; f < 6; ++f) {
        unsigned v = 0;
        unsigned digits = 0;
        // A field ends at its width or at the first non-digit, so "240229235959" with widths of
        // two reads as 24, 2, 29, 23, 59, 59.
        while (digits < widths[f] && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            v = v * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0) {
            return false;
        }
        out[f] = v;
    }
    return true;
}

// The text before the fraction or the final "Z".
std::string fieldsPart(const std::string& text)
{
    // Without a dot the last character is dropped unseen, so callers must have checked that it is
    // the Z.
    const std::size_t dot = text.find('.');
    return text.substr(0, dot == std::string::npos ? text.size() - 1 : dot);
}

Civil checkedCivil(std::int64_t t)
{
    // A coarse bound in 366-day years, wider than the real range, so the year is tested again
    // after the conversion.
    if (t > kMaxYear * 366 * kSecondsPerDay || t < -1970 * 366 * kSecondsPerDay) {
        throw new CASN1Exception("Неверное значение времени");
    }
    const Civil c = civilFromTime(t);
    if (c.year < 0 || c.year > kMaxYear) {
        throw new CASN1Exception("Неверное значение времени");
    }
    return c;
}

} // namespace

bool CTvDERTime::equals(const CASN1Object* other) const
{
    // The exact type must match, so a UTCTime never equals a GeneralizedTime.
    return other != nullptr && typeid(*other) == typeid(*this) &&
           static_cast<const CTvDERTime*>(other)->text_ == text_;
}

void CTvDERTime::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    der.writeObject(tag(), reinterpret_cast<const std::uint8_t*>(text_.data()),
                    static_cast<std::uint32_t>(text_.size()));
}

std::int64_t CTvDERTime::getTime() const
{
    return time_;
}

std::string CTvDERTime::getTimeText() const
{
    return tevTimeText(time_);
}

CTvDERUTCTime::CTvDERUTCTime(std::int64_t t)
{
    const Civil c = checkedCivil(t);
    char text[32];
    std::snprintf(text, sizeof text, "%02u%02u%02u%02u%02u%02uZ", static_cast<unsigned>(c.year % 100),
                  c.month, c.day, c.hour, c.minute, c.second);
    text_ = text;
    time_ = t;
}

CTvDERUTCTime::CTvDERUTCTime(const std::uint8_t* p, std::uint32_t n)
{
    const std::string text(reinterpret_cast<const char*>(p), n);
    if (text.size() >= 65) {
        throw new CASN1Exception("Неверный формат UTCTime (строка больше 64-х символов)");
    }
    // The empty test has to come first, since back() on an empty string is undefined.
    if (text.empty() || text.back() != 'Z') {
        throw new CASN1Exception("Неверный формат UTCTime (отсутствует символ Z)");
    }
    static const unsigned kWidths[6] = {2, 2, 2, 2, 2, 2};
    unsigned f[6];
    if (!readFields(fieldsPart(text), kWidths, f)) {
        throw new CASN1Exception("Неверный формат UTCTime");
    }
    // Two-digit years up to 70 are this century's.
    const Civil c{f[0] <= 70 ? 2000 + f[0] : 1900 + f[0], f[1], f[2], f[3], f[4], f[5]};
    if (!validCivil(c)) {
        throw new CASN1Exception("Неверный формат UTCTime");
    }
    text_ = text;
    time_ = timeOf(c);
}

CASN1Object* CTvDERUTCTime::clone() const
{
    return new CTvDERUTCTime(*this);
}

std::uint8_t CTvDERUTCTime::tag() const
{
    return 0x17;
}

CTvDERGeneralizedTime::CTvDERGeneralizedTime(std::int64_t t)
{
    const Civil c = checkedCivil(t);
    char text[32];
    // checkedCivil has limited the year to 0..9999, so the text is exactly 15 characters and fits
    // the buffer.
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02uZ", static_cast<unsigned>(c.year), c.month,
                  c.day, c.hour, c.minute, c.second);
    text_ = text;
    time_ = t;
}

CTvDERGeneralizedTime::CTvDERGeneralizedTime(const std::uint8_t* p, std::uint32_t n)
{
    const std::string text(reinterpret_cast<const char*>(p), n);
    // Fourteen digits and the Z make 15 characters, the shortest full form.
    if (text.size() <= 14) {
        throw new CASN1Exception("Неверный формат GeneralizedTime (короткая строка)");
    }
    if (text.size() >= 65) {
        throw new CASN1Exception("Неверный формат GeneralizedTime (строка больше 64-х символов)");
    }
    if (text.back() != 'Z') {
        throw new CASN1Exception("Неверный формат GeneralizedTime (Z)");
    }
    static const unsigned kWidths[6] = {4, 2, 2, 2, 2, 2};
    unsigned f[6];
    if (!readFields(fieldsPart(text), kWidths, f)) {
        throw new CASN1Exception("Неверный формат GeneralizedTime");
    }
    const Civil c{f[0], f[1], f[2], f[3], f[4], f[5]};
    if (!validCivil(c)) {
        throw new CASN1Exception("Недопустимое значение GeneralizedTime");
    }
    text_ = text;
    // A fraction survives in text_ but not here: "20240101000000.9Z" has the same time_ as
    // "20240101000000Z".
    time_ = timeOf(c);
}

CASN1Object* CTvDERGeneralizedTime::clone() const
{
    return new CTvDERGeneralizedTime(*this);
}

std::uint8_t CTvDERGeneralizedTime::tag() const
{
    return 0x18;
}

CTvDERGeneralizedTime CTvDERGeneralizedTime::getInstance(const CTvObject* object)
{
    if (const auto* t = dynamic_cast<const CTvDERGeneralizedTime*>(object)) {
        return *t;
    }
    throw new CASN1Exception("DERGeneralizedTime: недопустимый объект в фабрике:" + tevTypeName(object));
}

std::shared_ptr<CTvDERGeneralizedTime> CTvDERGeneralizedTime::getInstanceSPtr(const CTvObject* object)
{
    return std::make_shared<CTvDERGeneralizedTime>(getInstance(object));
}

CTvDERGeneralizedTime CTvDERGeneralizedTime::fromTagged(const CTvDERTaggedObject& tagged)
{
    // Neither the tag number nor the explicit flag is looked at; the inner object must already be
    // a GeneralizedTime.
    return getInstance(tagged.getObject());
}

} // namespace tev::asn1

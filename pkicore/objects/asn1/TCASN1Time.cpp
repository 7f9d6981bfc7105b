// Time value over OpenSSL time strings: setting from calendar fields and time_t, the UTCTime copy,
// the 14-digit text fields and the texts shown to users.
#include <pkicore/objects/asn1/TCASN1Time.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include <baselib/systime.h>
#include <baselib/udate.h>

#include "objects_impl.h"

namespace {

// UTCTime carries two year digits: 50-99 are 1950-1999 and 00-49 are 2000-2049.
constexpr int kUtcFirstYear = 1950;
constexpr int kUtcLastYear = 2049;

struct Fields
{
    int y, m, d, h, mi, s;
    // True when the text ends in 'Z'; otherwise the fields are read as time in the default zone.
    bool gmt;
};

// Does no checking of its own, so callers must first make sure that all n characters are digits.
// For "2049" v runs 2, 20, 204, 2049.
int digits(const unsigned char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The 14-digit text "yyyymmddhhmmss" at the start of t. A UTCTime (two-digit year) does not
// parse here; neither does a date that does not exist.
bool parse14(const ASN1_STRING* t, Fields& f)
{
    if (t == nullptr) {
        return false;
    }
    const unsigned char* p = ASN1_STRING_get0_data(t);
    const int len = ASN1_STRING_length(t);
    // A UTCTime such as "491231235959Z" has 13 characters and stops here; one with an offset is
    // longer but fails the digit loop at its sign.
    if (p == nullptr || len < 14) {
        return false;
    }
    for (int i = 0; i < 14; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return false;
        }
    }
    f.y = digits(p, 4);
    f.m = digits(p + 4, 2);
    f.d = digits(p + 6, 2);
    f.h = digits(p + 8, 2);
    f.mi = digits(p + 10, 2);
    f.s = digits(p + 12, 2);
    // Looks at the last character, not the one after the seconds, so "20240131120000.5Z" counts as
    // GMT and its fraction is ignored.
    f.gmt = p[len - 1] == 'Z';
    return kvo_objects::validCalendarFields(f.y, f.m, f.d, f.h, f.mi, f.s);
}

SYSTEMTIME toSystemTime(const Fields& f)
{
    // The braces zero the members that are not assigned below.
    SYSTEMTIME st{};
    st.wYear = static_cast<std::uint16_t>(f.y);
    st.wMonth = static_cast<std::uint16_t>(f.m);
    st.wDay = static_cast<std::uint16_t>(f.d);
    st.wHour = static_cast<std::uint16_t>(f.h);
    st.wMinute = static_cast<std::uint16_t>(f.mi);
    st.wSecond = static_cast<std::uint16_t>(f.s);
    return st;
}

bool setText(ASN1_STRING* v, const char* text, int type)
{
    if (ASN1_STRING_set(v, text, static_cast<int>(std::strlen(text))) != 1) {
        return false;
    }
    // The type changes only after the text is stored, so a failed allocation cannot leave old text
    // under a new type.
    v->type = type;
    return true;
}

TCString zoneText(bool local, const ASN1_STRING* t)
{
    return (local || !isGMT(t)) ? getTimeZoneStr() : TCString("GMT");
}

} // namespace

TCASN1Time::TCASN1Time()
{
    now(0);
}

TCASN1Time::TCASN1Time(const ASN1_STRING* v)
{
    set(const_cast<ASN1_STRING*>(v), true);
}

// The base is built empty because the value goes through set(), which turns a UTCTime into a
// GeneralizedTime and a missing value into time_t 0.
TCASN1Time::TCASN1Time(const TCASN1Time& other) : TCASN1String()
{
    setClass(other.getClass());
    set(const_cast<ASN1_STRING*>(other.value()), true);
}

TCASN1Time::TCASN1Time(const TCString& s)
{
    // A text that OpenSSL refuses is not reported from here; callers who need to know must use
    // setString() itself.
    setString(s.c_str());
}

TCASN1Time::TCASN1Time(long t)
{
    set(t);
}

TCASN1Time::TCASN1Time(const TCWinSysTime& st)
{
    set(st);
}

int TCASN1Time::_do_i2d(unsigned char* out)
{
    const ASN1_STRING* v = value();
    unsigned char* p = out;
    const int n = v != nullptr ? i2d_ASN1_TIME(const_cast<ASN1_TIME*>(v), out != nullptr ? &p : nullptr) : 0;
    return n > 0 ? n : 0;
}

unsigned char* TCASN1Time::d2i(unsigned char* in, int len)
{
    free();
    if (in == nullptr || len <= 0) {
        return in;
    }
    const unsigned char* p = in;
    ASN1_TIME* v = d2i_ASN1_TIME(nullptr, &p, len);
    if (v == nullptr) {
        return in;
    }
    // The decoded form is kept: a UTCTime stays a UTCTime here, whereas set() would convert it.
    store(v);
    return in + (p - in);
}

int TCASN1Time::derSize() const
{
    const ASN1_STRING* v = value();
    const int n = v != nullptr ? i2d_ASN1_TIME(const_cast<ASN1_TIME*>(v), nullptr) : 0;
    return n > 0 ? n : 0;
}

ASN1_STRING* TCASN1Time::create()
{
    return ASN1_GENERALIZEDTIME_new();
}

// The flag is ignored: t itself is not kept, only a converted copy. A null t means time_t 0, not
// "no value".
void TCASN1Time::set(ASN1_STRING* t, bool)
{
    if (t == nullptr) {
        set(0L);
        return;
    }
    if (t == value()) {
        return;
    }
    // Conversion writes the century out: "491231235959Z" becomes "20491231235959Z". Text that
    // OpenSSL cannot read as a time is copied unchanged instead.
    ASN1_STRING* g = ASN1_TIME_to_generalizedtime(t, nullptr);
    if (g == nullptr) {
        g = ASN1_STRING_dup(t);
    }
    free();
    store(g);
}

bool TCASN1Time::setString(const char* s)
{
    if (s == nullptr) {
        return false;
    }
    ASN1_STRING* v = get(true);
    // OpenSSL checks the text before storing it, so a refused text leaves the earlier one in
    // place. The year needs four digits.
    return v != nullptr && ASN1_GENERALIZEDTIME_set_string(v, s) == 1;
}

int TCASN1Time::compare(const TCASN1String& other) const
{
    // Wrapping the other value brings a UTCTime to the 14-digit form that toTime_t() reads; a
    // missing one counts as time_t 0.
    const TCASN1Time o(other.value());
    const long d = toTime_t(false) - o.toTime_t(false);
    // Clamped because a 64-bit difference may not fit an int: 4000000000 seconds cut to 32 bits
    // would be -294967296 and reverse the order, so INT_MAX is returned.
    return d > 0 ? (d > INT_MAX ? INT_MAX : static_cast<int>(d))
                 : (d < INT_MIN ? INT_MIN : static_cast<int>(d));
}

void TCASN1Time::set(const ASN1_STRING* t)
{
    if (t == nullptr) {
        set(0L);
        return;
    }
    // An existing value is offered to OpenSSL to be overwritten in place; with none, g stays null
    // and OpenSSL allocates the result.
    ASN1_GENERALIZEDTIME* g = get(false);
    if (t == g) {
        // Converting a value onto itself: take a copy first.
        ASN1_STRING* copy = ASN1_STRING_dup(t);
        // Without memory for the copy the value is dropped. Otherwise the nested call sees a
        // pointer different from its own value, so it goes no deeper than one level.
        if (copy == nullptr) {
            free();
            return;
        }
        set(static_cast<const ASN1_STRING*>(copy));
        ASN1_STRING_free(copy);
        return;
    }
    // Unlike the two-argument set(), an unreadable time leaves no value here, not a raw copy.
    if (ASN1_TIME_to_generalizedtime(t, &g) == nullptr) {
        free();
        return;
    }
    // Only a newly allocated result needs storing. After an in-place conversion g is the held
    // value, and freeing it would destroy the result.
    if (g != value()) {
        free();
        store(g);
    }
}

void TCASN1Time::set(long t)
{
    // A time_t is an instant: its UTC fields are written, whatever the local zone.
    TCWinSysTime st;
    // A t that cannot be converted leaves the value as it was.
    if (st.fromTime_t(t, false)) {
        set(st);
    }
}

bool TCASN1Time::set(const TCWinSysTime& st)
{
    SYSTEMTIME u{};
    // Checked before get(true), so a refused time neither changes the value nor creates a missing
    // one.
    if (st.empty() || !st.getUTC(&u) ||
        !kvo_objects::validCalendarFields(u.wYear, u.wMonth, u.wDay, u.wHour, u.wMinute, u.wSecond)) {
        return false;
    }
    ASN1_STRING* v = get(true);
    if (v == nullptr) {
        return false;
    }
    char text[48];
    // A UTCTime value keeps its form only while two year digits can say the year; otherwise it
    // becomes a GeneralizedTime rather than read back a century off.
    const bool utc =
        ASN1_STRING_type(v) == V_ASN1_UTCTIME && u.wYear >= kUtcFirstYear && u.wYear <= kUtcLastYear;
    // For a UTCTime value, 2049 is written as "49..." and stays a UTCTime, while 2050 is written
    // as "2050..." and changes the type.
    if (utc) {
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", u.wYear % 100, u.wMonth, u.wDay,
                      u.wHour, u.wMinute, u.wSecond);
    } else {
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", u.wYear, u.wMonth, u.wDay, u.wHour,
                      u.wMinute, u.wSecond);
    }
    return setText(v, text, utc ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME);
}

// The fields are taken as UTC and written with 'Z'. The result is a GeneralizedTime even if the
// value was a UTCTime before.
bool TCASN1Time::set(int y, int m, int d, int h, int mi, int s)
{
    if (!kvo_objects::validCalendarFields(y, m, d, h, mi, s)) {
        // Callers find the reason in the OpenSSL error queue; the value is untouched.
        ERR_raise(ERR_LIB_ASN1, kAsn1InvalidTimeFormat);
        return false;
    }
    ASN1_STRING* v = get(true);
    if (v == nullptr) {
        return false;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", y, m, d, h, mi, s);
    return setText(v, text, V_ASN1_GENERALIZEDTIME);
}

bool TCASN1Time::realloc(int n)
{
    ASN1_STRING* v = get(true);
    if (v == nullptr || n < 0) {
        return false;
    }
    const int len = ASN1_STRING_length(v);
    // The length of the content decides, not the size of the buffer behind it.
    if (len >= n) {
        return true;
    }
    // Zero-filled rather than uninitialised: the kept length must never show stale heap bytes.
    auto* data = static_cast<unsigned char*>(OPENSSL_zalloc(static_cast<std::size_t>(n) + 1));
    if (data == nullptr) {
        return false;
    }
    // OpenSSL frees the old buffer and takes over the new one. The old text is not carried over:
    // 13 characters grown with n = 15 become 13 zero bytes, so the text must be written again.
    ASN1_STRING_set0(v, data, len);
    return true;
}

void TCASN1Time::now(int seconds)
{
    TCWinSysTime st(true);
    st.addInterval(seconds, 0);
    set(st);
}

void TCASN1Time::today(bool withTime)
{
    TCWinSysTime st(true);
    if (!withTime) {
        st.clearTime();
    }
    set(st);
}

// The caller owns the result. Null means there is no value, or its year or text cannot be
// expressed as a UTCTime.
ASN1_STRING* TCASN1Time::get_utc() const
{
    const ASN1_STRING* v = value();
    if (v == nullptr) {
        return nullptr;
    }
    if (ASN1_STRING_type(v) == V_ASN1_UTCTIME) {
        return ASN1_STRING_dup(v);
    }
    const unsigned char* p = ASN1_STRING_get0_data(v);
    const int len = ASN1_STRING_length(v);
    if (ASN1_STRING_type(v) != V_ASN1_GENERALIZEDTIME || p == nullptr || len < 4) {
        return nullptr;
    }
    for (int i = 0; i < 4; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return nullptr;
        }
    }
    const int year = digits(p, 4);
    // Outside this range the century would be lost: 1949 shortened to 49 would read back as 2049.
    if (year < kUtcFirstYear || year > kUtcLastYear) {
        return nullptr;
    }
    // Skipping two characters drops the century: "20240131120000Z" becomes "240131120000Z".
    const std::string rest(reinterpret_cast<const char*>(p) + 2, static_cast<std::size_t>(len - 2));
    ASN1_UTCTIME* u = ASN1_UTCTIME_new();
    // OpenSSL checks the shortened text again, which catches faults after the year that the digit
    // loop did not look at.
    if (u == nullptr || ASN1_UTCTIME_set_string(u, rest.c_str()) != 1) {
        ASN1_UTCTIME_free(u);
        return nullptr;
    }
    return u;
}

long TCASN1Time::toTime_t(bool local) const
{
    TCWinSysTime st;
    if (getTime_tm_lcl(value(), &st, false) == nullptr) {
        // An unreadable value gives 0, the same number as the first second of 1970.
        return 0;
    }
    return st.asTime_t(local);
}

bool TCASN1Time::isLocal() const
{
    // A missing value also counts as local, since isGMT() is false for it.
    return !isGMT(value());
}

TCWinSysTime TCASN1Time::asWinSysTime() const
{
    std::tm tm{};
    // Goes through OpenSSL's parser, so a UTCTime can be read here, while toTime_t() needs the
    // 14-digit form.
    if (getTime_tm(value(), &tm) == nullptr) {
        return TCWinSysTime(false);
    }
    return TCWinSysTime(&tm, isLocal());
}

int TCASN1Time::ymdg(int* y, int* m, int* d, int* gmt) const
{
    int h = 0;
    int mi = 0;
    int s = 0;
    // The time of day is thrown away, but real variables are passed because the full form refuses
    // null pointers.
    return ymdg(y, m, d, &h, &mi, &s, gmt);
}

// Returns 0 on success and 1 on failure. After an unreadable value y, m, d and gmt are 0, but h,
// mi and s keep what the caller had in them.
int TCASN1Time::ymdg(int* y, int* m, int* d, int* h, int* mi, int* s, int* gmt) const
{
    if (y == nullptr || m == nullptr || d == nullptr || h == nullptr || mi == nullptr || s == nullptr ||
        gmt == nullptr) {
        return 1;
    }
    *y = *m = *d = *gmt = 0;
    Fields f{};
    if (!parse14(value(), f)) {
        return 1;
    }
    *y = f.y;
    *m = f.m;
    *d = f.d;
    *h = f.h;
    *mi = f.mi;
    *s = f.s;
    *gmt = f.gmt ? 1 : 0;
    return 0;
}

TCString TCASN1Time::toPretty(bool local, bool withTime) const
{
    TCWinSysTime st;
    if (getTime_tm_lcl(value(), &st, local) == nullptr) {
        return TCString(" - ");
    }
    const char ds = getDateSeparator();
    char text[64];
    if (!withTime) {
        // The date-only text ends in a blank too, so with '.' as separator it reads "31.01.2024 ".
        std::snprintf(text, sizeof text, "%02d%c%02d%c%04d ", st.wDay, ds, st.wMonth, ds, st.wYear);
        return TCString(text);
    }
    const char ts = getTimeSeparator();
    std::snprintf(text, sizeof text, "%02d%c%02d%c%04d %02d%c%02d%c%02d ", st.wDay, ds, st.wMonth, ds,
                  st.wYear, st.wHour, ts, st.wMinute, ts, st.wSecond);
    TCString out(text);
    // No separator is added, because the text already ends in a blank.
    out += zoneText(local, value());
    return out;
}

TCString TCASN1Time::toPlain(bool local) const
{
    const ASN1_STRING* v = value();
    if (!local) {
        TCString out;
        const unsigned char* p = v != nullptr ? ASN1_STRING_get0_data(v) : nullptr;
        const int len = v != nullptr ? ASN1_STRING_length(v) : 0;
        if (p != nullptr && len > 0) {
            // Fifteen characters are the 14 digits and 'Z'. This branch does not parse, so a
            // malformed value comes out as stored and a UTCTime with its two-digit year.
            out.setString(reinterpret_cast<const char*>(p), static_cast<unsigned>(len < 15 ? len : 15));
        }
        return out;
    }
    TCWinSysTime st;
    if (getTime_tm_lcl(v, &st, true) == nullptr) {
        return TCString();
    }
    char text[32];
    // The local form has 14 digits and no 'Z', since it is no longer UTC.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return TCString(text);
}

TCString TCASN1Time::toSortable(bool local, bool withTime) const
{
    TCWinSysTime st;
    if (getTime_tm_lcl(value(), &st, local) == nullptr) {
        return TCString();
    }
    const char ds = getDateSeparator();
    char text[96];
    if (!withTime) {
        // Year, month and day at fixed widths make text order follow date order as long as the
        // separator stays the same.
        std::snprintf(text, sizeof text, "%04d%c%02d%c%02d", st.wYear, ds, st.wMonth, ds, st.wDay);
        return TCString(text);
    }
    const char ts = getTimeSeparator();
    const TCString zone = zoneText(local, value());
    std::snprintf(text, sizeof text, "%04d%c%02d%c%02d %02d%c%02d%c%02d %s", st.wYear, ds, st.wMonth, ds,
                  st.wDay, st.wHour, ts, st.wMinute, ts, st.wSecond, zone.c_str());
    return TCString(text);
}

std::tm* getTime_tm(const ASN1_STRING* t, std::tm* out)
{
    // The null check matters: ASN1_TIME_to_tm would fill in the current time for a null value.
    if (t == nullptr || out == nullptr) {
        return nullptr;
    }
    const int type = ASN1_STRING_type(t);
    if (type != V_ASN1_UTCTIME && type != V_ASN1_GENERALIZEDTIME) {
        return nullptr;
    }
    return ASN1_TIME_to_tm(t, out) == 1 ? out : nullptr;
}

bool isGMT(const ASN1_STRING* t)
{
    if (t == nullptr) {
        return false;
    }
    const unsigned char* p = ASN1_STRING_get0_data(t);
    const int len = ASN1_STRING_length(t);
    return p != nullptr && len > 0 && p[len - 1] == 'Z';
}

// Reads the 14 digits in the zone their ending implies, then converts if the other one is wanted.
// In a GMT+3 default zone, 12:00 with 'Z' gives 15 for local and 12 otherwise; without 'Z' it
// gives 12 for local and 9 otherwise.
TCWinSysTime* getTime_tm_lcl(const ASN1_STRING* t, TCWinSysTime* out, bool local)
{
    Fields f{};
    if (out == nullptr || !parse14(t, f)) {
        return nullptr;
    }
    const SYSTEMTIME st = toSystemTime(f);
    TCWinSysTime result;
    if (f.gmt) {
        const TCWinSysTime utc(st, nullptr);
        result = local ? utc.toLocal() : utc;
    } else {
        const TCWinSysTime lcl(st, defTZInfo());
        result = local ? lcl : lcl.asUTC();
    }
    // A failed conversion is caught before out is written, so the caller's variable changes only
    // on success.
    if (result.empty()) {
        return nullptr;
    }
    *out = result;
    return out;
}

// Accepts a UTCTime as well, unlike the 14-digit readers; an unreadable value gives 0.
long getTime_t(const ASN1_STRING* t, bool local)
{
    std::tm tm{};
    if (getTime_tm(t, &tm) == nullptr) {
        return 0;
    }
    return TCWinSysTime(&tm, !isGMT(t)).asTime_t(local);
}

TCString getTimeZoneStr()
{
    char text[16];
    // The sign is turned round: a getTimeZone() of -10800 gives "GMT+3". The plus flag prints the
    // sign for zero too, as "GMT+0".
    std::snprintf(text, sizeof text, "GMT%+d", static_cast<int>(-getTimeZone() / 3600));
    return TCString(text);
}

char* generalizedTimeStr(const ASN1_STRING* t, char* buf, int n)
{
    if (buf == nullptr || n <= 0) {
        return buf;
    }
    // The wrapper converts a UTCTime so that toPretty() can read it. A null t becomes time_t 0 and
    // is shown as a 1970 date, not as " - ".
    const TCASN1Time time(t);
    const TCString text = time.toPretty(true, true);
    // One place is kept for the terminator: with n = 10 at most 9 characters are copied.
    const unsigned len =
        text.length() < static_cast<unsigned>(n - 1) ? text.length() : static_cast<unsigned>(n - 1);
    std::memcpy(buf, text.c_str(), len);
    buf[len] = '\0';
    return buf;
}

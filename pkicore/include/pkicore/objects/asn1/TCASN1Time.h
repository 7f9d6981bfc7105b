// Time value held as a GeneralizedTime (a UTCTime only after decoding DER that holds one), its
// calendar fields and texts, and the free time functions over OpenSSL time strings.
#pragma once

#include <ctime>

#include <baselib/TCWinSysTime.h>
#include <pkicore/objects/asn1/TCASN1String.h>

/// Reason code of the ASN.1 error pushed for calendar fields that name no real time ("invalid
/// time format"); callers test for this number, which OpenSSL 3 no longer defines itself.
constexpr int kAsn1InvalidTimeFormat = 132;

class PKICORE_API TCASN1Time : public TCASN1String
{
public:
    /// Now.
    TCASN1Time();
    /// set(v, true).
    explicit TCASN1Time(const ASN1_STRING* v);
    TCASN1Time(const TCASN1Time& other);
    /// setString(s).
    explicit TCASN1Time(const TCString& s);
    explicit TCASN1Time(long t);
    explicit TCASN1Time(const TCWinSysTime& st);
    TCASN1Time& operator=(const TCASN1Time& other) = default;

    int _do_i2d(unsigned char* out) override;
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    /// A new GeneralizedTime.
    ASN1_STRING* create() override;
    /// Replaces the value by t converted to a GeneralizedTime (t copied as it is when it cannot
    /// be converted); null t sets the time_t 0. The flag has no effect.
    void set(ASN1_STRING* t, bool copy) override;
    /// ASN1_GENERALIZEDTIME_set_string: true when the text is a valid GeneralizedTime.
    bool setString(const char* s) override;
    /// Difference of the two UTC time_t values (sign only beyond the int range).
    int compare(const TCASN1String& other) const override;

    /// Converts t into the value; no value when the conversion fails; null t sets the time_t 0.
    void set(const ASN1_STRING* t);
    /// The UTC time_t t.
    void set(long t);
    /// The UTC time of st. A GeneralizedTime value gets the 4-digit-year form; a UTCTime value
    /// keeps the 2-digit form for the years 1950 to 2049 and becomes a GeneralizedTime outside
    /// them. An empty or unconvertible st leaves the value unchanged (false).
    bool set(const TCWinSysTime& st);
    /// A GeneralizedTime of the UTC fields. Fields that name no real date or time (30 February,
    /// month 13, year outside 1..9999) leave the value unchanged, push OpenSSL's ASN.1 "invalid
    /// time format" error and give false.
    bool set(int y, int m, int d, int h, int mi, int s);
    /// Makes a value when there is none; gives it room for n characters (the old text is
    /// discarded when the room grows, the length kept).
    bool realloc(int n);

    /// The current time plus seconds.
    void now(int seconds);
    /// The current local time; at 00:00:00 when withTime is false.
    void today(bool withTime);

    /// A new UTCTime (owned by the caller) for the years 1950 to 2049; null otherwise.
    ASN1_STRING* get_utc() const;
    ASN1_STRING* toUTCtime() const { return get_utc(); }
    /// The time as a UTC time_t (local: the local wall-clock count); 0 when it does not parse.
    long toTime_t(bool local) const;
    /// The text does not end with 'Z'.
    bool isLocal() const;
    /// The stored fields (UTC, or local in the default zone); empty when they do not parse.
    TCWinSysTime asWinSysTime() const;
    /// Fields of the 14-digit text; 0 on success, 1 on failure (y, m, d, gmt zeroed first; gmt
    /// is 1 for a text ending in 'Z').
    int ymdg(int* y, int* m, int* d, int* gmt) const;
    int ymdg(int* y, int* m, int* d, int* h, int* mi, int* s, int* gmt) const;

    /// "dd.mm.yyyy hh:mm:ss GMT+h" (with the system's separators), " - " when it does not parse.
    TCString toPretty(bool local, bool withTime) const;
    /// local: "yyyymmddhhmmss" of the local time; else the stored text (at most 15 characters).
    TCString toPlain(bool local) const;
    /// "yyyy.mm.dd hh:mm:ss zone" or "yyyy.mm.dd"; empty when it does not parse.
    TCString toSortable(bool local, bool withTime) const;
};

/// A UTCTime or GeneralizedTime into out; out, or null for other types or a bad text.
PKICORE_API std::tm* getTime_tm(const ASN1_STRING* t, std::tm* out);
/// The text is not empty and ends with 'Z'.
PKICORE_API bool isGMT(const ASN1_STRING* t);
/// The 14-digit text into out: a UTC text as UTC, or local in the default zone with local; a
/// local text likewise. Null when it does not parse (impossible dates included).
PKICORE_API TCWinSysTime* getTime_tm_lcl(const ASN1_STRING* t, TCWinSysTime* out, bool local);
/// The time as a UTC time_t (local: the local wall-clock count); 0 on failure.
PKICORE_API long getTime_t(const ASN1_STRING* t, bool local);
/// "GMT%+d" of the default zone's offset in whole hours.
PKICORE_API TCString getTimeZoneStr();
/// toPretty(true, true) of t into buf of n bytes, cut to n - 1 characters and always terminated
/// (nothing written when n is 0 or less); returns buf.
PKICORE_API char* generalizedTimeStr(const ASN1_STRING* t, char* buf, int n);

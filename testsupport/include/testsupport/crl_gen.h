// Fast maker of large X.509 CRLs for tests and benchmarks: the DER is written directly, so a list
// of a million entries takes well under a second. The signature is filler bytes: the lists are for
// reading, mapping and views, not for signature checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

/// One entry of a generated list.
struct CrlGenEntry
{
    std::vector<std::uint8_t> serial; ///< content bytes of a positive INTEGER, minimal form
    std::int64_t revoked = 0;         ///< revocation date, seconds since 1970 (UTC)
    int reason = -1;                  ///< CRLReason code, -1: no reason-code extension
    std::int64_t invalidity = 0;      ///< invalidity date, 0: none
};

/// The list's own fields.
struct CrlGenParams
{
    std::vector<std::uint8_t> issuerKeyId; ///< authority key identifier; empty: none
    std::string issuerCN = "Generated CA";
    long crlNumber = 1;
    long baseCrlNumber = 0; ///< above 0: a delta list with a delta CRL indicator
    std::int64_t thisUpdate = 1700000000;
    std::int64_t nextUpdate = 1700086400; ///< 0: no next update
    std::size_t signatureSize = 64;       ///< filler signature bytes: a large one makes a large list cheaply
};

namespace crlgen_detail {

inline void putLength(std::vector<std::uint8_t>& out, std::size_t n)
{
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
        return;
    }
    std::uint8_t bytes[8];
    int k = 0;
    for (std::size_t v = n; v != 0; v >>= 8) {
        bytes[k++] = static_cast<std::uint8_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | k));
    while (k > 0) {
        out.push_back(bytes[--k]);
    }
}

inline std::size_t headerSize(std::size_t n)
{
    if (n < 0x80) {
        return 2;
    }
    std::size_t h = 2;
    for (std::size_t v = n; v != 0; v >>= 8) {
        ++h;
    }
    return h;
}

inline void put(std::vector<std::uint8_t>& out, std::uint8_t tag, const std::vector<std::uint8_t>& content)
{
    out.push_back(tag);
    putLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

inline std::vector<std::uint8_t> tlv(std::uint8_t tag, const std::vector<std::uint8_t>& content)
{
    std::vector<std::uint8_t> out;
    put(out, tag, content);
    return out;
}

inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline std::vector<std::uint8_t> integer(long v)
{
    std::vector<std::uint8_t> bytes;
    unsigned long u = static_cast<unsigned long>(v);
    do {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(u));
        u >>= 8;
    } while (u != 0);
    if ((bytes[0] & 0x80) != 0) {
        bytes.insert(bytes.begin(), 0);
    }
    return tlv(0x02, bytes);
}

/// "YYMMDDHHMMSSZ" (13 characters) or "YYYYMMDDHHMMSSZ" (15) of t (UTC, t >= 0). Civil date by
/// arithmetic: the C library's converter takes a lock per call, too slow for a million entries.
inline void timeText(std::int64_t t, bool generalized, char* out)
{
    const std::int64_t days = t / 86400;
    const int secs = static_cast<int>(t % 86400);
    // Days since 1970-01-01 to year, month, day (proleptic Gregorian calendar).
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    const int fields[] = {month, day, secs / 3600, secs / 60 % 60, secs % 60};
    int k = 0;
    if (generalized) {
        out[k++] = static_cast<char>('0' + year / 1000);
        out[k++] = static_cast<char>('0' + year / 100 % 10);
    }
    out[k++] = static_cast<char>('0' + year / 10 % 10);
    out[k++] = static_cast<char>('0' + year % 10);
    for (const int f : fields) {
        out[k++] = static_cast<char>('0' + f / 10);
        out[k++] = static_cast<char>('0' + f % 10);
    }
    out[k] = 'Z';
}

inline std::vector<std::uint8_t> utcTime(std::int64_t t)
{
    char text[13];
    timeText(t, false, text);
    return tlv(0x17, std::vector<std::uint8_t>(text, text + 13));
}

inline std::vector<std::uint8_t> oid(std::initializer_list<std::uint8_t> body)
{
    return tlv(0x06, std::vector<std::uint8_t>(body));
}

/// Extension: SEQUENCE { OID, [critical TRUE], OCTET STRING { value } }.
inline std::vector<std::uint8_t> extension(const std::vector<std::uint8_t>& id, bool critical,
                                           const std::vector<std::uint8_t>& value)
{
    return tlv(0x30,
               cat({id, critical ? std::vector<std::uint8_t>{0x01, 0x01, 0xFF} : std::vector<std::uint8_t>{},
                    tlv(0x04, value)}));
}

// Content length of one entry and of its extension list (0: none).
inline std::size_t entryContent(const CrlGenEntry& e, std::size_t* extsOut)
{
    const std::size_t serialLen = e.serial.size();
    // Reason: 30 0A 06 03 55 1D 15 04 03 0A 01 rr -> 12 bytes.
    // Invalidity: 30 18 06 03 55 1D 18 04 11 18 0F <15> -> 26 bytes.
    const std::size_t exts = (e.reason >= 0 ? 12 : 0) + (e.invalidity != 0 ? 26 : 0);
    if (extsOut != nullptr) {
        *extsOut = exts;
    }
    return headerSize(serialLen) + serialLen + 15 + (exts != 0 ? headerSize(exts) + exts : 0);
}

// Bytes of one entry, written in place: its length is known before its content.
inline void putEntry(std::vector<std::uint8_t>& out, const CrlGenEntry& e)
{
    const std::size_t serialLen = e.serial.size();
    std::size_t exts = 0;
    const std::size_t content = entryContent(e, &exts);
    const bool reasonExt = e.reason >= 0;
    const bool invalidExt = e.invalidity != 0;
    out.push_back(0x30);
    putLength(out, content);
    out.push_back(0x02);
    putLength(out, serialLen);
    out.insert(out.end(), e.serial.begin(), e.serial.end());
    char text[15];
    timeText(e.revoked, false, text);
    out.push_back(0x17);
    out.push_back(13);
    out.insert(out.end(), text, text + 13);
    if (exts == 0) {
        return;
    }
    out.push_back(0x30);
    putLength(out, exts);
    if (reasonExt) {
        const std::uint8_t r[] = {0x30, 0x0A, 0x06, 0x03, 0x55, 0x1D,
                                  0x15, 0x04, 0x03, 0x0A, 0x01, static_cast<std::uint8_t>(e.reason)};
        out.insert(out.end(), r, r + sizeof r);
    }
    if (invalidExt) {
        const std::uint8_t head[] = {0x30, 0x18, 0x06, 0x03, 0x55, 0x1D, 0x18, 0x04, 0x11, 0x18, 0x0F};
        out.insert(out.end(), head, head + sizeof head);
        timeText(e.invalidity, true, text);
        out.insert(out.end(), text, text + 15);
    }
}

} // namespace crlgen_detail

/// The DER of a version-2 CRL with the given fields and entries, in the entries' order.
inline std::vector<std::uint8_t> makeCrlDer(const CrlGenParams& p, const std::vector<CrlGenEntry>& entries)
{
    using namespace crlgen_detail;
    // ecdsa-with-SHA256: an algorithm every reader knows; the signature bytes are filler.
    const std::vector<std::uint8_t> alg = tlv(0x30, oid({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}));
    const std::vector<std::uint8_t> cn(p.issuerCN.begin(), p.issuerCN.end());
    const std::vector<std::uint8_t> issuer =
        tlv(0x30, tlv(0x31, tlv(0x30, cat({oid({0x55, 0x04, 0x03}), tlv(0x0C, cn)}))));

    std::vector<std::uint8_t> exts;
    if (!p.issuerKeyId.empty()) {
        const auto aki = extension(oid({0x55, 0x1D, 0x23}), false, tlv(0x30, tlv(0x80, p.issuerKeyId)));
        exts.insert(exts.end(), aki.begin(), aki.end());
    }
    const auto number = extension(oid({0x55, 0x1D, 0x14}), false, integer(p.crlNumber));
    exts.insert(exts.end(), number.begin(), number.end());
    if (p.baseCrlNumber > 0) {
        const auto delta = extension(oid({0x55, 0x1D, 0x1B}), true, integer(p.baseCrlNumber));
        exts.insert(exts.end(), delta.begin(), delta.end());
    }

    std::vector<std::uint8_t> head = cat({integer(1), alg, issuer, utcTime(p.thisUpdate)});
    if (p.nextUpdate != 0) {
        const auto next = utcTime(p.nextUpdate);
        head.insert(head.end(), next.begin(), next.end());
    }
    const std::vector<std::uint8_t> tail = tlv(0xA0, tlv(0x30, exts));
    std::vector<std::uint8_t> sig(p.signatureSize + 1, 0x5A);
    sig[0] = 0; // no unused bits
    const std::vector<std::uint8_t> after = cat({alg, tlv(0x03, sig)});

    // Sizes first, then one pass into one block: copying a list of tens of megabytes between
    // growing buffers costs more than writing it.
    std::size_t listLen = 0;
    for (const CrlGenEntry& e : entries) {
        const std::size_t c = entryContent(e, nullptr);
        listLen += headerSize(c) + c;
    }
    const std::size_t listTlv = entries.empty() ? 0 : headerSize(listLen) + listLen;
    const std::size_t tbsLen = head.size() + listTlv + tail.size();
    const std::size_t totalLen = headerSize(tbsLen) + tbsLen + after.size();
    std::vector<std::uint8_t> out;
    out.reserve(headerSize(totalLen) + totalLen);
    out.push_back(0x30);
    putLength(out, totalLen);
    out.push_back(0x30);
    putLength(out, tbsLen);
    out.insert(out.end(), head.begin(), head.end());
    if (!entries.empty()) {
        out.push_back(0x30);
        putLength(out, listLen);
        for (const CrlGenEntry& e : entries) {
            putEntry(out, e);
        }
    }
    out.insert(out.end(), tail.begin(), tail.end());
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

/// A replayable stream of pseudo-random numbers (splitmix64).
class CrlGenRandom
{
public:
    explicit CrlGenRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

/// A serial of len content bytes (1 to 20 and more) drawn from rnd: positive, minimal form.
inline std::vector<std::uint8_t> randomSerial(CrlGenRandom& rnd, unsigned len)
{
    std::vector<std::uint8_t> s(len);
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < len; ++i) {
        if (i % 8 == 0) {
            bits = rnd.next();
        }
        s[i] = static_cast<std::uint8_t>(bits >> (8 * (i % 8)));
    }
    s[0] = static_cast<std::uint8_t>(1 + s[0] % 0x7F); // 01..7F: positive, no leading zero
    return s;
}

/// n entries in time order with serials of serialLen bytes. Every repeatEvery-th entry (0: never)
/// names again the serial of an earlier entry with another reason, as holds and releases do.
inline std::vector<CrlGenEntry> makeEntries(std::size_t n, unsigned serialLen, std::uint64_t seed,
                                            std::size_t repeatEvery = 0, std::int64_t start = 1600000000)
{
    static const int kReasons[] = {-1, 0, 1, 3, 4, 5, 6, 9};
    CrlGenRandom rnd(seed);
    std::vector<CrlGenEntry> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        CrlGenEntry e;
        const std::uint64_t r = rnd.next();
        if (repeatEvery != 0 && i > 0 && i % repeatEvery == 0) {
            e.serial = out[r % i].serial;
            e.reason = out[r % i].reason == 6 ? 8 : 6;
        } else {
            e.serial = randomSerial(rnd, serialLen);
            e.reason = kReasons[r % 8];
        }
        e.revoked = start + static_cast<std::int64_t>(i) * 7;
        e.invalidity = (r >> 8) % 4 == 0 ? e.revoked - 86400 : 0;
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace testsupport

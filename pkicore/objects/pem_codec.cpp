// PEM armour of DER bodies, the DER wrapping of content octets and the calendar check shared by
// the ASN.1 value classes.
#include "objects_impl.h"

#include <climits>
#include <cstring>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace kvo_objects {

// Decodes only the first armoured block, which must begin at the first byte. der is cleared before
// any check, so every result other than ok leaves it empty.
PemStatus pemToDer(const void* data, std::size_t n, const char* label, std::vector<unsigned char>& der)
{
    der.clear();
    static constexpr char kBegin[] = "-----BEGIN ";
    // BIO_new_mem_buf takes an int length and treats a negative one as "measure the string", so a
    // larger n must not reach the cast.
    if (data == nullptr || label == nullptr || n > INT_MAX) {
        return PemStatus::noPem;
    }
    // OpenSSL skips any text before the first armour line; a file of other bytes is no PEM.
    const auto* bytes = static_cast<const char*>(data);
    if (n < sizeof kBegin - 1 || std::memcmp(bytes, kBegin, sizeof kBegin - 1) != 0) {
        return PemStatus::noPem;
    }
    BioPtr bio(BIO_new_mem_buf(data, static_cast<int>(n)));
    if (!bio) {
        return PemStatus::badBody;
    }
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* body = nullptr;
    long len = 0;
    // The mark and the pop drop whatever a failed read puts on OpenSSL's error queue, while errors
    // queued earlier stay for the caller.
    ERR_set_mark();
    const int ok = PEM_read_bio(bio.get(), &name, &header, &body, &len);
    ERR_pop_to_mark();
    // The holders take the three buffers before the result is checked, so every return below frees
    // them.
    const OsslBytes nameHold(reinterpret_cast<unsigned char*>(name));
    const OsslBytes headerHold(reinterpret_cast<unsigned char*>(header));
    const OsslBytes bodyHold(body);
    if (ok != 1) {
        return PemStatus::badBody;
    }
    if (std::strcmp(name, label) != 0) {
        return PemStatus::wrongLabel;
    }
    // Header lines only come with an encrypted block, which these files never are.
    if (header != nullptr && *header != '\0') {
        return PemStatus::badBody;
    }
    if (len <= 0) {
        return PemStatus::badBody;
    }
    der.assign(body, body + len);
    return PemStatus::ok;
}

// Any failure, including a null label, gives an empty string. The empty header argument makes
// OpenSSL write no header lines.
std::string derToPem(const char* label, const unsigned char* der, std::size_t n)
{
    if (label == nullptr || (der == nullptr && n != 0) || n > LONG_MAX) {
        return {};
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio(bio.get(), label, "", der, static_cast<long>(n)) <= 0) {
        return {};
    }
    char* p = nullptr;
    const long len = BIO_get_mem_data(bio.get(), &p);
    return len > 0 ? std::string(p, static_cast<std::size_t>(len)) : std::string();
}

// Builds tag, DER length and content. Below 128 the length is one byte; above that a count byte
// comes first: 200 gives 81 C8, and 300 gives 82 01 2C.
std::vector<unsigned char> wrapContentOctets(unsigned char tag, const void* content, std::size_t n)
{
    std::vector<unsigned char> out;
    // Ten covers the tag, the count byte and up to eight length bytes.
    out.reserve(n + 10);
    out.push_back(tag);
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else {
        unsigned char len[sizeof(std::size_t)];
        int k = 0;
        // The bytes come out lowest first and are pushed in reverse, as DER wants the highest
        // first: 300 is stored as 2C 01 and written as 01 2C.
        for (std::size_t v = n; v != 0; v >>= 8) {
            len[k++] = static_cast<unsigned char>(v & 0xFF);
        }
        out.push_back(static_cast<unsigned char>(0x80 | k));
        while (k > 0) {
            out.push_back(len[--k]);
        }
    }
    const auto* c = static_cast<const unsigned char*>(content);
    out.insert(out.end(), c, c + n);
    return out;
}

// Leap seconds are refused, as s ends at 59.
bool validCalendarFields(int y, int m, int d, int h, int mi, int s)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked here, before it indexes kDays below; the day has to wait until the
    // month's length is known.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
        return false;
    }
    // By this rule 2000 is a leap year and 1900 is not, so 29 February passes only for the former.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int last = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
    return d >= 1 && d <= last;
}

} // namespace kvo_objects

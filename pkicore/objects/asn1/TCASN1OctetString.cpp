// OCTET STRING value: key and user identifiers, their 64-bit numbers and hexadecimal texts.
#include <pkicore/objects/asn1/TCASN1OctetString.h>

#include <cctype>
#include <cstring>
#include <vector>

#include <openssl/asn1.h>

#include <baselib/status_codes.h>
#include <baselib/text_helpers.h>
#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/default_key.h>

namespace {

// Only hexadecimal digits and blanks make a hexadecimal text; the decoder itself would read
// other characters as zero digits.
bool hexText(const char* s)
{
    // An empty text has no wrong character and passes, so fromHex() handles it as zero bytes.
    for (; *s != '\0'; ++s) {
        // The cast matters: a plain char above 0x7F may be negative, and isxdigit and isspace are
        // undefined for such values.
        const auto c = static_cast<unsigned char>(*s);
        if (std::isxdigit(c) == 0 && std::isspace(c) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

TCASN1OctetString::TCASN1OctetString()
{
    store(create());
}

TCASN1OctetString::TCASN1OctetString(const ASN1_STRING* v, bool) : TCASN1String(v, true) {}

// Delegating first means that a null p or a length of zero or less still leaves an empty value
// behind, not a missing one. A failed set() is not reported.
TCASN1OctetString::TCASN1OctetString(const void* p, int n) : TCASN1OctetString()
{
    if (n > 0 && p != nullptr) {
        set(p, n);
    }
}

TCASN1OctetString::TCASN1OctetString(const TCASN1OctetString& other) = default;

TCASN1OctetString::TCASN1OctetString(const TCASN1Integer& i)
{
    ASN1_STRING* v = i.getOctStr(nullptr);
    // When the integer yields no octet string, an empty value takes its place.
    store(v != nullptr ? v : create());
}

int TCASN1OctetString::_do_i2d(unsigned char* out)
{
    const ASN1_STRING* v = value();
    // i2d moves the pointer it is given past the bytes written, so it gets this copy. With a null
    // out it only measures, and an encoding error comes back as 0.
    unsigned char* p = out;
    const int n =
        v != nullptr ? i2d_ASN1_OCTET_STRING(const_cast<ASN1_OCTET_STRING*>(v), out != nullptr ? &p : nullptr)
                     : 0;
    return n > 0 ? n : 0;
}

unsigned char* TCASN1OctetString::d2i(unsigned char* in, int len)
{
    // The old value goes first, so null input or a failed decode leaves no value at all. Callers
    // recognise failure by getting in back unchanged.
    free();
    if (in == nullptr || len <= 0) {
        return in;
    }
    const unsigned char* p = in;
    ASN1_OCTET_STRING* v = d2i_ASN1_OCTET_STRING(nullptr, &p, len);
    if (v == nullptr) {
        return in;
    }
    store(v);
    // The distance p moved is what was consumed: from 04 02 AB CD 30 with len 5, the value is AB
    // CD and the result is in + 4.
    return in + (p - in);
}

int TCASN1OctetString::derSize() const
{
    const ASN1_STRING* v = value();
    const int n = v != nullptr ? i2d_ASN1_OCTET_STRING(const_cast<ASN1_OCTET_STRING*>(v), nullptr) : 0;
    return n > 0 ? n : 0;
}

ASN1_STRING* TCASN1OctetString::create()
{
    return ASN1_OCTET_STRING_new();
}

// Gives the same text as toHex(false).
TCString TCASN1OctetString::getString() const
{
    TCString out;
    const int n = getLength();
    if (n > 0) {
        out.assignBuffer(getData(), static_cast<unsigned>(n));
    }
    return out;
}

bool TCASN1OctetString::setString(const char* s)
{
    if (s == nullptr) {
        return false;
    }
    // Two digits make one byte, so "0A1B" needs a buffer of 2. Unlike fromHex(), the text is not
    // checked first, and the count returned by hex2bin is what gets stored.
    std::vector<unsigned char> bytes(std::strlen(s) / 2);
    const int n = bytes.empty() ? 0 : hex2bin(bytes.data(), static_cast<int>(bytes.size()), s);
    ASN1_STRING* v = get(true);
    return v != nullptr && ASN1_OCTET_STRING_set(v, bytes.data(), n) == 1;
}

int TCASN1OctetString::compare(const TCASN1String& other) const
{
    const ASN1_STRING* a = value();
    const ASN1_STRING* b = other.value();
    if (a == nullptr || b == nullptr) {
        // A missing value sorts before a present one, and two missing values are equal (0 - 0).
        return (a != nullptr ? 1 : 0) - (b != nullptr ? 1 : 0);
    }
    // OpenSSL compares lengths before bytes, so FF sorts before 00 00.
    return ASN1_OCTET_STRING_cmp(a, b);
}

bool TCASN1OctetString::set(const void* p, int n)
{
    // OpenSSL takes a negative length as a request to measure the data with strlen, so it is
    // refused here. A null p is accepted only together with n == 0.
    if (n < 0 || (p == nullptr && n != 0)) {
        return false;
    }
    ASN1_STRING* v = get(true);
    return v != nullptr && ASN1_OCTET_STRING_set(v, static_cast<const unsigned char*>(p), n) == 1;
}

// The pointer stays owned by the value and must not be used after the value is changed or freed.
const unsigned char* TCASN1OctetString::getData() const
{
    const ASN1_STRING* v = value();
    return v != nullptr ? ASN1_STRING_get0_data(v) : nullptr;
}

int TCASN1OctetString::getLength() const
{
    const ASN1_STRING* v = value();
    return v != nullptr ? ASN1_STRING_length(v) : 0;
}

int TCASN1OctetString::getData(void* out, int max) const
{
    const int len = getLength();
    // Copies the smaller of the two sizes: 20 bytes into a max of 8 copies the first 8 and returns
    // 8. No terminator is added.
    const int n = max < len ? max : len;
    if (n <= 0 || out == nullptr) {
        return 0;
    }
    std::memcpy(out, getData(), static_cast<std::size_t>(n));
    return n;
}

// Up to 8 bytes are the number itself, low byte first; a longer value is represented by its 8-byte
// MAC. kNoValue reports a missing value or a failed MAC.
std::uint64_t TCASN1OctetString::asI64() const
{
    const ASN1_STRING* v = value();
    if (v == nullptr) {
        return kNoValue;
    }
    const int len = ASN1_STRING_length(v);
    const unsigned char* p = ASN1_STRING_get0_data(v);
    std::uint64_t out = 0;
    if (len <= 8) {
        for (int i = 0; i < len; ++i) {
            // Widening before the shift is needed, since i reaches 7 and a shift by 56 does not
            // fit an int. Bytes 01 02 give 0x0201, as do 01 02 00; an empty value gives 0.
            out |= std::uint64_t{p[i]} << (8 * i);
        }
        return out;
    }
    TCNSImitMaker maker(dmmKey(), nullptr, nullptr);
    unsigned char mac[8];
    if (bxl::isFailure(maker.update(p, static_cast<unsigned>(len))) || bxl::isFailure(maker.get(mac))) {
        return kNoValue;
    }
    for (int i = 0; i < 8; ++i) {
        out |= std::uint64_t{mac[i]} << (8 * i);
    }
    return out;
}

void TCASN1OctetString::assignI64(std::uint64_t v)
{
    unsigned char le[8];
    for (int i = 0; i < 8; ++i) {
        // Low byte first, the order asI64() reads, so the number survives the round trip. The
        // length is 8 even for small numbers: 0x0201 is stored as 01 02 and six zero bytes.
        le[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    set(le, 8);
}

TCASN1Integer TCASN1OctetString::asSerialNumber() const
{
    const std::uint64_t v = asI64();
    // A value without a number becomes serial 0, so kNoValue itself never appears as a serial.
    if (v == kNoValue) {
        return TCASN1Integer(0L);
    }
    return TCASN1Integer(v);
}

bool TCASN1OctetString::fromHex(const TCString& s)
{
    if (!hexText(s.c_str())) {
        return false;
    }
    std::vector<unsigned char> bytes(s.length() / 2);
    const int want = static_cast<int>(bytes.size());
    const int got = want == 0 ? 0 : hex2bin(bytes.data(), want, s.c_str());
    // A short decode fails before set() runs, so the old value survives. An empty text skips the
    // decoder and stores an empty value.
    return got == want && set(bytes.data(), got);
}

TCString TCASN1OctetString::toHex(bool words) const
{
    TCString out;
    const int n = getLength();
    if (n <= 0) {
        return out;
    }
    if (words) {
        out.assignBufferEx(getData(), static_cast<unsigned>(n), biaDWord, "", false);
    } else {
        out.assignBuffer(getData(), static_cast<unsigned>(n));
    }
    return out;
}

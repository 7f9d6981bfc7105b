// INTEGER value: serial numbers and counters, and the 64-bit INTEGER helpers.
#include <pkicore/objects/asn1/TCASN1Integer.h>

#include <climits>
#include <cstring>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include <pkicore/objects/asn1/TCASN1OctetString.h>

#include "objects_impl.h"

namespace {

constexpr unsigned char kTagInteger = 0x02;

// The magnitude bytes of an INTEGER value without leading zero bytes (OpenSSL keeps the sign in
// the type, so the content is the magnitude).
const unsigned char* magnitude(const ASN1_STRING* v, unsigned* n)
{
    *n = 0;
    if (v == nullptr) {
        return nullptr;
    }
    const unsigned char* p = ASN1_STRING_get0_data(v);
    int len = ASN1_STRING_length(v);
    if (p == nullptr || len <= 0) {
        return p;
    }
    // A value of zero loses all its bytes here: n ends as 0 and p points past the content, so
    // callers test n before they read.
    while (len > 0 && *p == 0) {
        ++p;
        --len;
    }
    *n = static_cast<unsigned>(len);
    return p;
}

} // namespace

// The answer 0 is ambiguous: it stands for a real zero, a null pointer, another string type and
// content longer than eight bytes.
std::uint64_t ASN1_UINT64_get(const ASN1_INTEGER* a)
{
    if (a == nullptr) {
        return 0;
    }
    const int type = ASN1_STRING_type(a);
    const int len = ASN1_STRING_length(a);
    const unsigned char* p = ASN1_STRING_get0_data(a);
    if ((type != V_ASN1_INTEGER && type != V_ASN1_NEG_INTEGER) || len >= 9 || p == nullptr) {
        return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < len; ++i) {
        v = (v << 8) | p[i];
    }
    // A negative value comes back in two's complement: magnitude 5 gives 0xFFFFFFFFFFFFFFFB, which
    // reads as -5 when cast to a signed 64-bit type.
    return type == V_ASN1_NEG_INTEGER ? ~v + 1 : v;
}

bool ASN1_UINT64_set(ASN1_INTEGER* a, std::uint64_t v)
{
    if (a == nullptr) {
        return false;
    }
    unsigned char be[8];
    int n = 0;
    // Bytes go out from the top, skipping zeros until the first non-zero one: 0x0100 gives 01 00
    // with n = 2. Zero gives no bytes at all.
    for (int shift = 56; shift >= 0; shift -= 8) {
        const auto b = static_cast<unsigned char>(v >> shift);
        if (n > 0 || b != 0) {
            be[n++] = b;
        }
    }
    if (ASN1_STRING_set(a, be, n) != 1) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return false;
    }
    // ASN1_STRING_set leaves the type alone, so a value that was negative before would keep its
    // sign without this.
    a->type = V_ASN1_INTEGER;
    return true;
}

TCASN1Integer::TCASN1Integer()
{
    store(create());
}

TCASN1Integer::TCASN1Integer(const ASN1_STRING* v) : TCASN1String(v, true)
{
    // A null source still yields an object with an INTEGER in it, one without content, for which
    // empty() is true.
    if (v == nullptr) {
        store(create());
    }
}

TCASN1Integer::TCASN1Integer(const TCASN1Integer& other) : TCASN1String(other)
{
    if (value() == nullptr) {
        store(create());
    }
}

TCASN1Integer::TCASN1Integer(const void* p, unsigned n)
{
    setBnBuff(p, n);
}

TCASN1Integer::TCASN1Integer(long v) : TCASN1Integer()
{
    setLong(v);
}

TCASN1Integer::TCASN1Integer(std::uint64_t v)
{
    assignI64(v);
}

TCASN1Integer::TCASN1Integer(const TCASN1OctetString& os)
{
    setOctStr(os.value());
}

int TCASN1Integer::_do_i2d(unsigned char* out)
{
    const ASN1_STRING* v = value();
    unsigned char* p = out;
    const int n =
        v != nullptr ? i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER*>(v), out != nullptr ? &p : nullptr) : 0;
    return n > 0 ? n : 0;
}

unsigned char* TCASN1Integer::d2i(unsigned char* in, int len)
{
    // Dropped before the input is looked at, so after a failure the previous number is gone,
    // unlike in setString().
    free();
    if (in == nullptr || len <= 0) {
        return in;
    }
    const unsigned char* p = in;
    ASN1_INTEGER* v = d2i_ASN1_INTEGER(nullptr, &p, len);
    if (v == nullptr) {
        return in;
    }
    store(v);
    return in + (p - in);
}

int TCASN1Integer::derSize() const
{
    const ASN1_STRING* v = value();
    const int n = v != nullptr ? i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER*>(v), nullptr) : 0;
    return n > 0 ? n : 0;
}

ASN1_STRING* TCASN1Integer::create()
{
    return ASN1_INTEGER_new();
}

bool TCASN1Integer::setString(const char* s)
{
    if (s == nullptr) {
        return false;
    }
    // The text is not parsed as a number; its characters are the content octets. "12" is the bytes
    // 31 32, so the value becomes 0x3132, or 12594.
    const std::vector<unsigned char> der = kvo_objects::wrapContentOctets(kTagInteger, s, std::strlen(s));
    const unsigned char* p = der.data();
    ASN1_INTEGER* v = d2i_ASN1_INTEGER(nullptr, &p, static_cast<long>(der.size()));
    if (v == nullptr) {
        return false;
    }
    set(v, false);
    return true;
}

int TCASN1Integer::compare(const TCASN1String& other) const
{
    const ASN1_STRING* a = value();
    const ASN1_STRING* b = other.value();
    // A missing value sorts before a present one, and two missing values are equal.
    if (a == nullptr || b == nullptr) {
        return (a != nullptr ? 1 : 0) - (b != nullptr ? 1 : 0);
    }
    return ASN1_INTEGER_cmp(a, b);
}

bool TCASN1Integer::setLong(long v)
{
    ASN1_STRING* a = get(true);
    return a != nullptr && ASN1_INTEGER_set(a, v) == 1;
}

// No value gives 0. A result of -1 can be a real -1 or a number that does not fit.
long TCASN1Integer::getLong() const
{
    const ASN1_STRING* v = value();
    if (v == nullptr) {
        return 0;
    }
    // A value too long for a long is OpenSSL's -1; its error entry is not the caller's concern.
    ERR_set_mark();
    const long r = ASN1_INTEGER_get(v);
    // Only errors raised since the mark are removed; those already queued by earlier calls stay.
    ERR_pop_to_mark();
    return r;
}

std::uint64_t TCASN1Integer::asI64() const
{
    const ASN1_STRING* v = value();
    // kNoValue tells a missing value apart, but a number longer than eight bytes still comes out
    // as 0.
    return v == nullptr ? kNoValue : ASN1_UINT64_get(v);
}

bool TCASN1Integer::assignI64(std::uint64_t v)
{
    ASN1_STRING* a = get(true);
    return a != nullptr && ASN1_UINT64_set(a, v);
}

TCString TCASN1Integer::toHex() const
{
    const ASN1_STRING* v = value();
    if (v == nullptr || ASN1_STRING_length(v) <= 0) {
        return TCString();
    }
    TCString out(ASN1_STRING_type(v) == V_ASN1_NEG_INTEGER ? "-" : "");
    unsigned n = 0;
    const unsigned char* p = magnitude(v, &n);
    // Content made only of zero bytes has no magnitude left to print, so the digit is written
    // here.
    if (n == 0) {
        out += "0";
        return out;
    }
    TCString digits;
    digits.assignBuffer(p, n);
    out += digits;
    return out;
}

TCString TCASN1Integer::toDec() const
{
    const ASN1_STRING* v = value();
    if (v == nullptr || ASN1_STRING_length(v) <= 0) {
        return TCString("--");
    }
    const kvo_objects::BnPtr bn(ASN1_INTEGER_to_BN(v, nullptr));
    if (!bn) {
        return TCString("--");
    }
    char* dec = BN_bn2dec(bn.get());
    if (dec == nullptr) {
        return TCString("--");
    }
    TCString out(dec);
    // BN_bn2dec allocates the text with OpenSSL's allocator, so it must go back through
    // OPENSSL_free.
    OPENSSL_free(dec);
    return out;
}

bool TCASN1Integer::fromHex(const char* s)
{
    TCASN1OctetString os;
    // The digits are read as unsigned big-endian bytes, so the result is never negative. Text that
    // fails to parse leaves the present value untouched.
    return s != nullptr && os.fromHex(TCString(s)) && setOctStr(os.value());
}

// Counting through a BIGNUM puts no 64-bit limit on the value: FF becomes 01 00. If a step fails,
// the old number stays and the caller is not told.
TCASN1Integer& TCASN1Integer::operator++()
{
    ASN1_STRING* a = get(true);
    if (a == nullptr) {
        return *this;
    }
    const kvo_objects::BnPtr bn(ASN1_INTEGER_to_BN(a, nullptr));
    if (bn && BN_add_word(bn.get(), 1) == 1) {
        ASN1_INTEGER* next = BN_to_ASN1_INTEGER(bn.get(), nullptr);
        if (next != nullptr) {
            set(next, false);
        }
    }
    return *this;
}

TCASN1Integer TCASN1Integer::operator++(int)
{
    TCASN1Integer old(*this);
    ++*this;
    return old;
}

// Takes p as an unsigned big-endian number: the single byte FF is 255, not -1, and leading zero
// bytes do not survive. The length check is there because BN_bin2bn takes an int. On failure the
// old value remains.
bool TCASN1Integer::setBnBuff(const void* p, unsigned n)
{
    if ((p == nullptr && n != 0) || n > static_cast<unsigned>(INT_MAX)) {
        return false;
    }
    const kvo_objects::BnPtr bn(
        BN_bin2bn(static_cast<const unsigned char*>(p), static_cast<int>(n), nullptr));
    if (!bn) {
        return false;
    }
    ASN1_INTEGER* v = BN_to_ASN1_INTEGER(bn.get(), nullptr);
    if (v == nullptr) {
        return false;
    }
    set(v, false);
    return true;
}

// Gives the magnitude only; the sign is lost. Without len the caller must provide at least
// bnBufSize() bytes, as nothing here can check the room.
bool TCASN1Integer::getBnBuff(void* p, unsigned* len) const
{
    unsigned n = 0;
    const unsigned char* mag = magnitude(value(), &n);
    if (len == nullptr) {
        if (p == nullptr) {
            return false;
        }
        if (n != 0) {
            std::memcpy(p, mag, n);
        }
        return true;
    }
    // A short buffer fails but reports the size needed, so a null p with *len = 0 works as a size
    // query for a non-zero value.
    if (*len < n) {
        *len = n;
        return false;
    }
    if (p == nullptr) {
        return false;
    }
    // The magnitude sits at the front and the rest of the buffer is zero: 0x0102 in eight bytes
    // gives 01 02 and six zeros, with *len set to 2.
    std::memset(p, 0, *len);
    if (n != 0) {
        std::memcpy(p, mag, n);
    }
    *len = n;
    return true;
}

// The result is 0 both for a missing value and for the number zero.
unsigned TCASN1Integer::bnBufSize() const
{
    unsigned n = 0;
    magnitude(value(), &n);
    return n;
}

bool TCASN1Integer::empty() const
{
    const ASN1_STRING* v = value();
    // Zero held as one 00 byte is not empty; only a value without content is.
    return v == nullptr || ASN1_STRING_get0_data(v) == nullptr || ASN1_STRING_length(v) == 0;
}

bool TCASN1Integer::setOctStr(const ASN1_STRING* os)
{
    // A null source clears the number and counts as success.
    if (os == nullptr) {
        set(nullptr, true);
        return true;
    }
    const int n = ASN1_STRING_length(os);
    return setBnBuff(ASN1_STRING_get0_data(os), n > 0 ? static_cast<unsigned>(n) : 0);
}

// With os given, that string is filled and returned; with null a new one is made, which the caller
// must free. The sign is not carried over.
ASN1_STRING* TCASN1Integer::getOctStr(ASN1_STRING* os) const
{
    unsigned n = 0;
    const unsigned char* mag = magnitude(value(), &n);
    // The magnitude travels through a buffer of this size in the callers that store it.
    if (n > kMaxMagnitude) {
        return nullptr;
    }
    ASN1_STRING* out = os != nullptr ? os : ASN1_OCTET_STRING_new();
    if (out == nullptr) {
        return nullptr;
    }
    if (ASN1_OCTET_STRING_set(out, mag, static_cast<int>(n)) != 1) {
        // Only a string made here is freed; one passed in still belongs to the caller.
        if (os == nullptr) {
            ASN1_OCTET_STRING_free(out);
        }
        return nullptr;
    }
    return out;
}

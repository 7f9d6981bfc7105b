// Identifiers: 64-bit values, public-key hashes and MAC identifiers.
#include <pkicore/objects/TCIdentifier.h>

#include <cstring>
#include <vector>

#include <openssl/asn1.h>

#include <pkiapi/TCNSDstu4145.h>
#include <pkiapi/TCNSG3411Hash.h>
#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/ossl/dstu/dstu_helpers.h>
#include <platform/secure_zero.h>

namespace {

// Builds identifiers from raw bytes, 64-bit numbers, hashes and MACs, and keeps them in the inline
// buffer of TCStKey. Numbers are stored least significant byte first, and setInt64 and getIn64
// must agree on that. asG34310Hesh leaves 32 bytes and asImit leaves 8; when the computation
// fails, both return false with the previous value still in place.
constexpr int kMacKeySize = 32;
constexpr int kRandomSeedBytes = 1024;
constexpr int kHashSize = 32;
constexpr uint8_t kDerOctetString = 0x04;

// DER OCTET STRING header: tag, then the length in short or long form.
std::vector<uint8_t> derOctetString(const void* data, int n)
{
    std::vector<uint8_t> der;
    // Room for the tag, the first length byte and up to four length digits.
    der.reserve(static_cast<std::size_t>(n) + 6);
    der.push_back(kDerOctetString);
    const uint32_t len = static_cast<uint32_t>(n);
    if (len < 0x80) {
        der.push_back(static_cast<uint8_t>(len));
    } else {
        // Digits are collected lowest first and pushed in reverse, because DER wants the highest
        // first: a length of 300 (0x012C) is written as 82 01 2C.
        uint8_t digits[4];
        int count = 0;
        for (uint32_t v = len; v != 0; v >>= 8) {
            digits[count++] = static_cast<uint8_t>(v);
        }
        der.push_back(static_cast<uint8_t>(0x80 | count));
        while (count > 0) {
            der.push_back(digits[--count]);
        }
    }
    const auto* b = static_cast<const uint8_t*>(data);
    der.insert(der.end(), b, b + n);
    return der;
}

// A random MAC key drawn as key items draw theirs: the GOST 34.311 hash of fresh random bytes.
bool randomMacKey(uint8_t (&key)[kMacKeySize])
{
    uint8_t seed[kRandomSeedBytes];
    TCNSG3411Hash hash;
    const bool ok = Kvo_GenRandom(seed, sizeof seed) == 0 && hash.begin() == 0 &&
                    hash.update(seed, sizeof seed) == 0 && hash.getHash(key);
    // Wiped whether or not the hash succeeded, since the key can be computed from the seed.
    kvo::platform::secureZero(seed, sizeof seed);
    return ok;
}

} // namespace

TCIdentifier::TCIdentifier() = default;

TCIdentifier::TCIdentifier(const TCIdentifier& other) = default;

TCIdentifier& TCIdentifier::operator=(const TCIdentifier& other)
{
    TCStKey::operator=(other);
    return *this;
}

TCIdentifier::TCIdentifier(const __Kvo_CDSTUBigNum* num) : TCStKey(num) {}

TCIdentifier::TCIdentifier(uint64_t value)
{
    setInt64(value);
}

TCIdentifier::TCIdentifier(const void* data, int n) : TCStKey(data, n) {}

TCIdentifier::TCIdentifier(const TCASN1OctetString& s) : TCStKey(s.getData(), s.getLength()) {}

// A null string gives an empty identifier.
TCIdentifier::TCIdentifier(const ASN1_STRING* s)
    : TCStKey(s == nullptr ? nullptr : ASN1_STRING_get0_data(s), s == nullptr ? 0 : ASN1_STRING_length(s))
{
}

TCIdentifier::~TCIdentifier() = default;

TCASN1OctetString TCIdentifier::get() const
{
    return TCASN1OctetString(buffPtr(), getSize());
}

void TCIdentifier::set(const TCASN1OctetString& s)
{
    setData(s.getData(), s.getLength());
}

// The result is 8 bytes long whatever the value: 0x0102 is stored as 02 01 followed by six zero
// bytes.
void TCIdentifier::setInt64(uint64_t value)
{
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    setData(b, sizeof b);
}

// Bytes missing from a short identifier count as zero and those past the eighth are ignored, so a
// 32-byte hash yields its first 8 bytes.
uint64_t TCIdentifier::getIn64() const
{
    uint64_t v = 0;
    const int n = getSize() < 8 ? getSize() : 8;
    for (int i = 0; i < n; ++i) {
        v |= static_cast<uint64_t>(buffPtr()[i]) << (8 * i);
    }
    return v;
}

// Hashes the data wrapped as a DER OCTET STRING, so the result differs from a hash of the bare
// bytes. sblock goes to the hasher as given.
bool TCIdentifier::asG34310Hesh(const void* data, int n, const void* sblock)
{
    if (n < 0 || (data == nullptr && n != 0)) {
        return false;
    }
    std::vector<uint8_t> der;
    try {
        der = derOctetString(data, n);
    } catch (...) {
        return false;
    }
    TCNSDstu4145 hasher;
    uint8_t value[kHashSize];
    if (hasher.beginHash(sblock) != 0 || hasher.updateHash(der.data(), static_cast<int>(der.size())) != 0 ||
        hasher.getHash(value) != 0) {
        return false;
    }
    return setData(value, kHashSize) == 0;
}

// Without random, the MAC key is the first 32 bytes of the data itself, padded with zeros when
// shorter, so equal data gives equal identifiers. With random, the key is fresh on each call and
// then discarded, so the value cannot be computed again.
bool TCIdentifier::asImit(const void* data, int n, bool random)
{
    if (n < 0 || (data == nullptr && n != 0)) {
        return false;
    }
    uint8_t key[kMacKeySize] = {};
    if (random) {
        if (!randomMacKey(key)) {
            kvo::platform::secureZero(key, sizeof key);
            return false;
        }
    } else if (n > 0) {
        std::memcpy(key, data, static_cast<std::size_t>(n < kMacKeySize ? n : kMacKeySize));
    }
    TCNSImitMaker maker(key, nullptr, nullptr);
    uint8_t mac[8];
    const bool made = maker.update(data, static_cast<unsigned>(n)) == 0 && maker.get(mac) == 0;
    kvo::platform::secureZero(key, sizeof key);
    if (!made) {
        return false;
    }
    uint64_t v = 0;
    // Same byte order as setInt64, so the stored bytes equal the MAC bytes in their order.
    for (int i = 0; i < 8; ++i) {
        v |= static_cast<uint64_t>(mac[i]) << (8 * i);
    }
    setInt64(v);
    return true;
}

// Uses the key taken from the data, so the result is repeatable; 0 stands for failure.
extern "C" uint64_t imitID64(const void* data, int len)
{
    TCIdentifier id;
    return id.asImit(data, len, false) ? id.getIn64() : 0;
}

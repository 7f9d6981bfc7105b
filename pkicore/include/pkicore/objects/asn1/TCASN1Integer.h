// INTEGER value: serial numbers and counters, with their 64-bit, magnitude and text forms.
#pragma once

#include <cstdint>

#include <pkicore/objects/asn1/TCASN1String.h>

class TCASN1OctetString;

class PKICORE_API TCASN1Integer : public TCASN1String
{
public:
    /// The value of a 64-bit read without a value.
    static constexpr std::uint64_t kNoValue = ~0ull;
    /// Largest magnitude, in bytes, getOctStr takes.
    static constexpr unsigned kMaxMagnitude = 1024;

    /// The value 0.
    TCASN1Integer();
    /// A copy of v; an empty INTEGER when v is null.
    explicit TCASN1Integer(const ASN1_STRING* v);
    /// A copy of the other's value (a new empty INTEGER when it has none).
    TCASN1Integer(const TCASN1Integer& other);
    /// setBnBuff(p, n).
    TCASN1Integer(const void* p, unsigned n);
    explicit TCASN1Integer(long v);
    /// assignI64(v).
    explicit TCASN1Integer(std::uint64_t v);
    /// setOctStr of the string's bytes.
    explicit TCASN1Integer(const TCASN1OctetString& os);
    TCASN1Integer& operator=(const TCASN1Integer& other) = default;

    int _do_i2d(unsigned char* out) override;
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    ASN1_STRING* create() override;
    /// The bytes of s are the DER content octets of an INTEGER (two's complement, most
    /// significant first). False, the value kept, when they do not decode.
    bool setString(const char* s) override;
    int compare(const TCASN1String& other) const override;

    /// ASN1_INTEGER_set; false when memory cannot be had.
    bool setLong(long v);
    TCASN1Integer& operator=(long v)
    {
        setLong(v);
        return *this;
    }
    /// ASN1_INTEGER_get: the value, 0 without one, and -1 when it does not fit a long.
    long getLong() const;
    /// kNoValue without a value, else ASN1_UINT64_get (0 for an INTEGER longer than 8 bytes).
    std::uint64_t asI64() const;
    bool assignI64(std::uint64_t v);

    /// Empty for length 0; else "-" when negative, then "0" or the upper-case magnitude, two
    /// digits per byte ("0A", "0100", "-05").
    TCString toHex() const;
    /// "--" for length 0, else the decimal text.
    TCString toDec() const;
    /// The hexadecimal text as the unsigned big-endian magnitude; false (value kept) when it
    /// does not decode.
    bool fromHex(const char* s);

    /// Adds one.
    TCASN1Integer& operator++();
    /// Adds one; returns the old value.
    TCASN1Integer operator++(int);

    /// The n bytes as an unsigned big-endian magnitude; false (value kept) on failure.
    bool setBnBuff(const void* p, unsigned n);
    /// The magnitude big-endian into p. len null: bnBufSize() bytes. Else a short *len gets the
    /// needed size and false; otherwise the *len bytes are cleared, the magnitude written at the
    /// start, *len set to its size, true.
    bool getBnBuff(void* p, unsigned* len) const;
    /// Bytes of the magnitude.
    unsigned bnBufSize() const;
    /// No value, no data or length 0.
    bool empty() const;
    bool isZero() const { return empty() || getLong() == 0; }
    /// The magnitude's bytes as the value; null gives an empty value.
    bool setOctStr(const ASN1_STRING* os);
    /// The magnitude bytes into os (a new OCTET STRING, owned by the caller, when null); returns
    /// it, or null when the magnitude passes kMaxMagnitude bytes or memory cannot be had.
    ASN1_STRING* getOctStr(ASN1_STRING* os) const;
};

/// An INTEGER's content as an unsigned 64-bit number (a negative INTEGER in two's complement);
/// 0 for null, another type, no data or 9 bytes or more.
PKICORE_API std::uint64_t ASN1_UINT64_get(const ASN1_INTEGER* a);
/// The INTEGER becomes v (length 0 for 0); false, with OpenSSL's malloc-failure error pushed,
/// when memory cannot be had.
PKICORE_API bool ASN1_UINT64_set(ASN1_INTEGER* a, std::uint64_t v);

// BIT STRING value: flag words packed into a bit string, bit 0 being the first (most significant)
// bit of the first byte.
#pragma once

#include <cstdint>

#include <pkicore/objects/asn1/TCASN1String.h>

class PKICORE_API TCASN1BitString : public TCASN1String
{
public:
    /// An empty bit string.
    TCASN1BitString();
    /// A copy of v (no value when v is null).
    explicit TCASN1BitString(const ASN1_STRING* v);
    TCASN1BitString(const TCASN1BitString& other);
    /// setLong(v).
    explicit TCASN1BitString(unsigned long v);
    TCASN1BitString& operator=(const TCASN1BitString& other) = default;

    int _do_i2d(unsigned char* out) override;
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    ASN1_STRING* create() override;
    /// toHex().
    TCString getString() const override;
    /// The bytes of s up to its terminator are the DER content octets of a BIT STRING (first
    /// byte: the number of unused bits). False, the value unchanged, when they do not decode.
    bool setString(const char* s) override;

    /// Sets bit i to bit i of v for i below 8 x n (n at most 8; bits of a shorter string beyond
    /// 8 x n are kept).
    void setValue(std::uint64_t v, int n);
    void setLong(unsigned long v) { setValue(v, 4); }
    /// Bit i of the result is bit i of the string for i below 8 x min(count, byte length).
    std::uint64_t getValue(int count) const;
    unsigned long getLong() const { return static_cast<unsigned long>(getValue(4) & 0xFFFFFFFFu); }
    /// "--" for length 0, else getValue(8) in radix 16.
    TCString toHex() const;
};

/// Sets bit i of bs (i below count, at most 32) when it is in setMask | (old & ~clearMask), all
/// other bits cleared; returns count.
PKICORE_API int changeBSbits32(ASN1_BIT_STRING* bs, unsigned long setMask, unsigned long clearMask,
                               int count);

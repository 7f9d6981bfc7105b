// OCTET STRING value: the form of every key identifier and user identifier, with its 64-bit
// number and hexadecimal texts.
#pragma once

#include <cstdint>

#include <pkicore/objects/asn1/TCASN1String.h>

class TCASN1Integer;

class PKICORE_API TCASN1OctetString : public TCASN1String
{
public:
    /// The 64-bit number of a string that has no value.
    static constexpr std::uint64_t kNoValue = 0x00000000FFFFFFFFull;

    /// An empty OCTET STRING.
    TCASN1OctetString();
    /// A copy of v (no value when v is null); the flag has no effect.
    TCASN1OctetString(const ASN1_STRING* v, bool copy);
    /// The n bytes (stored only when n is positive; otherwise empty).
    TCASN1OctetString(const void* p, int n);
    TCASN1OctetString(const TCASN1OctetString& other);
    /// The magnitude bytes of the integer, most significant first.
    explicit TCASN1OctetString(const TCASN1Integer& i);
    TCASN1OctetString& operator=(const TCASN1OctetString& other) = default;

    int _do_i2d(unsigned char* out) override;
    unsigned char* d2i(unsigned char* in, int len) override;
    int derSize() const override;
    ASN1_STRING* create() override;
    /// "%02X" of every byte.
    TCString getString() const override;
    /// The hexadecimal text decoded into at most strlen(s) / 2 bytes, which become the value.
    bool setString(const char* s) override;
    int compare(const TCASN1String& other) const override;

    using TCASN1String::set;
    /// The n bytes become the value (made when there is none); false when memory cannot be had.
    bool set(const void* p, int n);
    const unsigned char* getData() const;
    int getLength() const;
    /// Copies min(max, length) bytes to out; returns that count.
    int getData(void* out, int max) const;
    operator ASN1_STRING*() const { return const_cast<ASN1_STRING*>(value()); }

    /// Up to 8 bytes: the bytes as a little-endian number. Longer: the 8-byte GOST 28147 MAC of
    /// the bytes under the built-in default key, read little-endian. kNoValue without a value or
    /// when the MAC fails.
    std::uint64_t asI64() const;
    /// The value becomes the 8 bytes of v, least significant first.
    void assignI64(std::uint64_t v);
    /// An INTEGER of asI64(); 0 when there is no value.
    TCASN1Integer asSerialNumber() const;
    /// Replaces the bytes with the decoding of the hexadecimal text (blanks skipped); true when
    /// exactly half the text length was decoded. The value changes only on success.
    bool fromHex(const TCString& s);
    /// Empty without bytes; else upper-case "%02X" of every byte, or with words the bytes as
    /// 32-bit little-endian items of eight digits each (a tail of under four bytes not shown).
    TCString toHex(bool words) const;
};

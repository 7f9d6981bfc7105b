// ASN.1 value classes: INTEGER, OCTET STRING and BIT STRING values, their 64-bit numbers, texts,
// content-octet forms and DER buffers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/err.h>

#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/keys/key_defaults.h>
#include <pkicore/objects/asn1/TCASN1BitString.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>

#include "objects_impl.h"

namespace {

std::vector<unsigned char> bytesOf(const ASN1_STRING* v)
{
    const unsigned char* p = ASN1_STRING_get0_data(v);
    return std::vector<unsigned char>(p, p + ASN1_STRING_length(v));
}

// An integer left without a value, as a failed decode leaves it.
TCASN1Integer integerWithoutValue()
{
    TCASN1Integer i;
    unsigned char junk[] = {0x04, 0x01, 0x00};
    i.d2i(junk, sizeof junk);
    return i;
}

} // namespace

TEST(Asn1Uint64, SetAndGet)
{
    ASN1_INTEGER* a = ASN1_INTEGER_new();
    ASSERT_TRUE(ASN1_UINT64_set(a, 0));
    EXPECT_EQ(ASN1_STRING_length(a), 0);
    EXPECT_EQ(ASN1_UINT64_get(a), 0u);
    ASSERT_TRUE(ASN1_UINT64_set(a, 0x0102030405060708ull));
    EXPECT_EQ(bytesOf(a), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ASN1_UINT64_get(a), 0x0102030405060708ull);
    ASSERT_TRUE(ASN1_UINT64_set(a, ~0ull));
    EXPECT_EQ(ASN1_UINT64_get(a), ~0ull);
    // A negative INTEGER reads as its two's complement.
    ASSERT_EQ(ASN1_INTEGER_set(a, -5), 1);
    EXPECT_EQ(ASN1_UINT64_get(a), 0xFFFFFFFFFFFFFFFBull);
    // Nine content bytes do not fit: 0, never the low 64 bits.
    const unsigned char nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(ASN1_STRING_set(a, nine, 9), 1);
    EXPECT_EQ(ASN1_UINT64_get(a), 0u);
    ASN1_INTEGER_free(a);

    ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(os, nine, 2);
    EXPECT_EQ(ASN1_UINT64_get(os), 0u);
    ASN1_OCTET_STRING_free(os);
    EXPECT_EQ(ASN1_UINT64_get(nullptr), 0u);
    EXPECT_FALSE(ASN1_UINT64_set(nullptr, 1));
}

TEST(Asn1Integer, TextsOfValues)
{
    const struct
    {
        const char* name;
        long value;
        const char* hex;
        const char* dec;
    } rows[] = {
        {"ten", 10, "0A", "10"},         {"256", 256, "0100", "256"},     {"zero", 0, "0", "0"},
        {"minus five", -5, "-05", "-5"}, {"high bit", 0x80, "80", "128"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const TCASN1Integer i(r.value);
        EXPECT_STREQ(i.toHex().c_str(), r.hex);
        EXPECT_STREQ(i.toDec().c_str(), r.dec);
        EXPECT_EQ(i.getLong(), r.value);
    }
    TCASN1Integer none = integerWithoutValue();
    EXPECT_TRUE(none.empty());
    EXPECT_STREQ(none.toHex().c_str(), "");
    EXPECT_STREQ(none.toDec().c_str(), "--");
    EXPECT_EQ(none.asI64(), ~0ull);
    EXPECT_TRUE(none.isZero());
}

TEST(Asn1Integer, ContentOctetTextKeepsTheValueWhenItDoesNotDecode)
{
    TCASN1Integer i(7L);
    ASSERT_TRUE(i.setString("\x01\x01"));
    EXPECT_EQ(i.getLong(), 257);
    ASSERT_TRUE(i.setString("\xFB"));
    EXPECT_EQ(i.getLong(), -5);
    // Empty content and a redundant leading byte are no DER INTEGER.
    for (const char* bad : {static_cast<const char*>(""), "\xFF\x80", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(i.setString(bad));
        EXPECT_EQ(i.getLong(), -5);
    }
}

TEST(Asn1Integer, MagnitudeBuffers)
{
    const unsigned char be[] = {0x00, 0x01, 0x00};
    TCASN1Integer i(be, sizeof be);
    EXPECT_EQ(i.getLong(), 256);
    EXPECT_EQ(i.bnBufSize(), 2u);

    unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    unsigned len = 1;
    EXPECT_FALSE(i.getBnBuff(out, &len));
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(out[0], 0xAA); // a short buffer is not written
    len = sizeof out;
    ASSERT_TRUE(i.getBnBuff(out, &len));
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), (std::vector<unsigned char>{1, 0, 0, 0}));

    EXPECT_TRUE(i.fromHex("0A0b0C"));
    EXPECT_EQ(i.getLong(), 0x0A0B0C);
    EXPECT_FALSE(i.fromHex("0G"));
    EXPECT_EQ(i.getLong(), 0x0A0B0C);

    // Incrementing carries into a new byte, and -1 becomes 0.
    TCASN1Integer c(0xFFL);
    const TCASN1Integer old = c++;
    EXPECT_EQ(old.getLong(), 0xFF);
    EXPECT_STREQ(c.toHex().c_str(), "0100");
    TCASN1Integer m(-1L);
    ++m;
    EXPECT_TRUE(m.isZero());
}

TEST(Asn1Integer, ValuesTooLongForTheAskedTypeFailClearly)
{
    // 80 bits: no 64-bit number and no long.
    ERR_clear_error();
    const unsigned char ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    TCASN1Integer i(ten, sizeof ten);
    EXPECT_EQ(i.asI64(), 0u);
    EXPECT_EQ(i.getLong(), -1);
    EXPECT_STREQ(i.toDec().c_str(), "4759477275222530853130");
    EXPECT_EQ(ERR_peek_error(), 0u); // the failed read leaves no stale error behind

    // A magnitude beyond the 1024-byte limit makes no OCTET STRING, and nothing is written.
    std::vector<unsigned char> big(TCASN1Integer::kMaxMagnitude + 1, 0x5A);
    TCASN1Integer huge(big.data(), static_cast<unsigned>(big.size()));
    EXPECT_EQ(huge.getOctStr(nullptr), nullptr);
    ASN1_OCTET_STRING* keep = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(keep, ten, 3);
    EXPECT_EQ(huge.getOctStr(keep), nullptr);
    EXPECT_EQ(ASN1_STRING_length(keep), 3);
    ASN1_OCTET_STRING_free(keep);
    std::vector<unsigned char> limit(TCASN1Integer::kMaxMagnitude, 0x5A);
    ASN1_STRING* ok = TCASN1Integer(limit.data(), static_cast<unsigned>(limit.size())).getOctStr(nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(bytesOf(ok), limit);
    ASN1_STRING_free(ok);
}

TEST(Asn1OctetString, SixtyFourBitNumbers)
{
    const unsigned char three[] = {1, 2, 3};
    const TCASN1OctetString os(three, 3);
    EXPECT_EQ(os.asI64(), 0x030201u);
    EXPECT_EQ(os.asSerialNumber().asI64(), 0x030201u);
    EXPECT_STREQ(os.asSerialNumber().toHex().c_str(), "030201");

    EXPECT_EQ(TCASN1OctetString().asI64(), 0u);
    TCASN1OctetString none(static_cast<const ASN1_STRING*>(nullptr), false);
    EXPECT_EQ(none.asI64(), TCASN1OctetString::kNoValue);
    EXPECT_TRUE(none.asSerialNumber().isZero());

    TCASN1OctetString n;
    n.assignI64(0x1122334455667788ull);
    EXPECT_STREQ(n.toHex(false).c_str(), "8877665544332211");
    EXPECT_EQ(n.asI64(), 0x1122334455667788ull);
}

TEST(Asn1OctetString, LongIdentifiersAreTheMacUnderTheDefaultKey)
{
    std::vector<unsigned char> id(20);
    for (std::size_t k = 0; k < id.size(); ++k) {
        id[k] = static_cast<unsigned char>(k * 7 + 1);
    }
    TCNSImitMaker maker(dmmKey(), nullptr, nullptr);
    unsigned char mac[8];
    ASSERT_EQ(maker.update(id.data(), static_cast<unsigned>(id.size())), 0u);
    ASSERT_EQ(maker.get(mac), 0u);
    std::uint64_t want = 0;
    for (int k = 7; k >= 0; --k) {
        want = (want << 8) | mac[k];
    }
    const TCASN1OctetString os(id.data(), static_cast<int>(id.size()));
    EXPECT_EQ(os.asI64(), want);
    id[19] ^= 1;
    EXPECT_NE(TCASN1OctetString(id.data(), static_cast<int>(id.size())).asI64(), want);
}

TEST(Asn1OctetString, HexadecimalTexts)
{
    const unsigned char five[] = {1, 2, 3, 4, 0xAB};
    const TCASN1OctetString os(five, 5);
    EXPECT_STREQ(os.toHex(false).c_str(), "01020304AB");
    EXPECT_STREQ(os.getString().c_str(), "01020304AB");
    EXPECT_STREQ(os.toHex(true).c_str(), "04030201"); // the one-byte tail is not shown
    EXPECT_STREQ(TCASN1OctetString().toHex(true).c_str(), "");

    const struct
    {
        const char* text;
        bool ok;
        std::vector<unsigned char> bytes;
    } rows[] = {
        {"0a0B", true, {0x0A, 0x0B}},
        {"", true, {}},
        {" 0102", true, {0x01, 0x02}},
        {"01 02 03", false, {}}, // the blanks count in the length: fewer bytes come out than asked
        {"0Z", false, {}},       // not hexadecimal: refused rather than read as zero digits
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        TCASN1OctetString t(five, 5);
        EXPECT_EQ(t.fromHex(r.text), r.ok);
        const std::vector<unsigned char> want = r.ok ? r.bytes : std::vector<unsigned char>(five, five + 5);
        EXPECT_EQ(bytesOf(t.value()), want);
    }

    TCASN1OctetString s;
    ASSERT_TRUE(s.setString("CAFE1"));
    EXPECT_EQ(bytesOf(s.value()), (std::vector<unsigned char>{0xCA, 0xFE}));
}

TEST(Asn1BitString, FlagWords)
{
    TCASN1BitString b;
    EXPECT_STREQ(b.toHex().c_str(), "--");
    b.setLong(0x80000001);
    const ASN1_STRING* v = b.value();
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(v, 0), 1);
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(v, 31), 1);
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(v, 1), 0);
    EXPECT_EQ(b.getLong(), 0x80000001ul);
    EXPECT_STREQ(b.toHex().c_str(), "80000001");
    // Asking for fewer bytes than the string has reads only those.
    EXPECT_EQ(b.getValue(1), 1u);

    // Bits 0 and 1 set; set bit 2, clear bit 0, three bits handled.
    TCASN1BitString c(3ul);
    EXPECT_EQ(changeBSbits32(c.get(false), 4, 1, 3), 3);
    EXPECT_EQ(c.getLong(), 6ul);
}

TEST(Asn1BitString, ContentOctetText)
{
    TCASN1BitString b(5ul);
    ASSERT_TRUE(b.setString("\x07\x80")); // one bit used: bit 0
    EXPECT_EQ(b.getLong(), 1ul);
    // More than seven unused bits is no BIT STRING: the value stays.
    EXPECT_FALSE(b.setString("\x09\x80"));
    EXPECT_FALSE(b.setString(""));
    EXPECT_EQ(b.getLong(), 1ul);
}

TEST(Asn1Values, DerBufferForms)
{
    TCASN1Integer i(256L);
    const unsigned char want[] = {0x02, 0x02, 0x01, 0x00};
    ASSERT_EQ(i.derSize(), 4);

    // A buffer that is large enough is written in place and handed back.
    unsigned char room[8] = {};
    unsigned size = sizeof room;
    EXPECT_EQ(i.i2d(size, room), room);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(room, want, 4), 0);

    // A short one is left alone: a new block is made for the caller.
    unsigned char small[2] = {0xEE, 0xEE};
    size = sizeof small;
    void* made = i.i2d(size, small);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, static_cast<void*>(small));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(made, want, 4), 0);
    EXPECT_EQ(small[0], 0xEE);
    OPENSSL_free(made);

    // Nothing to encode: null.
    TCASN1Integer none = integerWithoutValue();
    size = 0;
    EXPECT_EQ(none.i2d(size, nullptr), nullptr);

    // d2i reports the bytes it used, and nothing for truncated or foreign DER.
    unsigned char two[] = {0x02, 0x01, 0x05, 0x02, 0x01, 0x06};
    TCASN1Integer r;
    EXPECT_EQ(r.d2i(two, sizeof two), two + 3);
    EXPECT_EQ(r.getLong(), 5);
    EXPECT_EQ(r.d2i(two, 2), two);
    EXPECT_EQ(r.value(), nullptr);
    unsigned char octet[] = {0x04, 0x01, 0x05};
    EXPECT_EQ(r.d2i(octet, sizeof octet), octet);
}

TEST(Asn1Values, CopiesAndComparisons)
{
    const TCASN1Integer a(5L);
    TCASN1Integer b(a);
    EXPECT_NE(b.value(), a.value()); // deep copy
    EXPECT_TRUE(b == a.value());
    ++b;
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(TCASN1Integer(-3L) < b);

    TCASN1Integer none = integerWithoutValue();
    EXPECT_NE(none.compare(a), 0); // a missing value compares without reading through null
    EXPECT_EQ(integerWithoutValue().compare(none), 0);

    TCASN1OctetString x("ab", 2);
    TCASN1OctetString y("ab", 2);
    EXPECT_TRUE(x == y);
    y = TCASN1OctetString("ac", 2);
    EXPECT_TRUE(x < y);

    // Setting a value to itself keeps it.
    x.set(x.get(false), true);
    EXPECT_STREQ(x.toHex(false).c_str(), "6162");
}

// DSTU 4145 and key-agreement domain parameters: named curves, explicit curves in both byte orders
// against the provider's standard curves, the binary field forms, and the refusals.
#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvDSTU4145Params.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <algprov/csp_status.h>
#include <algprov/dstu4145.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

namespace {

using namespace tev::asn1;
using pfxtest::tlv;
using testsupport::Bytes;

// Table of standard curves, reached by climbing from the test data directory. The first test takes
// each curve's position in this file as its number.
const std::string kCurves = std::string(KVO_TEST_DATA) + "/../../../algprov/tables/dstu4145-curves.txt";

// Gives the whole DER element, tag and length included, so results can be joined as strings inside
// tlv().
std::string oidHex(const CTvDERObjectIdentifier& oid)
{
    return pfxtest::derHex(oid);
}

// Widening to 64 bits first keeps values from 2^31 upwards positive. DER adds a zero byte where
// the top bit is set, so 163 becomes 020200A3.
std::string intHex(std::uint32_t v)
{
    return pfxtest::derHex(CTvDERInteger(static_cast<std::int64_t>(v)));
}

// Turns a big-endian value from the curve table into the little-endian octet string of the same
// number.
std::string reversedHex(const Bytes& b)
{
    Bytes r(b.rbegin(), b.rend());
    return testsupport::toHex(r);
}

// Takes just the first length bytes of value, in the order the record holds them; the bytes after
// them are ignored.
Bytes numberOf(const __Kvo_CDSTUBigNum& n)
{
    return Bytes(n.value, n.value + n.length);
}

// The number without leading zero bytes (the provider pads some values to the field size).
Bytes trimmed(const __Kvo_CDSTUBigNum& n)
{
    // A number made up entirely of zero bytes comes out empty, because find_if then returns end().
    Bytes b = numberOf(n);
    b.erase(b.begin(), std::find_if(b.begin(), b.end(), [](std::uint8_t x) { return x != 0; }));
    return b;
}

// Reads a four-byte little-endian field of the record, so 01 01 00 00 gives 257. The top byte is
// cast before the shift because 0x80 or more shifted by 24 would not fit in an int.
std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// bigEndian tells how the octet strings of an explicit curve are ordered. The tests of named
// curves pass false, as their form has no such strings for the curve.
std::shared_ptr<CTvDSTU4145Params> readParams(const std::string& hex, bool bigEndian)
{
    const auto obj = pfxtest::readMemory(pfxtest::hexBytes(hex.c_str()));
    return CTvDSTU4145Params::getInstanceSPtr(obj.get(), bigEndian);
}

// Builds the field SEQUENCE from m and the table's text "k1" or "k1 k2 k3". With m = 167, "9"
// gives { 167, 9 }; with m = 163, "7 2 1" gives { 163, { 1, 2, 7 } }, the elements being written
// in the reverse of the text's order.
std::string fieldHex(std::uint32_t m, const std::string& poly)
{
    std::istringstream in(poly);
    // The zeros matter: once the text has run out, the extraction leaves its variable untouched,
    // so k2 == 0 marks a trinomial.
    std::uint32_t k1 = 0, k2 = 0, k3 = 0;
    in >> k1 >> k2 >> k3;
    const std::string p = k2 == 0 ? intHex(k1) : tlv(0x30, intHex(k3) + intHex(k2) + intHex(k1));
    return tlv(0x30, intHex(m) + p);
}

// Every standard curve written out explicitly, in big-endian and in little-endian octet strings,
// gives the standard curve's record: the field, a, b and n as the provider has them, and a base point
// that the provider expands to the standard one. Each form writes back exactly as it was read.
TEST(DstuParams, ExplicitStandardCurvesInBothByteOrders)
{
    const auto curves = testsupport::readVectors(kCurves);
    // Numbers 0 to 9. The loop index is later passed to fromNumber(), so the table must keep the
    // curves in number order.
    ASSERT_EQ(curves.size(), 10u);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const auto& c = curves[i];
        SCOPED_TRACE(c.group);
        const std::uint32_t m = static_cast<std::uint32_t>(std::stoul(c.text("m")));
        const Bytes b = c.bytes("B");
        const Bytes pc = c.bytes("Pc");
        // Every other curve carries the optional version [0] { 0 }.
        const std::string version = i % 2 == 0 ? tlv(0xA0, intHex(0)) : "";
        const std::string common = fieldHex(m, c.text("poly")) + intHex(std::stoul(c.text("A")));
        // An INTEGER whose first hex digit is 8 or more would read as negative, so a zero byte
        // goes in front. The comparison works on characters: letters sort after '8' in ASCII, so A
        // to F are caught too.
        const std::string n = tlv(0x02, c.text("n").substr(0, 1) >= "8" ? "00" + c.text("n") : c.text("n"));
        const std::string be = tlv(0x30, tlv(0x30, version + common + tlv(0x04, testsupport::toHex(b)) + n +
                                                       tlv(0x04, testsupport::toHex(pc))));
        // Only the octet strings for B and the base point are reversed. The number n is a DER
        // INTEGER, which is big-endian in both forms.
        const std::string le = tlv(
            0x30, tlv(0x30, version + common + tlv(0x04, reversedHex(b)) + n + tlv(0x04, reversedHex(pc))));

        const auto fromBe = readParams(be, true);
        const auto fromLe = readParams(le, false);
        EXPECT_EQ(pfxtest::derHex(*fromBe), be);
        EXPECT_EQ(pfxtest::derHex(*fromLe), le);
        // The reader brings both byte orders to one form, so the records agree although the octet
        // strings were mirrored.
        EXPECT_EQ(0, std::memcmp(&fromBe->getDomainParams(), &fromLe->getDomainParams(), 1052));
        // The byte order stays with the curve as its identifier, which is why the two objects are
        // unequal below even with identical records.
        EXPECT_TRUE(fromBe->curve()->getCurveId().equals(&id_dstu4145_be));
        EXPECT_TRUE(fromLe->curve()->getCurveId().equals(&id_dstu4145));
        EXPECT_FALSE(fromBe->equals(fromLe.get())) << "byte orders differ";

        const auto named = CTvDSTU4145NamedCurve::fromNumber(static_cast<std::uint32_t>(i));
        const __Kvo_CDSTUDomainParams& want = named->getDomainParams();
        const __Kvo_CDSTUDomainParams& got = fromLe->getDomainParams();
        // Starts at m and runs on through the four fields after it, five values of four bytes
        // each, so it relies on them lying next to each other in that order.
        EXPECT_EQ(0, std::memcmp(got.m, want.m, 20)) << "m, k1, k2, k3, a";
        EXPECT_EQ(le32(got.m), m);
        EXPECT_EQ(numberOf(got.b), numberOf(want.b));
        // Leading zeros are dropped on both sides: n read from DER keeps its sign byte, and the
        // provider may pad its own.
        EXPECT_EQ(trimmed(got.n), trimmed(want.n));
        // The compressed point is stored whole in x, and an empty y goes with it until the
        // provider expands it.
        EXPECT_EQ(numberOf(got.p.x), pc);
        EXPECT_EQ(got.p.y.length, 0);

        // The provider expands the compressed base point to the standard one.
        CSPHandle ctx = 0;
        ASSERT_EQ(DSTUCreateCtx(&ctx, nullptr), CSP_OK);
        // The parameters have to be set before they can be read back expanded, and both calls need
        // the context alive; the copy in expanded is compared after it is destroyed.
        ASSERT_EQ(DSTUSetParams(ctx, &got, 1), CSP_OK);
        __Kvo_CDSTUDomainParams expanded{};
        ASSERT_EQ(DSTUGetParams(ctx, &expanded, 0), CSP_OK);
        DSTUDestroyCtx(ctx);
        EXPECT_EQ(trimmed(expanded.p.x), trimmed(want.p.x));
        EXPECT_EQ(trimmed(expanded.p.y), trimmed(want.p.y));
    }
}

// Named curves take the provider's record, write back their identifier alone, and keep an explicit
// S-block; a NULL S-block is the default one and is left out when written.
TEST(DstuParams, NamedCurves)
{
    // appendArc() changes the object it is called on, so the arc is added to a copy and the shared
    // constant stays as it was.
    CTvDERObjectIdentifier curve6 = id_dstu4145_curves;
    curve6.appendArc(6);
    const auto p = readParams(tlv(0x30, oidHex(curve6)), false);
    const auto* named = dynamic_cast<const CTvDSTU4145NamedCurve*>(p->curve().get());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->number(), 6u);
    EXPECT_EQ(le32(p->getDomainParams().m), 257u);
    __Kvo_CDSTUDomainParams standard{};
    // The provider counts its standard curves from 1 and the identifiers count from 0, so arc 6 is
    // the provider's curve 7.
    ASSERT_EQ(DSTUGetStdCurve(7, &standard), CSP_OK);
    // Compares the whole structure, including bytes beyond each number's length, so standard
    // starts out zeroed.
    EXPECT_EQ(0, std::memcmp(&p->getDomainParams(), &standard, sizeof standard));
    EXPECT_TRUE(p->sblock().isDefault());
    EXPECT_EQ(pfxtest::derHex(*p), tlv(0x30, oidHex(curve6)));

    EXPECT_EQ(pfxtest::derHex(*readParams(tlv(0x30, oidHex(curve6) + "0500"), false)),
              tlv(0x30, oidHex(curve6)));

    std::string dke;
    // 64 bytes is the length an S-block must have. Multiplying by 37 and keeping the low byte
    // gives 64 different values (i = 7 gives 259, stored as 3), so a misplaced byte would show.
    for (int i = 0; i < 64; ++i) {
        dke += testsupport::toHex({static_cast<std::uint8_t>(i * 37)});
    }
    const std::string withDke = tlv(0x30, oidHex(curve6) + tlv(0x04, dke));
    const auto q = readParams(withDke, false);
    EXPECT_FALSE(q->sblock().isDefault());
    EXPECT_EQ(pfxtest::derHex(*q), withDke);
    EXPECT_FALSE(q->equals(p.get())) << "S-blocks differ";

    CTvDERObjectIdentifier dh3 = id_dstuDH_curves;
    dh3.appendArc(3);
    // Parsed here and not through readParams(), because the same object is read twice: accepted as
    // key-agreement parameters, then refused as signature parameters.
    const auto dhObj = pfxtest::readMemory(pfxtest::hexBytes(tlv(0x30, oidHex(dh3)).c_str()));
    const auto dh = CTvDSTUDHParams::getInstanceSPtr(dhObj.get());
    EXPECT_EQ(le32(dh->getDomainParams().m), 179u);
    EXPECT_EQ(pfxtest::derHex(*dh), tlv(0x30, oidHex(dh3)));
    // The key-agreement arc is not the signature arc.
    EXPECT_EQ(
        pfxtest::thrown<CASN1Exception>([&] { CTvDSTU4145Params::getInstanceSPtr(dhObj.get(), false); }),
        "E:TvDSTU4145NamedCurve: неизвестный идентификатор стандартной кривой: " + dh3.toText());
}

// The field forms: a pentanomial's elements are k3, k2, k1 in that order; a trinomial has k2 = k3 = 0.
TEST(DstuParams, BinaryFieldForms)
{
    const std::string penta = tlv(0x30, intHex(163) + tlv(0x30, intHex(1) + intHex(2) + intHex(7)));
    const auto obj = pfxtest::readMemory(pfxtest::hexBytes(penta.c_str()));
    const CTvBinaryField f = CTvBinaryField::getInstance(obj.get());
    EXPECT_EQ(f.m(), 163u);
    EXPECT_EQ(f.k1(), 7u);
    EXPECT_EQ(f.k2(), 2u);
    EXPECT_EQ(f.k3(), 1u);
    EXPECT_EQ(pfxtest::derHex(f), penta);

    const std::string tri = tlv(0x30, intHex(167) + intHex(9));
    const auto triObj = pfxtest::readMemory(pfxtest::hexBytes(tri.c_str()));
    const CTvBinaryField t = CTvBinaryField::getInstance(triObj.get());
    EXPECT_EQ(t.k1(), 9u);
    // The OR is zero only when both are zero.
    EXPECT_EQ(t.k2() | t.k3(), 0u);
    EXPECT_EQ(pfxtest::derHex(t), tri);
}

// Wraps a small explicit curve: m = 163, k1 = 9, a = 1, b = 0102, n = 255. head is placed before
// the field and is either empty or a version element; bp is a complete element, either NULL
// ("0500") or an octet string.
std::string explicitCurve(const std::string& head, const std::string& bp)
{
    return tlv(0x30, tlv(0x30, head + tlv(0x30, intHex(163) + intHex(9)) + intHex(1) + tlv(0x04, "0102") +
                                   tlv(0x02, "00FF") + bp));
}

// A curve without a base point writes NULL back; a clone drops the version it was read with.
TEST(DstuParams, BasePointAndVersionForms)
{
    const std::string noPoint = explicitCurve("", "0500");
    const auto p = readParams(noPoint, false);
    EXPECT_EQ(p->getDomainParams().p.x.length, 0);
    // Read as little-endian, the octets 01 02 are stored as 02 01; the key-agreement case at the
    // end of this test reads the same octets as 01 02.
    EXPECT_EQ(numberOf(p->getDomainParams().b), (Bytes{2, 1}));
    EXPECT_EQ(numberOf(p->getDomainParams().n), (Bytes{0, 0xFF})) << "n is kept with its leading zero";
    EXPECT_EQ(pfxtest::derHex(*p), noPoint);

    const std::string versioned = explicitCurve(tlv(0xA0, intHex(0)), tlv(0x04, "0A0B"));
    const auto v = readParams(versioned, true);
    EXPECT_EQ(pfxtest::derHex(*v), versioned);
    // clone() returns a raw pointer that the caller owns.
    const std::unique_ptr<CASN1Object> copy(v->curve()->clone());
    // The expected text is the curve's SEQUENCE alone, without the outer one of the parameters and
    // without the [0] element.
    EXPECT_EQ(pfxtest::derHex(*copy),
              tlv(0x30, tlv(0x30, intHex(163) + intHex(9)) + intHex(1) + tlv(0x04, "0102") +
                            tlv(0x02, "00FF") + tlv(0x04, "0A0B")));
    // Equality does not take the version into account, since the copy has none and the source was
    // read with one.
    EXPECT_TRUE(copy->equals(v->curve().get()));

    // Key-agreement parameters always read explicit curves as big-endian.
    const auto dhObj = pfxtest::readMemory(pfxtest::hexBytes(explicitCurve("", tlv(0x04, "0A0B")).c_str()));
    const auto dh = CTvDSTUDHParams::getInstanceSPtr(dhObj.get());
    EXPECT_EQ(numberOf(dh->getDomainParams().b), (Bytes{1, 2}));
    EXPECT_EQ(numberOf(dh->getDomainParams().p.x), (Bytes{0x0A, 0x0B}));
}

// Each row breaks one rule of the format, and the full error text is compared, so the order of the
// checks matters where an input is wrong in more than one way.
TEST(DstuParams, Refusals)
{
    // 10 is the first number past the last standard curve.
    CTvDERObjectIdentifier curve10 = id_dstu4145_curves;
    curve10.appendArc(10);
    CTvDERObjectIdentifier curve6x = id_dstu4145_curves;
    curve6x.appendArc(6);
    curve6x.appendArc(1);
    const std::string field = tlv(0x30, intHex(163) + intHex(9));
    // What follows the field: a, b, n and a NULL base point. Together with the field that makes
    // five elements, the fewest accepted without a version.
    const std::string rest = intHex(1) + tlv(0x04, "0102") + intHex(5) + "0500";
    // 512 hex digits are 256 bytes, one more than a number in the record can hold.
    const std::string long256(512, 'A');
    struct Row
    {
        const char* name;
        std::string hex;
        std::string error;
    };
    // Some rows also show which check comes first. "three elements" has an identifier that is
    // refused elsewhere, yet the size is reported; "dke of 63 bytes" has an identifier outside the
    // curve arc, yet the S-block length is reported. In "negative m", FF5D is -163. In "n of 256
    // bytes", the leading 7F keeps the INTEGER positive without an extra zero byte, so its length
    // is exactly 256.
    const Row rows[] = {
        {"not a sequence", "0500",
         "E:TvDSTU4145AlgorithmIdentifier: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"three elements", tlv(0x30, oidHex(curve6x) + "0500" + "0500"),
         "E:CTvDSTU4145Params: недопустимый размер SEQUENCE: 3"},
        {"curve number 10", tlv(0x30, oidHex(curve10)),
         "E:TvDSTU4145NamedCurve: недопустимый номер стандартной кривой: 10"},
        {"curve below a curve", tlv(0x30, oidHex(curve6x)),
         "E:TvDSTU4145NamedCurve: неизвестный идентификатор стандартной кривой: " + curve6x.toText()},
        {"four elements", tlv(0x30, tlv(0x30, field + intHex(1) + tlv(0x04, "01") + intHex(5))),
         "E:TvECBinary: размер SEQUENCE ожидается не меньше 5, обнаружено 4 элементов"},
        {"version and four",
         tlv(0x30, tlv(0x30, tlv(0xA0, intHex(0)) + field + intHex(1) + tlv(0x04, "01") + intHex(5))),
         "E:TvECBinary: размер SEQUENCE ожидается равным 6, обнаружено 5 элементов"},
        {"version 1", tlv(0x30, tlv(0x30, tlv(0xA0, intHex(1)) + field + rest)),
         "E:TvECBinary: поддерживается структура версии 0, обнаружена версия 1"},
        {"version tag 1", tlv(0x30, tlv(0x30, tlv(0xA1, intHex(0)) + field + rest)),
         "E:TvECBinary: недопустимый формат версии"},
        {"implicit version", tlv(0x30, tlv(0x30, tlv(0x80, "00") + field + rest)),
         "E:TvECBinary: недопустимый формат версии"},
        {"a is 2", tlv(0x30, tlv(0x30, field + intHex(2) + tlv(0x04, "0102") + intHex(5) + "0500")),
         "E:TvECBinary: недопустимое значение параметра 'A': 2"},
        {"field of three", tlv(0x30, tlv(0x30, tlv(0x30, intHex(163) + intHex(9) + intHex(1)) + rest)),
         "E:CTvBinaryField: SEQUENCE должна содержать 2 элемента."},
        {"pentanomial of two",
         tlv(0x30, tlv(0x30, tlv(0x30, intHex(163) + tlv(0x30, intHex(1) + intHex(2))) + rest)),
         "E:TvBinaryField: размер части 'pentanomial' должен равняться 3, обнаружено 2"},
        {"pentanomial with NULL",
         tlv(0x30, tlv(0x30, tlv(0x30, intHex(163) + tlv(0x30, intHex(1) + "0500" + intHex(7))) + rest)),
         "E:TvBinaryField: недопустимый формат 'pentanomial'."},
        {"field with NULL", tlv(0x30, tlv(0x30, tlv(0x30, intHex(163) + "0500") + rest)),
         "E:TvBinaryField: Недопустимый формат BinaryField. Должен присутствовать Trinomial или Pentanomial, "
         "но "
         "обнаружен: CTvDERNull"},
        {"field not a sequence", tlv(0x30, tlv(0x30, "0500" + intHex(1) + rest)),
         "E:TvBinaryField: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"negative m", tlv(0x30, tlv(0x30, tlv(0x30, tlv(0x02, "FF5D") + intHex(9)) + rest)),
         "E:TvBinaryField: недопустимое значение параметра поля."},
        // A record's numbers hold at most 255 bytes: longer values are refused, never cut or
        // written past the record.
        {"b of 256 bytes", tlv(0x30, tlv(0x30, field + intHex(1) + tlv(0x04, long256) + intHex(5) + "0500")),
         "E:TvECBinary: длина параметра 'B' (256) больше допустимой (255)."},
        {"n of 256 bytes",
         tlv(0x30,
             tlv(0x30, field + intHex(1) + tlv(0x04, "01") + tlv(0x02, "7F" + long256.substr(2)) + "0500")),
         "E:TvECBinary: длина параметра 'N' (256) больше допустимой (255)."},
        {"bp of 256 bytes",
         tlv(0x30, tlv(0x30, field + intHex(1) + tlv(0x04, "01") + intHex(5) + tlv(0x04, long256))),
         "E:TvECBinary: длина параметра 'BP' (256) больше допустимой (255)."},
        {"dke of 63 bytes", tlv(0x30, tlv(0x06, "2A") + tlv(0x04, std::string(126, '1'))),
         "E:CTvG28147Sblock: недопустимая длина S-блока - должна равняться 64."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Parsing stays outside the lambda, so an input that is not valid DER cannot pass for a
        // refusal by the parameters' reader.
        const auto obj = pfxtest::readMemory(pfxtest::hexBytes(r.hex.c_str()));
        EXPECT_EQ(
            pfxtest::thrown<CASN1Exception>([&] { CTvDSTU4145Params::getInstanceSPtr(obj.get(), false); }),
            r.error);
    }
    // 255 bytes still fit.
    const std::string b255(510, 'B');
    // The other side of the limit: 510 digits make 255 bytes, which are accepted and stored at
    // full length.
    EXPECT_EQ(readParams(tlv(0x30, tlv(0x30, field + intHex(1) + tlv(0x04, b255) + intHex(5) + "0500")), true)
                  ->getDomainParams()
                  .b.length,
              255);
    // The number is checked in fromNumber() itself, so a direct call is refused with the same text
    // as an identifier ending in 10.
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([] { CTvDSTU4145NamedCurve::fromNumber(10); }),
              "E:TvDSTU4145NamedCurve: недопустимый номер стандартной кривой: 10");
    // The key-agreement curves have their own range and their own error prefix; 12 is outside it.
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([] { CTvDSTUDHNamedCurve::fromNumber(12); }),
              "E:TvDSTUDHNamedCurve: недопустимый номер стандартной кривой: 12");
}

} // namespace

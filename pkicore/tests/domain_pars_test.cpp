// Domain parameters: the ten standard curves in both byte orders through the stream form, the
// provider record, DSTU 4145 key records, key objects and algorithm identifiers; explicit curves
// and their reversed fields; generated key pairs checked by the provider; key agreement; RSA sets;
// GOST 28147 key records; malformed streams and records.
#include <pkicore/keys/TCDSTUDomainPars.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <pkiapi/TCNSDstu4145.h>
#include <pkiapi/TCNSDstuDH.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/code_page.h>

#include "dstu_key_params_impl.h"
#include "dstu_ossl_impl.h"
#include "mem_stream.h"

namespace {

using KeysPtr = kvo::ossl::Ptr<DSTU_KEYS, DSTU_KEYS_free>;
using kvo::ossl::AlgorPtr;
using kvo::ossl::PkeyPtr;

// The library is initialised once, before the first test of the suite. Later tests compare with
// literal object numbers such as 1017, 1018 and 1019, so they rely on the objects having been
// registered here.
class DomainPars : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

// A failed write is recorded as a test failure but does not stop the caller, who then gets
// whatever bytes reached the sink.
std::vector<uint8_t> streamOf(TCBaseDomainPars& pars)
{
    MemStream s;
    EXPECT_EQ(0u, pars.write(&MemStream::write, &s));
    return s.bytes;
}

// Takes ownership of the set the reader makes; a refused stream gives null. The number of bytes
// consumed is stored in used whether or not the read succeeded.
std::unique_ptr<TCBaseDomainPars> readBack(const std::vector<uint8_t>& bytes, std::size_t* used = nullptr)
{
    MemStream s;
    s.bytes = bytes;
    std::unique_ptr<TCBaseDomainPars> p(readDomainPars(&MemStream::read, &s));
    if (used != nullptr) {
        *used = s.pos;
    }
    return p;
}

// One array shared by the tests. Each call of sampleSBlock fills it with the same values and
// returns the same address, so pointers from two calls may be compared or used as a range.
uint8_t testSBlock[128];

const uint8_t* sampleSBlock()
{
    for (int i = 0; i < 128; ++i) {
        // Row r of 16 entries holds (7j + r) mod 16, a permutation of 0..15; entry 17 (r = 1, j =
        // 1) is 8. The very first entry is 0, which inside a parameter record would read as no
        // S-block.
        testSBlock[i] = static_cast<uint8_t>((i * 7 + i / 16) & 0x0F);
    }
    return testSBlock;
}

// The standard record of curve c with its base point packed, as the system's records carry it.
__Kvo_CDSTUDomainParams packedStd(int c)
{
    // Works on a copy, since packing changes the record and the standard table is shared. Curves
    // count from 1 in the algorithm word and from 0 in the table, hence c - 1.
    __Kvo_CDSTUDomainParams p = *Kvo_getStdDomainParams(c - 1);
    EXPECT_EQ(0u, DSTU_PackBasePoint(&p, 1));
    return p;
}

// Curve fields of two records without the signature length.
void expectSameCurve(const __Kvo_CDSTUDomainParams& a, const __Kvo_CDSTUDomainParams& b)
{
    // The comparison is of raw memory up to sigBits, so the fields must match byte for byte, and a
    // new field placed before sigBits joins the comparison.
    EXPECT_EQ(0, std::memcmp(&a, &b, offsetof(__Kvo_CDSTUDomainParams, sigBits)));
}

// An explicit set holding the fields of standard curve c.
std::unique_ptr<TCDSTUDomainPars> explicitCurve(int c, bool le)
{
    auto pars = std::make_unique<TCDSTUDomainPars>();
    // The record starts zeroed so that its S-block entries are 0, the mark of a record without
    // one, before the curve fields are put in.
    __Kvo_CDSTUDomainParamsSB rec{};
    rec = packedStd(c);
    // 0x400 is the class of the curve sets and 0x10 marks the fields as explicit. Without 0x10 the
    // set would count as a named curve. The byte order is chosen after the fields are in.
    EXPECT_EQ(0u, pars->set(0x410, &rec));
    pars->setLittleEndianMode(le);
    return pars;
}

// Takes each of the ten curves through four carriers (stream, provider record, key record, key
// object), and each time a new set must come back as the same curve.
TEST_F(DomainPars, StandardCurvesRoundTripInBothByteOrders)
{
    for (int c = 1; c <= 10; ++c) {
        for (bool le : {false, true}) {
            SCOPED_TRACE(std::to_string(c) + (le ? " LE" : " BE"));
            TCDSTUDomainPars pars;
            // The byte order is set before the curve; setAlgID keeps that bit while it replaces
            // the curve number.
            pars.setLittleEndianMode(le);
            ASSERT_EQ(0u, pars.setAlgID(static_cast<uint16_t>(0x400 | c)));
            // A named set points into the shared standard table, so comparing addresses is enough
            // to tell that two sets are the same curve.
            ASSERT_EQ(Kvo_getStdDomainParams(c - 1), pars.stdCurve);

            // Stream: word only, and the set reads back as the same curve.
            const std::vector<uint8_t> bytes = streamOf(pars);
            ASSERT_EQ(2u, bytes.size());
            auto back = readBack(bytes);
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(pars.algWord(), back->algWord());
            // A set of another kind makes this reference cast throw, which fails the test instead
            // of comparing the wrong object.
            EXPECT_EQ(pars.stdCurve, dynamic_cast<TCDSTUDomainPars&>(*back).stdCurve);

            // Provider record: the standard curve, packed, with the curve word.
            __Kvo_CDSTUDomainParamsSB rec;
            ASSERT_EQ(0u, pars.getDSTUAPIParams(&rec));
            expectSameCurve(packedStd(c), rec.params);
            // The flags in the record carry class and curve number without the byte order, so a
            // little-endian set gives 0x401 for curve 1 just as a big-endian one does.
            EXPECT_EQ(static_cast<uint32_t>(0x400 | c), rec.getCurveFlags());
            TCDSTUDomainPars fromRec;
            // Passing 0 as the word leaves the choice of curve to the flags stored in the record.
            ASSERT_EQ(0u, fromRec.set(0, &rec));
            __Kvo_CDSTUDomainParamsSB again;
            ASSERT_EQ(0u, fromRec.getDSTUAPIParams(&again));
            expectSameCurve(rec.params, again.params);

            // DSTU 4145 key record, through its DER too.
            KeysPtr keys(DSTU_KEYS_new());
            ASSERT_EQ(0u, pars.DSTU_KEYS_assign_pars(keys.get()));
            // The byte order of a key record is told by its format number: 1017 for little-endian,
            // 1018 for big-endian.
            EXPECT_EQ(le ? 1017 : 1018, keys->format);
            unsigned char* der = nullptr;
            // With a null der the encoder allocates the buffer itself, so it has to be released
            // with OPENSSL_free.
            const int len = i2d_DSTU_KEYS(keys.get(), &der);
            ASSERT_GT(len, 0);
            // The decoder moves the pointer it is given. It gets a copy, and der still points at
            // the start of the buffer when it is freed.
            const unsigned char* p = der;
            KeysPtr decoded(d2i_DSTU_KEYS(nullptr, &p, len));
            OPENSSL_free(der);
            ASSERT_NE(nullptr, decoded);
            // The byte order is handed over apart from the DER form: the format is copied by hand
            // and the receiving set is put in the same mode before it reads the record.
            decoded->format = keys->format;
            TCDSTUDomainPars fromKeys;
            fromKeys.setLittleEndianMode(le);
            ASSERT_EQ(0u, fromKeys.fromDSTU_KEYS(decoded.get()));
            EXPECT_EQ(0x400 | c, fromKeys.algFlags());

            // Key object.
            PkeyPtr pkey(EVP_PKEY_new());
            // Null for both keys makes a key object that holds parameters alone.
            ASSERT_EQ(0u, pars.initEVP_PKEY(pkey.get(), nullptr, nullptr));
            TCDSTUDomainPars fromKey;
            ASSERT_EQ(0u, fromKey.fromEVP_PKEY(pkey.get()));
            // The whole word is compared, byte order included, although fromKey was given no mode:
            // it has to come from the key object.
            EXPECT_EQ(pars.algWord(), fromKey.algWord());
        }
    }
}

// Explicit sets write out their fields, so here the values are compared, not table addresses. The
// record taken from a set must equal the standard one in both byte orders; only the key record
// holds reversed bytes.
TEST_F(DomainPars, ExplicitCurvesKeepTheirFieldsInBothByteOrders)
{
    for (int c : {1, 4, 7, 10}) {
        for (bool le : {false, true}) {
            SCOPED_TRACE(std::to_string(c) + (le ? " LE" : " BE"));
            auto pars = explicitCurve(c, le);
            ASSERT_FALSE(pars->isNamedCurve());
            __Kvo_CDSTUDomainParamsSB rec;
            ASSERT_EQ(0u, pars->get(&rec, true));
            expectSameCurve(packedStd(c), rec.params);

            // Stream.
            auto back = readBack(streamOf(*pars));
            ASSERT_NE(nullptr, back);
            // The reference is to the set that back owns, so back has to outlive it.
            auto& d = dynamic_cast<TCDSTUDomainPars&>(*back);
            __Kvo_CDSTUDomainParamsSB rec2;
            ASSERT_EQ(0u, d.get(&rec2, true));
            expectSameCurve(rec.params, rec2.params);

            // Record made by getDSTUAPIParams is taken whole again.
            __Kvo_CDSTUDomainParamsSB api;
            ASSERT_EQ(0u, pars->getDSTUAPIParams(&api));
            TCDSTUDomainPars fromApi;
            ASSERT_EQ(0u, fromApi.set(0, &api));
            ASSERT_EQ(0u, fromApi.get(&rec2, true));
            expectSameCurve(rec.params, rec2.params);

            // Algorithm identifier: B and the base point travel reversed in little-endian keys.
            KeysPtr keys(DSTU_KEYS_new());
            ASSERT_EQ(0u, pars->DSTU_KEYS_assign_pars(keys.get()));
            // Type 0 is the choice that holds explicit field parameters; reading ecBinary from a
            // record with a named curve would take the wrong member of the union.
            ASSERT_EQ(0, keys->params->type);
            const ASN1_OCTET_STRING* b = keys->params->value.ecBinary->B;
            const uint8_t* stdB = rec.params.b.value;
            const int bl = rec.params.b.length;
            ASSERT_EQ(bl, ASN1_STRING_length(b));
            // If B were 01 02 03, a little-endian key would hold 03 02 01, so its first byte is
            // the last one of the standard value. The remaining bytes are covered by the
            // comparison after the identifier is read back.
            EXPECT_EQ(le ? stdB[bl - 1] : stdB[0], ASN1_STRING_get0_data(b)[0]);
            AlgorPtr algor(dstu_alg_encode(keys.get()));
            ASSERT_NE(nullptr, algor);
            TCDSTUDomainPars fromAlgor;
            ASSERT_EQ(0u, fromAlgor.fromX509_ALGOR(algor.get()));
            // No mode was set on fromAlgor, so the byte order is learned from the identifier
            // alone, and the reversed fields are turned back before get returns them.
            EXPECT_EQ(le, fromAlgor.isLittleEndianPars());
            ASSERT_EQ(0u, fromAlgor.get(&rec2, true));
            expectSameCurve(rec.params, rec2.params);
        }
    }
}

TEST_F(DomainPars, ExplicitSetWithSBlockStreamsInItsDocumentedOrder)
{
    auto pars = explicitCurve(1, false);
    pars->setSBlock(sampleSBlock());
    // Bits 0x60 go off and the base point is emptied, so that the word is exactly 0x1000 (S-block)
    // + 0x400 (class) + 0x10 (explicit) and no base point follows n in the stream.
    pars->setFlags(0x60, false);
    pars->basePoint.clear();
    ASSERT_EQ(0x1410, pars->algWord());
    const std::vector<uint8_t> bytes = streamOf(*pars);
    ASSERT_GE(bytes.size(), 2u);
    // The word is written low byte first: 0x1410 becomes 10 14.
    EXPECT_EQ(0x10, bytes[0]);
    EXPECT_EQ(0x14, bytes[1]);
    std::size_t used = 0;
    auto back = readBack(bytes, &used);
    ASSERT_NE(nullptr, back);
    // The reader must consume the stream to its last byte; stopping early would leave a following
    // item of a container misread.
    EXPECT_EQ(bytes.size(), used);
    auto& d = dynamic_cast<TCDSTUDomainPars&>(*back);
    EXPECT_EQ(163, d.m);
    EXPECT_EQ(pars->k1, d.k1);
    EXPECT_TRUE(d.b == pars->b);
    EXPECT_TRUE(d.n == pars->n);
    ASSERT_NE(nullptr, d.getSblock());
    EXPECT_EQ(0, std::memcmp(sampleSBlock(), d.getSblock(), 128));
    // Writing the set that was read gives the same bytes again, which covers fields not compared
    // one by one above.
    EXPECT_EQ(bytes, streamOf(d));
    // The five 16-bit values follow the S-block item: m is 163 little-endian.
    const std::size_t fields = bytes.size() - 10 - (1 + pars->b.getSize()) - (1 + pars->n.getSize());
    // The offset is counted from the end: n and b with one length byte each, and before them the
    // 10 bytes of the five values. With 21 bytes in both b and n that is 10 + 22 + 22 = 54 bytes
    // from the end.
    EXPECT_EQ(163, bytes[fields] | (bytes[fields + 1] << 8));
}

TEST_F(DomainPars, WordBitsAndSizes)
{
    TCDSTUDomainPars pars;
    // Bit 0x10 in a word of class 0x400 marks explicit fields. setAlgID then replaces class and
    // curve and drops that bit but keeps 0x2000: 0x2410 turns into 0x2401.
    pars.setAlgWord(0x2410);
    EXPECT_FALSE(pars.isNamedCurve());
    EXPECT_EQ(0u, pars.setAlgID(0x401));
    EXPECT_EQ(0x2401, pars.algWord());
    EXPECT_TRUE(pars.isNamedCurve());
    // A set is explicit when class 0x400 and bit 0x10 come together. Either one alone still counts
    // as named, even with curve number 0.
    pars.setAlgWord(0x0400);
    EXPECT_TRUE(pars.isNamedCurve());
    pars.setAlgWord(0x0010);
    EXPECT_TRUE(pars.isNamedCurve());

    auto explicit163 = explicitCurve(1, false);
    // 163 bits round up to 21 bytes, or 168 bits, and a signature has two such halves: 336. The
    // same size must come out when n is empty and the field degree is what remains.
    EXPECT_EQ(336, explicit163->getDSSize());
    explicit163->m = 163;
    explicit163->n.clear();
    EXPECT_EQ(336, explicit163->getDSSize());

    // A set that keeps its own base point is still its standard curve.
    TCDSTUDomainPars own;
    // 0x421 is curve 1 with bit 0x20 for a base point of its own.
    ASSERT_EQ(0u, own.setAlgID(0x421));
    EXPECT_EQ(Kvo_getStdDomainParams(0), own.stdCurve);
    EXPECT_NE(0, own.getDSSize());

    // New sets from createDomainPars start empty.
    for (unsigned kind : {0x180u, 0x400u, 0x800u}) {
        // The argument picks the kind of set but is not stored as its word. A caller has to give
        // the new set a word before writing it, since the writer refuses word 0.
        std::unique_ptr<TCBaseDomainPars> p(createDomainPars(kind));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0, p->algWord());
    }
    // Classes that have no kind of set give null, so callers must test the result.
    EXPECT_EQ(nullptr, createDomainPars(0x100));
    EXPECT_EQ(nullptr, createDomainPars(0x200));
    // The base set has no curve to put in a provider record and answers with a status before it
    // touches the null output.
    EXPECT_EQ(0xC080000Fu, TCBaseDomainPars().getDSTUAPIParams(nullptr));
    EXPECT_STREQ(Kvo_OBJ_nid2ln(1019), Kvo_GetAlgIDDescription(0x401));
}

// Only curve numbers 1..10 name a standard curve. 11..15 once gave the names of the objects that
// follow the curves in the numbering ("Печать", "ИНН"); whatever other bits the word carries (key
// agreement, byte order, own S-block), such a word names no algorithm.
TEST_F(DomainPars, AlgorithmDescriptionsNameOnlyStandardCurves)
{
    // The expected name further down is a non-ASCII literal compared byte for byte, so the outcome
    // depends on the code page the literals were compiled in.
    KVO_NEEDS_CP1251_LITERALS();
    for (unsigned curve = 1; curve <= 10; ++curve) {
        for (const unsigned bits : {0x400u, 0x480u, 0x2400u, 0x1400u}) {
            SCOPED_TRACE(testing::Message() << "word " << std::hex << (bits | curve));
            // The curve number alone selects the name: with curve 3, the words 0x403, 0x483,
            // 0x2403 and 0x1403 share the object KVO_NID_algprovbe + 3.
            EXPECT_STREQ(Kvo_OBJ_nid2ln(static_cast<int>(KVO_NID_algprovbe + curve)),
                         Kvo_GetAlgIDDescription(bits | curve));
        }
    }
    // Curve number 0 names the algorithm itself, and here the byte order does matter: 0x2400 gives
    // a different object from 0x400.
    EXPECT_STREQ(Kvo_OBJ_nid2ln(KVO_NID_algprovbe), Kvo_GetAlgIDDescription(0x400));
    EXPECT_STREQ(Kvo_OBJ_nid2ln(KVO_NID_DSTUkeyFormat_PB), Kvo_GetAlgIDDescription(0x2400));
    for (unsigned curve = 11; curve <= 15; ++curve) {
        // The extra 0 gives words without a class, such as 0x00B, which must be unknown as well.
        for (const unsigned bits : {0x400u, 0x480u, 0x2400u, 0x1400u, 0u}) {
            SCOPED_TRACE(testing::Message() << "word " << std::hex << (bits | curve));
            EXPECT_STREQ("Неизвестный алгоритм", Kvo_GetAlgIDDescription(bits | curve));
        }
    }
}

// The S-block a caller hands over: null once ended the process while packing; now it empties the
// S-block (and the set no longer says it carries one, so its stream holds none). Entries above 15
// once were packed into another S-block; they are refused with the set unchanged, also when they
// come inside a parameter record.
TEST_F(DomainPars, CallersSblockIsCheckedAndNullEmptiesIt)
{
    const uint8_t* good = sampleSBlock();
    uint8_t bad[128];
    // The damage goes into a copy, because good points at the shared array and is compared again
    // below.
    std::memcpy(bad, good, sizeof bad);
    bad[0] = 0x13; // a record carries an S-block when its first entry is not 0

    TCBaseDomainPars empty;
    EXPECT_EQ(0u, empty.setSBlock(nullptr));
    EXPECT_EQ(nullptr, empty.getSblock());

    TCDSTUDomainPars pars;
    ASSERT_EQ(0u, pars.setAlgID(0x401));
    ASSERT_EQ(0u, pars.setSBlock(good));
    EXPECT_TRUE(pars.checkFlags(KVO_ALG_SBLOCK));
    // The valid S-block set just before must survive the refused one, so the check has to come
    // before the old contents are dropped.
    EXPECT_EQ(0xC0800005u, pars.setSBlock(bad));
    ASSERT_NE(nullptr, pars.getSblock());
    EXPECT_EQ(0, std::memcmp(good, pars.getSblock(), 128));

    EXPECT_EQ(0u, pars.setSBlock(nullptr));
    EXPECT_EQ(nullptr, pars.getSblock());
    // The flag has to go together with the contents. A word that still announced an S-block would
    // give a stream the reader refuses, as the malformed streams below show.
    EXPECT_FALSE(pars.checkFlags(KVO_ALG_SBLOCK));
    const std::vector<uint8_t> stream = streamOf(pars);
    std::unique_ptr<TCBaseDomainPars> back = readBack(stream);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(nullptr, back->getSblock());
    EXPECT_EQ(pars.algWord(), back->algWord());

    __Kvo_CDSTUDomainParamsSB rec{};
    rec = packedStd(1);
    // The curve fields in the record are valid and the S-block is the one fault, so the refusal
    // can't come from the curve. The set must then hold neither: its word stays 0.
    std::memcpy(rec.sblock, bad, sizeof rec.sblock);
    TCDSTUDomainPars fromRecord;
    EXPECT_EQ(0xC0800005u, fromRecord.set(0x401, &rec));
    EXPECT_EQ(nullptr, fromRecord.getSblock());
    EXPECT_EQ(0, fromRecord.algWord());
}

TEST_F(DomainPars, MalformedStreamsGiveNoSet)
{
    // An explicit set without an S-block: 2 bytes of word, 10 bytes for the five values, then b
    // and n, each after a length byte. The cut rows below are measured on this layout.
    const auto explicitBytes = streamOf(*explicitCurve(2, false));
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Words are given low byte first, so 0B 04 is 0x040B, curve 11, and 01 14 is 0x1401 with its
    // S-block absent. The RSA row has one of the two length bytes. A cut at 7 ends inside the
    // 16-bit values; a cut at 14 leaves the length of b and one byte of it.
    const Row rows[] = {
        {"empty", {}},
        {"one byte of the word", {0x01}},
        {"class 0", {0x01, 0x00}},
        {"class 0x300", {0x01, 0x03}},
        {"class 0xF00", {0x00, 0x0F}},
        {"curve 11", {0x0B, 0x04}},
        {"curve 0 named", {0x00, 0x04}},
        {"S-block announced, none there", {0x01, 0x14}},
        {"RSA without its length", {0x01, 0x08, 0x00}},
        {"explicit cut in its fields", {explicitBytes.begin(), explicitBytes.begin() + 7}},
        {"explicit cut in b", {explicitBytes.begin(), explicitBytes.begin() + 14}},
        {"explicit cut in n", {explicitBytes.begin(), explicitBytes.end() - 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The reader must give null, not a partly filled set, whatever point the stream ends at.
        EXPECT_EQ(nullptr, readBack(row.bytes));
    }
}

TEST_F(DomainPars, GostClassSetsComeBackAsTheBaseSet)
{
    TCBaseDomainPars pars;
    pars.setAlgWord(0x180);
    pars.setSBlock(sampleSBlock());
    const auto bytes = streamOf(pars);
    auto back = readBack(bytes);
    ASSERT_NE(nullptr, back);
    // Applied to a reference, typeid gives the type of the object itself. The match must be exact;
    // a cast to the base would accept a derived set too.
    const auto& read = *back;
    EXPECT_EQ(typeid(TCBaseDomainPars), typeid(read));
    // Setting the S-block added 0x1000 to the word 0x180, and the reader keeps that bit.
    EXPECT_EQ(0x1180, back->algWord());
    EXPECT_EQ(bytes, streamOf(*back));
    EXPECT_FALSE(back->asymmetrical());
}

TEST_F(DomainPars, WritersRefuseItemsTheFormCannotCarry)
{
    auto pars = explicitCurve(1, false);
    // Items are written after a single length byte, which can say 255 at most, so 256 is the first
    // size that does not fit.
    std::vector<uint8_t> big(256, 0x5A);
    pars->b.setData(big.data(), 256);
    MemStream s;
    EXPECT_EQ(0xC0800003u, pars->write(&MemStream::write, &s));
    // The refusal comes before the first byte goes out, so a sink is not left with the beginning
    // of a set.
    EXPECT_TRUE(s.bytes.empty());
    // A short sink fails with the write code too.
    auto ok = explicitCurve(1, false);
    MemStream shortSink;
    // Here the set itself is valid and the failure comes from the sink, which has room for fewer
    // bytes than the set needs.
    shortSink.limit = 5;
    EXPECT_EQ(0xC0800003u, ok->write(&MemStream::write, &shortSink));
}

// The reader makes a set from the class of its word alone: a set whose word names no class, or
// another kind of set, is refused by the writer instead of being written and then refused (or
// read as the wrong kind) when the container is opened again.
TEST_F(DomainPars, WritersRefuseWordsTheReaderCannotReadBack)
{
    struct Row
    {
        const char* name;
        std::unique_ptr<TCBaseDomainPars> pars;
        uint16_t word;
    };
    // A word of 0 in a row leaves the set as it was made. The others pair a set with a foreign
    // class: a curve set with 0x801 would be read back as an RSA set, an RSA set with 0x180 as the
    // base set.
    Row rows[] = {
        {"new GOST set", std::unique_ptr<TCBaseDomainPars>(createDomainPars(0x180)), 0},
        {"new RSA set", std::unique_ptr<TCBaseDomainPars>(createDomainPars(0x800)), 0},
        {"empty curve set", std::make_unique<TCDSTUDomainPars>(), 0},
        {"base set of the curve class", std::make_unique<TCBaseDomainPars>(), 0x401},
        {"curve set of the RSA class", std::make_unique<TCDSTUDomainPars>(), 0x801},
        {"RSA set of the GOST class", std::make_unique<TCRSAPars>(), 0x180},
        {"class 0x300", std::make_unique<TCBaseDomainPars>(), 0x380},
    };
    // The rows own their sets and the loop changes the words, so they are taken by non-const
    // reference.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(nullptr, row.pars);
        if (row.word != 0) {
            row.pars->setAlgWord(row.word);
        }
        MemStream s;
        EXPECT_EQ(0xC0800003u, row.pars->write(&MemStream::write, &s));
        EXPECT_TRUE(s.bytes.empty());
    }
}

TEST_F(DomainPars, HostileKeyRecordsAreRefused)
{
    struct Row
    {
        const char* name;
        void (*damage)(DSTU_KEYS*);
        KvoStatus expected;
    };
    // Each row spoils one thing in a record that was valid. 70000 does not fit in 16 bits and
    // would be cut to 4464, a plausible degree, so the range must be checked before narrowing. The
    // setters copy the bytes they are given, so the local vectors may go out of scope.
    const Row rows[] = {
        {"field degree 0", [](DSTU_KEYS* k) { k->params->value.ecBinary->binaryFiled->m = 0; }, 0xC080000Du},
        {"degree past 16 bits", [](DSTU_KEYS* k) { k->params->value.ecBinary->binaryFiled->m = 70000; },
         0xC080000Du},
        {"trinomial at the degree",
         [](DSTU_KEYS* k) {
             auto* bf = k->params->value.ecBinary->binaryFiled;
             // The middle term of a trinomial must lie below the degree of the field; equal to it
             // is the nearest wrong value.
             bf->bfPars->value.trinomial = bf->m;
         },
         0xC080000Du},
        {"B of 300 bytes",
         [](DSTU_KEYS* k) {
             std::vector<uint8_t> big(300, 1);
             ASN1_OCTET_STRING_set(k->params->value.ecBinary->B, big.data(), 300);
         },
         0xC080000Du},
        {"order of 2049 bits",
         [](DSTU_KEYS* k) {
             std::vector<uint8_t> big(257, 0xFF);
             // 257 bytes is one more than 2048 bits take up.
             ASN1_STRING_set(k->params->value.ecBinary->N, big.data(), 257);
         },
         0xC080000Du},
        {"S-block of 10 bytes", [](DSTU_KEYS* k) { DSTU_KEYS_setSBlock(k, "0123456789", 10); }, 0xC080000Du},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Curve 2 has a trinomial field.
        auto pars = explicitCurve(2, false);
        KeysPtr keys(DSTU_KEYS_new());
        ASSERT_EQ(0u, pars->DSTU_KEYS_assign_pars(keys.get()));
        row.damage(keys.get());
        TCDSTUDomainPars out;
        EXPECT_EQ(row.expected, out.fromDSTU_KEYS(keys.get()));
        // A refused record must leave the set as new, not with the degree already taken over.
        EXPECT_EQ(0, out.m);
    }
    // A named curve outside the standard ones.
    KeysPtr keys(DSTU_KEYS_new());
    TCDSTUDomainPars named;
    ASSERT_EQ(0u, named.setAlgID(0x401));
    ASSERT_EQ(0u, named.DSTU_KEYS_assign_pars(keys.get()));
    // The record owns its curve object, so the old one is freed before it is replaced, and the new
    // one is a duplicate that the record can free in its turn.
    ASN1_OBJECT_free(keys->params->value.namedCurve);
    keys->params->value.namedCurve = OBJ_dup(Kvo_OBJ_nid2obj(KVO_NID_dstu34311));
    TCDSTUDomainPars out;
    EXPECT_EQ(0xC0800004u, out.fromDSTU_KEYS(keys.get()));
    EXPECT_EQ(0xC080000Du, out.fromX509_ALGOR(nullptr));
    // A key object of another kind gets its own status, different from that of a damaged record.
    PkeyPtr rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", 1024));
    EXPECT_EQ(0xC0800017u, out.fromEVP_PKEY(rsa.get()));
}

// A set whose word names a curve by number but no standard curve (curve 0 without the explicit
// fields, or 11..15) gives no key record: the object the number would give is the algorithm itself or
// an unrelated attribute, written as the curve it would not read back. A record that already holds
// parameters keeps them.
TEST_F(DomainPars, KeyRecordsNameOnlyStandardCurves)
{
    KeysPtr keys(DSTU_KEYS_new());
    TCDSTUDomainPars curve10;
    // The record is filled with a valid curve first, so that the refusals below can be seen to
    // leave something in place.
    ASSERT_EQ(0u, curve10.setAlgID(0x40A));
    ASSERT_EQ(0u, curve10.DSTU_KEYS_assign_pars(keys.get()));
    const DSTU_PARAMS_VAR* const before = keys->params;
    // Curve 0 with and without the byte order bit, then curves 11 and 15, then 12 with the key
    // agreement bit (0x48C) and 13 with byte order and own base point bits (0x242D).
    for (const uint16_t word : {0x400, 0x2400, 0x40B, 0x40F, 0x48C, 0x242D}) {
        SCOPED_TRACE(word);
        TCDSTUDomainPars pars;
        EXPECT_EQ(0xC0800004u, pars.setAlgID(word));
        // The refusal by setAlgID does not end the row: the same set is passed on, and the later
        // steps must refuse it by themselves.
        EXPECT_EQ(0xC0800004u, pars.DSTU_KEYS_assign_pars(keys.get()));
        // The address must be unchanged, so the old parameters were neither freed nor replaced
        // before the word was checked.
        EXPECT_EQ(before, keys->params);
        PkeyPtr pkey(EVP_PKEY_new());
        EXPECT_NE(0u, pars.initEVP_PKEY(pkey.get(), nullptr, nullptr));
    }
    TCDSTUDomainPars out;
    EXPECT_EQ(0u, out.fromDSTU_KEYS(keys.get()));
    EXPECT_EQ(0x40A, out.algFlags() & 0x40F);
}

// The object layer reads a key record's parameters for its views and hashes without the parameter
// sets: both readers answer the same status and the same fields, S-block and byte order for every
// kind of record, damaged ones among them.
TEST_F(DomainPars, PlainReaderOfKeyRecordsAgreesWithTheParameterSets)
{
    // kPacked goes in through the parameter set; kEntries puts the 128 separate entries straight
    // into the record, and kBadEntries does so with one entry too large.
    enum SBlock { kNone, kPacked, kEntries, kBadEntries };
    struct Row
    {
        std::string name;
        int curve;
        bool named;
        bool le;
        SBlock sblock;
        void (*damage)(DSTU_KEYS*);
    };
    // The loops give 4 curves x 2 forms x 2 byte orders x 3 S-block states = 48 valid records;
    // seven damaged ones follow.
    std::vector<Row> rows;
    for (int c : {1, 2, 6, 10}) {
        for (bool named : {true, false}) {
            for (bool le : {false, true}) {
                for (SBlock sb : {kNone, kPacked, kEntries}) {
                    rows.push_back({std::to_string(c) + (named ? " named" : " explicit") +
                                        (le ? " LE" : " BE") + " S-block " + std::to_string(sb),
                                    c, named, le, sb, nullptr});
                }
            }
        }
    }
    rows.push_back({"S-block entry past 15", 1, true, false, kBadEntries, nullptr});
    rows.push_back({"no parameters", 2, false, false, kNone, [](DSTU_KEYS* k) {
                        DSTU_PARAMS_VAR_free(k->params);
                        // The pointer is cleared after the free, since releasing the record later
                        // would otherwise free the parameters twice.
                        k->params = nullptr;
                    }});
    rows.push_back({"named curve outside the standard ones", 1, true, false, kPacked, [](DSTU_KEYS* k) {
                        ASN1_OBJECT_free(k->params->value.namedCurve);
                        k->params->value.namedCurve = OBJ_dup(Kvo_OBJ_nid2obj(KVO_NID_dstu34311));
                    }});
    rows.push_back({"field degree 0", 2, false, true, kPacked,
                    [](DSTU_KEYS* k) { k->params->value.ecBinary->binaryFiled->m = 0; }});
    rows.push_back({"trinomial at the degree", 2, false, false, kNone, [](DSTU_KEYS* k) {
                        auto* bf = k->params->value.ecBinary->binaryFiled;
                        bf->bfPars->value.trinomial = bf->m;
                    }});
    rows.push_back({"B of 300 bytes", 2, false, false, kPacked, [](DSTU_KEYS* k) {
                        std::vector<uint8_t> big(300, 1);
                        ASN1_OCTET_STRING_set(k->params->value.ecBinary->B, big.data(), 300);
                    }});
    rows.push_back({"order not an integer", 2, false, false, kNone, [](DSTU_KEYS* k) {
                        ASN1_STRING* n = k->params->value.ecBinary->N;
                        // The bytes of the order stay as they were and the type alone changes, so
                        // a reader that looks at length and contents but not at the type would
                        // accept it.
                        n->type = V_ASN1_OCTET_STRING;
                    }});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TCDSTUDomainPars> pars;
        if (row.named) {
            pars = std::make_unique<TCDSTUDomainPars>();
            pars->setLittleEndianMode(row.le);
            ASSERT_EQ(0u, pars->setAlgID(static_cast<uint16_t>(0x400 | row.curve)));
        } else {
            pars = explicitCurve(row.curve, row.le);
        }
        // This S-block must be set before the record is filled, because DSTU_KEYS_assign_pars
        // copies it there. The unpacked entries are stored afterwards, in the finished record.
        if (row.sblock == kPacked) {
            pars->setSBlock(sampleSBlock());
        }
        KeysPtr keys(DSTU_KEYS_new());
        ASSERT_EQ(0u, pars->DSTU_KEYS_assign_pars(keys.get()));
        if (row.sblock == kEntries || row.sblock == kBadEntries) {
            // Both calls return the same shared array, so the two pointers form a valid range.
            std::vector<uint8_t> entries(sampleSBlock(), sampleSBlock() + 128);
            if (row.sblock == kBadEntries) {
                // 16 is the smallest value that needs more than 4 bits, and it sits well inside
                // the table, so checking the first entries would not find it.
                entries[77] = 16;
            }
            ASSERT_NE(0, DSTU_KEYS_setSBlock(keys.get(), entries.data(), 128));
        }
        if (row.damage != nullptr) {
            row.damage(keys.get());
        }

        TCDSTUDomainPars sets;
        // The expected status is what the parameter set answers, not a literal: this test proves
        // that the two readers agree, while the exact codes are checked in the tests above.
        const KvoStatus expected = sets.fromDSTU_KEYS(keys.get());
        kvo::ossl::DstuKeyParams plain;
        // A stale value is left in the output so that a refusal has to reset it; the check for 0
        // below would otherwise pass by itself.
        plain.m = 99;
        ASSERT_EQ(expected, kvo::ossl::readDstuKeyParams(keys.get(), plain));
        if (expected != 0) {
            EXPECT_EQ(0, plain.word);
            EXPECT_EQ(0, plain.m);
            EXPECT_TRUE(plain.sblock.empty());
            // Nothing of a record refused is taken: no S-block kept from before the fault.
            EXPECT_EQ(0, sets.sblock().getSize());
            EXPECT_EQ(0, sets.algFlags() & KVO_ALG_SBLOCK);
            continue;
        }
        EXPECT_EQ(sets.algFlags(), plain.word);
        EXPECT_EQ(sets.isNamedCurve(), plain.isNamedCurve());
        EXPECT_EQ(sets.m, plain.m);
        EXPECT_EQ(sets.a, plain.a);
        EXPECT_EQ(sets.k1, plain.k1);
        EXPECT_EQ(sets.k2, plain.k2);
        EXPECT_EQ(sets.k3, plain.k3);
        // Copies an item into a vector so that it compares by length and contents with the plain
        // reader's fields.
        const auto bytes = [](const TCSBaseBuff& item) {
            return std::vector<uint8_t>(item.buffPtr(), item.buffPtr() + item.getSize());
        };
        EXPECT_EQ(bytes(sets.b), plain.b);
        EXPECT_EQ(bytes(sets.n), plain.n);
        EXPECT_EQ(bytes(sets.basePoint), plain.basePoint);
        EXPECT_EQ(bytes(sets.sblock()), plain.sblock);
        // Equal S-blocks could both be empty, so their presence is checked against the row as
        // well.
        EXPECT_EQ(row.sblock != kNone, !plain.sblock.empty());
        if (!row.named) {
            // For the same reason an explicit record must give a non-empty order and base point.
            EXPECT_FALSE(plain.n.empty());
            EXPECT_FALSE(plain.basePoint.empty());
        }
    }
}

// Signs and verifies one hash with the pair under the set's parameters, keys set with checks on.
void expectPairSigns(TCDSTUDomainPars& pars, TCSBaseKey& priv, TCSBaseKey& pub)
{
    __Kvo_CDSTUDomainParamsSB rec;
    ASSERT_EQ(0u, pars.get(&rec, false));
    // The keys are copied because the reversal below works in place, and the caller's pair must
    // stay in the byte order of its set.
    TCSBaseKey x(priv), y(pub);
    // The provider's structures take big-endian values, so the keys of a little-endian set are
    // turned round first: 01 02 03 becomes 03 02 01.
    if (pars.isLittleEndianPars()) {
        ecReverceArray(x.buffPtr(), x.buffPtr(), x.getSize());
        ecReverceArray(y.buffPtr(), y.buffPtr(), y.getSize());
    }
    __Kvo_CDSTUBigNum xn{};
    __Kvo_CDSTUPoint yp{};
    baseKeyToBigNum(&x, &xn);
    baseKeyToDSTUPoint(&y, &yp, 1);
    // getSblock gives null for a set without an S-block of its own, as with the named curves here.
    TCNSDstu4145 signer(&rec.params, pars.getSblock());
    ASSERT_EQ(0u, signer.setXY(&yp, &xn));
    const char msg[] = "message";
    __Kvo_CDSTUBigNum sig{};
    // sizeof counts the closing zero, so 8 bytes are signed; the check has to use the same length.
    ASSERT_EQ(0u, signer.produseMemSign(msg, sizeof msg, &sig));
    EXPECT_EQ(0u, signer.verifyMemSign(msg, sizeof msg, &sig));
}

TEST_F(DomainPars, GeneratedPairsPassTheProvidersChecks)
{
    for (int c : {1, 6, 10}) {
        for (bool le : {false, true}) {
            SCOPED_TRACE(std::to_string(c) + (le ? " LE" : " BE"));
            TCDSTUDomainPars pars;
            pars.setLittleEndianMode(le);
            ASSERT_EQ(0u, pars.setAlgID(static_cast<uint16_t>(0x400 | c)));
            TCSBaseKey priv, pub;
            ASSERT_EQ(0u, pars.generate(&priv, &pub));
            EXPECT_GT(priv.getSize(), 0);
            EXPECT_GT(pub.getSize(), 0);
            // A failed assertion inside the helper returns from the helper alone, and the loop
            // goes on with the next curve.
            expectPairSigns(pars, priv, pub);
        }
    }
    // An explicit curve with an S-block of its own generates too.
    auto ex = explicitCurve(2, true);
    ex->setSBlock(sampleSBlock());
    TCSBaseKey priv, pub;
    ASSERT_EQ(0u, ex->generate(&priv, &pub));
    expectPairSigns(*ex, priv, pub);
}

TEST_F(DomainPars, KeyAgreementAgrees)
{
    for (int c : {1, 9}) {
        for (bool le : {false, true}) {
            SCOPED_TRACE(std::to_string(c) + (le ? " LE" : " BE"));
            TCDSTUDomainPars pars;
            pars.setLittleEndianMode(le);
            // Bit 0x80 turns the signing word 0x400 into one for key agreement, and isDH depends
            // on it.
            ASSERT_EQ(0u, pars.setAlgID(static_cast<uint16_t>(0x480 | c)));
            ASSERT_TRUE(pars.isDH());
            TCSBaseKey a, aPub, b, bPub;
            ASSERT_EQ(0u, pars.generate(&a, &aPub));
            ASSERT_EQ(0u, pars.generate(&b, &bPub));
            TCSBaseKey ab, ba;
            // Each side joins its own private key with the other's public key. The results must be
            // equal because both reach the same point on the curve.
            ASSERT_EQ(0u, pars.makeEncodeKey(&a, &bPub, &ab));
            ASSERT_EQ(0u, pars.makeEncodeKey(&b, &aPub, &ba));
            // Both curves give 32 bytes whatever their field degree is, so callers may count on
            // this length.
            EXPECT_EQ(32, ab.getSize());
            EXPECT_TRUE(ab == ba);
            // A damaged peer key is refused by the provider's check.
            // x with bits above the field degree is no field element.
            std::vector<uint8_t> ones(static_cast<std::size_t>(bPub.getSize()), 0xFF);
            TCSBaseKey bad(ones.data(), bPub.getSize());
            TCSBaseKey out;
            EXPECT_NE(0u, pars.makeEncodeKey(&a, &bad, &out));
        }
    }
    // Without bit 0x80 the set is refused by its word. The empty keys passed here would be
    // unusable in any case, and the exact status tells the two reasons apart.
    TCDSTUDomainPars sign;
    ASSERT_EQ(0u, sign.setAlgID(0x401));
    TCSBaseKey k, p, out;
    EXPECT_EQ(0xC0800017u, sign.makeEncodeKey(&k, &p, &out));
}

TEST_F(DomainPars, RsaSets)
{
    TCRSAPars pars(1024, 0x801);
    TCSBaseKey priv, pub;
    ASSERT_EQ(0u, pars.generate(&priv, &pub));
    EXPECT_GE(priv.getSize(), 256);
    EXPECT_TRUE(priv.checkFlags(0x20));
    // A key object can be built from the public key alone or from the whole pair, and must report
    // the same modulus length both ways.
    for (bool withPriv : {true, false}) {
        PkeyPtr pkey(EVP_PKEY_new());
        ASSERT_EQ(0u, pars.initEVP_PKEY(pkey.get(), &pub, withPriv ? &priv : nullptr));
        EXPECT_EQ(1024, EVP_PKEY_get_bits(pkey.get()));
    }
    TCSBaseKey junk("junk");
    PkeyPtr pkey(EVP_PKEY_new());
    // The private key bytes must parse as a key; otherwise a status comes back and not a
    // half-filled key object.
    EXPECT_EQ(0xC080000Du, pars.initEVP_PKEY(pkey.get(), nullptr, &junk));
    // The save type follows the number in the word: 0x801 gives 65 and 0x802 gives 8.
    EXPECT_EQ(65, pars.getEVP_PKEY_save_type());
    EXPECT_EQ(8, TCRSAPars(1024, 0x802).getEVP_PKEY_save_type());
    // 1024 bits / 8 = 128 bytes, the size of an RSA signature.
    EXPECT_EQ(128, pars.getDSSize());
    // The crypto library makes no keys this short.
    TCRSAPars tiny;
    EXPECT_EQ(0xC0800010u, tiny.generate(&priv, &pub));

    const auto bytes = streamOf(pars);
    // The stream of an RSA set is the word and the key length, two bytes each.
    ASSERT_EQ(4u, bytes.size());
    auto back = readBack(bytes);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(1024, dynamic_cast<TCRSAPars&>(*back).keyBits());
    // The duplicate is a new object owned by the caller. It must still be an RSA set, which the
    // cast checks, not a copy of the base part.
    std::unique_ptr<TCBaseDomainPars> dup(back->duplicate());
    EXPECT_EQ(1024, dynamic_cast<TCRSAPars&>(*dup).keyBits());
}

TEST_F(DomainPars, GostKeyRecords)
{
    TCPrivateKey key(0x180);
    key.getDomainPars()->setAlgWord(0x180);
    // The S-block goes in before the key is generated and adds 0x1000 to the word, which is why
    // 0x1180 is expected further down.
    key.getDomainPars()->setSBlock(sampleSBlock());
    ASSERT_EQ(0u, key.gostGenerate(true));
    // The record comes from a C-style allocator, so the pointer carries the matching free function
    // and the record is released even when an assertion leaves the test early.
    std::unique_ptr<GOST28147_KEY, decltype(&GOST28147_KEY_free)> g(privateKey2GostKey(&key, nullptr),
                                                                    &GOST28147_KEY_free);
    ASSERT_NE(nullptr, g);
    unsigned char* der = nullptr;
    const int len = i2d_GOST28147_KEY(g.get(), &der);
    ASSERT_GT(len, 0);
    const unsigned char* p = der;
    std::unique_ptr<GOST28147_KEY, decltype(&GOST28147_KEY_free)> decoded(d2i_GOST28147_KEY(nullptr, &p, len),
                                                                          &GOST28147_KEY_free);
    OPENSSL_free(der);
    ASSERT_NE(nullptr, decoded);
    ASSERT_NE(nullptr, decoded->params);
    ASSERT_NE(nullptr, decoded->params->sbox);
    // The key is rebuilt from the decoded record, not from the original, so whatever the DER form
    // lost would be missing here.
    std::unique_ptr<TCPrivateKey> back(gostKey2privateKey(decoded.get(), nullptr));
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(static_cast<TCSBaseBuff&>(*back) == static_cast<TCSBaseBuff&>(key) ||
                std::memcmp(back->buffPtr(), key.buffPtr(), 32) == 0);
    EXPECT_EQ(32, back->getSize());
    ASSERT_NE(nullptr, back->getSBlock());
    // The S-block was packed into the record and must unpack to the same 128 entries.
    EXPECT_EQ(0, std::memcmp(sampleSBlock(), back->getSBlock(), 128));
    EXPECT_EQ(0x1180, back->getDomainPars()->algWord());

    // Saved natively and read again, the key keeps its GOST parameters.
    MemStream s;
    // The native form is written from the key that has already been through DER, so the two forms
    // are tested in a row.
    ASSERT_EQ(0u, back->write(&MemStream::write, &s));
    TCPrivateKey again;
    ASSERT_EQ(0u, again.read(&MemStream::read, &s));
    ASSERT_NE(nullptr, again.getDomainPars());
    EXPECT_EQ(0x1180, again.getDomainPars()->algWord());
    // A null record gives a null key, so the caller has to test the result.
    EXPECT_EQ(nullptr, gostKey2privateKey(nullptr, nullptr));
}

} // namespace

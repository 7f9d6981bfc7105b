// DSTU 4145 signature contexts: the standard's worked example, every standard curve, and the
// codes of bad input and missing state.
#include "dstu_test_support.h"

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace dstutest;

namespace {

struct Example
{
    __Kvo_CDSTUDomainParams params;
    __Kvo_CDSTUBigNum d, h, e;
    std::string qx, qy, signature;
};

Example loadExample()
{
    const auto cases =
        testsupport::readVectors(std::string(KVO_TEST_DATA) + "/dstu4145_example.vec", "example");
    Example ex{};
    EXPECT_EQ(cases.size(), 1U);
    if (cases.empty()) {
        return ex;
    }
    const auto& c = cases[0];
    std::memset(&ex.params, 0, sizeof ex.params);
    setU32(ex.params.m, 163);
    setU32(ex.params.k1, 7);
    setU32(ex.params.k2, 6);
    setU32(ex.params.k3, 3);
    setU32(ex.params.a, 1);
    ex.params.b = num(c.text("B"));
    ex.params.n = num(c.text("n"));
    ex.params.p.x = num(c.text("Px"));
    ex.params.p.y = num(c.text("Py"));
    ex.d = num(c.text("d"));
    ex.h = num(c.text("H"));
    ex.e = num(c.text("e"));
    ex.qx = c.text("Qx");
    ex.qy = c.text("Qy");
    ex.signature = c.text("signature");
    return ex;
}

class DstuSign : public DstuTest
{
protected:
    void SetUp() override
    {
        DstuTest::SetUp();
        ASSERT_EQ(DSTUCreateCtx(&h, nullptr), CSP_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(DSTUDestroyCtx(h), CSP_OK);
        DstuTest::TearDown();
    }
    CSPHandle h = 0;
};

} // namespace

TEST_F(DstuSign, WorkedExampleReproducesPublicKeyAndSignature)
{
    const Example ex = loadExample();
    ASSERT_EQ(DSTUSetParams(h, &ex.params, 1), CSP_OK);
    ASSERT_EQ(DSTUGenerateKeysDebug(h, &ex.d), CSP_OK);
    __Kvo_CDSTUPoint q;
    ASSERT_EQ(DSTUGetPublicKey(h, &q, 0), CSP_OK);
    EXPECT_EQ(hexOf(q.x), ex.qx);
    EXPECT_EQ(hexOf(q.y), ex.qy);
    ASSERT_EQ(DSTUSetPublicKey(h, &q, 1), CSP_OK);
    ASSERT_EQ(DSTUSetPrivateKey(h, &ex.d, 1), CSP_OK);
    __Kvo_CDSTUBigNum sig;
    ASSERT_EQ(DSTUSignHashDebug(h, &ex.h, &sig, &ex.e), CSP_OK);
    EXPECT_EQ(sig.length, 42);
    EXPECT_EQ(hexOf(sig), ex.signature);
    EXPECT_EQ(DSTUVerifyHashSign(h, &ex.h, &sig), CSP_OK);

    // One flipped bit anywhere in the signature, the hash or the public key fails.
    for (unsigned bit : {0U, 7U, 100U, 167U, 200U, 335U}) {
        __Kvo_CDSTUBigNum bad = sig;
        bad.value[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
        EXPECT_EQ(DSTUVerifyHashSign(h, &ex.h, &bad), DSTU_ERR_BAD_SIGNATURE) << bit;
    }
    for (unsigned bit : {0U, 13U, 160U, 255U}) {
        __Kvo_CDSTUBigNum bad = ex.h;
        bad.value[31 - bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
        EXPECT_EQ(DSTUVerifyHashSign(h, &bad, &sig), bit < 163 ? DSTU_ERR_BAD_SIGNATURE : CSP_OK) << bit;
    }
    // Flipping the compression bit of the compressed key names -Q, a valid point: the key is
    // accepted but the signature is not.
    __Kvo_CDSTUPoint packed;
    ASSERT_EQ(DSTUGetPublicKey(h, &packed, 1), CSP_OK);
    packed.x.value[packed.x.length - 1] ^= 1;
    ASSERT_EQ(DSTUSetPublicKey(h, &packed, 1), CSP_OK);
    EXPECT_EQ(DSTUVerifyHashSign(h, &ex.h, &sig), DSTU_ERR_BAD_SIGNATURE);
}

TEST_F(DstuSign, CompressedPublicKeyDecodesToTheSameKey)
{
    // Compression must put tr(y/x) in bit 0: the raw x would decode to -Q for about half of the
    // keys, so twenty keys all have to come back unchanged.
    __Kvo_CDSTUDomainParams p;
    ASSERT_EQ(DSTUGetStdCurve(1, &p), CSP_OK);
    ASSERT_EQ(DSTUSetParams(h, &p, 0), CSP_OK);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(DSTUGenerateKeys(h), CSP_OK);
        __Kvo_CDSTUPoint full, packed, back;
        ASSERT_EQ(DSTUGetPublicKey(h, &full, 0), CSP_OK);
        ASSERT_EQ(DSTUGetPublicKey(h, &packed, 1), CSP_OK);
        EXPECT_EQ(packed.y.length, 0);
        ASSERT_EQ(DSTUSetPublicKey(h, &packed, 1), CSP_OK);
        ASSERT_EQ(DSTUGetPublicKey(h, &back, 0), CSP_OK);
        EXPECT_EQ(hexOf(back.x), hexOf(full.x));
        EXPECT_EQ(hexOf(back.y), hexOf(full.y));
    }
}

// A random source that gives one fixed number (its bytes least significant first), then zeros.
struct FixedNumber
{
    static std::vector<std::uint8_t>& bytes()
    {
        static std::vector<std::uint8_t> b;
        return b;
    }
    static CSPStatus fill(std::uint8_t* buf, std::size_t len)
    {
        for (std::size_t i = 0; i < len; ++i) {
            buf[i] = i < bytes().size() ? bytes()[i] : 0;
        }
        return CSP_OK;
    }
};

TEST_F(DstuSign, DrawnNumberKeepsItsTopBitWhereTheOrderIsNearAPowerOfTwo)
{
    // On these curves n is close to 2^bitlen(n). Numbers cut to bitlen(n) - 1 bits once gave
    // every signature a top nonce bit known to be zero; a drawn number with that bit set must
    // sign as the same number given explicitly.
    const __Kvo_CDSTUBigNum hash = num("5A5B5C5D5E5F60616263646566676869707172737475767778797A7B7C7D7E7F");
    for (const std::uint32_t curve : {2U, 4U, 8U, 10U}) {
        SCOPED_TRACE("curve " + std::to_string(curve));
        __Kvo_CDSTUDomainParams p;
        ASSERT_EQ(DSTUGetStdCurve(curve, &p), CSP_OK);
        ASSERT_EQ(DSTUSetParams(h, &p, 0), CSP_OK);
        const __Kvo_CDSTUBigNum d = num("0123456789ABCDEF");
        ASSERT_EQ(DSTUGenerateKeysDebug(h, &d), CSP_OK);
        const unsigned len = p.n.length;
        const unsigned topBit = 31U - static_cast<unsigned>(__builtin_clz(p.n.value[0]));
        // e = 2^(bitlen(n) - 1) + 5, below n.
        __Kvo_CDSTUBigNum e{};
        e.length = static_cast<std::uint8_t>(len);
        e.value[0] = static_cast<std::uint8_t>(1U << topBit);
        e.value[len - 1] |= 5;
        __Kvo_CDSTUBigNum want, got;
        ASSERT_EQ(DSTUSignHashDebug(h, &hash, &want, &e), CSP_OK);
        FixedNumber::bytes().assign(e.value, e.value + len);
        std::reverse(FixedNumber::bytes().begin(), FixedNumber::bytes().end());
        algprov::dstuSetRandomSource(&FixedNumber::fill);
        const CSPStatus rc = DSTUSignHash(h, &hash, &got);
        ReplayableRandom::install(42);
        ASSERT_EQ(rc, CSP_OK);
        EXPECT_EQ(hexOf(got), hexOf(want));
    }
}

TEST_F(DstuSign, EveryStandardCurveSignsAndVerifies)
{
    const unsigned sigBits[] = {336, 336, 352, 368, 384, 480, 512, 624, 736, 864};
    for (std::uint32_t curve = 1; curve <= 10; ++curve) {
        SCOPED_TRACE("curve " + std::to_string(curve));
        __Kvo_CDSTUDomainParams p;
        ASSERT_EQ(DSTUGetStdCurve(curve, &p), CSP_OK);
        ASSERT_EQ(DSTUSetParams(h, &p, 1), CSP_OK); // field, order and base point checks
        __Kvo_CDSTUDomainParams back;
        ASSERT_EQ(DSTUGetParams(h, &back, 0), CSP_OK);
        EXPECT_EQ(algprov::loadLe32(back.sigBits), sigBits[curve - 1]);
        ASSERT_EQ(DSTUGenerateKeys(h), CSP_OK);
        const __Kvo_CDSTUBigNum hash =
            num("5A5B5C5D5E5F60616263646566676869707172737475767778797A7B7C7D7E7F");
        __Kvo_CDSTUBigNum sig;
        ASSERT_EQ(DSTUSignHash(h, &hash, &sig), CSP_OK);
        EXPECT_EQ(sig.length, sigBits[curve - 1] / 8);
        EXPECT_EQ(DSTUVerifyHashSign(h, &hash, &sig), CSP_OK);
        __Kvo_CDSTUBigNum bad = hash;
        bad.value[31] ^= 1;
        EXPECT_EQ(DSTUVerifyHashSign(h, &bad, &sig), DSTU_ERR_BAD_SIGNATURE);
        bad = sig;
        bad.value[sig.length - 1] ^= 1;
        EXPECT_EQ(DSTUVerifyHashSign(h, &hash, &bad), DSTU_ERR_BAD_SIGNATURE);
        // A second context holding only the public key verifies too.
        CSPHandle v = 0;
        ASSERT_EQ(DSTUCreateCtx(&v, nullptr), CSP_OK);
        __Kvo_CDSTUPoint q;
        ASSERT_EQ(DSTUGetPublicKey(h, &q, 1), CSP_OK);
        ASSERT_EQ(DSTUSetParams(v, &back, 0), CSP_OK);
        ASSERT_EQ(DSTUSetPublicKey(v, &q, 1), CSP_OK);
        EXPECT_EQ(DSTUVerifyHashSign(v, &hash, &sig), CSP_OK);
        EXPECT_EQ(DSTUDestroyCtx(v), CSP_OK);
    }
}

TEST_F(DstuSign, SignatureOverHashCutToOrderLengthIsAccepted)
{
    // A signer that cuts the hash to bitlen(n) bits (163-bit n, 167-bit field on curve 2 gives
    // 166 bits) makes a different r; verification accepts that form too.
    __Kvo_CDSTUDomainParams p;
    ASSERT_EQ(DSTUGetStdCurve(2, &p), CSP_OK);
    ASSERT_EQ(DSTUSetParams(h, &p, 0), CSP_OK);
    ASSERT_EQ(DSTUGenerateKeys(h), CSP_OK);
    // Sign a hash whose bits 166 and above are zero but bit 166 of the original is set.
    const __Kvo_CDSTUBigNum full = num("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    __Kvo_CDSTUBigNum cut = full; // low 166 bits of it
    for (unsigned i = 0; i < 32 - 21; ++i) {
        cut.value[i] = 0;
    }
    cut.value[32 - 21] = 0x3F;
    __Kvo_CDSTUBigNum sig;
    ASSERT_EQ(DSTUSignHash(h, &cut, &sig), CSP_OK);
    EXPECT_EQ(DSTUVerifyHashSign(h, &full, &sig), CSP_OK);
}

TEST_F(DstuSign, SignAndVerifyData)
{
    __Kvo_CDSTUDomainParams p;
    ASSERT_EQ(DSTUGetStdCurve(6, &p), CSP_OK);
    ASSERT_EQ(DSTUSetParams(h, &p, 0), CSP_OK);
    ASSERT_EQ(DSTUGenerateKeys(h), CSP_OK);
    const std::uint8_t data[] = "the data to be signed";
    __Kvo_CDSTUBigNum sig;
    ASSERT_EQ(DSTUSignData(h, data, sizeof data, nullptr, &sig), CSP_OK);
    EXPECT_EQ(DSTUVerifyDataSign(h, data, sizeof data, nullptr, &sig), CSP_OK);
    std::uint8_t other[sizeof data];
    std::memcpy(other, data, sizeof data);
    other[0] ^= 1;
    EXPECT_EQ(DSTUVerifyDataSign(h, other, sizeof other, nullptr, &sig), DSTU_ERR_BAD_SIGNATURE);
    // A start value changes the hash; it must be 32 bytes.
    const __Kvo_CDSTUBigNum start = num(std::string(64, '1'));
    EXPECT_EQ(DSTUVerifyDataSign(h, data, sizeof data, &start, &sig), DSTU_ERR_BAD_SIGNATURE);
    ASSERT_EQ(DSTUSignData(h, data, sizeof data, &start, &sig), CSP_OK);
    EXPECT_EQ(DSTUVerifyDataSign(h, data, sizeof data, &start, &sig), CSP_OK);
    const __Kvo_CDSTUBigNum shortStart = num("0102");
    EXPECT_EQ(DSTUSignData(h, data, sizeof data, &shortStart, &sig), DSTU_ERR_BAD_ARG);
    EXPECT_EQ(DSTUSignData(h, data, 0, nullptr, &sig), DSTU_ERR_BAD_ARG);
    EXPECT_EQ(DSTUSignData(h, data, sizeof data, nullptr, nullptr), DSTU_ERR_BAD_ARG);
}

TEST_F(DstuSign, MissingStateGivesItsCode)
{
    const __Kvo_CDSTUBigNum hash = num("01020304");
    __Kvo_CDSTUBigNum sig;
    EXPECT_EQ(DSTUSignHash(h, &hash, &sig), DSTU_ERR_NO_PARAMS);
    __Kvo_CDSTUDomainParams p;
    ASSERT_EQ(DSTUGetStdCurve(1, &p), CSP_OK);
    __Kvo_CDSTUDomainParams noBase = p;
    std::memset(&noBase.p, 0, sizeof noBase.p);
    ASSERT_EQ(DSTUSetParams(h, &noBase, 0), CSP_OK);
    EXPECT_EQ(DSTUGenerateKeys(h), DSTU_ERR_NO_BASE_POINT);
    ASSERT_EQ(DSTUGenerateBasePoint(h), CSP_OK);
    EXPECT_EQ(DSTUSignHash(h, &hash, &sig), DSTU_ERR_NO_PRIVATE_KEY);
    EXPECT_EQ(DSTUVerifyHashSign(h, &hash, &sig), DSTU_ERR_NO_PUBLIC_KEY);
    ASSERT_EQ(DSTUGenerateKeys(h), CSP_OK);
    ASSERT_EQ(DSTUSignHash(h, &hash, &sig), CSP_OK);
    EXPECT_EQ(DSTUVerifyHashSign(h, &hash, &sig), CSP_OK); // on the generated base point
    // Setting a public key forgets the private key.
    __Kvo_CDSTUPoint q;
    ASSERT_EQ(DSTUGetPublicKey(h, &q, 1), CSP_OK);
    ASSERT_EQ(DSTUSetPublicKey(h, &q, 0), CSP_OK);
    EXPECT_EQ(DSTUSignHash(h, &hash, &sig), DSTU_ERR_NO_PRIVATE_KEY);
    __Kvo_CDSTUBigNum d;
    EXPECT_EQ(DSTUGetPrivateKey(h, &d), DSTU_ERR_NO_PRIVATE_KEY);
    // A failed parameter set leaves no parameters.
    __Kvo_CDSTUDomainParams bad = p;
    setU32(bad.a, 2);
    EXPECT_EQ(DSTUSetParams(h, &bad, 0), DSTU_ERR_BAD_ARG);
    bad = p;
    bad.b.length = 0;
    EXPECT_EQ(DSTUSetParams(h, &bad, 0), DSTU_ERR_BAD_ARG);
    EXPECT_EQ(DSTUGetPublicKey(h, &q, 0), DSTU_ERR_NO_PARAMS);
}

TEST_F(DstuSign, BadParametersGiveTheirCodes)
{
    __Kvo_CDSTUDomainParams std1;
    ASSERT_EQ(DSTUGetStdCurve(1, &std1), CSP_OK);
    struct Row
    {
        const char* name;
        void (*edit)(__Kvo_CDSTUDomainParams&);
        CSPStatus want;
    };
    const Row rows[] = {
        {"A not 0 or 1", [](auto& p) { setU32(p.a, 3); }, DSTU_ERR_BAD_ARG},
        {"zero B", [](auto& p) { std::memset(p.b.value, 0, sizeof p.b.value); }, DSTU_ERR_BAD_ARG},
        {"B over m bits", [](auto& p) { p.b.value[0] |= 0x08; }, DSTU_ERR_BAD_ARG},
        {"unlisted degree", [](auto& p) { setU32(p.m, 165); }, DSTU_ERR_BAD_ARG},
        {"reducible pentanomial", [](auto& p) { setU32(p.k3, 5); }, DSTU_ERR_BAD_ARG},
        {"polynomial out of order", [](auto& p) { setU32(p.k2, 9); }, DSTU_ERR_BAD_ARG},
        {"even n", [](auto& p) { p.n.value[p.n.length - 1] ^= 1; }, DSTU_ERR_BAD_ORDER},
        {"composite n", [](auto& p) { p.n.value[p.n.length - 1] ^= 2; }, DSTU_ERR_BAD_ORDER},
        {"n too small", [](auto& p) { p.n = num("0B"); }, DSTU_ERR_BAD_ORDER},
        // The product of the Mersenne primes 2^107 - 1 and 2^127 - 1.
        {"n a product of two large primes",
         [](auto& p) { p.n = num("03FFFFFFFFFFFFFFFFFFFFFFFFFF7FFFF800000000000000000000000001"); },
         DSTU_ERR_BAD_ORDER},
        {"base point off the curve", [](auto& p) { p.p.y.value[5] ^= 1; }, DSTU_ERR_BAD_BASE_POINT},
        {"odd signature length", [](auto& p) { setU32(p.sigBits, 344); }, DSTU_ERR_BAD_ARG},
        {"signature shorter than 2 bitlen(n)", [](auto& p) { setU32(p.sigBits, 320); }, DSTU_ERR_BAD_ARG},
        {"signature length over 2040 bits", [](auto& p) { setU32(p.sigBits, 2048); }, DSTU_ERR_BAD_ARG},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        __Kvo_CDSTUDomainParams p = std1;
        r.edit(p);
        EXPECT_EQ(DSTUSetParams(h, &p, 1), r.want);
    }
    // A curve point outside the subgroup of order n: P + (0, sqrt(B)) has order 2n.
    {
        algprov::EcCurve c;
        algprov::Fe b;
        algprov::Gf2mField f;
        ASSERT_TRUE(algprov::gf2mFieldSetup(f, 163, 7, 6, 3));
        ASSERT_TRUE(algprov::feFromBytes(f, b, std1.b.value, std1.b.length));
        ASSERT_TRUE(algprov::ecCurveSetup(c, 163, 7, 6, 3, 1, b));
        algprov::EcPoint pt, t, sum;
        ASSERT_TRUE(algprov::pointDecode(c, std1.p, true, pt));
        t.inf = false;
        t.y = c.sqrtB;
        algprov::ecAdd(c, sum, pt, t);
        __Kvo_CDSTUDomainParams p = std1;
        algprov::pointEncode(c, sum, true, false, p.p);
        EXPECT_EQ(DSTUSetParams(h, &p, 1), DSTU_ERR_BAD_BASE_POINT);
        EXPECT_EQ(DSTUSetParams(h, &p, 0), CSP_OK); // found by the check only
    }
    EXPECT_EQ(DSTUGetStdCurve(0, &std1), DSTU_ERR_BAD_ARG);
    EXPECT_EQ(DSTUGetStdCurve(11, &std1), DSTU_ERR_BAD_ARG);
    EXPECT_EQ(DSTUSetParams(h, nullptr, 0), DSTU_ERR_BAD_ARG);
}

TEST_F(DstuSign, BadKeysAndSignaturesGiveTheirCodes)
{
    __Kvo_CDSTUDomainParams p;
    ASSERT_EQ(DSTUGetStdCurve(1, &p), CSP_OK);
    ASSERT_EQ(DSTUSetParams(h, &p, 0), CSP_OK);
    const __Kvo_CDSTUBigNum n = p.n;
    // Private keys: zero, n itself (too large for generation), over m bits.
    EXPECT_EQ(DSTUGenerateKeysDebug(h, &n), DSTU_ERR_BAD_ARG);
    const __Kvo_CDSTUBigNum zero = num("00");
    EXPECT_EQ(DSTUGenerateKeysDebug(h, &zero), DSTU_ERR_BAD_ARG);
    EXPECT_EQ(DSTUSetPrivateKey(h, &zero, 0), DSTU_ERR_BAD_ARG);
    const __Kvo_CDSTUBigNum wide = num("080000000000000000000000000000000000000001");
    EXPECT_EQ(DSTUSetPrivateKey(h, &wide, 0), DSTU_ERR_BAD_ARG);
    const __Kvo_CDSTUBigNum d = num("0123456789");
    EXPECT_EQ(DSTUSetPrivateKey(h, &d, 1), DSTU_ERR_NO_PUBLIC_KEY);
    // Public keys: off the curve, coordinate over m bits, empty x.
    ASSERT_EQ(DSTUGenerateKeys(h), CSP_OK);
    __Kvo_CDSTUPoint q;
    ASSERT_EQ(DSTUGetPublicKey(h, &q, 0), CSP_OK);
    EXPECT_EQ(DSTUSetPrivateKey(h, &d, 1), DSTU_ERR_BAD_ARG); // does not match Q
    __Kvo_CDSTUPoint bad = q;
    bad.y.value[20] ^= 1;
    EXPECT_EQ(DSTUSetPublicKey(h, &bad, 0), DSTU_ERR_BAD_POINT);
    bad = q;
    bad.x.value[0] |= 0x08;
    EXPECT_EQ(DSTUSetPublicKey(h, &bad, 0), DSTU_ERR_BAD_POINT);
    bad = q;
    bad.x.length = 0;
    EXPECT_EQ(DSTUSetPublicKey(h, &bad, 0), DSTU_ERR_BAD_POINT);
    // Signatures: odd length, too short, r or s zero or not below n.
    ASSERT_EQ(DSTUSetPublicKey(h, &q, 1), CSP_OK);
    const __Kvo_CDSTUBigNum hash = num("0102030405060708");
    const std::string nHex = hexOf(n), z21(42, '0'), one21 = std::string(40, '0') + "01";
    struct Row
    {
        const char* name;
        std::string sig;
    };
    const Row rows[] = {
        {"odd length", one21 + one21 + "00"},
        {"shorter than twice n", one21.substr(2) + one21.substr(2)},
        {"r zero", one21 + z21},
        {"s zero", z21 + one21},
        {"r = n", one21 + nHex},
        {"s = n", nHex + one21},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const __Kvo_CDSTUBigNum sig = num(r.sig);
        EXPECT_EQ(DSTUVerifyHashSign(h, &hash, &sig), DSTU_ERR_BAD_SIGNATURE);
    }
}

TEST_F(DstuSign, HandlesOfTheOtherKindAreRefused)
{
    CSPHandle dh = 0;
    ASSERT_EQ(DSTUDHCreateCtx(&dh, nullptr), CSP_OK);
    __Kvo_CDSTUPoint q{};
    std::uint8_t key[32];
    EXPECT_EQ(DSTUDHGetSharedKey(h, &q, 0, key), DSTU_ERR_BAD_HANDLE);
    EXPECT_EQ(DSTUGenerateKeys(dh), DSTU_ERR_BAD_HANDLE);
    EXPECT_EQ(DSTUGenerateKeys(0), DSTU_ERR_BAD_HANDLE);
    EXPECT_EQ(DSTUDestroyCtx(dh), DSTU_ERR_BAD_HANDLE);
    EXPECT_EQ(DSTUDHDestroyCtx(dh), CSP_OK);
    EXPECT_EQ(DSTUDHGenerateKeys(dh), DSTU_ERR_BAD_HANDLE); // stale
    EXPECT_EQ(DSTUCreateCtx(nullptr, nullptr), DSTU_ERR_BAD_ARG);
}

// Threads signing at once, each on a context of its own, against the process-wide generator:
// every signature verifies, and no two share r, which for one hash value would mean two equal
// per-signature numbers (enough to recover a private key). Catches a number handed to two
// threads, a torn draw, and a shared table or context state that threads trample while signing.
TEST(DstuSignThreads, ConcurrentSignersGetOwnNumbersAndValidSignatures)
{
    ASSERT_EQ(CSPInitialize(), CSP_OK);
    constexpr int kThreads = 8;
    constexpr int kSigns = 12;
    __Kvo_CDSTUBigNum hash{};
    hash.length = 32;
    for (int i = 0; i < 32; ++i) {
        hash.value[i] = static_cast<std::uint8_t>(0x5A ^ (7 * i));
    }
    std::vector<std::vector<std::string>> rs(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Curves alternate so that two tables may be built on first use at the same time.
            const std::uint32_t curve = t % 2 == 0 ? 7 : 1;
            __Kvo_CDSTUDomainParams p;
            CSPHandle h = 0;
            if (DSTUGetStdCurve(curve, &p) != CSP_OK || DSTUCreateCtx(&h, nullptr) != CSP_OK) {
                ++failures[t];
                return;
            }
            if (DSTUSetParams(h, &p, 0) != CSP_OK || DSTUGenerateKeys(h) != CSP_OK) {
                ++failures[t];
            }
            for (int i = 0; i < kSigns && failures[t] == 0; ++i) {
                __Kvo_CDSTUBigNum sig;
                if (DSTUSignHash(h, &hash, &sig) != CSP_OK || DSTUVerifyHashSign(h, &hash, &sig) != CSP_OK) {
                    ++failures[t];
                    break;
                }
                const unsigned half = sig.length / 2U;
                rs[t].push_back(std::to_string(curve) + ":" + testsupport::toHex(sig.value + half, half));
            }
            DSTUDestroyCtx(h);
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::set<std::string> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        all.insert(rs[t].begin(), rs[t].end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kSigns)) << "two signatures share r";
}

TEST(DstuText, HexTextToNumber)
{
    struct Row
    {
        const char* text;
        CSPStatus want;
        const char* value;
    };
    const std::string longest(510, 'F'), tooLong = "1" + std::string(510, '0');
    const Row rows[] = {
        {"0", CSP_OK, "00"},
        {"00FF", CSP_OK, "FF"},
        {"abcDEF", CSP_OK, "ABCDEF"},
        {"123", CSP_OK, "0123"},
        {"", DSTU_ERR_BAD_ARG, ""},
        {"12G4", DSTU_ERR_BAD_ARG, ""},
        {"0x12", DSTU_ERR_BAD_ARG, ""},
        {longest.c_str(), CSP_OK, longest.c_str()},
        // 256 value bytes: the length byte cannot state it, so it is refused, not wrapped to 0.
        {tooLong.c_str(), DSTU_ERR_BAD_ARG, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text).substr(0, 12));
        __Kvo_CDSTUBigNum out;
        EXPECT_EQ(DSTUTextToBigNum(r.text, &out), r.want);
        if (r.want == CSP_OK) {
            EXPECT_EQ(hexOf(out), r.value);
        }
    }
    std::uint8_t buf[] = {1, 2, 3, 4, 5};
    DSTUReverseByteOrder(buf, sizeof buf);
    EXPECT_EQ(testsupport::toHex(buf, sizeof buf), "0504030201");
}

// The DSTU 4145 signature and key-agreement wrappers on the ten standard curves.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <baselib/status_codes.h>
#include <pkiapi/TCNSDstu4145.h>
#include <pkiapi/TCNSDstuDH.h>
#include <pkiapi/TCNSG3411Hash.h>

#include "check_cache_impl.h"
#include "verifier_pool_impl.h"

namespace {

const __Kvo_CDSTUDomainParams& curve(int index)
{
    return *Kvo_getStdDomainParams(index);
}

const std::vector<uint8_t> kMessage = {'s', 'i', 'g', 'n', ' ', 'm', 'e', ' ', 0, 1, 2, 3, 0xFF};

bool sameBytes(const void* a, const void* b, std::size_t n)
{
    return std::memcmp(a, b, n) == 0;
}

KvoStatus signMessage(TCNSDstu4145& s, __Kvo_CDSTUBigNum& sig)
{
    KvoStatus st = s.beginHash(nullptr);
    if (st == 0) {
        st = s.updateHash(kMessage.data(), static_cast<int>(kMessage.size()));
    }
    return st == 0 ? s.produseSign(&sig, true) : st;
}

KvoStatus verifyMessage(TCNSDstu4145& v, const __Kvo_CDSTUBigNum& sig)
{
    KvoStatus st = v.beginHash(nullptr);
    if (st == 0) {
        st = v.updateHash(kMessage.data(), static_cast<int>(kMessage.size()));
    }
    return st == 0 ? v.verifySign(&sig, true) : st;
}

} // namespace

class OnEveryCurve : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P(Curves, OnEveryCurve, ::testing::Range(0, 10));

// Keys made by one object sign; a second object given only the public key verifies; a flipped
// bit fails.
TEST_P(OnEveryCurve, SignAndVerifyRoundTrip)
{
    TCNSDstu4145 signer(&curve(GetParam()), nullptr);
    __Kvo_CDSTUPoint pub;
    __Kvo_CDSTUBigNum priv;
    ASSERT_EQ(0u, signer.generateXY(&pub, &priv));
    EXPECT_EQ(0, pub.y.length); // read back compressed
    __Kvo_CDSTUBigNum sig;
    ASSERT_EQ(0u, signMessage(signer, sig));

    TCNSDstu4145 verifier(&curve(GetParam()), nullptr);
    ASSERT_EQ(0u, verifier.setXY(&pub, nullptr));
    EXPECT_EQ(0u, verifyMessage(verifier, sig));
    sig.value[sig.length / 2] ^= 0x01;
    EXPECT_EQ(0xC0702AFEu, verifyMessage(verifier, sig));

    // The same key pair set again (public and private) signs verifiably too.
    TCNSDstu4145 again(&curve(GetParam()), nullptr);
    ASSERT_EQ(0u, again.setXY(&pub, &priv));
    __Kvo_CDSTUBigNum sig2;
    ASSERT_EQ(0u, signMessage(again, sig2));
    EXPECT_EQ(0u, verifyMessage(verifier, sig2));
}

TEST_P(OnEveryCurve, KeyAgreementRoundTrip)
{
    TCNSDstuDH alice(&curve(GetParam()), nullptr);
    TCNSDstuDH bob(&curve(GetParam()), nullptr);
    __Kvo_CDSTUPoint pa;
    __Kvo_CDSTUPoint pb;
    ASSERT_EQ(0u, alice.generateXY(&pa, nullptr));
    ASSERT_EQ(0u, bob.generateXY(&pb, nullptr));
    uint8_t ka[32];
    uint8_t kb[32];
    ASSERT_EQ(0u, alice.getEncodeKey(&pb, ka));
    ASSERT_EQ(0u, bob.getEncodeKey(&pa, kb));
    EXPECT_TRUE(sameBytes(ka, kb, 32));

    // A key-agreement object rebuilt from the private key alone agrees the same key.
    TCNSDstuDH alice2(&curve(GetParam()), nullptr);
    const TCNSSecretNum x = alice.keyX();
    ASSERT_EQ(0u, alice2.setXY(nullptr, &x.get()));
    uint8_t ka2[32];
    ASSERT_EQ(0u, alice2.getEncodeKey(&pb, ka2));
    EXPECT_TRUE(sameBytes(ka, ka2, 32));
}

// A public key given with both coordinates is kept compressed, computed from y: taking x alone
// as a compressed key would pick the wrong point for about half of all keys.
TEST(Dstu4145Wrapper, UncompressedPublicKeyIsCompressedProperly)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        TCNSDstu4145 signer(&curve(0), nullptr);
        ASSERT_EQ(0u, signer.generateXY(nullptr, nullptr));
        __Kvo_CDSTUPoint full;
        ASSERT_EQ(0, Kvo_DSTUGetPublicKey(signer.context(), &full, 0));
        ASSERT_NE(0, full.y.length);
        __Kvo_CDSTUBigNum sig;
        ASSERT_EQ(0u, signMessage(signer, sig));

        TCNSDstu4145 verifier(&curve(0), nullptr);
        __Kvo_CDSTUPoint given = full;
        ASSERT_EQ(0u, verifier.setXY(&given, nullptr));
        EXPECT_EQ(0, given.y.length);
        EXPECT_TRUE(sameBytes(&given, signer.keyY(), sizeof given));
        EXPECT_EQ(0u, verifyMessage(verifier, sig));
    }
}

TEST(Dstu4145Wrapper, SetSBlockKeepsOrDropsTheContext)
{
    uint8_t sblock[128];
    std::memcpy(sblock, Kvo_GetDefSBlock(), sizeof sblock);
    TCNSDstu4145 s(&curve(0), sblock);
    ASSERT_EQ(0u, s.initSignCSP());
    const CSPHandle first = s.context();
    ASSERT_NE(0u, first);
    s.setSBlock(sblock); // the same S-block: nothing changes
    EXPECT_EQ(first, s.context());
    uint8_t other[128];
    std::memcpy(other, sblock, sizeof other);
    std::swap(other[0], other[1]);
    s.setSBlock(other);
    EXPECT_EQ(0u, s.context());
    ASSERT_EQ(0u, s.generateXY(nullptr, nullptr)); // made again on next use
    EXPECT_NE(0u, s.context());
    EXPECT_TRUE(sameBytes(s.getSBlock(), other, 128));
}

// An S-block whose first value is 0 (about one valid S-block in sixteen) is held like any other:
// taking that value for "none" hashed under the default S-block instead, in the object itself and
// in its duplicate, and dropped the contexts each time the same S-block was set again.
TEST(Dstu4145Wrapper, AnSBlockOpeningWithZeroIsHeld)
{
    uint8_t sblock[128];
    std::memcpy(sblock, Kvo_GetDefSBlock(), sizeof sblock);
    std::swap(sblock[0], *std::find(sblock, sblock + 16, 0));
    ASSERT_EQ(0, sblock[0]);
    const auto hashUnder = [](const void* sb) {
        std::vector<uint8_t> out(32);
        TCNSG3411Hash h(sb);
        EXPECT_EQ(0u, h.update(kMessage.data(), static_cast<unsigned>(kMessage.size())));
        EXPECT_TRUE(h.getHash(out.data()));
        return out;
    };
    const std::vector<uint8_t> expected = hashUnder(sblock);
    ASSERT_NE(hashUnder(nullptr), expected);
    const auto hashOf = [](TCNSDstu4145& s, const void* sb) {
        std::vector<uint8_t> out(32);
        EXPECT_EQ(0u, s.beginHash(sb));
        EXPECT_EQ(0u, s.updateHash(kMessage.data(), static_cast<int>(kMessage.size())));
        EXPECT_EQ(0u, s.getHash(out.data()));
        return out;
    };

    TCNSDstu4145 given;
    EXPECT_EQ(expected, hashOf(given, sblock)) << "S-block given to the hash";
    TCNSDstu4145 built(&curve(0), sblock);
    EXPECT_EQ(expected, hashOf(built, nullptr)) << "S-block given at construction";
    ASSERT_EQ(0u, built.initSignCSP());
    TCNSDstu4145 copy;
    ASSERT_EQ(0u, built.duplicate(copy));
    EXPECT_EQ(expected, hashOf(copy, nullptr)) << "S-block of the duplicate";

    const CSPHandle signCtx = built.context();
    built.setSBlock(sblock);
    EXPECT_EQ(signCtx, built.context());
    TCNSDstuDH dh(&curve(0), sblock);
    ASSERT_EQ(0u, dh.initCSP());
    const CSPHandle dhCtx = dh.context();
    dh.setSBlock(sblock);
    EXPECT_EQ(dhCtx, dh.context());
    dh.setSBlock(nullptr);
    EXPECT_EQ(0u, dh.context()) << "the default S-block is another one";
}

TEST(Dstu4145Wrapper, SignLengthAndStatusesWithoutContexts)
{
    TCNSDstu4145 s;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(336u, s.getSignLength(&curve(0)));
    EXPECT_EQ(864u, s.getSignLength(&curve(9)));
    EXPECT_EQ(0u, s.getSignLength(nullptr)); // no parameters held
    __Kvo_CDSTUDomainParams empty{};
    EXPECT_EQ(0u, s.getSignLength(&empty));

    __Kvo_CDSTUBigNum sig{};
    __Kvo_CDSTUBigNum hash{};
    EXPECT_EQ(0xC0702B02u, s.produseSign(&sig, &hash));
    EXPECT_EQ(0xC0702B02u, s.verifySign(&sig, &hash));
    EXPECT_EQ(0xC1002718u, s.updateHash(kMessage.data(), 3));
    uint8_t out[32];
    EXPECT_EQ(0xC1002718u, s.getHash(out));
    EXPECT_EQ(0xC1002718u, s.produseSign(&sig, false)); // the hash failure as it came

    __Kvo_CDSTUDomainParams copy;
    EXPECT_EQ(0, s.getPars(&copy, false));
    TCNSDstu4145 held(&curve(2), nullptr);
    EXPECT_EQ(1, held.getPars(&copy, false));
    EXPECT_TRUE(sameBytes(&copy, &curve(2), sizeof copy));
}

TEST(Dstu4145Wrapper, DataSignatureAndDuplicate)
{
    TCNSDstu4145 s(&curve(6), nullptr);
    ASSERT_EQ(0u, s.generateXY(nullptr, nullptr));
    __Kvo_CDSTUBigNum sig;
    ASSERT_EQ(0u, s.produseMemSign(kMessage.data(), static_cast<int>(kMessage.size()), &sig));

    TCNSDstu4145 copy;
    ASSERT_EQ(0u, s.beginHash(nullptr));
    ASSERT_EQ(0u, s.updateHash(kMessage.data(), 4));
    ASSERT_EQ(0u, s.duplicate(copy));
    EXPECT_EQ(0u, copy.verifyMemSign(kMessage.data(), static_cast<int>(kMessage.size()), &sig));
    // The hash state came along: finishing both over the same rest gives the same value.
    ASSERT_EQ(0u, copy.updateHash(kMessage.data() + 4, 9));
    ASSERT_EQ(0u, s.updateHash(kMessage.data() + 4, 9));
    uint8_t h1[32];
    uint8_t h2[32];
    ASSERT_EQ(0u, s.getHash(h1));
    ASSERT_EQ(0u, copy.getHash(h2));
    EXPECT_TRUE(sameBytes(h1, h2, 32));
    EXPECT_TRUE(sameBytes(copy.keyX(), s.keyX(), sizeof(__Kvo_CDSTUBigNum)));

    TCNSDstu4145 none;
    EXPECT_EQ(0u, none.duplicate(copy));
}

// The hash as a number record: length 32 and the finished hash, byte-reversed only when asked. A
// reversal lost or applied twice would still let the wrapper verify its own signatures, so it is
// checked against the plain hash here.
TEST(Dstu4145Wrapper, HashNumberIsTheHashReversedWhenAsked)
{
    TCNSDstu4145 plain;
    ASSERT_EQ(0u, plain.beginHash(nullptr));
    ASSERT_EQ(0u, plain.updateHash(kMessage.data(), static_cast<int>(kMessage.size())));
    uint8_t hash[32];
    ASSERT_EQ(0u, plain.getHash(hash));
    uint8_t reversed[32];
    for (int i = 0; i < 32; ++i) {
        reversed[i] = hash[31 - i];
    }

    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed" : "as it is");
        TCNSDstu4145 s;
        ASSERT_EQ(0u, s.beginHash(nullptr));
        ASSERT_EQ(0u, s.updateHash(kMessage.data(), static_cast<int>(kMessage.size())));
        __Kvo_CDSTUBigNum num;
        std::memset(&num, 0xAA, sizeof num);
        ASSERT_EQ(0u, s.getHash(&num, reverse));
        EXPECT_EQ(32, num.length);
        EXPECT_TRUE(sameBytes(num.value, reverse ? reversed : hash, 32));
        const uint8_t zeros[sizeof num.value - 32] = {};
        EXPECT_TRUE(sameBytes(num.value + 32, zeros, sizeof zeros)); // the rest of the record cleared
    }
}

// Parameters that fail the checks are refused, and a failed check is never remembered.
TEST(Dstu4145Wrapper, BadParametersFailTheirChecksEveryTime)
{
    __Kvo_CDSTUDomainParams bad = curve(0);
    bad.n.value[bad.n.length - 1] ^= 0x02; // n no longer the base point's (prime) order
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        TCNSDstu4145 s(&bad, nullptr);
        const KvoStatus st = s.initSignCSP();
        EXPECT_GE(st, bxl::kSeverityError);
        EXPECT_EQ(0x00700000u, st & 0x1FF00000u);
    }
}

// The peer's key is checked before a shared key is made, even with the object's check flag off:
// a point of order 2 (x = 0) would otherwise leak the private key's lowest bit.
TEST(DstuDHWrapper, PeerOfWrongOrderIsRefused)
{
    kvo::pkiapi::forgetChecks();
    for (const int index : {0, 5, 9}) {
        SCOPED_TRACE(index);
        TCNSDstuDH dh(&curve(index), nullptr);
        ASSERT_EQ(0u, dh.checkFlag);
        ASSERT_EQ(0u, dh.generateXY(nullptr, nullptr));
        const uint32_t m = curve(index).m[0] | (curve(index).m[1] << 8);
        __Kvo_CDSTUPoint orderTwo{};
        orderTwo.x.length = static_cast<uint8_t>((m + 7) / 8 + 1);
        orderTwo.x.value[0] = 0x02; // compressed octet form of x = 0
        uint8_t key[32];
        EXPECT_EQ(0xC0702B01u, dh.getEncodeKey(&orderTwo, key));

        __Kvo_CDSTUPoint garbage{};
        garbage.x.length = 5;
        garbage.x.value[0] = 0x07;
        EXPECT_EQ(0xC0702B01u, dh.getEncodeKey(&garbage, key));
    }
}

TEST(DstuDHWrapper, DuplicateAndMissingContext)
{
    TCNSDstuDH none;
    TCNSDstuDH target;
    EXPECT_EQ(0xC0702AFAu, none.duplicate(target));

    TCNSDstuDH a(&curve(1), nullptr);
    TCNSDstuDH peer(&curve(1), nullptr);
    __Kvo_CDSTUPoint pp;
    ASSERT_EQ(0u, a.generateXY(nullptr, nullptr));
    ASSERT_EQ(0u, peer.generateXY(&pp, nullptr));
    ASSERT_EQ(0u, a.duplicate(target));
    uint8_t k1[32];
    uint8_t k2[32];
    ASSERT_EQ(0u, a.getEncodeKey(&pp, k1));
    ASSERT_EQ(0u, target.getEncodeKey(&pp, k2));
    EXPECT_TRUE(sameBytes(k1, k2, 32));
    __Kvo_CDSTUDomainParams back;
    EXPECT_TRUE(target.getPars(&back));
    EXPECT_FALSE(none.getPars(&back));
}

// The private key handed out by value is a self-wiping holder equal to the held key.
TEST(DstuDHWrapper, KeyXIsAWipedCopy)
{
    TCNSDstuDH dh(&curve(0), nullptr);
    __Kvo_CDSTUBigNum x;
    ASSERT_EQ(0u, dh.generateXY(nullptr, &x));
    const TCNSSecretNum copy = dh.keyX();
    EXPECT_TRUE(sameBytes(&copy.get(), &x, sizeof x));
    alignas(TCNSSecretNum) unsigned char storage[sizeof(TCNSSecretNum)];
    auto* held = new (storage) TCNSSecretNum(x);
    held->~TCNSSecretNum();
    const unsigned char zero[sizeof(__Kvo_CDSTUBigNum)] = {};
    EXPECT_TRUE(sameBytes(storage, zero, sizeof zero));
}

// A verifier's prepared context is reused by the next wrapper given the same parameters and key;
// a context that ever held a private key never is.
TEST(Dstu4145Wrapper, VerifierContextsAreReusedSignersNever)
{
    kvo::pkiapi::emptyVerifierPool();
    __Kvo_CDSTUPoint pub;
    __Kvo_CDSTUBigNum priv;
    __Kvo_CDSTUBigNum sig;
    {
        TCNSDstu4145 signer(&curve(0), nullptr);
        ASSERT_EQ(0u, signer.generateXY(&pub, &priv));
        ASSERT_EQ(0u, signMessage(signer, sig));
        TCNSDstu4145 again(&curve(0), nullptr);
        ASSERT_EQ(0u, again.setXY(&pub, &priv));
    }
    EXPECT_EQ(0u, kvo::pkiapi::pooledVerifiers());

    CSPHandle first = 0;
    {
        TCNSDstu4145 v(&curve(0), nullptr);
        ASSERT_EQ(0u, v.setXY(&pub, nullptr));
        first = v.context();
        EXPECT_EQ(0u, verifyMessage(v, sig));
    }
    EXPECT_EQ(1u, kvo::pkiapi::pooledVerifiers());
    {
        TCNSDstu4145 v(&curve(0), nullptr);
        ASSERT_EQ(0u, v.setXY(&pub, nullptr));
        EXPECT_EQ(first, v.context());
        EXPECT_EQ(0u, verifyMessage(v, sig));
    }
    {
        // Another S-block for the hash is another context.
        uint8_t sblock[128];
        std::memcpy(sblock, Kvo_GetDefSBlock(), sizeof sblock);
        TCNSDstu4145 v(&curve(0), sblock);
        ASSERT_EQ(0u, v.setXY(&pub, nullptr));
        EXPECT_NE(first, v.context());
        // A private key set later keeps this context out of the pool.
        ASSERT_EQ(0u, v.setXY(&pub, &priv));
    }
    EXPECT_EQ(1u, kvo::pkiapi::pooledVerifiers());
    kvo::pkiapi::emptyVerifierPool();
    EXPECT_EQ(0u, kvo::pkiapi::pooledVerifiers());
}

// A remembered key-pair check does not let another private key through under the same public key.
TEST(Dstu4145Wrapper, MismatchedPrivateKeyIsRefusedAfterAMatchWasRemembered)
{
    TCNSDstu4145 gen(&curve(0), nullptr);
    __Kvo_CDSTUPoint pub;
    __Kvo_CDSTUBigNum priv;
    ASSERT_EQ(0u, gen.generateXY(&pub, &priv));
    TCNSDstu4145 other(&curve(0), nullptr);
    __Kvo_CDSTUBigNum otherPriv;
    ASSERT_EQ(0u, other.generateXY(nullptr, &otherPriv));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TCNSDstu4145 ok(&curve(0), nullptr);
        __Kvo_CDSTUPoint p = pub;
        EXPECT_EQ(0u, ok.setXY(&p, &priv));
        TCNSDstu4145 bad(&curve(0), nullptr);
        p = pub;
        EXPECT_EQ(0xC0702AF9u, bad.setXY(&p, &otherPriv));
    }
}

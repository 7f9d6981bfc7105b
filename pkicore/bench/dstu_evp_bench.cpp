// DSTU 4145 signing and verification through the crypto library's key calls (the engine's key
// method) and through its digest-and-sign calls, against the raw provider calls on a context set
// up once; curves 1 and 10.
#include <cstdint>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <algbridge/algbridge.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

namespace {

// One key pair in two forms, so that both roads do the same work: an EVP_PKEY for the crypto
// library's calls and a raw provider context given the same curve and the same keys. hash and msg
// hold the same 32 bytes, and sig is a ready signature for the raw verification.
struct Fixture
{
    EVP_PKEY* key = nullptr;
    CSPHandle raw = 0;
    __Kvo_CDSTUBigNum hash{};
    __Kvo_CDSTUBigNum sig{};
    unsigned char msg[32];

    explicit Fixture(int curve)
    {
        Kvo_OSSLInit();
        // Big-endian format: the key strings are the provider's own byte order.
        TKvoDSTUCtx ctx;
        ctx.setStdParams(static_cast<uint32_t>(curve) | TKvoDSTUCtx::kDstuClass);
        key = EVP_PKEY_new();
        ctx.doKeygen(key);
        const DSTU_KEYS* keys = EVP_PKEY_DSTU(key);
        // Only x is filled, from the public key string; the rest of the point stays zero. The
        // length goes through a one-byte cast, so a key string has to be shorter than 256 bytes to
        // come over whole.
        __Kvo_CDSTUPoint pub{};
        pub.x.length = static_cast<uint8_t>(ASN1_STRING_length(keys->pubkey));
        std::memcpy(pub.x.value, ASN1_STRING_get0_data(keys->pubkey), pub.x.length);
        __Kvo_CDSTUBigNum priv{};
        priv.length = static_cast<uint8_t>(ASN1_STRING_length(keys->privkey));
        std::memcpy(priv.value, ASN1_STRING_get0_data(keys->privkey), priv.length);
        __Kvo_CDSTUDomainParams rec{};
        Kvo_DSTUGetStdCurve(static_cast<uint32_t>(curve), &rec);
        Kvo_DSTUCreateCtx(&raw, nullptr);
        Kvo_DSTUSetParams(raw, &rec, 1);
        Kvo_DSTUSetPublicKey(raw, &pub, 1);
        Kvo_DSTUSetPrivateKey(raw, &priv, 1);
        hash.length = 32;
        for (int i = 0; i < 32; ++i) {
            // Fixed bytes, cut to eight bits: i = 0 gives 1, i = 19 gives 248, and i = 20 gives
            // 261 - 256 = 5.
            hash.value[i] = static_cast<uint8_t>(i * 13 + 1);
            msg[i] = hash.value[i];
        }
        // Comes last, as it needs the parameters, the private key and the hash set above.
        Kvo_DSTUSignHash(raw, &hash, &sig);
    }
    ~Fixture()
    {
        Kvo_DSTUDestroyCtx(raw);
        EVP_PKEY_free(key);
    }
};

// Both fixtures are built on the first call, whichever curve is asked for, and live until the
// program exits. The benchmarks call this before their loops, so key generation is never timed.
// Any number but 1 gets curve 10.
Fixture& fixture(int curve)
{
    static Fixture f1(1);
    static Fixture f10(10);
    return curve == 1 ? f1 : f10;
}

void BM_RawSignHash(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    // A result of its own, so that the fixture's sig stays as the constructor made it.
    __Kvo_CDSTUBigNum sig{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Kvo_DSTUSignHash(f.raw, &f.hash, &sig));
    }
}

void BM_RawVerifyHash(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Kvo_DSTUVerifyHashSign(f.raw, &f.hash, &f.sig));
    }
}

// A key context per signature, as the crypto library makes one for every signing call.
void BM_EvpSignHash(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    unsigned char sig[256];
    for (auto _ : state) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.key, nullptr);
        // Goes in as the room in sig and comes out as the signature's size, so it is set anew each
        // turn.
        size_t len = sizeof sig;
        EVP_PKEY_sign_init(ctx);
        benchmark::DoNotOptimize(EVP_PKEY_sign(ctx, sig, &len, f.msg, sizeof f.msg));
        EVP_PKEY_CTX_free(ctx);
    }
}

void BM_EvpVerifyHash(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    unsigned char sig[256];
    size_t len = sizeof sig;
    {
        // Signed once outside the timed loop; len then holds the real size that each verification
        // passes on.
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.key, nullptr);
        EVP_PKEY_sign_init(ctx);
        EVP_PKEY_sign(ctx, sig, &len, f.msg, sizeof f.msg);
        EVP_PKEY_CTX_free(ctx);
    }
    for (auto _ : state) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.key, nullptr);
        EVP_PKEY_verify_init(ctx);
        // A mismatch gives 0 and other errors may give a negative value, so only 1 counts as
        // success. SkipWithError does not leave the loop body, and the context is still freed
        // below.
        if (EVP_PKEY_verify(ctx, sig, len, f.msg, sizeof f.msg) != 1) {
            state.SkipWithError("verification failed");
        }
        EVP_PKEY_CTX_free(ctx);
    }
}

// The whole road of a certificate signature: digest context, GOST 34.311 of 32 bytes, signature.
void BM_EvpDigestSign(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    unsigned char sig[256];
    for (auto _ : state) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        size_t len = sizeof sig;
        EVP_DigestSignInit(md, nullptr, dstu34311_md(), nullptr, f.key);
        // Here msg is hashed first, while EVP_PKEY_sign takes the same bytes as a finished hash.
        benchmark::DoNotOptimize(EVP_DigestSign(md, sig, &len, f.msg, sizeof f.msg));
        EVP_MD_CTX_free(md);
    }
}

void BM_EvpDigestVerify(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    unsigned char sig[256];
    size_t len = sizeof sig;
    {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, dstu34311_md(), nullptr, f.key);
        EVP_DigestSign(md, sig, &len, f.msg, sizeof f.msg);
        EVP_MD_CTX_free(md);
    }
    for (auto _ : state) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(md, nullptr, dstu34311_md(), nullptr, f.key);
        if (EVP_DigestVerify(md, sig, len, f.msg, sizeof f.msg) != 1) {
            state.SkipWithError("verification failed");
        }
        // Also frees the key context that EVP_DigestVerifyInit made inside the digest context.
        EVP_MD_CTX_free(md);
    }
}

} // namespace

// The argument is the curve number handed to fixture().
BENCHMARK(BM_RawSignHash)->Arg(1)->Arg(10);
BENCHMARK(BM_EvpSignHash)->Arg(1)->Arg(10);
BENCHMARK(BM_EvpDigestSign)->Arg(1)->Arg(10);
BENCHMARK(BM_RawVerifyHash)->Arg(1)->Arg(10);
BENCHMARK(BM_EvpVerifyHash)->Arg(1)->Arg(10);
BENCHMARK(BM_EvpDigestVerify)->Arg(1)->Arg(10);

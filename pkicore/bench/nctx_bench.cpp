// Opening and saving a key container in memory: a native stream with keys on curves 1 and 10, a
// key-agreement key with parameters of its own and S-blocks, under a password; the argument is the
// number of certificates the container holds besides. BM_X509Decode is the crypto library
// decoding the same certificates, the yardstick of the goals below.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/ossl/dstu/dstu_engine.h>

namespace {

constexpr const char* kPassword = "bench password";

void addKey(TCBaseUserKeysContext& c, uint8_t list, const TCBaseDomainPars* pars, bool borrowed, bool ka)
{
    auto key = std::make_unique<TCPrivateKey>(0);
    key->generate(pars, borrowed);
    key->setFlags(KVO_PKEY_KEY_AGREEMENT, ka);
    key->initID(nullptr);
    c.list(list)->insert(key.release());
}

// The DER of an end-user certificate with a subject key identifier of its own (number n) and the
// issuing CA's key identifier, signed by the issuing P-256 key.
std::vector<unsigned char> certificate(EVP_PKEY* issuer, uint32_t n)
{
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(n) + 1);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("UA"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Owners"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Owner"), -1,
                               -1, 0);
    X509_set_subject_name(x, name);
    X509_NAME_free(name);
    X509_NAME* ca = X509_NAME_new();
    X509_NAME_add_entry_by_txt(ca, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("UA"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(ca, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Issuing CA"),
                               -1, -1, 0);
    X509_set_issuer_name(x, ca);
    X509_NAME_free(ca);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 365L * 86400L);
    X509_set_pubkey(x, issuer);
    unsigned char id[20] = {0x04};
    for (int i = 0; i < 4; ++i) {
        id[16 + i] = static_cast<unsigned char>(n >> (8 * i));
    }
    ASN1_OCTET_STRING* os = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(os, id, sizeof id);
    X509_add1_ext_i2d(x, NID_subject_key_identifier, os, 0, X509V3_ADD_DEFAULT);
    ASN1_OCTET_STRING_free(os);
    AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
    akid->keyid = ASN1_OCTET_STRING_new();
    const unsigned char caId[20] = {0xCA};
    ASN1_OCTET_STRING_set(akid->keyid, caId, sizeof caId);
    X509_add1_ext_i2d(x, NID_authority_key_identifier, akid, 0, X509V3_ADD_DEFAULT);
    AUTHORITY_KEYID_free(akid);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
    X509_EXTENSION* usage = X509V3_EXT_nconf_nid(nullptr, &ctx, NID_key_usage, "critical, digitalSignature");
    X509_add_ext(x, usage, -1);
    X509_EXTENSION_free(usage);
    X509_sign(x, issuer, EVP_sha256());
    unsigned char* p = nullptr;
    const int len = i2d_X509(x, &p);
    std::vector<unsigned char> der(p, p + (len > 0 ? len : 0));
    OPENSSL_free(p);
    X509_free(x);
    return der;
}

// The container, its certificates and its stream, made once per number of certificates.
struct Fixture
{
    TCBaseUserKeysContext container;
    std::vector<std::vector<unsigned char>> certs;
    std::vector<uint8_t> stream;

    explicit Fixture(int count)
    {
        Kvo_OSSLInit();
        TCDSTUDomainPars sign;
        sign.setAlgID(0x401);
        container.setDefSignPars(&sign);
        addKey(container, KVO_LIST_KEYS, container.getDefSignPars(), true, false);
        TCDSTUDomainPars ka;
        ka.setAlgID(0x481);
        uint8_t entries[128];
        for (int i = 0; i < 128; ++i) {
            entries[i] = static_cast<uint8_t>((i * 7 + i / 16) & 15);
        }
        ka.setSBlock(entries);
        addKey(container, KVO_LIST_KEYS, &ka, false, true);
        TCDSTUDomainPars curve10;
        curve10.setAlgID(0x40A);
        addKey(container, KVO_LIST_NEW_KEYS, &curve10, false, false);
        container.loaded();
        EVP_PKEY* issuer = EVP_EC_gen("P-256");
        for (int i = 0; i < count; ++i) {
            certs.push_back(certificate(issuer, static_cast<uint32_t>(i)));
            container.addCertificate(certs.back().data(), static_cast<int>(certs.back().size()));
        }
        EVP_PKEY_free(issuer);
        TCMemoryIOStream s;
        container.saveToStream(s, kPassword, true);
        const auto* p = static_cast<const uint8_t*>(s.bufferPtr());
        stream.assign(p, p + s.length());
    }
};

Fixture& fixture(int count)
{
    static std::map<int, std::unique_ptr<Fixture>> made;
    std::unique_ptr<Fixture>& f = made[count];
    if (!f) {
        f = std::make_unique<Fixture>(count);
    }
    return *f;
}

void BM_NctxOpen(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TCMemoryIOStream s(f.stream.data(), static_cast<unsigned>(f.stream.size()), 0);
        TCBaseUserKeysContext c;
        if (c.loadFromStream(s, kPassword) != 0 || c.list(KVO_LIST_CERTS)->getCount() != state.range(0)) {
            state.SkipWithError("the container does not open");
            break;
        }
        benchmark::DoNotOptimize(c.actSignKey());
    }
}

void BM_NctxSave(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TCMemoryIOStream s;
        if (f.container.saveToStream(s, kPassword, true) != 0) {
            state.SkipWithError("the container does not save");
            break;
        }
        benchmark::DoNotOptimize(s.length());
    }
}

void BM_X509Decode(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const std::vector<unsigned char>& der : f.certs) {
            const unsigned char* p = der.data();
            X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
            if (x == nullptr) {
                state.SkipWithError("a certificate does not decode");
                return;
            }
            X509_free(x);
        }
    }
}

} // namespace

// Goals: a container of keys only opens within 200 us; with 200 certificates it opens within 1.3x
// and saves within 2x the time the crypto library takes to decode those certificates.
BENCHMARK(BM_NctxOpen)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NctxSave)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X509Decode)->Arg(200)->Unit(benchmark::kMicrosecond);

// DSTU 4145 inside the crypto library: keys in both byte orders sign certificates and requests
// that the library's own checks accept, keys travel as SubjectPublicKeyInfo, PKCS#8 and PEM, and
// hostile records fail cleanly.
#include <pkicore/ossl/dstu/dstu_engine.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <pkicore/keys/dstu_support.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/TKvoEVP_MD.h>
#include <pkicore/ossl/dstu/TVmEvpKey.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/dstu/sblock_forms.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/temp_dir.h>

namespace {

using kvo::ossl::PkeyPtr;
using kvo::ossl::ReqPtr;
using kvo::ossl::X509Ptr;
using KeysPtr = kvo::ossl::Ptr<DSTU_KEYS, DSTU_KEYS_free>;
using kvo::ossl::BioPtr;

class DstuEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

// A fresh key pair on a standard curve; with both the key context can also hand out the same
// key in the other byte order.
PkeyPtr generate(int curve, bool littleEndian, PkeyPtr* otherOrder = nullptr)
{
    TKvoDSTUCtx ctx;
    ctx.doCtrl(112, littleEndian ? 1 : 0, nullptr);
    if (ctx.setStdParams(static_cast<uint32_t>(curve) | TKvoDSTUCtx::kDstuClass) != 0) {
        return nullptr;
    }
    PkeyPtr key(EVP_PKEY_new());
    if (ctx.doKeygen(key.get()) != 0) {
        return nullptr;
    }
    if (otherOrder != nullptr) {
        ctx.doCtrl(112, littleEndian ? 0 : 1, nullptr);
        otherOrder->reset(EVP_PKEY_new());
        if (ctx.toEVP_PKEY(otherOrder->get()) != 0) {
            return nullptr;
        }
    }
    return key;
}

std::vector<unsigned char> bytesOf(const ASN1_STRING* s)
{
    const unsigned char* d = ASN1_STRING_get0_data(s);
    return std::vector<unsigned char>(d, d + ASN1_STRING_length(s));
}

std::vector<unsigned char> reversed(std::vector<unsigned char> v)
{
    return std::vector<unsigned char>(v.rbegin(), v.rend());
}

X509Ptr selfSigned(EVP_PKEY* key)
{
    X509Ptr x(X509_new());
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7);
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("dstu test"),
                               -1, -1, 0);
    X509_set_issuer_name(x.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    if (X509_set_pubkey(x.get(), key) != 1 || X509_sign(x.get(), key, dstu34311_md()) <= 0) {
        return nullptr;
    }
    return x;
}

std::vector<unsigned char> der(X509* x)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509(x, &p);
    std::vector<unsigned char> out(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    return out;
}

X509Ptr parse(const std::vector<unsigned char>& d)
{
    const unsigned char* p = d.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(d.size())));
}

struct KeyCase
{
    const char* name;
    int curve;
    bool littleEndian;
};

constexpr KeyCase kKeyCases[] = {
    {"curve 1 little-endian", 1, true},
    {"curve 1 big-endian", 1, false},
    {"curve 10 little-endian", 10, true},
    {"curve 10 big-endian", 10, false},
};

// Certificates signed through the engine verify with the library's own X509_verify after a DER
// round trip, and one flipped byte of the signed part or the signature makes them fail.
TEST_F(DstuEngine, CertificatesSignAndVerifyOnBothCurvesAndOrders)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        PkeyPtr key = generate(c.curve, c.littleEndian);
        ASSERT_TRUE(key);
        X509Ptr cert = selfSigned(key.get());
        ASSERT_TRUE(cert);
        EXPECT_EQ(1, X509_verify(cert.get(), key.get()));

        const std::vector<unsigned char> d = der(cert.get());
        X509Ptr back = parse(d);
        ASSERT_TRUE(back);
        EVP_PKEY* pub = X509_get0_pubkey(back.get());
        ASSERT_NE(nullptr, pub);
        EXPECT_EQ(1, X509_verify(back.get(), pub));
        EXPECT_EQ(c.littleEndian ? KVO_NID_DSTUkeyFormat_PB : KVO_NID_algprovbe, EVP_PKEY_DSTU(pub)->format);

        // The signature algorithm is the little-endian key OID whatever the key's format, with no
        // parameters, and the signature is a DER OCTET STRING inside the BIT STRING.
        const ASN1_BIT_STRING* sig = nullptr;
        const X509_ALGOR* alg = nullptr;
        X509_get0_signature(&sig, &alg, back.get());
        const ASN1_OBJECT* obj = nullptr;
        int ptype = 0;
        X509_ALGOR_get0(&obj, &ptype, nullptr, alg);
        EXPECT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OBJ_obj2nid(obj));
        EXPECT_EQ(V_ASN1_UNDEF, ptype);
        const unsigned char* sp = ASN1_STRING_get0_data(sig);
        ASN1_OCTET_STRING* inner = d2i_ASN1_OCTET_STRING(nullptr, &sp, ASN1_STRING_length(sig));
        ASSERT_NE(nullptr, inner);
        EXPECT_EQ(c.curve == 1 ? 42 : 108, ASN1_STRING_length(inner));
        ASN1_OCTET_STRING_free(inner);

        // A byte of the subject name (in the signed part) and the last signature byte.
        const std::string text(d.begin(), d.end());
        const size_t inName = text.find("dstu test");
        ASSERT_NE(std::string::npos, inName);
        for (size_t at : {inName, d.size() - 1}) {
            std::vector<unsigned char> bad = d;
            bad[at] ^= 0x01;
            X509Ptr tampered = parse(bad);
            ASSERT_TRUE(tampered);
            EXPECT_NE(1, X509_verify(tampered.get(), pub)) << "byte " << at;
        }
        ERR_clear_error();
    }
}

// PKCS#10 requests signed through the engine pass X509_REQ_verify, and fail when tampered.
TEST_F(DstuEngine, RequestsSignAndVerify)
{
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        PkeyPtr key = generate(c.curve, c.littleEndian);
        ASSERT_TRUE(key);
        ReqPtr req(X509_REQ_new());
        X509_NAME_add_entry_by_txt(X509_REQ_get_subject_name(req.get()), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("requester"), -1, -1, 0);
        ASSERT_EQ(1, X509_REQ_set_pubkey(req.get(), key.get()));
        ASSERT_GT(X509_REQ_sign(req.get(), key.get(), dstu34311_md()), 0);

        unsigned char* p = nullptr;
        const int n = i2d_X509_REQ(req.get(), &p);
        ASSERT_GT(n, 0);
        std::vector<unsigned char> d(p, p + n);
        OPENSSL_free(p);
        const unsigned char* q = d.data();
        ReqPtr back(d2i_X509_REQ(nullptr, &q, n));
        ASSERT_TRUE(back);
        EVP_PKEY* pub = X509_REQ_get0_pubkey(back.get());
        ASSERT_NE(nullptr, pub);
        EXPECT_EQ(1, X509_REQ_verify(back.get(), pub));

        d[d.size() - 3] ^= 0x80;
        q = d.data();
        ReqPtr tampered(d2i_X509_REQ(nullptr, &q, n));
        ASSERT_TRUE(tampered);
        EXPECT_NE(1, X509_REQ_verify(tampered.get(), pub));
        ERR_clear_error();
    }
}

// The same key in the two formats: key strings and parameter octets are mirrored, the PKCS#8
// private key octets are the same (little-endian in both), and PEM private keys round-trip.
TEST_F(DstuEngine, ByteOrdersAndPrivateKeyForms)
{
    PkeyPtr be;
    PkeyPtr le = generate(1, true, &be);
    ASSERT_TRUE(le);
    ASSERT_TRUE(be);
    const DSTU_KEYS* kle = EVP_PKEY_DSTU(le.get());
    const DSTU_KEYS* kbe = EVP_PKEY_DSTU(be.get());
    ASSERT_NE(nullptr, kle);
    ASSERT_NE(nullptr, kbe);
    EXPECT_EQ(KVO_NID_DSTUkeyFormat_PB, kle->format);
    EXPECT_EQ(KVO_NID_algprovbe, kbe->format);
    EXPECT_EQ(21, ASN1_STRING_length(kle->pubkey));
    EXPECT_EQ(reversed(bytesOf(kle->pubkey)), bytesOf(kbe->pubkey));
    EXPECT_EQ(reversed(bytesOf(kle->privkey)), bytesOf(kbe->privkey));
    EXPECT_EQ(1, EVP_PKEY_eq(le.get(), le.get()));

    auto p8octets = [](EVP_PKEY* k) {
        PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(k);
        std::vector<unsigned char> out;
        const unsigned char* p = nullptr;
        int n = 0;
        if (p8 != nullptr && PKCS8_pkey_get0(nullptr, &p, &n, nullptr, p8) == 1) {
            out.assign(p, p + n);
        }
        PKCS8_PRIV_KEY_INFO_free(p8);
        return out;
    };
    const std::vector<unsigned char> octLe = p8octets(le.get());
    ASSERT_FALSE(octLe.empty());
    EXPECT_EQ(octLe, p8octets(be.get()));
    EXPECT_EQ(bytesOf(kle->privkey), octLe);

    for (EVP_PKEY* k : {le.get(), be.get()}) {
        BioPtr mem(BIO_new(BIO_s_mem()));
        ASSERT_EQ(1, PEM_write_bio_PrivateKey(mem.get(), k, nullptr, nullptr, 0, nullptr, nullptr));
        PkeyPtr back(PEM_read_bio_PrivateKey(mem.get(), nullptr, nullptr, nullptr));
        ASSERT_TRUE(back);
        const DSTU_KEYS* a = EVP_PKEY_DSTU(k);
        const DSTU_KEYS* b = EVP_PKEY_DSTU(back.get());
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(a->format, b->format);
        EXPECT_EQ(bytesOf(a->privkey), bytesOf(b->privkey));
        // PKCS#8 carries no public key: it is made again from the private one.
        ASSERT_NE(nullptr, b->pubkey);
        EXPECT_EQ(bytesOf(a->pubkey), bytesOf(b->pubkey));
    }
    ERR_clear_error();
}

// A private key read back from PEM or from PKCS#8 DER signs, and the signature verifies with the
// original key: on standard curves in both byte orders and on explicit parameters.
TEST_F(DstuEngine, PrivateKeyReadBackSigns)
{
    __Kvo_CDSTUDomainParams explicitCurve{};
    ASSERT_EQ(0, Kvo_DSTUGetStdCurve(3, &explicitCurve));
    TKvoDSTUCtx explicitCtx;
    explicitCtx.doCtrl(112, 1, nullptr);
    ASSERT_EQ(0u, explicitCtx.doCtrl(102, sizeof explicitCurve, &explicitCurve));
    PkeyPtr explicitKey(EVP_PKEY_new());
    ASSERT_EQ(0u, explicitCtx.doKeygen(explicitKey.get()));
    struct Row
    {
        const char* name;
        PkeyPtr key;
    };
    Row rows[] = {
        {"curve 1 little-endian", generate(1, true)},
        {"curve 10 big-endian", generate(10, false)},
        {"explicit parameters", std::move(explicitKey)},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.key);
        PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(r.key.get());
        ASSERT_NE(nullptr, p8);
        unsigned char* p8der = nullptr;
        const int p8len = i2d_PKCS8_PRIV_KEY_INFO(p8, &p8der);
        PKCS8_PRIV_KEY_INFO_free(p8);
        ASSERT_GT(p8len, 0);
        const std::vector<unsigned char> pkcs8(p8der, p8der + p8len);
        OPENSSL_free(p8der);
        BioPtr mem(BIO_new(BIO_s_mem()));
        ASSERT_EQ(1, PEM_write_bio_PrivateKey(mem.get(), r.key.get(), nullptr, nullptr, 0, nullptr, nullptr));

        const unsigned char* q = pkcs8.data();
        PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &q, static_cast<long>(pkcs8.size()));
        ASSERT_NE(nullptr, info);
        PkeyPtr fromPkcs8(EVP_PKCS82PKEY(info));
        PKCS8_PRIV_KEY_INFO_free(info);
        PkeyPtr fromPem(PEM_read_bio_PrivateKey(mem.get(), nullptr, nullptr, nullptr));
        for (const PkeyPtr* back : {&fromPkcs8, &fromPem}) {
            SCOPED_TRACE(back == &fromPkcs8 ? "PKCS#8" : "PEM");
            ASSERT_TRUE(*back);
            const DSTU_KEYS* b = EVP_PKEY_DSTU(back->get());
            ASSERT_NE(nullptr, b);
            ASSERT_NE(nullptr, b->pubkey);
            EXPECT_EQ(bytesOf(EVP_PKEY_DSTU(r.key.get())->pubkey), bytesOf(b->pubkey));
            X509Ptr cert = selfSigned(back->get());
            ASSERT_TRUE(cert);
            EXPECT_EQ(1, X509_verify(cert.get(), r.key.get()));
        }
    }
    ERR_clear_error();
}

// Explicit parameters written in the two formats carry B and the base point mirrored, and read
// back to the same curve.
TEST_F(DstuEngine, ExplicitParametersRoundTripInBothOrders)
{
    __Kvo_CDSTUDomainParams curve{};
    ASSERT_EQ(0, Kvo_DSTUGetStdCurve(3, &curve));
    // The standard record holds the base point as x and y; the ASN.1 record carries it packed.
    __Kvo_CDSTUDomainParams packed = curve;
    ASSERT_EQ(0u, DSTU_PackBasePoint(&packed, 1));
    ASSERT_EQ(0, packed.p.y.length);
    std::vector<unsigned char> bOctets[2];
    std::vector<unsigned char> pOctets[2];
    for (int le = 0; le < 2; ++le) {
        TKvoDSTUCtx ctx;
        ctx.doCtrl(112, le, nullptr);
        ASSERT_EQ(0u, ctx.doCtrl(102, sizeof curve, &curve));
        KeysPtr keys(DSTU_KEYS_new());
        ASSERT_EQ(0u, ctx.toDSTU_KEYS(keys.get()));
        EXPECT_EQ(le != 0 ? KVO_NID_DSTUkeyFormat_PB : KVO_NID_algprovbe, keys->format);
        ASSERT_EQ(0, keys->params->type);
        bOctets[le] = bytesOf(keys->params->value.ecBinary->B);
        pOctets[le] = bytesOf(keys->params->value.ecBinary->bp->value.p);

        unsigned char* d = nullptr;
        const int n = i2d_DSTU_KEYS(keys.get(), &d);
        ASSERT_GT(n, 0);
        const unsigned char* p = d;
        KeysPtr back(d2i_DSTU_KEYS(nullptr, &p, n));
        OPENSSL_free(d);
        ASSERT_TRUE(back);
        back->format = keys->format;
        TKvoDSTUCtx read;
        ASSERT_EQ(0u, read.fromDSTU_KEYS(back.get()));
        const __Kvo_CDSTUDomainParams* got = read.params();
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(0, std::memcmp(got, &packed, offsetof(__Kvo_CDSTUDomainParams, sigBits)));
    }
    EXPECT_EQ(reversed(bOctets[0]), bOctets[1]);
    EXPECT_EQ(reversed(pOctets[0]), pOctets[1]);
}

// Named curves load by their object; an object that names no standard curve does not.
TEST_F(DstuEngine, NamedCurveRecords)
{
    struct Row
    {
        const char* name;
        int nid;
        KvoStatus status;
        uint32_t curve;
    };
    const Row rows[] = {
        {"uacurve163", KVO_NID_uacurve163, 0, 1},
        {"uacurve431", KVO_NID_uacurve431, 0, 10},
        {"hash object", KVO_NID_dstu34311, 0xC0800004u, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KeysPtr keys(DSTU_KEYS_new());
        keys->params->type = 1;
        keys->params->value.namedCurve = OBJ_dup(Kvo_OBJ_nid2obj(r.nid));
        TKvoDSTUCtx ctx;
        EXPECT_EQ(r.status, ctx.fromDSTU_KEYS(keys.get()));
        EXPECT_EQ(r.curve, ctx.algWord() & TKvoDSTUCtx::kCurveMask);
    }
}

// Command 113 selects a standard curve by its algorithm word or by its object number. The words
// 0x401..0x404 are also the numbers 1025..1028 and once loaded curves 7..10 as objects; as words
// they name curves 1..4. Every word form of the ten curves (bare number, with the DSTU class, with
// key agreement, with the byte-order bit, which stays the context's own) loads its curve; the
// object numbers that are no word (1019..1024) still select theirs; anything else loads nothing.
TEST_F(DstuEngine, StandardCurveCommandTakesWordsAndObjects)
{
    struct Row
    {
        int number;
        uint32_t curve;
        uint32_t kept; // bits of the word the context keeps besides the curve and class
    };
    std::vector<Row> rows;
    for (uint32_t c = 1; c <= 10; ++c) {
        const int n = static_cast<int>(c);
        rows.push_back({n, c, 0});
        rows.push_back({0x400 | n, c, 0});
        rows.push_back({0x480 | n, c, 0x80});
        rows.push_back({0x2400 | n, c, 0});
        if (c <= 6) {
            rows.push_back({KVO_NID_uacurve163 + n - 1, c, 0});
        }
    }
    for (const int none : {0, 0x480, 0x40B, 0x40F, 0x48C, 0x410, 0x411, 0x421, 0x1401,
                           static_cast<int>(KVO_NID_algprovbe), -1}) {
        rows.push_back({none, 0, 0});
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "number 0x" << std::hex << r.number);
        for (const bool le : {false, true}) {
            TKvoDSTUCtx ctx;
            ctx.doCtrl(112, le ? 1 : 0, nullptr);
            const KvoStatus st = ctx.doCtrl(113, r.number, nullptr);
            if (r.curve == 0) {
                EXPECT_EQ(0xC0800004u, st);
                EXPECT_EQ(nullptr, ctx.params());
                continue;
            }
            ASSERT_EQ(0u, st);
            const uint32_t byteOrder = le ? TKvoDSTUCtx::kLittleEndian : 0;
            EXPECT_EQ(r.curve | TKvoDSTUCtx::kDstuClass | r.kept | byteOrder, ctx.algWord());
            __Kvo_CDSTUDomainParams expected{};
            ASSERT_EQ(0, Kvo_DSTUGetStdCurve(r.curve, &expected));
            ASSERT_NE(nullptr, ctx.params());
            EXPECT_EQ(0, std::memcmp(&expected, ctx.params(), sizeof expected));
        }
    }
}

// S-block entries come from callers and from key records; one above 15 would be packed into
// another S-block when the key is written. Refused through command 101 and in a record, with the
// context's S-block unchanged; entries of 0..15 and the packed form are taken.
TEST_F(DstuEngine, SblockEntriesAboveFifteenAreRefused)
{
    uint8_t good[128];
    for (int i = 0; i < 128; ++i) {
        good[i] = static_cast<uint8_t>((i * 3 + i / 16) & 0x0F);
    }
    uint8_t bad[128];
    std::memcpy(bad, good, sizeof bad);
    bad[9] = 0x1C;

    TKvoDSTUCtx ctx;
    EXPECT_EQ(0xC0800005u, ctx.doCtrl(101, sizeof bad, bad));
    EXPECT_FALSE(ctx.haseSBlock());
    ASSERT_EQ(0u, ctx.doCtrl(101, sizeof good, good));
    EXPECT_EQ(0xC0800005u, ctx.doCtrl(101, sizeof bad, bad));
    ASSERT_EQ(0u, ctx.doCtrl(113, 0x401, nullptr));
    KeysPtr written(DSTU_KEYS_new());
    ASSERT_EQ(0u, ctx.toDSTU_KEYS(written.get()));
    int n = 0;
    const unsigned char* packed = DSTU_KEYS_getSBlock(written.get(), &n);
    ASSERT_EQ(64, n);
    uint8_t back[128];
    unpackSblockData(packed, back);
    EXPECT_EQ(0, std::memcmp(good, back, sizeof back));

    KeysPtr record(DSTU_KEYS_new());
    ASSERT_EQ(0u, ctx.toDSTU_KEYS(record.get()));
    ASSERT_EQ(1, DSTU_KEYS_setSBlock(record.get(), bad, sizeof bad));
    TKvoDSTUCtx reader;
    EXPECT_EQ(0xC0800005u, reader.fromDSTU_KEYS(record.get()));
    ASSERT_EQ(1, DSTU_KEYS_setSBlock(record.get(), good, sizeof good));
    EXPECT_EQ(0u, reader.fromDSTU_KEYS(record.get()));
    EXPECT_TRUE(reader.haseSBlock());
}

// Reading into a record that holds keys: bytes that do not decode leave the record as it was (its
// key strings were freed unwiped and leaked, and the caller's pointer cleared, before), and the
// input position stays; bytes that decode replace its parameters and keep its keys.
TEST_F(DstuEngine, ReadingIntoAKeyRecordKeepsItOnFailure)
{
    PkeyPtr key = generate(1, true);
    ASSERT_TRUE(key);
    KeysPtr held(DSTU_KEYS_dup(EVP_PKEY_DSTU(key.get())));
    ASSERT_TRUE(held);
    ASSERT_NE(nullptr, held->privkey);
    ASSERT_NE(nullptr, held->pubkey);
    unsigned char* der = nullptr;
    const int n = i2d_DSTU_KEYS(held.get(), &der);
    ASSERT_GT(n, 0);
    const std::vector<unsigned char> own(der, der + n);
    OPENSSL_free(der);
    const std::vector<unsigned char> priv(ASN1_STRING_get0_data(held->privkey),
                                          ASN1_STRING_get0_data(held->privkey) +
                                              ASN1_STRING_length(held->privkey));

    const std::vector<std::vector<unsigned char>> broken = {
        std::vector<unsigned char>(own.begin(), own.end() - 1),
        {0x30, 0x03, 0x02, 0x01, 0x00},
        {0x04, 0x01, 0x00},
    };
    for (const auto& bytes : broken) {
        SCOPED_TRACE(bytes.size());
        DSTU_KEYS* existing = held.get();
        const unsigned char* p = bytes.data();
        EXPECT_EQ(nullptr, d2i_DSTU_KEYS(&existing, &p, static_cast<long>(bytes.size())));
        ASSERT_EQ(held.get(), existing);
        EXPECT_EQ(bytes.data(), p);
        unsigned char* again = nullptr;
        const int m = i2d_DSTU_KEYS(held.get(), &again);
        ASSERT_EQ(n, m);
        EXPECT_EQ(0, std::memcmp(own.data(), again, own.size()));
        OPENSSL_free(again);
        ASSERT_NE(nullptr, held->privkey);
        EXPECT_EQ(priv, std::vector<unsigned char>(ASN1_STRING_get0_data(held->privkey),
                                                   ASN1_STRING_get0_data(held->privkey) +
                                                       ASN1_STRING_length(held->privkey)));
    }

    PkeyPtr other = generate(10, true);
    ASSERT_TRUE(other);
    unsigned char* otherDer = nullptr;
    const int on = i2d_DSTU_KEYS(EVP_PKEY_DSTU(other.get()), &otherDer);
    ASSERT_GT(on, 0);
    DSTU_KEYS* existing = held.get();
    const unsigned char* p = otherDer;
    EXPECT_EQ(held.get(), d2i_DSTU_KEYS(&existing, &p, on));
    EXPECT_EQ(held.get(), existing);
    EXPECT_EQ(otherDer + on, p);
    unsigned char* now = nullptr;
    ASSERT_EQ(on, i2d_DSTU_KEYS(held.get(), &now));
    EXPECT_EQ(0, std::memcmp(otherDer, now, static_cast<size_t>(on)));
    OPENSSL_free(now);
    OPENSSL_free(otherDer);
    EXPECT_NE(nullptr, held->privkey);
    EXPECT_NE(nullptr, held->pubkey);

    DSTU_KEYS* fresh = nullptr;
    p = own.data();
    KeysPtr made(d2i_DSTU_KEYS(&fresh, &p, static_cast<long>(own.size())));
    EXPECT_EQ(made.get(), fresh);
    ERR_clear_error();
}

// Signature lengths: the wrapped form counts its header, the raw form does not; a bare signature
// (as PKCS#7 signer infos carry it) verifies through the fallback.
TEST_F(DstuEngine, SignatureFormsAndLengths)
{
    PkeyPtr key = generate(1, true);
    ASSERT_TRUE(key);
    TKvoDSTUCtx ctx;
    size_t len = 0;
    ASSERT_EQ(0u, ctx.doSign(key.get(), nullptr, &len, nullptr, 0));
    EXPECT_EQ(44u, len);
    ctx.doCtrl(115, 0, nullptr);
    ASSERT_EQ(0u, ctx.doSign(key.get(), nullptr, &len, nullptr, 0));
    EXPECT_EQ(42u, len);

    unsigned char hash[32];
    for (int i = 0; i < 32; ++i) {
        hash[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    unsigned char sig[64];
    len = sizeof sig;
    ASSERT_EQ(0u, ctx.doSign(key.get(), sig, &len, hash, sizeof hash));
    ASSERT_EQ(42u, len);
    EXPECT_FALSE(ctx.rawFlag());
    // Without the raw request the bare bytes do not decode as wrapped and are taken as they are.
    EXPECT_EQ(0u, ctx.doVerify(key.get(), sig, len, hash, sizeof hash));
    sig[5] ^= 1;
    EXPECT_NE(0u, ctx.doVerify(key.get(), sig, len, hash, sizeof hash));

    // Wrong lengths and a signature too short for the room given.
    unsigned char small[10];
    len = sizeof small;
    EXPECT_NE(0u, ctx.doSign(key.get(), small, &len, hash, sizeof hash));
    EXPECT_EQ(0u, len);
    std::vector<unsigned char> huge(300, 0x11);
    EXPECT_NE(0u, ctx.doVerify(key.get(), huge.data(), huge.size(), hash, sizeof hash));
    EXPECT_NE(0u, ctx.doVerify(key.get(), sig, 0, hash, sizeof hash));
}

// The digest context: GOST 34.311 under the key's S-block, raw signatures of a given hash, the
// used-up state after signing, and the no-key statuses.
TEST_F(DstuEngine, DigestContextLifecycle)
{
    PkeyPtr key = generate(1, true);
    ASSERT_TRUE(key);
    TKvoEVP_MD md(key.get());
    ASSERT_TRUE(md.isGood());
    EXPECT_EQ(KVO_NID_dstu34311, md.nid());
    ASSERT_TRUE(md.init());
    ASSERT_TRUE(md.update("abc", 3));
    ASSERT_TRUE(md.final(nullptr, nullptr));
    EXPECT_EQ(32, md.lastLength());
    const std::vector<unsigned char> h(md.buffer(), md.buffer() + 32);

    unsigned char sig[128];
    unsigned sigLen = sizeof sig;
    ASSERT_EQ(0u, md.signHash(h.data(), 32, sig, &sigLen));
    EXPECT_EQ(42u, sigLen); // bare form: no OCTET STRING header
    EXPECT_FALSE(md.isGood());
    EXPECT_TRUE(md.init());

    ASSERT_TRUE(md.setEVP_PKEY(key.get()));
    EXPECT_EQ(0u, md.verifyHash(h.data(), 32, sig, sigLen));
    ASSERT_TRUE(md.setEVP_PKEY(key.get()));
    sig[0] ^= 1;
    EXPECT_EQ(0xC0800021u, md.verifyHash(h.data(), 32, sig, sigLen));
    EXPECT_TRUE(md.isGood()); // a failed check leaves the context usable

    // Sign and verify the accumulated digest.
    ASSERT_TRUE(md.setEVP_PKEY(key.get()));
    ASSERT_TRUE(md.update("payload", 7));
    unsigned wrappedLen = sizeof sig;
    ASSERT_EQ(0u, md.sign(sig, &wrappedLen));
    EXPECT_EQ(44u, wrappedLen);
    ASSERT_TRUE(md.setEVP_PKEY(key.get()));
    ASSERT_TRUE(md.update("payload", 7));
    EXPECT_EQ(0u, md.verify(sig, wrappedLen));
    ASSERT_TRUE(md.setEVP_PKEY(key.get()));
    ASSERT_TRUE(md.update("payloaD", 7));
    EXPECT_EQ(0xC0800021u, md.verify(sig, wrappedLen));

    TKvoEVP_MD none;
    EXPECT_FALSE(none.isGood());
    EXPECT_EQ(0xC0800019u, none.sign(sig, &sigLen));
    EXPECT_EQ(0xC0800019u, none.verify(sig, sigLen));
    EXPECT_EQ(0xC0800019u, none.signHash(h.data(), 32, sig, &sigLen));
    EXPECT_EQ(0xC0800019u, none.verifyHash(h.data(), 32, sig, sigLen));
    ERR_clear_error();
}

// A key's own S-block changes the digest; a digest not bound to a key uses the default one.
TEST_F(DstuEngine, DigestFollowsTheKeysSblock)
{
    PkeyPtr key = generate(1, true);
    ASSERT_TRUE(key);
    auto hashWith = [](EVP_PKEY* k) {
        TKvoEVP_MD md(k);
        std::vector<unsigned char> out(32);
        unsigned n = 0;
        md.update("abc", 3);
        md.final(out.data(), &n);
        return out;
    };
    const std::vector<unsigned char> plain = hashWith(key.get());

    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::vector<unsigned char> unbound(32);
    unsigned n = 0;
    ASSERT_EQ(1, EVP_DigestInit_ex(ctx, dstu34311_md(), nullptr));
    EVP_DigestUpdate(ctx, "abc", 3);
    EVP_DigestFinal_ex(ctx, unbound.data(), &n);
    EVP_MD_CTX_free(ctx);
    EXPECT_EQ(plain, unbound);

    unsigned char packed[64];
    for (int i = 0; i < 64; ++i) {
        packed[i] = static_cast<unsigned char>((((i * 5 + 3) & 0xF) << 4) | ((i * 11 + 9) & 0xF));
    }
    ASSERT_EQ(1, DSTU_KEYS_setSBlock(EVP_PKEY_DSTU(key.get()), packed, 64));
    EXPECT_NE(plain, hashWith(key.get()));

    // An S-block of any other length is refused instead of being read past its end.
    ASSERT_EQ(1, DSTU_KEYS_setSBlock(EVP_PKEY_DSTU(key.get()), packed, 63));
    TKvoDSTUCtx c;
    EXPECT_EQ(0xC0800043u, c.fromEVP_PKEY(key.get()));
}

// Freeing one holder of a shared key leaves the other holder's key data intact.
TEST_F(DstuEngine, FreeingASharedKeyKeepsItsData)
{
    PkeyPtr key = generate(1, false);
    ASSERT_TRUE(key);
    X509Ptr cert = selfSigned(key.get());
    ASSERT_TRUE(cert);
    EVP_PKEY* extra = X509_get_pubkey(cert.get()); // a second reference to the cached key
    ASSERT_NE(nullptr, extra);
    DSTU_EVP_PKEY_free(extra);
    EVP_PKEY* cached = X509_get0_pubkey(cert.get());
    ASSERT_NE(nullptr, EVP_PKEY_DSTU(cached));
    EXPECT_EQ(1, X509_verify(cert.get(), cached));

    TVmEvpKey a(X509_get_pubkey(cert.get()));
    TVmEvpKey b(a);
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(KVO_NID_algprovbe, b.nid());
    TVmEvpKey fresh;
    EXPECT_TRUE(fresh.empty());
}

// Hostile public keys, parameters and PKCS#8 fail with a clear result.
TEST_F(DstuEngine, MalformedInputFails)
{
    PkeyPtr key = generate(1, true);
    ASSERT_TRUE(key);
    X509_PUBKEY* spki = nullptr;
    ASSERT_EQ(1, X509_PUBKEY_set(&spki, key.get()));
    unsigned char* d = nullptr;
    const int n = i2d_X509_PUBKEY(spki, &d);
    X509_PUBKEY_free(spki);
    ASSERT_GT(n, 0);
    const std::vector<unsigned char> good(d, d + n);
    OPENSSL_free(d);

    // Every truncation of a valid SubjectPublicKeyInfo is refused.
    for (size_t cut = 1; cut < good.size(); ++cut) {
        const unsigned char* p = good.data();
        X509_PUBKEY* pk = d2i_X509_PUBKEY(nullptr, &p, static_cast<long>(cut));
        if (pk != nullptr) {
            EVP_PKEY* k = DSTU_X509_PUBKEY_get(pk);
            EXPECT_EQ(nullptr, k) << cut;
            EVP_PKEY_free(k);
            X509_PUBKEY_free(pk);
        }
    }

    // A public key without parameters decodes but cannot verify: no parameters.
    X509_PUBKEY* bare = X509_PUBKEY_new();
    unsigned char* os = nullptr;
    const int osLen = i2d_ASN1_OCTET_STRING(EVP_PKEY_DSTU(key.get())->pubkey, &os);
    ASSERT_EQ(1, X509_PUBKEY_set0_param(bare, OBJ_dup(Kvo_OBJ_nid2obj(KVO_NID_DSTUkeyFormat_PB)),
                                        V_ASN1_UNDEF, nullptr, os, osLen));
    PkeyPtr noParams(DSTU_X509_PUBKEY_get(bare));
    X509_PUBKEY_free(bare);
    ASSERT_TRUE(noParams);
    TKvoDSTUCtx ctx;
    unsigned char hash[32] = {1};
    unsigned char sig[44] = {0x04, 42};
    EXPECT_EQ(0xC0800005u, ctx.doVerify(noParams.get(), sig, sizeof sig, hash, sizeof hash));

    // Parameter records: garbage, an unknown curve object, oversized numbers.
    const std::vector<std::vector<unsigned char>> records = {
        {0x30, 0x03, 0x02, 0x01, 0x00},
        {0x30, 0x05, 0x06, 0x03, 0x2A, 0x03, 0x04},
        {0x30, 0x80},
    };
    for (const auto& r : records) {
        const unsigned char* p = r.data();
        KeysPtr k(d2i_DSTU_KEYS(nullptr, &p, static_cast<long>(r.size())));
        if (k) {
            TKvoDSTUCtx c;
            EXPECT_NE(0u, c.fromDSTU_KEYS(k.get()));
        }
    }
    __Kvo_CDSTUDomainParams curve{};
    ASSERT_EQ(0, Kvo_DSTUGetStdCurve(1, &curve));
    TKvoDSTUCtx writer;
    ASSERT_EQ(0u, writer.doCtrl(102, sizeof curve, &curve));
    KeysPtr big(DSTU_KEYS_new());
    ASSERT_EQ(0u, writer.toDSTU_KEYS(big.get()));
    std::vector<unsigned char> longB(300, 0x5A);
    ASN1_OCTET_STRING_set(big->params->value.ecBinary->B, longB.data(), static_cast<int>(longB.size()));
    TKvoDSTUCtx c;
    ASSERT_EQ(0u, c.fromDSTU_KEYS(big.get()));
    EXPECT_EQ(0, c.params()->b.length); // cut to 256 bytes, which the record reads as no value
    EXPECT_NE(0u, c.initHDSTU4145(true));
    ERR_clear_error();
}

// A certificate written by the system opens in the openssl command line.
TEST_F(DstuEngine, CertificateOpensInOpensslCommandLine)
{
    PkeyPtr key = generate(1, true);
    ASSERT_TRUE(key);
    X509Ptr cert = selfSigned(key.get());
    ASSERT_TRUE(cert);
    testsupport::TempDir dir;
    const std::string path = dir.file("cert.pem");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(1, PEM_write_X509(f, cert.get()));
    std::fclose(f);
    const std::string cmd = "openssl asn1parse -in " + path + " > " + dir.file("out.txt") + " 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    FILE* o = std::fopen(dir.file("out.txt").c_str(), "r");
    ASSERT_NE(nullptr, o);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, o) != nullptr) {
        text += buf;
    }
    std::fclose(o);
    EXPECT_NE(std::string::npos, text.find("DSTU 4145-2002 little endian")) << text;
}

// Taking the engine out and putting it back leaves signing working; keys made before keep theirs.
TEST_F(DstuEngine, EngineUnloadsAndLoadsAgain)
{
    PkeyPtr before = generate(1, true);
    ASSERT_TRUE(before);
    EXPECT_NE(nullptr, dstu4145PKM());
    ASSERT_EQ(1, Kvo_OSSLCleanup());
    ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
    EXPECT_NE(nullptr, dstu4145ASN1Meth());
    PkeyPtr after = generate(10, false);
    ASSERT_TRUE(after);
    X509Ptr cert = selfSigned(after.get());
    ASSERT_TRUE(cert);
    EXPECT_EQ(1, X509_verify(cert.get(), after.get()));
    X509Ptr old = selfSigned(before.get());
    ASSERT_TRUE(old);
    EXPECT_EQ(1, X509_verify(old.get(), before.get()));
}

} // namespace

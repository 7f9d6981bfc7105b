// The container context's keys: a container made from fixed private numbers signs, verifies and
// agrees keys once saved and loaded; a key-agreement change of an owner whose key-agreement key has
// its own certificate; key-agreement parameters taken from a crypto-parameter template.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algbridge/algbridge.h>
#include <baselib/byte_order.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/keys/TKvoSign.h>
#include <pkicore/keys/dstu_records.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/temp_dir.h>
#include <testsupport/vectors.h>

#include "test_ca.h"
#include <testsupport/container_fixture.h>

namespace {

using testsupport::Bytes;
using testsupport::fromHex;

using testca::kDay;
using testca::nameOf;
using testca::newCsp;
using testca::requestHasExt;
using testca::requestKeyUsage;
constexpr const char* kPassword = "ключ-17";

// The worked example of the DSTU 4145 signature standard: a curve over GF(2^163) with its own base
// point, the private number d and its public key Q = -(d*P), x packed with the trace bit.
constexpr const char* kB = "05FF6108462A2DC8210AB403925E638A19C1455D21";
constexpr const char* kN = "0400000000000000000002BEC12BE2262D39BCF14D";
constexpr const char* kPx = "072D867F93A93AC27DF9FF01AFFE74885C8C540420";
constexpr const char* kPy = "00224A9C3947852B97C5599D5F4AB81122ADC3FD9B";
constexpr const char* kD = "0183F60FDF7951FF47D67193F8D073790C1C9B5A3E";
constexpr const char* kQx = "057DE7FDE023FF929CB6AC785CE4B79CF64ABDC2DA";
// The packed form of Q: for this point the same bytes as x.
constexpr const char* kQPacked = kQx;
// Fixed private numbers (below n) of the container's key-agreement key and of a peer.
constexpr const char* kAgreementD = "0123456789ABCDEF0123456789ABCDEF0123456789";
constexpr const char* kPeerD = "00FEDCBA9876543210FEDCBA9876543210FEDCBA98";

void setNum(__Kvo_CDSTUBigNum& num, const char* hex)
{
    const Bytes b = fromHex(hex);
    Kvo_BNSet(&num, b.data(), static_cast<int>(b.size()), 0);
}

Bytes numBytes(const __Kvo_CDSTUBigNum& n)
{
    return Bytes(n.value, n.value + n.length);
}

__Kvo_CDSTUDomainParamsSB exampleCurve()
{
    __Kvo_CDSTUDomainParamsSB rec{};
    kvo::bytes::storeLe32(rec.params.m, 163);
    kvo::bytes::storeLe32(rec.params.k1, 7);
    kvo::bytes::storeLe32(rec.params.k2, 6);
    kvo::bytes::storeLe32(rec.params.k3, 3);
    kvo::bytes::storeLe32(rec.params.a, 1);
    setNum(rec.params.b, kB);
    setNum(rec.params.n, kN);
    setNum(rec.params.p.x, kPx);
    setNum(rec.params.p.y, kPy);
    return rec;
}

// d*P as a key-agreement context gives it (octet form, compressed).
__Kvo_CDSTUBigNum agreementPoint(const __Kvo_CDSTUDomainParams& params, const char* dHex)
{
    __Kvo_CDSTUBigNum d{};
    setNum(d, dHex);
    CSPHandle h = 0;
    __Kvo_CDSTUPoint pub{};
    EXPECT_EQ(0, Kvo_DSTUDHCreateCtx(&h, nullptr));
    EXPECT_EQ(0, Kvo_DSTUDHSetParams(h, &params, 1));
    EXPECT_EQ(0, Kvo_DSTUDHGenerateKeysDebug(h, &d));
    EXPECT_EQ(0, Kvo_DSTUDHGetPublicKey(h, &pub, 1));
    Kvo_DSTUDHDestroyCtx(h);
    return pub.x;
}

// The shared key a key-agreement context with the private number dHex derives with peer.
Bytes sharedKey(const __Kvo_CDSTUDomainParams& params, const char* dHex, const __Kvo_CDSTUBigNum& peer)
{
    __Kvo_CDSTUBigNum d{};
    setNum(d, dHex);
    CSPHandle h = 0;
    __Kvo_CDSTUPoint peerPoint{};
    peerPoint.x = peer;
    uint8_t key[32] = {};
    EXPECT_EQ(0, Kvo_DSTUDHCreateCtx(&h, nullptr));
    EXPECT_EQ(0, Kvo_DSTUDHSetParams(h, &params, 1));
    EXPECT_EQ(0, Kvo_DSTUDHGenerateKeysDebug(h, &d));
    EXPECT_EQ(0, Kvo_DSTUDHGetSharedKey(h, &peerPoint, 1, key));
    Kvo_DSTUDHDestroyCtx(h);
    return Bytes(key, key + 32);
}

// A container key holding the fixed private number and its public key, with its own copy of the
// parameters and the identifier of its public key.
std::unique_ptr<TCPrivateKey> fixedKey(const TCDSTUDomainPars& pars, const char* dHex,
                                       const __Kvo_CDSTUBigNum& pub, bool keyAgreement)
{
    auto key = std::make_unique<TCPrivateKey>(0);
    const Bytes d = fromHex(dHex);
    EXPECT_EQ(0u, key->setDomainPars(&pars, false));
    EXPECT_EQ(0u, key->setData(d.data(), static_cast<int>(d.size())));
    EXPECT_EQ(0u, key->setPublicKey(pub.value, pub.length));
    key->setFlags(KVO_PKEY_KEY_AGREEMENT, keyAgreement);
    key->setFlags(KVO_PKEY_PRIMARY, true);
    EXPECT_TRUE(key->initID(nullptr));
    return key;
}

// A certificate object that carries only the public key Q (from the numbers, not from a
// container) under the example curve.
std::unique_ptr<TKvo509> certOfPoint(const __Kvo_CDSTUDomainParams& params, const __Kvo_CDSTUBigNum& q)
{
    TKvoDSTUCtx ctx;
    ctx.setParams(&params);
    EXPECT_EQ(0u, ctx.doSetKeys(&q, nullptr));
    EVP_PKEY* pkey = EVP_PKEY_new();
    EXPECT_EQ(0u, ctx.toEVP_PKEY(pkey));
    auto cert = std::make_unique<TKvo509>();
    TVmEvpKey holder(pkey);
    cert->setPubKey(&holder);
    return cert;
}

class CspKeys : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

// The public keys of the fixed numbers are the published ones: the key-agreement context gives
// d*P, whose x is Q's, and the signature form of it is Q packed. A container of a signing key and a
// key-agreement key made from fixed numbers, saved and loaded by a context, hands the same numbers
// back, signs data so that Q verifies it (one flipped byte of the signature or of the data gives
// 0xC0800021) and agrees with a peer the key the peer derives from the container's public key.
TEST_F(CspKeys, ContainerOfFixedPrivateNumbersLoadsSignsAndAgrees)
{
    const __Kvo_CDSTUDomainParamsSB curve = exampleCurve();
    TCDSTUDomainPars signPars;
    ASSERT_EQ(0u, signPars.set(0x410, &curve));
    TCDSTUDomainPars agreementPars;
    ASSERT_EQ(0u, agreementPars.set(0x490, &curve));
    ASSERT_TRUE(agreementPars.isDH());

    __Kvo_CDSTUBigNum signPub = agreementPoint(curve.params, kD);
    ASSERT_EQ(22, signPub.length);
    EXPECT_TRUE(signPub.value[0] == 0x02 || signPub.value[0] == 0x03);
    EXPECT_EQ(fromHex(kQx), Bytes(signPub.value + 1, signPub.value + 22));
    TKvoDSTUCtx form;
    form.setParams(&curve.params);
    ASSERT_EQ(0u, form.signatureFormOf(&signPub));
    EXPECT_EQ(fromHex(kQPacked), numBytes(signPub));
    const __Kvo_CDSTUBigNum agreementPub = agreementPoint(curve.params, kAgreementD);

    const testsupport::TempDir dir;
    const std::string path = dir.file("fixed.nctx");
    {
        TCBaseUserKeysContext made;
        made.setDefSignPars(&signPars);
        made.setDefEncodePars(&agreementPars);
        made.list(KVO_LIST_KEYS)->insert(fixedKey(signPars, kD, signPub, false).release());
        made.list(KVO_LIST_KEYS)->insert(fixedKey(agreementPars, kAgreementD, agreementPub, true).release());
        ASSERT_EQ(0u, made.initID(false));
        ASSERT_EQ(0u, made.loaded());
        ASSERT_EQ(0u, made.save(path.c_str(), kPassword));
    }

    TKvo509Csp csp;
    ASSERT_EQ(0u, csp.load(path.c_str(), kPassword));
    ASSERT_NE(nullptr, csp.container()->actSignKey());
    ASSERT_NE(nullptr, csp.container()->actEncodeKey());
    __Kvo_CDSTUDomainKey rec;
    ASSERT_EQ(0u, csp.Kvo_GetDefSignPrivateKey(&rec, 0, false));
    EXPECT_EQ(fromHex(kD), numBytes(rec.privateKey));
    EXPECT_EQ(fromHex(kQPacked), numBytes(rec.publicKey.x));
    ASSERT_EQ(0u, csp.Kvo_GetDefEncodePrivateKey(&rec, 0));
    EXPECT_EQ(fromHex(kAgreementD), numBytes(rec.privateKey));
    EXPECT_EQ(numBytes(agreementPub), numBytes(rec.publicKey.x));

    const std::string text = "Платіжне доручення № 17";
    TKvoSign sig;
    ASSERT_EQ(0u, csp.signData(text.data(), static_cast<unsigned>(text.size()), sig));
    __Kvo_CDSTUBigNum published{};
    setNum(published, kQPacked);
    const std::unique_ptr<TKvo509> byQ = certOfPoint(curve.params, published);
    EXPECT_EQ(0u, csp.verifyData(text.data(), static_cast<unsigned>(text.size()), sig, byQ.get()));
    TKvoSign flipped(sig);
    flipped.buffPtr()[flipped.getSize() - 3] ^= 0x01;
    EXPECT_EQ(0xC0800021u,
              csp.verifyData(text.data(), static_cast<unsigned>(text.size()), flipped, byQ.get()));
    std::string changed = text;
    changed[0] ^= 0x01;
    EXPECT_EQ(0xC0800021u,
              csp.verifyData(changed.data(), static_cast<unsigned>(changed.size()), sig, byQ.get()));

    const __Kvo_CDSTUBigNum peerPub = agreementPoint(curve.params, kPeerD);
    uint8_t agreed[32] = {};
    ASSERT_EQ(0u, csp.velmarGet_DHEncodeKey(&peerPub, agreed, nullptr, nullptr));
    EXPECT_EQ(sharedKey(curve.params, kPeerD, agreementPub), Bytes(agreed, agreed + 32));
    EXPECT_NE(Bytes(32, 0), Bytes(agreed, agreed + 32));
}

// How many requests the container keeps for the key identifier.
int requestsOf(TCBaseUserKeysContext& ctx, TCIdentifier& id)
{
    const TCSBaseKeysList* list = ctx.list(KVO_LIST_REQUESTS);
    int n = 0;
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
        n += list->at(i)->getID()->compare(id) == 0 ? 1 : 0;
    }
    return n;
}

// A test CA context, and owners whose keys the CA certifies.
class CspKeyChange : public CspKeys, protected testca::CaHolder
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeCa(5 * 365)); }

    // The CA's certificate for the owner of the context's next key of that kind (0 signing, 2 key
    // agreement), valid from an hour ago for a year.
    std::unique_ptr<TKvo509> certify(TKvo509Csp& csp, TCIdentifier& id, unsigned kind, const char* usage)
    {
        TKvo509Req req;
        EXPECT_EQ(0, req.createFromCSP(&csp, id, nameOf("Owner"), nullptr, kind));
        auto cert = std::make_unique<TKvo509>(&req);
        cert->addV3ext(x509v3ext(NID_key_usage, TCString(usage), nullptr), true);
        EXPECT_EQ(0u, ca_->produceCertificate(cert.get(), now_ - 3600, now_ + 365 * kDay));
        return cert;
    }

    // An owner with an active signing key and an active key-agreement key of another identifier,
    // each with its own certificate from the CA, in a container saved at path.
    std::unique_ptr<TKvo509Csp> owner(const std::string& path)
    {
        auto csp = newCsp(true);
        csp->container()->setFileName(path.c_str());
        TCIdentifier signId;
        TCIdentifier kaId;
        EXPECT_EQ(0u, csp->generateNewSignKeys(&signId));
        EXPECT_EQ(0u, csp->generateNewEncodeKeys(&kaId));
        signCert_ = certify(*csp, signId, 0, "critical, digitalSignature, nonRepudiation");
        kaCert_ = certify(*csp, kaId, 2, "critical, keyAgreement");
        EXPECT_TRUE(csp->addCertificate(root_.get()));
        EXPECT_TRUE(csp->addCertificate(signCert_.get()));
        EXPECT_TRUE(csp->addCertificate(kaCert_.get()));
        csp->Kvo_ActivateDefaultNewKeys();
        return csp;
    }

    std::unique_ptr<TKvo509> signCert_;
    std::unique_ptr<TKvo509> kaCert_;
};

// Changing only the key-agreement key of an owner whose key-agreement key has its own certificate:
// a new key-agreement key waits next to the unchanged active keys, its request carries it, asks for
// key agreement under the key-agreement certificate's subject, is signed with the new key and
// wrapped in a signature that the owner's signing certificate verifies; the container keeps that
// signed request as the new key's only request and is saved. Signing with the key-agreement
// certificate instead (flag 4) gives a request that this certificate verifies.
TEST_F(CspKeyChange, KeyAgreementChangeWithItsOwnCertificate)
{
    const testsupport::TempDir dir;
    const std::string path = dir.file("owner.nctx");
    auto csp = owner(path);
    TCBaseUserKeysContext* ctx = csp->container();
    ASSERT_NE(nullptr, ctx->actSignKey());
    ASSERT_NE(nullptr, ctx->actEncodeKey());
    ASSERT_EQ(nullptr, ctx->newEncodeKey());
    const auto signId = ctxfx::idBytes(ctx->actSignKey());
    const auto kaId = ctxfx::idBytes(ctx->actEncodeKey());
    ASSERT_NE(signId, kaId);

    unsigned signSize = 55;
    std::vector<unsigned char> buf(16384);
    unsigned size = static_cast<unsigned>(buf.size());
    ASSERT_EQ(0u, csp->Kvo_ChangeDefaultKeysEx(0x18000, nullptr, &signSize, buf.data(), &size));
    EXPECT_EQ(0u, signSize);
    EXPECT_EQ(nullptr, ctx->newSignKey());
    TCPrivateKey* next = ctx->newEncodeKey();
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(signId, ctxfx::idBytes(ctx->actSignKey()));
    EXPECT_EQ(kaId, ctxfx::idBytes(ctx->actEncodeKey()));
    const auto nextId = ctxfx::idBytes(next);
    EXPECT_NE(kaId, nextId);
    EXPECT_NE(signId, nextId);
    ASSERT_NE(nullptr, next->getDomainPars());
    EXPECT_TRUE(next->getDomainPars()->isEncodeAlg());

    TKvoSignedReq back;
    ASSERT_NE(nullptr, back.d2i(buf.data(), static_cast<int>(size)));
    EXPECT_EQ(1, back.numOfSign());
    EXPECT_EQ(0, back.x509verify(signCert_.get()));
    ASSERT_NO_FATAL_FAILURE(testca::expectCarriesNewEncodeKey(back, *csp));
    X509_REQ* inner = back.get();
    EXPECT_EQ(1L << 4, requestKeyUsage(inner)); // keyAgreement only
    EXPECT_EQ(0, X509_NAME_cmp(X509_REQ_get_subject_name(inner), X509_get_subject_name(kaCert_->getCert())));
    EXPECT_FALSE(requestHasExt(inner, KVO_NID_ENCODE_key));
    EXPECT_FALSE(requestHasExt(inner, KVO_NID_kaPars));

    const TCString nextHex = next->getID()->asHex();
    EXPECT_EQ(8, ctx->getRequestClass(nextHex.c_str()));
    EXPECT_EQ(1, requestsOf(*ctx, *next->getID()));
    TCBaseUserKeysContext saved;
    ASSERT_EQ(0u, saved.load(path.c_str(), ctx->dp()));
    ASSERT_NE(nullptr, saved.newEncodeKey());
    EXPECT_EQ(nextId, ctxfx::idBytes(saved.newEncodeKey()));
    EXPECT_EQ(8, saved.getRequestClass(nextHex.c_str()));

    // Signed with the key-agreement certificate: the waiting key is asked for again.
    size = static_cast<unsigned>(buf.size());
    ASSERT_EQ(0u, csp->genEncodeRequest(kaCert_.get(), buf.data(), &size, true, nullptr));
    EXPECT_EQ(nextId, ctxfx::idBytes(ctx->newEncodeKey()));
    TKvoSignedReq byKa;
    ASSERT_NE(nullptr, byKa.d2i(buf.data(), static_cast<int>(size)));
    EXPECT_EQ(0, byKa.x509verify(kaCert_.get()));
    EXPECT_NE(0, byKa.x509verify(signCert_.get()));
    EXPECT_EQ(8, ctx->getRequestClass(nextHex.c_str()));
    EXPECT_EQ(1, requestsOf(*ctx, *next->getID()));
}

// With a crypto-parameter template and a certificate without key-agreement parameters of its own,
// the new key-agreement key is made under the template's key-agreement entry for the
// certificate's profile, not under the container's default parameters.
TEST_F(CspKeyChange, KeyAgreementParametersFromTheTemplate)
{
    TKvoP12Template tmpl;
    ASSERT_EQ(0u, loadP12Template(KVO_CRYPTO_TEMPLATE, &tmpl));
    TCDSTUDomainPars expected;
    ASSERT_EQ(0u, tmpl.initCryptoParamters(expected, 0, true));

    const testsupport::TempDir dir;
    for (const bool withTemplate : {false, true}) {
        SCOPED_TRACE(withTemplate);
        auto csp = owner(dir.file(withTemplate ? "t.nctx" : "d.nctx"));
        TCBaseUserKeysContext* ctx = csp->container();
        const TCBaseDomainPars* defaults = ctx->getDefEncodePars();
        ASSERT_NE(nullptr, defaults);
        ASSERT_NE(expected.algWord(), defaults->algWord());
        ASSERT_EQ(0, signCert_->getProfileID());
        unsigned size = 0;
        ASSERT_EQ(0u, csp->addEncodeKeys(nullptr, &size, withTemplate ? &tmpl : nullptr));
        TCPrivateKey* next = ctx->newEncodeKey();
        ASSERT_NE(nullptr, next);
        const TCBaseDomainPars* used = next->getDomainPars();
        ASSERT_NE(nullptr, used);
        const TCBaseDomainPars& want =
            withTemplate ? static_cast<const TCBaseDomainPars&>(expected) : *defaults;
        EXPECT_EQ(want.algWord(), used->algWord());
        EXPECT_EQ(want.getDSSize(), used->getDSSize());
        EXPECT_EQ(8, ctx->getRequestClass(next->getID()->asHex().c_str()));
    }
}

// A key-agreement parameters extension that decodes but whose parameters do not read names no
// parameters: the template's for the certificate's profile stand in, as for a certificate without
// the extension. The key was made under the container's default parameters instead.
TEST_F(CspKeyChange, UnreadableKeyAgreementParametersFallToTheTemplate)
{
    TKvoP12Template tmpl;
    ASSERT_EQ(0u, loadP12Template(KVO_CRYPTO_TEMPLATE, &tmpl));
    TCDSTUDomainPars expected;
    ASSERT_EQ(0u, tmpl.initCryptoParamters(expected, 0, true));

    struct Row
    {
        const char* name;
        std::string algorithm; // dotted identifier
        int parameterType;     // V_ASN1_UNDEF: no parameters
    };
    const Row rows[] = {
        {"another algorithm", "1.2.840.113549.1.1.1", V_ASN1_NULL},
        {"no parameters", ctxfx::oidText(KVO_NID_DSTUkeyFormat_PB), V_ASN1_UNDEF},
        {"a null for parameters", ctxfx::oidText(KVO_NID_DSTUkeyFormat_PB), V_ASN1_NULL},
    };
    const testsupport::TempDir dir;
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto csp = owner(dir.file("owner" + std::to_string(n++) + ".nctx"));
        TCBaseUserKeysContext* ctx = csp->container();
        ASSERT_NE(expected.algWord(), ctx->getDefEncodePars()->algWord());

        X509_ALGOR* alg = X509_ALGOR_new();
        ASSERT_EQ(1, X509_ALGOR_set0(alg, OBJ_txt2obj(r.algorithm.c_str(), 1), r.parameterType, nullptr));
        TCDSTUDomainPars probe;
        EXPECT_NE(0u, probe.fromX509_ALGOR(alg)) << "the parameters do not read";
        signCert_->setKAExtPars(alg);
        X509_ALGOR_free(alg);
        X509_ALGOR* carried = signCert_->extensions()->getKAExtPars();
        ASSERT_NE(nullptr, carried) << "the extension decodes";
        X509_ALGOR_free(carried);

        unsigned size = 0;
        ASSERT_EQ(0u, csp->genEncodeRequest(signCert_.get(), nullptr, &size, false, &tmpl));
        TCPrivateKey* next = ctx->newEncodeKey();
        ASSERT_NE(nullptr, next);
        const TCBaseDomainPars* used = next->getDomainPars();
        ASSERT_NE(nullptr, used);
        EXPECT_EQ(expected.algWord(), used->algWord());
        EXPECT_EQ(expected.getDSSize(), used->getDSSize());
    }
}

// A signature made through the provider with the record's parameters and private key verifies
// with the point; false when the provider refuses the private key for that point.
bool signsForPoint(const __Kvo_CDSTUDomainKey& rec, const __Kvo_CDSTUBigNum& point)
{
    __Kvo_CDSTUPoint pub{};
    pub.x = point;
    CSPHandle h = 0;
    EXPECT_EQ(0, Kvo_DSTUCreateCtx(&h, rec.params.haseSBlock() ? rec.params.sblock : nullptr));
    EXPECT_EQ(0, Kvo_DSTUSetParams(h, &rec.params.params, 1));
    EXPECT_EQ(0, Kvo_DSTUSetPublicKey(h, &pub, 1));
    if (Kvo_DSTUSetPrivateKey(h, &rec.privateKey, 1) != 0) { // checked against the public key
        Kvo_DSTUDestroyCtx(h);
        return false;
    }
    __Kvo_CDSTUBigNum hash{};
    setNum(hash, "09C9C44277910C9AAEE486883A2EB95B7180166DDF73532EEB76EDAEF52247FF");
    __Kvo_CDSTUBigNum sig{};
    EXPECT_EQ(0, Kvo_DSTUSignHash(h, &hash, &sig));
    Kvo_DSTUDestroyCtx(h);

    CSPHandle v = 0;
    EXPECT_EQ(0, Kvo_DSTUCreateCtx(&v, nullptr));
    EXPECT_EQ(0, Kvo_DSTUSetParams(v, &rec.params.params, 1));
    EXPECT_EQ(0, Kvo_DSTUSetPublicKey(v, &pub, 1));
    const bool verified = Kvo_DSTUVerifyHashSign(v, &hash, &sig) == 0;
    Kvo_DSTUDestroyCtx(v);
    return verified;
}

// Keys of little-endian parameters, certified by the CA: the converted record of the default
// signing key signs through the provider as it is and verifies with the certificate's key (held,
// as the key is, least significant byte first, turned into the provider's order); the record
// without conversion keeps that stored order, which the provider refuses for the certificate's
// key until the client turns the numbers itself.
TEST_F(CspKeyChange, LittleEndianKeyRecordVerifiesWithTheCertificate)
{
    auto csp = std::make_unique<TKvo509Csp>();
    auto container = std::make_unique<TCBaseUserKeysContext>();
    TCDSTUDomainPars pars;
    ASSERT_EQ(0u, pars.setAlgID(0x401));
    pars.setFlags(0x2000, true);
    container->setDefSignPars(&pars);
    container->initID(false);
    ASSERT_EQ(0u, csp->setContainer(container.release()));
    TCIdentifier id;
    ASSERT_EQ(0u, csp->generateNewSignKeys(&id));
    const std::unique_ptr<TKvo509> cert = certify(*csp, id, 0, "critical, digitalSignature");
    EXPECT_TRUE(csp->addCertificate(root_.get()));
    EXPECT_TRUE(csp->addCertificate(cert.get()));
    ASSERT_NE(nullptr, csp->container()->actSignKey());

    TCPrivateKey fromCert;
    ASSERT_EQ(0u, fromCert.pubKeyFromX509Base(*cert->getPubKey()));
    __Kvo_CDSTUPoint certPoint{};
    baseKeyToDSTUPoint(fromCert.getPublicKey(false), &certPoint, 1);
    __Kvo_CDSTUBigNum providerOrder = certPoint.x;
    std::reverse(providerOrder.value, providerOrder.value + providerOrder.length);

    __Kvo_CDSTUDomainKey converted;
    ASSERT_EQ(0u, csp->Kvo_GetDefSignPrivateKey(&converted, 0, true));
    EXPECT_EQ(numBytes(providerOrder), numBytes(converted.publicKey.x));
    EXPECT_TRUE(signsForPoint(converted, providerOrder));

    __Kvo_CDSTUDomainKey stored;
    ASSERT_EQ(0u, csp->Kvo_GetDefSignPrivateKey(&stored, 0, false));
    EXPECT_EQ(numBytes(certPoint.x), numBytes(stored.publicKey.x));
    EXPECT_FALSE(signsForPoint(stored, providerOrder));
    std::reverse(stored.privateKey.value, stored.privateKey.value + stored.privateKey.length);
    EXPECT_TRUE(signsForPoint(stored, providerOrder));
}

} // namespace

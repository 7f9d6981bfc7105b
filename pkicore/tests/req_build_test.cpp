// Building requests for a container's keys: which key signs, which extensions the request keeps,
// drops and gains, what happens in the container afterwards, and how failures leave the object.
#include <pkicore/objects/requests/TKvo509Req.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "req_fixture.h"
#include "test_csp.h"

namespace {

using reqfx::PkeyPtr;

class RequestBuild : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_NE(0, Kvo_OSSLInit()); }
};

// A context over a key container with an active signing key and next signing and key-agreement
// keys made in the test.
class Ctx
{
public:
    /// withEncodePars: the container has default key-agreement parameters, so that a key
    /// generation makes a key-agreement key too.
    explicit Ctx(bool withEncodePars = false)
    {
        csp.setContainer(new TCBaseUserKeysContext(true));
        TCBaseUserKeysContext& c = *csp.container();
        cspfx::addKey(c, activeSign.get(), KVO_LIST_KEYS);
        cspfx::addKey(c, nextSign.get(), KVO_LIST_NEW_KEYS);
        cspfx::addKey(c, nextEncode.get(), KVO_LIST_NEW_KEYS, true);
        if (withEncodePars) {
            cspfx::setDefEncodePars(c);
        }
    }
    /// The PKCS#10 DER of each request the container holds, in order.
    std::vector<std::vector<unsigned char>> added()
    {
        std::vector<std::vector<unsigned char>> out;
        const TCSBaseKeysList* reqs = csp.container()->list(KVO_LIST_REQUESTS);
        for (int i = 0; i < reqs->getCount(); ++i) {
            TKvo509Req* r = reqs->asTKvo509Req(i);
            out.push_back(r != nullptr ? reqfx::reqDer(r->get(false)) : std::vector<unsigned char>{});
        }
        return out;
    }
    /// The container forgets its next key of that kind.
    void dropNextKey(bool keyAgreement)
    {
        TCBaseUserKeysContext& c = *csp.container();
        TCPrivateKey* key = keyAgreement ? c.newEncodeKey() : c.newSignKey();
        c.checkPKeyDeletion(key);
        c.list(KVO_LIST_NEW_KEYS)->deleteBuff(key);
        c.loaded();
    }
    /// A key object of the container's next key of that kind (after a generation, the new one).
    PkeyPtr next(bool keyAgreement)
    {
        return PkeyPtr(keyAgreement ? csp.velmarGetEVP_EncodeKey(true) : csp.velmarGetEVP_SignKey(true));
    }

    PkeyPtr activeSign = reqfx::dstuKey();
    PkeyPtr nextSign = reqfx::dstuKey();
    PkeyPtr nextEncode = reqfx::dstuKey();
    TKvo509Csp csp;
};

TKvo509Name subjectNamed(const char* cn)
{
    TKvo509Name name;
    name.addEntryByName(TCString("CN"), TCString(cn));
    return name;
}

// A list with the issuer-side extensions a request must not carry, and one it keeps.
void fillWithIssuerSet(TX509v3ExtList& list)
{
    list.addExt(NID_key_usage, TCString("critical, digitalSignature"), nullptr);
    list.addExt(NID_authority_key_identifier, TCString("keyid:always"), nullptr);
    list.addExt(NID_crl_distribution_points, TCString("URI:http://crl.example.org/ca.crl"), nullptr);
    list.addExt(NID_info_access, TCString("caIssuers;URI:http://ca.example.org/ca.crt"), nullptr);
    list.addExt(NID_subject_key_identifier, TCString("0102"), nullptr);
}

bool samePublicKey(X509_REQ* req, EVP_PKEY* key)
{
    return EVP_PKEY_eq(X509_REQ_get0_pubkey(req), key) == 1;
}

// generate: the context makes next keys; the request is signed with the new signing key,
// verifies, carries the new key-agreement key and the new key ID, keeps the subject's extensions
// but none of the issuer's, holds no private key, and is stored in the container; one flipped
// byte fails the check. (Runs with the context's key generation.)
TEST_F(RequestBuild, GenerateSignsWithTheNextKeys)
{
    Ctx c(true);
    c.dropNextKey(false);
    c.dropNextKey(true);
    TKvo509Req req;
    TX509v3ExtList exts;
    fillWithIssuerSet(exts);
    ASSERT_EQ(0, req.generate(&c.csp, subjectNamed("owner"), &exts, false));
    ASSERT_EQ(1u, c.added().size());
    const std::vector<unsigned char> der = reqfx::reqDer(req.get(false));
    EXPECT_EQ(der, c.added()[0]);

    TKvo509Req back(const_cast<unsigned char*>(der.data()), static_cast<unsigned>(der.size()));
    EXPECT_EQ(0, back.verify(nullptr));
    EXPECT_TRUE(samePublicKey(back.get(false), c.next(false).get()));
    EXPECT_EQ("owner", std::string(back.commonName().c_str()));
    const DSTU_KEYS* held = EVP_PKEY_DSTU(X509_REQ_get0_pubkey(req.get(false)));
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(nullptr, held->privkey);

    TX509v3ExtList* got = back.extensions();
    EXPECT_NE(nullptr, got->byNid(NID_key_usage));
    for (const int nid : {NID_authority_key_identifier, NID_crl_distribution_points, NID_info_access}) {
        EXPECT_EQ(nullptr, got->byNid(nid)) << nid;
    }
    TCIdentifier newId;
    ASSERT_TRUE(c.csp.getContainersDefKeyID(&newId, true));
    EXPECT_EQ(std::string(newId.get().toHex(false).c_str()),
              std::string(back.getKeyID().toHex(false).c_str()));
    X509_PUBKEY* dh = back.getDHPubKey();
    ASSERT_NE(nullptr, dh);
    PkeyPtr dhKey(DSTU_X509_PUBKEY_get(dh));
    ASSERT_TRUE(dhKey);
    EXPECT_EQ(1, EVP_PKEY_eq(dhKey.get(), c.next(true).get()));
    TCString html;
    back.getView(html, false);
    EXPECT_NE(std::string::npos, std::string(html.c_str()).find("Открытый ключ связи"));

    std::vector<unsigned char> bad = der;
    bad[bad.size() - 5] ^= 0x04;
    TKvo509Req tampered(bad.data(), static_cast<unsigned>(bad.size()));
    EXPECT_EQ(static_cast<int>(KVO_E_VERIFY), tampered.verify(nullptr));
}

// Without a key-agreement key there is no ENCODE_key and no kaPars; with activation the keys go
// into service instead of the request into the container. (Runs with the context's key
// generation and activation.)
TEST_F(RequestBuild, GenerateWithoutKeyAgreementAndWithActivation)
{
    Ctx c;
    c.dropNextKey(false);
    c.dropNextKey(true);
    TKvo509Req req;
    TX509v3ExtList exts;
    X509_ALGOR* pars = X509_ALGOR_new();
    X509_ALGOR_set0(pars, OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_UNDEF, nullptr);
    exts.setKAExtPars(pars);
    X509_ALGOR_free(pars);
    ASSERT_NE(nullptr, exts.byNid(KVO_NID_kaPars));
    ASSERT_EQ(0, req.generate(&c.csp, subjectNamed("plain"), &exts, true));
    EXPECT_EQ(nullptr, c.csp.container()->newSignKey());
    EXPECT_TRUE(c.added().empty());
    EXPECT_EQ(nullptr, req.extensions()->byNid(KVO_NID_kaPars));
}

// createFromCSP: no key ID adds no subjectKeyIdentifier, flag 0x2 signs with the next
// key-agreement key; both requests go into the container; a request without extensions has no
// extension-request attribute; a missing key fails with the key-missing status and leaves the
// object as it was; a set challenge password goes into the signed request.
TEST_F(RequestBuild, CreateFromContext)
{
    Ctx c;
    TKvo509Req req;
    TCIdentifier none;
    ASSERT_EQ(0, req.createFromCSP(&c.csp, none, subjectNamed("sig"), nullptr, 0));
    EXPECT_TRUE(samePublicKey(req.get(false), c.nextSign.get()));
    EXPECT_EQ(nullptr, req.extensions()->byNid(NID_subject_key_identifier));
    EXPECT_EQ(-1, X509_REQ_get_attr_by_NID(req.get(false), NID_ext_req, -1));
    EXPECT_EQ(0, req.verify(nullptr));

    TKvo509Req ka;
    TCIdentifier id(uint64_t{0x0102030405060708ull});
    ka.assignChallengePassword("pass");
    ASSERT_EQ(0, ka.createFromCSP(&c.csp, id, subjectNamed("ka"), nullptr, 0x2));
    EXPECT_TRUE(samePublicKey(ka.get(false), c.nextEncode.get()));
    EXPECT_NE(nullptr, ka.extensions()->byNid(NID_subject_key_identifier));
    EXPECT_EQ(0, ka.verify(nullptr));
    std::vector<unsigned char> der = reqfx::reqDer(ka.get(false));
    const std::vector<std::vector<unsigned char>> stored = c.added();
    EXPECT_NE(stored.end(), std::find(stored.begin(), stored.end(), der));
    TKvo509Req back(der.data(), static_cast<unsigned>(der.size()));
    EXPECT_EQ("pass", std::string(back.getChallengePassword().c_str()));

    c.dropNextKey(false);
    const std::vector<unsigned char> before = reqfx::reqDer(req.get(false));
    EXPECT_EQ(static_cast<int>(KVO_E_KEY_MISSING),
              req.createFromCSP(&c.csp, none, subjectNamed("x"), nullptr, 0));
    EXPECT_EQ(before, reqfx::reqDer(req.get(false)));
    EXPECT_EQ(static_cast<int>(KVO_E_MISSING_PARAM),
              req.createFromCSP(nullptr, none, subjectNamed("x"), nullptr, 0));
}

} // namespace

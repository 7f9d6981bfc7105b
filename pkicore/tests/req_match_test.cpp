// Requests and certificates: a request for an existing certificate's owner, and the certificate
// filled from a request, found to be its own and compared by key.
#include <pkicore/objects/requests/TKvo509Req.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <pkicore/ossl/nids/kvo_nids.h>

#include "req_fixture.h"
#include "test_csp.h"

namespace {

using reqfx::PkeyPtr;
using reqfx::ReqPtr;
using reqfx::X509Ptr;

class RequestMatch : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_NE(0, Kvo_OSSLInit()); }
};

std::string str(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

// A certificate of key for CN=cn with subject and issuer extensions, self-signed through the engine.
X509Ptr certWithExtensions(EVP_PKEY* key, const char* cn)
{
    X509Ptr x = reqfx::selfSigned(key, cn);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
    const std::pair<int, const char*> exts[] = {
        {NID_key_usage, "critical, digitalSignature"},
        {NID_subject_key_identifier, "0A0B0C0D"},
        {NID_authority_key_identifier, "keyid:always"},
        {NID_crl_distribution_points, "URI:http://crl.example.org/ca.crl"},
        {NID_basic_constraints, "CA:FALSE"},
    };
    for (const auto& [nid, value] : exts) {
        X509_EXTENSION* e = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x.get(), e, -1);
        X509_EXTENSION_free(e);
    }
    X509_sign(x.get(), key, nullptr);
    return x;
}

// A request for an existing certificate's owner: its subject and extensions, signed with the active
// key of the certificate's context; the excluded names (unknown ones skipped) and the issuer's
// extensions are dropped, the subjectKeyIdentifier stays. Without a context nothing is built.
TEST_F(RequestMatch, RequestFromAnExistingCertificate)
{
    TestCsp ctx(generateDstuKey());
    X509Ptr x = certWithExtensions(ctx.key(), "holder");
    ASSERT_TRUE(x);
    TKvo509 cert(X509_dup(x.get()));
    TKvo509Req req;
    EXPECT_EQ(static_cast<int>(KVO_E_MISSING_PARAM), req.fromExistX509(&cert, TCString("keyUsage"), nullptr));

    cert.setCSP(ctx.get());
    ASSERT_EQ(0, req.fromExistX509(&cert, TCString("keyUsage;noSuchObject"), nullptr));
    EXPECT_EQ(0, req.verify(nullptr));
    EXPECT_EQ(1, EVP_PKEY_eq(X509_REQ_get0_pubkey(req.get(false)), ctx.key()));
    EXPECT_EQ("holder", str(req.commonName()));
    TX509v3ExtList* exts = req.extensions();
    EXPECT_EQ(nullptr, exts->byNid(NID_key_usage));
    EXPECT_EQ(nullptr, exts->byNid(NID_authority_key_identifier));
    EXPECT_EQ(nullptr, exts->byNid(NID_crl_distribution_points));
    EXPECT_NE(nullptr, exts->byNid(NID_basic_constraints));
    ASSERT_NE(nullptr, exts->byNid(NID_subject_key_identifier));
    EXPECT_EQ("0A0B0C0D", str(req.getKeyID().toHex(false)));

    TestCsp empty(nullptr);
    cert.setCSP(empty.get());
    EXPECT_EQ(static_cast<int>(KVO_E_KEY_MISSING), req.fromExistX509(&cert, TCString(), nullptr));
    EXPECT_EQ(0, req.verify(nullptr));
}

// Extension templates given with the certificate are merged in after the exclusions: an excluded
// extension a template makes comes back as the template has it.
TEST_F(RequestMatch, RequestFromAnExistingCertificateTakesTemplates)
{
    TestCsp ctx(generateDstuKey());
    X509Ptr x = certWithExtensions(ctx.key(), "holder");
    ASSERT_TRUE(x);
    TKvo509 cert(X509_dup(x.get()));
    cert.setCSP(ctx.get());
    TCXExtList extra;
    extra.parse("keyUsage=keyCertSign:");
    ASSERT_EQ(1, extra.count());
    TKvo509Req req;
    ASSERT_EQ(0, req.fromExistX509(&cert, TCString("keyUsage"), &extra));
    EXPECT_EQ(0, req.verify(nullptr));
    x509v3ext* ku = req.extensions()->byNid(NID_key_usage);
    ASSERT_NE(nullptr, ku);
    ASN1_BIT_STRING* bits = static_cast<ASN1_BIT_STRING*>(X509V3_EXT_d2i(ku->get(false)));
    ASSERT_NE(nullptr, bits);
    EXPECT_FALSE(ASN1_BIT_STRING_get_bit(bits, 0));
    EXPECT_TRUE(ASN1_BIT_STRING_get_bit(bits, 5));
    ASN1_BIT_STRING_free(bits);
}

// The certificate filled from a request carries its subject, extensions, serial, key and lock
// password and points back at it; the request knows it as its own, by name and key bits, and as
// the same key; a certificate of another key or owner is neither.
TEST_F(RequestMatch, CertificateFromRequest)
{
    PkeyPtr key = reqfx::dstuKey();
    STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
    sk_X509_EXTENSION_push(exts, reqfx::confExt(NID_key_usage, "critical, keyAgreement"));
    sk_X509_EXTENSION_push(exts, reqfx::confExt(NID_subject_key_identifier, "0A0B"));
    ReqPtr r = reqfx::signedReq(key.get(), "subject", exts, "00AB");
    TKvo509Req req(r.get());
    req.assignChallengePassword("lock");

    TKvo509 cert(&req);
    ASSERT_NE(nullptr, cert.getCert());
    EXPECT_EQ(2, X509_get_version(cert.getCert()));
    EXPECT_TRUE(*cert.getSubject() == *req.getSubject());
    EXPECT_EQ(1, EVP_PKEY_eq(X509_get0_pubkey(cert.getCert()), key.get()));
    EXPECT_GE(X509_get_ext_by_NID(cert.getCert(), NID_key_usage, -1), 0);
    EXPECT_EQ(0, cert.getSerial().compare(req.getSerial()));
    EXPECT_EQ("lock", str(*cert.getLockPassword()));
    EXPECT_EQ(&req, cert.getPattern());

    EXPECT_TRUE(req.isOwnCertificate(&cert));
    TCASN1OctetString kid;
    EXPECT_TRUE(req.isTheSameKey(cert, kid));
    EXPECT_EQ(0, kid.getLength());

    // The same key under another key ID is compared by value, and the certificate's ID is handed
    // out.
    TKvo509 sameKey(reqfx::selfSigned(key.get(), "renamed").release());
    EXPECT_FALSE(req.isOwnCertificate(&sameKey));
    EXPECT_TRUE(req.isTheSameKey(sameKey, kid));
    EXPECT_GT(kid.getLength(), 0);
    EXPECT_EQ(0, kid.compare(sameKey.getKeyID()));

    PkeyPtr other = reqfx::dstuKey();
    X509Ptr foreign = reqfx::selfSigned(other.get(), "subject");
    TKvo509 stranger(foreign.release());
    EXPECT_FALSE(req.isOwnCertificate(&stranger));
    TCASN1OctetString kid2;
    EXPECT_FALSE(req.isTheSameKey(stranger, kid2));
    EXPECT_EQ(0, kid2.compare(stranger.getKeyID()));

    TKvo509Req emptyReq;
    TKvo509 none;
    EXPECT_FALSE(emptyReq.toX509(none));
    EXPECT_FALSE(emptyReq.isOwnCertificate(&cert));
    EXPECT_FALSE(none.fromRequest(&emptyReq));
}

// A request whose subject repeats a type (two units) knows the certificate made from it as its own,
// also when the certificate lists the units in another order; a certificate of the same key naming
// another second unit is not its own.
TEST_F(RequestMatch, OwnCertificateWhenTheSubjectRepeatsAType)
{
    PkeyPtr key = reqfx::dstuKey();
    const auto nameOf = [](const std::vector<const char*>& units) {
        X509_NAME* n = X509_NAME_new();
        const auto add = [n](const char* field, const char* value) {
            X509_NAME_add_entry_by_txt(n, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value),
                                       -1, -1, 0);
        };
        add("C", "UA");
        for (const char* unit : units) {
            add("OU", unit);
        }
        add("CN", "Ivan");
        return n;
    };
    ReqPtr r = reqfx::signedReq(key.get(), "Ivan");
    ASSERT_TRUE(r);
    X509_NAME* subject = nameOf({"Dept", "Sub"});
    ASSERT_EQ(1, X509_REQ_set_subject_name(r.get(), subject));
    X509_NAME_free(subject);
    ASSERT_GT(X509_REQ_sign(r.get(), key.get(), nullptr), 0);
    TKvo509Req req(r.get());
    ASSERT_EQ(4, req.getSubject()->entryCount());

    TKvo509 own(&req);
    ASSERT_NE(nullptr, own.getCert());
    EXPECT_TRUE(req.isOwnCertificate(&own));

    struct Row
    {
        const char* label;
        std::vector<const char*> units;
        bool own;
    };
    const Row rows[] = {
        {"units in the other order", {"Sub", "Dept"}, true},
        {"another second unit", {"Dept", "Other"}, false},
        {"one unit", {"Dept"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        X509Ptr x = reqfx::selfSigned(key.get(), "Ivan");
        X509_NAME* name = nameOf(row.units);
        X509_set_subject_name(x.get(), name);
        X509_NAME_free(name);
        TKvo509 cert(x.release());
        EXPECT_EQ(row.own, req.isOwnCertificate(&cert));
    }
}

} // namespace

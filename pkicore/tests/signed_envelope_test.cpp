// The signed envelope format: building from a request, signing by several signers, DER and PEM
// round trips, signer-by-signer verification, tag data, and refusal of malformed input.
#include <pkicore/ossl/pkcs/nskz_pk7.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <pkicore/objects/envelopes/TKvo509Message.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "envelope_fixture.h"
#include "req_fixture.h"

namespace {

using envfx::EnvelopePtr;
using envfx::Signer;

class SignedEnvelope : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_NE(0, Kvo_OSSLInit()); }
};

long signedVersion(NSKZ_PKCS7* p7)
{
    return ASN1_INTEGER_get(NSKZ_PKCS7_get_signed(p7)->version);
}

// The owner signs, a second signer adds a signature; the envelope goes through DER and through
// PEM and each signer verifies on its own. One flipped byte of the signed element or of either
// signature fails that check only where it belongs.
TEST_F(SignedEnvelope, TwoSignersSurviveDerAndPemAndVerifyOneByOne)
{
    Signer owner("Owner", true, 1);
    Signer officer("Officer", true, 2);
    ASSERT_TRUE(owner.ok && officer.ok);
    reqfx::ReqPtr req = reqfx::signedReq(owner.key(), "Owner");
    ASSERT_TRUE(req);
    const std::vector<unsigned char> reqDer = reqfx::reqDer(req.get());

    EnvelopePtr p7(NSKZ_PKCS7_from_X509_REQ(req.get()));
    ASSERT_TRUE(p7);
    EXPECT_EQ(0, signedVersion(p7.get()));
    EXPECT_EQ(0, NSKZ_PKCS7_num_signers(p7.get()));
    ASSERT_FALSE(envfx::der(p7.get()).empty()) << "an unsigned envelope encodes with an empty signer SET";

    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), owner.x509(), owner.key(), nullptr, 1));
    EXPECT_EQ(3, signedVersion(p7.get()));
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), officer.x509(), officer.key(), nullptr, 1));
    EXPECT_EQ(2, NSKZ_PKCS7_num_signers(p7.get()));
    EXPECT_EQ(2, NSKZ_PKCS7_num_certs(p7.get()));
    // The signature algorithm names the key's default digest; the digest field is NULL.
    NSKZ_PKCS7_SIGNER_INFO* si = NSKZ_PKCS7_find_signer(p7.get(), officer.x509());
    ASSERT_NE(nullptr, si);
    EXPECT_EQ(dstu34311_md() != nullptr ? EVP_MD_get_type(dstu34311_md()) : NID_undef,
              OBJ_obj2nid(si->sign_alg->algorithm));

    const std::vector<unsigned char> der = envfx::der(p7.get());
    ASSERT_FALSE(der.empty());

    // PEM form: the standard armour under the envelope's label.
    BIO* mem = BIO_new(BIO_s_mem());
    ASSERT_EQ(1, PEM_write_bio_NSKZ_PKCS7(mem, p7.get()));
    char* text = nullptr;
    const long textLen = BIO_get_mem_data(mem, &text);
    const std::string pem(text, static_cast<std::size_t>(textLen));
    EXPECT_EQ(0u, pem.rfind("-----BEGIN NSPKCS7-----\n", 0));
    EXPECT_NE(std::string::npos, pem.find("-----END NSPKCS7-----"));
    EnvelopePtr fromPem(PEM_read_bio_NSKZ_PKCS7(mem, nullptr, nullptr, nullptr));
    BIO_free(mem);
    ASSERT_TRUE(fromPem);
    EXPECT_EQ(der, envfx::der(fromPem.get()));

    EnvelopePtr back = envfx::decode(der);
    ASSERT_TRUE(back);
    EXPECT_EQ(der, envfx::der(back.get()));
    // The element comes back byte for byte and decodes as the request.
    EXPECT_EQ(reqDer, envfx::bytesOf(NSKZ_PKCS7_get_data(back.get())));
    reqfx::ReqPtr again(NSKZ_PKCS7_get_X509_REQ(back.get()));
    ASSERT_TRUE(again);
    EXPECT_EQ(reqDer, reqfx::reqDer(again.get()));
    for (NSKZ_PKCS7* env : {back.get(), fromPem.get()}) {
        EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(env, owner.x509()));
        EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(env, officer.x509()));
    }

    // A flipped byte inside the element fails both signers; inside one signature, only that one.
    {
        ASN1_OCTET_STRING* data = NSKZ_PKCS7_get_data(back.get());
        ASN1_STRING_data(data)[ASN1_STRING_length(data) / 2] ^= 0x01;
        EXPECT_EQ(0xC0800021u, NSKZ_PKCS7_verify_by_cert(back.get(), owner.x509()));
        EXPECT_EQ(0xC0800021u, NSKZ_PKCS7_verify_by_cert(back.get(), officer.x509()));
    }
    {
        NSKZ_PKCS7_SIGNER_INFO* s = NSKZ_PKCS7_find_signer(fromPem.get(), officer.x509());
        ASN1_STRING_data(s->enc_digest)[3] ^= 0x80;
        EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(fromPem.get(), owner.x509()));
        EXPECT_EQ(0xC0800021u, NSKZ_PKCS7_verify_by_cert(fromPem.get(), officer.x509()));
    }
}

// Decoded signers hold no key: a later signature leaves theirs as they were, and signing again
// with the same certificate replaces that signer rather than adding one.
TEST_F(SignedEnvelope, LaterSignaturesKeepDecodedOnesAndReplaceTheSameSigner)
{
    Signer owner("Owner", true, 1);
    Signer officer("Officer", true, 2);
    ASSERT_TRUE(owner.ok && officer.ok);
    reqfx::ReqPtr req = reqfx::signedReq(owner.key(), "Owner");
    EnvelopePtr p7(NSKZ_PKCS7_from_X509_REQ(req.get()));
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), owner.x509(), owner.key(), nullptr, 0));
    EnvelopePtr back = envfx::decode(envfx::der(p7.get()));
    ASSERT_TRUE(back);
    const std::vector<unsigned char> ownerSig =
        envfx::bytesOf(NSKZ_PKCS7_find_signer(back.get(), owner.x509())->enc_digest);

    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(back.get(), officer.x509(), officer.key(), nullptr, 0));
    EXPECT_EQ(ownerSig, envfx::bytesOf(NSKZ_PKCS7_find_signer(back.get(), owner.x509())->enc_digest));
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(back.get(), officer.x509(), officer.key(), nullptr, 0));
    EXPECT_EQ(2, NSKZ_PKCS7_num_signers(back.get()));
    EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(back.get(), owner.x509()));
    EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(back.get(), officer.x509()));
    EXPECT_EQ(0, NSKZ_PKCS7_num_certs(back.get()));
}

// A signing that fails leaves the envelope byte for byte as it was. It used to free an earlier
// good signature of the same certificate and leave an empty one, keep the certificate attached,
// and keep the signer whose key cannot sign, so that every later signing failed on it too. A key
// without its private part cannot sign.
TEST_F(SignedEnvelope, AFailedSignatureLeavesTheEnvelopeAsItWas)
{
    Signer owner("Owner", true, 1);
    Signer officer("Officer", true, 2);
    Signer clerk("Clerk", true, 3);
    ASSERT_TRUE(owner.ok && officer.ok && clerk.ok);
    using PublicKey = kvo::ossl::Ptr<EVP_PKEY, DSTU_EVP_PKEY_free>;
    const PublicKey ownerPublic(X509_get_pubkey(owner.x509()));
    const PublicKey officerPublic(X509_get_pubkey(officer.x509()));
    ASSERT_TRUE(ownerPublic && officerPublic);

    reqfx::ReqPtr req = reqfx::signedReq(owner.key(), "Owner");
    EnvelopePtr p7(NSKZ_PKCS7_from_X509_REQ(req.get()));
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), owner.x509(), owner.key(), nullptr, 0));
    const struct
    {
        const char* name;
        X509* cert;
        EVP_PKEY* key;
        int attach;
    } rows[] = {
        {"the same signer again", owner.x509(), ownerPublic.get(), 0},
        {"the same signer again, attaching", owner.x509(), ownerPublic.get(), 1},
        {"another signer", officer.x509(), officerPublic.get(), 0},
        {"another signer, attaching", officer.x509(), officerPublic.get(), 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<unsigned char> before = envfx::der(p7.get());
        EXPECT_EQ(0, NSKZ_PKCS7_sign_with(p7.get(), r.cert, r.key, nullptr, r.attach));
        EXPECT_EQ(before, envfx::der(p7.get()));
        EXPECT_EQ(1, NSKZ_PKCS7_num_signers(p7.get()));
        EXPECT_EQ(0, NSKZ_PKCS7_num_certs(p7.get()));
        EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(p7.get(), owner.x509()));
    }
    ERR_clear_error();

    // Later signers still sign, the owner's signature stays good.
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), officer.x509(), officer.key(), nullptr, 1));
    EXPECT_EQ(2, NSKZ_PKCS7_num_signers(p7.get()));
    EXPECT_EQ(1, NSKZ_PKCS7_num_certs(p7.get()));
    EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(p7.get(), owner.x509()));
    EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(p7.get(), officer.x509()));

    // Signing every signer again is all or nothing too: a signer added by hand whose key cannot
    // sign stops it before any other signature is replaced.
    ASSERT_NE(nullptr, NSKZ_PKCS7_add_signature(p7.get(), clerk.x509(), ownerPublic.get(), nullptr));
    const std::vector<unsigned char> before = envfx::der(p7.get());
    EXPECT_EQ(0, NSKZ_PKCS7_sign_signers(p7.get()));
    EXPECT_EQ(before, envfx::der(p7.get()));
    EXPECT_EQ(0, NSKZ_PKCS7_sign_with(p7.get(), owner.x509(), owner.key(), nullptr, 0));
    EXPECT_EQ(before, envfx::der(p7.get()));
    ERR_clear_error();
}

// Attaching: a second certificate of the same serial and subject is refused; signers need a
// subject key identifier; verification answers with the codes of each failure.
TEST_F(SignedEnvelope, CertificatesSignersAndVerificationCodes)
{
    Signer owner("Owner", true, 1);
    Signer noKeyId("No Key Id", false, 3);
    ASSERT_TRUE(owner.ok && noKeyId.ok);
    const unsigned char element[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    EnvelopePtr p7(NSKZ_PKCS7_create_signed_data(element, sizeof(element)));
    ASSERT_TRUE(p7);

    ASSERT_EQ(1, NSKZ_PKCS7_add_certificate(p7.get(), owner.cert.get(true)));
    X509* twin = owner.cert.get(true);
    EXPECT_EQ(0, NSKZ_PKCS7_add_certificate(p7.get(), twin));
    X509_free(twin);
    EXPECT_EQ(1, NSKZ_PKCS7_num_certs(p7.get()));
    X509* copy = NSKZ_PKCS7_get_cert(p7.get(), 0, 1);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0, X509_cmp(copy, owner.x509()));
    X509_free(copy);
    EXPECT_EQ(nullptr, NSKZ_PKCS7_get_cert(p7.get(), 1, 0));

    EXPECT_EQ(nullptr, NSKZ_PKCS7_add_signature(p7.get(), noKeyId.x509(), noKeyId.key(), nullptr));
    EXPECT_EQ(0, NSKZ_PKCS7_sign_with(p7.get(), noKeyId.x509(), noKeyId.key(), nullptr, 1));
    EXPECT_EQ(0, NSKZ_PKCS7_num_signers(p7.get()));

    EXPECT_EQ(0xC0800007u, NSKZ_PKCS7_verify_by_cert(nullptr, owner.x509()));
    EXPECT_EQ(0xC0800005u, NSKZ_PKCS7_verify_by_cert(p7.get(), owner.x509()));
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), owner.x509(), owner.key(), nullptr, 0));
    EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(p7.get(), owner.x509()));
    EXPECT_EQ(0xC0800005u, NSKZ_PKCS7_verify_by_cert(p7.get(), noKeyId.x509()));
    EXPECT_EQ(-1, NSKZ_PKCS7_signatureVerify(p7.get(), nullptr, owner.x509()));

    // An envelope that is not signedData takes no certificate, signer or content.
    EnvelopePtr data(NSKZ_PKCS7_new());
    ASSERT_EQ(1, NSKZ_PKCS7_set_type(data.get(), NID_pkcs7_data));
    EXPECT_EQ(0, NSKZ_PKCS7_add_certificate(data.get(), owner.x509()));
    EXPECT_EQ(0, NSKZ_PKCS7_sign_with(data.get(), owner.x509(), owner.key(), nullptr, 0));
    EXPECT_EQ(0, NSKZ_PKCS7_set_content(data.get(), nullptr));
    EXPECT_EQ(0xC0800005u, NSKZ_PKCS7_verify_by_cert(data.get(), owner.x509()));
    EXPECT_EQ(0, NSKZ_PKCS7_set_type(data.get(), 99999));
    ERR_clear_error();
}

// The data element must be exactly one element of definite length that the envelope's decoder
// reads back as the same bytes; it is kept whole, so a primitive element round-trips with its tag
// and length too. A primitive element the decoder refuses (an INTEGER with illegal padding was
// signed and written, and then the library could not read its own envelope) or would write
// otherwise is refused, from a new envelope and on an existing one alike, which stays as it was.
TEST_F(SignedEnvelope, DataMustBeOneWholeElement)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"sequence", {0x30, 0x03, 0x02, 0x01, 0x07}, true},
        {"primitive integer", {0x02, 0x02, 0x01, 0x00}, true},
        {"octet string", {0x04, 0x00}, true},
        {"two elements", {0x02, 0x01, 0x01, 0x02, 0x01, 0x02}, false},
        {"trailing byte", {0x30, 0x00, 0x00}, false},
        {"truncated", {0x30, 0x05, 0x02, 0x01}, false},
        {"indefinite length", {0x30, 0x80, 0x02, 0x01, 0x01, 0x00, 0x00}, false},
        {"empty", {}, false},
        {"integer with illegal padding", {0x02, 0x02, 0x00, 0x05}, false},
        {"negative integer with illegal padding", {0x02, 0x02, 0xFF, 0x80}, false},
        {"empty integer", {0x02, 0x00}, false},
        {"null with contents", {0x05, 0x01, 0x00}, false},
        {"object identifier with a padded arc", {0x06, 0x02, 0x80, 0x01}, false},
        {"bit string with eight unused bits", {0x03, 0x02, 0x08, 0x00}, false},
        {"long length form of a primitive", {0x02, 0x81, 0x01, 0x05}, false},
        {"constructed octet string", {0x24, 0x03, 0x04, 0x01, 0x41}, false},
        // Kept whole as a constructed element: what it holds is for its reader.
        {"sequence holding a padded integer", {0x30, 0x04, 0x02, 0x02, 0x00, 0x05}, true},
    };
    const unsigned char good[] = {0x30, 0x03, 0x02, 0x01, 0x07};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopePtr p7(NSKZ_PKCS7_create_signed_data(c.bytes.data(), static_cast<int>(c.bytes.size())));
        ASSERT_EQ(c.accepted, p7 != nullptr);
        TKvo509Message message;
        EXPECT_EQ(c.accepted, message.setData(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), 1));
        if (!c.accepted) {
            EXPECT_NE(0u, ERR_peek_error());
            ERR_clear_error();
            EnvelopePtr existing(NSKZ_PKCS7_create_signed_data(good, sizeof(good)));
            ASSERT_TRUE(existing);
            const std::vector<unsigned char> before = envfx::der(existing.get());
            EXPECT_EQ(0,
                      NSKZ_PKCS7_set_data(existing.get(), c.bytes.data(), static_cast<int>(c.bytes.size())));
            EXPECT_EQ(before, envfx::der(existing.get()));
            continue;
        }
        EnvelopePtr back = envfx::decode(envfx::der(p7.get()));
        ASSERT_TRUE(back);
        EXPECT_EQ(c.bytes, envfx::bytesOf(NSKZ_PKCS7_get_data(back.get())));
        EXPECT_EQ(envfx::der(p7.get()), envfx::der(back.get()));
    }
    ERR_clear_error();
}

// Input that is no envelope decodes to nothing; none of it crashes.
TEST_F(SignedEnvelope, MalformedEnvelopesDoNotDecode)
{
    Signer owner("Owner", true, 1);
    ASSERT_TRUE(owner.ok);
    reqfx::ReqPtr req = reqfx::signedReq(owner.key(), "Owner");
    EnvelopePtr p7(NSKZ_PKCS7_from_X509_REQ(req.get()));
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), owner.x509(), owner.key(), nullptr, 1));
    const std::vector<unsigned char> good = envfx::der(p7.get());

    std::vector<unsigned char> truncated(good.begin(), good.end() - 10);
    std::vector<unsigned char> badOuterLength = good;
    badOuterLength[2] ^= 0x01;
    // A data envelope whose [0] holds two elements.
    const std::vector<unsigned char> twoInData = {0x30, 0x14, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                  0xF7, 0x0D, 0x01, 0x07, 0x01, 0xA0, 0x07, 0x30,
                                                  0x05, 0x06, 0x09, 0x2A, 0x86, 0x48};
    const std::vector<std::vector<unsigned char>> inputs = {
        {}, {0x30}, {0x30, 0x00}, {0x04, 0x02, 0x30, 0x00}, truncated, badOuterLength, twoInData,
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(envfx::decode(inputs[i]));
    }
    ERR_clear_error();

    // Every routine answers a null or empty envelope without touching it.
    EXPECT_EQ(nullptr, NSKZ_PKCS7_get_data(nullptr));
    EXPECT_EQ(0, NSKZ_PKCS7_num_signers(nullptr));
    EXPECT_EQ(nullptr, NSKZ_PKCS7_get_X509_REQ(nullptr));
    EXPECT_EQ(nullptr, NSKZ_PKCS7_get_X509_REVOKED(p7.get())) << "a request is no revoked entry";
    EnvelopePtr empty(NSKZ_PKCS7_new());
    EXPECT_EQ(nullptr, NSKZ_PKCS7_get_signer_skid(empty.get(), 0));
    EXPECT_EQ(-1, NSKZ_PKCS7_set_tag_data(empty.get(), nullptr, 0));
    EXPECT_EQ(0, NSKZ_PKCS7_sign_signers(empty.get()));
    EXPECT_TRUE(envfx::der(empty.get()).empty());
    ERR_clear_error();
}

// Tag data: length negotiation, a null length pointer, and the tag kept outside the signature.
TEST_F(SignedEnvelope, TagDataNegotiatesLengthAndStaysOutsideTheSignature)
{
    Signer owner("Owner", true, 1);
    ASSERT_TRUE(owner.ok);
    const unsigned char element[] = {0x30, 0x00};
    EnvelopePtr p7(NSKZ_PKCS7_create_signed_data(element, sizeof(element)));
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), owner.x509(), owner.key(), nullptr, 0));
    int len = 100;
    EXPECT_EQ(-1, NSKZ_PKCS7_get_tag_data(p7.get(), nullptr, &len)) << "no tag yet";

    const unsigned char tag[] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(1, NSKZ_PKCS7_set_tag_data(p7.get(), tag, sizeof(tag)));
    EnvelopePtr back = envfx::decode(envfx::der(p7.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(back.get(), owner.x509()));

    len = 100;
    EXPECT_EQ(1, NSKZ_PKCS7_get_tag_data(back.get(), nullptr, &len));
    EXPECT_EQ(7, len);
    unsigned char buf[7] = {};
    len = 3;
    EXPECT_EQ(0, NSKZ_PKCS7_get_tag_data(back.get(), buf, &len));
    EXPECT_EQ(7, len);
    EXPECT_EQ(1, NSKZ_PKCS7_get_tag_data(back.get(), buf, &len));
    EXPECT_EQ(std::vector<unsigned char>(tag, tag + 7), std::vector<unsigned char>(buf, buf + 7));
    EXPECT_EQ(-1, NSKZ_PKCS7_get_tag_data(back.get(), buf, nullptr));
}

// A revoked entry travels the same way; another content type is only carried as a type.
TEST_F(SignedEnvelope, RevokedEntryAndOtherTypes)
{
    X509_REVOKED* rev = X509_REVOKED_new();
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    ASN1_INTEGER_set(serial, 0x4242);
    X509_REVOKED_set_serialNumber(rev, serial);
    ASN1_TIME* when = ASN1_TIME_set(nullptr, 1700000000);
    X509_REVOKED_set_revocationDate(rev, when);
    EnvelopePtr p7(NSKZ_PKCS7_from_X509_REVOKED(rev));
    ASSERT_TRUE(p7);
    EnvelopePtr back = envfx::decode(envfx::der(p7.get()));
    ASSERT_TRUE(back);
    X509_REVOKED* got = NSKZ_PKCS7_get_X509_REVOKED(back.get());
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(0, ASN1_INTEGER_cmp(serial, X509_REVOKED_get0_serialNumber(got)));
    X509_REVOKED_free(got);
    EXPECT_EQ(nullptr, NSKZ_PKCS7_get_X509_REQ(back.get()));
    X509_REVOKED_free(rev);
    ASN1_INTEGER_free(serial);
    ASN1_TIME_free(when);

    EnvelopePtr other(NSKZ_PKCS7_new());
    ASSERT_EQ(1, NSKZ_PKCS7_set_type(other.get(), NID_pkcs7_enveloped));
    EnvelopePtr otherBack = envfx::decode(envfx::der(other.get()));
    ASSERT_TRUE(otherBack);
    EXPECT_EQ(NID_pkcs7_enveloped, OBJ_obj2nid(otherBack->type));
    EXPECT_EQ(nullptr, NSKZ_PKCS7_get_octet_string(otherBack.get()));
}

// The command-line tool reads what is written, through the FILE forms.
TEST_F(SignedEnvelope, OpensslAsn1parseReadsTheFile)
{
    Signer owner("Owner", true, 1);
    ASSERT_TRUE(owner.ok);
    reqfx::ReqPtr req = reqfx::signedReq(owner.key(), "Owner");
    EnvelopePtr p7(NSKZ_PKCS7_from_X509_REQ(req.get()));
    ASSERT_EQ(1, NSKZ_PKCS7_sign_with(p7.get(), owner.x509(), owner.key(), nullptr, 1));
    testsupport::TempDir dir;
    const std::string der = dir.file("env.p7n");
    const std::string pem = dir.file("env.pem");
    std::FILE* f = std::fopen(der.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(1, i2d_NSKZ_PKCS7_fp(f, p7.get()));
    std::fclose(f);
    f = std::fopen(pem.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(1, PEM_write_NSKZ_PKCS7(f, p7.get()));
    std::fclose(f);

    std::string out;
    ASSERT_TRUE(reqfx::openssl("asn1parse -inform DER -in '" + der + "'", &out)) << out;
    EXPECT_NE(std::string::npos, out.find("pkcs7-signedData"));
    EXPECT_NE(std::string::npos, out.find("pkcs7-data"));
    ASSERT_TRUE(reqfx::openssl("asn1parse -inform PEM -in '" + pem + "'", &out)) << out;

    f = std::fopen(pem.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    EnvelopePtr fromPem(PEM_read_NSKZ_PKCS7(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    ASSERT_TRUE(fromPem);
    f = std::fopen(der.c_str(), "rb");
    EnvelopePtr fromDer(d2i_NSKZ_PKCS7_fp(f, nullptr));
    std::fclose(f);
    ASSERT_TRUE(fromDer);
    EXPECT_EQ(0u, NSKZ_PKCS7_verify_by_cert(fromDer.get(), owner.x509()));
    EXPECT_EQ(envfx::der(fromDer.get()), envfx::der(fromPem.get()));
}

} // namespace

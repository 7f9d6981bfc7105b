// The signed envelope object: signing through key-container contexts, file round trips with
// signer-by-signer verification, rights, the issuer list and its lookup, and the tag data forms.
#include <pkicore/objects/envelopes/TKvoNPkcs7.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/err.h>

#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "envelope_fixture.h"
#include "req_fixture.h"

namespace {

using envfx::EnvelopePtr;
using envfx::Signer;

class EnvelopeObject : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_NE(0, Kvo_OSSLInit()); }
};

/// An envelope kind whose signers have no right to certify it.
class RefusingEnvelope : public TKvoNPkcs7
{
public:
    using TKvoNPkcs7::sameIdentifier;
    using TKvoNPkcs7::TKvoNPkcs7;
    bool x509verifyRightsInt(TKvo509*) override { return false; }
};

// An envelope over a request, as the signed request carries it.
EnvelopePtr requestEnvelope(EVP_PKEY* key)
{
    reqfx::ReqPtr req = reqfx::signedReq(key, "Owner");
    return EnvelopePtr(req ? NSKZ_PKCS7_from_X509_REQ(req.get()) : nullptr);
}

TEST_F(EnvelopeObject, DefaultObjectIsEmptyAndFailsCleanly)
{
    TKvoNPkcs7 env;
    EXPECT_EQ(kcnNSPkcs7, env.getClass());
    EXPECT_TRUE(env.empty());
    EXPECT_EQ(0, env.numOfSign());
    int index = 7;
    EXPECT_EQ(0xC0800021, static_cast<unsigned>(env.verifyAll(index)));
    EXPECT_EQ(0, index);
    EXPECT_TRUE(env.getSignerKeyID(-1).empty());
    EXPECT_TRUE(env.getSignerKeyID(env.numOfSign()).empty());
    int len = 10;
    EXPECT_FALSE(env.getTagData(nullptr, len));
    EXPECT_FALSE(env.setCode(5));
    long code = 9;
    EXPECT_FALSE(env.getCode(code));
    EXPECT_EQ(0, code);
    unsigned dataLen = 1;
    EXPECT_EQ(nullptr, env.getData(dataLen));
    EXPECT_EQ(0u, dataLen);

    // An envelope without a content type does not encode: no file, and the failure is said.
    testsupport::TempDir dir;
    const std::string path = dir.file("none.p7n");
    {
        JournalRecord journal;
        EXPECT_FALSE(env.write(TCString(path.c_str()), false));
        EXPECT_TRUE(journal.has(0xC080000Cu));
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // Without an envelope at all: no file, and every call answers without one.
    env.clean();
    EXPECT_EQ(nullptr, env.get(false));
    EXPECT_EQ(kcnNSPkcs7, env.getClass());
    EXPECT_FALSE(env.write(TCString(path.c_str()), true));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(0xC0800007, static_cast<unsigned>(env.x509verify(nullptr)));
    EXPECT_EQ(0xC0800007, static_cast<unsigned>(env.x509Sign(nullptr)));
    EXPECT_FALSE(env.setRejectInfo("x", 1));
    EXPECT_EQ(0, env.numCert());
    EXPECT_EQ(nullptr, env.getCert(0));
    EXPECT_EQ(nullptr, env.lastIssuer());
    EXPECT_FALSE(env.isRejected(nullptr));

    // Bytes that are no envelope leave the object as it was.
    unsigned char junk[] = {0x30, 0x03, 0x02, 0x01};
    EXPECT_EQ(nullptr, env.d2i(junk, sizeof(junk)));
    EXPECT_EQ(nullptr, env.get(false));
}

// The owner and a second signer sign through their contexts; the envelope goes to a DER and a
// PEM file and back, and verifies signer by signer against the attached certificates. A flipped
// byte of the file stops the check at the first signer.
TEST_F(EnvelopeObject, SignedByTwoRoundTripsThroughFilesAndVerifies)
{
    Signer owner("Owner", true, 1);
    Signer officer("Officer", true, 2);
    ASSERT_TRUE(owner.ok && officer.ok);
    EnvelopePtr raw = requestEnvelope(owner.key());
    ASSERT_TRUE(raw);
    TKvoNPkcs7 env(raw.get());
    ASSERT_FALSE(env.empty());
    ASSERT_EQ(0, env.x509Sign(&owner.cert));
    ASSERT_EQ(0, env.x509SignInt(&officer.cert, false));
    env.addCert(&owner.cert, true);
    env.addCert(&officer.cert, true);
    env.addCert(&officer.cert, true);
    EXPECT_EQ(2, env.numCert());
    EXPECT_EQ(2, env.numOfSign());
    EXPECT_EQ(owner.cert.getKeyIDStr(), env.getSignerKeyIDStr(0));
    EXPECT_EQ(officer.cert.getKeyIDStr(), env.getSignerKeyIDStr(1));

    testsupport::TempDir dir;
    for (const bool pem : {false, true}) {
        SCOPED_TRACE(pem ? "PEM" : "DER");
        const std::string path = dir.file(pem ? "env.pem" : "env.p7n");
        ASSERT_TRUE(env.write(TCString(path.c_str()), pem));
        const std::vector<std::uint8_t> bytes = testsupport::readBytes(path);
        if (pem) {
            EXPECT_EQ(0, std::string(bytes.begin(), bytes.end()).rfind("-----BEGIN NSPKCS7-----", 0));
        }
        TKvoNPkcs7 back{TCString(path.c_str())};
        ASSERT_FALSE(back.empty());
        int index = -1;
        EXPECT_EQ(0, back.verifyAll(index));
        EXPECT_EQ(2, index);
        EXPECT_EQ(0, back.x509verify(&officer.cert));
        EXPECT_EQ(2, back.getIssuersCount());
        EXPECT_EQ(officer.cert.getKeyIDStr(), back.getIssuerKeyID().toHex(false));
        std::string out;
        EXPECT_TRUE(reqfx::openssl(
            std::string("asn1parse -inform ") + (pem ? "PEM" : "DER") + " -in '" + path + "'", &out))
            << out;
    }

    // One flipped byte inside the signed element.
    const std::string path = dir.file("env.p7n");
    std::vector<std::uint8_t> bytes = testsupport::readBytes(path);
    unsigned len = 0;
    const unsigned char* data = env.getData(len);
    ASSERT_NE(nullptr, data);
    const std::vector<std::uint8_t> element(data, data + len);
    const auto at = std::search(bytes.begin(), bytes.end(), element.begin(), element.end());
    ASSERT_NE(bytes.end(), at);
    at[static_cast<long>(len) - 3] ^= 0x01;
    TKvoNPkcs7 flipped;
    ASSERT_NE(nullptr, flipped.d2i(bytes.data(), static_cast<int>(bytes.size())));
    int index = -1;
    EXPECT_EQ(0xC0800021, static_cast<unsigned>(flipped.verifyAll(index)));
    EXPECT_EQ(0, index);
}

// Signing through a context whose key cannot sign (its private number is zero) answers the signing
// error and keeps the envelope byte for byte: the owner's earlier signature stays good and another
// signer still signs. The envelope used to keep an emptied signature and the signer that could not
// sign, so every later signing failed as well.
TEST_F(EnvelopeObject, FailedSigningKeepsTheEnvelope)
{
    Signer owner("Owner", true, 1);
    Signer officer("Officer", true, 2);
    ASSERT_TRUE(owner.ok && officer.ok);
    TestCsp broken(nullptr);
    ASSERT_TRUE(cspfx::addKey(*broken.get()->container(), owner.key(), KVO_LIST_KEYS));
    ASSERT_NE(nullptr, broken.get()->container()->actSignKey());
    TCPrivateKey* key = broken.get()->container()->actSignKey();
    const std::vector<unsigned char> zeros(static_cast<size_t>(key->getSize()), 0);
    ASSERT_EQ(0u, key->setData(zeros.data(), key->getSize()));
    TKvo509 ownerElsewhere(owner.cert);
    ownerElsewhere.setCSP(broken);

    EnvelopePtr raw = requestEnvelope(owner.key());
    ASSERT_TRUE(raw);
    TKvoNPkcs7 env(raw.get());
    ASSERT_EQ(0, env.x509Sign(&owner.cert));
    const std::vector<unsigned char> before = envfx::der(env.get(false));
    EXPECT_EQ(0xC0800020, static_cast<unsigned>(env.x509Sign(&ownerElsewhere)));
    EXPECT_EQ(before, envfx::der(env.get(false)));
    EXPECT_EQ(0xC0800020, static_cast<unsigned>(env.x509SignInt(&ownerElsewhere, false)));
    EXPECT_EQ(before, envfx::der(env.get(false)));
    EXPECT_EQ(0, env.x509verify(&owner.cert));

    ASSERT_EQ(0, env.x509SignInt(&officer.cert, false));
    EXPECT_EQ(2, env.numOfSign());
    int index = -1;
    env.addCert(&owner.cert, true);
    env.addCert(&officer.cert, true);
    EXPECT_EQ(0, env.verifyAll(index));
    EXPECT_EQ(2, index);
    ERR_clear_error();
}

// Rights: a kind that refuses its signers neither signs nor verifies and says why in the journal;
// a certificate without a subject key identifier cannot sign; two missing identifiers never
// name the same owner.
TEST_F(EnvelopeObject, RightsAndSignerFailures)
{
    Signer owner("Owner", true, 1);
    Signer noKeyId("Plain", false, 3);
    ASSERT_TRUE(owner.ok && noKeyId.ok);
    EnvelopePtr raw = requestEnvelope(owner.key());
    {
        RefusingEnvelope env(raw.get());
        JournalRecord journal;
        EXPECT_EQ(0xC0800023, static_cast<unsigned>(env.x509Sign(&owner.cert)));
        EXPECT_TRUE(journal.has(0xC0800023u));
        EXPECT_EQ(0, env.x509SignInt(&owner.cert, false));
        EXPECT_EQ(0xC0800023, static_cast<unsigned>(env.x509SignInt(&owner.cert, true)));
        EXPECT_EQ(0xC0800023, static_cast<unsigned>(env.x509verify(&owner.cert)));

        EXPECT_FALSE(RefusingEnvelope::sameIdentifier(TCASN1OctetString(), TCASN1OctetString()));
        const TCASN1OctetString id("\x01\x02", 2);
        EXPECT_TRUE(RefusingEnvelope::sameIdentifier(id, TCASN1OctetString("\x01\x02", 2)));
        EXPECT_FALSE(RefusingEnvelope::sameIdentifier(id, TCASN1OctetString()));
    }
    TKvoNPkcs7 env(raw.get());
    EXPECT_EQ(0xC0800020, static_cast<unsigned>(env.x509Sign(&noKeyId.cert)));
    EXPECT_EQ(0, env.numOfSign());
    EXPECT_EQ(0xC0800005, static_cast<unsigned>(env.x509Sign(nullptr)));
    EXPECT_EQ(0xC0800005, static_cast<unsigned>(env.x509verify(&owner.cert)));
    ERR_clear_error();
}

// The issuer list: attached certificates before the first start certificate count as temporary
// in the list only; signers without an attached certificate are found through the lookup, whose
// failure stops the search.
TEST_F(EnvelopeObject, IssuerListMarksTemporaryCertificatesAndLooksUpSigners)
{
    Signer plain("Plain", true, 1);
    Signer start("Start", true, 2);
    Signer outside("Outside", true, 3);
    ASSERT_TRUE(plain.ok && start.ok && outside.ok);
    start.cert.setTemporary();
    ASSERT_TRUE(start.cert.isStart());
    ASSERT_FALSE(plain.cert.isStart());

    EnvelopePtr raw = requestEnvelope(plain.key());
    TKvoNPkcs7 env(raw.get());
    ASSERT_EQ(0, env.x509Sign(&outside.cert));
    env.addCert(&plain.cert, true);
    env.addCert(&start.cert, true);
    const std::vector<unsigned char> before = envfx::der(env.get(false));

    ASSERT_EQ(2, env.getIssuersCount());
    EXPECT_TRUE(env.issuers().at(0)->isStart()) << "marked temporary in the list";
    EXPECT_TRUE(env.issuers().at(1)->isStart());
    EXPECT_EQ(before, envfx::der(env.get(false))) << "the envelope does not change";
    TKvo509* attachedPlain = env.getCert(0);
    ASSERT_NE(nullptr, attachedPlain);
    EXPECT_FALSE(attachedPlain->isStart());
    delete attachedPlain;

    // The signer's identifier, then the issuer identifier of the one start certificate attached.
    TCStringList ids;
    EXPECT_EQ(0, env.initIssuerIDList(ids, true));
    ASSERT_EQ(2, ids.count());
    EXPECT_EQ(outside.cert.getKeyIDStr(), *ids.at(0));

    int index = -1;
    EXPECT_EQ(0xC080002A, static_cast<unsigned>(env.verifyAll(index)));
    EXPECT_EQ(0, index);
    EXPECT_EQ(nullptr, env.findIssuerBySignNumber(0));

    struct Lookup
    {
        TKvo509* answer;
        int status;
        int calls = 0;
        static int call(TKvo509* cert, void* user, const TCASN1OctetString& keyID)
        {
            auto* self = static_cast<Lookup*>(user);
            ++self->calls;
            if (self->answer != nullptr && keyID.toHex(false) == self->answer->getKeyIDStr()) {
                *cert = *self->answer;
            }
            return self->status;
        }
    };
    Lookup failing{&outside.cert, static_cast<int>(0xC0800019u)};
    EXPECT_EQ(0xC0800019, static_cast<unsigned>(env.initCertList(&Lookup::call, &failing)));
    EXPECT_EQ(2, env.getIssuersCount());
    Lookup finding{&outside.cert, 0};
    EXPECT_EQ(0, env.initCertList(&Lookup::call, &finding));
    EXPECT_EQ(1, finding.calls);
    ASSERT_EQ(3, env.getIssuersCount());
    EXPECT_NE(nullptr, env.findIssuerBySignNumber(0));
    EXPECT_EQ(0, env.verifyAll(index));
    EXPECT_EQ(1, index);

    EXPECT_EQ(1, env.detachServiceCertificates());
    EXPECT_EQ(outside.cert.getKeyIDStr(), env.lastIssuer()->getKeyIDStr());

    TCString html;
    env.getSignersView(html, false);
    EXPECT_NE(std::string::npos, std::string(html.c_str()).find("<tr><td>Outside</td>"));
}

TEST_F(EnvelopeObject, ChainsAttachAndLoad)
{
    Signer a("A", true, 1);
    Signer b("B", true, 2);
    ASSERT_TRUE(a.ok && b.ok);
    EnvelopePtr raw = requestEnvelope(a.key());
    TKvoNPkcs7 env(raw.get());
    TCXCertsChain chain;
    chain.addCert(&a.cert, true);
    chain.addCert(&b.cert, true);
    EXPECT_EQ(2, env.assignCertChain(chain));
    EXPECT_EQ(2, env.assignCertChain(chain)) << "duplicates are refused";
    EXPECT_TRUE(env.haseChain());
    TCXCertsChain loaded;
    EXPECT_EQ(2, env.loadCertChain(loaded));
    // Loaded again, every certificate is refused by the chain and freed by the loader (the leak
    // checker of the sanitizer build sees it otherwise).
    EXPECT_EQ(2, env.loadCertChain(loaded));

    TKvoNPkcs7 copy(env);
    EXPECT_EQ(envfx::der(env.get(false)), envfx::der(copy.get(false)));
}

// The tag carries a numeric code, a rejection record or a message header, told apart by its
// length; a short tag or a message header is not read as a rejection.
TEST_F(EnvelopeObject, TagLayouts)
{
    Signer owner("Owner", true, 1);
    ASSERT_TRUE(owner.ok);
    EnvelopePtr raw = requestEnvelope(owner.key());
    TKvoNPkcs7 env(raw.get());
    ASSERT_EQ(0, env.x509Sign(&owner.cert));

    const auto roundTrip = [&env]() {
        TKvoNPkcs7 back;
        std::vector<unsigned char> der = envfx::der(env.get(false));
        back.d2i(der.data(), static_cast<int>(der.size()));
        return back.get(true);
    };

    long code = 0;
    ASSERT_TRUE(env.setCode(5));
    {
        TKvoNPkcs7 back(EnvelopePtr(roundTrip()).get());
        EXPECT_TRUE(back.getCode(code));
        EXPECT_EQ(5, code);
        EXPECT_FALSE(back.isRejected(nullptr));
        EXPECT_EQ(0, back.x509verify(&owner.cert)) << "the tag is outside the signature";
    }
    // A code is a 32-bit status: the rejected-request status set as a code answers the same
    // number as the status of a rejection record, and both equal the status constant.
    struct CodeRow
    {
        const char* name;
        long set;
        long expected;
    };
    for (const CodeRow& row : {CodeRow{"small", 7, 7}, CodeRow{"failure status", 0xC0900019L, 0xC0900019L},
                               CodeRow{"all bits", 0xFFFFFFFFL, 0xFFFFFFFFL},
                               CodeRow{"negative keeps its 32 bits", -2, 0xFFFFFFFEL}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(env.setCode(row.set));
        int tagLen = 0;
        env.getTagData(nullptr, tagLen);
        EXPECT_EQ(4, tagLen);
        code = 0;
        EXPECT_TRUE(env.getCode(code));
        EXPECT_EQ(row.expected, code);
    }
    ASSERT_TRUE(env.setCode(0xC0900019L));
    long fromCode = 0;
    ASSERT_TRUE(env.getCode(fromCode));

    ASSERT_TRUE(env.setRejectInfo("abc", 7));
    {
        TKvoNPkcs7 back(EnvelopePtr(roundTrip()).get());
        EXPECT_TRUE(back.getCode(code));
        EXPECT_EQ(0xC0900019L, code);
        EXPECT_EQ(fromCode, code);
        TCRejectReqPars pars;
        ASSERT_TRUE(back.getRejectPars(pars));
        EXPECT_EQ(7, pars.code);
        EXPECT_STREQ("abc", pars.text);
        TCString text;
        EXPECT_TRUE(back.isRejected(&text));
        EXPECT_EQ(TCString("Регистрация запроса отклонена, пояснение:\"abc\""), text);
    }
    ASSERT_TRUE(env.setRejectInfo("", 0));
    int len = 100;
    EXPECT_TRUE(env.getTagData(nullptr, len));
    EXPECT_EQ(6, len);
    EXPECT_EQ(TCString("Регистрация запроса отклонена"), env.getRejectDescription());
    len = 3;
    unsigned char small[3];
    EXPECT_FALSE(env.getTagData(small, len));
    EXPECT_EQ(6, len);

    // The text limit: 256 characters are taken, 257 refused (the tag stays as it was).
    const std::string longest(TCRejectReqPars::kMaxText, 'x');
    ASSERT_TRUE(env.setRejectInfo(longest.c_str(), 1));
    TCRejectReqPars pars;
    ASSERT_TRUE(env.getRejectPars(pars));
    EXPECT_EQ(longest, pars.text);
    EXPECT_FALSE(env.setRejectInfo((longest + "y").c_str(), 1));
    ASSERT_TRUE(env.getRejectPars(pars));
    EXPECT_EQ(longest, pars.text);

    // Tags that are no rejection record and no code.
    const unsigned char header[8] = {0x4D, 0x6F, 0x76, 0x4B, 0x02, 0x00, 0x00, 0x00};
    const std::vector<std::vector<unsigned char>> others = {
        {},
        {1},
        {1, 2, 3},
        {0x19, 0x00, 0x90, 0xC0, 0x01},
        std::vector<unsigned char>(header, header + 8),
        std::vector<unsigned char>(TCRejectReqPars::kMaxSize + 1, 'z'),
    };
    for (const auto& tag : others) {
        SCOPED_TRACE(tag.size());
        ASSERT_TRUE(env.setTagData(tag.data(), static_cast<int>(tag.size())));
        EXPECT_FALSE(env.getCode(code));
        EXPECT_EQ(0, code);
        EXPECT_FALSE(env.isRejected(nullptr));
        EXPECT_TRUE(env.getRejectDescription().isEmpty());
    }
}

} // namespace

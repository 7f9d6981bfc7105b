// The request parameter maker's keys: default domain parameters from a crypto-parameter
// template, key pairs with their requests (key usage per kind, the key-agreement parameters
// extension, requests signed with the current key) and new containers made from a template that
// reopen with their password and hold the template's certificates.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/status_codes.h>
#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/keys/dstu_support.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "saves_fail.h"
#include "test_ca.h"
#include <testsupport/container_fixture.h>

namespace {

using testca::kDay;
using testca::nameOf;
using testca::newCsp;
const std::string kTemplateFile = KVO_CRYPTO_TEMPLATE;

using Journal = testsupport::JournalRecorder;

std::vector<unsigned char> derOf(TKvo509Req& req)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509_REQ(req.get(false), &p);
    std::vector<unsigned char> der(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    return der;
}

// The command-line tool reads the request as DER and finds the key usage (and, when asked, the
// key-agreement parameters extension) in it.
void expectCommandLineStructure(TKvo509Req& req, bool kaPars)
{
    const testsupport::TempDir dir;
    const std::string path = dir.file("req.der");
    const std::vector<unsigned char> der = derOf(req);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(der.data(), 1, der.size(), f);
    std::fclose(f);
    std::string out;
    ASSERT_EQ(0, testsupport::runShell("openssl asn1parse -inform DER -in '" + path + "'", &out)) << out;
    EXPECT_NE(std::string::npos, out.find("X509v3 Key Usage")) << out;
    EXPECT_NE(std::string::npos, out.find("Extension Request")) << out;
    EXPECT_EQ(kaPars, out.find(ctxfx::oidText(KVO_NID_kaPars)) != std::string::npos) << out;
}

// True when the request's DER holds the encoded object identifier (dotted text).
bool carriesObject(TKvo509Req& req, const char* oid)
{
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    unsigned char* p = nullptr;
    const int n = i2d_ASN1_OBJECT(obj, &p);
    ASN1_OBJECT_free(obj);
    const std::vector<unsigned char> needle(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    const std::vector<unsigned char> der = derOf(req);
    return !needle.empty() && std::search(der.begin(), der.end(), needle.begin(), needle.end()) != der.end();
}

// A profile of the tests' own, not registered: a fixed subject, profile number 0 of the template.
std::unique_ptr<TCXProfileDescriptor> testProfile()
{
    return std::make_unique<TCXProfileDescriptor>("keysTest", "Тест", "теста", 0, "CN=Owner");
}

class RequestMakerKeys : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
        ASSERT_EQ(0u, Kvo_Initalize());
    }

    void SetUp() override
    {
        ASSERT_EQ(0u, loadP12Template(kTemplateFile.c_str(), &fixture_));
        ASSERT_TRUE(fixture_.isGood());
    }

    // The request of the new key of one kind stored in the container.
    static TKvo509Req* requestOf(TKvo509Csp& csp, TCPrivateKey* key)
    {
        if (key == nullptr) {
            return nullptr;
        }
        for (int i = 0; i < csp.reqCount(); ++i) {
            TKvo509Req* r = csp.getReqAt(i);
            if (r == nullptr) {
                continue;
            }
            const TCASN1OctetString id = r->getKeyID();
            if (ctxfx::idBytes(key) ==
                std::vector<unsigned char>(id.getData(), id.getData() + id.getLength())) {
                return r;
            }
        }
        return nullptr;
    }

    TKvoP12Template fixture_;
};

// Each kind of key gets its own request with the key usage of its kind, signed by its own key
// (checked by the object model and by the command-line tool's reading of the DER); the
// key-agreement parameters go into the signature request only when asked; with the key usage
// left as the profile gives it (this profile gives none) the key-agreement request carries none
// and the signature request still names its own two bits. Every run closes its bracket and saves.
TEST_F(RequestMakerKeys, GeneratedRequestsPerFlagWord)
{
    struct Row
    {
        unsigned flags;
        int signKU;   // -2: no signature request
        int encodeKU; // -2: no key-agreement request
        bool kaPars;  // the signature request carries the key-agreement parameters
    };
    const Row rows[] = {
        {0x30000, 0x3, 0x10, false}, {0x20000, 0x3, -2, false}, {0x10000, -2, 0x10, false},
        {0x21000, 0x3, -2, true},    {0x50000, -2, -1, false},  {0x60000, 0x3, -2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.flags);
        const testsupport::TempDir dir;
        auto csp = newCsp(true);
        TCBaseUserKeysContext* ctx = csp->container();
        ctx->setFileName(dir.file("keys.nctx").c_str());
        auto profile = testProfile();
        TCBaseRequestParamMaker maker(profile.get(), csp.get());
        maker.assignChallengePassword("lock");
        ASSERT_EQ(0u, loadP12Template(kTemplateFile.c_str(), &maker.p12Template()));

        ASSERT_EQ(0u, maker.generateKeys(csp.get(), row.flags));
        EXPECT_EQ(0, ctx->updateCount());
        EXPECT_FALSE(ctx->modified());
        EXPECT_EQ((row.signKU != -2 ? 1 : 0) + (row.encodeKU != -2 ? 1 : 0), csp->reqCount());

        TKvo509Req* sign = requestOf(*csp, ctx->newSignKey());
        TKvo509Req* encode = requestOf(*csp, ctx->newEncodeKey());
        if (row.signKU == -2) {
            EXPECT_EQ(nullptr, ctx->newSignKey());
        } else {
            ASSERT_NE(nullptr, sign);
            EXPECT_EQ(row.signKU, testca::requestKeyUsage(sign->get(false)));
            EXPECT_EQ(0, sign->verify(nullptr));
            EXPECT_STREQ("lock", sign->getChallengePassword().c_str());
            EXPECT_STREQ("Owner", sign->commonName().c_str());
            X509_ALGOR* ka = sign->extensions()->getKAExtPars();
            EXPECT_EQ(row.kaPars, ka != nullptr);
            if (ka != nullptr) {
                EXPECT_EQ(0, X509_ALGOR_cmp(ka, fixture_.getCryptoParamters(0, true)));
                X509_ALGOR_free(ka);
            }
            expectCommandLineStructure(*sign, row.kaPars);
        }
        if (row.encodeKU == -2) {
            EXPECT_EQ(nullptr, ctx->newEncodeKey());
        } else {
            ASSERT_NE(nullptr, encode);
            EXPECT_NE(sign, encode);
            EXPECT_EQ(row.encodeKU, testca::requestKeyUsage(encode->get(false)));
            EXPECT_EQ(0, encode->verify(nullptr));
            EXPECT_EQ(nullptr, encode->extensions()->byNid(KVO_NID_kaPars));
            if (row.encodeKU != -1) {
                expectCommandLineStructure(*encode, false);
            }
        }
    }
}

// Without key-agreement parameters for the profile, asking for them in the signature request
// fails with a journal line naming the profile; no key is made and the bracket is withdrawn.
TEST_F(RequestMakerKeys, MissingKeyAgreementParametersFailWithTheBracketClosed)
{
    auto csp = newCsp(true);
    auto profile = testProfile();
    TCBaseRequestParamMaker maker(profile.get(), csp.get());
    ASSERT_EQ(0u, loadP12Template(kTemplateFile.c_str(), &maker.p12Template()));
    maker.p12Template().addProfile(0, "Без параметрів", 0, 9); // names an entry that is missing

    const Journal journal;
    EXPECT_EQ(0xC0800005u, maker.generateKeys(csp.get(), 0x21000));
    EXPECT_TRUE(
        journal.has(0xC0800005u, "Инициализация криптопараметров для ключей связи профиля \"Тест\". "));
    EXPECT_EQ(nullptr, csp->container()->newSignKey());
    EXPECT_EQ(0, csp->container()->updateCount());
}

// The template's entries become the container's default parameters: profile 0 signs on curve 257
// and agrees keys with its own entry (big-endian); profile 5 signs on curve 431 and names no
// key-agreement entry. Without a template the journal says so.
TEST_F(RequestMakerKeys, DefaultParametersFromTheTemplate)
{
    TCBaseRequestParamMaker maker;
    ASSERT_EQ(0u, loadP12Template(kTemplateFile.c_str(), &maker.p12Template()));
    struct Row
    {
        int profile;
        int signEntry;
        int kaEntry; // -1: none
    };
    for (const Row row : {Row{0, 0, 2}, Row{5, 1, -1}}) {
        SCOPED_TRACE(row.profile);
        TCBaseUserKeysContext ctx;
        ASSERT_EQ(0u, maker.initCtxCryptoPars(row.profile, ctx));
        ASSERT_NE(nullptr, ctx.getDefSignPars());
        TCDSTUDomainPars sign;
        ASSERT_EQ(0u, sign.fromX509_ALGOR(fixture_.parByID(row.signEntry)->parameters));
        EXPECT_EQ(sign.algWord(), ctx.getDefSignPars()->algWord());
        EXPECT_EQ(sign.getDSSize(), ctx.getDefSignPars()->getDSSize());
        if (row.kaEntry < 0) {
            EXPECT_EQ(nullptr, ctx.getDefEncodePars());
            continue;
        }
        ASSERT_NE(nullptr, ctx.getDefEncodePars());
        TCDSTUDomainPars ka;
        ASSERT_EQ(0u, ka.fromX509_ALGOR(fixture_.parByID(row.kaEntry)->parameters));
        EXPECT_EQ(ka.algWord(), ctx.getDefEncodePars()->algWord());
    }

    TCBaseRequestParamMaker empty;
    empty.p12Template().free();
    TCBaseUserKeysContext ctx;
    const Journal journal;
    EXPECT_EQ(0xC0800025u, empty.initCtxCryptoPars(0, ctx));
    EXPECT_EQ("Не инициализирован шаблон криптопараметров системы!", journal.text(0xC0800025u));
    EXPECT_EQ(nullptr, ctx.getDefSignPars());
}

// A request of the new keys signed with the owner's current key replaces the PKCS#10 request:
// the container keeps it as a signed request, and it verifies with the owner's certificate.
TEST_F(RequestMakerKeys, OwnRequestsSignedWithTheCurrentKey)
{
    const long now = static_cast<long>(std::time(nullptr));
    auto ca = newCsp(false);
    const std::unique_ptr<TKvo509> rootCert = testca::makeRoot(*ca, now, 5 * 365);
    ASSERT_NE(nullptr, rootCert);
    TKvo509& root = *rootCert;

    for (const unsigned flags : {0x20010u, 0x10010u}) {
        SCOPED_TRACE(testing::Message() << std::hex << flags);
        auto owner = newCsp(true);
        TKvo509Req ownerReq;
        ASSERT_EQ(0, ownerReq.generate(owner.get(), nameOf("Owner"), nullptr, false));
        TKvo509 cert(&ownerReq);
        ASSERT_EQ(0u, ca->produceCertificate(&cert, now - 3600, now + 365 * kDay));
        ASSERT_TRUE(owner->addCertificate(&root));
        ASSERT_TRUE(owner->addCertificate(&cert));
        TCBaseUserKeysContext* ctx = owner->container();
        ASSERT_NE(nullptr, ctx->actSignKey());
        ASSERT_EQ(nullptr, ctx->newSignKey());

        auto profile = testProfile();
        TCBaseRequestParamMaker maker(profile.get(), owner.get());
        ASSERT_EQ(0u, maker.generateKeys(owner.get(), flags));
        TCPrivateKey* key = (flags & 0x20000) != 0 ? ctx->newSignKey() : ctx->newEncodeKey();
        ASSERT_NE(nullptr, key);
        const TCString hex = key->getID()->asHex();
        EXPECT_EQ(8, ctx->getRequestClass(hex.c_str()));

        __Kvo_CDSTUBigNum id{};
        id.length = static_cast<uint32_t>(key->getID()->getSize());
        std::memcpy(id.value, key->getID()->buffPtr(), id.length);
        unsigned size = 0;
        ASSERT_EQ(0u, owner->getStorageRequest(nullptr, &size, &id));
        std::vector<unsigned char> der(size);
        ASSERT_EQ(0u, owner->getStorageRequest(der.data(), &size, &id));
        TKvo509ReqCtx stored;
        ASSERT_EQ(der.data() + size, stored.d2i(der.data(), static_cast<int>(size)));
        TKvoSignedReq back;
        ASSERT_TRUE(stored.asP7Req(&back));
        EXPECT_EQ(0, back.x509verify(&cert));
        const TCASN1OctetString signedId = back.getKeyID();
        EXPECT_EQ(ctxfx::idBytes(key),
                  std::vector<unsigned char>(signedId.getData(), signedId.getData() + signedId.getLength()));
    }
}

// A generation that fails after it made a key takes back all it did: the container holds what it
// held (no new key, no request), nothing is pending, no bracket is left open, and the next change
// made through the context is saved without them, as a fresh load of the file shows. The
// key-agreement half fails when its request cannot be signed (no certificate of the current key)
// and when the save of both halves fails; the signature half fails the same way. (The keys and
// requests stayed in the container, marked modified, and the next save wrote them to the file.)
TEST_F(RequestMakerKeys, AFailedGenerationTakesBackItsKeysAndLaterSavesLackThem)
{
    const long now = static_cast<long>(std::time(nullptr));
    auto ca = newCsp(false);
    const std::unique_ptr<TKvo509> root = testca::makeRoot(*ca, now, 365);
    ASSERT_NE(nullptr, root);
    unsigned char* rootDer = nullptr;
    const int rootSize = i2d_X509(root->getCert(), &rootDer);
    ASSERT_GT(rootSize, 0);
    const std::vector<unsigned char> rootBytes(rootDer, rootDer + rootSize);
    OPENSSL_free(rootDer);

    const struct
    {
        const char* name;
        unsigned flags;
        bool savesFail;
    } rows[] = {
        {"key-agreement request not signed", 0x10010, false},
        {"both halves, the save fails", 0x30000, true},
        {"signature request not signed", 0x20010, false},
        {"both halves, signature request not signed", 0x30010, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const testsupport::TempDir dir;
        const std::string path = dir.file("owner.nctx");
        ASSERT_EQ(0u, newCsp(true)->container()->save(path.c_str(), "password1"));
        const std::vector<uint8_t> file = testsupport::readBytes(path);
        TKvo509Csp csp;
        ASSERT_EQ(0u, csp.open(path.c_str(), "password1"));
        TCBaseUserKeysContext* ctx = csp.container();
        const int requests = csp.reqCount();
        auto profile = testProfile();
        TCBaseRequestParamMaker maker(profile.get(), &csp);

        KvoStatus st = 0;
        {
            std::unique_ptr<apifx::SavesFail> fail;
            if (row.savesFail) {
                fail = std::make_unique<apifx::SavesFail>();
            }
            st = maker.generateKeys(&csp, row.flags);
        }
        EXPECT_GE(st, bxl::kSeverityError);
        EXPECT_EQ(nullptr, ctx->newSignKey());
        EXPECT_EQ(nullptr, ctx->newEncodeKey());
        EXPECT_EQ(requests, csp.reqCount());
        EXPECT_FALSE(ctx->modified());
        EXPECT_EQ(0, ctx->updateCount());
        EXPECT_EQ(file, testsupport::readBytes(path));

        ASSERT_EQ(0u, csp.putStorageCertificate(rootBytes.data(), static_cast<unsigned>(rootBytes.size())));
        TKvo509Csp reread;
        ASSERT_EQ(0u, reread.open(path.c_str(), "password1"));
        EXPECT_NE(nullptr, reread.getRootCACrt()) << "the later change reached the file";
        EXPECT_EQ(nullptr, reread.container()->newSignKey());
        EXPECT_EQ(nullptr, reread.container()->newEncodeKey());
        EXPECT_EQ(requests, reread.reqCount());
    }
}

// Without a certificate to change, key-agreement parameters come from the template's entry for
// the profile (profile 5 names none and falls to the default entry); without a template there
// are none.
TEST_F(RequestMakerKeys, KeyAgreementParametersForAKeyChange)
{
    struct Row
    {
        int profile;
        int entry;
    };
    for (const Row row : {Row{0, 2}, Row{5, 0}}) {
        SCOPED_TRACE(row.profile);
        TCXProfileDescriptor profile("keysTest", "Тест", "теста", row.profile, "CN=Owner");
        TCBaseRequestParamMaker maker(&profile, nullptr);
        ASSERT_EQ(0u, loadP12Template(kTemplateFile.c_str(), &maker.p12Template()));
        TCDSTUDomainPars pars;
        EXPECT_EQ(&pars, maker.findSutableEncodeDomainPars(&pars));
        TCDSTUDomainPars expected;
        ASSERT_EQ(0u, expected.fromX509_ALGOR(fixture_.parByID(row.entry)->parameters));
        EXPECT_EQ(expected.algWord(), pars.algWord());
        EXPECT_EQ(expected.getDSSize(), pars.getDSSize());
    }
    TCBaseRequestParamMaker none;
    none.p12Template().free();
    TCDSTUDomainPars pars;
    EXPECT_EQ(nullptr, none.findSutableEncodeDomainPars(&pars));
}

// For a key change the certificate being changed decides first: a key-agreement certificate
// gives its key's parameters, a start certificate the key-agreement parameters it carries; both
// without any template.
TEST_F(RequestMakerKeys, KeyAgreementParametersFromTheChangedCertificate)
{
    const long now = static_cast<long>(std::time(nullptr));
    auto ca = newCsp(false);
    ASSERT_NE(nullptr, testca::makeRoot(*ca, now, 365, true));

    auto owner = newCsp(true);
    TCIdentifier id;
    ASSERT_EQ(0u, owner->generateNewEncodeKeysEx(&id, nullptr));
    TX509v3ExtList exts;
    exts.chageKU(0x10, 0x3);
    TKvo509Req kaReq;
    ASSERT_EQ(0, kaReq.createFromCSP(owner.get(), id, nameOf("Owner"), &exts, 2));
    TKvo509 kaCert(&kaReq);
    ASSERT_EQ(0u, ca->produceCertificate(&kaCert, now - 3600, now + 365 * kDay));
    ASSERT_TRUE(kaCert.isForKeyAgreement());
    ASSERT_FALSE(kaCert.isForSign());

    TCXProfileDescriptor profile("keysTest", "Тест", "теста", 0, "CN=Owner");
    {
        TCBaseRequestParamMaker maker(&profile, nullptr);
        maker.p12Template().free();
        maker.setPattern(&kaCert);
        TCDSTUDomainPars pars;
        EXPECT_EQ(&pars, maker.findSutableEncodeDomainPars(&pars));
        EXPECT_EQ(owner->container()->getDefEncodePars()->getDSSize(), pars.getDSSize());
    }
    {
        ctxfx::CertKind kind;
        kind.start = true;
        const std::vector<unsigned char> der = ctxfx::certFor(id, kind);
        TKvo509 start(der.data(), static_cast<int>(der.size()));
        start.setKAExtPars(fixture_.getCryptoParamters(5, false)); // curve 431
        ASSERT_TRUE(start.isStart());
        TCBaseRequestParamMaker maker(&profile, nullptr);
        maker.p12Template().free();
        maker.setPattern(&start);
        TCDSTUDomainPars pars;
        EXPECT_EQ(&pars, maker.findSutableEncodeDomainPars(&pars));
        TCDSTUDomainPars expected;
        ASSERT_EQ(0u, expected.fromX509_ALGOR(fixture_.parByID(1)->parameters));
        EXPECT_EQ(expected.getDSSize(), pars.getDSSize());
    }
}

// Objects of the tests' own without a method of the crypto library: extensions of such objects
// hold values encoded by their templates' types.
int ownObject(int n)
{
    const std::string oid = "1.3.6.1.4.1.7845.97." + std::to_string(n);
    const std::string sn = "kvoKeyChangeExt" + std::to_string(n);
    const int known = Kvo_OBJ_txt2nid(oid.c_str());
    return known != 0 ? known : Kvo_OBJ_create(oid.c_str(), sn.c_str(), oid.c_str());
}

X509_EXTENSION* rawExtension(int nid, const std::vector<unsigned char>& der, bool critical)
{
    ASN1_OCTET_STRING* v = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(v, der.data(), static_cast<int>(der.size()));
    X509_EXTENSION* e = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), critical ? 1 : 0, v);
    ASN1_OCTET_STRING_free(v);
    return e;
}

// The value of the request's extension of that object (DER) and its criticality; empty when the
// request has none.
std::vector<unsigned char> requestExtValue(TKvo509Req& req, int nid, bool* critical = nullptr)
{
    TX509v3ExtList* exts = req.getExtList();
    x509v3ext* ext = exts != nullptr ? exts->byNid(nid) : nullptr;
    if (ext == nullptr) {
        return {};
    }
    if (critical != nullptr) {
        *critical = ext->getCritical();
    }
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(ext->get(false));
    const unsigned char* p = ASN1_STRING_get0_data(v);
    return {p, p + ASN1_STRING_length(v)};
}

// One extension of a certificate to change, and the template of the profile that describes it.
struct OwnExt
{
    const char* name;
    int object;
    const char* type; // "" for a template without a type (text)
    std::vector<unsigned char> der;
    bool critical;
    bool edited; // among the profile's edited templates, else its preset ones
};

// A certificate to change, of the owner "Owner", carrying the extensions.
std::unique_ptr<TKvo509> patternWith(const std::vector<OwnExt>& exts)
{
    const TCIdentifier id(reinterpret_cast<const unsigned char*>("key change pattern key identifier"), 32);
    const std::vector<unsigned char> der = ctxfx::certFor(id);
    auto cert = std::make_unique<TKvo509>(der.data(), static_cast<int>(der.size()));
    for (const OwnExt& e : exts) {
        cert->addV3ext(x509v3ext(rawExtension(ownObject(e.object), e.der, e.critical), false), true);
    }
    return cert;
}

void addTemplates(TCXProfileDescriptor& profile, const std::vector<OwnExt>& exts)
{
    for (const OwnExt& e : exts) {
        ASSERT_NE(0, ownObject(e.object));
        std::string line = "kvoKeyChangeExt" + std::to_string(e.object);
        line += *e.type != '\0' ? std::string("?") + e.type + ":" : std::string(":");
        TCXEditsEntry* entry = (e.edited ? profile.editedExts : profile.presetExts).addEntry(line.c_str());
        ASSERT_NE(nullptr, entry) << line;
        ASSERT_EQ(ownObject(e.object), entry->getNid()) << line;
    }
}

// A key change keeps the certificate's extensions of its own values that the profile's templates
// describe: the request carries each value as the certificate holds it, with its criticality, from
// preset and edited templates of every type alike. A binary one went missing from the request
// while the change answered 0: its template took the crypto library's dump of the value, which
// builds nothing (a binary-file one took the dump for a file name).
TEST_F(RequestMakerKeys, KeyChangeRequestCarriesTheCertificatesOwnValueExtensions)
{
    const std::vector<OwnExt> exts = {
        {"binary", 1, "bin", {0x04, 0x03, 0x00, 0xFF, 0x7F}, false, false},
        {"binary, critical, edited", 2, "bin", {0x04, 0x02, 0x0A, 0x0B}, true, true},
        {"binary file", 3, "binFile", {0x04, 0x01, 0x5A}, false, false},
        {"text", 4, "str", {0x04, 0x04, 0xD0, 0x9A, 0x2D, 0x31}, false, false},
        {"text without a type", 5, "", {0x04, 0x02, 'o', 'k'}, false, true},
        {"number", 6, "int", {0x02, 0x01, 0xFB}, false, false},
        {"true or false", 7, "bool", {0x01, 0x01, 0xFF}, false, false},
        {"date and time",
         8,
         "datetime",
         {0x17, 0x0D, '2', '5', '0', '7', '0', '2', '0', '3', '0', '4', '0', '5', 'Z'},
         false,
         false},
    };
    TCXProfileDescriptor profile("keysTest", "Тест", "теста", 0, "CN=Owner");
    ASSERT_NO_FATAL_FAILURE(addTemplates(profile, exts));
    const std::unique_ptr<TKvo509> cert = patternWith(exts);

    auto csp = newCsp(true);
    TCBaseRequestParamMaker maker(&profile, csp.get());
    maker.setPattern(cert.get());
    ASSERT_EQ(0u, maker.generateKeys(csp.get(), rmSignatureKeys));
    TKvo509Req* req = requestOf(*csp, csp->container()->newSignKey());
    ASSERT_NE(nullptr, req);
    for (const OwnExt& e : exts) {
        SCOPED_TRACE(e.name);
        bool critical = !e.critical;
        EXPECT_EQ(e.der, requestExtValue(*req, ownObject(e.object), &critical));
        EXPECT_EQ(e.critical, critical);
    }
}

// A value the template cannot take from the certificate (not of its type's encoding, or not one it
// builds again) refuses the key change as a bad parameter, with a journal line naming the extension
// and the owner, before any key is made; the request was made without the extension and the change
// answered 0. A value given for the template afterwards is the one the request carries.
TEST_F(RequestMakerKeys, KeyChangeRefusedWhenACertificatesValueCannotBeTaken)
{
    const std::vector<OwnExt> rows = {
        {"binary template, number value", 11, "bin", {0x02, 0x01, 0x05}, false, false},
        {"text beyond the code page", 12, "str", {0x04, 0x03, 0xE4, 0xB8, 0xAD}, false, true},
        {"number beyond 64 bits", 13, "int", {0x02, 0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
        {"type without an encoding", 14, "enum", {0x0A, 0x01, 0x01}, false, false},
    };
    for (const OwnExt& row : rows) {
        SCOPED_TRACE(row.name);
        TCXProfileDescriptor profile("keysTest", "Тест", "теста", 0, "CN=Owner");
        ASSERT_NO_FATAL_FAILURE(addTemplates(profile, {row}));
        const std::unique_ptr<TKvo509> cert = patternWith({row});
        auto csp = newCsp(true);
        TCBaseRequestParamMaker maker(&profile, csp.get());
        maker.setPattern(cert.get());
        const Journal journal;
        EXPECT_EQ(KVO_E_PARSE, maker.generateKeys(csp.get(), rmSignatureKeys));
        const std::string oid = "1.3.6.1.4.1.7845.97." + std::to_string(row.object);
        EXPECT_EQ("Перенос расширения \"" + oid + "\" из сертификата \"Owner\". Ошибка разбора данных",
                  journal.text(KVO_E_PARSE));
        EXPECT_EQ(nullptr, csp->container()->newSignKey());
        EXPECT_EQ(0, csp->reqCount());
    }

    // The caller's own value for the template is used.
    const OwnExt& binary = rows[0];
    TCXProfileDescriptor profile("keysTest", "Тест", "теста", 0, "CN=Owner");
    ASSERT_NO_FATAL_FAILURE(addTemplates(profile, {binary}));
    const std::unique_ptr<TKvo509> cert = patternWith({binary});
    auto csp = newCsp(true);
    TCBaseRequestParamMaker maker(&profile, csp.get());
    maker.setPattern(cert.get());
    ASSERT_TRUE(maker.addCustomExt("1.3.6.1.4.1.7845.97.11:0C"));
    ASSERT_EQ(0u, maker.generateKeys(csp.get(), rmSignatureKeys));
    TKvo509Req* req = requestOf(*csp, csp->container()->newSignKey());
    ASSERT_NE(nullptr, req);
    EXPECT_EQ((std::vector<unsigned char>{0x04, 0x01, 0x0C}),
              requestExtValue(*req, ownObject(binary.object)));
}

class RequestMakerNewContainer : public RequestMakerKeys
{
protected:
    void SetUp() override
    {
        RequestMakerKeys::SetUp();
        // The template carries an issuing certificate for the new container.
        TCIdentifier caId(reinterpret_cast<const unsigned char*>("template issuer key identifier!!"), 32);
        ctxfx::CertKind kind;
        kind.cn = "Template CA";
        kind.rootCA = true;
        const std::vector<unsigned char> der = ctxfx::certFor(caId, kind);
        root_ = std::make_unique<TKvo509>(der.data(), static_cast<int>(der.size()));
        ASSERT_EQ(0u, fixture_.addCertificate(*root_));
        tmplPath_ = dir_.file("template.pft");
        ASSERT_EQ(0u, saveP12Template(tmplPath_.c_str(), &fixture_));
        tmpl_ = testsupport::readBytes(tmplPath_);
        ASSERT_FALSE(tmpl_.empty());
    }

    KvoStatus createNew(TCBaseRequestParamMaker& maker, TKvo509Csp& csp, int profileId, const char* params,
                        const std::string& path)
    {
        return maker.createNewCSP(tmpl_.data(), static_cast<unsigned>(tmpl_.size()), profileId, params,
                                  path.c_str(), "Secret-1", &csp);
    }

    // The container file reopened with the password: its one request, verifying, for the new
    // signature key, and the template's certificate as its root.
    void expectReopens(const std::string& path, const char* cn, int requests)
    {
        TKvo509Csp back;
        ASSERT_EQ(0u, back.open(path.c_str(), "Secret-1"));
        TCBaseUserKeysContext* ctx = back.container();
        ASSERT_NE(nullptr, ctx->newSignKey());
        EXPECT_EQ(nullptr, ctx->actSignKey());
        EXPECT_EQ(requests, back.reqCount());
        TKvo509Req* req = requestOf(back, ctx->newSignKey());
        ASSERT_NE(nullptr, req);
        EXPECT_EQ(0, req->verify(nullptr));
        EXPECT_STREQ(cn, req->commonName().c_str());
        TKvo509* root = back.getRootCACrt();
        ASSERT_NE(nullptr, root);
        EXPECT_TRUE(root->getKeyID() == root_->getKeyID());
        ASSERT_NE(nullptr, ctx->getDefSignPars());

        TKvo509Csp wrong;
        EXPECT_GE(wrong.open(path.c_str(), "Secret-2"), bxl::kSeverityError);
    }

    testsupport::TempDir dir_;
    std::string tmplPath_;
    std::vector<uint8_t> tmpl_;
    std::unique_ptr<TKvo509> root_;
};

// A template in memory and a parameter text make a container that reopens with its password and
// holds the template's chain; the same from a template file, and from a loaded template with a
// flag word (the key-agreement parameters in the signature request stand for the key-agreement
// key).
TEST_F(RequestMakerNewContainer, MadeFromATemplateReopensWithItsPassword)
{
    {
        TKvo509Csp csp;
        TCBaseRequestParamMaker maker;
        const std::string path = dir_.file("memory.nctx");
        ASSERT_EQ(0u, createNew(maker, csp, 0, "COMMON_NAME=Owner;COUNTRY_NAME=UA", path));
        EXPECT_EQ(0, csp.container()->updateCount());
        expectReopens(path, "Owner", 1);
    }
    {
        TKvo509Csp csp;
        TCBaseRequestParamMaker maker;
        const std::string path = dir_.file("file.nctx");
        ASSERT_EQ(0u, maker.createNewCSP0(tmplPath_.c_str(), path.c_str(), "Secret-1", &csp, 0x30000, 0));
        EXPECT_NE(nullptr, csp.container()->newEncodeKey());
        expectReopens(path, "", 2);
    }
    {
        TKvo509Csp csp;
        TCBaseRequestParamMaker maker;
        const std::string path = dir_.file("loaded.nctx");
        ASSERT_EQ(0u, maker.createNewCSP_ex(&fixture_, 0, "COMMON_NAME=Loaded", path.c_str(), "Secret-1",
                                            &csp, 0x31000));
        EXPECT_EQ(&fixture_, maker.templateInUse());
        EXPECT_EQ(nullptr, csp.container()->newEncodeKey());
        TKvo509Req* req = requestOf(csp, csp.container()->newSignKey());
        ASSERT_NE(nullptr, req);
        EXPECT_NE(nullptr, req->extensions()->byNid(KVO_NID_kaPars));
        expectReopens(path, "Loaded", 1);
    }
}

// A word of modifiers alone made nothing, wrote no file and answered 0, from a template file and
// from a loaded one alike. It makes what the same word with the signature kind makes: a signature
// key whose request has the modifier's key usage and key-agreement parameters, saved; or, asking
// for a request signed with a current key the new container lacks, the same refusal with no file.
TEST_F(RequestMakerNewContainer, AFlagWordWithoutAKeyKindMakesSignatureKeys)
{
    struct Made
    {
        KvoStatus status = 0;
        bool file = false;
        bool signKey = false;
        bool encodeKey = false;
        int requests = 0;
        long keyUsage = -2;
        bool kaPars = false;

        bool operator==(const Made&) const = default;
    };
    int n = 0;
    const auto make = [&](bool fromFile, unsigned flags) {
        TKvo509Csp csp;
        TCBaseRequestParamMaker maker;
        const std::string path = dir_.file("flags" + std::to_string(++n) + ".nctx");
        Made m;
        m.status = fromFile ? maker.createNewCSP0(tmplPath_.c_str(), path.c_str(), "Secret-1", &csp, flags, 0)
                            : maker.createNewCSP_ex(&fixture_, 0, "COMMON_NAME=Flags", path.c_str(),
                                                    "Secret-1", &csp, flags);
        m.file = std::filesystem::exists(path);
        TCBaseUserKeysContext* ctx = csp.container();
        m.signKey = ctx->newSignKey() != nullptr;
        m.encodeKey = ctx->newEncodeKey() != nullptr;
        m.requests = csp.reqCount();
        if (TKvo509Req* req = requestOf(csp, ctx->newSignKey())) {
            m.keyUsage = testca::requestKeyUsage(req->get(false));
            m.kaPars = req->extensions()->byNid(KVO_NID_kaPars) != nullptr;
        }
        return m;
    };

    for (const bool fromFile : {true, false}) {
        for (const unsigned flags : {0x40000u, 0x1000u, 0x41000u, 0x11000u, 0x10u, 0x40010u}) {
            SCOPED_TRACE(testing::Message()
                         << (fromFile ? "template file, " : "loaded template, ") << std::hex << flags);
            const Made alone = make(fromFile, flags);
            const Made signature = make(fromFile, flags | 0x20000u);
            EXPECT_TRUE(signature == alone)
                << std::hex << "status " << alone.status << " against " << signature.status << std::dec
                << ", file " << alone.file << ", keys " << alone.signKey << alone.encodeKey << ", requests "
                << alone.requests << ", key usage " << alone.keyUsage << ", parameters " << alone.kaPars;
            EXPECT_FALSE(alone.encodeKey);
            if ((flags & 0x10u) != 0) {
                EXPECT_GE(signature.status, bxl::kSeverityError);
                EXPECT_FALSE(signature.file);
                continue;
            }
            EXPECT_EQ(0u, signature.status);
            EXPECT_TRUE(signature.file);
            EXPECT_EQ(1, signature.requests);
            EXPECT_EQ(0x3, signature.keyUsage);
            EXPECT_EQ((flags & 0x1000u) != 0, signature.kaPars);
        }
    }
}

// With a profile number nobody registered, the new request names that number, made on the
// maker's own copy of the default profile: the registered default keeps its number and object.
TEST_F(RequestMakerNewContainer, UnregisteredProfileLeavesTheDefaultProfileAlone)
{
    TCXProfileDescriptor* def = getXProfileInt(0);
    ASSERT_NE(nullptr, def);
    ASSERT_EQ(nullptr, getXProfileInt(4242));
    const TCString oid = def->profileOID;

    TKvo509Csp csp;
    TCBaseRequestParamMaker maker;
    const std::string path = dir_.file("unregistered.nctx");
    ASSERT_EQ(0u, createNew(maker, csp, 4242, "COMMON_NAME=Owner", path));
    TKvo509Req* req = requestOf(csp, csp.container()->newSignKey());
    ASSERT_NE(nullptr, req);
    EXPECT_TRUE(carriesObject(*req, "1.3.6.1.4.1.7845.2.1.12.4242"));
    ASSERT_NE(nullptr, maker.profile());
    EXPECT_NE(def, maker.profile());
    EXPECT_EQ(4242, maker.profile()->number);

    EXPECT_EQ(def, getXProfileInt(0));
    EXPECT_EQ(0, def->number);
    EXPECT_STREQ(oid.c_str(), def->profileOID.c_str());
    EXPECT_EQ(nullptr, getXProfileInt(4242));
}

// Refusals come before anything changes where they can: a container that already has keys is
// refused before the template is read; a template that does not decode and a template that is
// missing are journalled; a template file that cannot be read is returned as it is.
TEST_F(RequestMakerNewContainer, RefusedNewContainers)
{
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        auto csp = newCsp(false);
        ASSERT_EQ(0u, csp->generateNextKeys(0x20000));
        if (active) {
            ASSERT_EQ(0u, csp->container()->actualizeDefNewKeys(0x20000));
            ASSERT_NE(nullptr, csp->container()->actSignKey());
        }
        TCBaseRequestParamMaker maker;
        const Journal journal;
        EXPECT_EQ(0xC0800016u, createNew(maker, *csp, 0, "COMMON_NAME=Owner", dir_.file("used.nctx")));
        EXPECT_TRUE(Journal::lines().empty());
        EXPECT_EQ(0, maker.p12Template().profilesCount());
        EXPECT_EQ(ctxfx::kSignWord, csp->container()->getDefSignPars()->algWord());
        EXPECT_STREQ("", csp->container()->fileName());
        EXPECT_EQ(0, csp->container()->updateCount());
    }
    {
        TKvo509Csp csp;
        TCBaseRequestParamMaker maker;
        const std::vector<unsigned char> garbage = {0x30, 0x03, 0x02, 0x01};
        const Journal journal;
        EXPECT_EQ(0xC0800014u,
                  maker.createNewCSP(garbage.data(), static_cast<unsigned>(garbage.size()), 0, nullptr,
                                     dir_.file("garbage.nctx").c_str(), "Secret-1", &csp));
        EXPECT_TRUE(journal.has(0xC0800014u, "Инициализация шаблона криптопараметров. "));
    }
    {
        TKvo509Csp csp;
        TCBaseRequestParamMaker maker;
        TKvoP12Template none(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
        const Journal journal;
        EXPECT_EQ(0xC0800025u, maker.createNewCSP_ex(&none, 0, nullptr, dir_.file("none.nctx").c_str(),
                                                     "Secret-1", &csp, 0));
        EXPECT_EQ("Не инициализирован шаблон криптопараметров системы!", journal.text(0xC0800025u));
        EXPECT_EQ(0, csp.container()->updateCount());
    }
    {
        TKvo509Csp csp;
        TCBaseRequestParamMaker maker;
        const Journal journal;
        EXPECT_EQ(0xC0800002u, maker.createNewCSP0(dir_.file("missing.pft").c_str(),
                                                   dir_.file("m.nctx").c_str(), "Secret-1", &csp, 0, 0));
        EXPECT_TRUE(Journal::lines().empty());
    }
}

} // namespace

// Crypto-parameter templates: the template file made by the openssl command line read, re-encoded
// and written again; the entry a profile uses; profile records, captions, descriptions and
// certificates; token key-generation parameters; refused inputs.
#include <pkicore/keys/TKvoP12Template.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <pfxlib/pfxkit.h>
#include <pkicore/keys/TCBaseDomainPars.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/pfx_bags.h>
#include <pkicore/objects/x509/TKvo509List.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/pkcs/p12_safebag.h>
#include <testsupport/code_page.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "cert_fixture.h"

using testsupport::readBytes;
using testsupport::runShell;
using testsupport::TempDir;

namespace {

const std::string kFixture = KVO_CRYPTO_TEMPLATE;
const char16_t kNoPassword[1] = {0};

// The named-curve parameters of entries 0 and 2 (curve 257) and of entry 1 (curve 431).
const std::vector<uint8_t> kCurve257 = {0x30, 0x0F, 0x06, 0x0D, 0x2A, 0x86, 0x24, 0x02, 0x01,
                                        0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x02, 0x06};
const std::vector<uint8_t> kCurve431 = {0x30, 0x0F, 0x06, 0x0D, 0x2A, 0x86, 0x24, 0x02, 0x01,
                                        0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x02, 0x09};

std::string idOf(const PKCS12_CRYPTO_PARS* e)
{
    char buf[96] = {};
    if (e != nullptr) {
        OBJ_obj2txt(buf, sizeof buf, e->id, 1);
    }
    return buf;
}

std::string dottedOf(const ASN1_OBJECT* o)
{
    char buf[96] = {};
    if (o != nullptr) {
        OBJ_obj2txt(buf, sizeof buf, o, 1);
    }
    return buf;
}

std::vector<uint8_t> paramsOf(const X509_ALGOR* a)
{
    int type = 0;
    const void* v = nullptr;
    X509_ALGOR_get0(nullptr, &type, &v, a);
    if (type != V_ASN1_SEQUENCE) {
        return {};
    }
    const auto* s = static_cast<const ASN1_STRING*>(v);
    return std::vector<uint8_t>(ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s));
}

std::vector<uint8_t> derOf(const TKvoP12Template& t)
{
    unsigned int n = 0;
    kvo::ossl::OsslBytes der(t.i2d(n));
    return der == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(der.get(), der.get() + n);
}

// A PFX made through the library holding the given safe bags, unprotected.
std::vector<uint8_t> pfxWith(const std::vector<PKCS12_SAFEBAG*>& bags)
{
    pfxkit_handle h = nullptr;
    EXPECT_EQ(0u, pfxkit_create_new(&h, kNoPassword));
    for (PKCS12_SAFEBAG* b : bags) {
        EXPECT_EQ(0u, hPfxAddBag(h, b));
        PKCS12_SAFEBAG_free(b);
    }
    char* buf = nullptr;
    int len = 0;
    EXPECT_EQ(0u, pfxkit_get_encoded(h, 0, &buf, &len));
    std::vector<uint8_t> out(buf, buf + len);
    pfxkit_free_buffer(buf);
    pfxkit_close(h);
    return out;
}

class P12Template : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
};

} // namespace

// The fixture reads into three entries and two profiles; its template re-encodes to the same bytes
// (a field dropped, reordered or retagged would change them); saved again it is the same file, which
// the openssl command line lists as one secret bag of the template type.
TEST_F(P12Template, FixtureReadsReencodesAndSavesAgain)
{
    const std::vector<uint8_t> file = readBytes(kFixture);
    ASSERT_FALSE(file.empty());
    TKvoP12Template t(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(kFixture.c_str(), &t));
    ASSERT_TRUE(t.isGood());
    EXPECT_EQ(3, t.parsCount());
    EXPECT_EQ(2, t.profilesCount());
    EXPECT_EQ(0, t.certsCount());
    EXPECT_EQ(t.parAt(0), t.defaultPars());
    EXPECT_EQ(t.profileAt(0), t.defaultProfile());

    const std::vector<uint8_t> der = derOf(t);
    ASSERT_FALSE(der.empty());
    ASSERT_LE(der.size(), file.size());
    EXPECT_TRUE(std::equal(der.begin(), der.end(), file.end() - static_cast<long>(der.size())));

    TempDir dir;
    const std::string saved = dir.file("saved.pft");
    ASSERT_EQ(0u, saveP12Template(saved.c_str(), &t));
    EXPECT_EQ(file, readBytes(saved));
    std::string listing;
    ASSERT_EQ(0, runShell("openssl pkcs12 -info -nomacver -passin pass: -nokeys -in '" + saved + "' 2>&1",
                          &listing));
    size_t bags = 0;
    for (size_t at = listing.find("Secret bag"); at != std::string::npos;
         at = listing.find("Secret bag", at + 1)) {
        ++bags;
    }
    EXPECT_EQ(1u, bags) << listing;
    EXPECT_NE(std::string::npos, listing.find("Bag Type: 1.3.6.1.4.1.7845.4.1.2")) << listing;
    EXPECT_EQ(std::string::npos, listing.find("MAC")) << listing;

    TKvoP12Template back(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(saved.c_str(), &back));
    EXPECT_EQ(der, derOf(back));
}

// The entry a profile signs and agrees keys with: its own record's, the default profile's for an
// unknown profile, and the default entry for a record without a key-agreement entry.
TEST_F(P12Template, EntryOfAProfile)
{
    TKvoP12Template t(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(kFixture.c_str(), &t));
    const std::string arc = "1.3.6.1.4.1.7845.4.1.2.";
    const struct
    {
        const char* name;
        int profile;
        bool keyAgreement;
        const char* entry;
        bool namesKA;
    } rows[] = {
        {"profile 0 signs", 0, false, "0", true},
        {"profile 0 agrees", 0, true, "2", true},
        {"profile 5 signs", 5, false, "1", false},
        {"profile 5 without its own falls to entry 0", 5, true, "0", false},
        {"unknown profile signs as profile 0", 7, false, "0", true},
        {"unknown profile agrees as profile 0", 7, true, "2", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(arc + r.entry, idOf(t.searchCryptoPars(r.profile, r.keyAgreement)));
        EXPECT_EQ(r.namesKA, t.specifyKAPars(r.profile));
    }
    EXPECT_EQ(kCurve431, paramsOf(t.getCryptoParamters(5, false)));

    // The entry's parameters fill a parameter set; a profile naming a missing entry has none.
    TCDSTUDomainPars pars;
    EXPECT_EQ(0u, t.initCryptoParamters(pars, 5, false));
    EXPECT_EQ(0x400 | 10, pars.algFlags() & 0x40F);
    t.freeParameters(t.parByID(1));
    EXPECT_EQ(nullptr, t.searchCryptoPars(5, false));
    EXPECT_EQ(0xC0800005u, t.initCryptoParamters(pars, 5, false));
    // Without a default profile an unknown profile has nothing.
    t.deleteProfile(0);
    EXPECT_EQ(nullptr, t.defaultProfile());
    EXPECT_EQ(nullptr, t.searchCryptoPars(7, false));
}

// Profile records: adding one that exists replaces its entries (a negative key-agreement number
// drops the old one), captions and descriptions keep Cyrillic text through UTF-8 and a save.
TEST_F(P12Template, ProfileRecordsCaptionsAndDescriptions)
{
    KVO_NEEDS_CP1251_LITERALS();
    TKvoP12Template t(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(kFixture.c_str(), &t));
    TCString caption;
    EXPECT_STREQ("Профіль 5", t.getProfileCaption(5, caption).c_str());
    EXPECT_STREQ("Отсутствует описание для профиля с ID=7", t.getProfileCaption(7, caption).c_str());
    TCString descriptor;
    ASSERT_TRUE(t.getProfileParamsDescriptor(5, descriptor));
    EXPECT_STREQ("{\"caption\":\"Профіль 5\",\"startKeysLifeDays\":365}", descriptor.c_str());
    EXPECT_FALSE(t.getProfileParamsDescriptor(0, descriptor));

    PKCS12_PROFILE_TEMPLATE* p0 = PKCS12T_add_profile(t.get(), 0, "x", 1, -1);
    ASSERT_EQ(t.profileBID(0), p0);
    EXPECT_EQ(2, t.profilesCount());
    EXPECT_EQ(nullptr, p0->ka_pars_id);
    EXPECT_EQ("1.3.6.1.4.1.7845.4.1.2.1", dottedOf(p0->sign_pars_id));

    PKCS12_PROFILE_TEMPLATE* p9 = t.addProfile(9, "Новий профіль", 0, 2);
    ASSERT_NE(nullptr, p9);
    EXPECT_EQ(3, t.profilesCount());
    EXPECT_EQ("1.3.6.1.4.1.7845.2.1.12.9", dottedOf(p9->profile_id));
    EXPECT_EQ("1.3.6.1.4.1.7845.4.1.2.2", dottedOf(p9->ka_pars_id));
    EXPECT_TRUE(t.setProfileParamsDescriptor(9, "{\"caption\":\"Ключі\"}"));
    EXPECT_TRUE(t.setProfileParamsDescriptor(9, "{\"caption\":\"Ключі 2\"}"));
    EXPECT_FALSE(t.setProfileParamsDescriptor(8, "{}"));
    EXPECT_FALSE(t.setProfileCaption(8, TCString("x")));

    TempDir dir;
    ASSERT_EQ(0u, saveP12Template(dir.file("t.pft").c_str(), &t));
    TKvoP12Template back(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(dir.file("t.pft").c_str(), &back));
    EXPECT_STREQ("Новий профіль", back.getProfileCaption(9, caption).c_str());
    ASSERT_TRUE(back.getProfileParamsDescriptor(9, descriptor));
    EXPECT_STREQ("{\"caption\":\"Ключі 2\"}", descriptor.c_str());
    EXPECT_EQ(1, sk_PKCS12_PROFILE_ATTRIBUTE_num(back.profileBID(9)->attributes));
    // The caption is stored as UTF-8, not as code page bytes.
    const ASN1_STRING* d = back.profileBID(9)->description;
    EXPECT_EQ(std::string("\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xB8\xD0\xB9", 10),
              std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(d)), 10));
}

// Entries made from parameter sets: a DSTU 4145 set round-trips through its entry and replaces an
// entry of the same number; another algorithm is refused and leaves nothing behind.
TEST_F(P12Template, EntriesFromParameterSets)
{
    TKvoP12Template t;
    ASSERT_TRUE(t.isGood());
    TCDSTUDomainPars pars;
    pars.setLittleEndianMode(true);
    ASSERT_EQ(0u, pars.setAlgID(0x400 | 7));
    ASSERT_EQ(0u, t.addParameters(&pars, 0));
    ASSERT_EQ(0u, t.addParameters(&pars, 0));
    EXPECT_EQ(1, t.parsCount());
    EXPECT_EQ(t.parAt(0), t.defaultPars());
    t.addProfile(0, "Основний", 0, -1);
    TCDSTUDomainPars back;
    EXPECT_EQ(0u, t.initCryptoParamters(back, 0, false));
    EXPECT_EQ(pars.algFlags() & 0x40F, back.algFlags() & 0x40F);
    EXPECT_TRUE(back.isLittleEndianPars());

    TCRSAPars rsa;
    EXPECT_EQ(0xC0800017u, t.addParameters(&rsa, 3));
    EXPECT_EQ(nullptr, t.parByID(3));

    // An algorithm identifier copied in as entry 4.
    EXPECT_EQ(0u, t.addParameters(t.parAt(0)->parameters, 4));
    EXPECT_EQ(paramsOf(t.parAt(0)->parameters), paramsOf(t.parByID(4)->parameters));
}

// Certificates carried by the template: one copy per subject key identifier.
TEST_F(P12Template, CertificatesOnePerKeyIdentifier)
{
    TestCsp ctx(generateDstuKey());
    TKvo509 cert;
    prepareCert(cert, "Carried", ctx.key(), true);
    const long now = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(0u, cert.mkSelfIssued(ctx, now - 86400, now + 86400));

    TKvoP12Template t;
    EXPECT_EQ(-1, PKCS12T_hase_certificate(t.get(), cert.getCert()));
    EXPECT_EQ(0u, t.addCertificate(cert));
    EXPECT_EQ(0u, t.addCertificate(cert));
    EXPECT_EQ(1, t.certsCount());
    EXPECT_EQ(0, PKCS12T_hase_certificate(t.get(), cert.getCert()));

    TKvo509List list;
    t.getX509List(list);
    ASSERT_EQ(1, list.getCount());
    EXPECT_EQ(derOf(cert), derOf(*list.at(0)));

    TempDir dir;
    ASSERT_EQ(0u, saveP12Template(dir.file("c.pft").c_str(), &t));
    TKvoP12Template back(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(dir.file("c.pft").c_str(), &back));
    ASSERT_EQ(1, back.certsCount());
    TCString view;
    back.getView(view);
    EXPECT_NE(-1, view.pos("Сертификат №1 : \""));
    back.clearCerts();
    EXPECT_EQ(0, back.certsCount());
    EXPECT_EQ(nullptr, back.certs());
}

// Token key-generation parameters: the purpose bit is required, a null buffer asks for the length,
// a short buffer is refused with the length needed, and a profile without an entry falls back to
// profile 0.
TEST_F(P12Template, TokenGenerationParameters)
{
    TKvoP12Template t(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(kFixture.c_str(), &t));
    unsigned int len = 0;
    EXPECT_EQ(0xC0800005u, getP11GeneratePars(&t, 5, 0, nullptr, &len));
    EXPECT_EQ(0u, getP11GeneratePars(&t, 5, 0x20000, nullptr, &len));
    EXPECT_EQ(kCurve431.size(), len);
    std::vector<uint8_t> out(64, 0xEE);
    len = 4;
    EXPECT_EQ(0xC0800006u, getP11GeneratePars(&t, 5, 0x20000, out.data(), &len));
    EXPECT_EQ(kCurve431.size(), len);
    EXPECT_EQ(0xEE, out[0]);
    len = static_cast<unsigned int>(out.size());
    ASSERT_EQ(0u, getP11GeneratePars(&t, 5, 0x20000, out.data(), &len));
    EXPECT_EQ(kCurve431, std::vector<uint8_t>(out.begin(), out.begin() + len));
    len = static_cast<unsigned int>(out.size());
    ASSERT_EQ(0u, getP11GeneratePars(&t, 5, 0x10000, out.data(), &len));
    EXPECT_EQ(kCurve257, std::vector<uint8_t>(out.begin(), out.begin() + len));

    TKvoP12Template empty;
    EXPECT_EQ(0xC0800046u, getP11GeneratePars(&empty, 5, 0x20000, nullptr, &len));
}

// Refused inputs keep nothing: a native key container, a template bag that does not decode, a file
// that cannot be read or written, a template that cannot be encoded. A PFX without a template bag
// reads as no template.
TEST_F(P12Template, RefusedInputs)
{
    TKvoP12Template t;
    // A real native container, as a file holds it.
    const std::vector<uint8_t> native = testsupport::readBytes(std::string(KVO_TEST_DATA) + "/golden.nctx");
    ASSERT_GT(native.size(), 36u);
    EXPECT_EQ(0xC0800050u, d2iP12Template(native.data(), static_cast<unsigned>(native.size()), &t));
    EXPECT_FALSE(t.isGood());

    const std::vector<uint8_t> noTemplate =
        pfxWith({PKCS12_buff_pack_safebag(kCurve257.data(), static_cast<int>(kCurve257.size()), 1060, 154)});
    TKvoP12Template other;
    EXPECT_EQ(0u, d2iP12Template(noTemplate.data(), static_cast<unsigned>(noTemplate.size()), &other));
    EXPECT_FALSE(other.isGood());

    // A template bag whose value is a SEQUENCE but no template.
    const std::vector<uint8_t> broken =
        pfxWith({PKCS12_buff_pack_safebag(kCurve257.data(), static_cast<int>(kCurve257.size()), 1062, 154)});
    TKvoP12Template fromBroken;
    EXPECT_EQ(0xC080000Du, d2iP12Template(broken.data(), static_cast<unsigned>(broken.size()), &fromBroken));
    EXPECT_FALSE(fromBroken.isGood());

    const std::vector<uint8_t> garbage = {0x30, 0x03, 0x02, 0x01};
    EXPECT_EQ(0xC0800014u, d2iP12Template(garbage.data(), static_cast<unsigned>(garbage.size()), &t));
    EXPECT_FALSE(t.d2i(garbage.data(), static_cast<unsigned>(garbage.size())));

    TempDir dir;
    EXPECT_EQ(0xC0800002u, loadP12Template(dir.file("missing.pft").c_str(), &t));
    TKvoP12Template none(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    EXPECT_EQ(0xC080000Cu, saveP12Template(dir.file("none.pft").c_str(), &none));
    TKvoP12Template good;
    EXPECT_EQ(0xC0400000u, saveP12Template(dir.file("no/such/folder/t.pft").c_str(), &good) & 0xFFF00000u);
}

// Saving replaces the file whole and journals that it carries no password.
TEST_F(P12Template, SaveReplacesWholeAndWarns)
{
    TempDir dir;
    const std::string path = dir.file("t.pft");
    TKvoP12Template first;
    first.addProfile(0, "Перший", 0, -1);
    TKvoP12Template second(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(kFixture.c_str(), &second));
    JournalRecord journal;
    ASSERT_EQ(0u, saveP12Template(path.c_str(), &second));
    EXPECT_TRUE(journal.has(0x80800015u));
    ASSERT_EQ(0u, saveP12Template(path.c_str(), &first));
    TKvoP12Template back(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    ASSERT_EQ(0u, loadP12Template(path.c_str(), &back));
    EXPECT_EQ(derOf(first), derOf(back));
    // No temporary file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(1u, files);
}

// The text view names every entry, profile and description with their identifiers.
TEST_F(P12Template, TextView)
{
    KVO_NEEDS_CP1251_LITERALS();
    TKvoP12Template t(static_cast<PKCS12_CRYPTO_TEMPLATE*>(nullptr));
    TCString view;
    EXPECT_TRUE(t.getView(view).isEmpty());
    ASSERT_EQ(0u, loadP12Template(kFixture.c_str(), &t));
    t.getView(view);
    for (const char* line : {
             "**************************** Криптопараметры ****************************\n",
             "Параметры №3\nID криптопараметров: 1.3.6.1.4.1.7845.4.1.2.2\n",
             "******************************** Профили ********************************\n",
             "Профиль №2 : \"Профіль 5\"\nOID профиля: 1.3.6.1.4.1.7845.2.1.12.5\n"
             "OID криптопараметров ЭЦП: 1.3.6.1.4.1.7845.4.1.2.1\n*****Описатель параметров профиля*****\n",
             "OID криптопараметров ЭЦП: 1.3.6.1.4.1.7845.4.1.2.0\n"
             "OID криптопараметров связи: 1.3.6.1.4.1.7845.4.1.2.2\n",
         }) {
        EXPECT_NE(-1, view.pos(line)) << line;
    }
    EXPECT_EQ(-1, view.pos("Ошибка декодирования"));
    EXPECT_EQ(-1, view.pos("Сертификаты"));
}

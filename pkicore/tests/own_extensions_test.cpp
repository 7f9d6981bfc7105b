// The system's own extensions: the key medium, the certificate profile and the personal-data
// attributes decode from certificates the openssl command line made and print the system's texts;
// values made from configuration strings encode in the standard form the command line reads; the
// extension methods come and go with the crypto library's start-up and shut-down.
#include <pkicore/ossl/ext/kvo_v3_own.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/ext/kvo_v3_print.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>
#include <testsupport/code_page.h>
#include <testsupport/temp_dir.h>

#include "v3_ext_nid.h"

namespace {

using kvo::ossl::kNidSubjectDirectoryAttributes;

using kvo::ossl::X509Ptr;
using ExtPtr = kvo::ossl::ExtensionPtr;
using TokenPtr = kvo::ossl::Ptr<TOKEN_INFO, TOKEN_INFO_free>;
using ProfilePtr = kvo::ossl::Ptr<VPKIX_PROFILE, VPKIX_PROFILE_free>;
using AttrsPtr = kvo::ossl::Ptr<SUBJECT_DIRECTORY_ATTRIBUTES, SUBJECT_DIRECTORY_ATTRIBUTES_free>;
using ValuesPtr = kvo::ossl::ConfValueStackPtr;
using kvo::ossl::PkeyPtr;

std::string takeText(char* text)
{
    std::string out = text != nullptr ? text : "<null>";
    OPENSSL_free(text);
    return out;
}

std::vector<unsigned char> fromHex(const std::string& hex)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string toHex(const unsigned char* data, int len)
{
    std::string out;
    char buf[3];
    for (int i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        out += buf;
    }
    return out;
}

// The extension of nid holding the given DER value.
ExtPtr rawExtension(int nid, const std::vector<unsigned char>& der)
{
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(value, der.data(), static_cast<int>(der.size()));
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), 0, value);
    ASN1_OCTET_STRING_free(value);
    return ExtPtr(ext);
}

std::string printed(X509_EXTENSION* ext)
{
    BIO* out = BIO_new(BIO_s_mem());
    const int ok = Kvo_X509V3_EXT_print(out, ext, X509V3_EXT_DEFAULT, 0);
    char* data = nullptr;
    const long len = BIO_get_mem_data(out, &data);
    std::string text = ok == 1 ? std::string(data, static_cast<size_t>(len)) : "<not printed>";
    BIO_free(out);
    return text;
}

std::string printedValue(int nid, const std::string& hex)
{
    ExtPtr ext = rawExtension(nid, fromHex(hex));
    return ext ? printed(ext.get()) : "<no extension>";
}

// The personal-data list as "name=value" items joined by '|', unnamed entries as "=value".
std::string listText(STACK_OF(CONF_VALUE) * values)
{
    std::string out;
    for (int i = 0; i < sk_CONF_VALUE_num(values); ++i) {
        const CONF_VALUE* v = sk_CONF_VALUE_value(values, i);
        out += (i > 0 ? "|" : "") + std::string(v->name != nullptr ? v->name : "") + "=" +
               (v->value != nullptr ? v->value : "");
    }
    return out;
}

X509Ptr loadCert(const std::string& path)
{
    BIO* in = BIO_new_file(path.c_str(), "r");
    X509* cert = in != nullptr ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    return X509Ptr(cert);
}

X509_EXTENSION* extensionOf(X509* cert, int nid)
{
    const int at = X509_get_ext_by_OBJ(cert, Kvo_OBJ_nid2obj(nid), -1);
    return at < 0 ? nullptr : X509_get_ext(cert, at);
}

// A command's standard output and its exit status.
std::string run(const std::string& cmd, int* status)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        out += buf;
    }
    *status = pclose(p);
    return out;
}

// DER of personal data: DRFOU_Code with one PrintableString, EDRPOU_Code with two, unzr with a
// UTF8String and an attribute with an OCTET STRING, every value in a SET.
const char* const kAttrsSetForm = "306D301C060C2A862402010101"
                                  "0B0104010131"
                                  "0C130A31323334353637383930"
                                  "3024060C2A8624020101010B01040201311413083132333435363738130838373635343332"
                                  "31301A060C2A8624020101010B01040B01310A0C08D086D0B2D0B0D0BD300B0603550"
                                  "42D31040402ABCD";
const char* const kAttrsText = "ИНН:1234567890; Код ЕДРПОУ; 12345678; 87654321; "
                               "№ записи в дем. реестре:Іван; AB:CD";

class OwnExtensions : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }
    void TearDown() override { ERR_clear_error(); }
};

// A certificate made by the openssl command line prints the system's texts through the methods.
TEST_F(OwnExtensions, CertificateFromCommandLinePrintsOwnTexts)
{
    KVO_NEEDS_CP1251_LITERALS();
    X509Ptr cert = loadCert(std::string(KVO_TEST_DATA) + "/own_ext_cert.pem");
    ASSERT_TRUE(cert);
    struct Row
    {
        const char* name;
        int nid;
        const char* text;
    };
    const Row rows[] = {
        {"key medium", KVO_NID_tokenInfo, "ETK0042AB"},
        {"profile outside the table", KVO_NID_velmarProfileID, "1.3.6.1.4.1.7845.2.3.110"},
        {"personal data", kNidSubjectDirectoryAttributes, kAttrsText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X509_EXTENSION* ext = extensionOf(cert.get(), row.nid);
        ASSERT_NE(nullptr, ext);
        EXPECT_EQ(row.text, printed(ext));
    }
    auto* profile =
        static_cast<VPKIX_PROFILE*>(X509V3_EXT_d2i(extensionOf(cert.get(), KVO_NID_velmarProfileID)));
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ(110, profileNumber(profile));
    char buf[64];
    EXPECT_STREQ("1.3.6.1.4.1.7845.2.3.110", profileOIDText(profile, buf, sizeof buf));
    EXPECT_STREQ("1.3.6", profileOIDText(profile, buf, 6)) << "cut at the buffer";
    VPKIX_PROFILE_free(profile);
}

// Values from configuration strings encode as the standard form, which the openssl command line
// reads back; the personal data keeps every value inside a SET.
TEST_F(OwnExtensions, CertificateWrittenOpensInCommandLine)
{
    KVO_NEEDS_CP1251_LITERALS();
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
    ExtPtr token(kvo::ossl::extConf(nullptr, &ctx, KVO_NID_tokenInfo, "ETK0042AB"));
    ExtPtr profile(kvo::ossl::extConf(nullptr, &ctx, KVO_NID_velmarProfileID, "tokenInfo"));
    ExtPtr attrs(kvo::ossl::extConf(nullptr, &ctx, kNidSubjectDirectoryAttributes,
                                    "DRFOU_Code:1234567890, EDRPOU_Code:12345678, unzr:Іван"));
    ASSERT_TRUE(token && profile && attrs);
    const ASN1_OCTET_STRING* tokenDer = X509_EXTENSION_get_data(token.get());
    EXPECT_EQ("300D020101050016063030343241"
              "42",
              toHex(ASN1_STRING_get0_data(tokenDer), ASN1_STRING_length(tokenDer)));
    EXPECT_EQ("Идентификатор носителя", printed(profile.get()));
    const ASN1_OCTET_STRING* attrsDer = X509_EXTENSION_get_data(attrs.get());
    EXPECT_EQ("3056301C060C2A8624020101010B01040101310C130A31323334353637383930"
              "301A060C2A8624020101010B01040201310A13083132333435363738"
              "301A060C2A8624020101010B01040B01310A0C08D086D0B2D0B0D0BD",
              toHex(ASN1_STRING_get0_data(attrsDer), ASN1_STRING_length(attrsDer)));

    PkeyPtr key(EVP_EC_gen("P-256"));
    ASSERT_TRUE(key);
    X509Ptr cert(X509_new());
    ASSERT_TRUE(cert);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("own"), -1,
                               -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    for (X509_EXTENSION* ext : {token.get(), profile.get(), attrs.get()}) {
        ASSERT_EQ(1, X509_add_ext(cert.get(), ext, -1));
    }
    ASSERT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);

    testsupport::TempDir dir;
    const std::string path = dir.file("own.pem");
    BIO* out = BIO_new_file(path.c_str(), "w");
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(1, PEM_write_bio_X509(out, cert.get()));
    BIO_free(out);
    int status = 0;
    const std::string text = run("openssl x509 -noout -text -in " + path + " 2>&1", &status);
    EXPECT_EQ(0, status) << text;
    EXPECT_NE(std::string::npos, text.find("1.3.6.1.4.1.7845.2.1.15")) << text;
    EXPECT_NE(std::string::npos, text.find("Subject Directory Attributes")) << text;

    // What the command line read back carries the same texts through our methods.
    X509Ptr back = loadCert(path);
    ASSERT_TRUE(back);
    EXPECT_EQ("ETK0042AB", printed(extensionOf(back.get(), KVO_NID_tokenInfo)));
    EXPECT_EQ("ИНН:1234567890; Код ЕДРПОУ:12345678; № записи в дем. реестре:Іван",
              printed(extensionOf(back.get(), kNidSubjectDirectoryAttributes)));
}

TEST_F(OwnExtensions, KeyMediumTexts)
{
    const std::string longId(200, 'z');
    struct Row
    {
        const char* name;
        std::string media;
        const char* text; // null: no value
    };
    const Row rows[] = {
        {"file container: prefix alone, identifier NULL", "FIL", "FIL"},
        {"token with identifier", "ETK0042AB", "ETK0042AB"},
        {"prefix in lower case", "uat77", "UAT77"},
        {"unknown prefix", "XYZ0042", nullptr},
        {"shorter than a prefix", "ET", nullptr},
        {"empty", "", nullptr},
        {"identifier cut to 125 characters", "P11" + longId, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TokenPtr info(s2i_TOKEN_INFO(row.media.c_str()));
        if (row.media.size() > 3 + 125) {
            ASSERT_TRUE(info);
            EXPECT_EQ("P11" + longId.substr(0, 125), takeText(i2s_TOKEN_INFO(info.get())));
            continue;
        }
        if (row.text == nullptr) {
            EXPECT_FALSE(info);
            continue;
        }
        ASSERT_TRUE(info);
        EXPECT_EQ(1, info->Manfr->type) << "manufacturer is always NULL";
        EXPECT_EQ(row.media.size() > 3 ? 0 : 1, info->serial->type);
        // The DER form reads back to the same text.
        unsigned char* der = nullptr;
        const int len = i2d_TOKEN_INFO(info.get(), &der);
        ASSERT_GT(len, 0);
        const unsigned char* p = der;
        TokenPtr back(d2i_TOKEN_INFO(nullptr, &p, len));
        OPENSSL_free(der);
        ASSERT_TRUE(back);
        EXPECT_EQ(row.text, takeText(i2s_TOKEN_INFO(back.get())));
    }
    // A type the media table lacks prints as unknown; a new value encodes (type 0, two NULLs).
    EXPECT_EQ("UNK", printedValue(KVO_NID_tokenInfo, "300702012A05000500"));
    TokenPtr fresh(TOKEN_INFO_new());
    unsigned char* der = nullptr;
    const int len = i2d_TOKEN_INFO(fresh.get(), &der);
    EXPECT_EQ("3007020100050005"
              "00",
              toHex(der, len));
    OPENSSL_free(der);
}

TEST_F(OwnExtensions, ProfileTexts)
{
    struct Row
    {
        const char* name;
        const char* input;
        const char* text; // null: no value
    };
    const Row rows[] = {
        {"dotted identifier of a table object", "1.3.6.1.4.1.7845.2.1.3", "Профиль сертификата"},
        {"short name", "tokenInfo", "Идентификатор носителя"},
        {"long name", "Идентификатор носителя", "Идентификатор носителя"},
        {"dotted identifier outside the table", "1.3.6.1.4.1.7845.2.3.110", nullptr},
        {"no object", "noSuchProfile", nullptr},
        {"empty", "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProfilePtr profile(s2i_VPKIX_PROFILE(row.input));
        if (row.text == nullptr) {
            EXPECT_FALSE(profile);
            continue;
        }
        ASSERT_TRUE(profile);
        EXPECT_EQ(row.text, takeText(i2s_VPKIX_PROFILE(profile.get())));
    }
    ProfilePtr profile(s2i_VPKIX_PROFILE("velmarProfileID"));
    ASSERT_TRUE(profile);
    EXPECT_EQ(3, profileNumber(profile.get()));
    EXPECT_EQ(0, profileNumber(nullptr));
    // An identifier longer than 63 characters prints cut; one whose last arc overflows has no number.
    const std::string longArcs = "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25.26.27";
    ASN1_OBJECT* obj = OBJ_txt2obj((longArcs + ".99999999999").c_str(), 1);
    ASSERT_NE(nullptr, obj);
    VPKIX_PROFILE manual{obj};
    EXPECT_EQ(longArcs.substr(0, 63), takeText(i2s_VPKIX_PROFILE(&manual)));
    EXPECT_EQ(0, profileNumber(&manual));
    ASN1_OBJECT_free(obj);
}

// A profile's text goes back through s2i when a certificate's extensions fill the templates of the
// next request (a key change): an object without a long name, or whose long name reads back as
// another object, is printed by its identifier, so that the text names the same object again.
TEST_F(OwnExtensions, ProfileTextsReadBackAsTheirObject)
{
    struct Row
    {
        const char* name;
        const char* oid; // under this test's own arc
        const char* ln;
        bool byName;
    };
    const Row rows[] = {
        {"own long name", "1.3.6.1.4.1.7845.97.1", "Профиль с собственным именем 97", true},
        {"no long name", "1.3.6.1.4.1.7845.97.2", nullptr, false},
        {"long name that is the common name's short name", "1.3.6.1.4.1.7845.97.3", "CN", false},
    };
    // Each row runs alone: a failed assertion ends its own row only.
    const auto check = [](const Row& row) {
        // Objects stay for the life of the process: a repeated run finds its own.
        int nid = Kvo_OBJ_txt2nid(row.oid);
        if (nid == 0) {
            nid = Kvo_OBJ_create(row.oid, nullptr, row.ln);
        }
        ASSERT_NE(0, nid);
        ProfilePtr profile(s2i_VPKIX_PROFILE(row.oid));
        ASSERT_TRUE(profile);
        const std::string text = takeText(i2s_VPKIX_PROFILE(profile.get()));
        EXPECT_EQ(row.byName ? row.ln : row.oid, text);
        ProfilePtr back(s2i_VPKIX_PROFILE(text.c_str()));
        ASSERT_TRUE(back);
        EXPECT_EQ(nid, Kvo_OBJ_obj2nid(back->profileObject));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        check(row);
    }
}

TEST_F(OwnExtensions, AttributeStringTypes)
{
    struct Row
    {
        int nid;
        int type;
    };
    const Row rows[] = {{864, 19},  {1032, 19}, {1033, 19}, {1035, 19}, {1039, 19}, {1041, 19},
                        {1044, 19}, {1065, 19}, {13, 4},    {1042, 4},  {0, 4}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.type, getAttrTypeByNid(row.nid)) << row.nid;
    }
    EXPECT_EQ(12, ruCheckAttrType(19, reinterpret_cast<const unsigned char*>("Іван")));
    EXPECT_EQ(19, ruCheckAttrType(19, reinterpret_cast<const unsigned char*>("Ivan 12")));
    EXPECT_EQ(4, ruCheckAttrType(4, reinterpret_cast<const unsigned char*>("Іван")));
}

// Name/value lists become attributes and back: string types by attribute, Cyrillic as UTF8String,
// attributes without a string type of their own dropped.
TEST_F(OwnExtensions, AttributesFromAndToLists)
{
    KVO_NEEDS_CP1251_LITERALS();
    ValuesPtr values(sk_CONF_VALUE_new_null());
    STACK_OF(CONF_VALUE)* raw = values.get();
    X509V3_add_value("DRFOU_Code", "1234567890", &raw);
    X509V3_add_value("1.2.804.2.1.1.1.11.1.4.2.1", "12345678", &raw);
    X509V3_add_value("unzr", "Іван", &raw);
    X509V3_add_value("CN", "dropped: no string type of its own", &raw);
    X509V3_add_value("noSuchAttribute", "dropped", &raw);
    X509V3_add_value("cardID", nullptr, &raw);
    AttrsPtr attrs(v2i_SUBJECT_DIRECTORY_ATTRIBUTES(values.get()));
    ASSERT_TRUE(attrs);
    ASSERT_EQ(4, sk_X509_ATTRIBUTE_num(attrs.get()));
    const int types[] = {V_ASN1_PRINTABLESTRING, V_ASN1_PRINTABLESTRING, V_ASN1_UTF8STRING,
                         V_ASN1_PRINTABLESTRING};
    for (int i = 0; i < 4; ++i) {
        const ASN1_TYPE* v = X509_ATTRIBUTE_get0_type(sk_X509_ATTRIBUTE_value(attrs.get(), i), 0);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(types[i], ASN1_TYPE_get(v)) << i;
    }
    const ASN1_STRING* utf8 =
        X509_ATTRIBUTE_get0_type(sk_X509_ATTRIBUTE_value(attrs.get(), 2), 0)->value.utf8string;
    EXPECT_EQ("D086D0B2D0B0D0BD", toHex(ASN1_STRING_get0_data(utf8), ASN1_STRING_length(utf8)));

    ValuesPtr back(i2v_SUBJECT_DIRECTORY_ATTRIBUTES(attrs.get(), nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ("ИНН=1234567890|Код ЕДРПОУ=12345678|№ записи в дем. реестре=Іван|№ удостоверения=",
              listText(back.get()));

    AttrsPtr none(v2i_SUBJECT_DIRECTORY_ATTRIBUTES(nullptr));
    ASSERT_TRUE(none);
    EXPECT_EQ(0, sk_X509_ATTRIBUTE_num(none.get()));
    ValuesPtr empty(i2v_SUBJECT_DIRECTORY_ATTRIBUTES(none.get(), nullptr));
    ASSERT_TRUE(empty) << "an empty list, not a failure";
    EXPECT_EQ(0, sk_CONF_VALUE_num(empty.get()));
}

// Both encodings of an attribute read; the older bare-value form is written back in the SET form.
// Hostile DER fails cleanly.
TEST_F(OwnExtensions, AttributeEncodings)
{
    KVO_NEEDS_CP1251_LITERALS();
    struct Row
    {
        const char* name;
        const char* der;
        std::string text;    // empty: does not decode
        const char* rewrite; // the standard form written back, null: the same bytes
    };
    const std::string cn = Kvo_OBJ_nid2ln(13);
    const Row rows[] = {
        {"SET form", kAttrsSetForm, kAttrsText, nullptr},
        {"bare single value", "30133011060C2A8624020101010B01040101130131", "ИНН:1",
         "30153013060C2A8624020101010B010401013103130131"},
        {"bare and SET forms mixed",
         "30253011060C2A8624020101010B010401011301313010060C2A8624020101010B010402013100", "ИНН:1",
         "30273013060C2A8624020101010B0104010131031301313010060C2A8624020101010B010402013100"},
        {"two values, one an object", "3011300F060355040331080603550403130131", cn + "; " + cn + "; 1",
         nullptr},
        {"empty list", "3000", "<ПУСТО>\n", nullptr},
        {"attribute without values", "3010300E060C2A8624020101010B01040101", "", nullptr},
        {"truncated", "30133011060C2A8624020101010B010401", "", nullptr},
        {"inner length beyond the outer", "30033005060100", "", nullptr},
        {"not a sequence", "0400", "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<unsigned char> der = fromHex(row.der);
        const unsigned char* p = der.data();
        AttrsPtr attrs(d2i_SUBJECT_DIRECTORY_ATTRIBUTES(nullptr, &p, static_cast<long>(der.size())));
        if (row.text.empty()) {
            EXPECT_FALSE(attrs);
            EXPECT_EQ("<not printed>", printedValue(kNidSubjectDirectoryAttributes, row.der));
            continue;
        }
        ASSERT_TRUE(attrs);
        EXPECT_EQ(der.data() + der.size(), p) << "the whole value is read";
        unsigned char* out = nullptr;
        const int len = i2d_SUBJECT_DIRECTORY_ATTRIBUTES(attrs.get(), &out);
        EXPECT_EQ(row.rewrite != nullptr ? row.rewrite : row.der, toHex(out, len));
        OPENSSL_free(out);
        EXPECT_EQ(row.text, printedValue(kNidSubjectDirectoryAttributes, row.der));
    }
}

// Bytes that are no value of the kind print nothing and leave nothing behind.
TEST_F(OwnExtensions, HostileValuesFailCleanly)
{
    const char* const tokens[] = {"",
                                  "30",
                                  "300302012A",
                                  "3008020900FFFFFFFFFFFFFFFF05000500",
                                  "300A02010116014105000500",
                                  "3007020101050105000500"};
    for (const char* hex : tokens) {
        EXPECT_EQ("<not printed>", printedValue(KVO_NID_tokenInfo, hex)) << hex;
    }
    const char* const profiles[] = {"", "3000", "30020600", "3003060180", "3005060455040303"};
    for (const char* hex : profiles) {
        EXPECT_EQ("<not printed>", printedValue(KVO_NID_velmarProfileID, hex)) << hex;
    }
}

// Shut-down takes the methods out and start-up puts them back, aliases included, any number of
// times (the sanitizer build checks that nothing is freed twice or left behind).
TEST_F(OwnExtensions, MethodsFollowStartUpAndShutDown)
{
    const int nids[] = {kNidSubjectDirectoryAttributes,
                        KVO_NID_ENCODE_key,
                        KVO_NID_velmarProfileID,
                        KVO_NID_tokenInfo,
                        KVO_NID_kaPars,
                        KVO_NID_velmarUID,
                        857,
                        140};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int nid : nids) {
            EXPECT_TRUE(kvo::ossl::extHasMethod(nid)) << nid;
        }
        ASSERT_EQ(1, Kvo_OSSLCleanup());
        EXPECT_FALSE(kvo::ossl::extHasMethod(KVO_NID_tokenInfo));
        EXPECT_FALSE(kvo::ossl::extHasMethod(KVO_NID_velmarUID));
        EXPECT_TRUE(kvo::ossl::extHasMethod(857)) << "the library's own method stays";
        ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit());
    }
    // The owner identifier reads as a subject key identifier through its alias.
    EXPECT_EQ("AB:CD", printedValue(KVO_NID_velmarUID, "0402ABCD"));
}

} // namespace

// Objects made at run time (an OID dictionary's) enter the crypto library's table only at their first
// use there. Before that use and after it, configuration texts that name them build the same
// extensions and the printers name them the same way; an object whose short name the library gives
// another object, or that has none, builds and prints without harm.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/ext/kvo_v3_print.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/temp_dir.h>

#include "envelope_fixture.h"
#include "mem_bio_text.h"
#include "obj_table_impl.h"

namespace {

using kvo::ossl::ExtensionPtr;

struct RunTimeObject
{
    int nid = 0;
    std::string oid;
    std::string sn;
    std::string ln;
};

// A new object under 1.3.6.1.4.1.7845.94, this file's own arc: objects stay for the life of the
// process, so every call makes one the process has not met before.
RunTimeObject makeObject(const char* sn, const char* ln)
{
    static int last = 0;
    RunTimeObject o;
    o.oid = "1.3.6.1.4.1.7845.94." + std::to_string(++last);
    o.sn = sn != nullptr ? sn : "";
    o.ln = ln != nullptr ? ln : "";
    o.nid = Kvo_OBJ_create(o.oid.c_str(), sn, ln);
    return o;
}

// The library's own object for the identifier, made without going through the system's numbers (so
// without entering anything in the library's table).
ASN1_OBJECT* libraryObject(const RunTimeObject& o)
{
    return OBJ_txt2obj(o.oid.c_str(), 1);
}

bool inLibraryTable(const RunTimeObject& o)
{
    ASN1_OBJECT* obj = libraryObject(o);
    const bool known = OBJ_obj2nid(obj) != NID_undef;
    ASN1_OBJECT_free(obj);
    return known;
}

// A first use of the object in the library, as any signature, extension or name code makes.
void use(const RunTimeObject& o)
{
    ASSERT_NE(nullptr, Kvo_OBJ_nid2obj(o.nid));
    ASSERT_TRUE(inLibraryTable(o));
}

std::string replaced(std::string text, const char* mark, const std::string& with)
{
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size())) {
        text.replace(at, std::strlen(mark), with);
    }
    return text;
}

// "%s" becomes the object's short name, "%l" its long name and "%o" its dotted identifier.
std::string filled(const char* pattern, const RunTimeObject& o)
{
    return replaced(replaced(replaced(pattern, "%s", o.sn), "%l", o.ln), "%o", o.oid);
}

std::string derOf(const x509v3ext& e)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509_EXTENSION(e.get(false), &p);
    std::string der(n > 0 ? reinterpret_cast<const char*>(p) : "", n > 0 ? static_cast<size_t>(n) : 0);
    OPENSSL_free(p);
    return der;
}

std::string contentBytes(const RunTimeObject& o)
{
    ASN1_OBJECT* obj = libraryObject(o);
    const std::string bytes(reinterpret_cast<const char*>(OBJ_get0_data(obj)), OBJ_length(obj));
    ASN1_OBJECT_free(obj);
    return bytes;
}

// A directory name "CN=Holder" followed by the object's attribute with the value "v".
X509_NAME* holderName(const RunTimeObject& o)
{
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Holder"), -1,
                               -1, 0);
    ASN1_OBJECT* type = libraryObject(o);
    X509_NAME_add_entry_by_OBJ(name, type, MBSTRING_ASC, reinterpret_cast<const unsigned char*>("v"), -1, -1,
                               0);
    ASN1_OBJECT_free(type);
    return name;
}

GENERAL_NAME* dirName(const RunTimeObject& o)
{
    GENERAL_NAME* gen = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(gen, GEN_DIRNAME, holderName(o));
    return gen;
}

std::string printedGeneralName(const RunTimeObject& o)
{
    GENERAL_NAME* gen = dirName(o);
    BIO* out = BIO_new(BIO_s_mem());
    Kvo_GENERAL_NAME_print(out, gen);
    GENERAL_NAME_free(gen);
    return drain(out);
}

std::string listedGeneralName(const RunTimeObject& o)
{
    GENERAL_NAME* gen = dirName(o);
    STACK_OF(CONF_VALUE)* values = Kvo_i2v_GENERAL_NAME(gen, nullptr);
    GENERAL_NAME_free(gen);
    BIO* out = BIO_new(BIO_s_mem());
    Kvo_X509V3_EXT_val_prn(out, values, 0, 0);
    sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
    return drain(out);
}

// A CRL distribution point named by a relative name of the object's attribute.
X509_EXTENSION* pointOfRelativeName(const RunTimeObject& o)
{
    CRL_DIST_POINTS* points = CRL_DIST_POINTS_new();
    DIST_POINT* point = DIST_POINT_new();
    point->distpoint = DIST_POINT_NAME_new();
    point->distpoint->type = 1;
    point->distpoint->name.relativename = sk_X509_NAME_ENTRY_new_null();
    ASN1_OBJECT* type = libraryObject(o);
    sk_X509_NAME_ENTRY_push(point->distpoint->name.relativename,
                            X509_NAME_ENTRY_create_by_OBJ(nullptr, type, MBSTRING_ASC,
                                                          reinterpret_cast<const unsigned char*>("v"), -1));
    ASN1_OBJECT_free(type);
    sk_DIST_POINT_push(points, point);
    X509_EXTENSION* ext = X509V3_EXT_i2d(NID_crl_distribution_points, 0, points);
    CRL_DIST_POINTS_free(points);
    return ext;
}

std::string printedPoint(const RunTimeObject& o)
{
    ExtensionPtr ext(pointOfRelativeName(o));
    BIO* out = BIO_new(BIO_s_mem());
    Kvo_X509V3_EXT_print(out, ext.get(), 0, 0);
    return drain(out);
}

// A policy mapping of the object's policy to itself, printed by the library's own method.
std::string printedMappings(const RunTimeObject& o)
{
    POLICY_MAPPINGS* maps = sk_POLICY_MAPPING_new_null();
    POLICY_MAPPING* map = POLICY_MAPPING_new();
    map->issuerDomainPolicy = libraryObject(o);
    map->subjectDomainPolicy = libraryObject(o);
    sk_POLICY_MAPPING_push(maps, map);
    ExtensionPtr ext(X509V3_EXT_i2d(NID_policy_mappings, 0, maps));
    sk_POLICY_MAPPING_pop_free(maps, POLICY_MAPPING_free);
    BIO* out = BIO_new(BIO_s_mem());
    Kvo_X509V3_EXT_print(out, ext.get(), 0, 0);
    return drain(out);
}

// The issuer line of a CRL's dump file, for a CRL issued by holderName(o).
std::string dumpedIssuer(const RunTimeObject& o)
{
    X509_CRL* crl = X509_CRL_new();
    X509_NAME* issuer = holderName(o);
    X509_CRL_set_issuer_name(crl, issuer);
    X509_NAME_free(issuer);
    ASN1_TIME* when = ASN1_TIME_set(nullptr, 1735689600);
    X509_CRL_set1_lastUpdate(crl, when);
    ASN1_TIME_free(when);
    TKvoCrl list;
    list.set(crl);
    testsupport::TempDir dir;
    if (!list.makeDump(dir.path().string().c_str(), nullptr)) {
        return "no dump";
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const size_t at = text.find("/CN=Holder");
        // The name holds no blank; the next item follows it after blanks.
        return at == std::string::npos ? text : text.substr(at, text.find(' ', at) - at);
    }
    return "no dump file";
}

} // namespace

// A configuration text may name an object the library has not met yet: the library's parsers find it
// all the same, and the extension is the one built after the object's first use.
TEST(RunTimeObjects, ConfigurationTextsNameObjectsNotUsedYet)
{
    ASSERT_EQ(1, Kvo_OBJ_init());
    struct Row
    {
        const char* label;
        int nid;
        const char* value;
        const char* section; // null: a plain value; else value is "@name" and this the section's text
    };
    const Row rows[] = {
        {"purpose by short name", 126, "clientAuth, %s", nullptr},
        {"purpose by long name", 126, "critical, %l", nullptr},
        {"policy", 89, "%s", nullptr},
        {"policy in a section", 89, "@pol", "policyIdentifier = %s\nCPS.1 = http://ca.example.ua/cps"},
        {"registered identifier", 85, "RID:%s", nullptr},
        {"other name's type", 85, "otherName:%s;UTF8:value", nullptr},
        {"other name's value", 85, "otherName:1.3.6.1.4.1.311.20.2.3;OID:%s", nullptr},
        {"directory name attribute", 85, "@san", "dirName = dsc\n[dsc]\nCN = Holder\n1.%s = v"},
        {"access method", 177, "%s;URI:http://ca.example.ua/ca.crt", nullptr},
        {"generic value", 78, "ASN1:OID:%s", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string n = std::to_string(&r - rows);
        const RunTimeObject o = makeObject(("kvoRtConf" + n).c_str(), ("Run-time conf object " + n).c_str());
        ASSERT_NE(0, o.nid);
        ASSERT_FALSE(inLibraryTable(o));
        const std::string value = filled(r.value, o);
        const std::string section = r.section != nullptr ? filled(r.section, o) : "";
        const auto build = [&] {
            return r.section != nullptr ? x509v3ext(r.nid, value.c_str(), section.c_str())
                                        : x509v3ext(r.nid, TCString(value.c_str()), nullptr);
        };
        const x509v3ext first = build();
        EXPECT_TRUE(first.isValid());
        if (!first.isValid()) {
            continue;
        }
        const std::string before = derOf(first);
        EXPECT_NE(std::string::npos, before.find(contentBytes(o)));
        use(o);
        EXPECT_EQ(before, derOf(build()));
    }

    // A profile's template of purposes built from the dictionary's purpose before anything used it.
    const RunTimeObject purpose = makeObject("kvoRtPurpose", "Run-time purpose");
    ASSERT_FALSE(inLibraryTable(purpose));
    TCX509ExtEntry eku;
    ASSERT_TRUE(eku.parse("extendedKeyUsage?set:clientAuth, kvoRtPurpose"));
    std::unique_ptr<x509v3ext> built(eku.createV3Ext());
    ASSERT_NE(nullptr, built);
    auto* usages = static_cast<EXTENDED_KEY_USAGE*>(built->d2i());
    ASSERT_NE(nullptr, usages);
    ASSERT_EQ(2, sk_ASN1_OBJECT_num(usages));
    EXPECT_EQ(130, Kvo_OBJ_obj2nid(sk_ASN1_OBJECT_value(usages, 0)));
    EXPECT_EQ(purpose.nid, Kvo_OBJ_obj2nid(sk_ASN1_OBJECT_value(usages, 1)));
    sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);
}

// The printers name an attribute made at run time by its short name whether or not the object was
// used before: in the general names' print and list forms, in a distribution point's relative name
// (the certificate view's text) and in a CRL dump's issuer; and the library's own printers of other
// extensions name the object as they name every object they know.
TEST(RunTimeObjects, PrintersNameAttributesTheSameBeforeAndAfterUse)
{
    ASSERT_EQ(1, Kvo_OBJ_init());
    struct Row
    {
        const char* label;
        std::function<std::string(const RunTimeObject&)> print;
        const char* expected;
    };
    const Row rows[] = {
        {"general name", printedGeneralName, "DirName: CN = Holder, %s = v"},
        {"general name list", listedGeneralName, "DirName:/CN=Holder/%s=v"},
        {"distribution point", printedPoint, "\n  %s = v\n"},
        {"CRL dump", dumpedIssuer, "/CN=Holder/%s=v"},
        {"policy mapping by the library's printer", printedMappings, "%l:%l"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string n = std::to_string(&r - rows);
        const RunTimeObject o = makeObject(("kvoRtAttr" + n).c_str(), ("Run-time attribute " + n).c_str());
        ASSERT_NE(0, o.nid);
        ASSERT_FALSE(inLibraryTable(o));
        EXPECT_EQ(filled(r.expected, o), r.print(o));
        use(o);
        EXPECT_EQ(filled(r.expected, o), r.print(o));
    }
}

// The library gives an object it does not know the object's own short name only where no other
// object of the library has it; else, as for an object made without a short name, the dotted
// identifier stands for it there. The system keeps the object's own names. Nothing crashes on such an
// object: not the name printers, not the certificate view, not a generic extension value.
TEST(RunTimeObjects, ShortNameTakenByTheLibraryOrMissing)
{
    ASSERT_NE(0, Kvo_OSSLInit());
    envfx::Signer signer("Run-time names");
    ASSERT_TRUE(signer.ok);
    struct Row
    {
        const char* sn;
        const char* ln;
    };
    const Row rows[] = {{"X25519", "Run-time key exchange"}, {"SM2", nullptr}, {nullptr, "No short name"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sn != nullptr ? r.sn : r.ln);
        const RunTimeObject o = makeObject(r.sn, r.ln);
        ASSERT_NE(0, o.nid);
        EXPECT_STREQ(r.sn, Kvo_OBJ_nid2sn(o.nid));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "before use" : "after use");
            EXPECT_EQ(filled("DirName: CN = Holder, %o = v", o), printedGeneralName(o));
            EXPECT_EQ(filled("DirName:/CN=Holder/%o=v", o), listedGeneralName(o));
            EXPECT_EQ(filled("\n  %o = v\n", o), printedPoint(o));
            use(o);
        }
        EXPECT_STREQ(o.oid.c_str(), OBJ_nid2sn(kvo::ossl::nidToOssl(o.nid)));

        const x509v3ext generic(o.nid, TCString("ASN1:UTF8:text"), nullptr);
        ASSERT_TRUE(generic.isValid());
        EXPECT_EQ(o.nid, generic.nid());

        ExtensionPtr point(pointOfRelativeName(o));
        signer.cert.addV3ext(x509v3ext(point.get(), true), true);
        TCString view;
        signer.cert.getView(view, false);
        EXPECT_NE(std::string::npos, std::string(view.c_str()).find(o.oid + " = v")) << view.c_str();
    }
    // An object without an identifier names no extension.
    EXPECT_FALSE(x509v3ext(1012, TCString("ASN1:UTF8:text"), nullptr).isValid());
}

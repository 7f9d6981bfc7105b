// X.509 v3 extensions and their list: replacement, stacks, key-usage and extended-key-usage edits,
// display texts, registered views, enumeration, CRL distribution points and configuration texts.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/temp_dir.h>

namespace {

// Exercises X.509 extensions as single objects and as a list, reading results back through OpenSSL
// structures. The helpers build an extension from raw value bytes and reduce key usage and
// extended key usage to plain numbers, so the tests compare decoded content and not encodings.
// Most cases follow one path: build from a configuration string or bytes, edit through the list,
// then read by number, stack, display text or callback. Display callbacks are registered by a free
// function and not on an object, so a test that registers one removes it before it ends.
std::string text(const TCString& s)
{
    // Passing the length keeps a zero byte inside the string, where a plain C-string copy would
    // end.
    return std::string(s.c_str(), s.length());
}

// An extension of nid holding the given value bytes.
x509v3ext* rawExt(int nid, const std::string& value, bool critical = false)
{
    ASN1_OCTET_STRING* v = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(v, reinterpret_cast<const unsigned char*>(value.data()),
                          static_cast<int>(value.size()));
    // The null first argument asks for a new extension. The call copies the octet string, which is
    // why the local one is freed straight after.
    X509_EXTENSION* e = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), critical ? 1 : 0, v);
    ASN1_OCTET_STRING_free(v);
    return new x509v3ext(e, false);
}

// Packs ASN.1 bit i into 1 << i, so digitalSignature (bit 0) reads as 0x1 and keyCertSign (bit 5)
// as 0x20. Returns -1 when nothing could be decoded, which stays distinct from 0, a key usage with
// no bits set.
int keyUsageBits(const TX509v3ExtList& list)
{
    auto* bits = static_cast<ASN1_BIT_STRING*>(list.d2iExt(83));
    if (bits == nullptr) {
        return -1;
    }
    int v = 0;
    // Sixteen covers the nine key usage bits. Reading past the end of a shorter bit string gives
    // 0, so no length check is needed.
    for (int i = 0; i < 16; ++i) {
        v |= ASN1_BIT_STRING_get_bit(bits, i) << i;
    }
    ASN1_BIT_STRING_free(bits);
    return v;
}

// Returns -1 for no extended key usage and 0 for one without purposes; the temporary-purpose test
// relies on the difference.
int ekuCount(const TX509v3ExtList& list)
{
    auto* eku = static_cast<EXTENDED_KEY_USAGE*>(list.d2iExt(126));
    if (eku == nullptr) {
        return -1;
    }
    const int n = sk_ASN1_OBJECT_num(eku);
    // Frees the purposes together with the stack, since the decoded structure belongs to the
    // caller.
    sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
    return n;
}

using StackPtr = kvo::ossl::ExtensionStackPtr;

} // namespace

TEST(X509v3Ext, BuiltFromConfigurationAndValues)
{
    // The leading "critical" becomes the flag and is not read as a bit name.
    const x509v3ext ku(83, TCString("critical, digitalSignature, keyCertSign"), nullptr);
    ASSERT_TRUE(ku.isValid());
    EXPECT_EQ(83, ku.nid());
    EXPECT_TRUE(ku.getCritical());
    EXPECT_TRUE(ku.haseMethod());
    EXPECT_EQ("2.5.29.15", text(ku.oid()));
    EXPECT_EQ(text(TCString(Kvo_OBJ_nid2ln(83))), text(ku.getObjectView()));
    x509v3ext copy(ku);
    // Different pointers show that the copy holds its own X509_EXTENSION.
    EXPECT_NE(ku.get(false), copy.get(false));
    EXPECT_TRUE(copy.getCritical());

    // Failures leave an empty extension.
    EXPECT_FALSE(x509v3ext(83, TCString("noSuchBit"), nullptr).isValid());
    EXPECT_FALSE(x509v3ext(83, TCString(""), nullptr).isValid());
    EXPECT_FALSE(x509v3ext().isValid());
    EXPECT_EQ(0, x509v3ext().nid());
    EXPECT_EQ("", text(x509v3ext().oid()));

    // An object the system numbers but the library has no method for shows its long name.
    std::unique_ptr<x509v3ext> own(rawExt(KVO_NID_cardID, std::string("\x04\x02\xAB\xCD", 4)));
    EXPECT_FALSE(own->haseMethod());
    EXPECT_EQ(nullptr, own->d2i());
    int len = 0;
    // The stored value is 04 02 AB CD; the tag and length are taken off, leaving two bytes that
    // start with AB.
    const unsigned char* bytes = own->valueBytes(len);
    ASSERT_EQ(2, len);
    EXPECT_EQ(0xAB, bytes[0]);
}

// Configuration strings take the bit names of key usage and certificate type in either language,
// and certificate policies are read without a context of the caller's.
TEST(X509v3Ext, ConfigurationStringsTakeRussianBitNamesAndPolicies)
{
    struct Row
    {
        const char* label;
        int nid;
        const char* conf;
        int bits; // -1: no extension
        bool critical;
    };
    // Expected bits use the 1 << i packing. The mixed-language row is 0x1 | 0x40 | 0x100 = 0x141.
    // In the DER row the last byte 06 sets ASN.1 bits 5 and 6, counted from the top of the byte,
    // giving 0x20 | 0x40 = 0x60.
    const Row rows[] = {
        {"key usage, Russian name", 83, "Подпись СОС", 0x40, false},
        {"key usage, both languages", 83, "critical, Цифровая подпись,cRLSign, Только расшифрование", 0x141,
         true},
        {"certificate type, Russian names", 71, "Эл. почта, SSL Клиент", 0x05, false},
        {"certificate type, library names", 71, "critical,client, objCA", 0x81, true},
        {"library's DER form", 83, "DER:03020106", 0x60, false},
        {"unknown name", 83, "Подпись", -1, false},
        {"nothing after critical", 83, "critical,", -1, false},
        {"section without a database", 83, "@ku", -1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const x509v3ext e(r.nid, TCString(r.conf), nullptr);
        // A row with -1 expects construction itself to fail, so there is nothing to decode
        // afterwards.
        ASSERT_EQ(r.bits >= 0, e.isValid());
        if (r.bits < 0) {
            continue;
        }
        EXPECT_EQ(r.critical, e.getCritical());
        auto* bits = static_cast<ASN1_BIT_STRING*>(e.d2i());
        ASSERT_NE(nullptr, bits);
        int v = 0;
        for (int i = 0; i < 16; ++i) {
            v |= ASN1_BIT_STRING_get_bit(bits, i) << i;
        }
        ASN1_BIT_STRING_free(bits);
        EXPECT_EQ(r.bits, v);
    }

    const x509v3ext policies(89, TCString("1.3.6.1.4.1.7845.3.1, 1.2.3.4"), nullptr);
    ASSERT_TRUE(policies.isValid());
    auto* pols = static_cast<CERTIFICATEPOLICIES*>(policies.d2i());
    ASSERT_NE(nullptr, pols);
    EXPECT_EQ(2, sk_POLICYINFO_num(pols));
    CERTIFICATEPOLICIES_free(pols);
    // A section reference finds no section in the empty database: no extension.
    EXPECT_FALSE(x509v3ext(89, TCString("@policy"), nullptr).isValid());
}

TEST(X509v3Ext, ConfigurationSectionsAreReadWithoutDirectives)
{
    // The second argument names the section and the third supplies its body, so the reference
    // resolves without a configuration file.
    const x509v3ext policies(89, "@policy",
                             "policyIdentifier = 1.3.6.1.4.1.7845.3.1\nCPS.1 = http://ca.example.ua/cps");
    ASSERT_TRUE(policies.isValid());
    EXPECT_NE(std::string::npos, text(policies.getValue(false)).find("http://ca.example.ua/cps"));

    testsupport::TempDir dir;
    const std::string included = dir.file("inc.cnf");
    std::FILE* f = std::fopen(included.c_str(), "w");
    ASSERT_NE(nullptr, f);
    // The included file is a complete policy section. If an include were followed, it could yield
    // a valid extension and the row would fail.
    std::fputs("[policy]\npolicyIdentifier = 1.2.3.4\n", f);
    std::fclose(f);
    struct Row
    {
        const char* label;
        std::string section;
        std::string body;
    };
    const Row rows[] = {
        {"include directive", "@policy", ".include " + included},
        {"include with blanks", "@policy", "  .include=" + included},
        {"include split by a continuation", "@policy", ".inc\\\nlude " + included},
        {"pragma", "@policy", ".pragma dollarid:true\npolicyIdentifier = 1.2.3.4"},
        {"section without at sign", "policy", "policyIdentifier = 1.2.3.4"},
        {"section name that opens another", "@a]\n.include x\n[b", "policyIdentifier = 1.2.3.4"},
        {"format directives stay text", "@policy", "policyIdentifier = %s%n%s"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_FALSE(x509v3ext(89, r.section.c_str(), r.body.c_str()).isValid());
    }
}

TEST(X509v3ExtList, ReplacesByNumberAndCopiesStacks)
{
    TX509v3ExtList list;
    // An empty list gives a null stack, not an empty one.
    StackPtr none(list.makeExtStack());
    EXPECT_EQ(nullptr, none);
    ASSERT_NE(nullptr, list.addExt(83, TCString("digitalSignature"), nullptr));
    ASSERT_NE(nullptr, list.addExt(83, TCString("keyCertSign"), nullptr));
    EXPECT_EQ(1, list.getCount());
    // Only bit 5 is set: the second add replaced the first and did not merge with it.
    EXPECT_EQ(1 << 5, keyUsageBits(list));
    // A failed add returns null and leaves the list as it was.
    EXPECT_EQ(nullptr, list.addExt(126, TCString("noSuchPurpose"), nullptr));
    EXPECT_EQ(1, list.getCount());

    // Two of one number that came in through a stack stay until deleted one by one.
    StackPtr stack(list.makeExtStack());
    ASSERT_NE(nullptr, stack);
    // Appends to the stack the caller already has and returns the number added, so the stack now
    // holds number 83 twice.
    EXPECT_EQ(1, list.pushIntoStack(reinterpret_cast<STACK_OF(X509_EXTENSION)**>(&stack)));
    EXPECT_EQ(0, list.pushIntoStack(nullptr));
    TX509v3ExtList copy(stack.get());
    EXPECT_EQ(2, copy.getCount());
    // The new extension takes the place of one entry: the count stays at 2, neither growing to 3
    // nor falling to 1.
    copy.addExt(83, TCString("digitalSignature"), nullptr);
    EXPECT_EQ(2, copy.getCount());
    EXPECT_TRUE(copy.delByNid(83));
    EXPECT_TRUE(copy.delByNid(83));
    EXPECT_FALSE(copy.delByNid(83));

    TX509v3ExtList other;
    other.setFrom(list);
    EXPECT_EQ(1, other.getCount());
    // Different pointers show that setFrom duplicates the extensions, so the two lists share none.
    EXPECT_NE(list.at(0)->get(false), other.at(0)->get(false));
    other.setStack(nullptr);
    EXPECT_EQ(0, other.getCount());
}

TEST(X509v3ExtList, KeyUsageEdits)
{
    TX509v3ExtList list;
    // No key usage grants nothing: the edit starts from no bits.
    EXPECT_EQ(0, list.chageKU(0, 0));
    // Even an edit that sets no bits creates the extension, and creates it critical.
    ASSERT_NE(nullptr, list.byNid(83));
    EXPECT_TRUE(list.byNid(83)->getCritical());
    EXPECT_EQ(0, keyUsageBits(list));

    list.chageKU(0x1 | 0x2 | 0x100, 0);
    EXPECT_EQ(0x103, keyUsageBits(list));
    // The first argument adds bits and the second removes them: 0x103 | 0x4 = 0x107, and without
    // 0x2 that is 0x105. 0x10000 lies outside the key usage bits and changes nothing.
    list.chageKU(0x4, 0x2 | 0x10000);
    EXPECT_EQ(0x105, keyUsageBits(list));
    EXPECT_EQ(1, list.getCount());
}

TEST(X509v3ExtList, TemporaryStartPurposes)
{
    TX509v3ExtList list;
    list.addEKUTempFlag();
    EXPECT_EQ(nullptr, list.byNid(126)) << "no extended key usage is made";
    EXPECT_FALSE(list.haseEKUTempFlag());

    ASSERT_NE(nullptr, list.addExt(126, TCString("critical, clientAuth"), nullptr));
    list.addEKUTempFlag();
    // Adding twice has the effect of adding once: clientAuth and one temporary purpose make 2.
    list.addEKUTempFlag();
    EXPECT_EQ(2, ekuCount(list));
    EXPECT_TRUE(list.haseEKUTempFlag());
    // The extension was added as critical; the edit writes it back as not critical.
    EXPECT_FALSE(list.byNid(126)->getCritical());
    list.delEKUTempFlag();
    EXPECT_FALSE(list.haseEKUTempFlag());
    EXPECT_EQ(1, ekuCount(list));

    // Only temporary purposes: an extended key usage with none is left.
    TX509v3ExtList temp;
    auto* eku = sk_ASN1_OBJECT_new_null();
    ASSERT_TRUE(addExtKUFlag(eku, KVO_NID_tempCertificate));
    ASSERT_TRUE(addExtKUFlag(eku, KVO_NID_genKAKeys));
    EXPECT_FALSE(addExtKUFlag(eku, KVO_NID_genKAKeys));
    EXPECT_FALSE(addExtKUFlag(nullptr, KVO_NID_genKAKeys));
    // The list encodes the purposes into an extension, so the stack remains the caller's to free.
    ASSERT_NE(nullptr, temp.addExt(126, eku, false));
    sk_ASN1_OBJECT_pop_free(eku, ASN1_OBJECT_free);
    temp.delEKUTempFlag();
    ASSERT_NE(nullptr, temp.byNid(126));
    // 0 and not -1: both temporary purposes are gone but the extension remains.
    EXPECT_EQ(0, ekuCount(temp));
}

TEST(X509v3ExtList, IdentifiersAndKeyAgreementParameters)
{
    TX509v3ExtList list;
    list.addExt(82, TCString("0102A0FF"), nullptr);
    EXPECT_EQ("0102A0FF", text(list.getID(82).toHex(false)));
    EXPECT_EQ("", text(list.getID(90).toHex(false)));

    X509_ALGOR* pars = X509_ALGOR_new();
    X509_ALGOR_set0(pars, Kvo_OBJ_nid2obj(KVO_NID_uacurve257), V_ASN1_NULL, nullptr);
    ASSERT_TRUE(list.setKAExtPars(pars));
    // Setting the parameters again replaces them, so the count is the key identifier plus one.
    ASSERT_TRUE(list.setKAExtPars(pars));
    EXPECT_EQ(2, list.getCount());
    // The result is a separate structure that the caller frees.
    X509_ALGOR* back = list.getKAExtPars();
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, X509_ALGOR_cmp(pars, back));
    EXPECT_FALSE(list.byNid(KVO_NID_kaPars)->getCritical());
    X509_ALGOR_free(back);
    X509_ALGOR_free(pars);
}

TEST(X509v3Ext, DisplayTexts)
{
    struct Row
    {
        const char* label;
        int nid;
        const char* in;
        const char* out;
    };
    // Each form has its own rules. Key identifiers lose "keyid:" and the colons, directory
    // attributes drop a part without a colon, and distribution points get one <br> between points
    // and none at the end.
    const Row rows[] = {
        {"authority key identifier", 90, "keyid:0A:1B:2C:3D\n", "0A1B2C3D<br>"},
        {"subject key identifier", 82, "0A:1B:2C", "0A1B2C"},
        {"owner identifier", KVO_NID_velmarUID, "AB:CD", "ABCD"},
        {"directory attributes", 769, "a: 1;b: 2;no colon;c: 3", "<b>a:</b>  1;<b>b:</b>  2;<b>c:</b>  3"},
        {"information access", 177, "OCSP - URI:http://o\nCA - URI:http://c",
         "<b>OCSP - </b> http://o<br><b>CA - </b> http://c<br>"},
        {"distribution points", 103, "Full Name:\n  URI:http://a\n\nFull Name:\n  URI:http://b\n",
         "Full Name:  http://a<br>Full Name:  http://b"},
        {"any other", 83, "URI:x\ny", "x<br>y"},
        {"empty", 90, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        std::unique_ptr<x509v3ext> e(rawExt(r.nid, "\x04\x00"));
        TCString t(r.in);
        // Rewrites the text in place. The input comes from the row; the extension supplies the
        // number the row is about.
        e->postProcessTextValue(t);
        EXPECT_EQ(r.out, text(t));
    }

    // A directory name in an alternative name becomes labelled attributes.
    std::unique_ptr<x509v3ext> alt(rawExt(85, "\x04\x00"));
    TCString t("email:a@b;DirName:/C=UA/CN=Ivan");
    alt->postProcessTextValue(t);
    // The long names of numbers 14 and 13 stand in for C and CN, ';' replaces the slash between
    // them, and "DirName:" disappears.
    const std::string expect = std::string("<b>email:</b> a@b;<b>") + Kvo_OBJ_nid2ln(14) + ":</b>  UA;<b> " +
                               Kvo_OBJ_nid2ln(13) + ":</b>  Ivan";
    EXPECT_EQ(expect, text(t));
}

namespace {

// Writes the short name, a line feed, the registered user number and the value bytes in decimal,
// so the test can see that each argument arrived.
int upperView(const char* sn, const unsigned char* data, int len, int user, char* out, int size)
{
    std::string s = std::string(sn) + "\n" + std::to_string(user) + ":";
    for (int i = 0; i < len; ++i) {
        s += std::to_string(data[i]) + ",";
    }
    // Fills the whole buffer without an end: the reader must stop at the buffer's size.
    std::memset(out, 'x', static_cast<size_t>(size));
    std::memcpy(out, s.data(), std::min(s.size(), static_cast<size_t>(size)));
    return 0;
}

} // namespace

TEST(X509v3Ext, RegisteredViews)
{
    std::unique_ptr<x509v3ext> own(rawExt(KVO_NID_cardID, std::string("\x04\x02\x01\x02", 4)));
    // Kept from before registration, to prove at the end that removing the view brings this text
    // back.
    const std::string printed = text(own->getValue(false));
    addExtViewCbk(KVO_NID_cardID, upperView, 7);
    const int before = allocPString(8);
    EXPECT_EQ(before, allocPString(4));
    const std::string view = text(own->getValue(false));
    // The line feed after the short name has become <br>, 7 is the registered number, 1,2 are the
    // value bytes without tag and length, and x is filler.
    EXPECT_EQ(0u, view.find(std::string(Kvo_OBJ_nid2sn(KVO_NID_cardID)) + "<br>7:1,2,x"));
    // One character less than the buffer is read, and the single line feed grows from one
    // character to the four of <br>, adding 3.
    EXPECT_EQ(static_cast<size_t>(before) - 1 + 3, view.size()) << "cut at the buffer, line end widened";
    // A null callback removes the registration.
    addExtViewCbk(KVO_NID_cardID, nullptr, 0);
    EXPECT_EQ(printed, text(own->getValue(false)));

    // Extensions the library prints never reach a registered view.
    addExtViewCbk(83, upperView, 1);
    const x509v3ext ku(83, TCString("digitalSignature"), nullptr);
    EXPECT_EQ(std::string::npos, ku.getValue(false).pos("xxx"));
    addExtViewCbk(83, nullptr, 0);
}

namespace {

// Passed to the callback as its user pointer: it collects the calls in order and fixes what the
// callback returns.
struct Seen
{
    std::string log;
    int result = 1;
};

int record(const char* oid, const char* sn, const char*, const unsigned char*, int len, void* user)
{
    auto* seen = static_cast<Seen*>(user);
    seen->log += std::string(oid) + "/" + sn + "/" + std::to_string(len) + " ";
    return seen->result;
}

} // namespace

TEST(X509v3ExtList, EnumeratesByDottedIdentifier)
{
    TX509v3ExtList list;
    list.addExt(82, TCString("0102"), nullptr);
    list.insert(rawExt(KVO_NID_velmarUID, std::string("\x04\x01\x05", 3)));
    list.addExt(83, TCString("digitalSignature"), nullptr);
    char own[64];
    // The final 1 asks for the dotted form even when the object has a name.
    Kvo_OBJ_obj2txt(own, sizeof own, Kvo_OBJ_nid2obj(KVO_NID_velmarUID), 1);

    Seen seen;
    // Calls follow the order of the request, not of the list, where 82 comes first. Blanks and
    // empty lines between identifiers are skipped, and the result is the number of extensions
    // visited.
    EXPECT_EQ(2, list.enumExts((std::string(own) + "; 2.5.29.14\n\n").c_str(), record, &seen));
    EXPECT_EQ(std::string(own) + "/" + Kvo_OBJ_nid2sn(KVO_NID_velmarUID) + "/1 2.5.29.14/" +
                  Kvo_OBJ_nid2sn(82) + "/2 ",
              seen.log);

    Seen names;
    // Only dotted identifiers match; names find nothing, although both extensions are in the list.
    EXPECT_EQ(0, list.enumExts("subjectKeyIdentifier;keyUsage", record, &names));
    EXPECT_EQ("", names.log);

    Seen stop;
    stop.result = -3;
    // A negative callback result ends the enumeration and is returned, so the second identifier is
    // never reached.
    EXPECT_EQ(-3, list.enumExts("2.5.29.15;2.5.29.14", record, &stop));
    // The length is 4 because a bit string is passed with its tag and length, 03 02 07 80, while
    // the octet strings above counted content alone.
    EXPECT_EQ("2.5.29.15/keyUsage/4 ", stop.log);
}

TEST(X509v3ExtList, DistributionPoints)
{
    struct Row
    {
        const char* label;
        unsigned flags;
        int count;
        const char* first;
    };
    TX509v3ExtList list;
    list.addExt(
        103,
        TCString("URI:ldap://ca.example.ua/cn=CA?certificateRevocationList, URI:http://ca.example.ua/a.crl, "
                 "URI:ftp://ca.example.ua/a.crl, URI:file:///a.crl"),
        nullptr);
    list.addExt(857, TCString("URI:http://ca.example.ua/delta.crl"), nullptr);
    StackPtr stack(list.makeExtStack());
    // As the rows show, 1, 2 and 4 select ldap, http and ftp, and 8 takes every scheme. 0x100 cuts
    // an ldap address down to its distinguished name, and 0x400 reads extension 857 in place of
    // 103, which is why "any" finds four points and not five.
    const Row rows[] = {
        {"http only", 2, 1, "http://ca.example.ua/a.crl"},
        {"any, last point first", 8, 4, "file:///a.crl"},
        {"ldap reduced", 1 | 0x100, 1, "cn=CA"},
        {"ldap whole", 1, 1, "ldap://ca.example.ua/cn=CA?certificateRevocationList"},
        {"ftp", 4, 1, "ftp://ca.example.ua/a.crl"},
        {"freshest", 0x400 | 2, 1, "http://ca.example.ua/delta.crl"},
        {"none", 0, 0, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        TCStringList out;
        EXPECT_EQ(r.count, getCDPList(stack.get(), out, TCFlags<unsigned>(r.flags), 0));
        // The "none" row leaves the output empty, so there is no first entry to compare.
        if (r.first != nullptr) {
            EXPECT_EQ(r.first, text(*out.at(0)));
        }
    }
    TCStringList out;
    out.add("kept");
    // Without a stack the result is 0, even though the output already holds an entry.
    EXPECT_EQ(0, getCDPList(nullptr, out, TCFlags<unsigned>(8), 0));
    // 5 is the entry already in the output plus the four points of extension 103.
    EXPECT_EQ(5, getCDPList(stack.get(), out, TCFlags<unsigned>(8), 103));

    EXPECT_EQ("cn=CA,o=Org", text(stripLDP_dn("ldap://host/cn=CA,o=Org?certificateRevocationList")));
    // The name is taken from between the host's slash and the '?'; without a '?' the result is
    // empty.
    EXPECT_EQ("", text(stripLDP_dn("ldap://host/cn=CA,o=Org")));
}

TEST(X509v3ExtList, ConfigurationLinesFromLists)
{
    TCString out;
    int counter = 1;
    // The list is split at ';' and the format is applied once to each part. The counter is updated
    // for the caller, going from 1 to 3 over two parts, so later calls can continue the numbering.
    addExtensionsPoint(out, counter, "URI.%d = %s\n", "http://a;ldap://b");
    EXPECT_EQ("URI.1 = http://a\nURI.2 = ldap://b\n", text(out));
    EXPECT_EQ(3, counter);
    // Other conversions are copied as text.
    TCString odd;
    addExtensionsPoint(odd, counter, "%x %n %s %%", "p");
    EXPECT_EQ("%x %n p %", text(odd));
}

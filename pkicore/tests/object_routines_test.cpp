// Object routines: text tables, dates, big-number dumps, profile identifiers, user and text
// identifiers against the reference model, attribute getters, OpenSSL helpers and the
// key-container buffer test.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/crc32.h>
#include <baselib/messages.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>
#include <testsupport/code_page.h>
#include <testsupport/vectors.h>

#include "objects_fixture.h"

namespace {

using kvo::ossl::kNidCommonName;
using kvo::ossl::kNidLocalityName;
using kvo::ossl::kNidOrganizationalUnitName;
using kvo::ossl::kNidOrganizationName;
using kvo::ossl::kNidSerialNumber;

// Checks the text, date, identifier and OpenSSL helper routines by calling them with fixed inputs
// and comparing the results with literals or with MAC values read from a vector file. Most cases
// build a TestObject, fill its subject, extension list or profile OID, and pass its address to the
// routine. The helpers here turn vector bytes into the form a routine returns, so an eight-byte
// MAC is compared as an integer in the host's own byte order. Some routines keep process-wide
// state, such as attribute getters, the directory time mode and the OpenSSL error queue, so the
// tests put back or drain what later checks depend on.
std::uint64_t memoryOrder(const std::vector<std::uint8_t>& mac)
{
    std::uint64_t v = 0;
    std::memcpy(&v, mac.data(), sizeof v);
    return v;
}

// Splits at line feeds, starting from one empty string. "a\nb" gives two entries, empty input
// gives one empty entry, and a final line feed leaves an empty entry at the end.
std::vector<std::string> lines(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> out(1);
    for (const std::uint8_t b : bytes) {
        if (b == '\n') {
            out.emplace_back();
        } else {
            out.back().push_back(static_cast<char>(b));
        }
    }
    return out;
}

// Supplies an issuer name the test can fill, so that requests with the "iss." prefix read
// something different from the subject.
class IssuerObject : public TestObject
{
public:
    TKvo509Name getIssuer() const override { return issuer; }
    TKvo509Name issuer;
};

} // namespace

TEST(ObjectRoutines, FlagTexts)
{
    EXPECT_STREQ("Издание сертификатов", getFlagText(0x1));
    EXPECT_STREQ("", getFlagText(0x800));
    EXPECT_STREQ("Сгенерирован дострочно", getFlagText(0x100000));
    // Null is the answer for a value that is not a single described flag: zero, two bits together
    // (0x3) or a bit without an entry. It differs from the empty string that 0x800 gives, so a
    // caller has to handle both.
    for (const unsigned other : {0u, 0x3u, 0x200000u, 0x80000000u}) {
        EXPECT_EQ(nullptr, getFlagText(other)) << other;
    }
    // 0x20001 is 0x1 and 0x20000: the lower bit's text comes first, and a comma without a blank
    // joins them. The list does not mirror getFlagText for each bit: 0x100000 has a text there but
    // adds none to the combined list below.
    EXPECT_EQ("Издание сертификатов,ЭЦП", str(getFlagsDescriprion(0x20001)));
    EXPECT_EQ("", str(getFlagsDescriprion(0x80000)));
    EXPECT_EQ("", str(getFlagsDescriprion(0)));
    // Every described bit contributes its text once, in bit order.
    EXPECT_EQ("Стартовый,Скрытый,Сгенерировать ключи связи",
              str(getFlagsDescriprion(0x8 | 0x8000 | 0x40000 | 0x100000)));
}

TEST(ObjectRoutines, StatusAndReplyTexts)
{
    struct Row
    {
        unsigned code;
        const char* text;
    };
    // The pairs 0x1001/0x1101 and 0x2004/0x2104 differ only in bit 0x100, which must not change
    // the text. Codes without an entry, zero included, get the fallback text and not null.
    const Row rows[] = {
        {0x1001, "Сгенерирован"},
        {0x1101, "Сгенерирован"},
        {0x100A, "Требуется вмешательство администртора"},
        {0x2004, "Блокирован"},
        {0x2104, "Блокирован"},
        {0x2003, "Неизвестный статус"},
        {0, "Неизвестный статус"},
        {0x80800001, "Неизвестный статус"},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(r.text, getXStatusText(r.code)) << std::hex << r.code;
    }
    // This code is answered from the message table, unlike 0x80800001 above, which also has the
    // top bit set but ends in the fallback text.
    EXPECT_STREQ(BRTL_GetTextMessage(static_cast<int>(0xC0800031u)), getXStatusText(0xC0800031u));
    // Lower-casing works on code page 1251 bytes, so the expected literal matches only when the
    // compiler stored it in that code page.
    if (testsupport::kCp1251Literals) {
        EXPECT_EQ("отозван", str(getXStatusText_lwr(0x2005))) << "lower case of the code page";
    }

    // Two numberings lead to one text: -401 and 12689 name the same error. A number without a text
    // gets the fallback string, so the result can be printed without a null test.
    EXPECT_STREQ(getXErrorText(12689), getXErrorText(-401));
    EXPECT_STREQ("Повторная регистрация данных", getXErrorText(12689));
    EXPECT_STREQ("Общая ошибка приложения", getXErrorText(-406));
    EXPECT_STREQ("Квитируемые данные не найдены", getXErrorText(-382));
    EXPECT_STREQ("Неизвестный код ошибки", getXErrorText(12695));
    EXPECT_STREQ("Неизвестный код ошибки", getXErrorText(381));
}

TEST(ObjectRoutines, DayGranularDates)
{
    // Rounding goes down to the start of the day in seconds since the epoch: 86399 is the last
    // second of day zero, and 86400 already starts the next day.
    EXPECT_EQ(0, roundDate(86399));
    EXPECT_EQ(86400, roundDate(86400));
    // Both arguments are rounded before the subtraction, so two moments of one day compare equal.
    // The result is a distance in seconds, not just a sign: for 2 * 86400 against 86399 it is
    // 172800 - 0.
    EXPECT_EQ(0, cmpDate(86400 + 5, 86400 + 86399));
    EXPECT_EQ(2 * 86400, cmpDate(2 * 86400, 86399));
    EXPECT_EQ(-86400, cmpDate(86399, 86400));
    const std::time_t now = std::time(nullptr);
    EXPECT_TRUE(isNowDate(now, false));
    EXPECT_TRUE(isNowDate(roundDate(now), false));
    // One second before today's start already belongs to yesterday, so this checks the lower edge
    // of the day.
    EXPECT_FALSE(isNowDate(roundDate(now) - 1, false));
}

TEST(ObjectRoutines, BigNumberDump)
{
    EXPECT_EQ("--", str(BN2TCString(nullptr, false)));
    BIGNUM* bn = BN_new();
    ASSERT_TRUE(BN_set_word(bn, 0x0102));
    // In the plain form each byte is followed by a colon, the last one too; the HTML form uses one
    // cell per byte and no colons.
    EXPECT_EQ("01:02:", str(BN2TCString(bn, false)));
    EXPECT_EQ("<table><tr><td>01</td><td>02</td></tr></table>", str(BN2TCString(bn, true)));
    // Seventeen bytes: a line feed after the sixteenth, the last byte still followed by ':'.
    std::vector<unsigned char> bytes(17);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The bytes start at 1 because a BIGNUM does not keep leading zero bytes: with a zero in
        // front only sixteen would be dumped and the line break would go untested.
        bytes[i] = static_cast<unsigned char>(i + 1);
    }
    // Passing bn as the last argument overwrites the existing number and allocates no second one,
    // so the single BN_free below is enough.
    ASSERT_NE(nullptr, BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), bn));
    EXPECT_EQ("01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F:10\n11:", str(BN2TCString(bn, false)));
    const std::string html = str(BN2TCString(bn, true));
    // The HTML form breaks at the same place as the text: byte 0x10, the sixteenth, closes its row
    // and 0x11 opens a new one.
    EXPECT_NE(std::string::npos, html.find("<td>10</td></tr><tr><td>11</td></tr></table>"));
    BN_free(bn);
}

TEST(ObjectRoutines, ProfileIdentifierFromExtension)
{
    struct Row
    {
        const char* name;
        std::vector<unsigned char> der;
        const char* text;
        int number;
    };
    // A well-formed value with one more byte after the SEQUENCE. The decoder has to use up the
    // whole extension value, so this must be refused even though its beginning parses.
    std::vector<unsigned char> trailing = profileValue("1.3.6.1.4.1.7845.2.1.12.4");
    trailing.push_back(0);
    // In the refused rows the expected text is the one the output string held before the call, and
    // the number is 0. In the accepted row the number is the last arc of the identifier, here 4.
    const Row rows[] = {
        {"profile oid", profileValue("1.3.6.1.4.1.7845.2.1.12.4"), "1.3.6.1.4.1.7845.2.1.12.4", 4},
        {"not a sequence", {0x06, 0x01, 0x2A}, "kept", 0},
        {"bytes after the value", trailing, "kept", 0},
        {"two fields", {0x30, 0x06, 0x06, 0x01, 0x2A, 0x06, 0x01, 0x2B}, "kept", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new object for each row keeps the extension of the row before out of the lookup.
        TestObject o;
        addRawExt(o.exts, KVO_NID_velmarProfileID, r.der);
        TCString out("kept");
        EXPECT_EQ(r.text, str(getProfileIDStr(&o.exts, out)));
        EXPECT_EQ(r.number, getProfileID(&o.exts));
        EXPECT_EQ(r.number, getBaseProfileID(&o));
    }
    TestObject none;
    // With this off getExtList returns null, which must read as "no profile": an empty text and
    // number 0.
    none.withExts = false;
    EXPECT_EQ("", str(getBaseProfileIDStr(&none)));
    EXPECT_EQ(0, getBaseProfileID(&none));
    // The number is what follows the last dot. A text without a dot gives -1, even when it is a
    // number itself, so -1 here is distinct from the 0 returned for an object without a profile.
    EXPECT_EQ(12, scanProfileID(TCString("1.3.6.1.4.1.7845.3.12")));
    EXPECT_EQ(-1, scanProfileID(TCString("12")));
    EXPECT_EQ(-1, scanProfileID(TCString("")));
}

// The identifiers are MACs over code page 1251 bytes: the model computes them independently.
TEST(ObjectRoutines, UserIdentifierOfSubjectMatchesTheModel)
{
    // The order matters: line i of a vector's Entries becomes the subject entry with the i-th
    // number of this table.
    const int nids[] = {kNidCommonName, kNidOrganizationName, kNidOrganizationalUnitName, kNidLocalityName,
                        kNidSerialNumber};
    const auto cases = testsupport::readVectors(KVO_TEST_DATA "/user_ids.vec", "user_id_subject");
    // A fixed count makes a missing or shortened vector section fail; otherwise the loop would run
    // fewer times and the test would still pass.
    ASSERT_EQ(4u, cases.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text("Name"));
        TestObject o;
        const auto entries = lines(c.bytes("Entries"));
        // Keeps nids[i] below within the table when a vector has more lines than there are
        // numbers.
        ASSERT_LE(entries.size(), std::size(nids));
        for (size_t i = 0; i < entries.size(); ++i) {
            ASSERT_TRUE(o.subject().addEntryByNid(nids[i], TCString(entries[i].c_str())));
        }
        const std::uint64_t expected = memoryOrder(c.bytes("Mac"));
        EXPECT_EQ(expected, makeUserID(&o));
        // The serial form is the INTEGER's big-endian bytes.
        TCASN1Integer asInteger(expected);
        EXPECT_EQ(str(TCASN1OctetString(asInteger).toHex(false)), str(o.getUserIDStr()));
    }
}

TEST(ObjectRoutines, UserIdentifierIgnoresCaseBlanksAndOrder)
{
    // The names below are Cyrillic literals, and folding their case works only if they are stored
    // as code page 1251 bytes.
    KVO_NEEDS_CP1251_LITERALS();
    TestObject a;
    ASSERT_TRUE(a.subject().addEntryByNid(kNidCommonName, TCString("Олена Коваль")));
    ASSERT_TRUE(a.subject().addEntryByNid(kNidOrganizationName, TCString("Org")));
    // The same two entries as in the first object, but added in reverse order, in other letter
    // case, and with a blank before and a tab after the organization.
    TestObject b;
    ASSERT_TRUE(b.subject().addEntryByNid(kNidOrganizationName, TCString(" ORG\t")));
    ASSERT_TRUE(b.subject().addEntryByNid(kNidCommonName, TCString("олена коваль")));
    // Rules out a false match: without it the comparison below would also hold if both objects had
    // got 0, the value for "no identifier".
    EXPECT_NE(0u, makeUserID(&a));
    EXPECT_EQ(makeUserID(&a), makeUserID(&b));
    TestObject c;
    ASSERT_TRUE(c.subject().addEntryByNid(kNidCommonName, TCString("Олена Коваль2")));
    ASSERT_TRUE(c.subject().addEntryByNid(kNidOrganizationName, TCString("Org")));
    EXPECT_NE(makeUserID(&a), makeUserID(&c));

    // A subject without entries and a null object both give 0, and the serial form is then empty
    // rather than an encoded zero.
    TestObject empty;
    EXPECT_EQ(0u, makeUserID(&empty));
    EXPECT_EQ(0, makeUserSerial(&empty).getLength());
    EXPECT_EQ(0u, makeUserID(nullptr));
}

TEST(ObjectRoutines, UserIdentifierOfProfileMaskMatchesTheModel)
{
    const auto c = testsupport::readVectors(KVO_TEST_DATA "/user_ids.vec", "user_id_profile").at(0);
    const auto text = [&](const char* field) {
        const auto b = c.bytes(field);
        return std::string(b.begin(), b.end());
    };
    // Must be declared before the scope: the lookup table holds a raw pointer to it, and locals
    // are destroyed in reverse order, so the scope empties the table while the descriptor still
    // exists.
    TCXProfileDescriptor p;
    p.profileOID = "1.3.6.1.4.1.7845.2.1.12.9";
    p.caption = text("Caption").c_str();
    // The mask chooses the subject entries that make up the identifier. A name may carry the
    // "subj." prefix or stand alone; both forms read the subject.
    p.uidMask = "subj.serialNumber,CN";
    ProfileScope scope({&p});
    TestObject o;
    // Links the object to the descriptor: setupProfileIDStr hands this text on, and the finder
    // compares it with profileOID.
    o.profileOid = p.profileOID;
    ASSERT_TRUE(o.subject().addEntryByNid(kNidCommonName, TCString(text("CN").c_str())));
    ASSERT_TRUE(o.subject().addEntryByNid(kNidSerialNumber, TCString(text("Serial").c_str())));
    // Entries outside the mask take no part.
    ASSERT_TRUE(o.subject().addEntryByNid(kNidOrganizationName, TCString("Not in the mask")));
    EXPECT_EQ(memoryOrder(c.bytes("Mac")), makeUserID(&o));
}

TEST(ObjectRoutines, TextIdentifierMatchesTheModel)
{
    for (const auto& c : testsupport::readVectors(KVO_TEST_DATA "/user_ids.vec", "id_from_text")) {
        SCOPED_TRACE(c.text("Name"));
        const auto bytes = c.bytes("Text");
        // The text travels as raw bytes from the vector, so the result does not depend on how this
        // source's literals are encoded.
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(memoryOrder(c.bytes("Id")), idFromText(text.c_str()));
    }
    EXPECT_EQ(0u, idFromText(nullptr));
}

// Each thread keeps a MAC context of its own for identifiers and starts it again for each one:
// threads working at once, each making every identifier twice in turn, all give the model's.
TEST(ObjectRoutines, TextIdentifiersAgreeAcrossThreadsAndRepeats)
{
    const auto cases = testsupport::readVectors(KVO_TEST_DATA "/user_ids.vec", "id_from_text");
    // With no vectors the comparisons at the end would have nothing to check and the test would
    // pass.
    ASSERT_FALSE(cases.empty());
    std::vector<std::string> texts;
    std::vector<std::uint64_t> expected;
    for (const auto& c : cases) {
        const auto bytes = c.bytes("Text");
        texts.emplace_back(bytes.begin(), bytes.end());
        expected.push_back(memoryOrder(c.bytes("Id")));
    }
    constexpr int kThreads = 4;
    // Sized before the threads start and not resized afterwards. Each worker appends only to its
    // own got[t], so no lock is needed.
    std::vector<std::vector<std::uint64_t>> got(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // worker runs. The rest is captured by reference and outlives the workers, which are
        // joined below.
        workers.emplace_back([&, t] {
            // The repeat goes over the whole list, not text by text, so with several texts a
            // context has handled others before it meets the same one again.
            for (int round = 0; round < 2; ++round) {
                for (const std::string& text : texts) {
                    got[t].push_back(idFromText(text.c_str()));
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(2 * expected.size(), got[t].size());
        for (size_t i = 0; i < got[t].size(); ++i) {
            // Results lie in two runs of the expected order: with three texts, indexes 0 to 5 map
            // to 0, 1, 2, 0, 1, 2.
            EXPECT_EQ(expected[i % expected.size()], got[t][i]) << "thread " << t << ", identifier " << i;
        }
    }
}

namespace {

// Ignores the requested name and computes its value from the object, which shows that a getter can
// give something no subject entry holds as such.
bool upperCommonName(const char*, TCString& out, const TKvo509Base* obj)
{
    out = obj->getSubject()->commonName().upper();
    return true;
}

// A second getter with another address, used to tell whether a registration was replaced.
bool fixedText(const char* name, TCString& out, const TKvo509Base*)
{
    out = TCString("fixed:") + name;
    return true;
}

} // namespace

TEST(ObjectRoutines, AttributeValuesByGetterName)
{
    addXAttrGetter("kvoTestUpperCN", upperCommonName);
    EXPECT_EQ(&upperCommonName, findXGetter("KVOTESTUPPERCN"));
    // Names are matched without regard to case, so this replaces the entry made above and does not
    // add a second one.
    addXAttrGetter("KvoTestUpperCn", fixedText);
    EXPECT_EQ(&fixedText, findXGetter("kvoTestUpperCN"));
    // Puts the first getter back, because the request table below expects "SUBJECT NAME" from this
    // name.
    addXAttrGetter("kvoTestUpperCN", upperCommonName);
    // Registering null is allowed and looks the same as a name never registered: the lookup gives
    // null and the request an empty value.
    addXAttrGetter("kvoTestNull", nullptr);
    EXPECT_EQ(nullptr, findXGetter("kvoTestNull"));
    EXPECT_EQ(nullptr, findXGetter("kvoTestNever"));

    IssuerObject o;
    ASSERT_TRUE(o.subject().addEntryByNid(kNidCommonName, TCString("Subject Name")));
    ASSERT_TRUE(o.subject().addEntryByNid(kNidOrganizationName, TCString("Subject Org")));
    ASSERT_TRUE(o.issuer.addEntryByNid(kNidOrganizationName, TCString("Issuer Org")));
    struct Row
    {
        const char* request;
        const char* value;
    };
    // A request without a prefix tries the subject, so "CN" equals "subj.CN". An empty or unknown
    // prefix gives an empty value and does not fall back to the subject. A plus sign joins values
    // with nothing between them, and blanks around the names are dropped.
    const Row rows[] = {
        {"subj.CN", "Subject Name"},
        {"SUBJ.CN", "Subject Name"},
        {"iss.O", "Issuer Org"},
        {"subj.", ""},
        {"subj.L", ""},
        {"CN", "Subject Name"},
        {"kvoTestUpperCN", "SUBJECT NAME"},
        {"kvoTestNull", ""},
        {".CN", ""},
        {"other.CN", ""},
        {"subj.CN + subj.O", "Subject NameSubject Org"},
        {" O+kvoTestUpperCN ", "Subject OrgSUBJECT NAME"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.value, str(getX509Arg(TCString(r.request), &o))) << r.request;
    }
}

TEST(ObjectRoutines, DirectoryTimeForm)
{
    const TCASN1Time t(TCString("20261214163000Z"));
    const std::string plain = str(timeToADFormat(t));
    // Taking the last character of an empty string is undefined, so the test has to stop here if
    // no text came back.
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ('Z', plain.back());
    setADTimeMode(1);
    // Mode 1 changes only the ending: the final Z becomes ".0Z" and the rest stays as it was.
    EXPECT_EQ(plain.substr(0, plain.size() - 1) + ".0Z", str(timeToADFormat(t)));
    // The mode stays in force for later calls, so it is set back before the test ends; the line
    // below confirms it.
    setADTimeMode(0);
    EXPECT_EQ(plain, str(timeToADFormat(t)));
}

TEST(ObjectRoutines, ObjectNumbersAndErrorQueue)
{
    // An identifier that is already known returns its existing number, whatever names are passed
    // with it.
    EXPECT_EQ(KVO_NID_velmarProfileID, dll_OBJ_create(oidOf(KVO_NID_velmarProfileID).c_str(), "x", "y"));
    // Made objects stay for the process (other tests count on the free numbers): only the lookups.
    EXPECT_EQ(13, dll_OBJ_create("2.5.4.3", nullptr, nullptr));
    EXPECT_EQ(0, dll_OBJ_create(nullptr, "x", "y"));
    // Number 1018 is folded into 1017; 1017 itself and an unrelated number pass through unchanged.
    EXPECT_EQ(1017, mapDSTU_PB_nid(1018));
    EXPECT_EQ(1017, mapDSTU_PB_nid(1017));
    EXPECT_EQ(13, mapDSTU_PB_nid(13));

    // Puts an entry on the queue so that there is something to drain. Afterwards the queue must be
    // empty, and asking for the last error text then gives null.
    ERR_put_error(ERR_LIB_X509, 0, ERR_R_MALLOC_FAILURE, __FILE__, __LINE__);
    EXPECT_EQ(0, logLastSSLErrors());
    EXPECT_EQ(0u, ERR_peek_error());
    EXPECT_EQ(nullptr, getLastOpenSLLErrorText());
}

namespace {

using kvo::ossl::X509Ptr;

// With a null pointer passed in, i2d_X509 allocates the buffer itself, so it is released here with
// OPENSSL_free. A failed encoding gives an empty vector.
std::vector<unsigned char> certDer(X509* x)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509(x, &p);
    std::vector<unsigned char> out(p, p + (n > 0 ? n : 0));
    OPENSSL_free(p);
    return out;
}

X509Ptr decodeCert(const std::vector<unsigned char>& der)
{
    // d2i_X509 moves the pointer it is given past what it read, so it gets a local one.
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// The certificate serves as both issuer and subject in the context. X509_add_ext stores a copy,
// appended at the end by -1, so the extension made here is still ours to free. The function
// returns void because ASSERT_NE needs that.
void addExt(X509* x, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(nullptr, e);
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
}

// A signed certificate with a subject key identifier and a critical key usage.
X509Ptr signedCert()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509Ptr x(X509_new());
    // The field counts from zero: 2 means version 3, the version that may carry extensions.
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 9);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("cached"), -1, -1, 0);
    X509_set_issuer_name(x.get(), X509_get_subject_name(x.get()));
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
    X509_set_pubkey(x.get(), key);
    addExt(x.get(), NID_subject_key_identifier, "0A0B");
    addExt(x.get(), NID_key_usage, "critical, digitalSignature");
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    const bool signedOk = X509_sign(x.get(), key, EVP_sha256()) > 0;
    EVP_PKEY_free(key);
    // The move is needed: the conditional would otherwise try to copy the owning pointer.
    return signedOk ? std::move(x) : nullptr;
}

} // namespace

// Dropping the library's cached extension values: a certificate whose extensions were changed
// in place reports the new key identifier and CA state afterwards; an unchanged one keeps its
// encoding to the byte, even one the library would write otherwise (a BOOLEAN true of 0x01).
TEST(ObjectRoutines, CachedExtensionValuesAreReadAgain)
{
    EXPECT_EQ(nullptr, X509_freeCached(nullptr));
    X509Ptr made = signedCert();
    ASSERT_TRUE(made);
    X509Ptr x = decodeCert(certDer(made.get()));
    ASSERT_TRUE(x);
    // Besides checking the start state, asking for the flags ensures the library has its extension
    // values cached before they are changed below.
    ASSERT_EQ(0u, X509_get_extension_flags(x.get()) & EXFLAG_CA);
    // X509_delete_ext only detaches the extension and hands it to the caller, so it has to be
    // freed here.
    X509_EXTENSION_free(
        X509_delete_ext(x.get(), X509_get_ext_by_NID(x.get(), NID_subject_key_identifier, -1)));
    addExt(x.get(), NID_subject_key_identifier, "0C0D0E");
    addExt(x.get(), NID_basic_constraints, "critical, CA:TRUE");
    // The library still answers from what it read when the certificate was decoded.
    ASSERT_EQ(2, ASN1_STRING_length(X509_get0_subject_key_id(x.get())));
    ASSERT_EQ(0u, X509_get_extension_flags(x.get()) & EXFLAG_CA);
    X509* const same = x.get();
    // The same address must come back: the object is refreshed in place, so pointers held
    // elsewhere stay usable.
    EXPECT_EQ(same, X509_freeCached(x.get()));
    ASSERT_NE(nullptr, X509_get0_subject_key_id(x.get()));
    EXPECT_EQ(3, ASN1_STRING_length(X509_get0_subject_key_id(x.get())));
    EXPECT_NE(0u, X509_get_extension_flags(x.get()) & EXFLAG_CA);
    // Key usage, the new key identifier and basic constraints: the refresh neither loses nor
    // doubles an extension.
    EXPECT_EQ(3, X509_get_ext_count(x.get()));

    std::vector<unsigned char> der = certDer(made.get());
    // The key usage's object identifier and its critical flag.
    const unsigned char critical[] = {0x06, 0x03, 0x55, 0x1D, 0x0F, 0x01, 0x01, 0xFF};
    const auto at = std::search(der.begin(), der.end(), std::begin(critical), std::end(critical));
    ASSERT_NE(der.end(), at);
    // Index 7 is the last byte of the pattern, the value of the BOOLEAN. Changing it keeps the
    // length, so the enclosing lengths still hold. The signature no longer matches, but nothing
    // here verifies it.
    at[7] = 0x01;
    X509Ptr loose = decodeCert(der);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose.get(), X509_freeCached(loose.get()));
    EXPECT_EQ(der, certDer(loose.get()));
    EXPECT_EQ(2, ASN1_STRING_length(X509_get0_subject_key_id(loose.get())));

    // A certificate still being prepared does not encode: it is left as it is.
    X509Ptr prepared(X509_new());
    EXPECT_EQ(prepared.get(), X509_freeCached(prepared.get()));
    // The failed attempt to encode must not leave its errors behind for the next reader of the
    // queue.
    EXPECT_EQ(0u, ERR_peek_error());
}

TEST(ObjectRoutines, ExtensionsAndAttributes)
{
    STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
    X509_EXTENSION* ku = X509V3_EXT_conf_nid(nullptr, nullptr, NID_key_usage, "digitalSignature");
    X509_EXTENSION* bc = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "CA:FALSE");
    sk_X509_EXTENSION_push(exts, bc);
    sk_X509_EXTENSION_push(exts, ku);
    // 83 is OpenSSL's number for key usage. The result tells whether something was removed: 1 the
    // first time, 0 once it is gone.
    EXPECT_EQ(1, delV3ExtByNid(83, exts));
    EXPECT_EQ(0, delV3ExtByNid(83, exts));
    EXPECT_EQ(1, sk_X509_EXTENSION_num(exts));
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);

    TestObject o;
    TCStringList names;
    // An entry already in the list shows that names are appended: the policy's name ends up at
    // index 1 and the list is not cleared.
    names.add("kept");
    EXPECT_FALSE(getPolicyShortNames(&o.exts, &names));
    // 89 is OpenSSL's number for certificate policies.
    addRawExt(o.exts, 89, policiesValue(oidOf(Kvo_OBJ_sn2nid("UAEnforced")).c_str()));
    ASSERT_TRUE(getPolicyShortNames(&o.exts, &names));
    ASSERT_EQ(2, names.count());
    EXPECT_EQ("UAEnforced", str(*names.at(1)));

    ASN1_STRING* value = ASN1_IA5STRING_new();
    ASN1_STRING_set(value, "abc", 3);
    // On success the attribute takes over the string, so value is not freed separately.
    X509_ATTRIBUTE* attr = X509_ATTRIBUTE_single_create(kNidCommonName, V_ASN1_IA5STRING, value);
    ASSERT_NE(nullptr, attr);
    EXPECT_EQ(1, X509_ATTRIBUTE_count(attr));
    STACK_OF(X509_ATTRIBUTE)* attrs = sk_X509_ATTRIBUTE_new_null();
    sk_X509_ATTRIBUTE_push(attrs, attr);
    STACK_OF(X509_ATTRIBUTE)* copy = dupX509Attrs(attrs);
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(1, sk_X509_ATTRIBUTE_num(copy));
    // The copy holds attributes of its own, not shared pointers; that is why both lists can be
    // freed below together with their elements.
    EXPECT_NE(attr, sk_X509_ATTRIBUTE_value(copy, 0));
    EXPECT_EQ(nullptr, dupX509Attrs(nullptr));
    sk_X509_ATTRIBUTE_pop_free(copy, X509_ATTRIBUTE_free);
    sk_X509_ATTRIBUTE_pop_free(attrs, X509_ATTRIBUTE_free);
}

TEST(ObjectRoutines, KeyContainerBufferTest)
{
    std::vector<std::uint8_t> buf(64);
    for (size_t i = 0; i < 32; ++i) {
        buf[i] = static_cast<std::uint8_t>(3 * i);
    }
    // The checksum covers the first 32 bytes and is stored right after them, lowest byte first, in
    // bytes 32 to 35.
    const std::uint32_t crc = zCrc32c(buf.data(), 32, 1);
    for (int i = 0; i < 4; ++i) {
        buf[32 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    EXPECT_TRUE(isNCTXBuff(buf.data(), 37));
    // 36 bytes hold the data and its checksum exactly, yet that is refused: at least one byte must
    // follow.
    EXPECT_FALSE(isNCTXBuff(buf.data(), 36));
    EXPECT_FALSE(isNCTXBuff(nullptr, 64));
    // One changed bit within the covered bytes makes the stored checksum disagree.
    buf[5] ^= 1;
    EXPECT_FALSE(isNCTXBuff(buf.data(), 64));
}

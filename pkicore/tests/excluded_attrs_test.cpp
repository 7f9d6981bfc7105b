// Excluded attributes: the attribute table and its lookups, the descriptors read from a profile
// element with their mask, and the stripping of subject entries, subject alternative names and
// subject directory attributes (on a certificate made by the openssl command line and on small
// built values).
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkicore/objects/TKvoDBDescriptor.h>
#include <pkicore/objects/profiles/TCExcludedAttrList.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <pkicore/ossl/ext/kvo_v3_own.h>
#include <pkicore/ossl/nids/kvo_objects.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

namespace {

// The text is copied by its length, not up to the first NUL, so a NUL inside a result makes a
// comparison fail instead of hiding what follows it.
std::string s(const TCString& t)
{
    return std::string(t.c_str(), t.length());
}

// The excluded list of a "certExcludedAttributes" element written as XML.
std::unique_ptr<TCExcludedAttrList> listOf(const char* xml, uint64_t& mask)
{
    TCXMLNodeParser p(false);
    p.setDirectives(false);
    TCString xmlText(xml);
    EXPECT_EQ(0, p.doParse(xmlText));
    auto list = std::make_unique<TCExcludedAttrList>();
    // The list is read from the children of the root element, whatever the root is called: other
    // tests here pass a root named x. The parser is destroyed on return while the list lives on,
    // so the list must not point into the parsed tree.
    EXPECT_TRUE(list->fromXML(p.rootPtr(), mask));
    return list;
}

// The bytes become the extension value as given, without being decoded, so a test can also build a
// value that is not valid DER. X509_EXTENSION_create_by_OBJ copies the octet string, which is why
// v is freed here.
x509v3ext* extOf(int nid, bool critical, const std::vector<unsigned char>& der)
{
    ASN1_OCTET_STRING* v = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(v, der.data(), static_cast<int>(der.size()));
    X509_EXTENSION* e = X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), critical ? 1 : 0, v);
    ASN1_OCTET_STRING_free(v);
    return new x509v3ext(e, false);
}

// The length -1 makes the library count up to the terminating NUL. GENERAL_NAME_set0_value hands v
// over to the name, so v must not be freed here. The caller owns the returned name until sanDer
// takes it over.
GENERAL_NAME* emailName(const char* text)
{
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_IA5STRING* v = ASN1_IA5STRING_new();
    ASN1_STRING_set(v, text, -1);
    GENERAL_NAME_set0_value(g, GEN_EMAIL, v);
    return g;
}

// Entries are appended in the order given (location -1), each as a relative name of its own (set
// 0), so the expected one-line texts follow the argument. The name n passes to the general name
// and is freed with it.
GENERAL_NAME* dirName(const std::vector<std::pair<const char*, const char*>>& entries)
{
    X509_NAME* n = X509_NAME_new();
    for (const auto& e : entries) {
        X509_NAME_add_entry_by_txt(n, e.first, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(e.second),
                                   -1, -1, 0);
    }
    GENERAL_NAME* g = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(g, GEN_DIRNAME, n);
    return g;
}

// Takes ownership of the items: GENERAL_NAMES_free releases them together with the stack, so a
// caller must not use a name again after passing it. With der null on entry, i2d allocates the
// output buffer, which goes back through OPENSSL_free once its bytes are copied.
std::vector<unsigned char> sanDer(std::vector<GENERAL_NAME*> items)
{
    GENERAL_NAMES* gens = sk_GENERAL_NAME_new_null();
    for (GENERAL_NAME* g : items) {
        sk_GENERAL_NAME_push(gens, g);
    }
    unsigned char* der = nullptr;
    const int n = i2d_GENERAL_NAMES(gens, &der);
    std::vector<unsigned char> out(der, der + n);
    OPENSSL_free(der);
    GENERAL_NAMES_free(gens);
    return out;
}

// email:..;dir:/..; of a subject alternative name extension.
std::string sanText(const x509v3ext* ext)
{
    // d2i gives a decoded structure that has to be freed here. If it were null,
    // sk_GENERAL_NAME_num would return -1, the loop would not run and the text would be empty.
    auto* gens = static_cast<GENERAL_NAMES*>(ext->d2i());
    std::string out;
    for (int i = 0; i < sk_GENERAL_NAME_num(gens); ++i) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(gens, i);
        if (g->type == GEN_EMAIL) {
            out +=
                std::string("email:") + reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.ia5)) + ";";
        } else if (g->type == GEN_DIRNAME) {
            char buf[256];
            X509_NAME_oneline(g->d.directoryName, buf, sizeof buf);
            out += std::string("dir:") + buf + ";";
        } else if (g->type == GEN_DNS) {
            out += std::string("DNS:") + reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.ia5)) + ";";
        }
    }
    GENERAL_NAMES_free(gens);
    return out;
}

} // namespace

TEST(ExcludedAttrs, DescriptorTable)
{
    // The table holds 15 attributes at indexes 0 to 14. Index 15 still gives a descriptor, but one
    // with a null name, so a walk may stop on that name or on the null pointer returned past it.
    ASSERT_NE(nullptr, getAttrDescriptorByIndex(15));
    EXPECT_EQ(nullptr, getAttrDescriptorByIndex(15)->name) << "the end marker";
    EXPECT_EQ(nullptr, getAttrDescriptorByIndex(16));
    EXPECT_EQ(nullptr, getAttrDescriptorByIndex(-1));
    // Every flag is one bit, used once, and finds its own name back.
    uint64_t seen = 0;
    for (int i = 0; i < 15; ++i) {
        const TKvoAttrDescriptor* d = getAttrDescriptorByIndex(i);
        SCOPED_TRACE(d->name);
        // Clearing the lowest set bit must leave nothing: 8 & 7 is 0, while a two-bit flag such as
        // 6 gives 6 & 5 = 4. The check after it rejects a bit that an earlier entry already used.
        EXPECT_EQ(0u, d->flag & (d->flag - 1));
        EXPECT_EQ(0u, seen & d->flag);
        seen |= d->flag;
        EXPECT_STREQ(d->name, getAttrNameByFlag(d->flag));
        EXPECT_EQ(d, getAttrDescriptorByName(d->name));
    }
    EXPECT_EQ(getAttrDescriptorByIndex(4), getAttrDescriptorByName("dirName.serialNumber"));
    EXPECT_EQ(nullptr, getAttrDescriptorByName("cn")) << "names are case-sensitive";
    EXPECT_EQ(nullptr, getAttrNameByFlag(0x40));
}

TEST(ExcludedAttrs, DescriptorLists)
{
    TCExcludcedAttrExtDescriptor d("subject");
    TCString list(" OU ,\ttitle");
    d.setAttrList(list);
    EXPECT_EQ("OU,title", s(list)) << "the caller's text loses its blanks too";
    EXPECT_STREQ("OU,title", d.attributes());
    char small[4];
    d.getAttrList(small, sizeof small);
    EXPECT_STREQ("OU,", small);
    // A descriptor keeps at most 255 characters. The 300 given are cut when they are set, so even
    // a buffer of 400 bytes gets 255.
    TCString longList(std::string(300, 'a').c_str());
    d.setAttrList(longList);
    EXPECT_EQ(255u, std::strlen(d.attributes()));
    char big[400];
    d.getAttrList(big, sizeof big);
    EXPECT_EQ(255u, std::strlen(big));

    uint64_t mask = 1;
    auto l = listOf(
        "<certExcludedAttributes><subject val=\"OU, title\"/><subjectAltName val=\"email,dirName.CN\"/>"
        "<subjectDirectoryAttributes val=\"\"/><other val=\"nothing,known\"/></certExcludedAttributes>",
        mask);
    // OU, title, email and dirName.CN supply one bit each, and 0x80000000, 0x100, 0x4 and 0x1
    // together make 0x80000105.
    EXPECT_EQ(0x80000105u, mask);
    // Four elements are read and the one with the empty list is left out. The element named other
    // still counts, although its names add no bit to the mask.
    ASSERT_EQ(3, l->count()) << "an empty list adds no descriptor";
    ASSERT_NE(nullptr, l->find(TCString("subjectAltName")));
    EXPECT_STREQ("email,dirName.CN", l->find(TCString("subjectAltName"))->attributes());
}

// A subject loses every entry of an excluded attribute, not only its first: a second OU left in
// place reached the issued certificate.
TEST(ExcludedAttrs, SubjectLosesEveryEntryOfAnExcludedAttribute)
{
    struct Row
    {
        const char* name;
        const char* list;
        const char* subject;
        const char* after;
    };
    // Removing an entry moves the later ones down, so adjacent entries (Unit1, Unit2) and
    // interleaved ones test the walk in different ways. In the interleaved row five of the seven
    // entries go, and CN and O keep their order. An unknown name must not stop the names after it.
    const Row rows[] = {
        {"two entries", "OU", "/CN=Ivan/OU=Unit1/OU=Unit2", "/CN=Ivan"},
        {"interleaved", "OU,title", "/OU=A/CN=Ivan/title=T1/OU=B/O=Org/title=T2/OU=C", "/CN=Ivan/O=Org"},
        {"every entry", "CN", "/CN=A/CN=B", ""},
        {"none present", "OU", "/CN=Ivan/O=Org", "/CN=Ivan/O=Org"},
        {"unknown name", "noSuchAttr,OU", "/CN=Ivan/OU=Unit", "/CN=Ivan"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        uint64_t mask = 0;
        const std::string xml =
            std::string("<certExcludedAttributes><subject val=\"") + r.list + "\"/></certExcludedAttributes>";
        auto l = listOf(xml.c_str(), mask);
        TKvo509Name subject;
        subject.fromOneLine(TCString(r.subject));
        l->processSubject(subject);
        EXPECT_EQ(r.after, s(subject.oneLine()));
    }
}

// Every entry of an excluded attribute goes wherever a name holds it: in the subject and in a
// directory name of the alternative name, with two and three entries, named by short name or
// identifier. A directory name left with nothing goes too. (The directory name lost only
// its first entry: /CN=First/O=Org/CN=Second gave /O=Org/CN=Second.)
TEST(ExcludedAttrs, EveryEntryOfAnExcludedAttributeGoesFromEveryName)
{
    struct Row
    {
        const char* name;
        const char* element; // "subject" or "subjectAltName"
        const char* list;
        std::string subject;            // the subject's one-line form
        std::vector<unsigned char> san; // the alternative name's value
        std::string after;              // the subject's one-line form, or sanText
    };
    // Each row fills either subject or san and leaves the other empty. In dirName.2.5.4.3 the
    // attribute is the text after the first dot, here the dotted identifier of CN. In the last row
    // /CN=A/CN=B loses both entries and is dropped, while /CN=C/O=Org/CN=D becomes /O=Org, so one
    // directory name is left of two.
    const Row rows[] = {
        {"subject, two entries", "subject", "CN", "/CN=First/O=Org/CN=Second", {}, "/O=Org"},
        {"subject, three entries", "subject", "OU", "/OU=A/CN=Ivan/OU=B/O=Org/OU=C", {}, "/CN=Ivan/O=Org"},
        {"directory name, two entries", "subjectAltName", "dirName.CN", "",
         sanDer({dirName({{"CN", "First"}, {"O", "Org"}, {"CN", "Second"}})}), "dir:/O=Org;"},
        {"directory name, three entries", "subjectAltName", "dirName.OU", "",
         sanDer({emailName("a@b"), dirName({{"OU", "A"}, {"OU", "B"}, {"O", "Org"}, {"OU", "C"}})}),
         "email:a@b;dir:/O=Org;"},
        {"directory name, by identifier", "subjectAltName", "dirName.2.5.4.3", "",
         sanDer({dirName({{"CN", "A"}, {"O", "Org"}, {"CN", "B"}})}), "dir:/O=Org;"},
        {"two directory names, one left empty", "subjectAltName", "dirName.CN", "",
         sanDer({dirName({{"CN", "A"}, {"CN", "B"}}), dirName({{"CN", "C"}, {"O", "Org"}, {"CN", "D"}})}),
         "dir:/O=Org;"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        uint64_t mask = 0;
        const std::string xml = std::string("<x><") + r.element + " val=\"" + r.list + "\"/></x>";
        auto l = listOf(xml.c_str(), mask);
        if (std::strcmp(r.element, "subject") == 0) {
            TKvo509Name subject;
            subject.fromOneLine(TCString(r.subject.c_str()));
            l->processSubject(subject);
            EXPECT_EQ(r.after, s(subject.oneLine()));
            continue;
        }
        TX509v3ExtList exts;
        exts.insert(extOf(85, false, r.san));
        l->processExtList(exts);
        // The extension is fetched again by its identifier, because the call may have replaced or
        // deleted the object that was inserted.
        ASSERT_NE(nullptr, exts.byNid(85));
        EXPECT_EQ(r.after, sanText(exts.byNid(85)));
    }
}

// The rules applied to a certificate made by the openssl command line: the subject loses OU and
// title, the alternative name loses its e-mail and the CN of its directory name; nothing else
// changes.
TEST(ExcludedAttrs, CertificateFromOpenssl)
{
    testsupport::TempDir dir;
    {
        // The inner block closes the file, and so flushes it, before the openssl command reads it.
        std::ofstream cfg(dir.file("req.cnf"));
        cfg << "[req]\ndistinguished_name=dn\nx509_extensions=v3\nprompt=no\n[dn]\nCN=Ivan\nO=Org\nOU=Unit\n"
               "title=Boss\n[v3]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=digitalSignature\n"
               "subjectAltName=critical,@alt\n[alt]\nemail.1=a@b.c\nDNS.1=h.example\ndirName.1=dir\n"
               "email.2=x@y.z\n[dir]\nCN=Dir\nO=DirOrg\n";
    }
    std::string out;
    ASSERT_EQ(0,
              testsupport::runShell(
                  "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -config '" +
                      dir.file("req.cnf") + "' -keyout '" + dir.file("k.pem") + "' -out '" +
                      dir.file("c.pem") + "'",
                  &out))
        << out;
    BIO* in = BIO_new_file(dir.file("c.pem").c_str(), "r");
    X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    ASSERT_NE(nullptr, cert);
    // Both objects are used long after X509_free, while the pointers passed to them belong to the
    // certificate, so each must make its own copy of what it is given.
    TKvo509Name subject(X509_get_subject_name(cert));
    TX509v3ExtList exts(X509_get0_extensions(cert));
    X509_free(cert);
    // The extension count and the text of the basic constraints are saved before processing and
    // compared at the end, to show that no extension was removed and that this one was not
    // altered.
    const int extCount = exts.getCount();
    const std::string basic = s(exts.byNid(87)->getValue(false));

    uint64_t mask = 0;
    auto l = listOf(
        "<certExcludedAttributes><subject val=\"OU, title\"/><subjectAltName val=\"email,dirName.CN\"/>"
        "</certExcludedAttributes>",
        mask);
    ASSERT_EQ(0x80000105u, mask);
    l->processSubject(subject);
    l->processExtList(exts);

    EXPECT_EQ("Ivan", s(subject.getEntryByNid(13)));
    EXPECT_EQ("Org", s(subject.getEntryByNid(17)));
    EXPECT_EQ("", s(subject.getEntryByNid(18)));
    EXPECT_EQ("", s(subject.getEntryByNid(106)));
    // An absent attribute reads as an empty text, so the count is needed too: it shows that the OU
    // and title entries are gone and not merely blank.
    EXPECT_EQ(2, subject.entryCount());

    ASSERT_EQ(extCount, exts.getCount());
    x509v3ext* san = exts.byNid(85);
    ASSERT_NE(nullptr, san);
    // The alternative name held e-mail, DNS, directory and e-mail names in that order. Both e-mail
    // names go, /CN=Dir/O=DirOrg loses its CN, and what is left keeps its order.
    EXPECT_EQ("DNS:h.example;dir:/O=DirOrg;", sanText(san));
    EXPECT_FALSE(san->getCritical()) << "a rewritten alternative name is not critical";
    EXPECT_EQ(basic, s(exts.byNid(87)->getValue(false)));
}

TEST(ExcludedAttrs, SubjectAltNameCases)
{
    struct Row
    {
        const char* name;
        const char* list;
        std::vector<unsigned char> der;
        bool result;
        const char* after; // null: the extension is deleted
        bool critical;
    };
    // All rows start critical, and the flag survives where nothing was removed, so it tells
    // whether the value was rewritten. In the last row the DER header announces five bytes but one
    // follows, so the value cannot be decoded and processExt returns false.
    const Row rows[] = {
        {"e-mail and directory name", "email,dirName.CN",
         sanDer({emailName("a@b"), dirName({{"CN", "N"}, {"O", "Org"}})}), true, "dir:/O=Org;", false},
        {"only e-mail names", "email", sanDer({emailName("a@b"), emailName("c@d")}), true, nullptr, false},
        {"a directory name left empty", "dirName.CN", sanDer({dirName({{"CN", "N"}}), emailName("a@b")}),
         true, "email:a@b;", false},
        {"nothing named stays critical", "URI", sanDer({emailName("a@b")}), true, "email:a@b;", true},
        {"the CN entry is missing", "dirName.CN", sanDer({dirName({{"O", "Org"}})}), true, "dir:/O=Org;",
         true},
        {"undecodable value", "email", {0x30, 0x05, 0x01}, false, "", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCExcludedAttrList l;
        auto* d = new TCExcludcedAttrExtDescriptor("subjectAltName");
        TCString list(r.list);
        d->setAttrList(list);
        l.insert(d);
        TX509v3ExtList exts;
        exts.insert(extOf(85, true, r.der));
        // A second, unrelated extension shows that a deletion takes the alternative name alone:
        // the count must then be 1 and not 0.
        exts.insert(extOf(87, false, {0x30, 0x00}));
        const std::vector<unsigned char> before(r.der);
        EXPECT_EQ(r.result, l.processExt(exts.at(0), d, exts));
        if (r.after == nullptr) {
            EXPECT_EQ(nullptr, exts.byNid(85));
            EXPECT_EQ(1, exts.getCount());
            continue;
        }
        ASSERT_NE(nullptr, exts.byNid(85));
        EXPECT_EQ(r.critical, exts.byNid(85)->getCritical());
        // An empty expected text marks the row whose value cannot be decoded. sanText could not
        // show there that the value was kept, so the raw bytes are compared with the copy taken
        // before the call.
        if (*r.after != '\0') {
            EXPECT_EQ(r.after, sanText(exts.byNid(85)));
        } else {
            int len = 0;
            const unsigned char* p = exts.byNid(85)->valueBytes(len);
            EXPECT_EQ(before, std::vector<unsigned char>(p, p + len)) << "left as it was";
        }
    }
}

TEST(ExcludedAttrs, DirectoryAttributes)
{
    // Attributes: country "C" and serialNumber. The list is searched as text, so "CN" names "C".
    auto der = [] {
        SUBJECT_DIRECTORY_ATTRIBUTES* attrs = SUBJECT_DIRECTORY_ATTRIBUTES_new();
        for (const auto& [nid, value] : {std::pair<int, const char*>{14, "UA"}, {105, "42"}}) {
            X509_ATTRIBUTE* a =
                X509_ATTRIBUTE_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(nid), MBSTRING_ASC, value, -1);
            sk_X509_ATTRIBUTE_push(attrs, a);
        }
        unsigned char* p = nullptr;
        const int n = i2d_SUBJECT_DIRECTORY_ATTRIBUTES(attrs, &p);
        std::vector<unsigned char> out(p, p + n);
        OPENSSL_free(p);
        SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
        return out;
    }();
    struct Row
    {
        const char* name;
        const char* list;
        int left; // -1: the extension is deleted
    };
    // The country's short name C occurs inside the text CN, so the first row removes the country
    // and leaves serialNumber. With both attributes named nothing is left and the extension itself
    // goes. The text title contains neither name, so both stay.
    const Row rows[] = {
        {"a short name inside a longer one", "CN", 1},
        {"all named", "CN,serialNumber", -1},
        {"none named", "title", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        uint64_t mask = 0;
        const std::string xml = std::string("<x><subjectDirectoryAttributes val=\"") + r.list + "\"/></x>";
        auto l = listOf(xml.c_str(), mask);
        TX509v3ExtList exts;
        exts.insert(extOf(769, true, der));
        l->processExtList(exts);
        if (r.left < 0) {
            EXPECT_EQ(0, exts.getCount());
            continue;
        }
        ASSERT_EQ(1, exts.getCount());
        int len = 0;
        const unsigned char* p = exts.at(0)->valueBytes(len);
        SUBJECT_DIRECTORY_ATTRIBUTES* attrs = d2i_SUBJECT_DIRECTORY_ATTRIBUTES(nullptr, &p, len);
        ASSERT_NE(nullptr, attrs);
        EXPECT_EQ(r.left, sk_X509_ATTRIBUTE_num(attrs));
        EXPECT_EQ(r.left == 2, exts.at(0)->getCritical()) << "rewritten: not critical; untouched: as it was";
        SUBJECT_DIRECTORY_ATTRIBUTES_free(attrs);
    }
}

// Two alternative names in one list: the one processed is the one that goes, and the walk goes on
// with the extension that takes its place.
TEST(ExcludedAttrs, DuplicateExtensions)
{
    uint64_t mask = 0;
    auto l = listOf("<x><subjectAltName val=\"email\"/></x>", mask);
    TX509v3ExtList exts;
    exts.insert(extOf(85, false, sanDer({emailName("a@b")})));
    exts.insert(extOf(85, false, sanDer({emailName("c@d")})));
    exts.insert(extOf(85, false, sanDer({dirName({{"O", "Org"}})})));
    // The first two extensions hold only an e-mail name, so both are deleted and the third stays.
    // After a deletion the next extension moves to the same index; stepping on at once would pass
    // over c@d and leave two extensions.
    l->processExtList(exts);
    ASSERT_EQ(1, exts.getCount());
    EXPECT_EQ("dir:/O=Org;", sanText(exts.at(0)));
}

// The view lists the record's kept attributes in table order with their captions; the lock
// password shows as set, never as its value.
TEST(ExcludedAttrs, HiddenAttributesView)
{
    TKvoDBDescriptor record(2);
    record.setSubjectCommonName("Іванов");
    record.setSubjectEMail("a@b.ua");
    record.setLockPassword("s3cret");
    record.setStatus(0x2002); // no descriptor: not shown
    TCString out;
    // The function returns a reference to the caller's own string, checked here by address, so the
    // call can be used directly as an argument.
    EXPECT_EQ(&out, &getHiddenAttrsHTMLView(&record, out));
    const std::string html = s(out);
    // The rows follow the attribute table and not the order of the setters: the lock password was
    // set after the name and the e-mail address, yet it comes first.
    const std::string expected =
        std::string("<table cellspacing=0 cellpadding=5 width = 95%>") +
        "<tr><td width = 25%><b>Пароль для блокирования сертификата:</b></td><td><font "
        "color=navy>********</font></td></tr>" +
        "<tr><td width = 25%><b>" + s(OBJ_sn2ln("CN")) +
        ":</b></td><td><font color=navy>Іванов</font></td></tr>" +
        "<tr><td width = 25%><b>Эл.почта:</b></td><td><font color=navy>a@b.ua</font></td></tr></table>";
    EXPECT_EQ(expected, html);
    EXPECT_EQ(std::string::npos, html.find("s3cret"));

    // out still holds the earlier table, so this also checks that the function replaces the text
    // instead of appending to it. A record without attributes gives a table without rows.
    TKvoDBDescriptor empty;
    EXPECT_EQ("<table cellspacing=0 cellpadding=5 width = 95%></table>",
              s(getHiddenAttrsHTMLView(&empty, out)));
}

// Russian extension texts: certificates made by the openssl command line print the system's
// labels, separators and long names; bit names parse in either language.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/ext/kvo_v3_print.h>
#include <pkicore/ossl/ext/kvo_v3_purpose.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "mem_bio_text.h"

namespace {

using kvo::ossl::X509Ptr;

using ExtPtr = kvo::ossl::ExtensionPtr;

// A file that cannot be opened and a file without a readable PEM certificate both come back as
// null, so a test has to check the result before using it.
X509Ptr loadCert(const char* name)
{
    const std::string path = std::string(KVO_TEST_DATA) + "/" + name;
    BIO* in = BIO_new_file(path.c_str(), "r");
    X509* cert = in != nullptr ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    return X509Ptr(cert);
}

// The indent comes before the flag here, while Kvo_X509V3_EXT_print takes the flag first. Both are
// integers, so swapped arguments would still compile. The print result goes to result when the
// caller passes a pointer; otherwise only the text can be checked.
std::string printExt(X509_EXTENSION* ext, int indent, unsigned long flag = 0, int* result = nullptr)
{
    BIO* out = BIO_new(BIO_s_mem());
    const int ok = Kvo_X509V3_EXT_print(out, ext, flag, indent);
    if (result != nullptr) {
        *result = ok;
    }
    return drain(out);
}

// The extension of the system number nid in cert.
X509_EXTENSION* extOf(X509* cert, int nid)
{
    // The search compares object identifiers, so the number is first turned into an object by the
    // system's own table; -1 starts at the first extension. The pointer returned belongs to cert:
    // it must not be freed and must not outlive the certificate.
    const int at = X509_get_ext_by_OBJ(cert, Kvo_OBJ_nid2obj(nid), -1);
    return at < 0 ? nullptr : X509_get_ext(cert, at);
}

// This is the direct printer of a single name. The GeneralNames test compares its text with the
// list form that Kvo_i2v_GENERAL_NAME makes of the same name.
std::string genNameText(GENERAL_NAME* gen)
{
    BIO* out = BIO_new(BIO_s_mem());
    Kvo_GENERAL_NAME_print(out, gen);
    return drain(out);
}

// The length is not checked, which lets a test build an address that is neither 4 nor 16 bytes
// long. GENERAL_NAME_set0_value hands the octet string over to the name, so the caller frees just
// the name.
GENERAL_NAME* ipName(const unsigned char* bytes, int len)
{
    GENERAL_NAME* gen = GENERAL_NAME_new();
    ASN1_OCTET_STRING* ip = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(ip, bytes, len);
    GENERAL_NAME_set0_value(gen, GEN_IPADD, ip);
    return gen;
}

// A certificate named cn, issued by issuer (self-issued when null) and signed with signKey,
// carrying certificate policies made from the configuration value policies (none when null).
X509Ptr policyCert(const char* cn, X509* issuer, EVP_PKEY* signKey, EVP_PKEY* key, const char* policies)
{
    X509Ptr x(X509_new());
    // Version fields count from zero: 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // With no issuer the certificate's own subject is copied, so the subject has to be filled in
    // before this call; earlier, the issuer would be an empty name.
    X509_set_issuer_name(x.get(), X509_get_subject_name(issuer != nullptr ? issuer : x.get()));
    // The validity runs from an hour before now to an hour after, so the certificate is current
    // whenever the test runs.
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600);
    X509_set_pubkey(x.get(), key);
    if (policies != nullptr) {
        CONF* conf = NCONF_new(nullptr);
        long line = 0;
        BIO* src = BIO_new_mem_buf("[cps]\npolicyIdentifier = 1.2.3.4\nCPS.1 = http://cps.example/\n", -1);
        NCONF_load_bio(conf, src, &line);
        BIO_free(src);
        X509V3_CTX ctx;
        X509V3_set_ctx(&ctx, issuer, x.get(), nullptr, nullptr, 0);
        // The context keeps a pointer to conf for resolving "@" sections, so conf may be freed
        // only after the extension has been built.
        X509V3_set_nconf(&ctx, conf);
        ExtPtr ext(X509V3_EXT_nconf_nid(conf, &ctx, NID_certificate_policies, policies));
        NCONF_free(conf);
        // X509_add_ext stores a copy; the extension made above stays with its smart pointer and is
        // released at the end of the block.
        if (ext == nullptr || X509_add_ext(x.get(), ext.get(), -1) != 1) {
            return nullptr;
        }
    }
    // Signing comes last because the signature covers the names, dates, key and extensions; a
    // later change would invalidate it. X509_sign returns the signature's length, so success is a
    // positive number and not necessarily 1.
    if (X509_sign(x.get(), signKey, EVP_sha256()) <= 0) {
        return nullptr;
    }
    return x;
}

} // namespace

TEST(ExtensionTexts, CertificateFromTheCommandLine)
{
    X509Ptr cert = loadCert("ext_cert.pem");
    ASSERT_NE(nullptr, cert);
    struct Row
    {
        int nid;
        const char* text;
    };
    // The texts are compared byte for byte, with their spelling, blanks and line ends. Values
    // printed as a list on one line have no line end, while the policies and distribution points
    // end with one.
    const Row rows[] = {
        {83, "    Цифровая подпись; Неотрекаемость"},
        {126, "    TLS-аутентификация клиета; Защита эл. почты; Генерация новых ключей"},
        {85,
         "    email:user@example.ua; IP-адрес:192.0.2.7; DNS:kvo.example.ua; IP-адрес:2001:DB8:0:0:0:0:0:1; "
         "Зарегистрированный ID:Код ЕДРПОУ"},
        // A policy without qualifiers is one line: the indent, a blank and the object.
        {89, "     Усиленный сертификат\n"
             "    Политика: 1.3.6.1.4.1.7845.3.1\n"
             "      CPS: http://ca.example.ua/cps\n"
             "      Пользовательское уведомление:\n"
             "        Организация: Kvo Test CA\n"
             "        Номерs: 1, 2, 3\n"
             "        Текст: Test notice\n"},
        // A full name prints without a heading line: the indent, then indent + 2 blanks per name.
        {103, "\n          URI:http://ca.example.ua/full.crl\n"},
        {84, "    Действует с: Jan  1 00:00:00 2026 GMT, Действует по: Jan  1 00:00:00 2027 GMT"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nid);
        X509_EXTENSION* ext = extOf(cert.get(), r.nid);
        ASSERT_NE(nullptr, ext);
        // Starting from 0 shows that the 1 checked below was written by the printer.
        int ok = 0;
        EXPECT_EQ(r.text, printExt(ext, 4, 0, &ok));
        EXPECT_EQ(1, ok);
    }
}

TEST(ExtensionTexts, ExtensionListNamesObjectsInRussian)
{
    X509Ptr cert = loadCert("ext_cert.pem");
    ASSERT_NE(nullptr, cert);
    BIO* out = BIO_new(BIO_s_mem());
    // Indent 2 applies to the heading; extension names stand at 6 and their values at 10. Values
    // add their own offsets to that: the address of the distribution point, at 4 + 6 = 10 blanks
    // when printed with indent 4, stands here at 10 + 12 = 22.
    ASSERT_EQ(1, Kvo_X509V3_extensions_print(out, "Расширения", X509_get0_extensions(cert.get()), 0, 2));
    const std::string text = drain(out);
    // The key identifier is read from the certificate, so the expected text follows the data file.
    // The string is allocated by the library and is copied into expected before it is freed.
    char* ski = i2s_ASN1_OCTET_STRING(nullptr, X509_get0_subject_key_id(cert.get()));
    ASSERT_NE(nullptr, ski);
    const std::string expected =
        std::string("  Расширения:\n"
                    "      Назначение сертификата: крит.\n"
                    "          Цифровая подпись; Неотрекаемость\n"
                    "      Уточненное назначение ключа: \n"
                    "          TLS-аутентификация клиета; Защита эл. почты; Генерация новых ключей\n"
                    "      Альтернативное имя владельца: \n"
                    "          email:user@example.ua; IP-адрес:192.0.2.7; DNS:kvo.example.ua; "
                    "IP-адрес:2001:DB8:0:0:0:0:0:1; Зарегистрированный ID:Код ЕДРПОУ\n"
                    "      Политики применения сертификата: \n"
                    "           Усиленный сертификат\n"
                    "          Политика: 1.3.6.1.4.1.7845.3.1\n"
                    "            CPS: http://ca.example.ua/cps\n"
                    "            Пользовательское уведомление:\n"
                    "              Организация: Kvo Test CA\n"
                    "              Номерs: 1, 2, 3\n"
                    "              Текст: Test notice\n"
                    "\n"
                    "      Точка распределения СОС: \n"
                    "\n"
                    "                      URI:http://ca.example.ua/full.crl\n"
                    "\n"
                    "      Сроки действия личного ключа: \n"
                    "          Действует с: Jan  1 00:00:00 2026 GMT, "
                    "Действует по: Jan  1 00:00:00 2027 GMT\n"
                    "      Идентификатор ключа: \n"
                    "          ") +
        ski + "\n";
    OPENSSL_free(ski);
    EXPECT_EQ(expected, text);
}

TEST(ExtensionTexts, DistributionPointsAndOtherNames)
{
    X509Ptr cert = loadCert("ext_points.pem");
    ASSERT_NE(nullptr, cert);
    struct Row
    {
        int nid;
        const char* text;
    };
    // The first row holds two points in one extension: one with a relative name, reasons and a
    // list issuer, the other with two addresses. Its headings stand at the indent, 4, and the
    // reasons and issuer at 6. Number 857 prints in the same form as 103.
    const Row rows[] = {
        {103, "\n"
              "          CN = Delta point\n"
              "    Причины отзыва:\n"
              "      Key Compromise, CA Compromise\n"
              "\n"
              "          URI:http://ca.example.ua/a.crl\n"
              "      URI:ldap://ca.example.ua/cn=ca\n"
              "    Издатель списка:\n"
              "      DirName: C = UA, O = Kvo Test, CN = Extension texts\n"},
        {857, "\n          URI:http://ca.example.ua/delta.crl\n"},
        {85, "    othername:<unsupported>; DirName:/C=UA/O=Kvo Test/CN=Extension texts"},
        // Each access method by its (Russian) long name in front of the location's label.
        {177, "    Серт.ЦСК - URI:http://ca.example.ua/ca.crt\n    OCSP - URI:http://ca.example.ua/ocsp\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nid);
        X509_EXTENSION* ext = extOf(cert.get(), r.nid);
        ASSERT_NE(nullptr, ext);
        EXPECT_EQ(r.text, printExt(ext, 4));
    }
}

TEST(ExtensionTexts, EmptyListsAndUndecodableValues)
{
    // An extended key usage with no purpose prints the indent and the empty mark, not a hex dump.
    X509Ptr cert = loadCert("ext_empty_eku.pem");
    ASSERT_NE(nullptr, cert);
    EXPECT_EQ("    <ПУСТО>\n", printExt(extOf(cert.get(), 126), 4));

    // A key usage whose value does not decode, and an extension nobody knows.
    ASN1_OCTET_STRING* junk = ASN1_OCTET_STRING_new();
    // The bytes 04 00 are a well-formed empty OCTET STRING. Key usage must be a BIT STRING, so the
    // tag alone makes decoding fail.
    ASN1_OCTET_STRING_set(junk, reinterpret_cast<const unsigned char*>("\x04\x00"), 2);
    // Creating an extension copies both the object and the value, so junk can serve two extensions
    // and be freed before they are used.
    ExtPtr badKu(X509_EXTENSION_create_by_OBJ(nullptr, Kvo_OBJ_nid2obj(83), 0, junk));
    ASN1_OBJECT* unknownObj = Kvo_OBJ_txt2obj("1.3.6.1.4.1.7845.77.1", 1);
    ExtPtr unknown(X509_EXTENSION_create_by_OBJ(nullptr, unknownObj, 1, junk));
    ASN1_OBJECT_free(unknownObj);
    ASN1_OCTET_STRING_free(junk);
    ASSERT_NE(nullptr, badKu);
    ASSERT_NE(nullptr, unknown);
    int ok = 1;
    // With the default flag a value that cannot be decoded prints nothing, not even the indent,
    // and the result is 0; ok starts at 1 so that the change is visible.
    EXPECT_EQ("", printExt(badKu.get(), 2, X509V3_EXT_DEFAULT, &ok));
    EXPECT_EQ(0, ok);
    // The same flag gives two marks: a parse error for a known extension with a bad value, and
    // "not supported" for an extension without a printer. The dump flag shows the bytes in hex
    // instead.
    EXPECT_EQ("  <Ошибка разбора>", printExt(badKu.get(), 2, X509V3_EXT_ERROR_UNKNOWN));
    EXPECT_EQ("  <Не поддерживается>", printExt(unknown.get(), 2, X509V3_EXT_ERROR_UNKNOWN));
    EXPECT_NE(std::string::npos, printExt(unknown.get(), 2, X509V3_EXT_DUMP_UNKNOWN).find("04 00"));

    // In a list, a value that does not print falls back to its bytes; the object prints dotted.
    STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
    // The stack only borrows the extension, which its smart pointer still owns. That is why the
    // stack is released with sk_X509_EXTENSION_free and not with a pop_free call.
    sk_X509_EXTENSION_push(exts, unknown.get());
    BIO* out = BIO_new(BIO_s_mem());
    // Without a title there is no heading line and no extra step to the right: the object starts
    // at 0 and its value at 4. The two unprintable bytes appear as two dots.
    EXPECT_EQ(1, Kvo_X509V3_extensions_print(out, nullptr, exts, 0, 0));
    EXPECT_EQ("1.3.6.1.4.1.7845.77.1: крит.\n    ..\n", drain(out));
    sk_X509_EXTENSION_free(exts);
}

TEST(ExtensionTexts, BitNamesBothWays)
{
    struct Row
    {
        const char* name;
        int nid;
        const char* conf;
        const char* text;
    };
    // Output follows the order of the bits, not of the input: "cRLSign, Согласование ключей" sets
    // bits 6 and 4, and bit 4, key agreement, prints first.
    const Row rows[] = {
        {"key usage, short names", 83, "digitalSignature, nonRepudiation",
         "Цифровая подпись; Неотрекаемость"},
        {"key usage, Russian names", 83, "Подпись СОС, Только расшифрование",
         "Подпись СОС; Только расшифрование"},
        {"key usage, mixed", 83, "cRLSign, Согласование ключей", "Согласование ключей; Подпись СОС"},
        {"netscape type", 71, "client, ЦСК ЦП объектов", "SSL Клиент; ЦСК ЦП объектов"},
        {"netscape type, all", 71, "client,server,email,objsign,reserved,sslCA,emailCA,objCA",
         "SSL Клиент; SSL Сервер; Эл. почта; Подпись объектов; Резерв; SSL ЦСК; ЦСК эл. почты; ЦСК ЦП "
         "объектов"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The list is split at commas and outer blanks are dropped, so a bit name may contain
        // spaces but no comma. Each entry has a name and no value.
        STACK_OF(CONF_VALUE)* values = X509V3_parse_list(r.conf);
        ASSERT_NE(nullptr, values);
        ASN1_BIT_STRING* bits = Kvo_v2i_ASN1_BIT_STRING(r.nid, values);
        sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
        ASSERT_NE(nullptr, bits);
        // The number goes straight to OpenSSL here, without the system's table, so 83 and 71 must
        // mean the same extensions in both. The encoded extension no longer needs bits, which is
        // freed right after.
        ExtPtr ext(X509V3_EXT_i2d(r.nid, 0, bits));
        ASN1_BIT_STRING_free(bits);
        ASSERT_NE(nullptr, ext);
        EXPECT_EQ(std::string("  ") + r.text, printExt(ext.get(), 2));
    }
    // "Подпись СОС" sets bit 6, as cRLSign does.
    STACK_OF(CONF_VALUE)* values = X509V3_parse_list("Подпись СОС");
    ASN1_BIT_STRING* bits = Kvo_v2i_ASN1_BIT_STRING(83, values);
    sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
    ASSERT_NE(nullptr, bits);
    EXPECT_EQ(1, ASN1_BIT_STRING_get_bit(bits, 6));
    // Bit 5 is the neighbouring certificate-signing bit; checking it would catch a name table
    // shifted by one.
    EXPECT_EQ(0, ASN1_BIT_STRING_get_bit(bits, 5));
    ASN1_BIT_STRING_free(bits);

    // An unknown name fails with the library's error and names the entry.
    ERR_clear_error();
    values = X509V3_parse_list("digitalSignature, bogus");
    ASSERT_NE(nullptr, values);
    // The valid first entry does not rescue the list: one unknown name gives null instead of a
    // partly filled bit string.
    EXPECT_EQ(nullptr, Kvo_v2i_ASN1_BIT_STRING(83, values));
    sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
    const char* data = nullptr;
    int flags = 0;
    // Peeking leaves the entry in the error queue. The data pointer belongs to that queue, so the
    // text has to be compared before the errors are cleared.
    const unsigned long err = ERR_peek_last_error_data(&data, &flags);
    EXPECT_EQ(ERR_LIB_X509V3, ERR_GET_LIB(err));
    EXPECT_EQ(X509V3_R_UNKNOWN_BIT_STRING_ARGUMENT, ERR_GET_REASON(err));
    EXPECT_STREQ("section:,name:bogus,value:", data);
    ERR_clear_error();
    // Extension 85 holds alternative names and not a bit string; the call returns null, here with
    // no list at all.
    EXPECT_EQ(nullptr, Kvo_v2i_ASN1_BIT_STRING(85, nullptr));
    ERR_clear_error();
}

TEST(ExtensionTexts, GeneralNames)
{
    const unsigned char v4[] = {10, 0, 0, 255};
    const unsigned char v6[] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD, 0, 1};
    const unsigned char odd[] = {1, 2, 3};
    struct Row
    {
        // Each name is checked in two forms: printed is the text of the direct printer, listed
        // that of the name turned into a value list. Both are needed because the forms differ, for
        // example in the line end after an IPv6 address.
        const char* name;
        GENERAL_NAME* gen;
        const char* printed;
        const char* listed;
    };
    GENERAL_NAME* rid = GENERAL_NAME_new();
    // The name will free its object, so it gets a duplicate instead of the entry of the system's
    // table.
    GENERAL_NAME_set0_value(rid, GEN_RID, OBJ_dup(Kvo_OBJ_nid2obj(1033)));
    GENERAL_NAME* email = GENERAL_NAME_new();
    ASN1_IA5STRING* ia5 = ASN1_IA5STRING_new();
    ASN1_STRING_set(ia5, "a@b.ua", -1);
    GENERAL_NAME_set0_value(email, GEN_EMAIL, ia5);
    GENERAL_NAME* other = GENERAL_NAME_new();
    OTHERNAME* on = OTHERNAME_new();
    // OTHERNAME_new already fills in a type and a value; both are released before being replaced,
    // or they would leak.
    ASN1_OBJECT_free(on->type_id);
    on->type_id = OBJ_dup(Kvo_OBJ_nid2obj(1033));
    ASN1_TYPE_free(on->value);
    on->value = ASN1_TYPE_new();
    ASN1_TYPE_set(on->value, V_ASN1_NULL, nullptr);
    GENERAL_NAME_set0_value(other, GEN_OTHERNAME, on);
    const Row rows[] = {
        {"IPv4", ipName(v4, 4), "IP-адрес:10.0.0.255", "IP-адрес:10.0.0.255"},
        {"IPv6 ends its line", ipName(v6, 16), "IP-адрес:2001:DB8:0:0:0:0:ABCD:1\n",
         "IP-адрес:2001:DB8:0:0:0:0:ABCD:1"},
        {"address of another length", ipName(odd, 3), "IP-адрес:<не верный>", "IP-адрес:<неверный>"},
        {"registered identifier", rid, "Зарегистрированный IDИНН", "Зарегистрированный ID:ИНН"},
        {"e-mail", email, "email:a@b.ua", "email:a@b.ua"},
        {"other name", other, "othername:<не поддерживается>", "othername:<unsupported>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.printed, genNameText(r.gen));
        // Passing a null list makes the call start a new one, which the loop frees after printing.
        STACK_OF(CONF_VALUE)* values = Kvo_i2v_GENERAL_NAME(r.gen, nullptr);
        ASSERT_NE(nullptr, values);
        BIO* out = BIO_new(BIO_s_mem());
        Kvo_X509V3_EXT_val_prn(out, values, 0, 0);
        EXPECT_EQ(r.listed, drain(out));
        sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
        // The table's names are raw pointers owned by the test, and each is released at the end of
        // its own turn.
        GENERAL_NAME_free(r.gen);
    }
}

TEST(ExtensionTexts, ListFormsOneLineAndMultiLine)
{
    STACK_OF(CONF_VALUE)* values = nullptr;
    // The first call creates the list, because values is still null; the next two append to it.
    X509V3_add_value("a", "1", &values);
    X509V3_add_value(nullptr, "only value", &values);
    X509V3_add_value("only name", nullptr, &values);
    BIO* out = BIO_new(BIO_s_mem());
    Kvo_X509V3_EXT_val_prn(out, values, 3, 0);
    // On one line the indent appears once, entries are joined by "; " and no line end follows. In
    // the multi-line form below, each entry gets the indent and a line end. An entry lacking a
    // name or a value prints without the colon.
    EXPECT_EQ("   a:1; only value; only name", drain(out));
    out = BIO_new(BIO_s_mem());
    Kvo_X509V3_EXT_val_prn(out, values, 2, 1);
    EXPECT_EQ("  a:1\n  only value\n  only name\n", drain(out));
    sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
    STACK_OF(CONF_VALUE)* empty = sk_CONF_VALUE_new_null();
    for (const int ml : {0, 1}) {
        out = BIO_new(BIO_s_mem());
        Kvo_X509V3_EXT_val_prn(out, empty, 2, ml);
        // An empty list ends its line in both forms, unlike a filled list printed on one line.
        EXPECT_EQ("  <ПУСТО>\n", drain(out));
    }
    sk_CONF_VALUE_free(empty);
}

TEST(ExtensionTexts, IssuingPointAndPolicyNotices)
{
    kvo::ossl::Ptr<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free> idp(ISSUING_DIST_POINT_new());
    // The value is encoded at this moment, so the fields set on idp further down do not alter this
    // extension.
    ExtPtr empty(X509V3_EXT_i2d(NID_issuing_distribution_point, 1, idp.get()));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ("  <ПУСТО>\n", printExt(empty.get(), 2));
    // 0xFF is the DER encoding of true. The bit string added below belongs to idp and is freed
    // with it.
    idp->onlyCA = 0xFF;
    idp->indirectCRL = 0xFF;
    idp->onlysomereasons = ASN1_BIT_STRING_new();
    ExtPtr flags(X509V3_EXT_i2d(NID_issuing_distribution_point, 1, idp.get()));
    ASSERT_NE(nullptr, flags);
    // A reasons field without any reason bit shows the empty mark.
    EXPECT_EQ("  Только сертификаты ЦСК\n"
              "  Косвенный список\n"
              "  Отдельные причины отзыва:\n"
              "    <Пусто>\n",
              printExt(flags.get(), 2));

    // One notice number takes no plural suffix; an unknown qualifier prints its object.
    X509V3_CTX ctx;
    // The policies need neither issuer nor subject, so the context is empty. The configuration set
    // afterwards lets "@pol" and, from inside that section, "@n" be found.
    X509V3_set_ctx(&ctx, nullptr, nullptr, nullptr, nullptr, 0);
    CONF* conf = NCONF_new(nullptr);
    long line = 0;
    BIO* src = BIO_new_mem_buf("[pol]\npolicyIdentifier = 2.5.29.32.0\nuserNotice.1 = @n\n"
                               "[n]\norganization = Org\nnoticeNumbers = 7\n",
                               -1);
    ASSERT_EQ(1, NCONF_load_bio(conf, src, &line));
    BIO_free(src);
    X509V3_set_nconf(&ctx, conf);
    ExtPtr pol(X509V3_EXT_nconf_nid(conf, &ctx, NID_certificate_policies, "@pol"));
    NCONF_free(conf);
    ASSERT_NE(nullptr, pol);
    EXPECT_EQ("  Политика: Любая политика применения\n"
              "    Пользовательское уведомление:\n"
              "      Организация: Org\n"
              "      Номер: 7\n",
              printExt(pol.get(), 2));
}

TEST(CertificatePurposes, ExtensionCacheAndCriticalExtensions)
{
    struct Row
    {
        const char* file;
        bool unsupportedCritical;
    };
    // Critical key usage is understood; a critical distribution point and a critical extension of
    // the system's own are not, though the library alone accepts the distribution point.
    const Row rows[] = {
        {"ext_cert.pem", false},
        {"ext_critical_points.pem", true},
        {"ext_critical_own.pem", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        X509Ptr cert = loadCert(r.file);
        ASSERT_NE(nullptr, cert);
        uint32_t flags = 0;
        // The flags are returned through the second argument. All three files are expected to be
        // self-signed, which EXFLAG_SS confirms.
        ASSERT_EQ(1, Kvo_x509v3_fill_ext_cache(cert.get(), &flags));
        EXPECT_EQ(r.unsupportedCritical, (flags & EXFLAG_CRITICAL) != 0);
        EXPECT_NE(0u, flags & EXFLAG_SS);
    }
    X509Ptr cert = loadCert("ext_cert.pem");
    uint32_t flags = 0;
    ASSERT_EQ(1, Kvo_x509v3_fill_ext_cache(cert.get(), &flags));
    EXPECT_NE(0u, flags & EXFLAG_KUSAGE);
    EXPECT_NE(0u, flags & EXFLAG_XKUSAGE);
    // An exact comparison: the two bits are the ones the first test sees printed as "Цифровая
    // подпись; Неотрекаемость", and any further bit would fail.
    EXPECT_EQ(static_cast<uint32_t>(KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION),
              X509_get_key_usage(cert.get()));
    EXPECT_EQ(0, Kvo_x509v3_fill_ext_cache(nullptr, &flags));

    // Two certificates decoded from the same DER compare equal.
    X509Ptr again = loadCert("ext_cert.pem");
    X509Ptr other = loadCert("ext_points.pem");
    // The two objects were loaded separately, so equality has to come from the content and not
    // from the pointer.
    EXPECT_EQ(0, X509_cmp(cert.get(), again.get()));
    EXPECT_NE(0, X509_cmp(cert.get(), other.get()));
}

// The nodes of a policy tree print in Russian, criticality and qualifiers included; the library's
// printer answered in English ("Policy:", "Critical", "No Qualifiers").
TEST(ExtensionTexts, PolicyTreeNodes)
{
    // Three separate keys form a real chain: the root signs itself and the intermediate, and the
    // intermediate's key signs the leaf.
    kvo::ossl::PkeyPtr rootKey(EVP_EC_gen("P-256"));
    kvo::ossl::PkeyPtr subKey(EVP_EC_gen("P-256"));
    kvo::ossl::PkeyPtr leafKey(EVP_EC_gen("P-256"));
    ASSERT_TRUE(rootKey && subKey && leafKey);
    X509Ptr root = policyCert("Root", nullptr, rootKey.get(), rootKey.get(), nullptr);
    ASSERT_NE(nullptr, root);
    // The intermediate marks its policies critical and gives the policy a CPS address; the leaf
    // names the same policy in a non-critical extension without qualifiers.
    X509Ptr sub = policyCert("Sub", root.get(), rootKey.get(), subKey.get(), "critical,@cps");
    ASSERT_NE(nullptr, sub);
    X509Ptr leaf = policyCert("Leaf", sub.get(), subKey.get(), leafKey.get(), "1.2.3.4");
    ASSERT_NE(nullptr, leaf);

    STACK_OF(X509)* chain = sk_X509_new_null();
    ASSERT_NE(nullptr, chain);
    // The policy check expects the leaf first and the trust anchor last. The stack borrows the
    // certificates, so freeing it leaves them with their smart pointers.
    sk_X509_push(chain, leaf.get());
    sk_X509_push(chain, sub.get());
    sk_X509_push(chain, root.get());
    X509_POLICY_TREE* tree = nullptr;
    int explicitPolicy = 0;
    const int checked = X509_policy_check(&tree, &explicitPolicy, chain, nullptr, 0);
    sk_X509_free(chain);
    ASSERT_EQ(X509_PCY_TREE_VALID, checked);
    ASSERT_NE(nullptr, tree);
    // Level 0 stands for the root, level 1 for the intermediate and level 2 for the leaf.
    ASSERT_EQ(3, X509_policy_tree_level_count(tree));

    const struct
    {
        int level;
        const char* text;
    } rows[] = {
        {0, "  Политика: Любая политика применения\n"
            "    Не критичн.\n"
            "    Без квалификаторов\n"},
        {1, "  Политика: 1.2.3.4\n"
            "    Критчн.\n"
            "    CPS: http://cps.example/\n"},
        {2, "  Политика: 1.2.3.4\n"
            "    Не критичн.\n"
            "    Без квалификаторов\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.level);
        X509_POLICY_LEVEL* level = X509_policy_tree_get0_level(tree, r.level);
        // Exactly one node per level makes index 0 below the whole level.
        ASSERT_EQ(1, X509_policy_level_node_count(level));
        BIO* out = BIO_new(BIO_s_mem());
        Kvo_X509_POLICY_NODE_print(out, X509_policy_level_get0_node(level, 0), 2);
        EXPECT_EQ(r.text, drain(out));
    }
    X509_policy_tree_free(tree);

    BIO* out = BIO_new(BIO_s_mem());
    // A null node writes nothing, and a null output together with a null node is accepted too, so
    // the buffer stays empty.
    Kvo_X509_POLICY_NODE_print(out, nullptr, 2);
    Kvo_X509_POLICY_NODE_print(nullptr, nullptr, 2);
    EXPECT_EQ("", drain(out));
}

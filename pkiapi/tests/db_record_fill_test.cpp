// Filling a database record from a certificate: the issuer's entries as the name class reads them,
// whether the record reads them from the certificate itself or from an issuer certificate's subject,
// and the subject directory attributes, taken only from their extension.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkiapi/TKvoDBDescriptor.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

namespace {

using kvo::ossl::kNidCommonName;
using kvo::ossl::kNidOrganizationalUnitName;
using kvo::ossl::kNidOrganizationName;
using kvo::ossl::kNidSerialNumber;

std::string str(const TCString& s)
{
    return s.c_str();
}

// The source is compiled into code page 1251: UTF-8 bytes are written as UTF-8 literals.
std::string utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// One entry of a name: short name, ASN.1 string type, the value's bytes as stored, and whether it
// joins the relative distinguished name of the entry before it.
struct Entry
{
    const char* field;
    int type;
    std::string bytes;
    bool sameSet = false;
};

X509_NAME* makeName(const std::vector<Entry>& entries)
{
    X509_NAME* name = X509_NAME_new();
    for (const Entry& e : entries) {
        // A type given as it is stores the bytes unconverted, whatever they hold.
        EXPECT_EQ(1, X509_NAME_add_entry_by_txt(name, e.field, e.type,
                                                reinterpret_cast<const unsigned char*>(e.bytes.data()),
                                                static_cast<int>(e.bytes.size()), -1, e.sameSet ? -1 : 0))
            << e.field;
    }
    return name;
}

EVP_PKEY* signingKey()
{
    static EVP_PKEY* key = EVP_EC_gen("P-256");
    return key;
}

// A signed certificate with these names and extensions, read back from its DER as stored ones are.
std::unique_ptr<TKvo509> makeCertificate(X509_NAME* subject, X509_NAME* issuer,
                                         const std::vector<X509_EXTENSION*>& extensions = {})
{
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 0x1234);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_subject_name(x, subject);
    X509_set_issuer_name(x, issuer);
    X509_set_pubkey(x, signingKey());
    for (X509_EXTENSION* e : extensions) {
        X509_add_ext(x, e, -1);
    }
    X509_sign(x, signingKey(), EVP_sha256());
    unsigned char* der = nullptr;
    const int n = i2d_X509(x, &der);
    X509_free(x);
    EXPECT_GT(n, 0);
    auto cert = std::make_unique<TKvo509>(der, n);
    OPENSSL_free(der);
    return cert;
}

X509_NAME* holderName()
{
    return makeName({{"CN", V_ASN1_PRINTABLESTRING, "Holder"}});
}

// The issuer fields a record must hold: the name class's answers through the record's setters,
// which cut them to the fields' widths.
TKvoDBDescriptor expectedIssuer(const TKvo509Name& name)
{
    TKvoDBDescriptor d;
    d.setIssuerCommonName(name.commonName());
    d.setIssuerOrganizationName(name.getEntryByNid(kNidOrganizationName));
    d.setIssuerOrganizationalUnitName(name.getEntryByNid(kNidOrganizationalUnitName));
    d.setIssuerSerialNumber(name.getEntryByNid(kNidSerialNumber));
    return d;
}

void expectIssuerFields(const TKvoDBDescriptor& expected, const TKvoDBDescriptor& record)
{
    for (const int field : {kvoFldIssuerCommonName, kvoFldIssuerOrganizationName,
                            kvoFldIssuerOrganizationalUnitName, kvoFldIssuerSerialNumber}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(str(expected.getStrValue(kvoFieldBit(field))), str(record.getStrValue(kvoFieldBit(field))));
        EXPECT_EQ(expected.UsedFields & kvoFieldBit(field), record.UsedFields & kvoFieldBit(field));
    }
}

} // namespace

// The record reads the issuer's entries where the name is held instead of copying the name; each
// string type, the first of repeated entries, a NUL inside a value and bytes that are no UTF-8 must
// still come out as the name class gives them, for a certificate's own issuer name and for the
// subject of an issuer certificate.
TEST(DbRecordFill, IssuerEntriesAsTheNameClassReadsThem)
{
    struct Row
    {
        const char* name;
        std::vector<Entry> entries;
        const char* commonName; // what IssuerCommonName holds, in code page 1251
    };
    const std::string bmpName("\x04\x26\x04\x35\x04\x3D\x04\x42\x04\x40", 10);
    const Row rows[] = {
        {"UTF8String in Cyrillic",
         {{"CN", V_ASN1_UTF8STRING, utf8(u8"Центр сертифікації ключів")},
          {"O", V_ASN1_UTF8STRING, utf8(u8"Центр")},
          {"serialNumber", V_ASN1_PRINTABLESTRING, "UA-00000001"}},
         "Центр сертифікації ключів"},
        {"BMPString",
         {{"CN", V_ASN1_BMPSTRING, bmpName}, {"OU", V_ASN1_BMPSTRING, std::string("\x00U\x00n", 4)}},
         "Центр"},
        {"8-bit T61String and IA5String byte for byte",
         {{"CN", V_ASN1_T61STRING, "\xC0\xC1"}, {"OU", V_ASN1_IA5STRING, "unit"}},
         "\xC0\xC1"},
        {"a NUL inside a value ends it",
         {{"CN", V_ASN1_UTF8STRING, std::string("ab\0cd", 5)},
          {"O", V_ASN1_BMPSTRING, std::string("\x00x\x00\x00\x00y", 6)}},
         "ab"},
        {"bytes that are no UTF-8", {{"CN", V_ASN1_UTF8STRING, "\xFF\xFEok"}}, nullptr},
        {"the first of repeated entries, one in a multi-valued RDN",
         {{"O", V_ASN1_PRINTABLESTRING, "Org"},
          {"CN", V_ASN1_PRINTABLESTRING, "first", true},
          {"CN", V_ASN1_PRINTABLESTRING, "second"},
          {"O", V_ASN1_PRINTABLESTRING, "Other"}},
         "first"},
        {"a value longer than the field", {{"CN", V_ASN1_PRINTABLESTRING, std::string(300, 'A')}}, nullptr},
        {"no entries", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X509_NAME* name = makeName(row.entries);
        X509_NAME* holder = holderName();

        // The certificate's own issuer name.
        const std::unique_ptr<TKvo509> cert = makeCertificate(holder, name);
        ASSERT_FALSE(cert->empty());
        TKvoDBDescriptor fromOwn;
        fromOwn.assignObject(cert.get(), 1, 0, 0, nullptr);
        expectIssuerFields(expectedIssuer(cert->getIssuer()), fromOwn);
        if (row.commonName != nullptr) {
            EXPECT_EQ(row.commonName, str(fromOwn.getStrValue(kvoFieldBit(kvoFldIssuerCommonName))));
        }

        // The subject of an issuer certificate given with the certificate.
        const std::unique_ptr<TKvo509> issuer = makeCertificate(name, name);
        TKvoDBDescriptor fromIssuer;
        fromIssuer.assignObject(cert.get(), 1, 0, 0, issuer.get());
        expectIssuerFields(expectedIssuer(*issuer->getSubject()), fromIssuer);
        expectIssuerFields(fromOwn, fromIssuer);

        X509_NAME_free(holder);
        X509_NAME_free(name);
    }
}

// The seven personal fields come from the subject directory attributes; a certificate without the
// extension leaves them empty, with their bits clear.
TEST(DbRecordFill, DirectoryAttributesOnlyFromTheirExtension)
{
    // DRFO code "1234567890", two EDRPOU values, the UNZR as a UTF8String and one attribute the
    // record does not keep.
    const unsigned char attributes[] = {
        0x30, 0x6D, 0x30, 0x1C, 0x06, 0x0C, 0x2A, 0x86, 0x24, 0x02, 0x01, 0x01, 0x01, 0x0B, 0x01, 0x04,
        0x01, 0x01, 0x31, 0x0C, 0x13, 0x0A, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30,
        0x30, 0x24, 0x06, 0x0C, 0x2A, 0x86, 0x24, 0x02, 0x01, 0x01, 0x01, 0x0B, 0x01, 0x04, 0x02, 0x01,
        0x31, 0x14, 0x13, 0x08, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x13, 0x08, 0x38, 0x37,
        0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x30, 0x1A, 0x06, 0x0C, 0x2A, 0x86, 0x24, 0x02, 0x01, 0x01,
        0x01, 0x0B, 0x01, 0x04, 0x0B, 0x01, 0x31, 0x0A, 0x0C, 0x08, 0xD0, 0x86, 0xD0, 0xB2, 0xD0, 0xB0,
        0xD0, 0xBD, 0x30, 0x0B, 0x06, 0x03, 0x55, 0x04, 0x2D, 0x31, 0x04, 0x04, 0x02, 0xAB, 0xCD};
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(value, attributes, sizeof attributes);
    X509_EXTENSION* ext = X509_EXTENSION_create_by_NID(nullptr, NID_subject_directory_attributes, 0, value);
    ASN1_OCTET_STRING_free(value);
    ASSERT_NE(nullptr, ext);
    X509_NAME* holder = holderName();
    const std::unique_ptr<TKvo509> with = makeCertificate(holder, holder, {ext});
    const std::unique_ptr<TKvo509> without = makeCertificate(holder, holder);
    X509_EXTENSION_free(ext);
    X509_NAME_free(holder);

    TKvoDBDescriptor d;
    d.assignObject(with.get(), 1, 0, 0, nullptr);
    EXPECT_EQ("1234567890", str(d.getStrValue(kvoFieldBit(kvoFldDRFOUCode))));
    // Two values: the record keeps what the attribute reader gives.
    EXPECT_EQ(str(getSubjectDirAttributeStr(with.get(), "Код ЕДРПОУ")),
              str(d.getStrValue(kvoFieldBit(kvoFldEDRPOUCode))));
    EXPECT_EQ("\xB2\xE2\xE0\xED", str(d.getStrValue(kvoFieldBit(kvoFldUnzr))));
    EXPECT_NE(0u, d.UsedFields & kvoFieldBit(kvoFldDRFOUCode));

    d.assignObject(without.get(), 1, 0, 0, nullptr);
    for (const int field : {kvoFldExternalUserID, kvoFldDRFOUCode, kvoFldEDRPOUCode, kvoFldPSPNumber,
                            kvoFldTelephoneNumber, kvoFldUnzr, kvoFldCardID}) {
        SCOPED_TRACE(field);
        EXPECT_EQ("", str(d.getStrValue(kvoFieldBit(field))));
        EXPECT_EQ(0u, d.UsedFields & kvoFieldBit(field));
    }
}

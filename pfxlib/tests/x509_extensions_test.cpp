// The extension factory and every extension class behind it: what each accepts and writes back,
// and the exact refusal texts for malformed values.
#include "pfx_test_util.h"

#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/x509/CTvX509CRLEntry.h>
#include <pfxlib/x509/CTvX509CertificatePolicies.h>
#include <pfxlib/x509/CTvX509DistributionPoint.h>
#include <pfxlib/x509/CTvX509KeyExtensions.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tev::asn1;
// Content and result are both hex text, so a whole extension can be put together by nesting calls
// and joining strings.
std::string tlv(unsigned tag, const std::string& content)
{
    return pfxtest::derTlv(tag, content);
}

const std::string kBasic = "551D13", kKeyUsage = "551D0F", kPeriod = "551D10", kSan = "551D11",
                  kIan = "551D12", kEku = "551D25", kReason = "551D15", kInvalidity = "551D18",
                  kCrlDp = "551D1F", kFreshest = "551D2E", kPolicies = "551D20", kAki = "551D23",
                  kSki = "551D0E", kQc = "2B06010505070103";

// DER allows only FF as the content of a true BOOLEAN. The same bytes serve as the critical flag
// and as cA in basic constraints.
const std::string kTrue = "0101FF", kNull = "0500";
const std::string kGenTime2015 = tlv(0x18, "32303135303633303132303030305A"); // 20150630120000Z
// 86 is the context tag [6] in its primitive form: the tag replaces that of the string and does
// not wrap it.
const std::string kUri = tlv(0x86, "687474703A2F2F782F");                     // http://x/

// Expects encoded content octets, not dotted text: oid("2A03") gives 06022A03.
std::string oid(const std::string& content)
{
    return tlv(0x06, content);
}

std::string seq(const std::string& content)
{
    return tlv(0x30, content);
}

// An Extension SEQUENCE with the value's DER inside the OCTET STRING.
std::string ext(const std::string& id, bool critical, const std::string& value)
{
    // The flag is written only when true, since DER leaves out a default value; the row with
    // critical FALSE therefore builds its SEQUENCE by hand. An empty value still gets its OCTET
    // STRING: ext(kSki, false, "") is 30070603551D0E0400.
    return seq(oid(id) + (critical ? kTrue : "") + tlv(0x04, value));
}

// The factory's answer: "ok" when the extension writes back the input, the written hex when it
// differs, else the refusal.
std::string run(const std::string& hex)
{
    // Parsed outside the guarded call, so the outer DER must be well formed or the exception
    // leaves run(). The cut values used further down meet this, because they lie inside an OCTET
    // STRING whose own length is right.
    const auto input = pfxtest::parseHex(hex);
    std::string answer;
    // Covers both the reading and the writing, so a refusal at either step becomes the answer.
    const std::string thrown = pfxtest::thrown<CASN1Exception>([&] {
        const TvX509ExtensionPtr e = X509ExtensionFactory(input.get());
        const std::string out = pfxtest::derHex(*e);
        // The input goes through derHex as well, so both sides have the same hex form and only a
        // real difference in the bytes shows.
        answer = out == pfxtest::derHex(*input) ? "ok" : "wrote " + out;
    });
    return thrown == "<none>" ? answer : thrown;
}

// The expected answer takes one of the three forms that run() returns: "ok", "wrote " with the
// hex, or the full refusal text.
struct Row
{
    const char* name;
    std::string input;
    std::string expected;
};

// Each row goes through run(), so "ok" means that the extension was both accepted and written back
// byte for byte. That matters because the issuer's signature covers these bytes. One row expects
// other output: a NULL after the path length in basic constraints is dropped. Refusals may come
// from the factory, from the extension's class or from the reader of an inner element, and the
// prefix of the text tells which.
TEST(X509ExtensionFactory, AcceptsAndRefusesWithExactTexts)
{
    // Tags A0 to A3 wrap a complete element, while 80 to 83 replace its tag. So "80" +
    // kGenTime2015.substr(2) cuts off the leading 18 and keeps the length and digits, which makes
    // an implicit notBefore. Among the malformed values, 0201FF is INTEGER -1, and 8100 has no
    // content and reaches the reasons reader as a NULL. A distribution point nests four levels:
    // the list, the point, A0 for its name field and A0 again for the full name inside it.
    const Row rows[] = {
        // The Extension SEQUENCE itself.
        {"not a sequence", "020101",
         "E:X509ExtensionFactory: неподдерживаемый объект в фабрике: CTvDERInteger"},
        {"identifier only", seq(oid(kKeyUsage)), "E:X509ExtensionFactory: недопустимый размер SEQUENCE"},
        {"critical and no value", seq(oid(kKeyUsage) + kTrue),
         "E:X509ExtensionFactory: недопустимый размер SEQUENCE"},
        {"critical FALSE", seq(oid(kKeyUsage) + "010100" + tlv(4, "03020780")),
         "E:X509ExtensionFactory: недопустимое значение поля 'critical' - должно иметь значение 'true' или "
         "не "
         "указываться."},
        {"elements after the value", seq(oid(kKeyUsage) + tlv(4, "03020780") + kNull),
         "E:X509ExtensionFactory: лишние объекты в SEQUENCE"},
        {"value not an octet string", seq(oid(kKeyUsage) + "020101"),
         "E:DEROctetString: неподдерживаемый объект в фабрике: CTvDERInteger"},
        {"value not the expected sequence", ext(kAki, false, "020101"),
         "E:DERSequence: недопустимый объект, инкапсулированный в OCTET_STRING: CTvDERInteger"},

        // Key usage.
        {"key usage critical", ext(kKeyUsage, true, "03020186"), "ok"},
        {"key usage not a bit string", ext(kKeyUsage, false, "020101"),
         "E:X509ExtensionFactory: недопустимый формат KeyUsage"},

        // Basic constraints.
        {"CA with path length 0", ext(kBasic, true, seq(kTrue + "020100")), "ok"},
        {"empty: not a CA", ext(kBasic, true, seq("")), "ok"},
        // Kept as read: end-entity certificates carry it non-critical and their signed bytes must stay.
        {"not critical", ext(kBasic, false, seq("")), "ok"},
        {"path length without cA", ext(kBasic, true, seq("020103")),
         "E:BasicConstraints: указание pathLenConstraint возможно только при cA=true"},
        {"negative path length", ext(kBasic, true, seq(kTrue + "0201FF")),
         "E:BasicConstraints: отрицательное значение pathLenConstraint: -1"},
        {"path length not an integer", ext(kBasic, true, seq(kTrue + kNull)),
         "E:BasicConstraints: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"value not a sequence", ext(kBasic, true, "020101"),
         "E:CTvBasicConstraints: неподдерживаемый объект в фабрике: CTvDERInteger"},
        {"octet string inside the value", ext(kBasic, true, tlv(4, seq(""))),
         "E:CTvBasicConstraints: неподдерживаемый объект в фабрике: CTvDEROctetString"},
        {"elements after the path length are dropped", ext(kBasic, true, seq(kTrue + "020102" + kNull)),
         "wrote " + ext(kBasic, true, seq(kTrue + "020102"))},

        // Private-key usage period.
        {"explicit notAfter only", ext(kPeriod, false, seq(tlv(0xA1, kGenTime2015))), "ok"},
        {"implicit notBefore", ext(kPeriod, false, seq("80" + kGenTime2015.substr(2))), "ok"},
        {"empty period", ext(kPeriod, false, seq("")), "ok"},
        {"same tag twice", ext(kPeriod, false, seq(tlv(0xA0, kGenTime2015) + tlv(0xA0, kGenTime2015))),
         "E:PrivateKeyUsagePeriod: несколько объектов с одинаковым тегом"},
        {"three times",
         ext(kPeriod, false,
             seq(tlv(0xA0, kGenTime2015) + tlv(0xA1, kGenTime2015) + tlv(0xA0, kGenTime2015))),
         "E:PrivateKeyUsagePeriod: слишком много объектов в SEQUENCE"},
        {"untagged time", ext(kPeriod, false, seq(kGenTime2015)),
         "E:PrivateKeyUsagePeriod: недопустимый объект в SEQUENCE"},
        {"tag 2", ext(kPeriod, false, seq(tlv(0xA2, kGenTime2015))),
         "E:PrivateKeyUsagePeriod: неизвестный номер тега объекта в SEQUENCE"},
        {"explicit tag around an integer", ext(kPeriod, false, seq(tlv(0xA0, "020101"))),
         "E:DERGeneralizedTime: недопустимый объект в фабрике:tev::asn1::CTvDERInteger"},

        // Extended key usage.
        {"two purposes", ext(kEku, false, seq(oid("2B06010505070301") + oid("2B06010505070302"))), "ok"},
        {"empty purposes", ext(kEku, false, seq("")), "ok"},
        {"purpose not an OID", ext(kEku, false, seq("020101")),
         "E:KeyPurposeId: недопустимый объект в фабрике:tev::asn1::CTvDERInteger"},
        {"purposes not a sequence", ext(kEku, false, "020101"),
         "E:ExtendedKeyUsage: неподдерживаемый объект в фабрике: CTvDERInteger"},

        // Alternative names.
        {"subject alt name", ext(kSan, false, seq(kUri + tlv(0x82, "6578616D706C65"))), "ok"},
        {"empty subject alt name", ext(kSan, false, seq("")),
         "E:X509SubjectAltName: недопустимо пустое SubjectAltName"},
        {"empty issuer alt name", ext(kIan, false, seq("")), "ok"},

        // Key identifiers.
        {"subject key id", ext(kSki, false, tlv(4, "0102")), "ok"},
        // The key identifiers ought not to be critical, but a certificate that marks them so keeps
        // the flag: dropping it changed the bytes the issuer signed.
        {"critical subject key id", ext(kSki, true, tlv(4, "0102")), "ok"},
        {"critical authority key id", ext(kAki, true, seq(tlv(0x80, "0102"))), "ok"},
        {"critical bare authority key id", ext(kAki, true, tlv(4, "0102")), "ok"},
        {"subject key id not an octet string", ext(kSki, false, "020101"),
         "E:X509SubjectKeyIdentifier: недопустимый формат - DEROctetString должна содержать "
         "инкапсулированную "
         "DEROctetString"},
        {"empty subject key id value", ext(kSki, false, ""),
         "E:X509SubjectKeyIdentifier: недопустимый формат - DEROctetString должна содержать "
         "инкапсулированный "
         "объект"},
        // Some writers put the key identifier alone in place of the SEQUENCE; it is written back so.
        {"authority key id as a bare key identifier", ext(kAki, false, tlv(4, "0102030405060708")), "ok"},
        {"authority key id untagged", ext(kAki, false, seq("020101")),
         "E:X509AuthorityKeyIdentifier: ожидается tagged object, но обнаружен:: CTvDERInteger"},
        {"authority key id tag 3", ext(kAki, false, seq(tlv(0x83, "01"))),
         "E:X509AuthorityKeyIdentifier: недопустимый номер тэга: 3"},

        // CRL entry extensions.
        {"reason code", ext(kReason, false, "0A0101"), "ok"},
        {"reason code critical", ext(kReason, true, "0A0101"),
         "E:Расширение id-ce-cRLReasonCode не должно быть помечено как критическое."},
        {"reason code not enumerated", ext(kReason, false, "020101"),
         "E:CrlReasonCode: недопустимый формат - DEROctetString должна содержать инкапсулированный объект "
         "типа "
         "DEREnumerated."},
        {"reason code empty", ext(kReason, false, ""),
         "E:CrlReasonCode: недопустимый формат - DEROctetString должна содержать инкапсулированный объект."},
        {"invalidity date", ext(kInvalidity, false, kGenTime2015), "ok"},
        {"invalidity date as UTCTime", ext(kInvalidity, false, tlv(0x17, "3135303633303132303030305A")),
         "E:X509CrlInvalidityDate: недопустимый формат - DEROctetString должна содержать инкапсулированный "
         "объект "
         "типа DERGeneralizedTime."},
        {"invalidity date empty", ext(kInvalidity, false, ""),
         "E:X509CrlInvalidityDate: недопустимый формат - DEROctetString должна содержать инкапсулированный "
         "объект."},

        // Certificate policies.
        {"one policy without qualifiers", ext(kPolicies, false, seq(seq(oid("2A03")))), "ok"},
        {"no policies", ext(kPolicies, false, seq("")),
         "E:X509CertificatePolicies: пустое множество политик не допустимо."},
        {"policy of three elements", ext(kPolicies, false, seq(seq(oid("2A03") + seq("") + kNull))),
         "E:X509PolicyInformation: недопустимый размер SEQUENCE: 3"},
        {"empty qualifiers", ext(kPolicies, false, seq(seq(oid("2A03") + seq("")))),
         "E:X509PolicyInformation: не допускается пустое множество 'policyQualifiers'"},
        {"qualifiers not a sequence", ext(kPolicies, false, seq(seq(oid("2A03") + kNull))),
         "E:X509PolicyInformation: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"qualifier without its value",
         ext(kPolicies, false, seq(seq(oid("2A03") + seq(seq(oid("2B06010505070201")))))),
         "E:PolicyQualifierInfo: Недопустимый размер SEQUENCE"},

        // QC statements.
        {"empty statements", ext(kQc, false, seq("")), "ok"},
        {"statement id as octets", ext(kQc, false, seq(seq(tlv(4, "04008E460101")))),
         "E:QCStatement: ожидается OBJECT IDENTIFIER, но обнаружен: CTvDEROctetString"},
        {"statement of three elements", ext(kQc, false, seq(seq(oid("04008E460101") + kNull + kNull))),
         "E:QCStatement: недопустимый размер SEQUENCE: 3"},

        // Distribution points.
        {"full name with one URI", ext(kCrlDp, false, seq(seq(tlv(0xA0, tlv(0xA0, kUri))))), "ok"},
        {"name and CRL issuer", ext(kCrlDp, false, seq(seq(tlv(0xA0, tlv(0xA0, kUri)) + tlv(0xA2, kUri)))),
         "ok"},
        {"explicit reasons", ext(kCrlDp, false, seq(seq(tlv(0xA1, "03020560")))), "ok"},
        {"implicit reasons", ext(kCrlDp, false, seq(seq("81020560"))), "ok"},
        {"freshest CRL keeps its identifier", ext(kFreshest, false, seq(seq(tlv(0xA0, tlv(0xA0, kUri))))),
         "ok"},
        {"critical points", ext(kCrlDp, true, seq("")),
         "E:CRLDistributionPoints: расширение не должно быть критичным."},
        {"no points", ext(kCrlDp, false, seq("")),
         "E:CRLDistributionPointsExtension: в расщирении должна быть указана хотя бы одна точка доступа к "
         "CRL."},
        {"point with tag 3", ext(kCrlDp, false, seq(seq(tlv(0xA3, kUri)))),
         "E:DistributionPoint: объект с недопустимым тэгом 3"},
        {"point element untagged", ext(kCrlDp, false, seq(seq("020101"))),
         "E:DistributionPoint: объект не имеет тэг: tev::asn1::CTvDERInteger"},
        {"point name under tag 2", ext(kCrlDp, false, seq(seq(tlv(0xA0, tlv(0xA2, kUri))))),
         "E:DistributionPointName: недопустимый тэг (2)"},
        {"point name untagged", ext(kCrlDp, false, seq(seq(tlv(0xA0, seq(""))))),
         "E:X509DistributionPointName: неподдерживаемый объект в фабрике: CTvDERSequence"},
        {"implicit reasons without content", ext(kCrlDp, false, seq(seq("8100"))),
         "E:ReasonFlag: неподдерживаемый объект в фабрике: CTvDERNull"},
        {"explicit reasons not a bit string", ext(kCrlDp, false, seq(seq(tlv(0xA1, "020101")))),
         "E:ReasonFlag: неподдерживаемый объект в фабрике: CTvDERInteger"},
        {"empty point", ext(kCrlDp, false, seq(seq(""))), "E:Недопустимая структура DistributionPointName."},

        // Everything else.
        {"unknown identifier keeps its bytes", ext("2A0304", true, "DEADBEEF"), "ok"},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message. The check below doesn't stop the test, so one bad
        // row doesn't hide those after it.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.input), row.expected);
    }
}

// A value that is empty or ends inside its DER (a tag without its length, an element cut inside
// its SEQUENCE) is refused with a text that names the extension, not a bare end of the data; the
// classes with a text of their own for an empty value keep it. An extension outside the table keeps
// such a value as read.
TEST(X509ExtensionFactory, EmptyOrCutValuesNameTheExtension)
{
    // A new extension class whose value is parsed needs a row here, or a cut value could go back
    // to failing without the extension's name.
    const struct
    {
        const char* name; // as the refusal begins
        std::string id;
        // Must be a flag the class accepts: a critical reason code or a critical list of CRL
        // distribution points is refused earlier with a different text.
        bool critical;
        // Leaves out only the "" case for the row; the three cut values are still tried.
        bool emptyHasItsOwnText;
    } rows[] = {
        {"X509AuthorityKeyIdentifier", kAki, false, false},
        {"X509SubjectKeyIdentifier", kSki, false, true},
        {"KeyUsage", kKeyUsage, true, true},
        {"PrivateKeyUsagePeriod", kPeriod, false, false},
        {"X509CertificatePolicies", kPolicies, false, false},
        {"X509SubjectAltName", kSan, false, false},
        {"X509IssuerAltName", kIan, false, false},
        {"X509SubjectDirectoryAttributes", "551D09", false, false},
        {"ExtendedKeyUsage", kEku, false, false},
        {"QCStatements", kQc, false, false},
        {"BasicConstraints", kBasic, true, false},
        {"CRLDistributionPointsExtension", kCrlDp, false, false},
        {"CRLDistributionPointsExtension", kFreshest, false, false},
        {"CrlReasonCode", kReason, false, true},
        {"X509CrlInvalidityDate", kInvalidity, false, true},
    };
    for (const auto& row : rows) {
        // Each value breaks in its own way. "" gives an OCTET STRING without content, and 30 is a
        // tag with no length. 300100 is a SEQUENCE of one octet, which is again a tag with no
        // length, and 0300 is a BIT STRING without its count of unused bits. The loop variable is
        // a std::string made from each literal, which is what allows empty() and the joining
        // below.
        for (const std::string value : {"", "30", "300100", "0300"}) {
            if (value.empty() && row.emptyHasItsOwnText) {
                continue;
            }
            // The identifier is part of the trace because CRLDistributionPointsExtension stands in
            // two rows, for kCrlDp and kFreshest.
            SCOPED_TRACE(std::string(row.name) + " " + row.id + " value " + value);
            // The ending is the same for all rows, so only the name in front tells which extension
            // was at fault.
            EXPECT_EQ(
                run(ext(row.id, row.critical, value)),
                "E:" + std::string(row.name) +
                    ": недопустимый формат - DEROctetString должна содержать инкапсулированный объект.");
        }
    }
    // These octets are not a whole DER element, yet they come back unchanged. Reading an extension
    // outside the table must therefore not depend on parsing its value.
    for (const std::string value : {"", "30", "300100"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(run(ext("551D14", false, value)), "ok") << "a CRL number is kept as read";
    }
}

// Equality: what each class compares and what it leaves out.
TEST(X509ExtensionFactory, EqualityRules)
{
    // The parsed input is released when the lambda returns, so the extension has to stay usable
    // without it.
    const auto make = [](const std::string& hex) {
        const auto input = pfxtest::parseHex(hex);
        return X509ExtensionFactory(input.get());
    };
    // Two different purposes, used below in both orders and once as a repeated pair.
    const std::string p1 = oid("2B06010505070301"), p2 = oid("2B06010505070302");
    // Purposes compare as sets, whatever the critical flags.
    EXPECT_TRUE(make(ext(kEku, false, seq(p1 + p2)))->equals(make(ext(kEku, true, seq(p2 + p1))).get()));
    // Both lists have two entries, and each entry of the second is found in the first. Comparing
    // sizes and then looking up one side only would call them equal, so the repeated purpose has
    // to be noticed.
    EXPECT_FALSE(make(ext(kEku, false, seq(p1 + p2)))->equals(make(ext(kEku, false, seq(p1 + p1))).get()));
    // Key usage compares its critical flag; basic constraints does not.
    EXPECT_FALSE(
        make(ext(kKeyUsage, false, "03020186"))->equals(make(ext(kKeyUsage, true, "03020186")).get()));
    // Two certificates that differ only in how they mark this extension therefore compare equal
    // here, although their bytes differ.
    EXPECT_TRUE(make(ext(kBasic, true, seq("")))->equals(make(ext(kBasic, false, seq(""))).get()));
    // Both are CAs, with path lengths 1 and 2, so the path length alone makes them unequal.
    EXPECT_FALSE(make(ext(kBasic, true, seq(kTrue + "020101")))
                     ->equals(make(ext(kBasic, true, seq(kTrue + "020102"))).get()));
    // QC statements and distribution points compare by identity only.
    const auto qc = make(ext(kQc, false, seq("")));
    EXPECT_TRUE(qc->equals(qc.get()));
    // The same bytes read twice give unequal objects. Code that looks for one of these extensions
    // among others has to compare the written DER instead.
    EXPECT_FALSE(qc->equals(make(ext(kQc, false, seq(""))).get()));
    // clone() returns a raw pointer that the caller owns, and the shared pointer frees it after
    // the check. Even a direct copy is not equal to its source.
    EXPECT_FALSE(qc->equals(std::shared_ptr<CASN1Object>(qc->clone()).get()));
    // Reason codes compare the reason only.
    EXPECT_TRUE(CTvX509CrlReasonCode(1).equals(make(ext(kReason, false, "0A0101")).get()));
    // Another class is never equal.
    EXPECT_FALSE(make(ext(kSan, false, seq(kUri)))->equals(make(ext(kIan, false, seq(kUri))).get()));

    // The factory returns the general extension type, so a cast is needed to reach indexOf. The
    // cast gives null if the factory picked another class, and the assertion then stops the test
    // before the pointer is used.
    const auto eku = std::dynamic_pointer_cast<CTvExtendedKeyUsage>(make(ext(kEku, false, seq(p1 + p2))));
    ASSERT_TRUE(eku);
    // Positions count from 0 in the order read, so the second purpose is at 1; one that is not in
    // the list gives -1.
    EXPECT_EQ(eku->indexOf(CTvDERObjectIdentifier("1.3.6.1.5.5.7.3.2")), 1);
    EXPECT_EQ(eku->indexOf(CTvDERObjectIdentifier("1.3.6.1.5.5.7.3.4")), -1);
}

// Reads values through the members of each class, where the table above looks only at bytes. Each
// object is cast from the factory's general type and asserted first, and it is used after its
// parsed input is gone.
TEST(X509ExtensionFactory, ValuesTakenOut)
{
    const auto invalidity = std::dynamic_pointer_cast<CTvX509CrlInvalidityDate>(
        X509ExtensionFactory(pfxtest::parseHex(ext(kInvalidity, false, kGenTime2015)).get()));
    ASSERT_TRUE(invalidity);
    // Seconds since 1970 in UTC: 16616 days of 86400 seconds reach 30 June 2015, and 43200 more
    // reach noon, which gives 1435665600.
    EXPECT_EQ(invalidity->time(), 1435665600);
    // Goes the other way, from the number to the OCTET STRING that wraps the time. It has to be
    // written as GeneralizedTime even for a year that UTCTime could hold, because the reader
    // refuses UTCTime here.
    EXPECT_EQ(pfxtest::derHex(*CTvX509CrlInvalidityDate(1435665600).getExtnValue()),
              pfxtest::derHex(CTvDEROctetString(pfxtest::hexBytes(kGenTime2015.c_str()))));

    // A reason outside the standard list stays as it is.
    const auto reason = std::dynamic_pointer_cast<CTvX509CrlReasonCode>(
        X509ExtensionFactory(pfxtest::parseHex(ext(kReason, false, "0A010B")).get()));
    ASSERT_TRUE(reason);
    // 0A010B is ENUMERATED with content 0B, which is 11. The reader does not limit the range, so
    // code that switches on the reason needs a branch for unknown values.
    EXPECT_EQ(reason->reason(), 11);

    const auto period = std::dynamic_pointer_cast<CTvPrivateKeyUsagePeriod>(
        X509ExtensionFactory(pfxtest::parseHex(ext(kPeriod, false, seq(tlv(0xA1, kGenTime2015)))).get()));
    ASSERT_TRUE(period);
    // Either end of the period may be missing and then reads as null, so each must be tested on
    // its own before use.
    EXPECT_FALSE(period->notBefore());
    ASSERT_TRUE(period->notAfter());
    // A1 wraps a complete GeneralizedTime, so this end is explicit. The object has to remember the
    // form, because the table expects both explicit and implicit times to be written back as they
    // were read.
    EXPECT_FALSE(period->isImplicit(1));

    // A made basic constraints object is critical and writes TRUE and its path length.
    const CTvBasicConstraints made(true, std::make_shared<CTvDERInteger>(std::int64_t{2}));
    // Writing the object gives the whole Extension SEQUENCE, not just its value. The first 0101FF
    // is the critical flag and the second, inside the OCTET STRING, is cA:
    // 30120603551D130101FF040830060101FF020102.
    EXPECT_EQ(pfxtest::derHex(made), ext(kBasic, true, seq(kTrue + "020102")));
}

} // namespace

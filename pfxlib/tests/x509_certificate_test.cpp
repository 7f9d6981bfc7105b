// Certificates and CRLs: fixtures made by openssl read and write back byte for byte; the computed
// version, the optional parts and the refusal texts of malformed structures.
#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvPKCS12SafeContents.h>
#include <pfxlib/x509/CTvPublicKeyGeneric.h>
#include <pfxlib/x509/CTvX509CRLEntry.h>
#include <pfxlib/x509/CTvX509Certificate.h>
#include <pfxlib/x509/CTvX509Crl.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace {

using namespace tev::asn1;

std::unique_ptr<CASN1Object> readFixture(const char* name)
{
    return pfxtest::readMemory(pfxtest::readFixture(name));
}

const CTvDERSequence& tbsOf(const CASN1Object& signedObject)
{
    return dynamic_cast<const CTvDERSequence&>(
        *dynamic_cast<const CTvDERSequence&>(signedObject).elementAt(0));
}

// A SEQUENCE of clones of the given elements of another one, then the extra objects (taken over).
std::unique_ptr<CTvDERSequence> pick(const CTvDERSequence& from, std::initializer_list<std::uint32_t> indexes,
                                     std::initializer_list<CASN1Object*> extra = {})
{
    auto seq = std::make_unique<CTvDERSequence>();
    for (const std::uint32_t i : indexes) {
        seq->add(from.elementAt(i)->clone());
    }
    for (CASN1Object* e : extra) {
        seq->add(e);
    }
    return seq;
}

// The DER of every element of the sequence, concatenated.
std::string contentHex(const CTvDERSequence& seq)
{
    std::string hex;
    for (std::uint32_t i = 0; i < seq.count(); ++i) {
        hex += pfxtest::derHex(*seq.elementAt(i));
    }
    return hex;
}

TEST(X509Certificate, FixturesWriteBackExactly)
{
    for (const char* name : {"certificate.der", "x509_ca_full_extensions.der",
                             "x509_ee_noncritical_basic_constraints.der", "pfx_bare_aki_cert.der"}) {
        SCOPED_TRACE(name);
        const auto raw = readFixture(name);
        const TvX509CertificatePtr cert = decodeCertificate(raw.get());
        EXPECT_EQ(pfxtest::derHex(*cert), pfxtest::derHex(*raw));
        EXPECT_EQ(cert->tbsCertificate().version(), 2);
        // An elliptic-curve key of another standard stays a generic key with its bits as read.
        EXPECT_NE(
            dynamic_cast<const CTvPublicKeyGeneric*>(cert->tbsCertificate().subjectPublicKeyInfo().get()),
            nullptr);
        EXPECT_EQ(pfxtest::derHex(*cert->tbsCertificate().subjectPublicKeyInfo()),
                  pfxtest::derHex(*tbsOf(*raw).elementAt(6)));
        // The same certificate from its bytes.
        const tev::CTvByteArray bytes = pfxtest::readFixture(name);
        EXPECT_EQ(pfxtest::derHex(*decodeCertificate(&bytes)), pfxtest::derHex(*raw));
    }

    // Extension lists compare by identity, so two readings are not equal; a clone shares the list.
    const auto raw = readFixture("x509_ca_full_extensions.der");
    const TvX509CertificatePtr a = decodeCertificate(raw.get());
    EXPECT_FALSE(a->equals(decodeCertificate(raw.get()).get()));
    EXPECT_TRUE(a->equals(decodeCertificate(a.get()).get()));

    const auto issuerSerial = CTvX509IssuerSerial::getInstance(a.get());
    EXPECT_EQ(pfxtest::derHex(issuerSerial),
              pfxtest::derHex(
                  CTvX509IssuerSerial(a->tbsCertificate().serialNumber(),
                                      std::make_shared<CTvGeneralNames>(
                                          std::make_shared<CTvGeneralName>(a->tbsCertificate().issuer())))));
}

// A TBSCertificate read writes back the DER it was read from, whatever its fields would give, so
// the issuer's signature still covers it: v3 without extensions stays v3 (it was written as v1), an
// empty extension list stays (it was left out), version 2 beside a unique identifier stays 2. One
// built here writes the version its content calls for: 0 without extensions (an empty list is not
// written), 1 with a unique identifier, 2 with extensions.
TEST(X509Certificate, ReadPartsWriteAsReadBuiltOnesComputeTheirVersion)
{
    const auto raw = readFixture("x509_ca_full_extensions.der");
    const CTvDERSequence& tbs = tbsOf(*raw);
    const auto uniqueId = [] {
        return new CTvDERTaggedObject(false, 1, new CTvDEROctetString(pfxtest::hexBytes("00AB")));
    };
    const struct
    {
        const char* name;
        std::shared_ptr<CTvDERSequence> input;
    } asRead[] = {
        {"v3 without extensions", pick(tbs, {0, 1, 2, 3, 4, 5, 6})},
        {"v3 with an empty extension list",
         pick(tbs, {0, 1, 2, 3, 4, 5, 6}, {new CTvDERTaggedObject(true, 3, new CTvDERSequence())})},
        {"v3 with a unique identifier", pick(tbs, {0, 1, 2, 3, 4, 5, 6}, {uniqueId()})},
    };
    for (const auto& row : asRead) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<CTvTBSCertificate> t;
        decodeTBSCertificate(row.input.get(), t);
        EXPECT_EQ(t->version(), 2);
        EXPECT_EQ(pfxtest::derHex(*t), pfxtest::derHex(*row.input));
        // A copy writes what was read too.
        EXPECT_EQ(pfxtest::derHex(CTvTBSCertificate(*t)), pfxtest::derHex(*row.input));
    }

    std::unique_ptr<CTvTBSCertificate> read;
    decodeTBSCertificate(&tbs, read);
    const auto uid = std::make_shared<CTvDERBitString>(0, pfxtest::hexBytes("AB"));
    const auto build = [&](std::shared_ptr<CTvDERBitString> issuerUniqueID, TvX509ExtensionsPtr extensions) {
        return pfxtest::derHex(CTvTBSCertificate(
            2, read->serialNumber(), read->signature(), read->issuer(), read->validity(), read->subject(),
            read->subjectPublicKeyInfo(), std::move(issuerUniqueID), nullptr, std::move(extensions)));
    };
    const std::string body = contentHex(*pick(tbs, {1, 2, 3, 4, 5, 6}));
    const std::string extensions = pfxtest::derTlv(0xA3, pfxtest::derHex(*read->extensions()));
    const struct
    {
        const char* name;
        std::string written;
        std::string expected;
    } built[] = {
        {"no extensions", build(nullptr, nullptr), pfxtest::derTlv(0xA0, "020100") + body},
        {"an empty extension list", build(nullptr, std::make_shared<CTvX509Extensions>()),
         pfxtest::derTlv(0xA0, "020100") + body},
        {"a unique identifier", build(uid, nullptr), pfxtest::derTlv(0xA0, "020101") + body + "810200AB"},
        {"extensions", build(nullptr, read->extensions()),
         pfxtest::derTlv(0xA0, "020102") + body + extensions},
    };
    for (const auto& row : built) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.written, pfxtest::derTlv(0x30, row.expected));
    }

    // A fourth element of the certificate is ignored and not written back.
    {
        const auto four = pick(dynamic_cast<const CTvDERSequence&>(*raw), {0, 1, 2}, {new CTvDERNull()});
        EXPECT_EQ(pfxtest::derHex(*decodeCertificate(four.get())), pfxtest::derHex(*raw));
    }
}

TEST(X509Certificate, Refusals)
{
    const auto raw = readFixture("x509_ca_full_extensions.der");
    const CTvDERSequence& tbs = tbsOf(*raw);
    struct Row
    {
        const char* name;
        std::function<void()> call;
        std::string expected;
    };
    const auto tbsOfPicked = [&tbs](std::initializer_list<std::uint32_t> idx,
                                    std::initializer_list<CASN1Object*> extra) {
        std::shared_ptr<CTvDERSequence> seq = pick(tbs, idx, extra);
        return [seq] {
            std::unique_ptr<CTvTBSCertificate> t;
            decodeTBSCertificate(seq.get(), t);
        };
    };
    const Row rows[] = {
        {"v1 without the version element", tbsOfPicked({1, 2, 3, 4, 5, 6}, {}),
         "E:TBSCertificate: в SEQUENCE должно быть не менее 7 элементов."},
        {"two extra elements", tbsOfPicked({0, 1, 2, 3, 4, 5, 6, 7}, {new CTvDERNull(), new CTvDERNull()}),
         "E:TBSCertificate: лишние объекты(2) в структуре сертификата."},
        {"not a sequence", [] { decodeCertificate(pfxtest::parseHex("0500").get()); },
         "E:CTvX509Certificate: неподдерживаемый объект в фабрике: CTvDERNull"},
        // Fewer than three elements ran past the end of the SEQUENCE with an exception of the
        // run time, which no reader of a file's bags answers.
        {"certificate of two elements",
         [&raw] {
             decodeCertificate(pick(dynamic_cast<const CTvDERSequence&>(*raw), {0, 1}).get());
         },
         "E:CTvX509Certificate: в SEQUENCE должно быть не менее 3 элементов, обнаружено 2."},
        {"empty certificate", [] { decodeCertificate(pfxtest::parseHex("3000").get()); },
         "E:CTvX509Certificate: в SEQUENCE должно быть не менее 3 элементов, обнаружено 0."},
        {"key not a bit string",
         tbsOfPicked({0, 1, 2, 3, 4, 5}, {pfxtest::parseHex(pfxtest::derTlv(0x30, "300506032B6570"
                                                                                  "0500"))
                                              .release()}),
         "E:TvSubjectPublicKeyInfo: ожидается DERBitString, обнаружен : CTvDERNull"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>(row.call), row.expected);
    }
    // The version tag must be [0].
    const auto wrongTag =
        pick(tbs, {}, {new CTvDERTaggedObject(true, 1, new CTvDERInteger(std::int64_t{2}))});
    for (std::uint32_t i = 1; i < 8; ++i) {
        wrongTag->add(tbs.elementAt(i)->clone());
    }
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] {
                  std::unique_ptr<CTvTBSCertificate> t;
                  decodeTBSCertificate(wrongTag.get(), t);
              }),
              "E:TBSCertificate: неверный номер тэга версии.");
}

TEST(X509Crl, FixtureWritesBackExactlyAndKeepsItsEntries)
{
    const auto raw = readFixture("x509_crl_revoked_entries.der");
    const TvX509CrlPtr crl = decodeCrl(raw.get());
    EXPECT_EQ(pfxtest::derHex(*crl), pfxtest::derHex(*raw));
    EXPECT_EQ(crl->tbsCertList().revokedCertificates()->entries().size(), 3u);
    ASSERT_TRUE(crl->tbsCertList().nextUpdate());
    ASSERT_TRUE(crl->tbsCertList().crlExtensions());
    EXPECT_EQ(crl->tbsCertList().crlExtensions()->count(), 3u);
}

// A list built here writes the version its content calls for, whatever version it was given: 1
// when the CRL or an entry has extensions, else 0, always written; an empty revoked list given is
// written as an empty SEQUENCE, none given is not written.
TEST(X509Crl, BuiltListsWriteTheComputedVersion)
{
    const auto raw = readFixture("x509_crl_revoked_entries.der");
    const TvX509CrlPtr crl = decodeCrl(raw.get());
    const CTvX509TBSCertList& read = crl->tbsCertList();
    const CTvDERSequence& tbs = tbsOf(*raw);
    const std::string head = contentHex(*pick(tbs, {1, 2, 3, 4})); // signature, issuer, both times
    const auto plainEntries = std::make_shared<CTvX509CRLEntryList>(std::vector<TvX509CRLEntryPtr>{
        std::make_shared<CTvX509CRLEntry>(*read.revokedCertificates()->entries()[2])});
    const auto build = [&](std::shared_ptr<CTvX509CRLEntryList> revoked, TvX509ExtensionsPtr extensions) {
        return pfxtest::derHex(CTvX509TBSCertList(CTvDERInteger(std::int64_t{5}), read.signature(),
                                                  read.issuer(), read.thisUpdate(), read.nextUpdate(),
                                                  std::move(revoked), std::move(extensions)));
    };
    const std::string entriesHex = pfxtest::derHex(*read.revokedCertificates());
    const std::string plainHex = pfxtest::derHex(*plainEntries);
    const std::string extensionsHex = pfxtest::derTlv(0xA0, pfxtest::derHex(*read.crlExtensions()));

    const struct
    {
        const char* name;
        std::string written;
        std::string expected;
    } rows[] = {
        {"nothing revoked", build(nullptr, nullptr), "020100" + head},
        {"an empty revoked list", build(std::make_shared<CTvX509CRLEntryList>(), nullptr),
         "020100" + head + "3000"},
        {"entries without extensions", build(plainEntries, nullptr), "020100" + head + plainHex},
        {"entry extensions", build(read.revokedCertificates(), nullptr), "020101" + head + entriesHex},
        {"CRL extensions", build(plainEntries, read.crlExtensions()),
         "020101" + head + plainHex + extensionsHex},
        {"an empty extension list", build(nullptr, std::make_shared<CTvX509Extensions>()), "020100" + head},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.written, pfxtest::derTlv(0x30, row.expected));
    }
}

TEST(X509Crl, OptionalPartsAndRefusals)
{
    const auto raw = readFixture("x509_crl_revoked_entries.der");
    const CTvDERSequence& tbs =
        tbsOf(*raw); // version, signature, issuer, this, next, revoked, [0] extensions
    const auto write = [](const CTvDERSequence& seq) {
        std::unique_ptr<CTvX509TBSCertList> t;
        decodeTBSCertList(&seq, t);
        return pfxtest::derHex(*t);
    };

    // A list read writes its version as read, whatever its extensions would make it: none stays
    // none (a version added would break the issuer's signature) and a v2 without extensions stays
    // v2. No revoked list comes back as none, an empty one as an empty SEQUENCE.
    const struct
    {
        const char* name;
        std::shared_ptr<CTvDERSequence> input;
    } asRead[] = {
        {"v1", pick(tbs, {1, 2, 3, 4})},
        {"v1 with an empty revoked list", pick(tbs, {1, 2, 3, 4}, {new CTvDERSequence()})},
        {"no version, entry extensions", pick(tbs, {1, 2, 3, 4, 5})},
        {"no version, CRL extensions", pick(tbs, {1, 2, 3, 4, 6})},
        {"v2 without extensions", pick(tbs, {0, 1, 2, 3, 4})},
        {"v2 with an empty revoked list", pick(tbs, {0, 1, 2, 3}, {new CTvDERSequence()})},
    };
    for (const auto& row : asRead) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(write(*row.input), pfxtest::derTlv(0x30, contentHex(*row.input)));
    }
    std::unique_ptr<CTvX509TBSCertList> t;
    decodeTBSCertList(asRead[1].input.get(), t);
    EXPECT_EQ(t->flags(), CTvX509TBSCertList::kEmptyRevokedList);
    EXPECT_EQ(t->version().toInt32(), 0);
    // A copy, and a CRL around it, keep writing the version as read.
    const CTvX509TBSCertList copy(*t);
    EXPECT_EQ(pfxtest::derHex(copy), pfxtest::derHex(*t));

    struct Row
    {
        const char* name;
        std::shared_ptr<CTvDERSequence> input;
        std::string expected;
    };
    const Row rows[] = {
        {"version, signature and issuer only", pick(tbs, {0, 1, 2}),
         "E:TBSCertList: неверный размер SEQUENCE (<4)."},
        {"two elements", pick(tbs, {1, 2}), "E:TBSCertList: неверный размер SEQUENCE (<3)."},
        {"element after the extensions", pick(tbs, {0, 1, 2, 3, 4, 5, 6}, {new CTvDERNull()}),
         "E:TBSCertList: 1 лишних объектов в SEQUENCE"},
        // Implicit [0] is no extension list: it stays over.
        {"implicit extensions",
         pick(tbs, {0, 1, 2, 3, 4, 5}, {new CTvDERTaggedObject(false, 0, new CTvDERSequence())}),
         "E:TBSCertList: 1 лишних объектов в SEQUENCE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] {
                      std::unique_ptr<CTvX509TBSCertList> x;
                      decodeTBSCertList(row.input.get(), x);
                  }),
                  row.expected);
    }
    const auto four = pick(dynamic_cast<const CTvDERSequence&>(*raw), {0, 1, 2}, {new CTvDERNull()});
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { decodeCrl(four.get()); }),
              "E:X509Crl: неверное кол-во объектов (4) в SEQUENCE (должно быть 3).");
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { decodeCrl(pfxtest::parseHex("0500").get()); }),
              "E:X509Crl: неподдерживаемый объект в фабрике: CTvDERNull");
}

// Structures built in code without a part they must write are refused with the library's
// exception when written, not followed through a null pointer: a CRL entry without its serial
// (alone, in a list, in a CRL), a null element of a list (CRL entries, extensions, safe bags),
// and the other required parts of a CRL and of a certificate.
TEST(X509Crl, BuiltStructuresWithoutARequiredPartAreRefused)
{
    const auto rawCrl = readFixture("x509_crl_revoked_entries.der");
    const TvX509CrlPtr crl = decodeCrl(rawCrl.get());
    const CTvX509TBSCertList& list = crl->tbsCertList();
    const auto noSerial = std::make_shared<CTvX509CRLEntry>(nullptr, CTvASN1Time(0), CTvX509Extensions());
    const auto entries = std::make_shared<CTvX509CRLEntryList>(std::vector<TvX509CRLEntryPtr>{noSerial});
    ASSERT_FALSE(list.revokedCertificates()->entries().empty());
    const auto withNull = std::make_shared<CTvX509CRLEntryList>(
        std::vector<TvX509CRLEntryPtr>{list.revokedCertificates()->entries()[0], nullptr});
    const auto nullExtension =
        std::make_shared<CTvX509CRLEntry>(std::make_shared<CTvDERInteger>(std::int64_t{7}), CTvASN1Time(0),
                                          CTvX509Extensions(std::vector<TvX509ExtensionPtr>{nullptr}));
    const auto tbsList = [&](TvAlgorithmIdentifierPtr signature, TvX509NamePtr issuer,
                             std::shared_ptr<CTvX509CRLEntryList> revoked) {
        return CTvX509TBSCertList(CTvDERInteger(std::int64_t{1}), std::move(signature), std::move(issuer),
                                  list.thisUpdate(), list.nextUpdate(), std::move(revoked), nullptr);
    };

    const auto rawCert = readFixture("x509_ca_full_extensions.der");
    const TvX509CertificatePtr cert = decodeCertificate(rawCert.get());
    const CTvTBSCertificate& tbs = cert->tbsCertificate();
    const auto tbsCert = [&](std::shared_ptr<CTvDERInteger> serial, TvAlgorithmIdentifierPtr signature,
                             TvX509NamePtr issuer, TvX509NamePtr subject, TvSubjectPublicKeyInfoPtr key) {
        return CTvTBSCertificate(2, std::move(serial), std::move(signature), std::move(issuer),
                                 tbs.validity(), std::move(subject), std::move(key), nullptr, nullptr,
                                 nullptr);
    };
    const TvAlgorithmIdentifierPtr none;

    struct Row
    {
        const char* name;
        std::function<void()> write;
        std::string expected;
    };
    const Row rows[] = {
        {"CRL entry without serial", [&] { pfxtest::derHex(*noSerial); },
         "E:CRLEntry: отсутствует 'userCertificate'."},
        {"entry list holding it", [&] { pfxtest::derHex(*entries); },
         "E:CRLEntry: отсутствует 'userCertificate'."},
        {"CRL holding it",
         [&] {
             pfxtest::derHex(CTvX509Crl(tbsList(list.signature(), list.issuer(), entries),
                                        crl->signatureAlgorithm(), crl->signatureValue()));
         },
         "E:CRLEntry: отсутствует 'userCertificate'."},
        {"entry list holding a null entry", [&] { pfxtest::derHex(*withNull); },
         "E:CRLEntryList: отсутствует элемент 2."},
        {"CRL holding that list",
         [&] {
             pfxtest::derHex(CTvX509Crl(tbsList(list.signature(), list.issuer(), withNull),
                                        crl->signatureAlgorithm(), crl->signatureValue()));
         },
         "E:CRLEntryList: отсутствует элемент 2."},
        {"CRL entry whose extensions hold a null one", [&] { pfxtest::derHex(*nullExtension); },
         "E:Extensions: отсутствует элемент 1."},
        {"safe contents holding a null bag",
         [&] {
             CTvPKCS12SafeContents bags;
             bags.add(nullptr);
             pfxtest::derHex(bags);
         },
         "E:SEQUENCE OF: отсутствует элемент 1."},
        {"CRL list without signature", [&] { pfxtest::derHex(tbsList(none, list.issuer(), nullptr)); },
         "E:TBSCertList: отсутствует 'signature'."},
        {"CRL list without issuer", [&] { pfxtest::derHex(tbsList(list.signature(), nullptr, nullptr)); },
         "E:TBSCertList: отсутствует 'issuer'."},
        {"CRL without signature algorithm",
         [&] {
             pfxtest::derHex(
                 CTvX509Crl(tbsList(list.signature(), list.issuer(), nullptr), none, crl->signatureValue()));
         },
         "E:CTvX509Crl: отсутствует 'signatureAlgorithm'."},
        {"certificate without serial",
         [&] {
             pfxtest::derHex(
                 tbsCert(nullptr, tbs.signature(), tbs.issuer(), tbs.subject(), tbs.subjectPublicKeyInfo()));
         },
         "E:TBSCertificate: отсутствует 'serialNumber'."},
        {"certificate without signature",
         [&] {
             pfxtest::derHex(
                 tbsCert(tbs.serialNumber(), none, tbs.issuer(), tbs.subject(), tbs.subjectPublicKeyInfo()));
         },
         "E:TBSCertificate: отсутствует 'signature'."},
        {"certificate without issuer",
         [&] {
             pfxtest::derHex(tbsCert(tbs.serialNumber(), tbs.signature(), nullptr, tbs.subject(),
                                     tbs.subjectPublicKeyInfo()));
         },
         "E:TBSCertificate: отсутствует 'issuer'."},
        {"certificate without subject",
         [&] {
             pfxtest::derHex(tbsCert(tbs.serialNumber(), tbs.signature(), tbs.issuer(), nullptr,
                                     tbs.subjectPublicKeyInfo()));
         },
         "E:TBSCertificate: отсутствует 'subject'."},
        {"certificate without key",
         [&] {
             pfxtest::derHex(
                 tbsCert(tbs.serialNumber(), tbs.signature(), tbs.issuer(), tbs.subject(), nullptr));
         },
         "E:TBSCertificate: отсутствует 'subjectPublicKeyInfo'."},
        {"certificate without signature algorithm",
         [&] {
             pfxtest::derHex(CTvX509Certificate(tbsCert(tbs.serialNumber(), tbs.signature(), tbs.issuer(),
                                                        tbs.subject(), tbs.subjectPublicKeyInfo()),
                                                none, cert->signatureValue()));
         },
         "E:CTvX509Certificate: отсутствует 'signatureAlgorithm'."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pfxtest::thrown<CASN1Exception>(row.write), row.expected);
    }
    // With every part present the same builders write.
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] {
                  pfxtest::derHex(tbsCert(tbs.serialNumber(), tbs.signature(), tbs.issuer(), tbs.subject(),
                                          tbs.subjectPublicKeyInfo()));
                  pfxtest::derHex(tbsList(list.signature(), list.issuer(), list.revokedCertificates()));
              }),
              "<none>");
}

// Certificates held in one another's extensions (certificate values in subject directory
// attributes) are read up to the nesting bound and refused past it, however deep the input goes:
// each level is read afresh from its extension's bytes, out of the DER reader's own depth bound.
TEST(X509Certificate, NestingThroughCertificateValuesIsBounded)
{
    const auto raw = readFixture("certificate.der");
    const auto& whole = dynamic_cast<const CTvDERSequence&>(*raw);
    const std::string signature = contentHex(*pick(whole, {1, 2}));
    const std::string head = contentHex(*pick(tbsOf(*raw), {0, 1, 2, 3, 4, 5, 6}));
    const auto holding = [&](const std::string& inner) {
        const std::string values = pfxtest::derTlv(0x31, pfxtest::derTlv(0x30, inner));
        const std::string attribute =
            pfxtest::derTlv(0x30, pfxtest::oidHex("1.2.840.113549.1.9.16.2.23") + values);
        const std::string extension = pfxtest::derTlv(
            0x30, pfxtest::oidHex("2.5.29.9") + pfxtest::derTlv(0x04, pfxtest::derTlv(0x30, attribute)));
        return pfxtest::derTlv(
            0x30, pfxtest::derTlv(0x30, head + pfxtest::derTlv(0xA3, pfxtest::derTlv(0x30, extension))) +
                      signature);
    };
    std::string nested = pfxtest::derHex(*raw);
    for (unsigned level = 1; level < kMaxEncapsulatedNesting; ++level) {
        nested = holding(nested);
    }
    const auto deepest = pfxtest::parseHex(nested);
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { decodeCertificate(deepest.get()); }), "<none>")
        << "as many certificates in one another as the bound";
    const std::string refused = "CTvX509Certificate: глубина вложенности сертификатов больше 32.";
    const auto tooDeep = pfxtest::parseHex(holding(nested));
    std::string text = pfxtest::thrown<CASN1Exception>([&] { decodeCertificate(tooDeep.get()); });
    EXPECT_NE(text.find(refused), std::string::npos) << text.substr(0, 300);

    for (unsigned level = 0; level < 300; ++level) {
        nested = holding(nested);
    }
    const auto deep = pfxtest::parseHex(nested);
    text = pfxtest::thrown<CASN1Exception>([&] { decodeCertificate(deep.get()); });
    EXPECT_NE(text.find(refused), std::string::npos) << text.substr(0, 300);
    // The bound is counted per reading: a certificate read afterwards starts from nothing again.
    EXPECT_EQ(pfxtest::thrown<CASN1Exception>([&] { decodeCertificate(deepest.get()); }), "<none>");
}

} // namespace

// Extensions and revoked entries of certificates and CRLs made by the openssl command line reach
// their classes and write back byte for byte, including the implicitly tagged forms OpenSSL writes.
#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvPKCS12SafeBag.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/x509/CTvX509CRLEntry.h>
#include <pfxlib/x509/CTvX509Certificate.h>
#include <pfxlib/x509/CTvX509CertificatePolicies.h>
#include <pfxlib/x509/CTvX509Crl.h>
#include <pfxlib/x509/CTvX509DistributionPoint.h>
#include <pfxlib/x509/CTvX509KeyExtensions.h>

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace tev::asn1;

// The TBS part of a certificate or CRL read with the plain DER reader.
struct Signed
{
    std::unique_ptr<CASN1Object> root;
    const CTvDERSequence* tbs = nullptr;
};

Signed readSigned(const char* name)
{
    Signed s;
    const tev::CTvByteArray bytes = pfxtest::readFixture(name);
    EXPECT_GT(bytes.length(), 0u) << name;
    s.root = pfxtest::readMemory(bytes);
    const auto* outer = dynamic_cast<const CTvDERSequence*>(s.root.get());
    EXPECT_NE(outer, nullptr);
    s.tbs = outer != nullptr ? dynamic_cast<const CTvDERSequence*>(outer->elementAt(0)) : nullptr;
    EXPECT_NE(s.tbs, nullptr);
    return s;
}

// The raw Extensions SEQUENCE under the explicit tag of the given number.
const CTvDERSequence* rawExtensions(const CTvDERSequence& tbs, std::uint32_t tagNumber)
{
    for (std::uint32_t i = 0; i < tbs.count(); ++i) {
        const auto* t = dynamic_cast<const CTvDERTaggedObject*>(tbs.elementAt(i));
        if (t != nullptr && t->tagNumber() == tagNumber) {
            return dynamic_cast<const CTvDERSequence*>(t->getObject());
        }
    }
    return nullptr;
}

// Each raw extension through the factory: the class its identifier chooses, and the same bytes back.
void expectClassesAndBytes(const CTvDERSequence& raw, const std::map<std::string, std::string>& classes)
{
    std::size_t seen = 0;
    for (std::uint32_t i = 0; i < raw.count(); ++i) {
        const CASN1Object* element = raw.elementAt(i);
        const TvX509ExtensionPtr ext = X509ExtensionFactory(element);
        const std::string oid = ext->getExtnId().toText();
        SCOPED_TRACE(oid);
        const auto want = classes.find(oid);
        ASSERT_NE(want, classes.end()) << "unexpected extension";
        EXPECT_EQ(ext->className(), want->second);
        EXPECT_EQ(pfxtest::derHex(*ext), pfxtest::derHex(*element));
        ++seen;
    }
    EXPECT_EQ(seen, classes.size());
}

TEST(X509OpenSsl, CertificateExtensionsReachTheirClassesAndWriteBackExactly)
{
    const Signed cert = readSigned("x509_ca_full_extensions.der");
    ASSERT_NE(cert.tbs, nullptr);
    const CTvDERSequence* raw = rawExtensions(*cert.tbs, 3);
    ASSERT_NE(raw, nullptr);
    expectClassesAndBytes(*raw, {{"2.5.29.19", "CTvBasicConstraints"},
                                 {"2.5.29.15", "CTvKeyUsage"},
                                 {"2.5.29.14", "CTvX509SubjectKeyIdentifier"},
                                 {"2.5.29.35", "CTvX509AuthorityKeyIdentifier"},
                                 {"2.5.29.17", "CTvX509SubjectAltName"},
                                 {"2.5.29.18", "CTvX509IssuerAltName"},
                                 {"2.5.29.37", "CTvExtendedKeyUsage"},
                                 {"2.5.29.32", "CTvX509CertificatePolicies"},
                                 {"2.5.29.31", "CCRLDistributionPointsExtension"},
                                 {"2.5.29.46", "CCRLDistributionPointsExtension"},
                                 {"2.5.29.16", "CTvPrivateKeyUsagePeriod"},
                                 {"1.3.6.1.5.5.7.1.3", "CQCStatements"}});

    // The whole list also writes back as read.
    const TvX509ExtensionsPtr list = decodeExtensions(raw);
    EXPECT_EQ(pfxtest::derHex(*list), pfxtest::derHex(*raw));
}

TEST(X509OpenSsl, CertificateExtensionsCarryTheValuesOpenSslShows)
{
    const Signed cert = readSigned("x509_ca_full_extensions.der");
    ASSERT_NE(cert.tbs, nullptr);
    const TvX509ExtensionsPtr list = decodeExtensions(rawExtensions(*cert.tbs, 3));

    const auto bc =
        std::dynamic_pointer_cast<CTvBasicConstraints>(list->findExtension(id_ce_basicConstraints));
    ASSERT_TRUE(bc);
    EXPECT_TRUE(bc->isCA());
    EXPECT_TRUE(bc->isCritical());
    ASSERT_TRUE(bc->pathLenConstraint());
    EXPECT_EQ(bc->pathLenConstraint()->toInt32(), 1);

    const auto san =
        std::dynamic_pointer_cast<CTvX509SubjectAltName>(list->findExtension(id_ce_subjectAltName));
    ASSERT_TRUE(san);
    std::string tags;
    for (const auto& n : san->names()->names()) {
        tags += std::to_string(n->tagNo());
    }
    EXPECT_EQ(tags, "1267480"); // email, DNS, URI, IP, directory name, registered id, other name
    EXPECT_EQ(san->names()->names()[1]->getIA5String()->getText(), "host.example.com");

    const auto aki = std::dynamic_pointer_cast<CTvX509AuthorityKeyIdentifier>(
        list->findExtension(id_ce_authorityKeyIdentifier));
    ASSERT_TRUE(aki);
    EXPECT_TRUE(aki->keyIdentifier() && aki->authorityCertIssuer() && aki->authorityCertSerialNumber());
    EXPECT_EQ(aki->authorityCertSerialNumber()->toInt32(), 0x1001);

    // OpenSSL writes the usage period's times and the distribution point's reasons under implicit
    // tags; both are read and kept in that form.
    const auto pkup =
        std::dynamic_pointer_cast<CTvPrivateKeyUsagePeriod>(list->findExtension(id_ce_privateKeyUsagePeriod));
    ASSERT_TRUE(pkup);
    ASSERT_TRUE(pkup->notBefore() && pkup->notAfter());
    EXPECT_EQ(pkup->notBefore()->getTime(), 1735689600);
    EXPECT_EQ(pkup->notAfter()->getTime(), 1798761600);
    EXPECT_TRUE(pkup->isImplicit(0));
    EXPECT_TRUE(pkup->isImplicit(1));

    const auto dps = std::dynamic_pointer_cast<CCRLDistributionPointsExtension>(
        list->findExtension(id_ce_cRLDistributionPoints));
    ASSERT_TRUE(dps);
    ASSERT_EQ(dps->points().size(), 2u);
    const auto& first = dps->points()[0];
    ASSERT_TRUE(first->distributionPoint() && first->distributionPoint()->fullName());
    EXPECT_EQ(first->distributionPoint()->fullName()->names().size(), 2u);
    ASSERT_TRUE(first->reasons());
    EXPECT_TRUE(first->reasonsImplicit());
    EXPECT_EQ(pfxtest::hexOf(first->reasons()->bytes()), "68");
    EXPECT_EQ(first->reasons()->unusedBits(), 3);
    ASSERT_TRUE(first->cRLIssuer());
    const auto& second = dps->points()[1];
    ASSERT_TRUE(second->distributionPoint() && second->distributionPoint()->nameRelativeToCRLIssuer());
    EXPECT_FALSE(dps->isFreshest());

    const auto fresh =
        std::dynamic_pointer_cast<CCRLDistributionPointsExtension>(list->findExtension(id_ce_freshestCRL));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->isFreshest());

    const auto policies =
        std::dynamic_pointer_cast<CTvX509CertificatePolicies>(list->findExtension(id_ce_certificatePolicies));
    ASSERT_TRUE(policies);
    ASSERT_EQ(policies->policies().size(), 2u);
    EXPECT_TRUE(policies->policies()[0]->policyQualifiers().empty());
    ASSERT_EQ(policies->policies()[1]->policyQualifiers().size(), 2u);
    EXPECT_TRUE(policies->policies()[1]->policyQualifiers()[0]->policyQualifierId().equals(&id_qt_cps));

    const auto qcs = std::dynamic_pointer_cast<CQCStatements>(list->findExtension(id_pe_qcStatements));
    ASSERT_TRUE(qcs);
    ASSERT_EQ(qcs->statements().size(), 2u);
    EXPECT_FALSE(qcs->statements()[0]->statementInfo());
    EXPECT_TRUE(qcs->statements()[1]->statementInfo());
}

// An end-entity certificate from "openssl ca" carries basicConstraints CA:FALSE non-critical; it is
// read and written back non-critical (the signed bytes stay the same).
TEST(X509OpenSsl, EndEntityExtensionsIncludingNonCriticalBasicConstraints)
{
    const Signed cert = readSigned("x509_ee_noncritical_basic_constraints.der");
    ASSERT_NE(cert.tbs, nullptr);
    const CTvDERSequence* raw = rawExtensions(*cert.tbs, 3);
    ASSERT_NE(raw, nullptr);
    expectClassesAndBytes(*raw, {{"2.5.29.19", "CTvBasicConstraints"},
                                 {"2.5.29.15", "CTvKeyUsage"},
                                 {"2.5.29.14", "CTvX509SubjectKeyIdentifier"},
                                 {"2.5.29.35", "CTvX509AuthorityKeyIdentifier"},
                                 {"2.5.29.31", "CCRLDistributionPointsExtension"}});
    const TvX509ExtensionsPtr list = decodeExtensions(raw);
    const auto bc =
        std::dynamic_pointer_cast<CTvBasicConstraints>(list->findExtension(id_ce_basicConstraints));
    ASSERT_TRUE(bc);
    EXPECT_FALSE(bc->isCA());
    EXPECT_FALSE(bc->isCritical());
}

TEST(X509OpenSsl, CrlExtensionsAndRevokedEntries)
{
    const Signed crl = readSigned("x509_crl_revoked_entries.der");
    ASSERT_NE(crl.tbs, nullptr);
    const CTvDERSequence* raw = rawExtensions(*crl.tbs, 0);
    ASSERT_NE(raw, nullptr);
    expectClassesAndBytes(*raw, {{"2.5.29.35", "CTvX509AuthorityKeyIdentifier"},
                                 {"2.5.29.18", "CTvX509IssuerAltName"},
                                 {"2.5.29.20", "CTvX509ExtensionGeneric"}});

    // The revoked list is the SEQUENCE after the update times.
    const CTvDERSequence* revoked = nullptr;
    for (std::uint32_t i = 3; i < crl.tbs->count() && revoked == nullptr; ++i) {
        revoked = dynamic_cast<const CTvDERSequence*>(crl.tbs->elementAt(i));
    }
    ASSERT_NE(revoked, nullptr);
    const auto list = CTvX509CRLEntryList::getInstanceSPtr(revoked);
    EXPECT_EQ(pfxtest::derHex(*list), pfxtest::derHex(*revoked));

    struct Row
    {
        std::int32_t serial;
        std::int32_t reason;
        std::int64_t invalidity;
    };
    // -crl_compromise gives keyCompromise with the compromise time as invalidity date;
    // -crl_reason superseded gives reason 4 alone; a plain revocation gives neither.
    const Row rows[] = {{0x2001, 1, 1435665600}, {0x2002, 4, -1}, {0x2003, -1, -1}};
    ASSERT_EQ(list->entries().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const auto& e = list->entries()[i];
        EXPECT_EQ(e->userCertificate()->toInt32(), rows[i].serial);
        EXPECT_EQ(e->reasonCode(), rows[i].reason);
        EXPECT_EQ(e->invalidityDate(), rows[i].invalidity);
        for (const auto& ext : e->crlEntryExtensions().extensions()) {
            EXPECT_TRUE(ext->className() == "CTvX509CrlReasonCode" ||
                        ext->className() == "CTvX509CrlInvalidityDate");
        }
    }
}

// CRLs as openssl issues them, v1 (no version field) and v2 without any extension, write back byte
// for byte, so what is written still verifies under the issuer's key; a version computed from the
// extensions would add one to the first and take it from the second.
TEST(X509OpenSsl, CrlsOfBothVersionsWriteBackWhatTheIssuerSigned)
{
    const tev::CTvByteArray issuerDer = pfxtest::readFixture("x509_crl_issuer.der");
    const unsigned char* in = issuerDer.data();
    const std::unique_ptr<X509, decltype(&X509_free)> issuer(d2i_X509(nullptr, &in, issuerDer.length()),
                                                             X509_free);
    ASSERT_TRUE(issuer);

    const struct
    {
        const char* file;
        long version;
    } rows[] = {{"x509_crl_v1.der", 0}, {"x509_crl_v2_without_extensions.der", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const tev::CTvByteArray raw = pfxtest::readFixture(row.file);
        ASSERT_GT(raw.length(), 0u);
        const TvX509CrlPtr crl = decodeCrl(pfxtest::readMemory(raw).get());
        EXPECT_EQ(crl->tbsCertList().version().toInt32(), row.version);
        EXPECT_EQ(crl->tbsCertList().revokedCertificates()->entries().size(), 1u);
        const tev::CTvByteArray written = encodeDER(*crl);
        EXPECT_EQ(pfxtest::hexOf(written), pfxtest::hexOf(raw));

        const unsigned char* p = written.data();
        const std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> parsed(
            d2i_X509_CRL(nullptr, &p, written.length()), X509_CRL_free);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(X509_CRL_get_version(parsed.get()), row.version);
        EXPECT_EQ(X509_CRL_verify(parsed.get(), X509_get0_pubkey(issuer.get())), 1);
    }
}

// Certificates whose signed bytes the object model would write otherwise: v3 without extensions
// (written as v1), v3 with an empty extension list (the list left out), a critical subject or
// authority key identifier (its TRUE dropped). Read from their DER objects, from their bytes or
// through a certificate bag, each is written back as read, its signed part too, and still
// verifies under its issuer's key. Bytes whose length is in a longer form than DER's come back as
// they are when the certificate is read from them.
TEST(X509OpenSsl, CertificatesWriteBackWhatTheIssuerSigned)
{
    const tev::CTvByteArray issuerDer = pfxtest::readFixture("x509_shapes_issuer.der");
    const unsigned char* in = issuerDer.data();
    const std::unique_ptr<X509, decltype(&X509_free)> issuer(d2i_X509(nullptr, &in, issuerDer.length()),
                                                             X509_free);
    ASSERT_TRUE(issuer);
    const auto verifies = [&issuer](const tev::CTvByteArray& der) {
        const unsigned char* p = der.data();
        const std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, der.length()),
                                                               X509_free);
        return cert != nullptr && X509_verify(cert.get(), X509_get0_pubkey(issuer.get())) == 1;
    };

    const struct
    {
        const char* file;
        const CTvDERObjectIdentifier* critical; // the extension read as critical, if any
    } rows[] = {
        {"x509_v3_without_extensions.der", nullptr},
        {"x509_v3_empty_extensions.der", nullptr},
        {"x509_critical_subject_key_id.der", &id_ce_subjectKeyIdentifier},
        {"x509_critical_authority_key_id.der", &id_ce_authorityKeyIdentifier},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const tev::CTvByteArray raw = pfxtest::readFixture(row.file);
        ASSERT_GT(raw.length(), 0u);
        ASSERT_TRUE(verifies(raw));
        const Signed tree = readSigned(row.file);
        ASSERT_NE(tree.tbs, nullptr);

        const TvX509CertificatePtr fromTree = decodeCertificate(tree.root.get());
        const TvX509CertificatePtr fromBytes = decodeCertificate(&raw);
        EXPECT_EQ(fromTree->tbsCertificate().version(), 2);
        for (const TvX509CertificatePtr& cert : {fromTree, fromBytes, decodeCertificate(fromTree.get())}) {
            const tev::CTvByteArray written = encodeDER(*cert);
            EXPECT_EQ(pfxtest::hexOf(written), pfxtest::hexOf(raw));
            EXPECT_TRUE(verifies(written));
            EXPECT_EQ(pfxtest::derHex(cert->tbsCertificate()), pfxtest::derHex(*tree.tbs));
        }
        if (row.critical != nullptr) {
            const TvX509ExtensionPtr ext =
                fromTree->tbsCertificate().extensions()->findExtension(*row.critical);
            ASSERT_TRUE(ext);
            EXPECT_TRUE(ext->isCritical());
        }

        // Through a certificate bag, as a PKCS#12 file holds it.
        const std::string bagHex = pfxtest::derTlv(
            0x30,
            pfxtest::derHex(certBag) +
                pfxtest::derTlv(
                    0xA0, pfxtest::derTlv(
                              0x30, pfxtest::derHex(x509Certificate) +
                                        pfxtest::derTlv(0xA0, pfxtest::derTlv(0x04, pfxtest::hexOf(raw))))));
        const TvPKCS12SafeBagPtr bag = SafeBagFactory(pfxtest::parseHex(bagHex).get());
        EXPECT_EQ(pfxtest::derHex(*bag), bagHex);

        // The outer length written in four bytes instead of two: the issuer signed only the TBS
        // part, so the certificate still verifies, and it comes back in the form it was read in.
        ASSERT_EQ(raw.byteAt(1), 0x82);
        const std::string longForm = "308300" + pfxtest::hexOf(raw).substr(4);
        const tev::CTvByteArray longBytes = pfxtest::hexBytes(longForm.c_str());
        EXPECT_EQ(pfxtest::derHex(*decodeCertificate(&longBytes)), longForm);
    }
}

} // namespace

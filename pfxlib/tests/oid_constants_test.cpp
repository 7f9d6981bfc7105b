// The library's object-identifier constants: each value against the openssl command line's DER of
// its dotted text, and the relations between them that the algorithm classes rely on.
#include "pfx_test_util.h"

#include <pfxlib/asn1/pfx_oids.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using namespace tev::asn1;

// Maps each constant's C++ name to the address of the library's own object, so the tests read the
// real constants and not copies. The key is typed by hand next to the address, and it must match
// the Name field of a case in oids.vec, because that text is the only link between the two. A new
// constant therefore needs a row here and a case in the vector file; adding just one of them makes
// the sizes differ and the first test stop.
const std::map<std::string, const CTvDERObjectIdentifier*>& constants()
{
    // Built once, on the first call. The rows only take addresses, so filling the table doesn't
    // read any constant's value. A std::map keeps the first of two rows with the same key and
    // silently drops the second, so a name pasted twice shows up only as a table that is one entry
    // short.
    static const std::map<std::string, const CTvDERObjectIdentifier*> table = {
        {"id_dstu28147", &id_dstu28147},
        {"id_dstu28147_1", &id_dstu28147_1},
        {"id_dstu28147_2", &id_dstu28147_2},
        {"id_dstu28147_cfb", &id_dstu28147_cfb},
        {"id_dstu28147_4", &id_dstu28147_4},
        {"id_dstu28147_wrap", &id_dstu28147_wrap},
        {"id_dstu34311", &id_dstu34311},
        {"id_hmacWithDstu34311", &id_hmacWithDstu34311},
        {"id_dstu4145", &id_dstu4145},
        {"id_dstu4145_curves", &id_dstu4145_curves},
        {"id_dstu4145_be", &id_dstu4145_be},
        {"id_dstuDH", &id_dstuDH},
        {"id_dstuDH_curves", &id_dstuDH_curves},
        {"id_EDRPOU_Code", &id_EDRPOU_Code},
        {"id_DRFOU_Code", &id_DRFOU_Code},
        {"id_ua_2_1", &id_ua_2_1},
        {"id_UAEnforced", &id_UAEnforced},
        {"id_ua_2_3_1", &id_ua_2_3_1},
        {"id_private_123", &id_private_123},
        {"id_private_123_128", &id_private_123_128},
        {"id_private_123_7_1_1", &id_private_123_7_1_1},
        {"id_private_2_1_6", &id_private_2_1_6},
        {"id_private_2_1_7", &id_private_2_1_7},
        {"id_private_2_1_8", &id_private_2_1_8},
        {"id_private_2_1_9", &id_private_2_1_9},
        {"id_private_2_1_10", &id_private_2_1_10},
        {"id_private_2_1_14", &id_private_2_1_14},
        {"id_private_2_1_16", &id_private_2_1_16},
        {"id_PBES2", &id_PBES2},
        {"id_PBKDF2", &id_PBKDF2},
        {"pbeWithMD2AndDES_CBC", &pbeWithMD2AndDES_CBC},
        {"pbeWithMD5AndDES_CBC", &pbeWithMD5AndDES_CBC},
        {"pbeWithMD2AndRC2_CBC", &pbeWithMD2AndRC2_CBC},
        {"pbeWithMD5AndRC2_CBC", &pbeWithMD5AndRC2_CBC},
        {"pbeWithSHA1AndDES_CBC", &pbeWithSHA1AndDES_CBC},
        {"pbeWithSHA1AndRC2_CBC", &pbeWithSHA1AndRC2_CBC},
        {"id_PBMAC1", &id_PBMAC1},
        {"id_data", &id_data},
        {"id_signedData", &id_signedData},
        {"id_envelopedData", &id_envelopedData},
        {"id_signedAndEnvelopedData", &id_signedAndEnvelopedData},
        {"id_digestedData", &id_digestedData},
        {"id_encryptedData", &id_encryptedData},
        {"keyBag", &keyBag},
        {"pkcs8ShroudedKeyBag", &pkcs8ShroudedKeyBag},
        {"certBag", &certBag},
        {"crlBag", &crlBag},
        {"secretBag", &secretBag},
        {"safeContentsBag", &safeContentsBag},
        {"pbeWithSHAAnd128BitRC4", &pbeWithSHAAnd128BitRC4},
        {"pbeWithSHAAnd40BitRC4", &pbeWithSHAAnd40BitRC4},
        {"pbeWithSHAAnd3_KeyTripleDES_CBC", &pbeWithSHAAnd3_KeyTripleDES_CBC},
        {"pbeWithSHAAnd2_KeyTripleDES_CBC", &pbeWithSHAAnd2_KeyTripleDES_CBC},
        {"pbeWithSHAAnd128BitRC2_CBC", &pbeWithSHAAnd128BitRC2_CBC},
        {"pbewithSHAAnd40BitRC2_CBC", &pbewithSHAAnd40BitRC2_CBC},
        {"pkcs_9_at_emailAddress", &pkcs_9_at_emailAddress},
        {"pkcs_9_at_unstructuredName", &pkcs_9_at_unstructuredName},
        {"id_contentType", &id_contentType},
        {"id_messageDigest", &id_messageDigest},
        {"pkcs_9_at_signingTime", &pkcs_9_at_signingTime},
        {"pkcs_9_at_counterSignature", &pkcs_9_at_counterSignature},
        {"pkcs_9_at_challengePassword", &pkcs_9_at_challengePassword},
        {"pkcs_9_at_unstructuredAddress", &pkcs_9_at_unstructuredAddress},
        {"pkcs_9_at_extendedCertificateAttributes", &pkcs_9_at_extendedCertificateAttributes},
        {"pkcs_9_at_signingDescription", &pkcs_9_at_signingDescription},
        {"pkcs_9_at_extensionRequest", &pkcs_9_at_extensionRequest},
        {"pkcs_9_at_smimeCapabilities", &pkcs_9_at_smimeCapabilities},
        {"preferSignedData", &preferSignedData},
        {"canNotDecryptAny", &canNotDecryptAny},
        {"sMIMECapabilitiesVersions", &sMIMECapabilitiesVersions},
        {"pkcs_9_at_friendlyName", &pkcs_9_at_friendlyName},
        {"pkcs_9_at_localKeyId", &pkcs_9_at_localKeyId},
        {"x509Certificate", &x509Certificate},
        {"sdsiCertificate", &sdsiCertificate},
        {"id_ct_TSTInfo", &id_ct_TSTInfo},
        {"id_ct_compressedData", &id_ct_compressedData},
        {"id_aa_receiptRequest", &id_aa_receiptRequest},
        {"id_aa_contentHint", &id_aa_contentHint},
        {"id_aa_contentIdentifier", &id_aa_contentIdentifier},
        {"id_aa_encrypKeyPref", &id_aa_encrypKeyPref},
        {"id_aa_signingCertificate", &id_aa_signingCertificate},
        {"id_aa_signatureTimeStampToken", &id_aa_signatureTimeStampToken},
        {"id_aa_ets_sigPolicyId", &id_aa_ets_sigPolicyId},
        {"id_aa_ets_commitmentType", &id_aa_ets_commitmentType},
        {"id_aa_ets_signerLocation", &id_aa_ets_signerLocation},
        {"id_aa_ets_otherSigCert", &id_aa_ets_otherSigCert},
        {"id_aa_ets_certificateRefs", &id_aa_ets_certificateRefs},
        {"id_aa_ets_certValues", &id_aa_ets_certValues},
        {"id_aa_signingCertificateV2", &id_aa_signingCertificateV2},
        {"id_alg_CMS3DESwrap", &id_alg_CMS3DESwrap},
        {"id_alg_CMSRC2wrap", &id_alg_CMSRC2wrap},
        {"id_alg_PWRI_KEK", &id_alg_PWRI_KEK},
        {"id_spq_ets_uri", &id_spq_ets_uri},
        {"id_spq_ets_unotice", &id_spq_ets_unotice},
        {"id_cti_ets_proofOfOrigin", &id_cti_ets_proofOfOrigin},
        {"id_cti_ets_proofOfReceipt", &id_cti_ets_proofOfReceipt},
        {"id_cti_ets_proofOfDelivery", &id_cti_ets_proofOfDelivery},
        {"id_cti_ets_proofOfSender", &id_cti_ets_proofOfSender},
        {"id_cti_ets_proofOfApproval", &id_cti_ets_proofOfApproval},
        {"id_cti_ets_proofOfCreation", &id_cti_ets_proofOfCreation},
        {"id_ce_subjectDirectoryAttributes", &id_ce_subjectDirectoryAttributes},
        {"id_ce_subjectKeyIdentifier", &id_ce_subjectKeyIdentifier},
        {"id_ce_keyUsage", &id_ce_keyUsage},
        {"id_ce_privateKeyUsagePeriod", &id_ce_privateKeyUsagePeriod},
        {"id_ce_subjectAltName", &id_ce_subjectAltName},
        {"id_ce_issuerAltName", &id_ce_issuerAltName},
        {"id_ce_basicConstraints", &id_ce_basicConstraints},
        {"id_ce_cRLNumber", &id_ce_cRLNumber},
        {"id_ce_cRLReasons", &id_ce_cRLReasons},
        {"id_ce_holdInstructionCode", &id_ce_holdInstructionCode},
        {"id_ce_invalidityDate", &id_ce_invalidityDate},
        {"id_ce_deltaCRLIndicator", &id_ce_deltaCRLIndicator},
        {"id_ce_issuingDistributionPoint", &id_ce_issuingDistributionPoint},
        {"id_ce_certificateIssuer", &id_ce_certificateIssuer},
        {"id_ce_nameConstraints", &id_ce_nameConstraints},
        {"id_ce_cRLDistributionPoints", &id_ce_cRLDistributionPoints},
        {"id_ce_certificatePolicies", &id_ce_certificatePolicies},
        {"id_ce_authorityKeyIdentifier", &id_ce_authorityKeyIdentifier},
        {"id_ce_policyConstraints", &id_ce_policyConstraints},
        {"id_ce_extKeyUsage", &id_ce_extKeyUsage},
        {"id_ce_freshestCRL", &id_ce_freshestCRL},
        {"id_ce_inhibitAnyPolicy", &id_ce_inhibitAnyPolicy},
        {"anyPolicy", &anyPolicy},
        {"id_pe_qcStatements", &id_pe_qcStatements},
        {"anyExtendedKeyUsage", &anyExtendedKeyUsage},
        {"id_kp_serverAuth", &id_kp_serverAuth},
        {"id_kp_clientAuth", &id_kp_clientAuth},
        {"id_kp_codeSigning", &id_kp_codeSigning},
        {"id_kp_emailProtection", &id_kp_emailProtection},
        {"id_kp_ipsecEndSystem", &id_kp_ipsecEndSystem},
        {"id_kp_ipsecTunnel", &id_kp_ipsecTunnel},
        {"id_kp_ipsecUser", &id_kp_ipsecUser},
        {"id_kp_timeStamping", &id_kp_timeStamping},
        {"id_kp_OCSPSigning", &id_kp_OCSPSigning},
        {"id_qt_cps", &id_qt_cps},
        {"id_qt_unotice", &id_qt_unotice},
        {"id_pkix_ocsp", &id_pkix_ocsp},
        {"id_pkix_ocsp_basic", &id_pkix_ocsp_basic},
        {"id_pkix_ocsp_nonce", &id_pkix_ocsp_nonce},
        {"id_pkix_ocsp_crl", &id_pkix_ocsp_crl},
        {"id_pkix_ocsp_response", &id_pkix_ocsp_response},
        {"id_pkix_ocsp_nocheck", &id_pkix_ocsp_nocheck},
        {"id_pkix_ocsp_archive_cutoff", &id_pkix_ocsp_archive_cutoff},
        {"id_pkix_ocsp_service_locator", &id_pkix_ocsp_service_locator},
        {"id_pda_dateOfBirth", &id_pda_dateOfBirth},
        {"id_pda_placeOfBirth", &id_pda_placeOfBirth},
        {"id_pda_gender", &id_pda_gender},
        {"id_pda_countryOfCitizenship", &id_pda_countryOfCitizenship},
        {"id_pda_countryOfResidence", &id_pda_countryOfResidence},
        {"id_etsi_qcs_QcCompliance", &id_etsi_qcs_QcCompliance},
        {"id_etsi_qcs_QcLimitValue", &id_etsi_qcs_QcLimitValue},
        {"id_kp_smartcardlogon", &id_kp_smartcardlogon},
        {"id_at_commonName", &id_at_commonName},
        {"id_at_surname", &id_at_surname},
        {"id_at_serialNumber", &id_at_serialNumber},
        {"id_at_countryName", &id_at_countryName},
        {"id_at_localityName", &id_at_localityName},
        {"id_at_stateOrProvinceName", &id_at_stateOrProvinceName},
        {"id_at_streetAddress", &id_at_streetAddress},
        {"id_at_organizationName", &id_at_organizationName},
        {"id_at_organizationalUnitName", &id_at_organizationalUnitName},
        {"id_at_title", &id_at_title},
        {"id_at_businessCategory", &id_at_businessCategory},
        {"id_at_postalAddress", &id_at_postalAddress},
        {"id_at_postalCode", &id_at_postalCode},
        {"id_at_givenName", &id_at_givenName},
        {"id_at_initials", &id_at_initials},
        {"id_at_generationQualifier", &id_at_generationQualifier},
        {"id_at_uniqueIdentifier", &id_at_uniqueIdentifier},
        {"id_at_dnQualifier", &id_at_dnQualifier},
        {"id_at_pseudonym", &id_at_pseudonym},
        {"domainComponent", &domainComponent},
        {"userId", &userId},
        {"id_isismtt_at_nameAtBirth", &id_isismtt_at_nameAtBirth},
        {"rsaEncryption", &rsaEncryption},
        {"md2WithRSAEncryption", &md2WithRSAEncryption},
        {"md4WithRSAEncryption", &md4WithRSAEncryption},
        {"md5WithRSAEncryption", &md5WithRSAEncryption},
        {"sha1WithRSAEncryption", &sha1WithRSAEncryption},
        {"rsaOAEPEncryptionSET", &rsaOAEPEncryptionSET},
        {"id_RSAES_OAEP", &id_RSAES_OAEP},
        {"id_mgf1", &id_mgf1},
        {"id_pSpecified", &id_pSpecified},
        {"id_RSASSA_PSS", &id_RSASSA_PSS},
        {"sha256WithRSAEncryption", &sha256WithRSAEncryption},
        {"sha384WithRSAEncryption", &sha384WithRSAEncryption},
        {"sha512WithRSAEncryption", &sha512WithRSAEncryption},
        {"sha224WithRSAEncryption", &sha224WithRSAEncryption},
        {"dhKeyAgreement", &dhKeyAgreement},
        {"md2", &md2},
        {"md4", &md4},
        {"md5", &md5},
        {"id_hmacWithSHA1", &id_hmacWithSHA1},
        {"id_hmacWithSHA224", &id_hmacWithSHA224},
        {"id_hmacWithSHA256", &id_hmacWithSHA256},
        {"id_hmacWithSHA384", &id_hmacWithSHA384},
        {"id_hmacWithSHA512", &id_hmacWithSHA512},
        {"rc2_CBC", &rc2_CBC},
        {"des_EDE3_CBC", &des_EDE3_CBC},
        {"id_at_serialNumberAlias", &id_at_serialNumberAlias},
    };
    // Each call hands back the same map. The lookup below depends on this: it compares an iterator
    // from one call with the end() of another, which is valid only within a single container.
    // Returning by value would break it.
    return table;
}

// Checks that the vector file and the table name the same set of constants, then compares each
// constant in two forms. Three checks together give the one-to-one match: equal counts, a
// successful lookup for each case, and as many distinct names seen as the table holds.
TEST(PfxOids, EveryConstantMatchesItsDottedText)
{
    // The macro is wrapped in std::string so that + joins text; two plain string literals can't be
    // added.
    const auto cases = testsupport::readVectors(std::string(KVO_TEST_DATA) + "/oids.vec");
    // Fatal on purpose: with different counts the file and the table can't match one to one, so
    // comparing single values would say little.
    ASSERT_EQ(cases.size(), constants().size());
    std::set<std::string> seen;
    for (const auto& c : cases) {
        const std::string name = c.text("Name");
        // Attaches the constant's name to failures until the end of this iteration; without it a
        // mismatch would show two values but not whose they are.
        SCOPED_TRACE(name);
        const auto it = constants().find(name);
        // Must be fatal, since the lines below dereference the iterator and doing that to end() is
        // undefined. The price is that the first unknown name ends the test and later cases go
        // unchecked.
        ASSERT_NE(it, constants().end());
        // Recorded only after the lookup succeeded, so the set never holds a name that is missing
        // from the table, and its size can't exceed the table's.
        seen.insert(name);
        // Compares hex text, so both helpers have to write the digits in the same letter case.
        EXPECT_EQ(pfxtest::derHex(*it->second), testsupport::toHex(c.bytes("Der")));
        // A separate check of the conversion to dotted text: the encoded bytes may be right while
        // the printing of arcs is wrong. The duplicate search in the next test uses this text as
        // its key.
        EXPECT_EQ(it->second->toText(), c.text("Text"));
    }
    // Catches a repeated case that the count alone misses. With a table of A and B and a file
    // listing A twice, the sizes are both 2 and both lookups succeed, but only one name has been
    // seen, so 1 is compared with 2.
    EXPECT_EQ(seen.size(), constants().size());
}

// Fixes how some identifiers sit above, below or beside each other, which a check of single values
// doesn't spell out. Changing one of these constants can alter which identifiers a prefix test
// matches.
TEST(PfxOids, RelationsTheAlgorithmClassesUse)
{
    EXPECT_TRUE(id_dstu4145.isPrefixOf(id_dstu4145_be)) << "so the DSTU 4145 test must compare, not prefix";
    EXPECT_FALSE(id_dstu4145.equals(&id_dstu4145_be));
    // The curves sit below the same arc, so a prefix test on the algorithm would match a curve's
    // identifier as well.
    EXPECT_TRUE(id_dstu4145.isPrefixOf(id_dstu4145_curves));
    EXPECT_TRUE(id_dstu28147.isPrefixOf(id_dstu28147_wrap));
    // A negative index counts from the end, so arc(-1) is the last arc, here 5.
    EXPECT_EQ(id_dstu28147_wrap.arc(-1), 5u) << "the first GOST 28147 arc not accepted";
    EXPECT_FALSE(id_dstu34311.isPrefixOf(id_hmacWithDstu34311)) << "the HMAC is no child of the hash arc";

    // A key-agreement standard curve fills the identifier to its 16 bytes.
    CTvDERObjectIdentifier curve = id_dstuDH_curves;
    // Counts content bytes only, without tag and length. The first two arcs, 1.2, share one byte;
    // 804 needs two, being above 127; the seven arcs 2.1.1.1.1.3.1 take one each; 7845 takes two;
    // and 1.1.2 takes three: 1 + 2 + 7 + 2 + 3 = 15.
    EXPECT_EQ(curve.contentLength(), 15u);
    // Changes the object in place, which is why it works on a copy and not on the shared constant.
    // An arc below 128 adds one byte, so 15 becomes 16; an arc of 128 or more would need two and
    // go past the maximum.
    curve.appendArc(9);
    EXPECT_EQ(curve.contentLength(), CTvDERObjectIdentifier::kMaxContent);
    EXPECT_EQ(curve.toText(), "1.2.804.2.1.1.1.1.3.1.7845.1.1.2.9");
    // Also shows that the constant kept its shorter value after its copy was extended.
    EXPECT_TRUE(id_dstuDH_curves.isPrefixOf(curve));

    // Two names for one value, which is why the duplicate search below has to leave one of them
    // out.
    EXPECT_TRUE(id_at_serialNumberAlias.equals(&id_at_serialNumber));
    // The bag types are told apart by their last arc; this line and the next pin the two ends of
    // the range, 1 and 6.
    EXPECT_EQ(keyBag.arc(-1), 1u);
    EXPECT_EQ(safeContentsBag.arc(-1), 6u);

    // No two constants but the alias share a value.
    std::map<std::string, std::string> byValue;
    // The map iterates in name order, so of two constants with equal values the alphabetically
    // later one is reported as the repeat.
    for (const auto& [name, oid] : constants()) {
        // The alias sorts after id_at_serialNumber, so without this skip it would be reported as
        // repeating that name.
        if (name == "id_at_serialNumberAlias") {
            continue;
        }
        // emplace leaves an existing entry alone and returns an iterator to it with fresh set to
        // false, so on a clash it->second is the name that claimed the value first.
        const auto [it, fresh] = byValue.emplace(oid->toText(), name);
        // Not fatal, so a single run lists all the clashes.
        EXPECT_TRUE(fresh) << name << " repeats " << it->second;
    }
}

} // namespace

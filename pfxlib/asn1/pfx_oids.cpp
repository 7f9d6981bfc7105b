// The library's object-identifier constants, built from dotted text at load. They are constructed
// before the library's other static objects (among them the algorithm registrations that compare
// with them), whatever the link order.
#include <pfxlib/asn1/pfx_oids.h>

// clang-format off

namespace tev::asn1 {

// Among objects with init_priority the lower number is constructed first, and objects without one
// follow them all. A namespace-scope const has internal linkage unless an earlier declaration says
// extern, so a new name also needs its extern declaration in the included header before other
// files can use it. The compiler sees the dotted text only as a string and can't catch a mistyped
// arc.
#define PFX_OID(name, text) __attribute__((init_priority(200))) const CTvDERObjectIdentifier name(text)

// National identifiers under 1.2.804.2.1.1.1.
PFX_OID(id_dstu28147, "1.2.804.2.1.1.1.1.1.1");
// The five identifiers from here on extend id_dstu28147 by one arc, .1 to .5. An equality test
// against id_dstu28147 therefore matches none of them, while a prefix test would match them all.
PFX_OID(id_dstu28147_1, "1.2.804.2.1.1.1.1.1.1.1");
PFX_OID(id_dstu28147_2, "1.2.804.2.1.1.1.1.1.1.2");
PFX_OID(id_dstu28147_cfb, "1.2.804.2.1.1.1.1.1.1.3");
PFX_OID(id_dstu28147_4, "1.2.804.2.1.1.1.1.1.1.4");
PFX_OID(id_dstu28147_wrap, "1.2.804.2.1.1.1.1.1.1.5");
PFX_OID(id_dstu34311, "1.2.804.2.1.1.1.1.2.1");
// A sibling of id_dstu28147 under 1.2.804.2.1.1.1.1.1, not a child of id_dstu34311, so the digest
// can't be recognised from a common prefix.
PFX_OID(id_hmacWithDstu34311, "1.2.804.2.1.1.1.1.1.2");
PFX_OID(id_dstu4145, "1.2.804.2.1.1.1.1.3.1.1");
// A base to which a curve number is appended: curve 6 becomes 1.2.804.2.1.1.1.1.3.1.1.2.6, which
// the opening benchmark spells out in bytes as kCurve6.
PFX_OID(id_dstu4145_curves, "1.2.804.2.1.1.1.1.3.1.1.2");
// Two arcs longer than id_dstu4145, so its DER content takes 13 bytes against 11.
PFX_OID(id_dstu4145_be, "1.2.804.2.1.1.1.1.3.1.1.1.1");
// Arc 7845 doesn't fit in seven bits and is encoded as the two bytes BD 25 (61 * 128 + 37).
PFX_OID(id_dstuDH, "1.2.804.2.1.1.1.1.3.1.7845.1.1");
PFX_OID(id_dstuDH_curves, "1.2.804.2.1.1.1.1.3.1.7845.1.1.2");
// This code and the next differ in a single arc, 4.2.1 against 4.1.1. Swapping the two would still
// build and load, so check them by number when editing.
PFX_OID(id_EDRPOU_Code, "1.2.804.2.1.1.1.11.1.4.2.1");
PFX_OID(id_DRFOU_Code, "1.2.804.2.1.1.1.11.1.4.1.1");
PFX_OID(id_ua_2_1, "1.2.804.2.1.1.1.2.1");
PFX_OID(id_UAEnforced, "1.2.804.2.1.1.1.2.2");
PFX_OID(id_ua_2_3_1, "1.2.804.2.1.1.1.2.3.1");

// Private identifiers under 1.3.6.1.4.1.7845.
PFX_OID(id_private_123, "1.3.6.1.4.1.7845.123");
// 128 is the smallest arc that needs two content bytes, 81 00.
PFX_OID(id_private_123_128, "1.3.6.1.4.1.7845.123.128");
PFX_OID(id_private_123_7_1_1, "1.3.6.1.4.1.7845.123.7.1.1");
// The last arcs in this group have gaps (6 to 10, then 14 and 16), so they can't be generated by
// counting.
PFX_OID(id_private_2_1_6, "1.3.6.1.4.1.7845.2.1.6");
PFX_OID(id_private_2_1_7, "1.3.6.1.4.1.7845.2.1.7");
PFX_OID(id_private_2_1_8, "1.3.6.1.4.1.7845.2.1.8");
PFX_OID(id_private_2_1_9, "1.3.6.1.4.1.7845.2.1.9");
PFX_OID(id_private_2_1_10, "1.3.6.1.4.1.7845.2.1.10");
PFX_OID(id_private_2_1_14, "1.3.6.1.4.1.7845.2.1.14");
PFX_OID(id_private_2_1_16, "1.3.6.1.4.1.7845.2.1.16");

// PKCS #5.
PFX_OID(id_PBES2, "1.2.840.113549.1.5.13");
PFX_OID(id_PBKDF2, "1.2.840.113549.1.5.12");
// The pbeWith schemes fix digest and cipher in the identifier itself, so each pair needs its own
// constant. PBES2 and PBMAC1 leave those choices to their parameters, which must be read as well.
PFX_OID(pbeWithMD2AndDES_CBC, "1.2.840.113549.1.5.1");
PFX_OID(pbeWithMD5AndDES_CBC, "1.2.840.113549.1.5.3");
PFX_OID(pbeWithMD2AndRC2_CBC, "1.2.840.113549.1.5.4");
PFX_OID(pbeWithMD5AndRC2_CBC, "1.2.840.113549.1.5.6");
PFX_OID(pbeWithSHA1AndDES_CBC, "1.2.840.113549.1.5.10");
PFX_OID(pbeWithSHA1AndRC2_CBC, "1.2.840.113549.1.5.11");
PFX_OID(id_PBMAC1, "1.2.840.113549.1.5.14");

// PKCS #7 content types.
PFX_OID(id_data, "1.2.840.113549.1.7.1");
PFX_OID(id_signedData, "1.2.840.113549.1.7.2");
PFX_OID(id_envelopedData, "1.2.840.113549.1.7.3");
PFX_OID(id_signedAndEnvelopedData, "1.2.840.113549.1.7.4");
PFX_OID(id_digestedData, "1.2.840.113549.1.7.5");
PFX_OID(id_encryptedData, "1.2.840.113549.1.7.6");

// PKCS #12 bag types.
PFX_OID(keyBag, "1.2.840.113549.1.12.10.1.1");
// Bag types differ only in the last arc. The opening benchmark's bagOid(1) and bagOid(3) give the
// encoded forms of keyBag and certBag.
PFX_OID(pkcs8ShroudedKeyBag, "1.2.840.113549.1.12.10.1.2");
PFX_OID(certBag, "1.2.840.113549.1.12.10.1.3");
PFX_OID(crlBag, "1.2.840.113549.1.12.10.1.4");
PFX_OID(secretBag, "1.2.840.113549.1.12.10.1.5");
PFX_OID(safeContentsBag, "1.2.840.113549.1.12.10.1.6");

// PKCS #12 password-based encryption.
PFX_OID(pbeWithSHAAnd128BitRC4, "1.2.840.113549.1.12.1.1");
PFX_OID(pbeWithSHAAnd40BitRC4, "1.2.840.113549.1.12.1.2");
PFX_OID(pbeWithSHAAnd3_KeyTripleDES_CBC, "1.2.840.113549.1.12.1.3");
PFX_OID(pbeWithSHAAnd2_KeyTripleDES_CBC, "1.2.840.113549.1.12.1.4");
PFX_OID(pbeWithSHAAnd128BitRC2_CBC, "1.2.840.113549.1.12.1.5");
// Spelled with a lower-case w, unlike the five names above; references have to match this
// spelling.
PFX_OID(pbewithSHAAnd40BitRC2_CBC, "1.2.840.113549.1.12.1.6");

// PKCS #9.
PFX_OID(pkcs_9_at_emailAddress, "1.2.840.113549.1.9.1");
PFX_OID(pkcs_9_at_unstructuredName, "1.2.840.113549.1.9.2");
PFX_OID(id_contentType, "1.2.840.113549.1.9.3");
PFX_OID(id_messageDigest, "1.2.840.113549.1.9.4");
PFX_OID(pkcs_9_at_signingTime, "1.2.840.113549.1.9.5");
PFX_OID(pkcs_9_at_counterSignature, "1.2.840.113549.1.9.6");
PFX_OID(pkcs_9_at_challengePassword, "1.2.840.113549.1.9.7");
PFX_OID(pkcs_9_at_unstructuredAddress, "1.2.840.113549.1.9.8");
PFX_OID(pkcs_9_at_extendedCertificateAttributes, "1.2.840.113549.1.9.9");
PFX_OID(pkcs_9_at_signingDescription, "1.2.840.113549.1.9.13");
PFX_OID(pkcs_9_at_extensionRequest, "1.2.840.113549.1.9.14");
PFX_OID(pkcs_9_at_smimeCapabilities, "1.2.840.113549.1.9.15");
// The three identifiers from here hang below pkcs_9_at_smimeCapabilities: they are values listed
// inside that attribute, not attributes of their own.
PFX_OID(preferSignedData, "1.2.840.113549.1.9.15.1");
PFX_OID(canNotDecryptAny, "1.2.840.113549.1.9.15.2");
PFX_OID(sMIMECapabilitiesVersions, "1.2.840.113549.1.9.15.3");
PFX_OID(pkcs_9_at_friendlyName, "1.2.840.113549.1.9.20");
PFX_OID(pkcs_9_at_localKeyId, "1.2.840.113549.1.9.21");
// Arc 22 numbers certificate kinds rather than attributes: this value stands inside a certificate
// bag to say what the bag's content is.
PFX_OID(x509Certificate, "1.2.840.113549.1.9.22.1");
PFX_OID(sdsiCertificate, "1.2.840.113549.1.9.22.2");

// S/MIME and CMS.
PFX_OID(id_ct_TSTInfo, "1.2.840.113549.1.9.16.1.4");
// The arc after 9.16 sorts this group: 1 for content types, 2 for attributes, 3 for algorithms, 5
// for signature policy qualifiers and 6 for commitment types. Equal last numbers in different
// sub-arcs are unrelated.
PFX_OID(id_ct_compressedData, "1.2.840.113549.1.9.16.1.9");
PFX_OID(id_aa_receiptRequest, "1.2.840.113549.1.9.16.2.1");
PFX_OID(id_aa_contentHint, "1.2.840.113549.1.9.16.2.4");
PFX_OID(id_aa_contentIdentifier, "1.2.840.113549.1.9.16.2.7");
PFX_OID(id_aa_encrypKeyPref, "1.2.840.113549.1.9.16.2.11");
PFX_OID(id_aa_signingCertificate, "1.2.840.113549.1.9.16.2.12");
PFX_OID(id_aa_signatureTimeStampToken, "1.2.840.113549.1.9.16.2.14");
PFX_OID(id_aa_ets_sigPolicyId, "1.2.840.113549.1.9.16.2.15");
PFX_OID(id_aa_ets_commitmentType, "1.2.840.113549.1.9.16.2.16");
PFX_OID(id_aa_ets_signerLocation, "1.2.840.113549.1.9.16.2.17");
PFX_OID(id_aa_ets_otherSigCert, "1.2.840.113549.1.9.16.2.19");
PFX_OID(id_aa_ets_certificateRefs, "1.2.840.113549.1.9.16.2.21");
PFX_OID(id_aa_ets_certValues, "1.2.840.113549.1.9.16.2.23");
// A separate attribute from id_aa_signingCertificate (2.12) with a different structure, so code
// that accepts both has to compare with both and decode each in its own way.
PFX_OID(id_aa_signingCertificateV2, "1.2.840.113549.1.9.16.2.47");
PFX_OID(id_alg_CMS3DESwrap, "1.2.840.113549.1.9.16.3.6");
PFX_OID(id_alg_CMSRC2wrap, "1.2.840.113549.1.9.16.3.7");
PFX_OID(id_alg_PWRI_KEK, "1.2.840.113549.1.9.16.3.9");
PFX_OID(id_spq_ets_uri, "1.2.840.113549.1.9.16.5.1");
PFX_OID(id_spq_ets_unotice, "1.2.840.113549.1.9.16.5.2");
PFX_OID(id_cti_ets_proofOfOrigin, "1.2.840.113549.1.9.16.6.1");
PFX_OID(id_cti_ets_proofOfReceipt, "1.2.840.113549.1.9.16.6.2");
PFX_OID(id_cti_ets_proofOfDelivery, "1.2.840.113549.1.9.16.6.3");
PFX_OID(id_cti_ets_proofOfSender, "1.2.840.113549.1.9.16.6.4");
PFX_OID(id_cti_ets_proofOfApproval, "1.2.840.113549.1.9.16.6.5");
PFX_OID(id_cti_ets_proofOfCreation, "1.2.840.113549.1.9.16.6.6");

// X.509 extensions.
PFX_OID(id_ce_subjectDirectoryAttributes, "2.5.29.9");
PFX_OID(id_ce_subjectKeyIdentifier, "2.5.29.14");
PFX_OID(id_ce_keyUsage, "2.5.29.15");
PFX_OID(id_ce_privateKeyUsagePeriod, "2.5.29.16");
PFX_OID(id_ce_subjectAltName, "2.5.29.17");
PFX_OID(id_ce_issuerAltName, "2.5.29.18");
PFX_OID(id_ce_basicConstraints, "2.5.29.19");
PFX_OID(id_ce_cRLNumber, "2.5.29.20");
// Reason, hold instruction, invalidity date and certificate issuer (21, 23, 24, 29) belong to
// single CRL entries, whereas the CRL number and the delta indicator belong to the CRL as a whole.
PFX_OID(id_ce_cRLReasons, "2.5.29.21");
PFX_OID(id_ce_holdInstructionCode, "2.5.29.23");
PFX_OID(id_ce_invalidityDate, "2.5.29.24");
PFX_OID(id_ce_deltaCRLIndicator, "2.5.29.27");
PFX_OID(id_ce_issuingDistributionPoint, "2.5.29.28");
PFX_OID(id_ce_certificateIssuer, "2.5.29.29");
PFX_OID(id_ce_nameConstraints, "2.5.29.30");
PFX_OID(id_ce_cRLDistributionPoints, "2.5.29.31");
PFX_OID(id_ce_certificatePolicies, "2.5.29.32");
PFX_OID(id_ce_authorityKeyIdentifier, "2.5.29.35");
PFX_OID(id_ce_policyConstraints, "2.5.29.36");
PFX_OID(id_ce_extKeyUsage, "2.5.29.37");
PFX_OID(id_ce_freshestCRL, "2.5.29.46");
PFX_OID(id_ce_inhibitAnyPolicy, "2.5.29.54");
// Not an extension: it is a policy value that appears inside id_ce_certificatePolicies, hence the
// parent arc 32.
PFX_OID(anyPolicy, "2.5.29.32.0");

// PKIX.
PFX_OID(id_pe_qcStatements, "1.3.6.1.5.5.7.1.3");
PFX_OID(anyExtendedKeyUsage, "1.3.6.1.5.5.7.3.0");
PFX_OID(id_kp_serverAuth, "1.3.6.1.5.5.7.3.1");
PFX_OID(id_kp_clientAuth, "1.3.6.1.5.5.7.3.2");
PFX_OID(id_kp_codeSigning, "1.3.6.1.5.5.7.3.3");
PFX_OID(id_kp_emailProtection, "1.3.6.1.5.5.7.3.4");
PFX_OID(id_kp_ipsecEndSystem, "1.3.6.1.5.5.7.3.5");
PFX_OID(id_kp_ipsecTunnel, "1.3.6.1.5.5.7.3.6");
PFX_OID(id_kp_ipsecUser, "1.3.6.1.5.5.7.3.7");
PFX_OID(id_kp_timeStamping, "1.3.6.1.5.5.7.3.8");
PFX_OID(id_kp_OCSPSigning, "1.3.6.1.5.5.7.3.9");
// Policy qualifiers use sub-arc 2 and key purposes sub-arc 3. id_qt_cps and id_kp_serverAuth both
// end in .1, so the last arc alone doesn't identify a value.
PFX_OID(id_qt_cps, "1.3.6.1.5.5.7.2.1");
PFX_OID(id_qt_unotice, "1.3.6.1.5.5.7.2.2");
PFX_OID(id_pkix_ocsp, "1.3.6.1.5.5.7.48.1");
// The identifiers below id_pkix_ocsp name response types and extensions of OCSP messages, while
// the parent itself is the access method put in certificates.
PFX_OID(id_pkix_ocsp_basic, "1.3.6.1.5.5.7.48.1.1");
PFX_OID(id_pkix_ocsp_nonce, "1.3.6.1.5.5.7.48.1.2");
PFX_OID(id_pkix_ocsp_crl, "1.3.6.1.5.5.7.48.1.3");
PFX_OID(id_pkix_ocsp_response, "1.3.6.1.5.5.7.48.1.4");
PFX_OID(id_pkix_ocsp_nocheck, "1.3.6.1.5.5.7.48.1.5");
PFX_OID(id_pkix_ocsp_archive_cutoff, "1.3.6.1.5.5.7.48.1.6");
PFX_OID(id_pkix_ocsp_service_locator, "1.3.6.1.5.5.7.48.1.7");
PFX_OID(id_pda_dateOfBirth, "1.3.6.1.5.5.7.9.1");
PFX_OID(id_pda_placeOfBirth, "1.3.6.1.5.5.7.9.2");
PFX_OID(id_pda_gender, "1.3.6.1.5.5.7.9.3");
PFX_OID(id_pda_countryOfCitizenship, "1.3.6.1.5.5.7.9.4");
PFX_OID(id_pda_countryOfResidence, "1.3.6.1.5.5.7.9.5");

// ETSI qualified certificates and other key purposes.
PFX_OID(id_etsi_qcs_QcCompliance, "0.4.0.1862.1.1");
// Like the compliance identifier, this marks one statement inside id_pe_qcStatements and isn't an
// extension by itself.
PFX_OID(id_etsi_qcs_QcLimitValue, "0.4.0.1862.1.2");
PFX_OID(id_kp_smartcardlogon, "1.3.6.1.4.1.311.20.2.2");

// X.500 attribute types.
PFX_OID(id_at_commonName, "2.5.4.3");
PFX_OID(id_at_surname, "2.5.4.4");
PFX_OID(id_at_serialNumber, "2.5.4.5");
// Built from another constant instead of text, so it takes the next priority: at 201 everything of
// priority 200 is already constructed. It compares as the same identifier, 2.5.4.5.
__attribute__((init_priority(201))) const CTvDERObjectIdentifier id_at_serialNumberAlias(id_at_serialNumber);
PFX_OID(id_at_countryName, "2.5.4.6");
PFX_OID(id_at_localityName, "2.5.4.7");
PFX_OID(id_at_stateOrProvinceName, "2.5.4.8");
PFX_OID(id_at_streetAddress, "2.5.4.9");
PFX_OID(id_at_organizationName, "2.5.4.10");
PFX_OID(id_at_organizationalUnitName, "2.5.4.11");
PFX_OID(id_at_title, "2.5.4.12");
PFX_OID(id_at_businessCategory, "2.5.4.15");
PFX_OID(id_at_postalAddress, "2.5.4.16");
PFX_OID(id_at_postalCode, "2.5.4.17");
PFX_OID(id_at_givenName, "2.5.4.42");
PFX_OID(id_at_initials, "2.5.4.43");
PFX_OID(id_at_generationQualifier, "2.5.4.44");
PFX_OID(id_at_uniqueIdentifier, "2.5.4.45");
PFX_OID(id_at_dnQualifier, "2.5.4.46");
PFX_OID(id_at_pseudonym, "2.5.4.65");
// Arc 19200300 takes four content bytes, 89 93 F2 2C, so code that handles arcs must not assume 16
// bits.
PFX_OID(domainComponent, "0.9.2342.19200300.100.1.25");
PFX_OID(userId, "0.9.2342.19200300.100.1.1");
PFX_OID(id_isismtt_at_nameAtBirth, "1.3.36.8.3.14");

// PKCS #1 and PKCS #3.
PFX_OID(rsaEncryption, "1.2.840.113549.1.1.1");
PFX_OID(md2WithRSAEncryption, "1.2.840.113549.1.1.2");
PFX_OID(md4WithRSAEncryption, "1.2.840.113549.1.1.3");
PFX_OID(md5WithRSAEncryption, "1.2.840.113549.1.1.4");
PFX_OID(sha1WithRSAEncryption, "1.2.840.113549.1.1.5");
PFX_OID(rsaOAEPEncryptionSET, "1.2.840.113549.1.1.6");
PFX_OID(id_RSAES_OAEP, "1.2.840.113549.1.1.7");
// id_mgf1 and id_pSpecified aren't encryption or signature algorithms; they occur within OAEP
// parameters, and id_mgf1 in PSS parameters too.
PFX_OID(id_mgf1, "1.2.840.113549.1.1.8");
PFX_OID(id_pSpecified, "1.2.840.113549.1.1.9");
PFX_OID(id_RSASSA_PSS, "1.2.840.113549.1.1.10");
PFX_OID(sha256WithRSAEncryption, "1.2.840.113549.1.1.11");
PFX_OID(sha384WithRSAEncryption, "1.2.840.113549.1.1.12");
PFX_OID(sha512WithRSAEncryption, "1.2.840.113549.1.1.13");
// SHA-224 is numbered after SHA-512 here, but before SHA-256 among the HMAC identifiers below, so
// an offset can't map one family to the other.
PFX_OID(sha224WithRSAEncryption, "1.2.840.113549.1.1.14");
PFX_OID(dhKeyAgreement, "1.2.840.113549.1.3.1");

// RSA Data Security algorithms.
PFX_OID(md2, "1.2.840.113549.2.2");
PFX_OID(md4, "1.2.840.113549.2.4");
PFX_OID(md5, "1.2.840.113549.2.5");
// The HMACs share the arc 1.2.840.113549.2 with the plain digests, so that prefix doesn't tell a
// MAC from a digest.
PFX_OID(id_hmacWithSHA1, "1.2.840.113549.2.7");
PFX_OID(id_hmacWithSHA224, "1.2.840.113549.2.8");
PFX_OID(id_hmacWithSHA256, "1.2.840.113549.2.9");
PFX_OID(id_hmacWithSHA384, "1.2.840.113549.2.10");
PFX_OID(id_hmacWithSHA512, "1.2.840.113549.2.11");
PFX_OID(rc2_CBC, "1.2.840.113549.3.2");
PFX_OID(des_EDE3_CBC, "1.2.840.113549.3.7");

#undef PFX_OID

} // namespace tev::asn1

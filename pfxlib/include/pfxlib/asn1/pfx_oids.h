// Object identifiers the PKCS#12 library recognises or writes: algorithms, content types, bag
// types, attributes, extensions and the national and private arcs. They are built from their
// dotted text when the library loads, before anything else of it runs, and never change.
#pragma once

#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/export.h>

namespace tev::asn1 {

// National identifiers under 1.2.804.2.1.1.1.
/// GOST 28147-89 encryption arc (1.2.804.2.1.1.1.1.1.1).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu28147;
/// arc 1 under the GOST 28147 arc (1.2.804.2.1.1.1.1.1.1.1).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu28147_1;
/// arc 2 under the GOST 28147 arc (1.2.804.2.1.1.1.1.1.1.2).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu28147_2;
/// GOST 28147-89 gamma with feedback (1.2.804.2.1.1.1.1.1.1.3).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu28147_cfb;
/// arc 4 under the GOST 28147 arc (1.2.804.2.1.1.1.1.1.1.4).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu28147_4;
/// GOST 28147-89 key wrapping; the first arc the GOST 28147 identifiers do not take
/// (1.2.804.2.1.1.1.1.1.1.5).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu28147_wrap;
/// GOST 34.311-95 hash (1.2.804.2.1.1.1.1.2.1).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu34311;
/// HMAC with GOST 34.311 (a sibling of the GOST 28147 arc) (1.2.804.2.1.1.1.1.1.2).
PFXLIB_API extern const CTvDERObjectIdentifier id_hmacWithDstu34311;
/// DSTU 4145-2002, polynomial basis, little-endian octet strings (1.2.804.2.1.1.1.1.3.1.1).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu4145;
/// arc of the ten DSTU 4145 standard curves .0 to .9 (1.2.804.2.1.1.1.1.3.1.1.2).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu4145_curves;
/// DSTU 4145-2002, polynomial basis, big-endian octet strings (1.2.804.2.1.1.1.1.3.1.1.1.1).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstu4145_be;
/// DSTU key agreement (1.2.804.2.1.1.1.1.3.1.7845.1.1).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstuDH;
/// arc of the ten DSTU key-agreement standard curves .0 to .9 (1.2.804.2.1.1.1.1.3.1.7845.1.1.2).
PFXLIB_API extern const CTvDERObjectIdentifier id_dstuDH_curves;
/// organisation registry code (1.2.804.2.1.1.1.11.1.4.2.1).
PFXLIB_API extern const CTvDERObjectIdentifier id_EDRPOU_Code;
/// personal taxpayer number (1.2.804.2.1.1.1.11.1.4.1.1).
PFXLIB_API extern const CTvDERObjectIdentifier id_DRFOU_Code;
PFXLIB_API extern const CTvDERObjectIdentifier id_ua_2_1;
/// enhanced certificate (1.2.804.2.1.1.1.2.2).
PFXLIB_API extern const CTvDERObjectIdentifier id_UAEnforced;
PFXLIB_API extern const CTvDERObjectIdentifier id_ua_2_3_1;

// Private identifiers under 1.3.6.1.4.1.7845.
PFXLIB_API extern const CTvDERObjectIdentifier id_private_123;
PFXLIB_API extern const CTvDERObjectIdentifier id_private_123_128;
PFXLIB_API extern const CTvDERObjectIdentifier id_private_123_7_1_1;
/// temporary start certificate (1.3.6.1.4.1.7845.2.1.6).
PFXLIB_API extern const CTvDERObjectIdentifier id_private_2_1_6;
/// external user identifier (1.3.6.1.4.1.7845.2.1.7).
PFXLIB_API extern const CTvDERObjectIdentifier id_private_2_1_7;
PFXLIB_API extern const CTvDERObjectIdentifier id_private_2_1_8;
/// key purpose for issuing start certificates (1.3.6.1.4.1.7845.2.1.9).
PFXLIB_API extern const CTvDERObjectIdentifier id_private_2_1_9;
/// key-agreement public key (1.3.6.1.4.1.7845.2.1.10).
PFXLIB_API extern const CTvDERObjectIdentifier id_private_2_1_10;
PFXLIB_API extern const CTvDERObjectIdentifier id_private_2_1_14;
/// owner identifier (1.3.6.1.4.1.7845.2.1.16).
PFXLIB_API extern const CTvDERObjectIdentifier id_private_2_1_16;

// PKCS #5.
PFXLIB_API extern const CTvDERObjectIdentifier id_PBES2;
// Names a key derivation, not a cipher: it stands inside the PBES2 parameters, paired with
// PBKDF2-params by CTvPBKDF2AlgorithmIdentifier. It does not tell which pseudo-random function
// runs; CTvPBES2AlgorithmIdentifier derives with HMAC-GOST 34.311 whatever the parameters name.
PFXLIB_API extern const CTvDERObjectIdentifier id_PBKDF2;
// In this older PKCS #5 family one identifier fixes both hash and cipher, and the parameters hold
// just a salt and an iteration count. PBES2 instead nests separate identifiers for derivation and
// encryption.
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithMD2AndDES_CBC;
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithMD5AndDES_CBC;
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithMD2AndRC2_CBC;
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithMD5AndRC2_CBC;
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithSHA1AndDES_CBC;
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithSHA1AndRC2_CBC;
// A password-based MAC scheme, so it marks authentication and must not be looked up as a way to
// decrypt content.
PFXLIB_API extern const CTvDERObjectIdentifier id_PBMAC1;

// PKCS #7 content types.
PFXLIB_API extern const CTvDERObjectIdentifier id_data;
// As the type of a PFX authSafe this means integrity by signature, whereas id_data goes with a
// password MAC in macData. CTvPfx::getAuthentificatedSafe decodes data content.
PFXLIB_API extern const CTvDERObjectIdentifier id_signedData;
// The content key travels encrypted for each recipient, so opening it takes a recipient's key and
// not just a password, unlike id_encryptedData.
PFXLIB_API extern const CTvDERObjectIdentifier id_envelopedData;
PFXLIB_API extern const CTvDERObjectIdentifier id_signedAndEnvelopedData;
PFXLIB_API extern const CTvDERObjectIdentifier id_digestedData;
// The type whose content is CTvPKCS7EncryptedData. That structure has no recipient list, so the
// key must come from outside it; in PKCS#12 it is derived from the password.
PFXLIB_API extern const CTvDERObjectIdentifier id_encryptedData;

// PKCS #12 bag types.
PFXLIB_API extern const CTvDERObjectIdentifier keyBag;
// The last arc is what bagType returns, here 2. The registry record stores a pointer to the
// identifier, not a copy, so an identifier registered there must outlive the registry, as a
// namespace-scope constant does.
PFXLIB_API extern const CTvDERObjectIdentifier pkcs8ShroudedKeyBag;
// Last arc 3. It chooses the bag class, while a second identifier inside the value,
// x509Certificate or sdsiCertificate, tells how the certificate itself is held.
PFXLIB_API extern const CTvDERObjectIdentifier certBag;
PFXLIB_API extern const CTvDERObjectIdentifier crlBag;
// Last arc 5. The value carries its own type identifier, so this one alone does not say what the
// secret is.
PFXLIB_API extern const CTvDERObjectIdentifier secretBag;
// Last arc 6. The value is again a sequence of bags, which makes reading recursive;
// CTvPKCS12SafeContents::kMaxNesting bounds the depth.
PFXLIB_API extern const CTvDERObjectIdentifier safeContentsBag;

// PKCS #12 password-based encryption.
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithSHAAnd128BitRC4;
// The PKCS #12 schemes derive the key with that standard's own function, not PBKDF2, from the
// password as big-endian UTF-16 with a two-byte zero terminator. The same password given as other
// octets yields another key. This scheme takes 5 key bytes.
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithSHAAnd40BitRC4;
// Takes 24 key bytes and an 8-byte initialisation vector, each derived from the password in its
// own run with a different purpose byte.
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithSHAAnd3_KeyTripleDES_CBC;
// Derives 16 key bytes; the first 8 serve again as the third DES key.
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithSHAAnd2_KeyTripleDES_CBC;
PFXLIB_API extern const CTvDERObjectIdentifier pbeWithSHAAnd128BitRC2_CBC;
// The lower-case w in "with" differs from the names above, so a search for "pbeWith" in exact case
// misses this one.
PFXLIB_API extern const CTvDERObjectIdentifier pbewithSHAAnd40BitRC2_CBC;

// PKCS #9.
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_emailAddress;
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_unstructuredName;
PFXLIB_API extern const CTvDERObjectIdentifier id_contentType;
// When a CMS signer has signed attributes, this and id_contentType must both be among them. The
// signature then covers the DER of the attribute set, and this digest is what ties it to the
// content.
PFXLIB_API extern const CTvDERObjectIdentifier id_messageDigest;
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_signingTime;
// An unsigned attribute: it signs the signature value of the enclosing signer, not the content, so
// it can be added later without breaking that signature.
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_counterSignature;
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_challengePassword;
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_unstructuredAddress;
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_extendedCertificateAttributes;
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_signingDescription;
// Carries X.509 extensions inside a certification request, so its value is read as an extension
// list, not as a plain string.
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_extensionRequest;
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_smimeCapabilities;
PFXLIB_API extern const CTvDERObjectIdentifier preferSignedData;
PFXLIB_API extern const CTvDERObjectIdentifier canNotDecryptAny;
PFXLIB_API extern const CTvDERObjectIdentifier sMIMECapabilitiesVersions;
// A bag attribute holding the display name as a BMPString, two bytes per character. It is meant
// for people and need not be unique.
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_friendlyName;
// A bag attribute holding an OCTET STRING. Equal values on a key bag and a certificate bag mark
// them as a pair, so both must be written with the same bytes.
PFXLIB_API extern const CTvDERObjectIdentifier pkcs_9_at_localKeyId;
// The inner type in a certificate bag: CTvPKCS12CertBag writes the certificate's DER wrapped in an
// OCTET STRING under it.
PFXLIB_API extern const CTvDERObjectIdentifier x509Certificate;
// The inner type CTvPKCS12CertBag writes for any other certificate value, which goes under [0] as
// it is, without the OCTET STRING wrapping.
PFXLIB_API extern const CTvDERObjectIdentifier sdsiCertificate;

// S/MIME and CMS.
PFXLIB_API extern const CTvDERObjectIdentifier id_ct_TSTInfo;
PFXLIB_API extern const CTvDERObjectIdentifier id_ct_compressedData;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_receiptRequest;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_contentHint;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_contentIdentifier;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_encrypKeyPref;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_signingCertificate;
// An unsigned attribute whose time stamp covers the signature value, so it can be obtained after
// signing.
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_signatureTimeStampToken;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_ets_sigPolicyId;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_ets_commitmentType;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_ets_signerLocation;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_ets_otherSigCert;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_ets_certificateRefs;
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_ets_certValues;
// Names the hash used for the certificate reference, where id_aa_signingCertificate is fixed to
// SHA-1; the two values have different syntax and need separate readers.
PFXLIB_API extern const CTvDERObjectIdentifier id_aa_signingCertificateV2;
PFXLIB_API extern const CTvDERObjectIdentifier id_alg_CMS3DESwrap;
PFXLIB_API extern const CTvDERObjectIdentifier id_alg_CMSRC2wrap;
PFXLIB_API extern const CTvDERObjectIdentifier id_alg_PWRI_KEK;
PFXLIB_API extern const CTvDERObjectIdentifier id_spq_ets_uri;
PFXLIB_API extern const CTvDERObjectIdentifier id_spq_ets_unotice;
PFXLIB_API extern const CTvDERObjectIdentifier id_cti_ets_proofOfOrigin;
PFXLIB_API extern const CTvDERObjectIdentifier id_cti_ets_proofOfReceipt;
PFXLIB_API extern const CTvDERObjectIdentifier id_cti_ets_proofOfDelivery;
PFXLIB_API extern const CTvDERObjectIdentifier id_cti_ets_proofOfSender;
PFXLIB_API extern const CTvDERObjectIdentifier id_cti_ets_proofOfApproval;
PFXLIB_API extern const CTvDERObjectIdentifier id_cti_ets_proofOfCreation;

// X.509 extensions.
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_subjectDirectoryAttributes;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_subjectKeyIdentifier;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_keyUsage;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_privateKeyUsagePeriod;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_subjectAltName;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_issuerAltName;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_basicConstraints;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_cRLNumber;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_cRLReasons;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_holdInstructionCode;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_invalidityDate;
// Marks a CRL that lists changes since a base CRL number. Taken for a full CRL, it would make
// earlier revocations seem absent.
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_deltaCRLIndicator;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_issuingDistributionPoint;
// A CRL entry extension for indirect CRLs. An entry without it inherits the issuer from the entry
// before, so entries must be read in order.
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_certificateIssuer;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_nameConstraints;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_cRLDistributionPoints;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_certificatePolicies;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_authorityKeyIdentifier;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_policyConstraints;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_extKeyUsage;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_freshestCRL;
PFXLIB_API extern const CTvDERObjectIdentifier id_ce_inhibitAnyPolicy;
// A policy value used inside id_ce_certificatePolicies, not an extension of its own.
PFXLIB_API extern const CTvDERObjectIdentifier anyPolicy;

// PKIX.
PFXLIB_API extern const CTvDERObjectIdentifier id_pe_qcStatements;
// A value listed inside id_ce_extKeyUsage that stands for any purpose; a test for one exact
// purpose does not match it.
PFXLIB_API extern const CTvDERObjectIdentifier anyExtendedKeyUsage;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_serverAuth;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_clientAuth;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_codeSigning;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_emailProtection;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_ipsecEndSystem;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_ipsecTunnel;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_ipsecUser;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_timeStamping;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_OCSPSigning;
PFXLIB_API extern const CTvDERObjectIdentifier id_qt_cps;
PFXLIB_API extern const CTvDERObjectIdentifier id_qt_unotice;
PFXLIB_API extern const CTvDERObjectIdentifier id_pkix_ocsp;
PFXLIB_API extern const CTvDERObjectIdentifier id_pkix_ocsp_basic;
PFXLIB_API extern const CTvDERObjectIdentifier id_pkix_ocsp_nonce;
PFXLIB_API extern const CTvDERObjectIdentifier id_pkix_ocsp_crl;
PFXLIB_API extern const CTvDERObjectIdentifier id_pkix_ocsp_response;
// Placed in an OCSP responder's certificate to say its own revocation need not be checked, which
// avoids an endless chain of queries.
PFXLIB_API extern const CTvDERObjectIdentifier id_pkix_ocsp_nocheck;
PFXLIB_API extern const CTvDERObjectIdentifier id_pkix_ocsp_archive_cutoff;
PFXLIB_API extern const CTvDERObjectIdentifier id_pkix_ocsp_service_locator;
PFXLIB_API extern const CTvDERObjectIdentifier id_pda_dateOfBirth;
PFXLIB_API extern const CTvDERObjectIdentifier id_pda_placeOfBirth;
PFXLIB_API extern const CTvDERObjectIdentifier id_pda_gender;
PFXLIB_API extern const CTvDERObjectIdentifier id_pda_countryOfCitizenship;
PFXLIB_API extern const CTvDERObjectIdentifier id_pda_countryOfResidence;

// ETSI qualified certificates and other key purposes.
PFXLIB_API extern const CTvDERObjectIdentifier id_etsi_qcs_QcCompliance;
// A statement inside id_pe_qcStatements. The limit is amount times ten to the exponent: amount 5
// with exponent 3 means 5000 in the given currency.
PFXLIB_API extern const CTvDERObjectIdentifier id_etsi_qcs_QcLimitValue;
PFXLIB_API extern const CTvDERObjectIdentifier id_kp_smartcardlogon;

// X.500 attribute types.
PFXLIB_API extern const CTvDERObjectIdentifier id_at_commonName;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_surname;
// An attribute of a distinguished name, usually text; it is not the INTEGER serial number that
// identifies a certificate under its issuer.
PFXLIB_API extern const CTvDERObjectIdentifier id_at_serialNumber;
/// Second name of id_at_serialNumber.
PFXLIB_API extern const CTvDERObjectIdentifier id_at_serialNumberAlias;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_countryName;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_localityName;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_stateOrProvinceName;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_streetAddress;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_organizationName;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_organizationalUnitName;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_title;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_businessCategory;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_postalAddress;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_postalCode;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_givenName;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_initials;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_generationQualifier;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_uniqueIdentifier;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_dnQualifier;
PFXLIB_API extern const CTvDERObjectIdentifier id_at_pseudonym;
PFXLIB_API extern const CTvDERObjectIdentifier domainComponent;
PFXLIB_API extern const CTvDERObjectIdentifier userId;
PFXLIB_API extern const CTvDERObjectIdentifier id_isismtt_at_nameAtBirth;

// PKCS #1 and PKCS #3.
PFXLIB_API extern const CTvDERObjectIdentifier rsaEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier md2WithRSAEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier md4WithRSAEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier md5WithRSAEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier sha1WithRSAEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier rsaOAEPEncryptionSET;
PFXLIB_API extern const CTvDERObjectIdentifier id_RSAES_OAEP;
// Not a signature or cipher: it names the mask generation function within OAEP and PSS parameters,
// and its own parameter names a hash.
PFXLIB_API extern const CTvDERObjectIdentifier id_mgf1;
PFXLIB_API extern const CTvDERObjectIdentifier id_pSpecified;
// The hash is named in the parameters, so unlike sha256WithRSAEncryption the identifier alone is
// not enough to verify a signature.
PFXLIB_API extern const CTvDERObjectIdentifier id_RSASSA_PSS;
PFXLIB_API extern const CTvDERObjectIdentifier sha256WithRSAEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier sha384WithRSAEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier sha512WithRSAEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier sha224WithRSAEncryption;
PFXLIB_API extern const CTvDERObjectIdentifier dhKeyAgreement;

// RSA Data Security algorithms.
PFXLIB_API extern const CTvDERObjectIdentifier md2;
PFXLIB_API extern const CTvDERObjectIdentifier md4;
PFXLIB_API extern const CTvDERObjectIdentifier md5;
// The default pseudo-random function of PBKDF2-params, which DER leaves out when it applies; an
// absent function therefore means this one in the standard.
PFXLIB_API extern const CTvDERObjectIdentifier id_hmacWithSHA1;
PFXLIB_API extern const CTvDERObjectIdentifier id_hmacWithSHA224;
PFXLIB_API extern const CTvDERObjectIdentifier id_hmacWithSHA256;
PFXLIB_API extern const CTvDERObjectIdentifier id_hmacWithSHA384;
PFXLIB_API extern const CTvDERObjectIdentifier id_hmacWithSHA512;
// The parameters encode the effective key length as a version number, not as bits: 58 stands for
// 128 bits, 120 for 64 and 160 for 40.
PFXLIB_API extern const CTvDERObjectIdentifier rc2_CBC;
// Uses a 24-byte key and carries its 8-byte initialisation vector as the parameter. Named as a
// PBES2 encryption scheme, it is refused by CTvPBES2AlgorithmIdentifier, which takes GOST 28147.
PFXLIB_API extern const CTvDERObjectIdentifier des_EDE3_CBC;

} // namespace tev::asn1

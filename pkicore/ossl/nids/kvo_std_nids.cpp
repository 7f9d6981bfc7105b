// The standard object numbers the system names hold the crypto library's values: a number that
// drifted would send an extension or a name attribute to the wrong object.
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include <openssl/obj_mac.h>

#include <pkicore/ossl/nids/kvo_nids.h>

namespace kvo::ossl {

// These checks run at compile time and produce no code. A constant added to the header is guarded
// only once it has a line of its own here.
static_assert(kNidRsaEncryption == NID_rsaEncryption);
static_assert(kNidSha1WithRsaEncryption == NID_sha1WithRSAEncryption);

// Name attribute numbers. The library's constants for the three attributes from PKCS #9 carry a
// pkcs9 prefix, so the names on the two sides differ while the values must agree.
static_assert(kNidCommonName == NID_commonName);
static_assert(kNidLocalityName == NID_localityName);
static_assert(kNidOrganizationName == NID_organizationName);
static_assert(kNidOrganizationalUnitName == NID_organizationalUnitName);
static_assert(kNidEmailAddress == NID_pkcs9_emailAddress);
static_assert(kNidUnstructuredName == NID_pkcs9_unstructuredName);
static_assert(kNidChallengePassword == NID_pkcs9_challengePassword);
static_assert(kNidGivenName == NID_givenName);
static_assert(kNidSurname == NID_surname);
static_assert(kNidSerialNumber == NID_serialNumber);
static_assert(kNidTitle == NID_title);
static_assert(kNidTelephoneNumber == NID_telephoneNumber);

// Extension numbers. printOwn in v3_print.cpp chooses a cast by them, so a wrong value could have
// one decoded structure read as another type.
static_assert(kNidNsCertType == NID_netscape_cert_type);
static_assert(kNidSubjectKeyIdentifier == NID_subject_key_identifier);
static_assert(kNidKeyUsage == NID_key_usage);
static_assert(kNidPrivateKeyUsagePeriod == NID_private_key_usage_period);
static_assert(kNidSubjectAltName == NID_subject_alt_name);
static_assert(kNidIssuerAltName == NID_issuer_alt_name);
static_assert(kNidCrlNumber == NID_crl_number);
static_assert(kNidCertificatePolicies == NID_certificate_policies);
static_assert(kNidAuthorityKeyIdentifier == NID_authority_key_identifier);
static_assert(kNidCrlDistributionPoints == NID_crl_distribution_points);
static_assert(kNidExtKeyUsage == NID_ext_key_usage);
// addExtMethods aliases this number to the CRL number method, and the freshest CRL number to the
// distribution points method, so both ends of each pair are checked here.
static_assert(kNidDeltaCrl == NID_delta_crl);
// The library calls the authority form plain info_access and the subject form sinfo_access.
static_assert(kNidAuthorityInfoAccess == NID_info_access);
static_assert(kNidSubjectInfoAccess == NID_sinfo_access);
static_assert(kNidProxyCertInfo == NID_proxyCertInfo);
static_assert(kNidSubjectDirectoryAttributes == NID_subject_directory_attributes);
static_assert(kNidIssuingDistributionPoint == NID_issuing_distribution_point);
static_assert(kNidCertificateIssuer == NID_certificate_issuer);
static_assert(kNidFreshestCrl == NID_freshest_crl);

// Every standard number lies below the system's own numbering.
static_assert(kNidTelephoneNumber < KVO_NID_AES_128_OCB && kNidFreshestCrl < KVO_NID_AES_128_OCB);

} // namespace kvo::ossl

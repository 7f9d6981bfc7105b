// Numbers of the standard objects the system's code names: below 958 the system's numbering and
// the crypto library's agree, so these are the library's standard NIDs. Pass them, as every system
// number, to the Kvo_OBJ_ functions and their users. The system's own objects, from 958 on, are
// named in <pkicore/ossl/nids/kvo_nids.h>.
#pragma once

namespace kvo::ossl {

// Algorithms.
inline constexpr int kNidRsaEncryption = 6;
inline constexpr int kNidSha1WithRsaEncryption = 65;

// Name attributes.
inline constexpr int kNidCommonName = 13;
inline constexpr int kNidLocalityName = 15;
inline constexpr int kNidOrganizationName = 17;
inline constexpr int kNidOrganizationalUnitName = 18;
inline constexpr int kNidEmailAddress = 48;
inline constexpr int kNidUnstructuredName = 49;
inline constexpr int kNidChallengePassword = 54;
inline constexpr int kNidGivenName = 99;
inline constexpr int kNidSurname = 100;
inline constexpr int kNidSerialNumber = 105;
inline constexpr int kNidTitle = 106;
inline constexpr int kNidTelephoneNumber = 864;

// Certificate and CRL extensions.
inline constexpr int kNidNsCertType = 71;
inline constexpr int kNidSubjectKeyIdentifier = 82;
inline constexpr int kNidKeyUsage = 83;
inline constexpr int kNidPrivateKeyUsagePeriod = 84;
inline constexpr int kNidSubjectAltName = 85;
inline constexpr int kNidIssuerAltName = 86;
inline constexpr int kNidCrlNumber = 88;
inline constexpr int kNidCertificatePolicies = 89;
inline constexpr int kNidAuthorityKeyIdentifier = 90;
inline constexpr int kNidCrlDistributionPoints = 103;
inline constexpr int kNidExtKeyUsage = 126;
inline constexpr int kNidDeltaCrl = 140;
inline constexpr int kNidAuthorityInfoAccess = 177;
inline constexpr int kNidSubjectInfoAccess = 398;
inline constexpr int kNidProxyCertInfo = 663;
inline constexpr int kNidSubjectDirectoryAttributes = 769;
inline constexpr int kNidIssuingDistributionPoint = 770;
inline constexpr int kNidCertificateIssuer = 771;
inline constexpr int kNidFreshestCrl = 857;

} // namespace kvo::ossl

// Safe bags of the PFX container tests built by hand (so they do not depend on the writers under
// test): a DSTU 4145 key on a standard curve, a P-256 key made by openssl, certificate, CRL, secret
// and unknown bags, with or without a localKeyId attribute.
#pragma once

#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvDER.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <string>

namespace pfxfix {

using pfxtest::tlv;

using pfxtest::oidHex;

/// PKCS#8 of a DSTU 4145 key on standard curve 6 (m = 257), little-endian identifier; d differs by
/// seed and stays far below the order.
inline std::string dstuKeyInfo(unsigned seed)
{
    tev::asn1::CTvDERObjectIdentifier curve = tev::asn1::id_dstu4145_curves;
    curve.appendArc(6);
    std::string d;
    for (unsigned i = 0; i < 31; ++i) {
        d += testsupport::toHex({static_cast<std::uint8_t>(seed * 29 + i * 7 + 1)});
    }
    d += "01";
    const std::string algorithm = tlv(0x30, oidHex(tev::asn1::id_dstu4145) + tlv(0x30, oidHex(curve)));
    return tlv(0x30, "020100" + algorithm + tlv(0x04, d));
}

/// PKCS#8 of a P-256 key (openssl genpkey | openssl pkcs8 -topk8 -nocrypt).
inline std::string ecKeyInfo()
{
    return pfxtest::hexOf(pfxtest::readFixture("ec_key_pkcs8.der"));
}

inline std::string certificateDer()
{
    return pfxtest::hexOf(pfxtest::readFixture("certificate.der"));
}

inline std::string crlDer()
{
    return pfxtest::hexOf(pfxtest::readFixture("x509_crl_revoked_entries.der"));
}

/// SET { localKeyId attribute } (empty id: no attribute SET at all).
inline std::string localKeyIdAttributes(const std::string& idHex)
{
    if (idHex.empty()) {
        return "";
    }
    return tlv(0x31, tlv(0x30, oidHex(tev::asn1::pkcs_9_at_localKeyId) + tlv(0x31, tlv(0x04, idHex))));
}

/// SafeBag { bag OID 1.2.840.113549.1.12.10.1.<arc>, [0] value, attributes }.
inline std::string bag(unsigned arc, const std::string& valueHex, const std::string& attributesHex = "")
{
    const std::string id = oidHex(("1.2.840.113549.1.12.10.1." + std::to_string(arc)).c_str());
    return tlv(0x30, id + tlv(0xA0, valueHex) + attributesHex);
}

inline std::string keyBag(const std::string& keyInfoHex, const std::string& attributesHex = "")
{
    return bag(1, keyInfoHex, attributesHex);
}

inline std::string certBag(const std::string& certHex, const std::string& attributesHex = "")
{
    return bag(3, tlv(0x30, oidHex(tev::asn1::x509Certificate) + tlv(0xA0, tlv(0x04, certHex))),
               attributesHex);
}

inline std::string crlBag(const std::string& crlHex)
{
    return bag(4, tlv(0x30, oidHex(tev::asn1::x509Certificate) + tlv(0xA0, tlv(0x04, crlHex))));
}

inline std::string secretBag(const std::string& valueHex)
{
    return bag(5, tlv(0x30, oidHex("1.3.6.1.4.1.7845.2.99") + tlv(0xA0, tlv(0x04, valueHex))));
}

/// A bag of type 7, which no list takes.
inline std::string unknownBag()
{
    return bag(7, tlv(0x04, "0102"));
}

inline tev::CTvByteArray bytesOf(const std::string& hex)
{
    return pfxtest::hexBytes(hex.c_str());
}

} // namespace pfxfix

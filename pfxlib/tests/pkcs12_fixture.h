// Builders shared by the tests of the PKCS#12 structures: DER hex of identifiers, integers and
// algorithm identifiers, and objects read from hex.
#pragma once

#include "pfx_test_util.h"

#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/pfx_oids.h>

#include <memory>
#include <string>

namespace pkcs12test {

using pfxtest::tlv;

using pfxtest::oidHex;

inline std::string intHex(std::int64_t v)
{
    return pfxtest::derHex(tev::asn1::CTvDERInteger(v));
}

/// An object read from hex, shared.
inline tev::asn1::TvASN1ObjectPtr parse(const std::string& hex)
{
    return tev::asn1::TvASN1ObjectPtr(pfxtest::parseHex(hex).release());
}

/// SEQUENCE { id_dstu4145 (or the big-endian identifier), SEQUENCE { standard curve arc } }.
inline std::string dstuAlgorithmHex(std::uint32_t curve, bool bigEndian)
{
    tev::asn1::CTvDERObjectIdentifier oid = tev::asn1::id_dstu4145_curves;
    oid.appendArc(curve);
    return tlv(0x30, oidHex(bigEndian ? tev::asn1::id_dstu4145_be : tev::asn1::id_dstu4145) +
                         tlv(0x30, oidHex(oid)));
}

inline tev::asn1::TvAlgorithmIdentifierPtr algorithm(const std::string& hex)
{
    return tev::asn1::TvAlgorithmIdentifierFactory(parse(hex).get());
}

/// rsaEncryption with NULL parameters: an algorithm the library has no class for.
inline std::string rsaAlgorithmHex()
{
    return tlv(0x30, oidHex("1.2.840.113549.1.1.1") + "0500");
}

/// PBES2 with PBKDF2-HMAC-GOST 34.311 (one iteration) and GOST 28147 gamma with feedback under the
/// default S-block.
inline tev::asn1::TvAlgorithmIdentifierPtr pbes2(const char* saltHex = "0102030405060708",
                                                 const char* ivHex = "1112131415161718")
{
    using namespace tev::asn1;
    const auto prf =
        TvAlgorithmIdentifierPtr(new CTvAlgorithmIdentifierGeneric(id_hmacWithDstu34311, nullptr, true));
    const auto kdf =
        std::make_shared<tev::crypto::CTvPBKDF2ParameterSpec>(pfxtest::hexBytes(saltHex), 1, 0, prf);
    const auto scheme = TvAlgorithmIdentifierPtr(
        new CTvGost28147AlgorithmIdentifier(id_dstu28147_cfb, pfxtest::hexBytes(ivHex), nullptr));
    return TvAlgorithmIdentifierPtr(
        new CTvPBES2AlgorithmIdentifier(std::make_shared<CTvPBES2ParameterSpec>(kdf, scheme)));
}

/// Attribute SEQUENCE { localKeyId, SET { OCTET STRING id } }.
inline std::string localKeyIdHex(const std::string& idHex)
{
    return tlv(0x30, oidHex(tev::asn1::pkcs_9_at_localKeyId) + tlv(0x31, tlv(0x04, idHex)));
}

/// Attribute SEQUENCE { friendlyName, SET { BMPString } }.
inline std::string friendlyNameHex(const std::string& bmpHex)
{
    return tlv(0x30, oidHex(tev::asn1::pkcs_9_at_friendlyName) + tlv(0x31, tlv(0x1E, bmpHex)));
}

} // namespace pkcs12test

// PFX integrity and privacy: password forms, the MAC key derivation and MAC, and the PBES2
// parameters of written files. The MAC key derivation is the PKCS#12 one with a single hash value
// (ID byte 3, 32-byte blocks); it always hashes with the default S-block, whatever the MAC's digest
// identifier carries.
#include <pfxlib/pki/pfx_integrity.h>

#include "../crypto/crypto_impl.h"
#include "pfx_integrity_impl.h"
#include "tev_text_impl.h"

#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/crypto/CTvHash.h>
#include <pfxlib/crypto/TvHmac.h>

#include <atomic>

namespace tev::pki {
namespace {

constexpr std::uint8_t kMacDiversifier = 3;
constexpr std::uint32_t kBlock = 32;

std::atomic<std::uint32_t> g_writeIterations{kPfxIterations};

/// in/out hash: running; in value: repeated (whole copies, then a leading part) to the next multiple
/// of the block length. Empty input and whole blocks add themselves unchanged.
void updateFilled(crypto::CTvHash& hash, const CTvByteArray& value)
{
    const std::uint32_t n = value.length();
    if (n == 0) {
        return;
    }
    const std::uint32_t filled = (n + kBlock - 1) / kBlock * kBlock;
    for (std::uint32_t done = 0; done < filled;) {
        const std::uint32_t part = (filled - done < n) ? filled - done : n;
        hash.update(value.data(), part);
        done += part;
    }
}

} // namespace

CTvByteArray passwordToUtf8(std::u16string_view password)
{
    return tevWideToUtf8Bytes(password);
}

CTvByteArray passwordToBmp(std::u16string_view password)
{
    CTvByteArray out(static_cast<std::uint32_t>(2 * password.size() + 2));
    std::uint8_t* p = out.mutableData();
    for (const char16_t unit : password) {
        *p++ = static_cast<std::uint8_t>(unit >> 8);
        *p++ = static_cast<std::uint8_t>(unit & 0xFF);
    }
    *p++ = 0;
    *p++ = 0;
    out.setLength(static_cast<std::uint32_t>(2 * password.size() + 2));
    return out;
}

CTvByteArray PfxRandomBytes(std::uint32_t n)
{
    CTvByteArray out(n);
    // The generator's failure throws (see randomBytes): a salt or IV is never left predictable.
    crypto::randomBytes(out.mutableData(), n);
    out.setLength(n);
    return out;
}

CTvByteArray PfxDeriveMacKey(std::uint32_t iterations, const CTvByteArray& bmpPassword,
                             const CTvByteArray& salt)
{
    crypto::CTvG34311Hash hash;
    std::uint8_t diversifier[kBlock];
    for (std::uint8_t& b : diversifier) {
        b = kMacDiversifier;
    }
    hash.begin();
    hash.update(diversifier, kBlock);
    updateFilled(hash, salt);
    updateFilled(hash, bmpPassword);
    CTvByteArray a;
    hash.finalize(a);
    const std::uint32_t rounds = crypto::derivationRounds(iterations);
    for (std::uint32_t i = 1; i < rounds; ++i) {
        hash.begin();
        hash.update(a.data(), a.length());
        hash.finalize(a);
    }
    return a;
}

CTvByteArray PfxComputeMac(std::u16string_view password, const CTvByteArray& data,
                           const asn1::CTvAlgorithmIdentifier& digestAlgorithm, const CTvByteArray& salt,
                           std::uint32_t iterations)
{
    const CTvByteArray key = PfxDeriveMacKey(iterations, passwordToBmp(password), salt);
    return pfxMacWithKey(key, data, digestAlgorithm);
}

/// HMAC over data under an already derived key, with the hash of a GOST 34.311 digest identifier.
CTvByteArray pfxMacWithKey(const CTvByteArray& key, const CTvByteArray& data,
                           const asn1::CTvAlgorithmIdentifier& digestAlgorithm)
{
    if (!digestAlgorithm.algorithmOID().equals(&asn1::id_dstu34311)) {
        throw crypto::cryptoError(0, "Pfx: неподдерживаемый алгоритм HMAC: %s.",
                                  digestAlgorithm.algorithmOID().toText().c_str());
    }
    const crypto::TvHashPtr hash = crypto::hashForAlgorithmIdentifier(digestAlgorithm);
    CTvByteArray mac;
    crypto::TvHmac(mac, *hash, key, data);
    return mac;
}

bool PfxSameMac(const CTvByteArray& a, const CTvByteArray& b)
{
    if (a.length() != b.length()) {
        return false;
    }
    std::uint8_t diff = 0;
    for (std::uint32_t i = 0; i < a.length(); ++i) {
        diff = static_cast<std::uint8_t>(diff | (a.data()[i] ^ b.data()[i]));
    }
    return diff == 0;
}

std::shared_ptr<crypto::CTvPBKDF2ParameterSpec> PfxMakePbkdf2Params()
{
    const CTvByteArray salt = PfxRandomBytes(kPfxSaltLength);
    const asn1::TvAlgorithmIdentifierPtr prf(
        new asn1::CTvAlgorithmIdentifierGeneric(asn1::id_hmacWithDstu34311, nullptr, true));
    return std::make_shared<crypto::CTvPBKDF2ParameterSpec>(salt, pfxWriteIterations(), 0, prf);
}

std::shared_ptr<asn1::CTvPBES2AlgorithmIdentifier>
PfxMakePbes2Identifier(const crypto::TvG28147SblockPtr& sblock)
{
    const CTvByteArray iv = PfxRandomBytes(kPfxIVLength);
    const asn1::TvAlgorithmIdentifierPtr scheme(
        new asn1::CTvGost28147AlgorithmIdentifier(asn1::id_dstu28147_cfb, iv, sblock));
    auto kdf = PfxMakePbkdf2Params();
    return std::make_shared<asn1::CTvPBES2AlgorithmIdentifier>(
        std::make_shared<asn1::CTvPBES2ParameterSpec>(std::move(kdf), scheme));
}

std::uint32_t pfxWriteIterations()
{
    return g_writeIterations.load();
}

void pfxSetWriteIterations(std::uint32_t iterations)
{
    g_writeIterations.store(iterations);
}

} // namespace tev::pki

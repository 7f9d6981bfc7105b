// The PFX steps on the authenticated safe: the MAC check, reading the safe contents out of plain
// and PBES2-encrypted content infos, and the two content infos and the PFX a writer makes.
#include <pfxlib/pki/pfx_auth_safe.h>

#include "pfx_integrity_impl.h"

#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/CTvException.h>
#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/CTvPKCS12MacData.h>
#include <pfxlib/asn1/CTvPKCS7EncryptedData.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/pki/pfx_integrity.h>

#include <cstdarg>
#include <cstdio>

namespace tev::pki {
namespace {

/// A CASN1Exception with a printf-formatted message and a cause (may be null); the caller throws it.
asn1::CASN1Exception* asn1Error(CTvException* cause, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
asn1::CASN1Exception* asn1Error(CTvException* cause, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return new asn1::CASN1Exception(cause, text);
}

/// One DER object read from the bytes and turned into safe contents; a failure of either step
/// becomes the safe-contents format error with the cause.
asn1::TvPKCS12SafeContentsPtr readSafeContents(const CTvByteArray& bytes)
{
    try {
        CTvByteArrayInputStream in(bytes);
        const std::unique_ptr<asn1::CASN1Object> object(asn1::readDERObject(in));
        return asn1::decodeSafeContents(object.get());
    } catch (CTvException* e) {
        throw asn1Error(e, "AuthenticatedSafe: ошибка в формате SafeContents.");
    }
}

/// The plaintext of an encrypted-data content info.
CTvByteArray decryptContent(const asn1::CASN1Object* content, const CTvByteArray& textPassword)
{
    const auto data = asn1::CTvPKCS7EncryptedData::getInstanceSPtr(content);
    const auto& info = *data->encryptedContentInfo();
    const auto* pbes2 =
        dynamic_cast<const asn1::CTvPBES2AlgorithmIdentifier*>(info.contentEncryptionAlgorithm().get());
    if (pbes2 == nullptr) {
        throw asn1Error(
            nullptr, "AuthenticatedSafe: неподдерживаемый алгоритм шифрования в 'EncryptedContentInfo': %s.",
            info.contentEncryptionAlgorithm()->algorithmOID().toText().c_str());
    }
    // Encrypted data without its encrypted content has nothing to decrypt: refused as a structure
    // error rather than read as empty safe contents.
    if (info.encryptedContent() == nullptr) {
        throw asn1Error(nullptr,
                        "AuthenticatedSafe: отсутствует 'encryptedContent' в 'EncryptedContentInfo'.");
    }
    try {
        return pbes2->decrypt(info.encryptedContent()->bytes(), textPassword);
    } catch (CTvException* e) {
        throw new crypto::CTvCryptoException(e, "AuthenticatedSafe: ошибка расшифрования.");
    }
}

asn1::TvPKCS7ContentInfoPtr dataContentInfo(const CTvByteArray& der)
{
    return std::make_shared<asn1::CTvPKCS7ContentInfo>(asn1::id_data,
                                                       std::make_shared<asn1::CTvDEROctetString>(der));
}

} // namespace

asn1::TvPKCS12SafeContentsPtr pfxReadContentInfo(const asn1::CTvPKCS7ContentInfo& info,
                                                 const CTvByteArray& textPassword)
{
    if (info.contentType().equals(&asn1::id_encryptedData)) {
        // The content type inside the encrypted content info is not looked at: the plaintext is
        // always read as safe contents.
        const CTvByteArray plain = decryptContent(info.content().get(), textPassword);
        if (plain.length() == 0) {
            throw new CTvEndOfFileException();
        }
        if (plain.data()[0] != 0x30) {
            throw new crypto::CTvCryptoException(nullptr,
                                                 "AuthenticatedSafe: ошибка расшифрования: возможно указан "
                                                 "неверный пароль или нарушена целостность данных.");
        }
        // Plaintext that does not read may come from a wrong password as well as from a fault of
        // the file: the structure error goes on as the cause of a decryption failure.
        try {
            return readSafeContents(plain);
        } catch (asn1::CASN1Exception* e) {
            throw new crypto::CTvCryptoException(
                e, "AuthenticatedSafe: расшифрованное содержимое не читается: возможно указан "
                   "неверный пароль или нарушена целостность данных.");
        }
    }
    if (info.contentType().equals(&asn1::id_data)) {
        const auto* octets = dynamic_cast<const asn1::CTvDEROctetString*>(info.content().get());
        if (octets == nullptr) {
            throw new asn1::CASN1Exception("AuthenticatedSafe: недопустимый тип content в content-info.");
        }
        return readSafeContents(octets->bytes());
    }
    throw asn1Error(nullptr, "AuthenticatedSafe: неподдерживаемы тип content-type: %s\n",
                    info.contentType().toText().c_str());
}

std::vector<asn1::TvPKCS12SafeContentsPtr> PfxReadSafeContents(const asn1::CTvPfx& pfx,
                                                               std::u16string_view password)
{
    return pfx.getAuthentificatedSafe()->getSafeContents(passwordToUtf8(password));
}

std::shared_ptr<asn1::CTvPfx> PfxMakeWithMac(std::u16string_view password, std::uint32_t iterations,
                                             const asn1::CTvAuthentificatedSafe& safe)
{
    const asn1::TvAlgorithmIdentifierPtr digest(new asn1::CTvGOST34311AlgorithmIdentifier(true));
    const CTvByteArray salt = PfxRandomBytes(kPfxSaltLength);
    const CTvByteArray data = asn1::encodeDER(safe);
    const CTvByteArray mac = PfxComputeMac(password, data, *digest, salt, iterations);
    auto macData = std::make_shared<asn1::CTvPKCS12MacData>(
        std::make_shared<asn1::CTvDigestInfo>(digest, mac), salt, static_cast<std::int32_t>(iterations));
    return std::make_shared<asn1::CTvPfx>(dataContentInfo(data), std::move(macData));
}

std::shared_ptr<asn1::CTvPfx> PfxMakeWithoutMac(const asn1::CTvAuthentificatedSafe& safe)
{
    return std::make_shared<asn1::CTvPfx>(dataContentInfo(asn1::encodeDER(safe)), nullptr);
}

} // namespace tev::pki

// The integrity and privacy steps of the PFX structures.
namespace tev::asn1 {

TvAuthentificatedSafePtr CTvPfx::getAuthentificatedSafe() const
{
    if (!authSafe_->contentType().equals(&id_data)) {
        throw pki::asn1Error(nullptr, "Pfx: неподдерживаемый тип данных в 'auth_safe': %s.",
                             authSafe_->contentType().toText().c_str());
    }
    return CTvAuthentificatedSafe::getInstanceSPtr(authSafe_.get());
}

bool CTvPfx::verifyMac(std::u16string_view password) const
{
    if (macData_ == nullptr) {
        return true;
    }
    // A count from the file decides how long the key derivation runs: negative and absurd counts
    // are refused as structure errors before any hashing.
    const std::int32_t iterations = macData_->iterations();
    if (iterations < 0 || static_cast<std::uint32_t>(iterations) > pki::kPfxMaxMacIterations) {
        throw pki::asn1Error(nullptr, "Pfx: недопустимое число итераций MAC: %d.", iterations);
    }
    const TvAuthentificatedSafePtr safe = getAuthentificatedSafe();
    const auto& digestInfo = *macData_->mac();
    const CTvByteArray key = pki::PfxDeriveMacKey(static_cast<std::uint32_t>(iterations),
                                                  pki::passwordToBmp(password), macData_->macSalt());
    // The MAC was made over the bytes the writer stored; a writer whose DER this library would
    // encode differently is still verified. The re-encoding is tried next for writers that MAC
    // their own canonical form.
    const auto* stored = dynamic_cast<const CTvDEROctetString*>(authSafe_->content().get());
    if (stored != nullptr &&
        pki::PfxSameMac(pki::pfxMacWithKey(key, stored->bytes(), *digestInfo.digestAlgorithm()),
                        digestInfo.digest())) {
        return true;
    }
    const CTvByteArray encoded = encodeDER(*safe);
    if (stored != nullptr && encoded.compare(stored->bytes()) == 0) {
        return false;
    }
    return pki::PfxSameMac(pki::pfxMacWithKey(key, encoded, *digestInfo.digestAlgorithm()),
                           digestInfo.digest());
}

std::vector<TvPKCS12SafeContentsPtr>
CTvAuthentificatedSafe::getSafeContents(const CTvByteArray& textPassword) const
{
    std::vector<TvPKCS12SafeContentsPtr> out;
    for (const TvPKCS7ContentInfoPtr& info : contents_) {
        out.push_back(pki::pfxReadContentInfo(*info, textPassword));
    }
    return out;
}

void CTvAuthentificatedSafe::addDataContent(const CTvPKCS12SafeContents& safeContents)
{
    add(pki::dataContentInfo(encodeDER(safeContents)));
}

void CTvAuthentificatedSafe::addEncryptedContent(const CTvByteArray& textPassword,
                                                 const CTvPKCS12SafeContents& safeContents)
{
    const auto identifier = pki::PfxMakePbes2Identifier(std::make_shared<crypto::CTvG28147Sblock>());
    const CTvByteArray cipher = identifier->encrypt(encodeDER(safeContents), textPassword);
    auto info = std::make_shared<CTvPKCS7EncryptedContentInfo>(id_data, TvAlgorithmIdentifierPtr(identifier),
                                                               std::make_shared<CTvDEROctetString>(cipher));
    auto data = std::make_shared<CTvPKCS7EncryptedData>(std::move(info), nullptr);
    add(std::make_shared<CTvPKCS7ContentInfo>(id_encryptedData, std::move(data)));
}

} // namespace tev::asn1

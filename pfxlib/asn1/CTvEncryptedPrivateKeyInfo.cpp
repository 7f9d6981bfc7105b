// PKCS#8 EncryptedPrivateKeyInfo: reading, writing, and PBES2 decryption and encryption of the
// key information it carries.
#include <pfxlib/asn1/CTvEncryptedPrivateKeyInfo.h>

#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

namespace {

// Builds the exception without throwing it; the caller throws. A null algorithm is allowed, and
// the message then carries no identifier text.
crypto::CTvCryptoException* unsupportedAlgorithm(const TvAlgorithmIdentifierPtr& algorithm)
{
    const std::string oid = algorithm ? algorithm->algorithmOID().toText() : std::string();
    return new crypto::CTvCryptoException(
        nullptr, "Неподдерживаемый алгоритм шифрования личного ключа: " + oid + "\n");
}

// The PBES2 identifier, or the refusal of any other algorithm.
const CTvPBES2AlgorithmIdentifier& pbes2(const TvAlgorithmIdentifierPtr& algorithm)
{
    // A null algorithm gives a null cast result and is refused like a foreign one. The returned
    // reference points into the object that algorithm holds, so it must not outlive that pointer.
    const auto* id = dynamic_cast<const CTvPBES2AlgorithmIdentifier*>(algorithm.get());
    if (id == nullptr || !id->algorithmOID().equals(&id_PBES2)) {
        throw unsupportedAlgorithm(algorithm);
    }
    return *id;
}

} // namespace

CTvEncryptedPrivateKeyInfo::CTvEncryptedPrivateKeyInfo(std::shared_ptr<CTvDEROctetString> encryptedData,
                                                       TvAlgorithmIdentifierPtr algorithm)
    : algorithm_(std::move(algorithm)), data_(std::move(encryptedData))
{
}

CTvEncryptedPrivateKeyInfo::CTvEncryptedPrivateKeyInfo(TvAlgorithmIdentifierPtr algorithm,
                                                       const CTvByteArray& encrypted)
    : algorithm_(std::move(algorithm)), data_(std::make_shared<CTvDEROctetString>(encrypted))
{
}

CASN1Object* CTvEncryptedPrivateKeyInfo::clone() const
{
    return new CTvEncryptedPrivateKeyInfo(*this);
}

void CTvEncryptedPrivateKeyInfo::encode(ITvOutputStream& out) const
{
    // Both parts are tested before the first byte is written, so an incomplete structure leaves
    // nothing half-written in the output.
    if (!algorithm_ || !data_) {
        throw asn1Error("EncryptedPrivateKeyInfo: неполная структура.");
    }
    // 0x30 is the DER tag of a constructed SEQUENCE. The order inside is fixed by PKCS#8: first
    // the algorithm, then the encrypted octets.
    writeConstructed(out, 0x30, [this](ITvOutputStream& body) {
        algorithm_->encode(body);
        data_->encode(body);
    });
}

// Decrypts, then judges the result by its form, since the cipher itself does not report a wrong
// password. The checks run from cheap to thorough: empty output, first byte, full DER decoding,
// and finally the key information factory.
crypto::TvPrivateKeyInfoPtr CTvEncryptedPrivateKeyInfo::decrypt(const CTvByteArray& password) const
{
    const CTvPBES2AlgorithmIdentifier& id = pbes2(algorithm_);
    const CTvByteArray plain = id.decrypt(data_->bytes(), password);
    // Must precede the look at byte 0, which an empty result does not have.
    if (plain.length() == 0) {
        throw new CTvEndOfFileException();
    }
    // A PrivateKeyInfo is a SEQUENCE, so its DER starts with 0x30. A wrong password yields more or
    // less random bytes, of which about 1 in 256 would still start that way; those are left to the
    // decoding below.
    if (plain.byteAt(0) != 0x30) {
        throw new crypto::CTvCryptoException(
            nullptr,
            "Ошибка расшифрования личного ключа: возможно неверный пароль или нарушена целостность данных.");
    }
    // Covers both the DER decoding and the factory, so garbage that passed the first-byte test is
    // reported as a probable wrong password, with the original error passed along as the cause.
    try {
        const TvASN1ObjectPtr object = decodeDER(plain);
        return crypto::TvPrivateKeyInfoFactory(object.get());
    } catch (CTvException* e) {
        throw new crypto::CTvCryptoException(e, "Ошибка в формате личного ключа: возможно из-за неверного "
                                                "пароля или нарушения целостности данных.");
    }
}

// Accepts a decoded SEQUENCE or an object that already has the right type, which is copied. Null
// fails both casts and is refused.
TvEncryptedPrivateKeyInfoPtr decodeEncryptedPrivateKeyInfo(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        if (const auto* info = dynamic_cast<const CTvEncryptedPrivateKeyInfo*>(object)) {
            return cloneAs(*info);
        }
        throw factoryError(object, "EncryptedPrivateKeyInfo");
    }
    // Has to come before the elements are fetched by index below.
    if (seq->count() != 2) {
        throw asn1Error("EncryptedPrivateKeyInfo: SEQUENCE должна содержать два элемента: %u.", seq->count());
    }
    TvAlgorithmIdentifierPtr algorithm = TvAlgorithmIdentifierFactory(seq->elementAt(0));
    const auto* data = dynamic_cast<const CTvDEROctetString*>(seq->elementAt(1));
    if (data == nullptr) {
        throw factoryError(seq->elementAt(1), "EncryptedPrivateKeyInfo",
                           "ожидается OCTET STRING, но обнаружен");
    }
    // The octet string belongs to the SEQUENCE, so the result gets its own copy and does not
    // depend on the source object's lifetime.
    return std::make_shared<CTvEncryptedPrivateKeyInfo>(cloneAs(*data), std::move(algorithm));
}

// The salt, iteration count and IV all come from the given algorithm; none are generated here. The
// same algorithm object goes into the result, so what is written next to the data is what
// decryption needs.
TvEncryptedPrivateKeyInfoPtr encryptPrivateKeyInfo(const TvAlgorithmIdentifierPtr& algorithm,
                                                   const crypto::CTvPrivateKeyInfo& keyInfo,
                                                   const CTvByteArray& password)
{
    const CTvPBES2AlgorithmIdentifier& id = pbes2(algorithm);
    const CTvByteArray plain = encodeDER(keyInfo);
    return std::make_shared<CTvEncryptedPrivateKeyInfo>(algorithm, id.encrypt(plain, password));
}

// Compares the stored form, not the key inside: one key encrypted under two different salts counts
// as different. Two null pointers are equal, while one null is not equal to anything else.
bool sameEncryptedKey(const CTvEncryptedPrivateKeyInfo* a, const CASN1Object* b)
{
    if (a == b) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvEncryptedPrivateKeyInfo*>(b);
    if (a == nullptr || o == nullptr) {
        return false;
    }
    return optionalEqual(a->encryptionAlgorithm().shared(), o->encryptionAlgorithm().shared()) &&
           optionalEqual(a->encryptedData(), o->encryptedData());
}

} // namespace tev::asn1

// PBKDF2 and PBES2 algorithm identifiers, and PBES2 encryption: a 32-byte key from PBKDF2 over
// HMAC-GOST 34.311, then GOST 28147 gamma with feedback under the scheme's IV and S-block.
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/pfx_oids.h>
#include <pfxlib/crypto/CTvGOST28147Cipher.h>
#include <pfxlib/crypto/TvHmac.h>
#include <pfxlib/tev_text.h>

namespace tev::asn1 {

// ---- PBKDF2 ----

CASN1Object* CTvPBKDF2AlgorithmIdentifier::clone() const
{
    return new CTvPBKDF2AlgorithmIdentifier(*this);
}

// All objects of this class share one identifier, so only the parameters need comparing.
bool CTvPBKDF2AlgorithmIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPBKDF2AlgorithmIdentifier*>(other);
    if (o == nullptr) {
        return false;
    }
    if (!params_ || !o->params_) {
        return !params_ && !o->params_;
    }
    return params_->equals(o->params_.get());
}

void CTvPBKDF2AlgorithmIdentifier::encode(ITvOutputStream& out) const
{
    // The identifier is the constant and not a stored field, so reading never has to record which
    // one was found.
    encodeAlgorithmIdentifier(out, id_PBKDF2, params_.get(), hasNullParameters());
}

const CTvDERObjectIdentifier& CTvPBKDF2AlgorithmIdentifier::algorithmOID() const
{
    return id_PBKDF2;
}

bool CTvPBKDF2AlgorithmIdentifier::accepts(const CTvDERObjectIdentifier& oid)
{
    return oid.equals(&id_PBKDF2);
}

// The identifier argument is unnamed and ignored, so the caller has to have matched it already.
// Accepts a parameter SEQUENCE or a ready identifier, which is copied; null and NULL are refused,
// because PBKDF2 cannot run without a salt and an iteration count.
TvAlgorithmIdentifierPtr CTvPBKDF2AlgorithmIdentifier::getInstanceSPtr(const CTvDERObjectIdentifier&,
                                                                       const CASN1Object* parameters)
{
    if (dynamic_cast<const CTvDERSequence*>(parameters) != nullptr) {
        return TvAlgorithmIdentifierPtr(
            new CTvPBKDF2AlgorithmIdentifier(crypto::CTvPBKDF2ParameterSpec::getInstanceSPtr(parameters)));
    }
    if (const auto* id = dynamic_cast<const CTvPBKDF2AlgorithmIdentifier*>(parameters)) {
        return TvAlgorithmIdentifierPtr(new CTvPBKDF2AlgorithmIdentifier(*id));
    }
    throw factoryError(parameters, "CTvPBKDF2AlgorithmIdentifier");
}

// ---- PBES2 ----

CASN1Object* CTvPBES2AlgorithmIdentifier::clone() const
{
    return new CTvPBES2AlgorithmIdentifier(*this);
}

bool CTvPBES2AlgorithmIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPBES2AlgorithmIdentifier*>(other);
    return o != nullptr && params_->equals(o->params_.get());
}

void CTvPBES2AlgorithmIdentifier::encode(ITvOutputStream& out) const
{
    encodeAlgorithmIdentifier(out, id_PBES2, params_.get(), false);
}

const CTvDERObjectIdentifier& CTvPBES2AlgorithmIdentifier::algorithmOID() const
{
    return id_PBES2;
}

bool CTvPBES2AlgorithmIdentifier::accepts(const CTvDERObjectIdentifier& oid)
{
    return oid.equals(&id_PBES2);
}

// Checks the identifier itself, unlike the PBKDF2 reader above. An error from the parameter parser
// is wrapped, so the caller sees which structure failed and still has the cause.
TvAlgorithmIdentifierPtr CTvPBES2AlgorithmIdentifier::getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                                      const CASN1Object* parameters)
{
    if (!oid.equals(&id_PBES2)) {
        throw asn1Error("PBESAlgorithmIdentifier::getInstanceSPtr: неподдерживаемый алгоритм '%s'.",
                        oid.toText().c_str());
    }
    try {
        return TvAlgorithmIdentifierPtr(
            new CTvPBES2AlgorithmIdentifier(CTvPBES2ParameterSpec::getInstanceSPtr(parameters)));
    } catch (CTvException* e) {
        throw new CASN1Exception(e, "PBESAlgorithmIdentifier: недопустимый формат параметров алгоритма.");
    }
}

CTvByteArray CTvPBES2AlgorithmIdentifier::decrypt(const CTvByteArray& data,
                                                  const CTvByteArray& password) const
{
    // Both directions share run, so the key derivation and cipher settings cannot drift apart
    // between encrypting and decrypting.
    return run(false, data, password);
}

CTvByteArray CTvPBES2AlgorithmIdentifier::encrypt(const CTvByteArray& data,
                                                  const CTvByteArray& password) const
{
    return run(true, data, password);
}

namespace {

// The refusal of PBES2 parameters that this library cannot encrypt or decrypt with (the caller throws
// it), or null when it can.
crypto::CTvCryptoException* refusalOf(const CTvPBES2ParameterSpec& params)
{
    using crypto::CTvCryptoException;
    // The key derivation parameters must be present, since they are dereferenced without a test;
    // pbes2CanDecipher makes sure of that before it calls.
    const crypto::CTvPBKDF2ParameterSpec& kdf = *params.keyDerivation();
    // Zero is let through as well as the exact length, because run derives kKeyLength bytes
    // whatever is written here. With a 32-byte key, 0 and 32 pass and 16 is refused.
    if (kdf.keyLength() != 0 && kdf.keyLength() != CTvPBES2AlgorithmIdentifier::kKeyLength) {
        return new CTvCryptoException(
            nullptr,
            string_sprintf("PBES2: недопустимая длина ключа в параметрах PBKDF2: %u", kdf.keyLength()));
    }
    // The pseudo-random function the parameters name (or leave out) is not looked at: the key is
    // always derived with HMAC-GOST 34.311, as the producers of these files do whatever they
    // write there. A file whose key was derived otherwise decrypts to bytes its reading refuses.
    const TvAlgorithmIdentifierPtr& scheme = params.encryptionScheme();
    // Only GOST 28147 is supported as the encryption scheme. The cast also gives access to its
    // typed parameters for the next test.
    const auto* gost = dynamic_cast<const CTvGost28147AlgorithmIdentifier*>(scheme.get());
    if (gost == nullptr) {
        return new CTvCryptoException(nullptr, "PBES2: неподдерживаемый алгоритм шифрования: " +
                                                   scheme->algorithmOID().toText() + "\n");
    }
    // Without parameters the cipher would run under a random IV that is recorded nowhere: what it
    // encrypted could never be decrypted, and decryption would garble the first block.
    if (!gost->typedParameters()) {
        return new CTvCryptoException(nullptr,
                                      "PBES2: в параметрах алгоритма шифрования отсутствует синхропосылка.");
    }
    return nullptr;
}

} // namespace

// Answers from the parameters alone, without a password or any data, so true does not mean that a
// given password will work.
bool pbes2CanDecipher(const CASN1Object* identifier) noexcept
{
    const auto* pbes2 = dynamic_cast<const CTvPBES2AlgorithmIdentifier*>(identifier);
    // Every pointer that refusalOf dereferences is tested first, from the outer object inwards, so
    // an incomplete identifier gives false.
    if (pbes2 == nullptr || !pbes2->algorithmOID().equals(&id_PBES2) || !pbes2->typedParameters() ||
        !pbes2->typedParameters()->keyDerivation() || !pbes2->typedParameters()->encryptionScheme()) {
        return false;
    }
    // The refusal is created to be thrown, but here it only serves as an answer, so the holder
    // takes charge of it.
    const TvExceptionHolder refusal(refusalOf(*pbes2->typedParameters()));
    return refusal.get() == nullptr;
}

CTvByteArray CTvPBES2AlgorithmIdentifier::run(bool encrypt, const CTvByteArray& data,
                                              const CTvByteArray& password) const
{
    using crypto::CTvCryptoException;
    // Runs before the costly key derivation. Passing it also guarantees that the scheme is GOST
    // 28147 with typed parameters, which is why the cast below is not tested again.
    if (CTvCryptoException* refusal = refusalOf(*params_)) {
        throw refusal;
    }
    const crypto::CTvPBKDF2ParameterSpec& kdf = *params_->keyDerivation();
    const auto* gost =
        dynamic_cast<const CTvGost28147AlgorithmIdentifier*>(params_->encryptionScheme().get());

    CTvByteArray key;
    // The length is passed in bits: 32 bytes become 256. The salt and iteration count come from
    // the parameters, so the same password gives the same key on encryption and decryption.
    crypto::TvPbkdf2(key, password, kdf.salt(), kdf.iterationCount(), kKeyLength * 8);
    crypto::CTvGOST28147Cipher cipher;
    cipher.setMode(3);
    cipher.setPadding(0);
    // The typed parameters bring the IV and the S-block into the cipher; the direction is the only
    // thing that differs between encrypting and decrypting.
    cipher.init(encrypt, key.data(), gost->typedParameters().get());
    cipher.reset();
    CTvByteArray out(cipher.getOutputSize(data.length()));
    // Makes the whole reserved buffer count as content, so that out.length() below states the real
    // room. The surplus is cut off at the end.
    out.setLength(out.capacity());
    // p points into out, so it is taken after the length is set, and the length must not change
    // again until doFinal has written.
    std::uint8_t* p = out.mutableData();
    const int head = cipher.update(data.data(), data.length(), p, out.length());
    // Must be tested before head is cast to unsigned. With a length of 100 and head at -1, the
    // remaining room would wrap round to 101 and p + head would point before the buffer.
    if (head < 0) {
        throw new CTvCryptoException(nullptr, "PBES2: недостаточно места для результата.");
    }
    // There is no more input; this call only flushes what the cipher still holds, directly behind
    // the bytes update wrote.
    const int tail = cipher.doFinal(nullptr, 0, p + head, out.length() - static_cast<std::uint32_t>(head));
    if (tail < 0) {
        throw new CTvCryptoException(nullptr, "PBES2: недостаточно места для результата.");
    }
    // Trims the buffer to what was really produced: if update wrote 96 bytes and doFinal 4, the
    // result is 100 bytes long, whatever the capacity was.
    out.setLength(static_cast<std::uint32_t>(head + tail));
    return out;
}

} // namespace tev::asn1

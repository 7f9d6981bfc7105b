// PBKDF2 and PBES2 parameters: their factories, equality and the DER written back. Iteration counts
// come from files, so they are bounded before anything derives a key from them.
#include <pfxlib/crypto/CTvPBES2Parameters.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::crypto {
namespace {

/// A non-negative INTEGER of at most 31 bits, or a refusal naming the field.
std::uint32_t countOf(const asn1::CTvDERInteger& value, const char* field)
{
    // The length is checked before the 32-bit conversion. The largest value let through is 7F FF
    // FF FF; 2^31 needs a leading zero octet in DER (00 80 00 00 00), is five octets long and is
    // refused.
    if (value.bytes().length() > 4 || value.sign() < 0) {
        throw asn1::asn1Error("CTvPBKDF2ParameterSpec: недопустимое значение '%s'.", field);
    }
    return static_cast<std::uint32_t>(value.toInt32());
}

} // namespace

// Values are stored as given; the limit on the iteration count is applied in getInstanceSPtr. A
// zero keyLength and a null prf both mean that the field is absent.
CTvPBKDF2ParameterSpec::CTvPBKDF2ParameterSpec(const CTvByteArray& salt, std::uint32_t iterationCount,
                                               std::uint32_t keyLength, asn1::TvAlgorithmIdentifierPtr prf)
    : salt_(salt), iterations_(iterationCount), keyLength_(keyLength), prf_(std::move(prf))
{
}

// The copy shares the prf object with the original, since the member is a shared pointer.
asn1::CASN1Object* CTvPBKDF2ParameterSpec::clone() const
{
    return new CTvPBKDF2ParameterSpec(*this);
}

bool CTvPBKDF2ParameterSpec::equals(const asn1::CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvPBKDF2ParameterSpec*>(other);
    if (o == nullptr || o->salt_.compare(salt_) != 0 || o->iterations_ != iterations_ ||
        o->keyLength_ != keyLength_) {
        return false;
    }
    // Two absent functions are equal, but an absent one never equals a named one, even if the name
    // is that of the default. Past this test both pointers can be dereferenced.
    if (!prf_ || !o->prf_) {
        return !prf_ && !o->prf_;
    }
    return prf_->equals(o->prf_.get());
}

void CTvPBKDF2ParameterSpec::encode(ITvOutputStream& out) const
{
    asn1::CTvDERSequence seq;
    seq.add(new asn1::CTvDEROctetString(salt_));
    // Widening to 64 bits keeps the number positive: a count of 2^31 or more would turn negative
    // if it passed through a signed 32-bit value.
    seq.add(new asn1::CTvDERInteger(static_cast<std::int64_t>(iterations_)));
    if (keyLength_ != 0) {
        seq.add(new asn1::CTvDERInteger(static_cast<std::int64_t>(keyLength_)));
    }
    if (prf_) {
        // The sequence is given a clone because prf_ stays owned by this object's shared pointer.
        seq.add(prf_->clone());
    }
    seq.encode(out);
}

// Accepts either an object already of this type, which is copied, or a SEQUENCE to be parsed. A
// null object fails both casts and ends in factoryError.
std::shared_ptr<CTvPBKDF2ParameterSpec> CTvPBKDF2ParameterSpec::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* given = dynamic_cast<const CTvPBKDF2ParameterSpec*>(object)) {
        return std::make_shared<CTvPBKDF2ParameterSpec>(*given);
    }
    const auto* seq = dynamic_cast<const asn1::CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw asn1::factoryError(object, "CTvPBKDF2ParameterSpec");
    }
    // The pseudo-random function may be left out (the standard's default): the key is derived with
    // HMAC-GOST 34.311 whatever the parameters name, so a missing one is no loss.
    if (seq->count() < 2 || seq->count() > 4) {
        throw asn1::asn1Error("CTvPBKDF2ParameterSpec: недопустимая длина SEQUENCE: %u.", seq->count());
    }
    // A salt given by a salt-source algorithm is not supported: the salt must be the octets.
    const auto* salt = dynamic_cast<const asn1::CTvDEROctetString*>(seq->elementAt(0));
    if (salt == nullptr) {
        throw asn1::factoryError(seq->elementAt(0), "CTvPBKDF2ParameterSpec", "недопустимый тип 'salt'");
    }
    const auto* count = dynamic_cast<const asn1::CTvDERInteger*>(seq->elementAt(1));
    if (count == nullptr) {
        throw asn1::factoryError(seq->elementAt(1), "CTvPBKDF2ParameterSpec",
                                 "недопустимый тип 'iteration_count'");
    }
    const std::uint32_t iterations = countOf(*count, "iteration_count");
    // A count equal to the limit is still accepted. The check belongs here, before the object
    // exists, so that no parsed parameters can carry a larger count into key derivation.
    if (iterations > kMaxIterationCount) {
        throw asn1::asn1Error("CTvPBKDF2ParameterSpec: число итераций %u больше допустимого (%u).",
                              iterations, kMaxIterationCount);
    }
    std::uint32_t keyLength = 0;
    std::uint32_t prfIndex = 2;
    // Both trailing fields are optional, so the third element is told apart by its type. For
    // {salt, count, 32} it is an INTEGER: keyLength becomes 32, prfIndex moves to 3 and, with
    // three elements, no function is read. For {salt, count, algorithm} the cast fails, prfIndex
    // stays 2 and that element is read as the function.
    if (seq->count() > 2) {
        if (const auto* length = dynamic_cast<const asn1::CTvDERInteger*>(seq->elementAt(2))) {
            keyLength = countOf(*length, "key_length");
            prfIndex = 3;
        }
    }
    asn1::TvAlgorithmIdentifierPtr prf;
    if (prfIndex < seq->count()) {
        prf = asn1::TvAlgorithmIdentifierFactory(seq->elementAt(prfIndex));
    }
    return std::make_shared<CTvPBKDF2ParameterSpec>(salt->bytes(), iterations, keyLength, std::move(prf));
}

} // namespace tev::crypto

namespace tev::asn1 {

// Both pointers must be set: equals and encode dereference them without a test.
CTvPBES2ParameterSpec::CTvPBES2ParameterSpec(std::shared_ptr<crypto::CTvPBKDF2ParameterSpec> kdf,
                                             TvAlgorithmIdentifierPtr scheme)
    : kdf_(std::move(kdf)), scheme_(std::move(scheme))
{
}

CASN1Object* CTvPBES2ParameterSpec::clone() const
{
    return new CTvPBES2ParameterSpec(*this);
}

bool CTvPBES2ParameterSpec::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvPBES2ParameterSpec*>(other);
    return o != nullptr && kdf_->equals(o->kdf_.get()) && scheme_->equals(o->scheme_.get());
}

void CTvPBES2ParameterSpec::encode(ITvOutputStream& out) const
{
    CTvDERSequence seq;
    // The parameters are held bare, so the PBKDF2 identifier is put round them again here;
    // getInstanceSPtr takes it off when reading.
    seq.add(new CTvPBKDF2AlgorithmIdentifier(kdf_));
    seq.add(scheme_->clone());
    seq.encode(out);
}

std::shared_ptr<CTvPBES2ParameterSpec> CTvPBES2ParameterSpec::getInstanceSPtr(const CTvObject* object)
{
    if (const auto* given = dynamic_cast<const CTvPBES2ParameterSpec*>(object)) {
        return std::make_shared<CTvPBES2ParameterSpec>(*given);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "PBES2ParameterSpec");
    }
    if (seq->count() != 2) {
        throw asn1Error("PBES2ParameterSpec: должна состоять из 2-х объектов, но содержит %u.", seq->count());
    }
    const TvAlgorithmIdentifierPtr kdf = TvAlgorithmIdentifierFactory(seq->elementAt(0));
    // The identifier is compared before the cast below so that a different derivation algorithm is
    // refused by name. The cast then makes sure that the factory really produced the type that
    // carries parsed PBKDF2 parameters.
    if (!kdf->algorithmOID().equals(&id_PBKDF2)) {
        throw asn1Error("PBES2ParameterSpec: алгоритм генерации ключа должен быть id-pbkdf2, обнаружен %s.",
                        kdf->algorithmOID().toText().c_str());
    }
    const auto* pbkdf2 = dynamic_cast<const CTvPBKDF2AlgorithmIdentifier*>(kdf.get());
    if (pbkdf2 == nullptr) {
        throw new CASN1Exception("PBES2ParameterSpec: недопустимый алгоритм pbkdf2.");
    }
    // The encryption scheme is not restricted here: whatever the identifier factory accepts is
    // stored, and choosing a cipher for it is left to the user of the parameters.
    TvAlgorithmIdentifierPtr scheme = TvAlgorithmIdentifierFactory(seq->elementAt(1));
    return std::make_shared<CTvPBES2ParameterSpec>(pbkdf2->typedParameters(), std::move(scheme));
}

} // namespace tev::asn1

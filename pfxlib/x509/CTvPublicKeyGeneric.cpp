// Generic public keys and the SubjectPublicKeyInfo reader.
#include <pfxlib/x509/CTvPublicKeyGeneric.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>

namespace tev::asn1 {

CASN1Object* CTvPublicKeyGeneric::clone() const
{
    return new CTvPublicKeyGeneric(*this);
}

bool CTvPublicKeyGeneric::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPublicKeyGeneric*>(other);
    // A key without an algorithm equals nothing but itself: two separate keys that both lack one
    // compare as unequal, even with the same bits.
    return o != nullptr && algorithm_ && o->algorithm_ && algorithm_->equals(o->algorithm_.get()) &&
           bits_.equals(&o->bits_);
}

std::shared_ptr<CTvDERBitString> CTvPublicKeyGeneric::publicKeyBits() const
{
    // Returns a fresh copy on each call, so changing it does not affect the key.
    return std::make_shared<CTvDERBitString>(bits_);
}

// Expects a SEQUENCE with the algorithm at 0 and the key bits at 1, and lets the algorithm decide
// the class of key returned.
TvSubjectPublicKeyInfoPtr decodeSubjectPublicKeyInfo(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        throw factoryError(object, "TvSubjectPublicKeyInfo");
    }
    if (seq->count() != 2) {
        throw asn1Error("TvSubjectPublicKeyInfo: недопустимый размер SEQUENCE (%u)", seq->count());
    }
    TvAlgorithmIdentifierPtr algorithm = TvAlgorithmIdentifierFactory(seq->elementAt(0));
    const auto* bits = dynamic_cast<const CTvDERBitString*>(seq->elementAt(1));
    if (bits == nullptr) {
        throw factoryError(seq->elementAt(1), "TvSubjectPublicKeyInfo", "ожидается DERBitString, обнаружен ");
    }
    // The choice rests on the class that the algorithm factory returned, not on an OID compared
    // here. An algorithm of any other class still gives a key, the generic one, and is not an
    // error.
    if (dynamic_cast<const CTvDSTU4145AlgorithmIdentifier*>(algorithm.get()) != nullptr) {
        return std::make_shared<CTvDSTU4145PublicKey>(algorithm, *bits);
    }
    if (dynamic_cast<const CTvDSTUDHAlgorithmIdentifier*>(algorithm.get()) != nullptr) {
        return std::make_shared<CTvDSTUDHPublicKey>(algorithm, *bits);
    }
    // Here the bits come before the algorithm, unlike in the two constructors above.
    return std::make_shared<CTvPublicKeyGeneric>(*bits, std::move(algorithm));
}

} // namespace tev::asn1

// Subject public keys: the DSTU 4145 key's byte order under each identifier, the OCTET STRING inside
// the BIT STRING, and the key-agreement key kept as it travels.
#include <pfxlib/asn1/CTvSubjectPublicKeyInfo.h>

#include <pfxlib/asn1/CTvDERInputStream.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>

namespace tev::asn1 {
namespace {

// Narrows the algorithm to the class a key needs, or throws the given text; null is refused in the
// same way. The pointer returned is borrowed from the shared algorithm object, which must live as
// long as the key that stores it.
template <class Id> const Id* algorithmAs(const TvAlgorithmIdentifierPtr& algorithm, const char* text)
{
    const auto* id = dynamic_cast<const Id*>(algorithm.get());
    if (id == nullptr) {
        throw new CASN1Exception(text);
    }
    return id;
}

/// The octets of the OCTET STRING whose DER the BIT STRING holds.
CTvByteArray keyOctets(const CTvDERBitString& bits, const char* text)
{
    TvASN1ObjectPtr inner;
    try {
        inner = decodeDER(bits.bytes());
    } catch (CTvException* e) {
        // Exceptions are thrown by pointer, and this one is replaced, not wrapped, so the handler
        // has to free it.
        delete e;
        throw new CASN1Exception(text);
    }
    const auto* os = dynamic_cast<const CTvDEROctetString*>(inner.get());
    if (os == nullptr) {
        throw new CASN1Exception(text);
    }
    // Returned by value, since the decoded object dies with this call.
    return os->bytes();
}

// The inverse of keyOctets. A key of bytes 0A 0B becomes the OCTET STRING 04 02 0A 0B, and those
// four bytes are what the BIT STRING holds.
std::shared_ptr<CTvDERBitString> wrapKey(const CTvByteArray& derOrder)
{
    return std::make_shared<CTvDERBitString>(0, encodeDER(CTvDEROctetString(derOrder)));
}

constexpr const char* kDstuAlgorithm = "TvDSTU4145PublicKey: недопустимый алгоритм открытого ключа.";
constexpr const char* kDstuFormat =
    "TvDSTU4145PublicKey: недопустимый формат TvDEROctetString, инкапсулированной в TvDERBitString.";
constexpr const char* kDhAlgorithm = "TvDSTUDHPublicKey: недопустимый алгоритм открытого ключа.";
constexpr const char* kDhFormat =
    "TvDSTUDHPublicKey: недопустимый формат TvDEROctetString, инкапсулированной в TvDERBitString.";

} // namespace

// Shared by both key classes: publicKeyBits() supplies the key in the byte order it travels in, so
// a subclass decides only that.
void CTvSubjectPublicKeyInfo::encode(ITvOutputStream& out) const
{
    CTvDERSequence seq;
    seq.add(algorithm_->clone());
    seq.add(new CTvDERBitString(*publicKeyBits()));
    seq.encode(out);
}

// The key is expected in the order its identifier prescribes and is kept big-endian in key_. Under
// an identifier that is not big-endian, 01 02 03 is stored as 03 02 01.
CTvDSTU4145PublicKey::CTvDSTU4145PublicKey(const TvAlgorithmIdentifierPtr& algorithm, const CTvByteArray& key)
    : CTvSubjectPublicKeyInfo(algorithm),
      dstu_(algorithmAs<CTvDSTU4145AlgorithmIdentifier>(algorithm, kDstuAlgorithm)), key_(key)
{
    if (!dstu_->isBigEndian()) {
        key_.reverse();
    }
}

// The algorithm is checked in the initialiser list before the bits are decoded, assuming nothing
// about the key until its identifier is known to fit. The order is then normalised as in the other
// constructor.
CTvDSTU4145PublicKey::CTvDSTU4145PublicKey(const TvAlgorithmIdentifierPtr& algorithm,
                                           const CTvDERBitString& bits)
    : CTvSubjectPublicKeyInfo(algorithm),
      dstu_(algorithmAs<CTvDSTU4145AlgorithmIdentifier>(algorithm, kDstuAlgorithm)),
      key_(keyOctets(bits, kDstuFormat))
{
    if (!dstu_->isBigEndian()) {
        key_.reverse();
    }
}

CASN1Object* CTvDSTU4145PublicKey::clone() const
{
    return new CTvDSTU4145PublicKey(*this);
}

bool CTvDSTU4145PublicKey::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvDSTU4145PublicKey*>(other);
    // Both keys are held big-endian, so the bytes compare directly.
    return o != nullptr && o->algorithm_->equals(algorithm_.get()) && o->key_.compare(key_) == 0;
}

std::shared_ptr<CTvDERBitString> CTvDSTU4145PublicKey::publicKeyBits() const
{
    // Works on a copy: key_ must stay big-endian. Reversing 03 02 01 gives back the 01 02 03 that
    // was read.
    CTvByteArray derOrder = key_;
    if (!dstu_->isBigEndian()) {
        derOrder.reverse();
    }
    return wrapKey(derOrder);
}

// The cast serves as a check of the algorithm; the bytes are stored as given, with no reversal.
CTvDSTUDHPublicKey::CTvDSTUDHPublicKey(const TvAlgorithmIdentifierPtr& algorithm, const CTvByteArray& key)
    : CTvSubjectPublicKeyInfo(algorithm),
      dh_(algorithmAs<CTvDSTUDHAlgorithmIdentifier>(algorithm, kDhAlgorithm)), key_(key)
{
}

CTvDSTUDHPublicKey::CTvDSTUDHPublicKey(const TvAlgorithmIdentifierPtr& algorithm, const CTvDERBitString& bits)
    : CTvSubjectPublicKeyInfo(algorithm),
      dh_(algorithmAs<CTvDSTUDHAlgorithmIdentifier>(algorithm, kDhAlgorithm)),
      key_(keyOctets(bits, kDhFormat))
{
}

CASN1Object* CTvDSTUDHPublicKey::clone() const
{
    return new CTvDSTUDHPublicKey(*this);
}

bool CTvDSTUDHPublicKey::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvDSTUDHPublicKey*>(other);
    return o != nullptr && o->algorithm_->equals(algorithm_.get()) && o->key_.compare(key_) == 0;
}

std::shared_ptr<CTvDERBitString> CTvDSTUDHPublicKey::publicKeyBits() const
{
    // No reordering here, because neither constructor changed the order.
    return wrapKey(key_);
}

} // namespace tev::asn1

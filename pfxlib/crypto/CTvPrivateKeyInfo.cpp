// PKCS#8 private-key information and its readers. The DSTU 4145 form derives its public key
// through the algorithm provider; its key number never reaches an exception text.
#include <pfxlib/crypto/CTvPrivateKeyInfo.h>

#include "crypto_impl.h"
#include "der_impl.h"
#include "x509_impl.h"

#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/CTvDSTUAlgorithmIdentifiers.h>

#include <algprov/csp_status.h>
#include <algprov/dstu4145.h>
#include <platform/secure_zero.h>

#include <cstring>
#include <typeinfo>

namespace tev::crypto {

using asn1::asn1Error;
using asn1::CASN1Object;
using asn1::CTvDERInteger;
using asn1::CTvDEROctetString;
using asn1::CTvDERSequence;
using asn1::CTvDERTaggedObject;
using asn1::CTvX509AttributeSet;
using asn1::factoryError;
using asn1::TvASN1ObjectPtr;

namespace {

// A null set and an empty one count alike as "no attributes". Equality and both encoders rely on
// this, so an empty set is never written as an empty [0] element.
bool hasAttributes(const std::shared_ptr<CTvX509AttributeSet>& set)
{
    return set && !set->attributes().empty();
}

// The members of a PrivateKeyInfo SEQUENCE; name begins every refusal.
struct KeyInfoParts
{
    // Stays null in neither success path: readParts fills the algorithm and the key before it
    // returns, while attributes remains null for a three-element SEQUENCE.
    asn1::TvAlgorithmIdentifierPtr algorithm;
    std::shared_ptr<CTvDEROctetString> key;
    std::shared_ptr<CTvX509AttributeSet> attributes;
};

KeyInfoParts readParts(const CTvDERSequence& seq, const char* name)
{
    // The expected order is version, algorithm, key octets and, as an optional fourth element, the
    // attributes. Counting first keeps the elementAt calls below within the sequence.
    const std::uint32_t n = seq.count();
    if (n != 3 && n != 4) {
        throw asn1Error("%s: недопустимый размер SEQUENCE: %u.", name, n);
    }
    const auto* version = dynamic_cast<const CTvDERInteger*>(seq.elementAt(0));
    if (version == nullptr) {
        throw factoryError(seq.elementAt(0), name);
    }
    // A version longer than four bytes ends in the 32-bit conversion's own refusal.
    if (version->sign() != 0) {
        throw asn1Error("%s: неподдерживаемая версия структуры: %u.", name,
                        static_cast<unsigned>(version->toInt32()));
    }
    KeyInfoParts parts;
    parts.algorithm = asn1::TvAlgorithmIdentifierFactory(seq.elementAt(1));
    const auto* key = dynamic_cast<const CTvDEROctetString*>(seq.elementAt(2));
    if (key == nullptr) {
        throw factoryError(seq.elementAt(2), name);
    }
    // The key is cloned because the sequence keeps its own element; the parts can then outlive the
    // sequence they were read from.
    parts.key = asn1::cloneAs(*key);
    if (n == 4) {
        const auto* tagged = dynamic_cast<const CTvDERTaggedObject*>(seq.elementAt(3));
        if (tagged == nullptr) {
            throw factoryError(seq.elementAt(3), name);
        }
        if (tagged->tagNumber() != 0) {
            throw asn1Error("%s: аттрибуты должны быть закодированы как [0] IMPLICIT.", name);
        }
        parts.attributes = std::make_shared<CTvX509AttributeSet>(CTvX509AttributeSet::getInstance(*tagged));
    }
    return parts;
}

// Ends the provider context on every path.
class DstuContext
{
public:
    // If creation fails the constructor throws and the destructor does not run, so DSTUDestroyCtx
    // is called just for contexts that were created.
    DstuContext()
    {
        const CSPStatus rc = DSTUCreateCtx(&ctx_, nullptr);
        if (rc != CSP_OK) {
            throw cryptoError(rc, "DSTU4145: Ошибка создания контекста. EC=%d.", rc);
        }
    }
    // A copy would hold the same handle, and the two destructors would release it twice.
    DstuContext(const DstuContext&) = delete;
    DstuContext& operator=(const DstuContext&) = delete;
    ~DstuContext() { DSTUDestroyCtx(ctx_); }
    CSPHandle get() const { return ctx_; }

private:
    CSPHandle ctx_ = 0;
};

// Wipes a provider record on every path.
template <class T> class WipedRecord
{
public:
    // Zeroing the record first leaves the bytes beyond a short key number as zeros. T must be a
    // plain record, since it is filled and wiped as raw bytes.
    WipedRecord() { std::memset(&value, 0, sizeof value); }
    WipedRecord(const WipedRecord&) = delete;
    WipedRecord& operator=(const WipedRecord&) = delete;
    ~WipedRecord() { kvo::platform::secureZero(&value, sizeof value); }
    T value;
};

} // namespace

// --- general key information

CTvPrivateKeyInfo::CTvPrivateKeyInfo(asn1::TvAlgorithmIdentifierPtr algorithm, TvASN1ObjectPtr privateKey,
                                     std::shared_ptr<CTvX509AttributeSet> attributes)
    : algorithm_(std::move(algorithm)), privateKey_(std::move(privateKey)), attributes_(std::move(attributes))
{
}

// Leaves privateKey_ null for a derived class that keeps the key in another form and overrides
// getPrivateKey. The shared code must therefore ask getPrivateKey for the key and not read the
// member.
CTvPrivateKeyInfo::CTvPrivateKeyInfo(asn1::TvAlgorithmIdentifierPtr algorithm,
                                     std::shared_ptr<CTvX509AttributeSet> attributes)
    : algorithm_(std::move(algorithm)), attributes_(std::move(attributes))
{
}

// The copy shares the algorithm, key and attribute objects with the original.
CASN1Object* CTvPrivateKeyInfo::clone() const
{
    return new CTvPrivateKeyInfo(*this);
}

bool CTvPrivateKeyInfo::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvPrivateKeyInfo*>(other);
    // The exact types must match, which keeps the comparison symmetric: general key information
    // and the DSTU 4145 form differ even with the same octets. Two different objects that both
    // lack an algorithm are also unequal.
    if (o == nullptr || typeid(*o) != typeid(*this) || !algorithm_ || !o->algorithm_ ||
        !algorithm_->equals(o->algorithm_.get())) {
        return false;
    }
    if (!asn1::optionalEqual(getPrivateKey(), o->getPrivateKey())) {
        return false;
    }
    if (!hasAttributes(attributes_) || !hasAttributes(o->attributes_)) {
        return !hasAttributes(attributes_) && !hasAttributes(o->attributes_);
    }
    return attributes_->equals(o->attributes_.get());
}

void CTvPrivateKeyInfo::encode(ITvOutputStream& out) const
{
    // The key is held in a local pointer because the DSTU 4145 form builds a new object on each
    // call. Completeness is tested before anything is written, so a refusal leaves no partial
    // structure in the output.
    const TvASN1ObjectPtr key = getPrivateKey();
    if (!algorithm_ || !key) {
        throw asn1Error("TvPrivateKeyInfo: неполная структура личного ключа.");
    }
    asn1::writeConstructed(out, 0x30, [&](ITvOutputStream& body) {
        // The version is the constant 0, the one value readParts accepts.
        CTvDERInteger(std::int64_t{0}).encode(body);
        algorithm_->encode(body);
        key->encode(body);
        if (hasAttributes(attributes_)) {
            // The tag [0] takes the place of the set's own tag, as readParts expects of the fourth
            // element.
            asn1::writeImplicit(body, 0, *attributes_);
        }
    });
}

asn1::TvAlgorithmIdentifierPtr CTvPrivateKeyInfo::getAlgorithm() const
{
    return algorithm_;
}

TvASN1ObjectPtr CTvPrivateKeyInfo::getPrivateKey() const
{
    return privateKey_;
}

// General key information has no way to derive a public key, so callers must be ready for null.
asn1::TvSubjectPublicKeyInfoPtr CTvPrivateKeyInfo::getPublicKey() const
{
    return nullptr;
}

// Builds the same structure as encode, but as an object tree. The members are cloned so that the
// returned sequence is independent of this object.
std::unique_ptr<CTvDERSequence> CTvPrivateKeyInfo::toDERSequence() const
{
    const TvASN1ObjectPtr key = getPrivateKey();
    if (!algorithm_ || !key) {
        throw asn1Error("TvPrivateKeyInfo: неполная структура личного ключа.");
    }
    auto seq = std::make_unique<CTvDERSequence>();
    seq->add(new CTvDERInteger(std::int64_t{0}));
    seq->add(algorithm_->clone());
    seq->add(key->clone());
    if (hasAttributes(attributes_)) {
        seq->add(new CTvDERTaggedObject(false, 0, attributes_->clone()));
    }
    return seq;
}

// --- DSTU 4145 key information

CTvDSTU4145PrivateKeyInfo::CTvDSTU4145PrivateKeyInfo(const CTvByteArray& key,
                                                     std::shared_ptr<CTvX509AttributeSet> attributes,
                                                     asn1::TvAlgorithmIdentifierPtr algorithm)
    : CTvPrivateKeyInfo(std::move(algorithm), std::move(attributes)), key_(key)
{
    // The member is tested, not the parameter, which has already been moved from. A null algorithm
    // fails here too, and this check is what permits the unchecked static_cast in getPublicKey.
    if (dynamic_cast<const asn1::CTvDSTU4145AlgorithmIdentifier*>(algorithm_.get()) == nullptr) {
        throw asn1Error("CTvDSTU4145PrivateKeyInfo: ожидаются параметры ДСТУ 4145, но передан %s",
                        tevTypeName(algorithm_.get()).c_str());
    }
    // The key octets arrive least significant byte first and are kept most significant first, as
    // the provider record takes them: 01 02 03 is stored as 03 02 01.
    key_.reverse();
}

CASN1Object* CTvDSTU4145PrivateKeyInfo::clone() const
{
    // This must use the copy constructor; going through the constructor that takes key octets
    // would reverse the stored number once more.
    return new CTvDSTU4145PrivateKeyInfo(*this);
}

TvASN1ObjectPtr CTvDSTU4145PrivateKeyInfo::getPrivateKey() const
{
    // Undoes the constructor's reversal on a copy, so the octets written out match those read in:
    // stored 03 02 01 gives 01 02 03 again.
    CTvByteArray le = key_;
    le.reverse();
    return std::make_shared<CTvDEROctetString>(le);
}

asn1::TvSubjectPublicKeyInfoPtr CTvDSTU4145PrivateKeyInfo::getPublicKey() const
{
    const auto& dstu = static_cast<const asn1::CTvDSTU4145AlgorithmIdentifier&>(*algorithm_);
    // The length goes into a one-byte field and bounds the memcpy into a fixed record, so
    // kMaxKeyLength must stay within both. The message gives the length and not the key.
    if (key_.length() == 0 || key_.length() > kMaxKeyLength) {
        throw cryptoError(0, "DSTU4145: недопустимая длина личного ключа: %u.", key_.length());
    }
    const DstuContext ctx;
    // The domain parameters must be set before the key is handed over, since the public point is
    // computed on that curve.
    const CSPStatus setRc = DSTUSetParams(ctx.get(), dstu.dstuDomainParams(), 0);
    if (setRc != CSP_OK) {
        throw cryptoError(setRc, "DSTU4145: Ошибка установки криптопараметров. EC=%d.", setRc);
    }
    WipedRecord<__Kvo_CDSTUBigNum> d;
    d.value.length = static_cast<std::uint8_t>(key_.length());
    std::memcpy(d.value.value, key_.data(), key_.length());
    // The private number is supplied in the record, so the provider computes the matching public
    // point for it. The wrapper wipes the record on return and on the throws below.
    CSPStatus rc = DSTUGenerateKeysDebug(ctx.get(), &d.value);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "DSTU4145: Ошибка получения открытого ключа из личного. EC=%d.", rc);
    }
    // The point is public, so it needs no wiping wrapper.
    __Kvo_CDSTUPoint q;
    std::memset(&q, 0, sizeof q);
    rc = DSTUGetPublicKey(ctx.get(), &q, 1);
    if (rc != CSP_OK) {
        throw cryptoError(rc, "DSTU4145: Ошибка получения открытого ключа из личного. EC=%d.", rc);
    }
    (void)DSTUSetPublicKey(ctx.get(), &q, 1);
    // The provider gives x most significant byte first; the public key takes its bytes in the
    // order of its identifier's DER, so under a little-endian identifier they are turned round
    // first and the key keeps the true number.
    CTvByteArray x(q.x.value, q.x.length);
    if (!dstu.isBigEndian()) {
        x.reverse();
    }
    // The public key shares this object's algorithm identifier, so both keep the same domain
    // parameters and byte order.
    return std::make_shared<asn1::CTvDSTU4145PublicKey>(algorithm_, x);
}

std::unique_ptr<CTvDERSequence> CTvDSTU4145PrivateKeyInfo::toDERSequenceNoAttributes() const
{
    auto seq = std::make_unique<CTvDERSequence>();
    seq->add(new CTvDERInteger(std::int64_t{0}));
    seq->add(algorithm_->clone());
    // The temporary from getPrivateKey ends with this statement, so the sequence needs a clone of
    // its own.
    seq->add(getPrivateKey()->clone());
    return seq;
}

// --- readers

TvPrivateKeyInfoPtr decodePrivateKeyInfo(const CTvObject* object)
{
    // The general reader: a DSTU 4145 key also comes out as plain key information, whose
    // getPublicKey gives null. TvPrivateKeyInfoFactory is the reader that picks the specialised
    // form.
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        KeyInfoParts parts = readParts(*seq, "TvPrivateKeyInfo");
        return std::make_shared<CTvPrivateKeyInfo>(std::move(parts.algorithm), std::move(parts.key),
                                                   std::move(parts.attributes));
    }
    if (const auto* info = dynamic_cast<const CTvPrivateKeyInfo*>(object)) {
        return asn1::cloneAs(*info);
    }
    throw factoryError(object, "TvPrivateKeyInfo");
}

TvPrivateKeyInfoPtr TvPrivateKeyInfoFactory(const CTvObject* object)
{
    if (const auto* seq = dynamic_cast<const CTvDERSequence*>(object)) {
        KeyInfoParts parts = readParts(*seq, "TvPrivateKeyInfoFactory");
        // The parsed type of the identifier decides the form. The same test in the DSTU
        // constructor therefore cannot fail for a key that comes this way.
        if (dynamic_cast<const asn1::CTvDSTU4145AlgorithmIdentifier*>(parts.algorithm.get()) != nullptr) {
            return std::make_shared<CTvDSTU4145PrivateKeyInfo>(
                parts.key->bytes(), std::move(parts.attributes), std::move(parts.algorithm));
        }
        return std::make_shared<CTvPrivateKeyInfo>(std::move(parts.algorithm), std::move(parts.key),
                                                   std::move(parts.attributes));
    }
    // An existing object is copied without looking at its algorithm, so plain information is not
    // turned into the DSTU 4145 form here.
    if (const auto* info = dynamic_cast<const CTvPrivateKeyInfo*>(object)) {
        return asn1::cloneAs(*info);
    }
    throw factoryError(object, "CTvPrivateKeyInfoFactory");
}

} // namespace tev::crypto

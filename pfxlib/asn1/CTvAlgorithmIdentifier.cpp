// Algorithm identifiers: the cached hash code, the registry of algorithm kinds (filled when the
// library loads, in a fixed order), the factory and the generic identifier.
#include <pfxlib/asn1/CTvAlgorithmIdentifier.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDSTUAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>
#include <pfxlib/asn1/CTvPBES2AlgorithmIdentifier.h>

#include <vector>

namespace tev::asn1 {
namespace {

// Order matters: createAlgorithmIdentifier takes the first record whose accepts() agrees, so a
// record placed earlier wins over a later one for the same OID.
std::vector<TvAlgorithmRegistration>& registry()
{
    // Built on first use so that it exists before any other start-up code of the library asks.
    static std::vector<TvAlgorithmRegistration> list = {
        {CTvPBES2AlgorithmIdentifier::accepts, CTvPBES2AlgorithmIdentifier::getInstanceSPtr},
        {CTvPBKDF2AlgorithmIdentifier::accepts, CTvPBKDF2AlgorithmIdentifier::getInstanceSPtr},
        {CTvGOST34311AlgorithmIdentifier::accepts, CTvGOST34311AlgorithmIdentifier::getInstanceSPtr},
        {CTvGost28147AlgorithmIdentifier::accepts, CTvGost28147AlgorithmIdentifier::getInstanceSPtr},
        {CTvDSTUDHAlgorithmIdentifier::accepts, CTvDSTUDHAlgorithmIdentifier::getInstanceSPtr},
        {isDSTU4145AlgorithmOID, decodeDSTU4145AlgorithmIdentifier},
    };
    return list;
}

// The kinds are registered while the library loads, before any caller can decode.
struct RegistryAtLoad
{
    RegistryAtLoad() { (void)registry(); }
};
const RegistryAtLoad g_registryAtLoad;

} // namespace

// Writes SEQUENCE { oid, parameters }. Given parameters take precedence over nullFlag; with no
// parameters the flag decides between an explicit NULL and a SEQUENCE holding the OID alone. The
// sequence takes over what is added to it, hence the clones of objects that belong to the caller.
void encodeAlgorithmIdentifier(ITvOutputStream& out, const CTvDERObjectIdentifier& oid,
                               const CASN1Object* parameters, bool nullFlag)
{
    CTvDERSequence seq;
    seq.add(oid.clone());
    if (parameters != nullptr) {
        seq.add(parameters->clone());
    } else if (nullFlag) {
        seq.add(new CTvDERNull());
    }
    seq.encode(out);
}

// Written out because std::atomic cannot be copied. The cached hash can be carried over, since the
// copy starts with the same contents and would compute the same value.
CTvAlgorithmIdentifier::CTvAlgorithmIdentifier(const CTvAlgorithmIdentifier& other)
    : CASN1Object(other), flags_(other.flags_), hash_(other.hash_.load(std::memory_order_relaxed))
{
}

// The hash is the CRC-32 of the DER encoding, started from all ones and inverted at the end. Zero
// in the cache means "not computed yet", so an encoding whose CRC really is 0 is hashed again on
// each call. Relaxed ordering is enough: threads that race here compute the same number, and no
// other data is published through it.
std::uint32_t CTvAlgorithmIdentifier::hashCode() const
{
    std::uint32_t h = hash_.load(std::memory_order_relaxed);
    if (h == 0) {
        h = ~encodeDER(*this).crc32Update(0xFFFFFFFFu);
        hash_.store(h, std::memory_order_relaxed);
    }
    return h;
}

TvAlgorithmIdentifierPtr::~TvAlgorithmIdentifierPtr() = default;

// Appended at the end, so a record added here is asked only after the built-in kinds have declined
// the OID.
void registerAlgorithm(const TvAlgorithmRegistration& record)
{
    registry().push_back(record);
}

// Never fails for want of a matching kind: an OID that no record accepts becomes a generic
// identifier, which keeps the OID and its own copy of the parameters.
TvAlgorithmIdentifierPtr createAlgorithmIdentifier(const CTvDERObjectIdentifier& oid,
                                                   const CASN1Object* parameters)
{
    for (const TvAlgorithmRegistration& r : registry()) {
        if (r.accepts(oid)) {
            return r.create(oid, parameters);
        }
    }
    return TvAlgorithmIdentifierPtr(new CTvAlgorithmIdentifierGeneric(oid, parameters));
}

TvAlgorithmIdentifierPtr TvAlgorithmIdentifierFactory(const CTvObject* object)
{
    const auto* seq = dynamic_cast<const CTvDERSequence*>(object);
    if (seq == nullptr) {
        const std::string name = object != nullptr ? object->className() : "** неизвестный тип объекта **";
        throw asn1Error("TvAlgorithmIdentifierFactory: неподдерживаемый объект в фабрике: %s.", name.c_str());
    }
    // The count is checked before any elementAt call, so element 0 exists below and element 1 is
    // read only when there are two.
    if (seq->count() != 1 && seq->count() != 2) {
        throw asn1Error("TvAlgorithmIdentifierFactory: недопустимый размер SEQUENCE: %u", seq->count());
    }
    const auto* oid = dynamic_cast<const CTvDERObjectIdentifier*>(seq->elementAt(0));
    if (oid == nullptr) {
        throw asn1Error("TvAlgorithmIdentifierFactory: ожидается OID алгоритма, найден: %s.",
                        seq->elementAt(0)->className().c_str());
    }
    // Missing parameters are passed on as a null pointer, while a NULL present in the encoding
    // arrives as an object; the two stay distinct for the create functions.
    return createAlgorithmIdentifier(*oid, seq->count() == 2 ? seq->elementAt(1) : nullptr);
}

// The parameters are cloned, so the caller keeps its object. The flag only affects the encoding
// when there are no parameters.
CTvAlgorithmIdentifierGeneric::CTvAlgorithmIdentifierGeneric(const CTvDERObjectIdentifier& oid,
                                                             const CASN1Object* parameters, bool nullFlag)
    : oid_(oid), params_(parameters != nullptr ? parameters->clone() : nullptr)
{
    if (nullFlag) {
        flags_ |= kNullParameters;
    }
}

CASN1Object* CTvAlgorithmIdentifierGeneric::clone() const
{
    return new CTvAlgorithmIdentifierGeneric(*this);
}

bool CTvAlgorithmIdentifierGeneric::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    // A null pointer or an identifier of another class fails this cast and compares unequal.
    const auto* o = dynamic_cast<const CTvAlgorithmIdentifierGeneric*>(other);
    if (o == nullptr || !o->oid_.equals(&oid_)) {
        return false;
    }
    // Equal only if both lack parameters; this also keeps the dereference below from meeting a
    // null pointer.
    if (!params_ || !o->params_) {
        return !params_ && !o->params_;
    }
    return params_->equals(o->params_.get());
}

void CTvAlgorithmIdentifierGeneric::encode(ITvOutputStream& out) const
{
    encodeAlgorithmIdentifier(out, oid_, params_.get(), hasNullParameters());
}

} // namespace tev::asn1

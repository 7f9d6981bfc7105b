// GOST 34.311 and GOST 28147 algorithm identifiers: which identifiers they take, the parameter forms
// they read and the DER they write back.
#include <pfxlib/asn1/CTvGostAlgorithmIdentifiers.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

// ---- GOST 34.311 ----

CTvGOST34311AlgorithmIdentifier::CTvGOST34311AlgorithmIdentifier() : oid_(id_dstu34311) {}

// Keeps the default identifier and only replaces the S-block; the NULL flag is not set, so encode
// offers this S-block to the writer.
CTvGOST34311AlgorithmIdentifier::CTvGOST34311AlgorithmIdentifier(const crypto::CTvG28147Sblock& sblock)
    : oid_(id_dstu34311), sblock_(sblock)
{
}

CTvGOST34311AlgorithmIdentifier::CTvGOST34311AlgorithmIdentifier(bool nullParameters) : oid_(id_dstu34311)
{
    // The S-block stays at its default in this form, and the flag makes encode pass no S-block at
    // all.
    if (nullParameters) {
        flags_ |= kNullParameters;
    }
}

CASN1Object* CTvGOST34311AlgorithmIdentifier::clone() const
{
    return new CTvGOST34311AlgorithmIdentifier(*this);
}

bool CTvGOST34311AlgorithmIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvGOST34311AlgorithmIdentifier*>(other);
    // The S-block is compared by value even for the NULL form, which holds a default one. The NULL
    // flag itself is left out of the comparison.
    return o != nullptr && o->sblock_.equals(&sblock_) && o->oid_.equals(&oid_);
}

void CTvGOST34311AlgorithmIdentifier::encode(ITvOutputStream& out) const
{
    // A default S-block writes nothing, so SEQUENCE { oid } stays without parameters.
    encodeAlgorithmIdentifier(out, oid_, hasNullParameters() ? nullptr : &sblock_, hasNullParameters());
}

bool CTvGOST34311AlgorithmIdentifier::accepts(const CTvDERObjectIdentifier& oid)
{
    return oid.equals(&id_dstu34311);
}

// A NULL field gives the flagged form with the built-in identifier. Whatever else arrives, a null
// pointer included, goes to the S-block parser. The identifier is not checked here, so the caller
// should have asked accepts first.
TvAlgorithmIdentifierPtr CTvGOST34311AlgorithmIdentifier::getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                                          const CASN1Object* parameters)
{
    if (dynamic_cast<const CTvDERNull*>(parameters) != nullptr) {
        return TvAlgorithmIdentifierPtr(new CTvGOST34311AlgorithmIdentifier(true));
    }
    auto* id = new CTvGOST34311AlgorithmIdentifier();
    // Takes ownership at once, so the new object is freed if the parser throws. The raw pointer
    // stays in use below only to fill in the fields.
    const TvAlgorithmIdentifierPtr held(id);
    try {
        id->sblock_ = crypto::CTvG28147Sblock::getInstance(parameters);
    } catch (CTvException* e) {
        // The holder keeps the caught exception while its text is copied into the new one, which
        // carries the message but not the original object.
        const TvExceptionHolder caught(e);
        throw new CASN1Exception("GOST34311AlgorithmIdentifier: " + e->fullText());
    }
    id->oid_ = oid;
    return held;
}

// ---- GOST 28147 ----

CTvGost28147AlgorithmIdentifier::CTvGost28147AlgorithmIdentifier(const CTvDERObjectIdentifier& oid,
                                                                 const CTvByteArray& iv,
                                                                 crypto::TvG28147SblockPtr sblock)
    : oid_(oid), params_(std::make_shared<crypto::CTvGost28147AlgorithmParameterSpec>(std::move(sblock), iv))
{
}

CASN1Object* CTvGost28147AlgorithmIdentifier::clone() const
{
    return new CTvGost28147AlgorithmIdentifier(*this);
}

// Compares the identifier first and then the IV and S-block through the parameter object; whether
// the NULL flag is set does not matter.
bool CTvGost28147AlgorithmIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvGost28147AlgorithmIdentifier*>(other);
    if (o == nullptr || !o->oid_.equals(&oid_)) {
        return false;
    }
    // Identifiers with NULL parameters have no parameter object to compare, so absence on both
    // sides counts as equal and on one side as different.
    if (!params_ || !o->params_) {
        return !params_ && !o->params_;
    }
    return params_->equals(o->params_.get());
}

void CTvGost28147AlgorithmIdentifier::encode(ITvOutputStream& out) const
{
    encodeAlgorithmIdentifier(out, oid_, params_.get(), hasNullParameters());
}

// The length test admits exactly one further arc, as an arc below 128 takes one content byte. With
// wrapping at arc 5, an identifier ending in 4 passes, one ending in 5 fails, and one with two
// extra small arcs is two bytes longer and fails on length.
bool CTvGost28147AlgorithmIdentifier::accepts(const CTvDERObjectIdentifier& oid)
{
    // Arcs 0 to 4 below the GOST 28147 arc; key wrapping (arc 5) and above are other algorithms.
    return id_dstu28147.isPrefixOf(oid) && oid.contentLength() == id_dstu28147.contentLength() + 1 &&
           oid.arc(-1) < id_dstu28147_wrap.arc(-1);
}

TvAlgorithmIdentifierPtr CTvGost28147AlgorithmIdentifier::getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                                          const CASN1Object* parameters)
{
    // Absent parameters are an error here, unlike in the GOST 34.311 and DSTU identifiers, whereas
    // an explicit NULL is still accepted.
    if (parameters == nullptr) {
        throw new CASN1Exception("CTvGost28147AlgorithmIdentifier: отсутствуют параметры алгоритма.");
    }
    if (dynamic_cast<const CTvDERNull*>(parameters) != nullptr) {
        // This form has no IV or S-block to give. It can be read and written back, but PBES2
        // refuses to run a cipher with an identifier that lacks typed parameters.
        auto* id = new CTvGost28147AlgorithmIdentifier(oid);
        id->flags_ |= kNullParameters;
        return TvAlgorithmIdentifierPtr(id);
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(parameters);
    if (seq == nullptr) {
        throw factoryError(parameters, "CTvGost28147AlgorithmIdentifier");
    }
    // Both elements are required, IV first and S-block second, so there is no short form that
    // leaves the S-block out.
    if (seq->count() != 2) {
        throw asn1Error("CTvGost28147AlgorithmIdentifier: недопустимый размер SEQUENCE: %u", seq->count());
    }
    const auto* iv = dynamic_cast<const CTvDEROctetString*>(seq->elementAt(0));
    if (iv == nullptr) {
        throw asn1Error("CTvGost28147AlgorithmIdentifier: недопустимый тип 'iv': %s.",
                        seq->elementAt(0)->className().c_str());
    }
    // The length is checked while reading, so a parameter object built below holds an IV of
    // exactly kIVLength bytes.
    if (iv->bytes().length() != crypto::CTvGost28147AlgorithmParameterSpec::kIVLength) {
        throw asn1Error("CTvGost28147AlgorithmIdentifier: недопустимый размер 'iv': %u.",
                        iv->bytes().length());
    }
    crypto::TvG28147SblockPtr sblock;
    // Wraps the parser's error with the name of the field and keeps the original as the cause.
    try {
        sblock = crypto::CTvG28147Sblock::getInstanceSPtr(seq->elementAt(1));
    } catch (CTvException* e) {
        throw new CASN1Exception(e, "CTvGost28147AlgorithmIdentifier: недопустимый формат 'sbox'");
    }
    return TvAlgorithmIdentifierPtr(new CTvGost28147AlgorithmIdentifier(oid, iv->bytes(), std::move(sblock)));
}

} // namespace tev::asn1

// DSTU 4145 and DSTU key-agreement algorithm identifiers: which identifiers they take, their
// parameter forms and the byte order an identifier gives its explicit curve.
#include <pfxlib/asn1/CTvDSTUAlgorithmIdentifiers.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/pfx_oids.h>

namespace tev::asn1 {

// ---- DSTU 4145 ----

CTvDSTU4145AlgorithmIdentifier::CTvDSTU4145AlgorithmIdentifier(const CTvDERObjectIdentifier& oid,
                                                               std::shared_ptr<CTvDSTU4145Params> params,
                                                               bool nullFlag)
    : oid_(oid), params_(std::move(params))
{
    // params_ is null both for a NULL parameter field and for a missing one, so this flag is the
    // only thing that tells the two apart when the identifier is encoded.
    if (nullFlag) {
        flags_ |= kNullParameters;
    }
}

CASN1Object* CTvDSTU4145AlgorithmIdentifier::clone() const
{
    return new CTvDSTU4145AlgorithmIdentifier(*this);
}

// Equality covers the identifier and the parameters. The NULL flag takes no part, so an identifier
// read with NULL parameters equals the same one read with none.
bool CTvDSTU4145AlgorithmIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvDSTU4145AlgorithmIdentifier*>(other);
    // The cast gives null for a null argument as well as for another class, so this test has to
    // come before anything is read through o.
    if (o == nullptr || !o->oid_.equals(&oid_)) {
        return false;
    }
    // Two identifiers without parameters are equal, and one with parameters never equals one
    // without. Past this point both pointers are set, which the call below relies on.
    if (!params_ || !o->params_) {
        return !params_ && !o->params_;
    }
    return params_->equals(o->params_.get());
}

void CTvDSTU4145AlgorithmIdentifier::encode(ITvOutputStream& out) const
{
    encodeAlgorithmIdentifier(out, oid_, params_.get(), hasNullParameters());
}

// Throws when the identifier carries no explicit parameters, which is how
// decodeDSTU4145AlgorithmIdentifier builds it for absent or NULL ones. The returned pointer is
// borrowed from params_, so the caller must not delete it.
const __Kvo_CDSTUDomainParams* CTvDSTU4145AlgorithmIdentifier::dstuDomainParams() const
{
    if (!params_) {
        throw new crypto::CTvCryptoException(
            nullptr, "TvDSTU4145AlgorithmIdentifier: попытка получить отсутствующие параметры алгоритма.");
    }
    return &params_->getDomainParams();
}

// Follows the same rule as dstuDomainParams: without explicit parameters there is no S-block to
// hand out, and the call throws instead of falling back to a default.
const crypto::CTvG28147Sblock& CTvDSTU4145AlgorithmIdentifier::dstuSBlock() const
{
    if (!params_) {
        throw new crypto::CTvCryptoException(
            nullptr,
            "TvDSTU4145AlgorithmIdentifier: попытка получить ДКЕ при незаданных параматрах алгоритма.");
    }
    return params_->sblock();
}

bool CTvDSTU4145AlgorithmIdentifier::isBigEndian() const
{
    // This is a prefix test, so identifiers below id_dstu4145_be count as big-endian too, while
    // the decoder picks the byte order of explicit parameters by exact comparison.
    return id_dstu4145_be.isPrefixOf(oid_);
}

bool isDSTU4145AlgorithmOID(const CTvDERObjectIdentifier& oid)
{
    // The big-endian identifier lies below the little-endian one, so the latter is matched exactly.
    return oid.equals(&id_dstu4145) || oid.equals(&id_dstu4145_be) || id_dstu4145_curves.isPrefixOf(oid);
}

// Takes three parameter forms: absent, NULL, and a SEQUENCE of explicit parameters. Only the last
// form checks the identifier here, so for the other two the caller must already have chosen it,
// for instance with isDSTU4145AlgorithmOID.
TvAlgorithmIdentifierPtr decodeDSTU4145AlgorithmIdentifier(const CTvDERObjectIdentifier& oid,
                                                           const CASN1Object* parameters)
{
    if (parameters == nullptr) {
        return TvAlgorithmIdentifierPtr(new CTvDSTU4145AlgorithmIdentifier(oid, nullptr));
    }
    if (dynamic_cast<const CTvDERNull*>(parameters) != nullptr) {
        return TvAlgorithmIdentifierPtr(new CTvDSTU4145AlgorithmIdentifier(oid, nullptr, true));
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(parameters);
    if (seq == nullptr) {
        throw factoryError(parameters, "TvDSTU4145AlgorithmIdentifier");
    }
    if (seq->count() != 1 && seq->count() != 2) {
        throw asn1Error("CTvDSTU4145AlgorithmIdentifier: недопустимый размер SEQUENCE: %u", seq->count());
    }
    // The byte order is not stored in the SEQUENCE but follows from the identifier: id_dstu4145_be
    // gives true, id_dstu4145 gives false. It has to be settled before the parameters are parsed,
    // because the parser takes it as an argument.
    bool bigEndian = false;
    if (oid.equals(&id_dstu4145_be)) {
        bigEndian = true;
    } else if (!oid.equals(&id_dstu4145)) {
        // An identifier below id_dstu4145_curves also ends up here when it comes with a SEQUENCE,
        // so such identifiers are taken only with absent or NULL parameters.
        throw new CASN1Exception("TvDSTU4145AlgorithmIdentifier: неизвестный идентификатор алгоритма: " +
                                 oid.toText());
    }
    return TvAlgorithmIdentifierPtr(
        new CTvDSTU4145AlgorithmIdentifier(oid, CTvDSTU4145Params::getInstanceSPtr(seq, bigEndian)));
}

// ---- DSTU key agreement ----

CTvDSTUDHAlgorithmIdentifier::CTvDSTUDHAlgorithmIdentifier(const CTvDERObjectIdentifier& oid,
                                                           std::shared_ptr<CTvDSTUDHParams> params,
                                                           bool nullFlag)
    : oid_(oid), params_(std::move(params))
{
    // Set only for a NULL parameter field, so that encode can pass the difference from a missing
    // field on to the writer.
    if (nullFlag) {
        flags_ |= kNullParameters;
    }
}

CASN1Object* CTvDSTUDHAlgorithmIdentifier::clone() const
{
    return new CTvDSTUDHAlgorithmIdentifier(*this);
}

// Works as for DSTU 4145: identifier and parameters count, the NULL flag does not.
bool CTvDSTUDHAlgorithmIdentifier::equals(const CASN1Object* other) const
{
    if (other == this) {
        return true;
    }
    const auto* o = dynamic_cast<const CTvDSTUDHAlgorithmIdentifier*>(other);
    if (o == nullptr || !o->oid_.equals(&oid_)) {
        return false;
    }
    // Handles the cases where a side lacks parameters, so that the comparison below has two
    // objects to work on.
    if (!params_ || !o->params_) {
        return !params_ && !o->params_;
    }
    return params_->equals(o->params_.get());
}

void CTvDSTUDHAlgorithmIdentifier::encode(ITvOutputStream& out) const
{
    encodeAlgorithmIdentifier(out, oid_, params_.get(), hasNullParameters());
}

bool CTvDSTUDHAlgorithmIdentifier::accepts(const CTvDERObjectIdentifier& oid)
{
    // The base identifier is matched exactly and the curves by prefix, so something else lying
    // below id_dstuDH is not taken merely for its position.
    return oid.equals(&id_dstuDH) || id_dstuDH_curves.isPrefixOf(oid);
}

// Mirrors the DSTU 4145 decoder, except that no byte order is passed on to the parameter parser.
TvAlgorithmIdentifierPtr CTvDSTUDHAlgorithmIdentifier::getInstanceSPtr(const CTvDERObjectIdentifier& oid,
                                                                       const CASN1Object* parameters)
{
    if (parameters == nullptr) {
        return TvAlgorithmIdentifierPtr(new CTvDSTUDHAlgorithmIdentifier(oid, nullptr));
    }
    if (dynamic_cast<const CTvDERNull*>(parameters) != nullptr) {
        return TvAlgorithmIdentifierPtr(new CTvDSTUDHAlgorithmIdentifier(oid, nullptr, true));
    }
    const auto* seq = dynamic_cast<const CTvDERSequence*>(parameters);
    if (seq == nullptr) {
        throw factoryError(parameters, "TvDSTUDHAlgorithmIdentifier");
    }
    if (seq->count() != 1 && seq->count() != 2) {
        throw asn1Error("CTvDSTUDHAlgorithmIdentifier: недопустимый размер SEQUENCE: %u", seq->count());
    }
    // Explicit parameters belong to the base identifier alone. One from id_dstuDH_curves passes
    // accepts but is refused here if a SEQUENCE follows it.
    if (!oid.equals(&id_dstuDH)) {
        throw new CASN1Exception("TvDSTUDHAlgorithmIdentifier: неизвестный идентификатор алгоритма: " +
                                 oid.toText());
    }
    return TvAlgorithmIdentifierPtr(
        new CTvDSTUDHAlgorithmIdentifier(oid, CTvDSTUDHParams::getInstanceSPtr(seq)));
}

} // namespace tev::asn1

// AlgorithmIdentifier values: the abstract identifier, its shared holder, the registry of algorithm
// kinds filled when the library loads, the factory that reads an identifier into the class of its
// algorithm, and the generic identifier kept for every algorithm no class takes.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tev::asn1 {

/// SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY OPTIONAL }. Immutable once built, but for
/// the cached hash code.
class PFXLIB_API CTvAlgorithmIdentifier : public CASN1Object
{
public:
    /// Flag bit: the parameters were read, and are written, as a DER NULL.
    static constexpr std::uint8_t kNullParameters = 1;

    CTvAlgorithmIdentifier() = default;
    CTvAlgorithmIdentifier(const CTvAlgorithmIdentifier& other);
    CTvAlgorithmIdentifier& operator=(const CTvAlgorithmIdentifier&) = delete;

    /// CRC-32 of the identifier's DER, computed once (two threads computing it store one value).
    virtual std::uint32_t hashCode() const;
    /// The algorithm's identifier.
    virtual const CTvDERObjectIdentifier& algorithmOID() const = 0;
    /// The parameters object, or null.
    virtual const CASN1Object* parameters() const = 0;

    std::uint8_t flags() const { return flags_; }
    bool hasNullParameters() const { return (flags_ & kNullParameters) != 0; }

protected:
    std::uint8_t flags_ = 0;

private:
    mutable std::atomic<std::uint32_t> hash_{0};
};

/// Shared ownership of one identifier.
class PFXLIB_API TvAlgorithmIdentifierPtr
{
public:
    TvAlgorithmIdentifierPtr() = default;
    /// Takes ownership of identifier.
    explicit TvAlgorithmIdentifierPtr(CTvAlgorithmIdentifier* identifier) : ptr_(identifier) {}
    explicit TvAlgorithmIdentifierPtr(std::shared_ptr<CTvAlgorithmIdentifier> identifier)
        : ptr_(std::move(identifier))
    {
    }
    TvAlgorithmIdentifierPtr(const TvAlgorithmIdentifierPtr&) = default;
    TvAlgorithmIdentifierPtr& operator=(const TvAlgorithmIdentifierPtr&) = default;
    virtual ~TvAlgorithmIdentifierPtr();

    const std::shared_ptr<CTvAlgorithmIdentifier>& shared() const { return ptr_; }
    CTvAlgorithmIdentifier* get() const { return ptr_.get(); }
    CTvAlgorithmIdentifier* operator->() const { return ptr_.get(); }
    CTvAlgorithmIdentifier& operator*() const { return *ptr_; }
    explicit operator bool() const { return static_cast<bool>(ptr_); }

private:
    std::shared_ptr<CTvAlgorithmIdentifier> ptr_;
};

/// One algorithm kind: which identifiers it takes and how it builds them from the identifier and
/// the parameters (null when absent).
struct TvAlgorithmRegistration
{
    bool (*accepts)(const CTvDERObjectIdentifier& oid);
    TvAlgorithmIdentifierPtr (*create)(const CTvDERObjectIdentifier& oid, const CASN1Object* parameters);
};

/// Appends a kind to the registry. Only the library's load-time start-up registers kinds: the
/// registry is read without locks afterwards.
PFXLIB_API void registerAlgorithm(const TvAlgorithmRegistration& record);

/// Reads an AlgorithmIdentifier SEQUENCE of one or two elements. Throws CASN1Exception, or what the
/// algorithm's class throws.
PFXLIB_API TvAlgorithmIdentifierPtr TvAlgorithmIdentifierFactory(const CTvObject* object);

/// The identifier from the first registered kind that takes oid; a generic identifier when none does.
PFXLIB_API TvAlgorithmIdentifierPtr createAlgorithmIdentifier(const CTvDERObjectIdentifier& oid,
                                                              const CASN1Object* parameters);

/// An identifier of an algorithm the library has no class for: its OID and a copy of the parameters.
class PFXLIB_API CTvAlgorithmIdentifierGeneric : public CTvAlgorithmIdentifier
{
public:
    /// in parameters: copied (may be null); nullFlag: no parameters, written as NULL.
    CTvAlgorithmIdentifierGeneric(const CTvDERObjectIdentifier& oid, const CASN1Object* parameters,
                                  bool nullFlag = false);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    const CTvDERObjectIdentifier& algorithmOID() const override { return oid_; }
    const CASN1Object* parameters() const override { return params_.get(); }

private:
    CTvDERObjectIdentifier oid_;
    TvASN1ObjectPtr params_;
};

} // namespace tev::asn1

// DER OBJECT IDENTIFIER: up to 16 content bytes kept inline, compared by value.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>

#include <cstdint>
#include <string>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// OBJECT IDENTIFIER. The content bytes are the base-128 arcs (the first two joined as
/// 40 x first + second), at most kMaxContent of them.
class PFXLIB_API CTvDERObjectIdentifier : public CASN1Object
{
public:
    static constexpr std::uint32_t kMaxContent = 16;
    /// Value of arc() past the last arc.
    static constexpr std::uint64_t kNoArc = ~static_cast<std::uint64_t>(0);

    /// An empty identifier (no content).
    CTvDERObjectIdentifier() = default;
    /// From dotted text ("1.2.804.2.1.1.1"). Throws CASN1Exception for a malformed text, a root arc
    /// above 2, fewer than two arcs or more than 16 content bytes.
    explicit CTvDERObjectIdentifier(const char* text);
    /// From content bytes; more than 16 throw CASN1Exception "Слишком длинный OID.".
    CTvDERObjectIdentifier(const std::uint8_t* content, std::uint32_t n);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    /// Copies the bytes and the hash code.
    virtual void assign(const CTvDERObjectIdentifier& other);

    /// Arc i (0 and 1 from the first subidentifier); -1 the last arc; past the end kNoArc.
    std::uint64_t arc(int i) const;
    /// The arcs in decimal joined by ".".
    std::string toText() const;
    /// True when this identifier's content bytes begin the other's.
    bool isPrefixOf(const CTvDERObjectIdentifier& other) const;
    /// Adds one arc. Throws CASN1Exception on an empty identifier or past 16 content bytes.
    void appendArc(std::uint64_t value);
    /// CRC-32 of the content bytes, cached.
    std::uint32_t hashCode() const;

    const std::uint8_t* content() const { return bytes_; }
    std::uint32_t contentLength() const { return length_; }

    /// An identifier (copied), or the content bytes of an OCTET STRING or byte array; anything else
    /// is refused with "DERObjectIdentifier: недопустимый объект в фабрике:" and its type name.
    static CTvDERObjectIdentifier getInstance(const CTvObject* object);
    static std::shared_ptr<CTvDERObjectIdentifier> getInstanceSPtr(const CTvObject* object);
    static CTvDERObjectIdentifier fromTagged(const CTvDERTaggedObject& tagged);

private:
    std::uint8_t bytes_[kMaxContent] = {};
    std::uint32_t length_ = 0;
    mutable std::uint32_t hash_ = 0;
};

} // namespace tev::asn1

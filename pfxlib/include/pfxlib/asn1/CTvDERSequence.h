// DER SEQUENCE and SET over an ordered vector of elements. Sets keep the order they were built in
// and are not sorted when written.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>

#include <cstdint>
#include <vector>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// Ordered element pointers; the vector deletes its elements when it owns them.
class PFXLIB_API CTvDEREncodableVector
{
public:
    explicit CTvDEREncodableVector(bool ownsElements = true) : owns_(ownsElements) {}
    /// Deep copy: clones every element; the copy owns its elements.
    CTvDEREncodableVector(const CTvDEREncodableVector& other);
    CTvDEREncodableVector& operator=(const CTvDEREncodableVector& other);
    virtual ~CTvDEREncodableVector();

    /// Deletes the elements when owned, then empties the vector.
    virtual void clear();
    /// Replaces the contents with clones of the other's elements.
    void assign(const CTvDEREncodableVector& other);
    /// Appends an element (taken over when the vector owns its elements; deleted if appending fails).
    void add(CASN1Object* element);
    /// Element i; beyond the end std::out_of_range "invalid vector<T> subscript".
    CASN1Object* elementAt(std::uint32_t i) const;
    std::uint32_t count() const { return static_cast<std::uint32_t>(items_.size()); }
    bool ownsElements() const { return owns_; }

protected:
    /// True when both hold the same number of pairwise equal elements in order.
    bool elementsEqual(const CTvDEREncodableVector& other) const;
    /// Writes tag, length and every element's DER in order.
    void encodeElements(std::uint8_t tag, ITvOutputStream& out) const;

private:
    std::vector<CASN1Object*> items_;
    bool owns_;
};

/// SEQUENCE.
class PFXLIB_API CTvDERSequence : public CASN1Object, public CTvDEREncodableVector
{
public:
    CTvDERSequence() = default;

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    /// Deep copy.
    virtual void assign(const CTvDERSequence& other);

    /// A SEQUENCE (deep copy), or an OCTET STRING or byte array whose bytes decode to one; anything
    /// else is refused.
    static CTvDERSequence getInstance(const CTvObject* object);
    static std::shared_ptr<CTvDERSequence> getInstanceSPtr(const CTvObject* object);
    /// The content of a tag: explicit, a sequence of a copy of the inner object; implicit, a copy of
    /// the inner SEQUENCE (another inner class is refused).
    static CTvDERSequence fromTagged(const CTvDERTaggedObject& tagged);
};

/// SET, in the order its elements were added.
class PFXLIB_API CTvDERSet : public CASN1Object, public CTvDEREncodableVector
{
public:
    CTvDERSet() = default;

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    virtual void assign(const CTvDERSet& other);
    CTvDERSet& assignAndReturn(const CTvDERSet& other);

    /// The content of a tag: explicit, a set of a copy of the inner object; implicit, copies of the
    /// elements of the inner SEQUENCE (another inner class is refused).
    static CTvDERSet fromTagged(const CTvDERTaggedObject& tagged);
};

} // namespace tev::asn1

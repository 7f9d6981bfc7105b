// The common base of the ASN.1 value classes: one owned OpenSSL string value with its copy,
// comparison and text operations.
#pragma once

#include <openssl/types.h>

#include <baselib/TCString.h>
#include <pkicore/objects/asn1/TCASN1Base.h>

/// Holds one ASN1_STRING (owned: freed with the object and whenever it is replaced). Derived
/// classes fix the ASN.1 type, its DER form and its text form.
class PKICORE_API TCASN1String : public TCASN1Base
{
public:
    /// No value.
    TCASN1String();
    /// A copy of the other's value and its class number.
    TCASN1String(const TCASN1String& other);
    /// A copy of v (no value when v is null); the flag has no effect.
    TCASN1String(const ASN1_STRING* v, bool copy);
    ~TCASN1String() override;

    /// A new empty value of the class's type; null when memory cannot be had.
    virtual ASN1_STRING* create();
    /// Frees the value; the object is left without one.
    virtual void free();
    /// free, then create.
    virtual void clear();
    /// The value (borrowed); with create true an empty one is made first when there is none.
    virtual ASN1_STRING* get(bool create);
    /// A copy of the value owned by the caller (an empty value is made first when there is none).
    virtual ASN1_STRING* dup();
    /// Replaces the value by a copy of v (copy true, v not null) or by v itself, which the object
    /// then owns.
    virtual void set(ASN1_STRING* v, bool copy);
    /// The text form of the value; empty here.
    virtual TCString getString() const;
    /// Sets the value from its text form; false (value unchanged) here.
    virtual bool setString(const char* s);
    /// OpenSSL's comparison of the two values.
    virtual int compare(const TCASN1String& other) const;

    /// Takes ownership of v as the value.
    void setRefTo(ASN1_STRING* v);
    /// A copy of the other's value.
    TCASN1String& operator=(const TCASN1String& other);
    /// ASN1_STRING_dup of v, owned by the caller.
    ASN1_STRING* dup(const ASN1_STRING* v) const;
    /// The value as it stands (borrowed); null when there is none.
    const ASN1_STRING* value() const { return value_; }

    bool operator==(const ASN1_STRING* v) const;
    bool operator!=(const ASN1_STRING* v) const { return !(*this == v); }
    bool operator==(const TCASN1String& o) const { return compare(o) == 0; }
    bool operator!=(const TCASN1String& o) const { return compare(o) != 0; }
    bool operator>(const TCASN1String& o) const { return compare(o) > 0; }
    bool operator<(const TCASN1String& o) const { return compare(o) < 0; }
    /// No value, or a value of length 0.
    bool empty() const;

protected:
    /// Stores v as the value without freeing the old one (callers have freed it).
    void store(ASN1_STRING* v) { value_ = v; }

private:
    ASN1_STRING* value_ = nullptr;
};

// The common base of the ASN.1 value classes.
#include <pkicore/objects/asn1/TCASN1String.h>

#include <openssl/asn1.h>

namespace {

// OpenSSL's comparison reads both values; a missing one sorts before any value.
int cmpOrNull(const ASN1_STRING* a, const ASN1_STRING* b, int (*cmp)(const ASN1_STRING*, const ASN1_STRING*))
{
    if (a == nullptr || b == nullptr) {
        return (a != nullptr ? 1 : 0) - (b != nullptr ? 1 : 0);
    }
    // Reached only with both values present.
    return cmp(a, b);
}

} // namespace

TCASN1String::TCASN1String() = default;

TCASN1String::TCASN1String(const TCASN1String& other) : TCASN1Base(other)
{
    value_ = other.value_ != nullptr ? ASN1_STRING_dup(other.value_) : nullptr;
}

TCASN1String::TCASN1String(const ASN1_STRING* v, bool)
{
    // The flag is ignored: v is copied and stays the caller's.
    value_ = v != nullptr ? ASN1_STRING_dup(v) : nullptr;
}

TCASN1String::~TCASN1String()
{
    ASN1_STRING_free(value_);
}

ASN1_STRING* TCASN1String::create()
{
    return ASN1_STRING_new();
}

void TCASN1String::free()
{
    ASN1_STRING_free(value_);
    // Resetting the pointer keeps a later free() or the destructor from releasing the same value
    // twice.
    value_ = nullptr;
}

void TCASN1String::clear()
{
    free();
    // Unlike free(), this ends with a new empty value in place.
    value_ = create();
}

ASN1_STRING* TCASN1String::get(bool make)
{
    // The result still belongs to this object, and is null even with make set if the allocation
    // fails.
    if (value_ == nullptr && make) {
        value_ = create();
    }
    return value_;
}

// The caller owns the copy. A missing value is created first, so this call can change the object.
ASN1_STRING* TCASN1String::dup()
{
    const ASN1_STRING* v = get(true);
    return v != nullptr ? ASN1_STRING_dup(v) : nullptr;
}

void TCASN1String::set(ASN1_STRING* v, bool copy)
{
    // Setting the value it holds: freeing first would leave the copy reading freed memory.
    if (v == value_ && v != nullptr) {
        return;
    }
    // Without copy the object takes v over and later frees it; a null v leaves no value.
    free();
    value_ = (copy && v != nullptr) ? ASN1_STRING_dup(v) : v;
}

TCString TCASN1String::getString() const
{
    return TCString();
}

bool TCASN1String::setString(const char*)
{
    return false;
}

int TCASN1String::compare(const TCASN1String& other) const
{
    return cmpOrNull(value_, other.value_, ASN1_STRING_cmp);
}

// Despite the name, this passes ownership: the caller must not free v afterwards.
void TCASN1String::setRefTo(ASN1_STRING* v)
{
    set(v, false);
}

TCASN1String& TCASN1String::operator=(const TCASN1String& other)
{
    if (this != &other) {
        // Copied before the old value is freed. If the copy fails, this object ends with no value.
        ASN1_STRING* copy = other.value_ != nullptr ? ASN1_STRING_dup(other.value_) : nullptr;
        free();
        value_ = copy;
    }
    return *this;
}

ASN1_STRING* TCASN1String::dup(const ASN1_STRING* v) const
{
    return v != nullptr ? ASN1_STRING_dup(v) : nullptr;
}

bool TCASN1String::operator==(const ASN1_STRING* v) const
{
    // Two missing values are equal. ASN1_STRING_cmp also compares the type, so equal bytes under
    // different types differ.
    return cmpOrNull(value_, v, ASN1_STRING_cmp) == 0;
}

bool TCASN1String::empty() const
{
    return value_ == nullptr || ASN1_STRING_length(value_) == 0;
}

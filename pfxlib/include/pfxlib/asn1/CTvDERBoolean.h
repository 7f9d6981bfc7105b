// DER BOOLEAN.
#pragma once

#include <pfxlib/asn1/CASN1Object.h>

namespace tev::asn1 {

/// BOOLEAN: one byte kept as read (not forced to 0xFF); equal when both are zero or both are not.
class PFXLIB_API CTvDERBoolean : public CASN1Object
{
public:
    explicit CTvDERBoolean(bool value) : value_(value ? 0xFF : 0x00) {}
    /// The content byte as read.
    static CTvDERBoolean fromByte(std::uint8_t b);

    CASN1Object* clone() const override;
    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    virtual void assign(const CTvDERBoolean& other);

    bool value() const { return value_ != 0; }
    std::uint8_t byteValue() const { return value_; }

private:
    std::uint8_t value_;
};

} // namespace tev::asn1

// DER character strings: the encoded characters as bytes, with text access in code page 1251 and
// UTF-16. UTF8String converts, BMPString and UniversalString hold 2- and 4-byte units most
// significant first, the others keep 8-bit bytes as they are.
#pragma once

#include <pfxlib/CTvByteArray.h>
#include <pfxlib/asn1/CASN1Object.h>

#include <string>

namespace tev::asn1 {

class CTvDERTaggedObject;

/// Base of the string classes.
class PFXLIB_API CTvDERString : public CASN1Object
{
public:
    /// Shares the other's bytes.
    virtual void assign(const CTvDERString& other);
    /// Sets the text from UTF-16 (up to the first zero unit).
    virtual void setText(const std::u16string& text) = 0;
    /// Sets the text from 8-bit text in the ANSI code page.
    virtual void setText(const std::string& text) = 0;
    /// The text in the ANSI code page.
    virtual std::string getText() const = 0;
    /// The encoded characters.
    virtual const CTvByteArray& bytes() const;

    bool equals(const CASN1Object* other) const override;
    void encode(ITvOutputStream& out) const override;
    /// The tag byte the class writes.
    virtual std::uint8_t tag() const = 0;

protected:
    CTvDERString() = default;
    explicit CTvDERString(const CTvByteArray& bytes) : bytes_(bytes) {}

    CTvByteArray bytes_;
};

/// Common part of the strings that keep 8-bit bytes: the 8-bit text is the bytes unchanged, UTF-16
/// text is converted to the ANSI code page.
class PFXLIB_API CTvDERByteString : public CTvDERString
{
public:
    void setText(const std::u16string& text) override;
    void setText(const std::string& text) override;
    std::string getText() const override;

protected:
    CTvDERByteString() = default;
    explicit CTvDERByteString(const CTvByteArray& bytes) : CTvDERString(bytes) {}
};

/// NumericString.
class PFXLIB_API CTvDERNumericString : public CTvDERByteString
{
public:
    CTvDERNumericString() = default;
    explicit CTvDERNumericString(const CTvByteArray& bytes) : CTvDERByteString(bytes) {}
    explicit CTvDERNumericString(const std::string& text) { CTvDERByteString::setText(text); }
    CASN1Object* clone() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERNumericString& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;
};

/// PrintableString.
class PFXLIB_API CTvDERPrintableString : public CTvDERByteString
{
public:
    CTvDERPrintableString() = default;
    explicit CTvDERPrintableString(const CTvByteArray& bytes) : CTvDERByteString(bytes) {}
    explicit CTvDERPrintableString(const std::string& text) { CTvDERByteString::setText(text); }
    CASN1Object* clone() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERPrintableString& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;
    /// Equal to another PrintableString of the same length whose bytes match ignoring letter case.
    bool equals(const CASN1Object* other) const override;
};

/// T61String (TeletexString).
class PFXLIB_API CTvDERT61String : public CTvDERByteString
{
public:
    CTvDERT61String() = default;
    explicit CTvDERT61String(const CTvByteArray& bytes) : CTvDERByteString(bytes) {}
    explicit CTvDERT61String(const std::string& text) { CTvDERByteString::setText(text); }
    CASN1Object* clone() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERT61String& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;
};

/// IA5String.
class PFXLIB_API CTvDERIA5String : public CTvDERByteString
{
public:
    CTvDERIA5String() = default;
    explicit CTvDERIA5String(const CTvByteArray& bytes) : CTvDERByteString(bytes) {}
    explicit CTvDERIA5String(const std::string& text) { CTvDERByteString::setText(text); }
    CASN1Object* clone() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERIA5String& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;

    /// An IA5String (copied), or the bytes of an OCTET STRING or byte array; anything else is
    /// refused under the name "IA5String".
    static CTvDERIA5String getInstance(const CTvObject* object);
    static std::shared_ptr<CTvDERIA5String> getInstanceSPtr(const CTvObject* object);
    static CTvDERIA5String fromTagged(const CTvDERTaggedObject& tagged);
};

/// VisibleString.
class PFXLIB_API CTvDERVisibleString : public CTvDERByteString
{
public:
    CTvDERVisibleString() = default;
    explicit CTvDERVisibleString(const CTvByteArray& bytes) : CTvDERByteString(bytes) {}
    explicit CTvDERVisibleString(const std::string& text) { CTvDERByteString::setText(text); }
    CASN1Object* clone() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERVisibleString& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;
};

/// GeneralString.
class PFXLIB_API CTvDERGeneralString : public CTvDERByteString
{
public:
    CTvDERGeneralString() = default;
    explicit CTvDERGeneralString(const CTvByteArray& bytes) : CTvDERByteString(bytes) {}
    explicit CTvDERGeneralString(const std::string& text) { CTvDERByteString::setText(text); }
    CASN1Object* clone() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERGeneralString& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;
};

/// UTF8String: 8-bit text is converted from ANSI to UTF-8 and back.
class PFXLIB_API CTvDERUTF8String : public CTvDERString
{
public:
    CTvDERUTF8String() = default;
    explicit CTvDERUTF8String(const CTvByteArray& bytes) : CTvDERString(bytes) {}
    explicit CTvDERUTF8String(const std::string& text) { CTvDERUTF8String::setText(text); }
    CASN1Object* clone() const override;
    void setText(const std::u16string& text) override;
    void setText(const std::string& text) override;
    std::string getText() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERUTF8String& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;
};

/// BMPString: UTF-16 units, two bytes each, most significant first.
class PFXLIB_API CTvDERBMPString : public CTvDERString
{
public:
    CTvDERBMPString() = default;
    /// Encoded bytes; an odd count throws CASN1Exception "Недопустимая длина BMPString".
    explicit CTvDERBMPString(const CTvByteArray& bytes);
    explicit CTvDERBMPString(const std::u16string& text) { CTvDERBMPString::setText(text); }
    CASN1Object* clone() const override;
    void setText(const std::u16string& text) override;
    void setText(const std::string& text) override;
    std::string getText() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERBMPString& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;
};

/// UniversalString: four bytes per character, most significant first.
class PFXLIB_API CTvDERUniversalString : public CTvDERString
{
public:
    CTvDERUniversalString() = default;
    /// Encoded bytes; a count not a multiple of 4 throws CASN1Exception.
    explicit CTvDERUniversalString(const CTvByteArray& bytes);
    CASN1Object* clone() const override;
    void setText(const std::u16string& text) override;
    void setText(const std::string& text) override;
    /// Characters above U+FFFF become surrogate pairs before the conversion to ANSI.
    std::string getText() const override;
    std::uint8_t tag() const override;
    virtual void assign(const CTvDERUniversalString& other) { CTvDERString::assign(other); }
    using CTvDERString::assign;
};

} // namespace tev::asn1

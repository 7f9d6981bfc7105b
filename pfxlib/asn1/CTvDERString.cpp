// DER character strings: 8-bit strings, UTF8String, BMPString and UniversalString.
#include <pfxlib/asn1/CTvDERString.h>

#include "der_impl.h"

#include <pfxlib/asn1/CTvDEROutputStream.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/tev_text.h>

#include <typeinfo>

namespace tev::asn1 {
namespace {

// Implements the DER character strings, which keep their encoded content bytes and convert to and
// from text only in setText and getText. The 8-bit types store narrow text as it is, UTF8String
// converts it to UTF-8, and BMPString and UniversalString hold big-endian units of two and four
// bytes. Wide text is cut at its first zero unit by this helper before it is stored. Equality and
// encoding sit in the common base and rely on each class for its tag.
std::u16string upToZero(const std::u16string& text)
{
    const std::size_t zero = text.find(u'\0');
    return zero == std::u16string::npos ? text : text.substr(0, zero);
}

CTvByteArray toArray(const std::string& s)
{
    return CTvByteArray(reinterpret_cast<const std::uint8_t*>(s.data()),
                        static_cast<std::uint32_t>(s.size()));
}

std::string toText(const CTvByteArray& b)
{
    // The length is passed explicitly, so zero bytes inside the content do not end the text.
    return std::string(reinterpret_cast<const char*>(b.data()), b.length());
}

// UTF-16 units as `width` bytes each, most significant first.
CTvByteArray unitsBigEndian(const std::u16string& text, unsigned width)
{
    const std::u16string units = upToZero(text);
    CTvByteArray out(static_cast<std::uint32_t>(units.size() * width));
    std::uint8_t* p = out.mutableData();
    for (std::size_t i = 0; i < units.size(); ++i) {
        for (unsigned k = 0; k < width; ++k) {
            // A unit fills only the last two bytes and any before them are zero: the letter A
            // becomes 00 41 at width 2 and 00 00 00 41 at width 4.
            p[i * width + k] = static_cast<std::uint8_t>(
                width - 1 - k < 2 ? static_cast<std::uint32_t>(units[i]) >> (8 * (width - 1 - k)) : 0);
        }
    }
    out.setLength(static_cast<std::uint32_t>(units.size() * width));
    return out;
}

char asciiLower(std::uint8_t c)
{
    // Folds A to Z only and ignores the locale, so bytes from 80 up compare as they are.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

} // namespace

void CTvDERString::assign(const CTvDERString& other)
{
    bytes_ = other.bytes_;
}

const CTvByteArray& CTvDERString::bytes() const
{
    return bytes_;
}

bool CTvDERString::equals(const CASN1Object* other) const
{
    // Identical dynamic types are required, so an IA5String never equals a VisibleString with the
    // same bytes; this also makes the static_cast valid.
    return other != nullptr && typeid(*other) == typeid(*this) &&
           bytes_.compare(static_cast<const CTvDERString*>(other)->bytes_) == 0;
}

void CTvDERString::encode(ITvOutputStream& out) const
{
    CTvDEROutputStream der(&out);
    // tag() is answered by the concrete class, which lets one method encode all the string types.
    der.writeObject(tag(), bytes_);
}

void CTvDERByteString::setText(const std::u16string& text)
{
    bytes_ = toArray(tevWideToAnsi(upToZero(text)));
}

void CTvDERByteString::setText(const std::string& text)
{
    // Unlike the wide overload, this keeps everything in text, including zero bytes.
    bytes_ = toArray(text);
}

std::string CTvDERByteString::getText() const
{
    return toText(bytes_);
}

// Defines clone and tag for one concrete string class. clone must name the exact class, because a
// copy of another type would fail the typeid test in equals. A new string type needs its own line
// below.
#define PFXLIB_STRING_BASICS(Name, Tag)                                                                      \
    CASN1Object* Name::clone() const                                                                         \
    {                                                                                                        \
        return new Name(*this);                                                                              \
    }                                                                                                        \
    std::uint8_t Name::tag() const                                                                           \
    {                                                                                                        \
        return Tag;                                                                                          \
    }

PFXLIB_STRING_BASICS(CTvDERNumericString, 0x12)
PFXLIB_STRING_BASICS(CTvDERPrintableString, 0x13)
PFXLIB_STRING_BASICS(CTvDERT61String, 0x14)
PFXLIB_STRING_BASICS(CTvDERIA5String, 0x16)
PFXLIB_STRING_BASICS(CTvDERVisibleString, 0x1A)
PFXLIB_STRING_BASICS(CTvDERGeneralString, 0x1B)
PFXLIB_STRING_BASICS(CTvDERUTF8String, 0x0C)
PFXLIB_STRING_BASICS(CTvDERBMPString, 0x1E)
PFXLIB_STRING_BASICS(CTvDERUniversalString, 0x1C)

#undef PFXLIB_STRING_BASICS

bool CTvDERPrintableString::equals(const CASN1Object* other) const
{
    const auto* o = dynamic_cast<const CTvDERPrintableString*>(other);
    // Lengths are compared first, so the loop can index both arrays by one length.
    if (o == nullptr || typeid(*o) != typeid(*this) || o->bytes_.length() != bytes_.length()) {
        return false;
    }
    const std::uint8_t* a = bytes_.data();
    const std::uint8_t* b = o->bytes_.data();
    for (std::uint32_t i = 0; i < bytes_.length(); ++i) {
        // Letter case is ignored, so "Test" equals "TEST" here, whereas the base class comparison
        // would tell them apart.
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

CTvDERIA5String CTvDERIA5String::getInstance(const CTvObject* object)
{
    // A string of this type is copied; otherwise the octets, if there are any, become its content
    // without conversion.
    if (const auto* s = dynamic_cast<const CTvDERIA5String*>(object)) {
        return *s;
    }
    if (const CTvByteArray* octets = octetsOf(object)) {
        return CTvDERIA5String(*octets);
    }
    throw factoryError(object, "IA5String");
}

std::shared_ptr<CTvDERIA5String> CTvDERIA5String::getInstanceSPtr(const CTvObject* object)
{
    return std::make_shared<CTvDERIA5String>(getInstance(object));
}

CTvDERIA5String CTvDERIA5String::fromTagged(const CTvDERTaggedObject& tagged)
{
    return getInstance(tagged.getObject());
}

void CTvDERUTF8String::setText(const std::u16string& text)
{
    bytes_ = toArray(tevWideToUtf8(upToZero(text)));
}

void CTvDERUTF8String::setText(const std::string& text)
{
    // Narrow text is taken to be in the ANSI code page and stored as UTF-8; getText makes the
    // reverse conversion.
    bytes_ = toArray(tevAnsiToUtf8(text));
}

std::string CTvDERUTF8String::getText() const
{
    return tevUtf8ToAnsi(toText(bytes_));
}

CTvDERBMPString::CTvDERBMPString(const CTvByteArray& bytes) : CTvDERString(bytes)
{
    // Each character takes two bytes, so an odd length is refused and no object comes into being.
    if (bytes.length() % 2 != 0) {
        throw new CASN1Exception("Недопустимая длина BMPString");
    }
}

void CTvDERBMPString::setText(const std::u16string& text)
{
    bytes_ = unitsBigEndian(text, 2);
}

void CTvDERBMPString::setText(const std::string& text)
{
    // Goes through the wide overload, so narrow text is also cut at its first zero here.
    setText(tevAnsiToWide(text));
}

std::string CTvDERBMPString::getText() const
{
    std::u16string units;
    const std::uint8_t* p = bytes_.data();
    // The bound i + 1 keeps the second byte of each pair within the content. The bytes 04 10 give
    // the unit 0410.
    for (std::uint32_t i = 0; i + 1 < bytes_.length(); i += 2) {
        units.push_back(static_cast<char16_t>((p[i] << 8) | p[i + 1]));
    }
    return tevWideToAnsi(units);
}

CTvDERUniversalString::CTvDERUniversalString(const CTvByteArray& bytes) : CTvDERString(bytes)
{
    // Each character takes four bytes, and getText reads the content in steps of that size.
    if (bytes.length() % 4 != 0) {
        throw new CASN1Exception("Длина UNIVERSAL_STRING должна быть кратной 4-м байтам");
    }
}

void CTvDERUniversalString::setText(const std::u16string& text)
{
    bytes_ = unitsBigEndian(text, 4);
}

void CTvDERUniversalString::setText(const std::string& text)
{
    setText(tevAnsiToWide(text));
}

std::string CTvDERUniversalString::getText() const
{
    std::u16string units;
    const std::uint8_t* p = bytes_.data();
    for (std::uint32_t i = 0; i + 3 < bytes_.length(); i += 4) {
        const std::uint32_t cp = (static_cast<std::uint32_t>(p[i]) << 24) |
                                 (static_cast<std::uint32_t>(p[i + 1]) << 16) |
                                 (static_cast<std::uint32_t>(p[i + 2]) << 8) | p[i + 3];
        // Values above 10FFFF lie outside Unicode and have no UTF-16 form, so a question mark
        // takes their place.
        if (cp > 0x10FFFF) {
            units.push_back(u'?');
        } else if (cp >= 0x10000) {
            // Characters beyond the 16-bit range need a surrogate pair: 1F600 less 10000 is F600,
            // whose upper bits 3D give D83D and whose lower ten bits 200 give DE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return tevWideToAnsi(units);
}

} // namespace tev::asn1

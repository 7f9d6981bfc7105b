// DER readers: lengths, the primitive table shared by both paths, values read through memory
// (readObject) and values read straight from a stream (readDERObject). Every length is checked
// against the bytes that remain before anything is reserved or read, nesting is bounded, and a
// partly built container is destroyed before a failure moves on.
#include <pfxlib/asn1/CTvDERInputStream.h>

#include "der_impl.h"

#include <pfxlib/CTvByteArrayStreams.h>
#include <pfxlib/asn1/CLimitedInputStream.h>
#include <pfxlib/asn1/CTvDERBitString.h>
#include <pfxlib/asn1/CTvDERBoolean.h>
#include <pfxlib/asn1/CTvDERInteger.h>
#include <pfxlib/asn1/CTvDERNull.h>
#include <pfxlib/asn1/CTvDERObjectIdentifier.h>
#include <pfxlib/asn1/CTvDEROctetString.h>
#include <pfxlib/asn1/CTvDERSequence.h>
#include <pfxlib/asn1/CTvDERString.h>
#include <pfxlib/asn1/CTvDERTaggedObject.h>
#include <pfxlib/asn1/CTvDERTime.h>

#include <memory>

namespace tev::asn1 {
namespace {

// The length bytes 84 FF FF FF FF decode to this same value, so callers cannot tell that length
// from an indefinite one.
constexpr std::uint32_t kIndefinite = 0xFFFFFFFFu;

// Below 0x80 the first byte is the length itself; above it, the low seven bits count the
// big-endian length bytes that follow. For example, 82 01 0A announces two bytes and gives 0x010A
// = 266. The limit of four keeps the result within 32 bits.
std::uint32_t lengthFrom(ITvInputStream& in)
{
    const std::uint8_t b = in.readByte();
    if (b == 0x80) {
        return kIndefinite;
    }
    if (b < 0x80) {
        return b;
    }
    const unsigned n = b & 0x7F;
    if (n > 4) {
        throw asn1Error("DERInputStream: размер длины DER более 4-х байт не поддерживается. Длина DER=%u", n);
    }
    std::uint32_t len = 0;
    for (unsigned i = 0; i < n; ++i) {
        len = (len << 8) | in.readByte();
    }
    return len;
}

// A tagged value around inner, which it takes over; inner is freed if the tag cannot be made.
CASN1Object* wrapTagged(bool isExplicit, std::uint32_t tagNumber, std::unique_ptr<CASN1Object> inner)
{
    // Ownership is released only after the constructor has returned; releasing earlier would leak
    // the value if construction threw.
    auto* tagged = new CTvDERTaggedObject(isExplicit, tagNumber, inner.get());
    inner.release();
    return tagged;
}

// The forms of a context tag with no content: an empty SEQUENCE when constructed, else NULL.
CASN1Object* emptyTagged(std::uint8_t tag)
{
    std::unique_ptr<CASN1Object> inner;
    if ((tag & 0x20) != 0) {
        inner = std::make_unique<CTvDERSequence>();
    } else {
        inner = std::make_unique<CTvDERNull>();
    }
    // The low five bits are the tag number: 0xA3 becomes tag 3 around an empty SEQUENCE, 0x83 tag
    // 3 around NULL.
    return wrapTagged(false, tag & 0x1F, std::move(inner));
}

// Everything but 0x30 becomes a SET, so callers must first make sure that the tag is 0x30 or 0x31.
std::unique_ptr<CTvDEREncodableVector> newContainer(std::uint8_t tag)
{
    if (tag == 0x30) {
        return std::make_unique<CTvDERSequence>();
    }
    return std::make_unique<CTvDERSet>();
}

// Both container types are also CASN1Object, which the cast across the hierarchy finds. The caller
// takes over the returned object.
CASN1Object* asObject(std::unique_ptr<CTvDEREncodableVector> c)
{
    auto* obj = dynamic_cast<CASN1Object*>(c.get());
    c.release();
    return obj;
}

// Reads exactly one value and hands it to the caller. Each nested level reads through a
// CLimitedInputStream cut to its parent's length, so a child cannot consume bytes beyond its
// parent.
CASN1Object* readFromStream(ITvInputStream& in, unsigned depth)
{
    const std::uint8_t tag = in.readByte();
    const std::uint32_t len = lengthFrom(in);
    // Indefinite lengths are BER, not DER: the end-of-contents marks would be read as values.
    if (len == kIndefinite) {
        throw asn1Error("Неопределённая длина DER не поддерживается: тэг 0x%X.", tag);
    }
    // Low bits all set announce a tag number continued in further bytes, which is not read here.
    if ((tag & 0x80) != 0 && (tag & 0x1F) == 0x1F) {
        throw asn1Error("Обнаружен неподдерживаемый тэг: 0x%X длиной %u.", tag, len);
    }
    // On a nested level available() is already capped by the enclosing lengths, so this also
    // refuses a child that claims more than its parent has left.
    if (len > in.available()) {
        throw asn1Error("Неожиданный конец данных.");
    }

    if ((tag & 0x80) != 0) {
        if (len == 0) {
            return emptyTagged(tag);
        }
        const std::uint32_t tagNumber = tag & 0x1F;
        if ((tag & 0x20) != 0) {
            if (depth >= kMaxDERDepth) {
                throwTooDeep();
            }
            CLimitedInputStream limited(&in, len);
            std::unique_ptr<CASN1Object> first(readFromStream(limited, depth + 1));
            // Whether bytes remain after the first value decides the form. A0 03 02 01 05 is used
            // up by INTEGER 5 and becomes an explicit tag 0; A0 06 02 01 05 02 01 06 holds a
            // second value and becomes an implicit tag 0 around a SEQUENCE of both.
            if (limited.available() == 0) {
                return wrapTagged(true, tagNumber, std::move(first));
            }
            auto seq = std::make_unique<CTvDERSequence>();
            seq->add(first.release());
            while (!limited.atEnd()) {
                seq->add(readFromStream(limited, depth + 1));
            }
            return wrapTagged(false, tagNumber, std::move(seq));
        }
        // An implicit primitive tag hides the real type of its content, so the bytes are kept as
        // an OCTET STRING.
        CTvByteArray content;
        in.readInto(content, len);
        return wrapTagged(false, tagNumber, std::make_unique<CTvDEROctetString>(content));
    }

    if (tag == 0x30 || tag == 0x31) {
        if (depth >= kMaxDERDepth) {
            throwTooDeep();
        }
        CLimitedInputStream limited(&in, len);
        auto container = newContainer(tag);
        while (limited.delivered() < len && !limited.atEnd()) {
            container->add(readFromStream(limited, depth + 1));
        }
        // The loop also stops when the source dries up; fewer bytes than announced means a
        // truncated container, not a shorter one.
        if (limited.delivered() < len) {
            throw asn1Error("Неожиданный конец данных.");
        }
        return asObject(std::move(container));
    }
    // Of the constructed tags below 0x80 only SEQUENCE and SET are read on this path, so 0x24 is
    // refused here, whereas buildObject keeps it as an unknown tag.
    if ((tag & 0x20) != 0) {
        throw asn1Error("Неизвестный тэг: 0x%X длиной %u.", tag, len);
    }

    CTvByteArray content;
    if (in.readInto(content, len) < len) {
        throw asn1Error("Неожиданный конец данных.");
    }
    // With a minimum of 2, a BIT STRING needs at least one byte after its unused-bits count: 03 01
    // 00 is refused.
    if (CASN1Object* obj = buildPrimitive(tag, content, 2)) {
        return obj;
    }
    return new CTvDERUnknownTag(tag, content);
}

} // namespace

// Takes the content without tag and length. A null result is no error: it means that the tag is
// not in the table, and the caller goes on to containers, tagged values or an unknown tag.
CASN1Object* buildPrimitive(std::uint8_t tag, const CTvByteArray& content, std::uint32_t bitStringMinimum)
{
    switch (tag) {
    case 0x01:
        if (content.length() != 1) {
            throw new CASN1Exception("Недопустимая длина DER-кодированного значения BOOLEAN");
        }
        return new CTvDERBoolean(CTvDERBoolean::fromByte(content.byteAt(0)));
    case 0x02:
        return new CTvDERInteger(content);
    case 0x03: {
        if (content.length() < bitStringMinimum) {
            throw new CASN1Exception("Недопустимая длина DER-кодированного значения BIT_STRING");
        }
        // The first content byte counts the unused bits at the end and the rest is data: 04 F0 is
        // one data byte, F0, with its last four bits unused.
        const std::uint8_t unused = content.byteAt(0);
        return new CTvDERBitString(unused, content.data() + 1, content.length() - 1);
    }
    case 0x04:
        return new CTvDEROctetString(content);
    case 0x05:
        return new CTvDERNull();
    case 0x06:
        return new CTvDERObjectIdentifier(content.data(), content.length());
    case 0x0A:
        return new CTvDEREnumerated(content);
    case 0x0C:
        return new CTvDERUTF8String(content);
    case 0x12:
        return new CTvDERNumericString(content);
    case 0x13:
        return new CTvDERPrintableString(content);
    case 0x14:
        return new CTvDERT61String(content);
    case 0x16:
        return new CTvDERIA5String(content);
    case 0x17:
        return new CTvDERUTCTime(content.data(), content.length());
    case 0x18:
        return new CTvDERGeneralizedTime(content.data(), content.length());
    case 0x1A:
        return new CTvDERVisibleString(content);
    case 0x1B:
        return new CTvDERGeneralString(content);
    case 0x1C:
        return new CTvDERUniversalString(content);
    case 0x1E:
        return new CTvDERBMPString(content);
    default:
        return nullptr;
    }
}

bool CTvDERInputStream::atEnd()
{
    return in_->atEnd();
}

std::uint8_t CTvDERInputStream::readByte()
{
    return in_->readByte();
}

std::uint32_t CTvDERInputStream::read(std::uint8_t* buf, std::uint32_t n)
{
    return in_->read(buf, n);
}

std::uint32_t CTvDERInputStream::available()
{
    return in_->available();
}

void CTvDERInputStream::close()
{
    in_->close();
}

std::uint32_t CTvDERInputStream::readLength()
{
    return lengthFrom(*this);
}

// Copies the whole content into memory and lets buildObject parse the copy, unlike readFromStream,
// which descends in the stream itself. An indefinite length has no message of its own here: it
// comes back as 0xFFFFFFFF and fails as longer than a smaller remainder.
CASN1Object* CTvDERInputStream::readObject()
{
    const std::uint8_t tag = readByte();
    const std::uint32_t len = readLength();
    // The length is checked against what remains before any memory is taken for it.
    if (len > available()) {
        throw new CASN1Exception("Ошибка чтения объекта.");
    }
    CTvByteArray content;
    if (readInto(content, len) < len) {
        throw new CASN1Exception("Ошибка чтения объекта.");
    }
    return buildObject(content, tag);
}

// The order of the tests matters: after the primitives, the two containers and the other tags
// below 0x80, only tags with the top bit set are left for the tagged forms.
CASN1Object* CTvDERInputStream::buildObject(const CTvByteArray& content, std::uint8_t tag)
{
    if (CASN1Object* obj = buildPrimitive(tag, content, 0)) {
        return obj;
    }
    if (tag == 0x30 || tag == 0x31) {
        if (depth_ >= kMaxDERDepth) {
            throwTooDeep();
        }
        CTvByteArrayInputStream bytes(content);
        // The nested reader carries the level with it, which is how the depth limit holds across
        // separate reader objects.
        CTvDERInputStream nested(&bytes, depth_ + 1);
        auto container = newContainer(tag);
        // The nested reader draws from this same stream, so bytes.available() shows what is left
        // after each element.
        while (bytes.available() > 0) {
            container->add(nested.readObject());
        }
        return asObject(std::move(container));
    }
    if (tag < 0x80) {
        return new CTvDERUnknownTag(tag, content);
    }
    if ((tag & 0x1F) == 0x1F) {
        throw new CASN1Exception("Обнаружен неподдерживаемый тэг");
    }
    if (content.length() == 0) {
        return emptyTagged(tag);
    }
    const std::uint32_t tagNumber = tag & 0x1F;
    if ((tag & 0x20) == 0) {
        return wrapTagged(false, tagNumber, std::make_unique<CTvDEROctetString>(content));
    }
    if (depth_ >= kMaxDERDepth) {
        throwTooDeep();
    }
    CTvByteArrayInputStream bytes(content);
    CTvDERInputStream nested(&bytes, depth_ + 1);
    std::unique_ptr<CASN1Object> first(nested.readObject());
    // The same rule as in readFromStream: one value that fills the content means an explicit tag.
    if (bytes.available() == 0) {
        return wrapTagged(true, tagNumber, std::move(first));
    }
    // Several values under one tag: an implicit tag around the sequence of them. A value cut short
    // is an error, not the end of the list.
    auto seq = std::make_unique<CTvDERSequence>();
    seq->add(first.release());
    while (bytes.available() > 0) {
        seq->add(nested.readObject());
    }
    return wrapTagged(false, tagNumber, std::move(seq));
}

// An indefinite length is returned as 0xFFFFFFFF, not thrown, so the caller has to test for it.
std::uint32_t readDERLength(ITvInputStream& in)
{
    return lengthFrom(in);
}

// The stream is left just after the value, so repeated calls read consecutive values. The caller
// owns the result.
CASN1Object* readDERObject(ITvInputStream& in)
{
    return readFromStream(in, 0);
}

// Decodes the first value only; bytes that follow it are left unread and raise no error.
TvASN1ObjectPtr decodeDER(const CTvByteArray& bytes)
{
    CTvByteArrayInputStream in(bytes);
    CTvDERInputStream der(&in);
    return TvASN1ObjectPtr(der.readObject());
}

} // namespace tev::asn1

// DER readers. readObject reads each value's content into memory first and parses nested values
// from there; readDERObject parses straight from any stream through limited streams. Only definite
// lengths of at most four length bytes and tag numbers below 31 are read; non-minimal lengths and
// unsorted sets are taken as they come. Nesting deeper than kMaxDERDepth is refused.
#pragma once

#include <pfxlib/ITvStreams.h>
#include <pfxlib/asn1/CASN1Object.h>
#include <pfxlib/export.h>

namespace tev::asn1 {

/// Deepest nesting of constructed values the readers follow; real PKCS#12 and X.509 structures
/// stay far below it, and it bounds the readers' recursion on hostile input.
constexpr unsigned kMaxDERDepth = 64;

/// Deepest nesting of readings that start afresh on DER held inside a value already read (safe
/// contents in an OCTET STRING, a certificate inside another certificate's extension). Such a
/// reading begins again at depth 0, out of the readers' own bound, so each structure that can hold
/// itself this way counts its own levels against this bound.
constexpr unsigned kMaxEncapsulatedNesting = 32;

/// DER reader over another stream (not owned, must outlive the reader).
class PFXLIB_API CTvDERInputStream : public ITvInputStream
{
public:
    explicit CTvDERInputStream(ITvInputStream* in) : in_(in) {}

    bool atEnd() override;
    std::uint8_t readByte() override;
    std::uint32_t read(std::uint8_t* buf, std::uint32_t n) override;
    std::uint32_t available() override;
    void close() override;

    /// One DER length; 0x80 gives 0xFFFFFFFF; more than 4 length bytes throw CASN1Exception.
    std::uint32_t readLength();
    /// One DER value (owned by the caller). Throws CASN1Exception or CTvEndOfFileException.
    CASN1Object* readObject();
    /// The object for a tag byte and its content (owned by the caller).
    CASN1Object* buildObject(const CTvByteArray& content, std::uint8_t tag);

private:
    CTvDERInputStream(ITvInputStream* in, unsigned depth) : in_(in), depth_(depth) {}

    ITvInputStream* in_;
    unsigned depth_ = 0;
};

/// One DER length from any stream; the rules of CTvDERInputStream::readLength.
PFXLIB_API std::uint32_t readDERLength(ITvInputStream& in);
/// One DER value parsed straight from the stream (owned by the caller). Throws CASN1Exception or
/// CTvEndOfFileException; nothing is left allocated on failure.
PFXLIB_API CASN1Object* readDERObject(ITvInputStream& in);
/// One DER value read from the start of the bytes.
PFXLIB_API TvASN1ObjectPtr decodeDER(const CTvByteArray& bytes);

} // namespace tev::asn1

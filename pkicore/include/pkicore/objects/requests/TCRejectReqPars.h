// The rejection record a registration side writes into a signed envelope's tag data when it
// refuses a request: status, numeric code and an explanatory text.
#pragma once

#include <cstddef>
#include <cstdint>

#include <pkicore/export.h>

/// Status of a rejected certificate request, the record's default.
constexpr std::uint32_t kvoRejectedRequestStatus = 0xC0900019u;

/// A rejection record. Its tag-data form is the status (4 bytes, little-endian), the code (2
/// bytes, little-endian) and the text's characters (code page 1251) without the terminator.
class PKICORE_API TCRejectReqPars
{
public:
    /// Longest text, in characters.
    static constexpr int kMaxText = 256;
    /// Size of the fixed part of the tag-data form.
    static constexpr int kHeadSize = 6;
    /// Longest tag-data form.
    static constexpr int kMaxSize = kHeadSize + kMaxText;

    /// Status kvoRejectedRequestStatus, code 0, empty text.
    TCRejectReqPars();
    /// Status kvoRejectedRequestStatus; text copied (null gives an empty one). A text longer
    /// than kMaxText characters keeps its first kMaxText; callers that must refuse such a text
    /// test it with fits() first.
    TCRejectReqPars(const char* text, unsigned short code);

    /// True when text (null counts as empty) has at most kMaxText characters.
    static bool fits(const char* text);

    /// kHeadSize + the text length.
    int getSize() const;
    /// True when the record has a text.
    bool haseText() const { return getSize() > kHeadSize; }
    /// When len is at most kMaxSize, ends the text read from a tag of len bytes at that point.
    void tailTextZero(int len);

    /// Writes the tag-data form (getSize() bytes) into out.
    void toTag(unsigned char* out) const;
    /// Reads a tag-data form of len bytes, kHeadSize to kMaxSize; false (record unchanged) for
    /// any other length.
    bool fromTag(const unsigned char* data, int len);

    std::uint32_t status = kvoRejectedRequestStatus;
    unsigned short code = 0;
    char text[kMaxText + 1] = {};
};

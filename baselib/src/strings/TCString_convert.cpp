// The system's string: conversions between code pages, UTF-8 and base64 of its text.
#include <baselib/TCString.h>

#include <baselib/text_base64.h>

#include "TCString_impl.h"
#include "text_convert_impl.h"

#include <cstring>

using kvo::text::checkedLength;

// Recodes the string's text between Cp1251 and Cp866 in place, and converts it to and from UTF-8
// and base64. The in-place recoding keeps the length, since both code pages use one byte per
// character. The conversions that replace the text with one of another length build it in a
// temporary TCString, set its length and terminator, and move it into *this last, so a failure on
// the way leaves the old text as it was.
TCString& TCString::toOem()
{
    kvo::text::recode(text_, text_, len_, kvo::text::CodePage::Cp1251, kvo::text::CodePage::Cp866);
    return *this;
}

TCString& TCString::toAnsi()
{
    kvo::text::recode(text_, text_, len_, kvo::text::CodePage::Cp866, kvo::text::CodePage::Cp1251);
    return *this;
}

TCString& TCString::toUtf8(const char* text)
{
    // A null text means the string's own content, which stays readable during the conversion
    // because the result is built in out.
    const char* src = text ? text : text_;
    const std::size_t n = text ? std::strlen(text) : len_;
    if (n == 0) {
        return *this; // an empty text has no UTF-8 form: the conversion fails
    }
    const std::uint32_t size = checkedLength(kvo::text::utf8EncodedSize(src, n, kvo::text::CodePage::Cp1251));
    TCString out;
    out.allocate(size, false);
    kvo::text::utf8EncodeTo(src, n, kvo::text::CodePage::Cp1251, out.text_);
    out.len_ = size;
    out.text_[size] = '\0';
    return *this = static_cast<TCString&&>(out);
}

TCString& TCString::fromUtf8(const char* text)
{
    const char* src = text ? text : text_;
    const std::uint32_t n = text ? checkedLength(std::strlen(text)) : len_;
    TCString out;
    // Cp1251 takes one byte per character and UTF-8 at least one, so n bytes are enough for the
    // decoded text.
    out.allocate(n, false);
    std::size_t size = 0;
    if (!kvo::text::utf8DecodeTo(src, n, kvo::text::CodePage::Cp1251, out.text_, &size)) {
        return *this;
    }
    out.len_ = static_cast<std::uint32_t>(size);
    out.text_[size] = '\0';
    return *this = static_cast<TCString&&>(out);
}

bool TCString::toBase64(const void* data, int n)
{
    if (n < 0 || (n > 0 && !data)) {
        return false;
    }
    const int encoded = base64_Size(n);
    if (encoded < 0) {
        return false;
    }
    const std::uint32_t size = checkedLength(static_cast<std::uint32_t>(encoded));
    TCString out;
    out.allocate(size, false);
    // Goes in as the room including the terminator's byte and comes back as the encoded length.
    unsigned outLen = size + 1;
    if (base64_encode(static_cast<const unsigned char*>(data), static_cast<unsigned>(n), out.text_,
                      &outLen) != 0) {
        return false;
    }
    out.len_ = outLen;
    out.text_[outLen] = '\0';
    *this = static_cast<TCString&&>(out);
    return true;
}

bool TCString::fromBase64(void* out, std::uint32_t* outLen) const
{
    if (!outLen) {
        return false;
    }
    // *outLen is the room on entry and the decoded size on success; the copy keeps it unchanged on
    // failure.
    unsigned room = *outLen;
    if (base64_decode(text_, len_, static_cast<unsigned char*>(out), &room) != 0) {
        return false;
    }
    *outLen = room;
    return true;
}

// Fuzz target: decoders of outside texts — UTF-8, base64, hexadecimal bytes, number parsing,
// wildcard masks and replacement — must answer any input without reading or writing out of bounds.
#include <baselib/TCString.h>
#include <baselib/text_base64.h>
#include <baselib/text_helpers.h>
#include <baselib/text_replace.h>
#include <baselib/text_utf8.h>
#include <baselib/wildcard_mask.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str(); // stops at the first NUL of the input

    char* decoded = nullptr;
    if (utf8_decode(text, &decoded) == 0) {
        char* again = nullptr;
        if (utf8_encode(decoded, &again) == 0) {
            deleteString(again);
        }
        deleteString(decoded);
    }
    deleteString(make_unicode_string(text));

    unsigned char out[512];
    unsigned outLen = sizeof out;
    base64_decode(input.data(), static_cast<unsigned>(size), out, &outLen);
    hex2bin(out, static_cast<int>(sizeof out), text);

    TCString s(text);
    unsigned u = 0;
    int i = 0;
    std::uint64_t u64 = 0;
    std::int64_t i64 = 0;
    double d = 0;
    bool b = false;
    TCString(text).asUInt(u, 0, 0);
    TCString(text).asInt(i, 0, 16);
    TCString(text).asUInt64(u64, 0, 0);
    TCString(text).asInt64(i64, 0, 10);
    TCString(text).asDobule(d, 0);
    s.asBool(b, false);
    s.fromUtf8();

    // The first line is a mask (or the text to replace) for the rest.
    const std::size_t split = input.find('\n');
    if (split != std::string::npos) {
        const std::string mask = input.substr(0, split);
        const std::string rest = input.substr(split + 1);
        containsMask(rest.c_str(), mask.c_str());
        containsMaskIC(rest.c_str(), mask.c_str());
        if (mask.size() <= 8) {
            TCString r(rest.c_str());
            tcsReplaceString(r, mask.c_str(), "", kReplaceAll | kReplaceIgnoreCase);
        }
    }
    return 0;
}

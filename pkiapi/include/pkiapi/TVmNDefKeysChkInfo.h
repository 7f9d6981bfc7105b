// The answer of the default-keys check: which active keys are due for a change, why, and until
// when their certificates run.
#pragma once

#include <cstdint>

/// Five 32-bit words, all zero at construction. Times are UTC time_t values kept in 32 bits, as
/// client programs exchange them.
struct TVmNDefKeysChkInfo
{
    /// 0x20000 when the signing key is affected, 0x10000 when the key-agreement key is.
    uint32_t flags = 0;
    /// 0, 0x80800001 (a start certificate) or 0x80800002 (expires within the look-ahead); the
    /// failure 0xC080001F for an expired signing certificate checked with a zero look-ahead.
    uint32_t signStatus = 0;
    /// The same codes for the key-agreement certificate.
    uint32_t encodeStatus = 0;
    /// Not-after time of the signing certificate, set when it is a start certificate.
    int32_t signNotAfter = 0;
    /// Not-after time of the key-agreement certificate, set when it expires within the look-ahead.
    int32_t encodeNotAfter = 0;
};
static_assert(sizeof(TVmNDefKeysChkInfo) == 20, "check answer is five 32-bit words");

// The provider's out-buffer rule: a given length below the size gives the size and
// CSP_ERR_SHORT_BUFFER with nothing written; otherwise the value is written when an out buffer
// is given and the length is set to the size.
#pragma once

#include <algprov/csp_status.h>

#include <cstdint>
#include <cstring>

namespace algprov {

inline CSPStatus checkOut(std::uint32_t* length, std::uint32_t size) noexcept
{
    if (length != nullptr && *length < size) {
        *length = size;
        return CSP_ERR_SHORT_BUFFER;
    }
    return CSP_OK;
}

inline CSPStatus copyOut(const void* value, std::uint32_t size, std::uint8_t* out,
                         std::uint32_t* length) noexcept
{
    const CSPStatus rc = checkOut(length, size);
    if (rc != CSP_OK) {
        return rc;
    }
    if (out != nullptr) {
        std::memcpy(out, value, size);
    }
    if (length != nullptr) {
        *length = size;
    }
    return CSP_OK;
}

} // namespace algprov

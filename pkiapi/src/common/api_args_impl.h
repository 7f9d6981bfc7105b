// The arguments every C entry point checks the same way: a size the library would have to take as
// a signed length, the in/out size of a caller's buffer, and empty texts.
#pragma once

#include <climits>
#include <cstdint>

#include <pkiapi/kvo_status.h>

namespace kvo::pkiapi {

/// An input of size bytes: KVO_E_MISSING_PARAM above INT_MAX (lengths further in are signed, so
/// such a size would be read as negative or cut), else 0.
inline KvoStatus checkInputSize(std::uint32_t size) noexcept
{
    return size > static_cast<std::uint32_t>(INT_MAX) ? KVO_E_MISSING_PARAM : 0;
}

/// A caller's buffer and its in/out size: KVO_E_MISSING_PARAM for a null size pointer, or for a
/// buffer whose room is above INT_MAX; else 0. With a null buffer the size is only written.
inline KvoStatus checkOutSize(const void* buffer, const std::uint32_t* size) noexcept
{
    if (size == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return buffer != nullptr ? checkInputSize(*size) : 0;
}

/// The same for the functions where a null buffer means "use a room of the library's own and drop
/// the result": the size is then not looked at.
inline KvoStatus checkOptionalOutSize(const void* buffer, const std::uint32_t* size) noexcept
{
    return buffer == nullptr ? 0 : checkOutSize(buffer, size);
}

/// A caller's output room of size bytes (a text buffer with its size passed by value):
/// KVO_E_MISSING_PARAM above INT_MAX, else 0.
inline KvoStatus checkRoom(std::uint32_t size) noexcept
{
    return checkInputSize(size);
}

/// True for a null or empty text.
inline bool emptyText(const char* text) noexcept
{
    return text == nullptr || text[0] == '\0';
}

} // namespace kvo::pkiapi

// Shared pieces of the key-layer fuzz targets: the input as a read source for the stream forms, a
// growing sink for what they write, the input as one text of all its bytes, and a check that stops
// the run at the first broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <baselib/TCString.h>

namespace kvo_fuzz {

struct Source
{
    const uint8_t* p;
    std::size_t size;
    std::size_t pos = 0;

    static int read(void* user, void* buf, unsigned n)
    {
        auto* s = static_cast<Source*>(user);
        const std::size_t left = s->size - s->pos;
        const std::size_t take = n < left ? n : left;
        if (take != 0) {
            std::memcpy(buf, s->p + s->pos, take);
        }
        s->pos += take;
        return static_cast<int>(take);
    }
};

struct Sink
{
    std::vector<uint8_t> bytes;

    static int write(void* user, const void* buf, unsigned n)
    {
        auto* s = static_cast<Sink*>(user);
        const auto* b = static_cast<const uint8_t*>(buf);
        s->bytes.insert(s->bytes.end(), b, b + n);
        return static_cast<int>(n);
    }
};

/// The input as one text of all its bytes, NULs among them (a text made from a C string would end
/// at the first one).
inline TCString wholeText(const uint8_t* data, std::size_t size)
{
    TCString text;
    text.allocate(static_cast<unsigned>(size), false);
    if (size != 0) {
        std::memcpy(text.bufferPtr(), data, size);
    }
    text.setLength(static_cast<int>(size));
    return text;
}

/// True when the input holds a NUL byte.
inline bool holdsNul(const uint8_t* data, std::size_t size)
{
    return size != 0 && std::memchr(data, 0, size) != nullptr;
}

inline void require(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace kvo_fuzz

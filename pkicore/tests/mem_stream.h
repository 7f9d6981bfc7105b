// A byte sink and source for the key items' transfer functions in tests, with an optional limit
// that makes reads and writes come up short.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct MemStream
{
    std::vector<uint8_t> bytes;
    std::size_t pos = 0;
    std::size_t limit = SIZE_MAX; // total bytes that may be moved before transfers fall short

    static int write(void* user, const void* buf, unsigned n)
    {
        auto* s = static_cast<MemStream*>(user);
        const std::size_t room = s->limit > s->bytes.size() ? s->limit - s->bytes.size() : 0;
        const std::size_t take = n < room ? n : room;
        const auto* b = static_cast<const uint8_t*>(buf);
        s->bytes.insert(s->bytes.end(), b, b + take);
        return static_cast<int>(take);
    }

    static int read(void* user, void* buf, unsigned n)
    {
        auto* s = static_cast<MemStream*>(user);
        const std::size_t left = s->bytes.size() - s->pos;
        std::size_t take = n < left ? n : left;
        if (s->pos + take > s->limit) {
            take = s->limit > s->pos ? s->limit - s->pos : 0;
        }
        if (take != 0) {
            std::memcpy(buf, s->bytes.data() + s->pos, take);
        }
        s->pos += take;
        return static_cast<int>(take);
    }
};

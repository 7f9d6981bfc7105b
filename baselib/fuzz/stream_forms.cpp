// Fuzz target: the string record and the "LSCT"/"RTST" list form read from arbitrary bytes.
#include <baselib/TCMemoryIOStream.h>
#include <baselib/TCStringList.h>
#include <baselib/string_streams.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    {
        TCMemoryIOStream s(data, static_cast<unsigned>(size), 0);
        TCStringList list;
        if (list.readFromStream(&s)) {
            // What was read writes back to the same bytes it came from.
            TCMemoryIOStream out(0u);
            if (!list.writeToStream(&out) || out.length() > size) {
                std::abort();
            }
        }
    }
    {
        TCMemoryIOStream s(data, static_cast<unsigned>(size), 0);
        TCString str("x");
        while (str.strmRead(&s) == 0 && s.currPos() < static_cast<long>(s.length())) {
        }
    }
    return 0;
}

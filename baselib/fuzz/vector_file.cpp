// Fuzz target: vector files read from arbitrary bytes into vectors of several item sizes.
#include <baselib/TCMemoryIOStream.h>
#include <baselib/TCVector.h>
#include <baselib/TCVectorStream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    for (const int itemSize : {1, 4, 16}) {
        TCMemoryIOStream s(data, static_cast<unsigned>(size), 0);
        TCVector v(itemSize, 4, 4);
        TCVectorStream vs;
        const int rc = vs.readVector(v, readMemStrmCbk, &s, 0);
        if (rc == 0) {
            // An accepted file holds exactly the items it claims.
            if (static_cast<size_t>(v.getCount()) * static_cast<size_t>(itemSize) + 18 > size) {
                std::abort();
            }
        } else if (v.getCount() != 0) {
            std::abort();
        }
    }
    return 0;
}

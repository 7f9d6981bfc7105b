// Fuzz target: arbitrary bytes loaded as a key container stream under a fixed password. A load
// that fails leaves an empty container; one that succeeds saves again and reloads to the same
// content.
#include <pkicore/keys/TCBaseUserKeysContext.h>

#include <baselib/TCMemoryIOStream.h>

#include "fuzz_streams.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr const char* kPassword = "fuzz";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    TCMemoryIOStream in(data, static_cast<unsigned>(size), 0);
    TCBaseUserKeysContext c;
    if (c.loadFromStream(in, kPassword) != 0) {
        for (uint8_t t = 1; t <= 7; ++t) {
            kvo_fuzz::require(c.list(t)->getCount() == 0);
        }
        kvo_fuzz::require(c.getDefSignPars() == nullptr && c.getDefEncodePars() == nullptr);
        return 0;
    }
    TCMemoryIOStream out;
    kvo_fuzz::require(c.saveToStream(out, kPassword, true) == 0);
    TCBaseUserKeysContext again;
    out.seek(0, 0);
    kvo_fuzz::require(again.loadFromStream(out, kPassword) == 0);
    for (uint8_t t = 1; t <= 7; ++t) {
        kvo_fuzz::require(again.list(t)->getCount() == c.list(t)->getCount());
    }
    return 0;
}

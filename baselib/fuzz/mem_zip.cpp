// Fuzz target: the compressed-container expander over arbitrary bytes, and a pack/unpack round trip.
#include <baselib/mem_zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20)) {
        return 0;
    }
    // The first two bytes choose the output capacity, so short areas are reached as well as roomy ones.
    const size_t cap = (static_cast<size_t>(data[0]) << 8 | data[1]) % 70000;
    const uint8_t* body = data + 2;
    const int len = static_cast<int>(size - 2);

    std::vector<uint8_t> out(cap);
    const int rc = zipExtractMemSmp(body, len, out.data(), static_cast<int>(cap));
    if (rc != ZIP_OK && rc != ZIP_DATA_ERROR && rc != ZIP_MEM_ERROR) {
        std::abort();
    }

    // Whatever the bytes, packing them and unpacking the container gives them back. The area has one
    // byte more than the stored form needs, since an area of 6 bytes or less is always refused.
    std::vector<uint8_t> packed(static_cast<size_t>(len) + 7);
    const int n = zipCompressMemSmp(body, len, packed.data(), static_cast<int>(packed.size()), data[0] % 10);
    if (n < 6) {
        std::abort();
    }
    std::vector<uint8_t> back(static_cast<size_t>(len) + 1);
    if (zipExtractMemSmp(packed.data(), n, back.data(), len) != ZIP_OK ||
        (len > 0 && std::memcmp(back.data(), body, static_cast<size_t>(len)) != 0)) {
        std::abort();
    }
    return 0;
}

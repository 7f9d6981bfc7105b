// Fuzz target: arbitrary bytes opened as a PFX under a fixed password through the flat interface.
// Whatever opens must give every bag, encode without and with protection, and its plain encoding
// must open again with the same bags; refusals are statuses, never crashes or leaks. Written files
// use one iteration here so that each input stays fast.
#include "../pki/pfx_integrity_impl.h"

#include <pfxlib/pfxkit.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char16_t kPassword[] = u"fuzz";
const std::uint32_t kTypes[] = {PFXKIT_BAG_KEY, PFXKIT_BAG_CERT, PFXKIT_BAG_CRL, PFXKIT_BAG_SECRET};

std::vector<std::string> allBags(pfxkit_handle h)
{
    std::vector<std::string> out;
    for (const std::uint32_t type : kTypes) {
        int count = 0;
        if (pfxkit_get_bag_count(h, type, &count) != PFX_OK) {
            std::abort();
        }
        for (int i = 0; i < count; ++i) {
            char* buffer = nullptr;
            int length = 0;
            if (pfxkit_get_bag(h, type, static_cast<std::uint32_t>(i), &buffer, &length) != PFX_OK) {
                std::abort();
            }
            out.emplace_back(buffer, static_cast<std::size_t>(length));
            pfxkit_free_buffer(buffer);
        }
    }
    return out;
}

std::string encoded(pfxkit_handle h, int protect)
{
    char* buffer = nullptr;
    int length = 0;
    if (pfxkit_get_encoded(h, protect, &buffer, &length) != PFX_OK) {
        std::abort();
    }
    std::string out(buffer, static_cast<std::size_t>(length));
    pfxkit_free_buffer(buffer);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tev::pki::pfxSetWriteIterations(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0x10000) {
        return 0;
    }
    pfxkit_handle h = nullptr;
    if (pfxkit_open(&h, data, static_cast<std::uint32_t>(size), kPassword) != PFX_OK) {
        if (h != nullptr) {
            std::abort();
        }
        return 0;
    }
    const std::vector<std::string> bags = allBags(h);
    encoded(h, 1);
    const std::string plain = encoded(h, 0);
    pfxkit_close(h);

    pfxkit_handle again = nullptr;
    if (pfxkit_open(&again, reinterpret_cast<const std::uint8_t*>(plain.data()),
                    static_cast<std::uint32_t>(plain.size()), kPassword) != PFX_OK) {
        std::abort();
    }
    if (allBags(again) != bags) {
        std::abort();
    }
    pfxkit_close(again);
    return 0;
}

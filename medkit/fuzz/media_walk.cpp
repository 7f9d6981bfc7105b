// Fuzz target: a PKCS#11 module answering every call from the input (slot lists of any length,
// odd slot ids, token information bytes, object searches, value lengths that are unavailable or
// change between reads) under the token list, token information and container read.
#include <testsupport/fake_pkcs11.h>

#include <medkit/medkit.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

FakeFeedFn feedFunction()
{
    // The module stays loaded for the whole run, so the library's loads share this copy.
    static void* const module = ::dlopen(MEDKIT_FAKE_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::abort();
    }
    static const auto feed = reinterpret_cast<FakeFeedFn>(::dlsym(module, "fakep11_feed"));
    return feed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    feedFunction()(data, size);
    medkit_ctx ctx = nullptr;
    if (medkit_create_ctx_pkcs11_generic(&ctx, 1, MEDKIT_FAKE_MODULE) != 0) {
        return 0;
    }
    std::uint32_t count = 0;
    medkit_get_media_list(ctx, nullptr, &count);
    ScmSlotId entries[3];
    count = 3;
    if (medkit_get_media_list(ctx, entries, &count) == 0 && count <= 3) {
        for (std::uint32_t i = 0; i < count; ++i) {
            ScmMediaInfo info{};
            info.cbSize = sizeof info;
            medkit_get_media_info(ctx, &entries[i], &info);
            if (medkit_open_session(ctx, &entries[i], 1) != 0) {
                continue;
            }
            medkit_login(ctx, "1234");
            std::uint32_t length = 0;
            if (medkit_get_container_size(ctx, &length) == 0 && length <= 70000) {
                std::vector<std::uint8_t> buffer(length + 1);
                std::uint32_t capacity = length;
                if (medkit_read_container(ctx, buffer.data(), &capacity) == 0 && capacity > length) {
                    std::abort(); // a length past the caller's buffer was handed out
                }
            }
            medkit_logout(ctx);
        }
    }
    medkit_destroy_ctx(ctx);
    return 0;
}

// A program of the viewer's library linked as the viewer is, with its GOST 28147 exports: outside
// code finds the eleven functions by name in the running program, the second names at the first
// names' addresses, and a block encrypted through one name decrypts through the other. Exit 0 when
// all holds.
#include <app/shell/gost28147_exports.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void* symbol(const char* name)
{
    void* p = ::dlsym(RTLD_DEFAULT, name);
    if (p == nullptr) {
        std::fprintf(stderr, "%s is not found in the program\n", name);
    }
    return p;
}

} // namespace

int main()
{
    const char* names[] = {
        "getDefaultSBlock",      "velmarInitialize",        "velmarGenerateKey",  "generateKey",
        "velmarGetRandomValue",  "getRandomValue",          "velmarCoderSS_Slow", "coderDS",
        "velmarCoderGamma_Slow", "velmarCoderGammaOS_Slow", "velmarMakeImit_Slow"};
    bool ok = true;
    for (const char* name : names) {
        ok = symbol(name) != nullptr && ok;
    }
    const char* pairs[][2] = {{"velmarGenerateKey", "generateKey"},
                              {"velmarGetRandomValue", "getRandomValue"},
                              {"velmarCoderSS_Slow", "coderDS"}};
    for (const auto& pair : pairs) {
        if (symbol(pair[0]) != symbol(pair[1])) {
            std::fprintf(stderr, "%s is not at the address of %s\n", pair[1], pair[0]);
            ok = false;
        }
    }
    using Coder = std::int32_t (*)(std::int32_t, std::uint8_t*, std::uint32_t, const std::uint8_t*);
    auto encrypt = reinterpret_cast<Coder>(symbol("velmarCoderSS_Slow"));
    auto decrypt = reinterpret_cast<Coder>(symbol("coderDS"));
    if (ok && encrypt != nullptr && decrypt != nullptr) {
        velmarInitialize(nullptr);
        std::uint8_t key[32];
        for (int i = 0; i < 32; ++i) {
            key[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        const std::uint8_t plain[8] = {'p', 'r', 'o', 'g', 'r', 'a', 'm', '!'};
        std::uint8_t block[8];
        std::memcpy(block, plain, sizeof block);
        ok = encrypt(0, block, 1, key) == 0 && std::memcmp(block, plain, sizeof block) != 0 &&
             decrypt(1, block, 1, key) == 0 && std::memcmp(block, plain, sizeof block) == 0;
        if (!ok) {
            std::fprintf(stderr, "a block did not come back through the exported names\n");
        }
    }
    return ok ? 0 : 1;
}

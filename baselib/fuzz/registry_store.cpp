// Fuzz target: the per-user registry store read from arbitrary bytes. Whatever the file holds, the
// keys and values read from it survive one save unchanged beside the value that save adds, and the
// saved file reads back to the same tree again.
#include <platform/registry.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <strings.h>

namespace {

using namespace kvo::platform;

// Every key (by its full path as spelled) with its values (name -> type and data).
using Tree = std::map<std::string, std::map<std::string, std::pair<RegType, std::string>>>;

void readKey(RegKey key, const std::string& path, Tree& tree)
{
    auto& values = tree[path];
    std::vector<std::string> names;
    if (regEnumValues(key, &names) != 0) {
        std::abort();
    }
    for (const std::string& name : names) {
        RegValue v;
        if (regQueryValue(key, name.c_str(), &v) != 0) {
            std::abort();
        }
        values[name] = {v.type, v.data};
    }
    if (regEnumKeys(key, &names) != 0) {
        std::abort();
    }
    for (const std::string& name : names) {
        RegKey sub = 0;
        if (regOpenKey(key, name.c_str(), false, &sub) != 0) {
            std::abort();
        }
        readKey(sub, path.empty() ? name : path + '\\' + name, tree);
        regCloseKey(sub);
    }
}

Tree readAll()
{
    Tree tree;
    readKey(kRegCurrentUser, std::string(), tree);
    return tree;
}

const std::string& storeFile()
{
    static const std::string file = [] {
        char dir[] = "/tmp/fuzz_registry_XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::abort();
        }
        ::setenv("XDG_CONFIG_HOME", dir, 1);
        return regStorePath();
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) {
        return 0;
    }
    const std::string& file = storeFile();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) {
        return 0;
    }

    Tree before = readAll();
    if (regSetValue(kRegCurrentUser, "fuzz", RegType::Dword, "\1\2\3\4", 4) != 0) {
        std::abort();
    }
    // A root value of that name in another case keeps the spelling it was read with.
    std::string spelled = "fuzz";
    for (const auto& [name, value] : before[""]) {
        if (::strcasecmp(name.c_str(), "fuzz") == 0) {
            spelled = name;
        }
    }
    before[""][spelled] = {RegType::Dword, std::string("\1\2\3\4", 4)};
    if (readAll() != before) {
        std::abort();
    }
    std::remove(file.c_str());
    return 0;
}

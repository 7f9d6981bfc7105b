// Version records read from a module's ELF section headers, checked against the file's size
// at every step since the file may be anything.
#include "platform/version_info.h"

#include <cstring>
#include <fstream>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace kvo::platform {
namespace {

// Reads a version record out of a module file on disk, and separately finds exported symbols in
// modules already loaded. The record is reached through the ELF header, the section table and the
// section name table, each read through readAt, which keeps every access inside the file. The
// symbol lookup does not touch that parsing: it asks the dynamic loader and never loads anything
// itself. This limit bounds the memory one record may claim.
constexpr std::uint64_t kMaxRecord = 64 * 1024;

bool readAt(std::ifstream& in, std::uint64_t size, std::uint64_t offset, void* out, std::uint64_t n)
{
    // Written as a subtraction because offset + n could wrap around. With size 100, offset 90 and
    // n 20, 20 exceeds the remaining 10 and the read is refused.
    if (offset > size || n > size - offset) {
        return false;
    }
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::uint64_t>(in.gcount()) == n;
}

} // namespace

bool readVersionSection(const char* fileName, std::string* record)
{
    if (fileName == nullptr || record == nullptr) {
        return false;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    // Covers both an empty file and a failed tellg, which gives -1.
    if (end <= 0) {
        return false;
    }
    const auto size = static_cast<std::uint64_t>(end);
    Elf64_Ehdr eh{};
    // The later code relies on these checks: entries have the size of Elf64_Shdr, the table is not
    // empty, and e_shstrndx is a valid index into it.
    if (!readAt(in, size, 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) {
        return false;
    }
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!readAt(in, size, eh.e_shoff, sections.data(), sizeof(Elf64_Shdr) * eh.e_shnum)) {
        return false;
    }
    const Elf64_Shdr& names = sections[eh.e_shstrndx];
    // Caps the name table at 1 MiB (64 KiB times 16) before memory is allocated for it.
    if (names.sh_size > kMaxRecord * 16) {
        return false;
    }
    std::string nameTable(names.sh_size, '\0');
    if (!readAt(in, size, names.sh_offset, nameTable.data(), names.sh_size)) {
        return false;
    }
    for (const Elf64_Shdr& sh : sections) {
        // A NOBITS section has no bytes in the file, and a name offset outside the table cannot be
        // followed.
        if (sh.sh_name >= nameTable.size() || sh.sh_type == SHT_NOBITS) {
            continue;
        }
        const char* name = nameTable.c_str() + sh.sh_name;
        if (std::strncmp(name, kVersionSection, nameTable.size() - sh.sh_name) != 0) {
            continue;
        }
        // The first section with the right name decides: a bad size or magic ends the search with
        // false, and `record` stays untouched.
        if (sh.sh_size > kMaxRecord || sh.sh_size < sizeof kVersionMagic) {
            return false;
        }
        std::string bytes(sh.sh_size, '\0');
        if (!readAt(in, size, sh.sh_offset, bytes.data(), sh.sh_size) ||
            std::memcmp(bytes.data(), kVersionMagic, sizeof kVersionMagic) != 0) {
            return false;
        }
        *record = std::move(bytes);
        return true;
    }
    return false;
}

void* loadedModuleExport(const char* fileName, const char* exportName) noexcept
{
    if (fileName == nullptr || exportName == nullptr || *fileName == '\0') {
        return nullptr;
    }
    // The module is looked up among those loaded, by its path or by the last part of its name
    // (with or without the version after ".so"), never through the library search path: that
    // path belongs to whichever object calls dlopen, which is not always ours (a sanitizer's
    // interposed dlopen has none).
    std::string path;
    if (std::strchr(fileName, '/') != nullptr) {
        path = fileName;
    } else {
        struct Wanted
        {
            const char* name;
            std::string* found;
        } wanted{fileName, &path};
        ::dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) -> int {
                auto* w = static_cast<Wanted*>(data);
                if (info->dlpi_name == nullptr || *info->dlpi_name == '\0') {
                    return 0;
                }
                const char* slash = std::strrchr(info->dlpi_name, '/');
                const char* base = slash != nullptr ? slash + 1 : info->dlpi_name;
                const std::size_t n = std::strlen(w->name);
                // "libfoo.so" matches "libfoo.so" and "libfoo.so.1", but not "libfoo.so2". Reading
                // base[n] is in bounds because the first n characters have just matched.
                if (std::strncmp(base, w->name, n) == 0 && (base[n] == '\0' || base[n] == '.')) {
                    *w->found = info->dlpi_name;
                    // A nonzero result stops the iteration, so the first match in the loader's
                    // order wins.
                    return 1;
                }
                return 0;
            },
            &wanted);
        if (path.empty()) {
            return nullptr;
        }
    }
    // RTLD_NOLOAD yields a handle only if the module is already loaded. That handle adds a
    // reference, which dlclose gives back, so the returned symbol lives only as long as others
    // keep the module loaded.
    void* h = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr) {
        return nullptr;
    }
    void* sym = ::dlsym(h, exportName);
    ::dlclose(h);
    return sym;
}

} // namespace kvo::platform

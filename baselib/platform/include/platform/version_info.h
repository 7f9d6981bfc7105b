// Version records of the system's modules: each shared object and program carries one in its
// ".kvo_version" section, read from the file without loading it.
#pragma once

#include <baselib/platform_records.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvo::platform {

/// Name of the section holding a module's version record.
constexpr const char* kVersionSection = ".kvo_version";
/// The record opens with this 8-byte magic.
constexpr char kVersionMagic[8] = {'K', 'V', 'O', 'V', 'E', 'R', '1', '\0'};

/// Reads the bytes of the file's version section into *record; false for a file that is not a
/// 64-bit little-endian ELF object, has no such section, or is damaged.
bool readVersionSection(const char* fileName, std::string* record);

/// The address of a function the module exports, for a module already loaded in the process
/// (found by its file name); null when it is not loaded or has no such export.
void* loadedModuleExport(const char* fileName, const char* exportName) noexcept;

} // namespace kvo::platform

namespace kvo::platform {

/// A module's version record: magic, fixed information, translation (language << 16 | code
/// page), then "Name\0Value\0" pairs ending with an empty name. N counts the string bytes.
template <std::size_t N> struct VersionRecord
{
    char magic[8];
    FixedVersionInfo fixed;
    std::uint32_t translation;
    char strings[N];
};

constexpr std::uint32_t kFixedSignature = 0xFEEF04BDu;

} // namespace kvo::platform

/// Places a version record in the module being built. `strings` is a literal of
/// "Name\0Value\0" pairs (the literal's own NUL ends the list with the final empty name).
#define KVO_MODULE_VERSION_RECORD(major, minor, release, build, fileType, strings)                           \
    extern "C" __attribute__((used, section(".kvo_version"), visibility("hidden")))                          \
    const ::kvo::platform::VersionRecord<sizeof(strings) + 1>                                                \
        kvoModuleVersionRecord = {{'K', 'V', 'O', 'V', 'E', 'R', '1', '\0'},                                 \
                                  {::kvo::platform::kFixedSignature, 0x00010000u, ((major) << 16) | (minor), \
                                   ((release) << 16) | (build), ((major) << 16) | (minor),                   \
                                   ((release) << 16) | (build), 0x3Fu, 0u, 0u, (fileType), 0u, 0u, 0u},      \
                                  0x04220000u | 1251u,                                                       \
                                  strings}

// The build's version numbers (0.0.0.0 where the build gives none).
#ifndef KVO_VERSION_MAJOR
#define KVO_VERSION_MAJOR 0
#define KVO_VERSION_MINOR 0
#define KVO_VERSION_PATCH 0
#endif
#ifndef KVO_VERSION_BUILD
#define KVO_VERSION_BUILD 0
#endif
#define KVO_VERSION_STR2(x) #x
#define KVO_VERSION_STR(x)  KVO_VERSION_STR2(x)

/// The version record of one of the system's modules, with the build's numbers: its description,
/// internal name and file name as literals.
// clang-format off
#define KVO_SYSTEM_VERSION_RECORD(fileType, description, internalName, fileName)                      \
    KVO_MODULE_VERSION_RECORD(KVO_VERSION_MAJOR, KVO_VERSION_MINOR, KVO_VERSION_PATCH,                 \
                              KVO_VERSION_BUILD, (fileType),                                           \
                              "FileDescription\0" description "\0"                                    \
                              "FileVersion\0" KVO_VERSION_STR(KVO_VERSION_MAJOR) "."                   \
                                  KVO_VERSION_STR(KVO_VERSION_MINOR) "."                               \
                                  KVO_VERSION_STR(KVO_VERSION_PATCH) "."                               \
                                  KVO_VERSION_STR(KVO_VERSION_BUILD) "\0"                              \
                              "InternalName\0" internalName "\0"                                      \
                              "OriginalFilename\0" fileName "\0"                                      \
                              "ProductName\0kvo\0")
// clang-format on

// Helpers of the fuzz targets: a failed set-up step stops the run at once, and a scratch folder
// in memory (/dev/shm when present) lives as long as the target's process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace testsupport::fuzz {

/// Stops the run when a set-up step failed: a target must never fuzz a half-built state.
inline void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

/// A new folder of this process alone, named prefix followed by six random characters.
inline std::string makeScratchFolder(const char* prefix)
{
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/" + prefix + "XXXXXX";
    check(::mkdtemp(tmpl.data()) != nullptr);
    return tmpl;
}

/// A scratch folder removed with everything in it when the object goes.
struct ScratchFolder
{
    explicit ScratchFolder(const char* prefix) : dir(makeScratchFolder(prefix)) {}
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path(const char* name) const { return dir + "/" + name; }

    std::string dir;
};

} // namespace testsupport::fuzz

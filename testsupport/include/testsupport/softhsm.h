// Outside tools for token tests: shell commands with their output, a fresh SoftHSM 2 token in a
// test's temporary folder, and pkcs11-tool commands and reads against it.
#pragma once

#include <testsupport/temp_dir.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

/// Runs a shell command; its exit status, with its output (both streams) in *out.
inline int runShell(const std::string& cmd, std::string* out = nullptr)
{
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    std::string text;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        text.append(buf, n);
    }
    const int status = ::pclose(p);
    if (out != nullptr) {
        *out = text;
    }
    return status;
}

/// A whole file's bytes (empty when it cannot be read).
inline std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// One SoftHSM 2 token labelled "kvo" (SO PIN 12345678) whose store lives in the folder; the
/// process's SOFTHSM2_CONF points at it from init on.
class SoftHsmToken
{
public:
    SoftHsmToken(const TempDir& dir, std::string module) : dir_(dir), module_(std::move(module)) {}

    /// Makes the token with the user PIN; softhsm2-util's status, its output in *out.
    int init(const std::string& pin, std::string* out)
    {
        {
            std::ofstream c(dir_.file("softhsm2.conf"));
            c << "directories.tokendir = " << dir_.file("tokens") << "\nobjectstore.backend = file\n"
              << "log.level = ERROR\nslots.removable = false\n";
        }
        if (runShell("mkdir -p '" + dir_.file("tokens") + "'") != 0) {
            return -1;
        }
        ::setenv("SOFTHSM2_CONF", dir_.file("softhsm2.conf").c_str(), 1);
        return runShell("softhsm2-util --init-token --free --label kvo --so-pin 12345678 --pin " + pin, out);
    }

    /// A pkcs11-tool command logged in to the token with the PIN.
    std::string tool(const std::string& args, const std::string& pin) const
    {
        return "pkcs11-tool --module " + module_ + " --token-label kvo --login --pin " + pin + " " + args;
    }

    /// The container object ("key_container", application "kvx509") as pkcs11-tool reads it;
    /// pkcs11-tool's status in *status, its output in *out.
    std::vector<std::uint8_t> readContainer(const std::string& pin, int* status, std::string* out) const
    {
        const std::string file = dir_.file("read.bin");
        *status =
            runShell(tool("--read-object --type data --label key_container --application-label kvx509 -o '" +
                              file + "'",
                          pin),
                     out);
        return readBytes(file);
    }

private:
    const TempDir& dir_;
    std::string module_;
};

} // namespace testsupport

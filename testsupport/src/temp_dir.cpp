// Per-test temporary folders.
#include "testsupport/temp_dir.h"

#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

// Gives a test its own folder, which mkdtemp creates under the system's temporary path by filling
// in the X's of tmpl, and removes the whole tree with the object.
TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvo-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Owner rights come back first, because remove_all cannot empty a folder a test has made
    // unwritable.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
}

std::size_t TempDir::entries() const
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator()));
}

} // namespace testsupport

// Gives one test a configuration folder of its own: XDG_CONFIG_HOME names a new temporary folder
// while the scope lives (so the per-user registry store and other settings start empty) and its
// former value comes back at the end.
#pragma once

#include <testsupport/temp_dir.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class ConfigHomeScope
{
public:
    ConfigHomeScope()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            saved_ = old;
        }
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    ~ConfigHomeScope()
    {
        if (saved_) {
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigHomeScope(const ConfigHomeScope&) = delete;
    ConfigHomeScope& operator=(const ConfigHomeScope&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    std::optional<std::string> saved_;
};

} // namespace testsupport

// Sets or clears one environment variable for a scope and puts back what the program had: a test
// program may start with settings of its own (an empty device list) that later tests rely on.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class EnvScope
{
public:
    /// value null: the variable is cleared for the scope.
    EnvScope(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        set(value);
    }
    ~EnvScope()
    {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

    /// Changes the value inside the scope (null clears it); the one from before stays saved.
    void set(const char* value) const
    {
        if (value != nullptr) {
            ::setenv(name_.c_str(), value, 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace testsupport

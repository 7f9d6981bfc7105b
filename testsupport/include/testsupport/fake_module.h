// The tests' own PKCS#11 module, loaded into the test process so its scenario can be set and its
// call log read; the library under test loads the same copy by the same file name.
#pragma once

#include <testsupport/fake_pkcs11.h>

#include <medkit/medkit.h>

#include <p11-kit/pkcs11.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

class FakeModule
{
public:
    explicit FakeModule(const char* path = MEDKIT_FAKE_MODULE) : path_(path)
    {
        handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            ADD_FAILURE() << "cannot load the fake module " << path;
            return;
        }
        configure_ = reinterpret_cast<FakeConfigureFn>(::dlsym(handle_, "fakep11_configure"));
        log_ = reinterpret_cast<FakeTextFn>(::dlsym(handle_, "fakep11_log"));
        objects_ = reinterpret_cast<FakeTextFn>(::dlsym(handle_, "fakep11_objects"));
        initialised_ = reinterpret_cast<FakeFlagFn>(::dlsym(handle_, "fakep11_initialised"));
    }
    ~FakeModule()
    {
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
    }
    FakeModule(const FakeModule&) = delete;
    FakeModule& operator=(const FakeModule&) = delete;

    const char* path() const { return path_; }
    void configure(const std::string& scenario) { ASSERT_EQ(configure_(scenario.c_str()), 0) << scenario; }
    std::string log() const { return log_(); }
    std::string objects() const { return objects_(); }
    bool initialised() const { return initialised_() != 0; }

    /// How many times a call appears in the log.
    int calls(const std::string& name) const
    {
        std::istringstream in(log());
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            n += line == name ? 1 : 0;
        }
        return n;
    }
    /// The log's calls in order, those named only.
    std::vector<std::string> callsAmong(const std::vector<std::string>& names) const
    {
        std::istringstream in(log());
        std::string line;
        std::vector<std::string> out;
        while (std::getline(in, line)) {
            for (const auto& n : names) {
                if (line == n) {
                    out.push_back(line);
                }
            }
        }
        return out;
    }

private:
    const char* path_;
    void* handle_ = nullptr;
    FakeConfigureFn configure_ = nullptr;
    FakeTextFn log_ = nullptr;
    FakeTextFn objects_ = nullptr;
    FakeFlagFn initialised_ = nullptr;
};

/// Keeps the user's own medkit.conf out of a test: points MEDKIT_CONF at the given file (which
/// need not exist) for the test's length.
class ConfScope
{
public:
    explicit ConfScope(const std::string& file)
    {
        if (const char* old = std::getenv("MEDKIT_CONF")) {
            old_ = old;
            had_ = true;
        }
        ::setenv("MEDKIT_CONF", file.c_str(), 1);
    }
    ~ConfScope()
    {
        if (had_) {
            ::setenv("MEDKIT_CONF", old_.c_str(), 1);
        } else {
            ::unsetenv("MEDKIT_CONF");
        }
    }

private:
    std::string old_;
    bool had_ = false;
};

/// A context over the fake module, destroyed with the object.
class FakeCtx
{
public:
    explicit FakeCtx(const char* module = MEDKIT_FAKE_MODULE, std::uint32_t type = 1)
    {
        status = medkit_create_ctx_pkcs11_generic(&ctx, type, module);
    }
    ~FakeCtx()
    {
        if (ctx != nullptr) {
            medkit_destroy_ctx(ctx);
        }
    }
    FakeCtx(const FakeCtx&) = delete;
    FakeCtx& operator=(const FakeCtx&) = delete;

    /// Lists the first token and opens a read-write session on it, logged in with the PIN.
    void openFirst(const char* pin = "1234")
    {
        std::uint32_t n = 1;
        ASSERT_EQ(medkit_get_media_list(ctx, &entry, &n), 0u);
        ASSERT_EQ(n, 1u);
        ASSERT_EQ(medkit_open_session(ctx, &entry, 0), 0u);
        if (pin != nullptr) {
            ASSERT_EQ(medkit_login(ctx, pin), 0u);
        }
    }

    medkit_ctx ctx = nullptr;
    std::uint32_t status = 0;
    ScmSlotId entry{};
};

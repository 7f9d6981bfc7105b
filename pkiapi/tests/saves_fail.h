// A scope in which no container file can be written: the tests' way to make a save fail.
#pragma once

#include <csignal>

#include <sys/resource.h>

namespace apifx {

/// Lowers the process's file-size limit for one scope: no container file can be written then
/// (its temporary copy stays short of it), whoever runs the tests (the limit binds root as well),
/// and the file on disk stays as it was. Writes fail instead of raising a signal.
class SavesFail
{
public:
    SavesFail()
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved_;
        lower.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~SavesFail()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    SavesFail(const SavesFail&) = delete;
    SavesFail& operator=(const SavesFail&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

} // namespace apifx

// Runs this test program again as a child process for cases that need a second process (a holder of a
// file, a process with a file-size limit or another user), without the tests calling the OS directly.
// The child runs one of the ChildProcess.* cases, which do nothing unless KVO_CHILD names them.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace child_process {

inline std::string quote(const std::string& s)
{
    std::string q = "'";
    for (const char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

/// The shell command running helper case `name` with the variables, behind an optional prefix command.
inline std::string command(const std::string& prefix, const std::string& name,
                           const std::map<std::string, std::string>& vars)
{
    std::string cmd = prefix.empty() ? std::string() : prefix + " ";
    cmd += "env KVO_CHILD=" + quote(name);
    for (const auto& [k, v] : vars) {
        cmd += " " + k + "=" + quote(v);
    }
    cmd += " " + quote(std::filesystem::read_symlink("/proc/self/exe").string());
    cmd += " --gtest_filter=ChildProcess." + name + " >/dev/null 2>&1";
    return cmd;
}

/// Runs the helper to its end; its answer (the text it left in `result`), empty when it left none.
inline std::string run(const std::string& prefix, const std::string& name,
                       std::map<std::string, std::string> vars, const std::string& result)
{
    std::filesystem::remove(result);
    vars["KVO_CHILD_RESULT"] = result;
    std::system(command(prefix, name, vars).c_str());
    std::ifstream f(result);
    std::string answer;
    std::getline(f, answer);
    return answer;
}

/// A helper that runs until this object ends (its standard input closes); ready() tells whether it
/// reported itself ready (by writing `marker`) within a few seconds.
class Background
{
public:
    Background(const std::string& name, std::map<std::string, std::string> vars, const std::string& marker)
    {
        std::filesystem::remove(marker);
        vars["KVO_CHILD_RESULT"] = marker;
        pipe_ = popen(command("", name, vars).c_str(), "w");
        for (int i = 0; i < 500 && pipe_ != nullptr; ++i) {
            if (std::filesystem::exists(marker)) {
                std::ifstream f(marker);
                std::getline(f, answer_);
                if (!answer_.empty()) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Background()
    {
        if (pipe_ != nullptr) {
            pclose(pipe_);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    const std::string& answer() const { return answer_; }

private:
    FILE* pipe_ = nullptr;
    std::string answer_;
};

/// In a helper case: the variable's value, empty when unset.
inline std::string var(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

/// In a helper case: true when this process runs as the named helper.
inline bool isChild(const char* name)
{
    return var("KVO_CHILD") == name;
}

/// In a helper case: leaves the answer for the parent.
inline void answer(const std::string& text)
{
    const std::string path = var("KVO_CHILD_RESULT");
    const std::string tmp = path + ".part";
    {
        std::ofstream(tmp) << text << "\n";
    }
    std::filesystem::rename(tmp, path);
}

} // namespace child_process

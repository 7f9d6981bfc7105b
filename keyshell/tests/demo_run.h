// keyshell-demo run as a user runs it: the container it names and the password it prints.
#pragma once

#include <QtCore/QStringList>

#include <string>

namespace kstest {

struct DemoRun
{
    int exitCode = -1; // -1: the program did not end within two minutes
    std::string path;
    std::string password;
    std::string keptPath;           // the former container it kept, as it names it (empty: none)
    std::string keptPasswordPath;   // that container's password file, as it names it
    bool keptPasswordOpens = false; // named as a password file that still opens it
    std::string keptWhy;            // the line saying why it was kept
};

/// Runs keyshell-demo with `args`, its data folder `dataHome` (the tests' own when empty).
DemoRun runDemo(const std::string& dataHome = {}, const QStringList& args = {});

} // namespace kstest

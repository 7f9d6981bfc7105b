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
};

/// Runs keyshell-demo with `args`, its data folder `dataHome` (the tests' own when empty).
DemoRun runDemo(const std::string& dataHome = {}, const QStringList& args = {});

} // namespace kstest

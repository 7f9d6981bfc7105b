// keyshell-demo: the demonstration container made on the first run in a private folder, its
// password kept for the owner alone, the same container and password named on later runs, and a
// container that no longer opens under the kept password made again.
#include <baselib/TCString.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/objects/TKvo509.h>

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <string>

#include <testsupport/temp_dir.h>

namespace {

namespace fs = std::filesystem;

struct DemoRun
{
    int exitCode = -1;
    std::string path;
    std::string password;
};

DemoRun runDemo(const std::string& dataHome)
{
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome));
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral(KEYSHELL_DEMO), QStringList());
    DemoRun run;
    if (!demo.waitForFinished(120000)) {
        return run;
    }
    run.exitCode = demo.exitCode();
    const QStringList lines = QString::fromUtf8(demo.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Demo container: "))) {
            run.path = line.mid(16).toStdString();
        } else if (line.startsWith(QStringLiteral("Password: "))) {
            run.password = line.mid(10).toStdString();
        }
    }
    return run;
}

TEST(DemoContainer, MadeOncePrivatelyAndNamedOnEveryRun)
{
    const testsupport::TempDir data;
    const DemoRun first = runDemo(data.path().string());
    ASSERT_EQ(first.exitCode, 0);
    const fs::path folder = data.path() / "kvo" / "demo";
    EXPECT_EQ(first.path, (folder / "demo.pfx").string());
    ASSERT_EQ(first.password.size(), 12u);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "demo.password").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    TKvo509Csp csp;
    ASSERT_EQ(csp.open(first.path.c_str(), first.password.c_str()), 0u);
    EXPECT_EQ(std::string(csp.commonName().c_str()), "Демо Користувач");
    ASSERT_NE(csp.getSelfCrt(), nullptr);
    EXPECT_EQ(std::string(csp.getSelfCrt()->getIssuer().commonName().c_str()), "Демо ЦСК");
    ASSERT_NE(csp.getRootCACrt(), nullptr) << "the CA's certificate is inside";
    TKvo509Csp wrong;
    EXPECT_NE(wrong.open(first.path.c_str(), "wrongpassword"), 0u);

    const auto made = fs::last_write_time(first.path);
    const DemoRun second = runDemo(data.path().string());
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.password, first.password);
    EXPECT_EQ(fs::last_write_time(first.path), made) << "an opening container is kept";

    // A password that no longer opens the container: both are made again.
    std::ofstream(folder / "demo.password") << "xxxxxxxxxxxx\n";
    const DemoRun third = runDemo(data.path().string());
    EXPECT_EQ(third.exitCode, 0);
    ASSERT_EQ(third.password.size(), 12u);
    TKvo509Csp again;
    EXPECT_EQ(again.open(third.path.c_str(), third.password.c_str()), 0u);
}

} // namespace

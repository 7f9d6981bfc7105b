// keyshell-demo: the demonstration container made on the first run in a private folder, its
// password kept for the owner alone, the same container and password named on later runs, and a
// container that no longer opens under the kept password made again; with --key-change, a second
// container beside it whose two keys' certificates end within two weeks.
#include <baselib/TCString.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <testsupport/temp_dir.h>

#include "demo_run.h"

namespace {

namespace fs = std::filesystem;

using kstest::DemoRun;
using kstest::runDemo;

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

// Days from now to the certificate's end.
double daysLeft(TKvo509& cert)
{
    int days = 0;
    int seconds = 0;
    ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert.getCert()));
    return days + seconds / 86400.0;
}

TEST(DemoContainer, KeyChangeContainerIsDueWithBothKeysOfTheUserProfile)
{
    const testsupport::TempDir data;
    const DemoRun standard = runDemo(data.path().string());
    ASSERT_EQ(standard.exitCode, 0);
    const DemoRun due = runDemo(data.path().string(), {QStringLiteral("--key-change")});
    ASSERT_EQ(due.exitCode, 0);
    const fs::path folder = data.path() / "kvo" / "demo";
    EXPECT_EQ(due.path, (folder / "demo-keychange.pfx").string());
    EXPECT_NE(due.password, standard.password);
    EXPECT_EQ(fs::status(folder / "demo-keychange.password").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    TKvo509Csp csp;
    ASSERT_EQ(csp.open(due.path.c_str(), due.password.c_str()), 0u);
    TKvo509* sign = csp.getSelfCrt();
    ASSERT_NE(sign, nullptr);
    TCX509ObjBuffer* kaItem = csp.container()->findEncodeCertBuff(false, false);
    ASSERT_NE(kaItem, nullptr);
    TKvo509* ka = kaItem->asX509();
    ASSERT_NE(ka, nullptr);
    for (TKvo509* cert : {sign, ka}) {
        EXPECT_GT(daysLeft(*cert), 9.0);
        EXPECT_LT(daysLeft(*cert), 14.0);
        EXPECT_EQ(cert->scanProfileID(), 3) << "the default configuration's user profile";
        EXPECT_EQ(std::string(cert->commonName().c_str()), "Демо Користувач");
    }
    EXPECT_NE(csp.container()->actEncodeKey(), nullptr);

    // Kept while it stays due; the standard container beside it is untouched.
    const auto made = fs::last_write_time(due.path);
    const DemoRun again = runDemo(data.path().string(), {QStringLiteral("--key-change")});
    EXPECT_EQ(again.password, due.password);
    EXPECT_EQ(fs::last_write_time(due.path), made);
    TKvo509Csp first;
    EXPECT_EQ(first.open(standard.path.c_str(), standard.password.c_str()), 0u);
}

} // namespace

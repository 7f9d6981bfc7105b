// keyshell-demo: the demonstration container made on the first run in a private folder, its
// password kept for the owner alone, the same container and password named on later runs, and a
// container that no longer opens under the kept password made again; with --key-change, a second
// container beside it whose two keys' certificates end within two weeks. Both name the user
// profile of the viewer's configuration, and a container an earlier build made otherwise is made
// anew.
#include <demo_pki.h>

#include <baselib/TCString.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

// The demo owner's name as the demonstration PKI takes names (UTF-8).
const char* const kOwnerUtf8 = reinterpret_cast<const char*>(u8"Демо Користувач");

// How many keys the container's list of the type holds.
int keysIn(TCBaseUserKeysContext& container, std::uint8_t type)
{
    const TCSBaseKeysList* list = container.list(type);
    return list != nullptr ? list->getCount() : 0;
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
    // Its two keys, each certified apart, are all it holds: nothing waits, nothing was retired.
    TCBaseUserKeysContext* container = csp.container();
    ASSERT_NE(container->actSignKey(), nullptr);
    ASSERT_NE(container->actEncodeKey(), nullptr);
    EXPECT_NE(*container->actSignKey()->getID(), *container->actEncodeKey()->getID());
    EXPECT_NE(sign->getKeyIDStr(), ka->getKeyIDStr());
    EXPECT_EQ(container->list(2)->getCount(), 2);
    EXPECT_EQ(keysIn(*container, 1), 0);
    EXPECT_EQ(keysIn(*container, 7), 0) << "no former key";

    // Kept while it stays due; the standard container beside it is untouched.
    const auto made = fs::last_write_time(due.path);
    const DemoRun again = runDemo(data.path().string(), {QStringLiteral("--key-change")});
    EXPECT_EQ(again.password, due.password);
    EXPECT_EQ(fs::last_write_time(due.path), made);
    TKvo509Csp first;
    EXPECT_EQ(first.open(standard.path.c_str(), standard.password.c_str()), 0u);
}

// A certificate of the demo's CA for the request: of the user profile (number 3) when profile,
// valid from notBefore to notAfter.
std::unique_ptr<TKvo509> issued(const demopki::Ca& ca, TKvo509Req* req, const char* keyUsage, bool profile,
                                long notBefore, long notAfter)
{
    auto cert = std::make_unique<TKvo509>(req);
    cert->addV3ext(x509v3ext(kvo::ossl::kNidKeyUsage, TCString(keyUsage), nullptr), true);
    if (profile) {
        demopki::addProfileExtension(*cert, "1.3.6.1.4.1.7845.2.1.12.3");
    }
    if (ca.csp->produceCertificate(cert.get(), notBefore, notAfter) != 0) {
        return nullptr;
    }
    return cert;
}

// The standard container as an earlier build made it: the certificate names no profile.
std::unique_ptr<TKvo509Csp> earlierStandard(const demopki::Ca& ca, long now)
{
    auto owner = demopki::newContext(false);
    TKvo509Req req;
    if (req.generate(owner.get(), demopki::nameOf(kOwnerUtf8), nullptr, true) != 0) {
        return nullptr;
    }
    const auto cert =
        issued(ca, &req, "critical, digitalSignature, nonRepudiation", false, now - 3600, now + 365 * 86400L);
    if (cert == nullptr || !owner->addCertificate(ca.root.get()) || !owner->addCertificate(cert.get())) {
        return nullptr;
    }
    return owner;
}

// The key-change container as an earlier build made it: due, of the user profile, but its first
// keys were a signature key and a key-agreement key under one identifier, and the key-agreement
// key certified apart later retired the shared one among the former keys.
std::unique_ptr<TKvo509Csp> earlierKeyChange(const demopki::Ca& ca, long now)
{
    const long from = now - 355 * 86400L;
    const long to = now + 10 * 86400L;
    auto owner = demopki::newContext(true);
    TKvo509Req req;
    if (req.generate(owner.get(), demopki::nameOf(kOwnerUtf8), nullptr, false) != 0) {
        return nullptr;
    }
    const auto cert = issued(ca, &req, "critical, digitalSignature, nonRepudiation", true, from, to);
    if (cert == nullptr || !owner->addCertificate(ca.root.get()) || !owner->addCertificate(cert.get())) {
        return nullptr;
    }
    std::vector<std::uint8_t> request;
    TKvoSignedReq signedReq;
    if (!demopki::makeKeyAgreementKeys(*owner, &request) ||
        signedReq.d2i(request.data(), static_cast<int>(request.size())) == request.data() ||
        signedReq.getReq() == nullptr) {
        return nullptr;
    }
    const auto ka = issued(ca, signedReq.getReq(), "critical, keyAgreement", true, from, to);
    if (ka == nullptr || !owner->addCertificate(ka.get())) {
        return nullptr;
    }
    return owner;
}

// A container an earlier build left in the demo folder, under its kept password, is not taken
// for this build's: the demo makes it anew (it used to keep it, since it opened and was due).
TEST(DemoContainer, AContainerOfAnEarlierBuildIsMadeAnew)
{
    struct Case
    {
        const char* name;
        QStringList args;
        std::function<std::unique_ptr<TKvo509Csp>(const demopki::Ca&, long)> earlier;
        bool keyChange;
    };
    const Case cases[] = {
        {"demo", {}, earlierStandard, false},
        {"demo-keychange", {QStringLiteral("--key-change")}, earlierKeyChange, true},
    };
    const long now = static_cast<long>(std::time(nullptr));
    const demopki::Ca ca(reinterpret_cast<const char*>(u8"Демо ЦСК"), now);
    ASSERT_NE(ca.root, nullptr);
    const std::string oldPassword = "earlierBuild";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempDir data;
        const fs::path folder = data.path() / "kvo" / "demo";
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        const std::string path = (folder / (std::string(c.name) + ".pfx")).string();
        {
            const auto earlier = c.earlier(ca, now);
            ASSERT_NE(earlier, nullptr);
            if (c.keyChange) {
                ASSERT_EQ(keysIn(*earlier->container(), 7), 1) << "the earlier build's third key";
            }
            ASSERT_EQ(earlier->container()->save(path.c_str(), oldPassword.c_str()), 0u);
        }
        std::ofstream(folder / (std::string(c.name) + ".password")) << oldPassword << "\n";

        const DemoRun run = runDemo(data.path().string(), c.args);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.path, path);
        EXPECT_NE(run.password, oldPassword) << "the earlier container was kept";
        TKvo509Csp csp;
        ASSERT_EQ(csp.open(run.path.c_str(), run.password.c_str()), 0u);
        ASSERT_NE(csp.getSelfCrt(), nullptr);
        EXPECT_EQ(csp.getSelfCrt()->scanProfileID(), 3);
        EXPECT_EQ(keysIn(*csp.container(), 7), 0);
        EXPECT_EQ(keysIn(*csp.container(), 2), c.keyChange ? 2 : 1);
    }
}

// The bytes of a file; empty when it cannot be read.
std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::perms modeOf(const fs::path& file)
{
    return fs::status(file).permissions() & fs::perms::all;
}

// The container under the password saved again under another one, as the viewer's password change
// or key change leaves it.
bool changePassword(const std::string& path, const std::string& password, const char* next)
{
    TCBaseUserKeysContext ctx;
    return ctx.load(path.c_str(), password.c_str()) == 0 && ctx.paswDecode(password.c_str(), nullptr) == 0 &&
           ctx.save(path.c_str(), next) == 0;
}

// A demo container that is replaced is the user's work: whether its stored password no longer opens
// it (the user changed the password, or changed keys) or an earlier build made it, it is kept with
// its password file under a name of its own beside it, and the run names that name. One that opens
// is kept as it is. (The demo used to write a new container over it, and the user's next key, whose
// request a CA may have, was gone.)
TEST(DemoContainer, AReplacedContainerIsKeptUnderANameOfItsOwn)
{
    const long now = static_cast<long>(std::time(nullptr));
    const demopki::Ca ca(reinterpret_cast<const char*>(u8"Демо ЦСК"), now);
    ASSERT_NE(ca.root, nullptr);
    // Leaves in the folder the container the row starts from; false when it cannot.
    using Prepare =
        std::function<bool(const fs::path& folder, const std::string& name, const QStringList& args)>;
    const Prepare opening = [](const fs::path& folder, const std::string&, const QStringList& args) {
        return !runDemo(folder.parent_path().parent_path().string(), args).password.empty();
    };
    const Prepare passwordChanged = [](const fs::path& folder, const std::string&, const QStringList& args) {
        const DemoRun made = runDemo(folder.parent_path().parent_path().string(), args);
        return !made.password.empty() && changePassword(made.path, made.password, "UserChanged-2468");
    };
    const auto earlierBuild = [&ca, now](bool keyChange) {
        return Prepare(
            [&ca, now, keyChange](const fs::path& folder, const std::string& name, const QStringList&) {
                const auto earlier = keyChange ? earlierKeyChange(ca, now) : earlierStandard(ca, now);
                fs::create_directories(folder);
                const fs::path password = folder / (name + ".password");
                std::ofstream(password) << "earlierBuild\n";
                fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
                return earlier != nullptr &&
                       earlier->container()->save((folder / (name + ".pfx")).c_str(), "earlierBuild") == 0;
            });
    };
    const struct
    {
        const char* name;
        const char* file;
        QStringList args;
        Prepare prepare;
        bool replaced;
        // The stored password still opens the kept container (else the run says it no longer does).
        bool storedOpens;
    } rows[] = {
        {"opens under its password", "demo", {}, opening, false, true},
        {"password changed", "demo", {}, passwordChanged, true, false},
        {"key-change demo, password changed",
         "demo-keychange",
         {QStringLiteral("--key-change")},
         passwordChanged,
         true,
         false},
        {"an earlier build's", "demo", {}, earlierBuild(false), true, true},
        {"an earlier build's key-change demo",
         "demo-keychange",
         {QStringLiteral("--key-change")},
         earlierBuild(true),
         true,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const testsupport::TempDir data;
        const fs::path folder = data.path() / "kvo" / "demo";
        ASSERT_TRUE(row.prepare(folder, row.file, row.args));
        const fs::path container = folder / (std::string(row.file) + ".pfx");
        const fs::path password = folder / (std::string(row.file) + ".password");
        // A mode of the user's own: the kept file keeps it.
        fs::permissions(container, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const std::string oldBytes = bytesOf(container);
        const std::string oldPassword = bytesOf(password);
        ASSERT_FALSE(oldBytes.empty());
        const auto entries = [&folder] {
            return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
        };
        const auto before = entries();

        const DemoRun run = runDemo(data.path().string(), row.args);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.path, container.string());
        TKvo509Csp csp;
        EXPECT_EQ(csp.open(run.path.c_str(), run.password.c_str()), 0u) << "the demo named opens";
        if (!row.replaced) {
            EXPECT_TRUE(run.keptPath.empty()) << run.keptPath;
            EXPECT_EQ(oldBytes, bytesOf(container)) << "kept as it is";
            EXPECT_EQ(before, entries());
            continue;
        }
        int holdingOldBytes = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
            holdingOldBytes += bytesOf(e.path()) == oldBytes ? 1 : 0;
        }
        EXPECT_EQ(1, holdingOldBytes) << "the former container's bytes survive";
        ASSERT_FALSE(run.keptPath.empty()) << "the run names where the former container went";
        EXPECT_EQ(fs::path(run.keptPath).parent_path(), folder);
        EXPECT_NE(fs::path(run.keptPath), container);
        EXPECT_EQ(fs::path(run.keptPath).extension(), ".pfx");
        EXPECT_EQ(oldBytes, bytesOf(run.keptPath));
        EXPECT_EQ(modeOf(run.keptPath),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        ASSERT_FALSE(run.keptPasswordPath.empty());
        EXPECT_EQ(fs::path(run.keptPasswordPath).replace_extension(".pfx"), fs::path(run.keptPath))
            << "the password file beside its container";
        EXPECT_EQ(oldPassword, bytesOf(run.keptPasswordPath));
        EXPECT_EQ(modeOf(run.keptPasswordPath), fs::perms::owner_read | fs::perms::owner_write);
        // The run says whether the kept password file still opens what it kept, and so it does.
        EXPECT_EQ(row.storedOpens, run.keptPasswordOpens) << run.keptWhy;
        EXPECT_NE(std::string::npos,
                  run.keptWhy.find(row.storedOpens ? "still opens it"
                                                   : "no longer opens it: it opens with the "
                                                     "password you gave it"))
            << run.keptWhy;
        {
            std::string stored = oldPassword;
            while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) {
                stored.pop_back();
            }
            TKvo509Csp kept;
            EXPECT_EQ(row.storedOpens, kept.open(run.keptPath.c_str(), stored.c_str()) == 0);
        }
        EXPECT_NE(oldBytes, bytesOf(container));
        EXPECT_EQ(before + 2, entries()) << "the new demo and its password beside the kept pair";

        // Replaced again (within the same second, or not): a name of its own again, and the
        // first one kept stays as it was.
        ASSERT_TRUE(changePassword(run.path, run.password, "UserChanged-1357"));
        const std::string secondBytes = bytesOf(container);
        const DemoRun again = runDemo(data.path().string(), row.args);
        ASSERT_EQ(again.exitCode, 0);
        ASSERT_FALSE(again.keptPath.empty());
        EXPECT_NE(again.keptPath, run.keptPath);
        EXPECT_NE(again.keptPasswordPath, run.keptPasswordPath);
        EXPECT_FALSE(again.keptPasswordOpens) << "a password of the user's opens what was kept";
        EXPECT_EQ(secondBytes, bytesOf(again.keptPath));
        EXPECT_EQ(oldBytes, bytesOf(run.keptPath));
        EXPECT_EQ(oldPassword, bytesOf(run.keptPasswordPath));
    }
}

} // namespace

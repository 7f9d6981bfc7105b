// The viewer's own whole-file saves through a symbolic link: the CA configuration and a list's HTML
// export change the file the link leads to and keep the link; a link that leads nowhere is refused
// and stays.
#include <app/ra/TKvoCaConfig.h>
#include <components/lists/TCAdvancedListView.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so line endings arrive unchanged. A file that cannot be opened reads as an
// empty string, in which no mark is found.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One way of saving a file, so that both tests can run the same checks over every route.
struct Route
{
    const char* name;
    // Writes to the given path and returns true only when the save reports success.
    std::function<bool(const std::string& path)> save;
    // What the saved file holds.
    const char* mark;
};

const std::vector<Route>& routes()
{
    static const std::vector<Route> all = {
        {"CA configuration",
         [](const std::string& path) {
             // The override is set through a static function and would outlast this config object,
             // so it is cleared again before returning; the result is kept in a variable until
             // then.
             TKvoCaConfig::setIniFileOverride(path.c_str());
             TKvoCaConfig config;
             std::strcpy(config.ldapAddress, "ldap.example.org");
             const bool saved = config.saveConfig();
             TKvoCaConfig::setIniFileOverride(nullptr);
             return saved;
         },
         "ldap.example.org"},
        {"list exported to HTML",
         [](const std::string& path) {
             QWidget window;
             auto* view = new TCAdvancedListView(&window);
             view->AddColumn(QStringLiteral("Name"), 120);
             view->AddItem(QStringLiteral("exported row"), {});
             // Zero means success here, so it is compared to give the true that a Route promises.
             return view->SaveToHTML_Ex(QString::fromStdString(path)) == 0;
         },
         "exported row"},
    };
    return all;
}

// A link in one folder to a file in another.
struct LinkedFile : testsupport::LinkedFile
{
    LinkedFile() : testsupport::LinkedFile("saved.file", "shared.file") {}
};

} // namespace

TEST(SavesThroughLinks, TheFileTheLinkLeadsToChangesAndTheLinkStays)
{
    for (const Route& r : routes()) {
        SCOPED_TRACE(r.name);
        LinkedFile f;
        // The temporary stream closes at the end of this statement, so the contents are on disk
        // before the save begins.
        std::ofstream(f.file, std::ios::binary) << "[Other]\r\nkept=yes\r\n";
        fs::create_symlink(f.file, f.link);
        ASSERT_TRUE(r.save(f.link));
        EXPECT_TRUE(fs::is_symlink(f.link)) << "the link became a plain file";
        EXPECT_EQ(fs::read_symlink(f.link), f.file);
        EXPECT_NE(std::string::npos, slurp(f.file).find(r.mark));
        // One entry in each folder, the link here and its target there, shows that no temporary
        // file was left behind.
        EXPECT_EQ(1u, f.linkDir.entries());
        EXPECT_EQ(1u, f.fileDir.entries()) << "nothing is left beside the file";
    }
}

TEST(SavesThroughLinks, ALinkThatLeadsNowhereIsRefusedAndStays)
{
    for (const Route& r : routes()) {
        SCOPED_TRACE(r.name);
        LinkedFile f;
        // The target is never created, so the link dangles from the start.
        fs::create_symlink(f.file, f.link);
        EXPECT_FALSE(r.save(f.link));
        EXPECT_TRUE(fs::is_symlink(f.link)) << "the link was replaced by a plain file";
        // A refused save must not create the missing target either, which is why its folder is
        // expected to hold 0 entries.
        EXPECT_FALSE(fs::exists(f.file));
        EXPECT_EQ(1u, f.linkDir.entries());
        EXPECT_EQ(0u, f.fileDir.entries());
    }
}

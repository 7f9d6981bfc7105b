// The system configuration: the default configuration the build ships, the configuration path of a
// program, the flags, the defaults and the failures that stop the start-up with their journal line.
#include <app/shell/system_config.h>

#include <baselib/TCString.h>
#include <baselib/journal.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// A profile element the tests' configurations hold.
const char* const kProfile =
    "<pf_a capt=\"Configuration test profile\" id=\"31\"><presetExts/><editedExts/></pf_a>";

// The loaded tree, the profile registries and the default certificate life are reached through
// free functions and outlive a test. The fixture gives each test its own folder for configuration
// files and puts that shared state back afterwards.
class SystemConfig : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too. Without it a test that expects nothing to be loaded would
    // read the tree of the test before it, and a life of 30 days could stay behind as the default.
    void TearDown() override
    {
        systemConfigParser().clear();
        releaseProfileRegistries();
        pfSetDefCertLifeDays(365);
    }

    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before a caller loads it. Writing the same name again replaces the contents.
    std::string write(const char* name, const std::string& text)
    {
        const std::string path = dir_.file(name);
        std::ofstream(path) << text;
        return path;
    }

    // Both arguments go in as raw XML, without escaping, so a caller must pass well-formed
    // elements. An empty app still produces the app element, just without flags in it.
    static std::string config(const std::string& core, const std::string& app = "")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cfg><core>" + core + "</core><app>" + app +
               "</app></cfg>";
    }

    testsupport::TempDir dir_;
};

TEST_F(SystemConfig, DefaultConfigurationLoadsWithItsProfilesAndPrints)
{
    // The second argument is false, so the integrity MAC is not checked here. The journal's last
    // message is printed if the load fails.
    ASSERT_TRUE(loadSystemConfig(TCString(KEYSHELL_XCFG "/keyshell.xcfg"), false)) << BRTL_lastMesage();
    // Profiles 3 and 4 are asserted rather than expected because their pointers are used further
    // down.
    ASSERT_NE(getXProfileInt(3), nullptr);
    ASSERT_NE(getXProfileInt(4), nullptr);
    EXPECT_NE(getXProfileInt(0), nullptr) << "the default profile is registered after the configured ones";
    EXPECT_TRUE(configFlag("app\\flags.startupCheckCtx", false));
    EXPECT_NE(std::string(getXProfileInt(3)->printHeader.c_str()).find("<b>"), std::string::npos)
        << "print templates beside the configuration were applied";
    // The files are read in code page 1251: their texts arrive as the system's texts (a file in
    // another encoding left its UTF-8 bytes in the captions and the print header).
    EXPECT_STREQ("Пользователь", getXProfileInt(3)->caption.c_str());
    EXPECT_STREQ("пользователя", getXProfileInt(3)->genitiveCaption.c_str());
    EXPECT_NE(std::string(getXProfileInt(3)->printHeader.c_str()).find("Карточка открытого ключа"),
              std::string::npos);
    EXPECT_EQ(newKeysItemList()->getCount(), 2);
    // The organisation's profile is captioned as the organisation name's object is named: it still
    // has its profile object and the profile-ID template its requests carry.
    for (const int number : {3, 4}) {
        SCOPED_TRACE(number);
        TCXProfileDescriptor* p = getXProfileInt(number);
        EXPECT_NE(p->profileNid, 0);
        // The preset extension is looked up by name, and its value must end in the profile's own
        // number: profile 3 ends in ".12.3" and profile 4 in ".12.4".
        TCX509ExtEntry* pid = p->presetExts.findEntry(TCString("velmarProfileID"));
        ASSERT_NE(pid, nullptr);
        EXPECT_EQ(std::string(pid->getValue().c_str()), "1.3.6.1.4.1.7845.2.1.12." + std::to_string(number));
    }
}

TEST_F(SystemConfig, PathIsTheProgramNameInTheFolderBesideIt)
{
    // The last extension of the program gives way to .xcfg and the folder xcfg is put before the
    // name. A program given without a folder yields a relative path, as "view" does.
    const struct
    {
        const char* program;
        const char* config;
    } cases[] = {
        {"/opt/kvo/bin/keyshell", "/opt/kvo/bin/xcfg/keyshell.xcfg"},
        {"/opt/app/view.exe", "/opt/app/xcfg/view.xcfg"},
        {"view", "xcfg/view.xcfg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(systemConfigPath(TCString(c.program)).c_str()), c.config) << c.program;
    }
}

TEST_F(SystemConfig, FlagsReadTheirDefaultWithoutConfigurationOrPlace)
{
    // Each default is asked for in turn, so an answer that ignored the default would fail one of
    // the two lines. This relies on TearDown having cleared the tree.
    EXPECT_TRUE(configFlag("app\\flags.startupCheckCtx", true)) << "nothing loaded";
    EXPECT_FALSE(configFlag("app\\flags.startupCheckCtx", false));
    const std::string path =
        write("a.xcfg", config(std::string("<profiles>") + kProfile + "</profiles>", "<flags other=\"1\"/>"));
    ASSERT_TRUE(loadSystemConfig(TCString(path.c_str()), false));
    EXPECT_TRUE(configFlag("app\\flags.startupCheckCtx", true)) << "the place is absent";
    const std::string off = write("b.xcfg", config(std::string("<profiles>") + kProfile + "</profiles>",
                                                   "<flags startupCheckCtx=\"no\"/>"));
    ASSERT_TRUE(loadSystemConfig(TCString(off.c_str()), false));
    EXPECT_FALSE(configFlag("app\\flags.startupCheckCtx", true));
}

TEST_F(SystemConfig, BadFilesFailWithTheirJournalLineAndLeaveNothingLoaded)
{
    // The flag is 0 in the good file, so while its tree is loaded configFlag gives false even with
    // a default of true. Getting true after a failed load therefore proves that the tree is gone.
    const std::string good = write("good.xcfg", config(std::string("<profiles>") + kProfile + "</profiles>",
                                                       "<flags startupCheckCtx=\"0\"/>"));
    // inLine is a piece of the expected journal message: the file name, the format or the missing
    // place. The file without profiles carries the flag as 0 too, so its own tree would also be
    // noticed if it stayed.
    const struct
    {
        const char* name;
        std::string path;
        const char* inLine;
    } cases[] = {
        {"missing file", dir_.file("none.xcfg"), "none.xcfg"},
        {"not XML", write("text.xcfg", "this is not a configuration"), "XML"},
        {"no profiles", write("noprof.xcfg", config("<defs/>", "<flags startupCheckCtx=\"0\"/>")),
         "core\\profiles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded afresh for each case, because the failed load of the case before has removed the
        // tree.
        ASSERT_TRUE(loadSystemConfig(TCString(good.c_str()), false));
        EXPECT_FALSE(loadSystemConfig(TCString(c.path.c_str()), false));
        EXPECT_NE(std::string(BRTL_lastMesage()).find(c.inLine), std::string::npos) << BRTL_lastMesage();
        EXPECT_TRUE(configFlag("app\\flags.startupCheckCtx", true)) << "the failed file left no tree";
    }
}

TEST_F(SystemConfig, RejectedProfileIsDroppedAndTheOthersRegistered)
{
    // pf_bad has no capt attribute and stands before the good profile, so the load has to go on
    // past it to register number 31.
    const std::string path = write(
        "p.xcfg", config(std::string("<profiles><pf_bad id=\"32\"><presetExts/><editedExts/></pf_bad>") +
                         kProfile + "</profiles>"));
    ASSERT_TRUE(loadSystemConfig(TCString(path.c_str()), false));
    EXPECT_EQ(getXProfileInt(32), nullptr) << "a profile without a caption is not registered";
    EXPECT_NE(getXProfileInt(31), nullptr);
    EXPECT_NE(getXProfileInt(0), nullptr);
    EXPECT_NE(std::string(BRTL_lastMesage()).find("flagDescriptors"), std::string::npos)
        << "a missing descriptor section is journalled and the load goes on";
}

TEST_F(SystemConfig, CertificateLifeDefaultsTo365)
{
    // The value counts only if the whole text is a positive number: "12x" is not read as 12. The
    // case with 30 comes first, so the later ones show that 365 is set again by a load and not
    // just left alone.
    const struct
    {
        const char* value;
        int days;
    } cases[] = {{"30", 30}, {"12x", 365}, {"", 365}, {"-5", 365}};
    for (const auto& c : cases) {
        const std::string path =
            write("l.xcfg", config(std::string("<defs><defCertLifeDays val=\"") + c.value +
                                   "\"/></defs><profiles>" + kProfile + "</profiles>"));
        ASSERT_TRUE(loadSystemConfig(TCString(path.c_str()), false));
        // Profile 31 states no life of its own, so the default is what comes back.
        EXPECT_EQ(pfGetCertLifeDays(31, false), c.days) << c.value;
    }
}

TEST_F(SystemConfig, WrongIntegrityMacLoadsUnlessTheCheckIsAsked)
{
    // The text is written out here because config() has no place for the vpkix element, which
    // stands beside core. The same file is loaded twice, so only the second argument makes the
    // difference.
    const std::string path = write(
        "m.xcfg",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cfg><vpkix hash=\"0000000000000000\"/><core><profiles>" +
            std::string(kProfile) + "</profiles></core></cfg>");
    EXPECT_TRUE(loadSystemConfig(TCString(path.c_str()), false));
    EXPECT_FALSE(loadSystemConfig(TCString(path.c_str()), true));
    EXPECT_NE(std::string(BRTL_lastMesage()).find("Нарушена целостность"), std::string::npos);
}

} // namespace

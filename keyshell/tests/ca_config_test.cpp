// The CA configuration object: its defaults, the defaults of an ini file without keys, a save and
// load of every value, the stored passwords as the provider's simple replacement computes them, the
// file kept to its owner and replaced whole, the CA folders, the two status facilities and the
// static records.
#include <app/ra/TKvoCaConfig.h>
#include <app/ra/TKvoCaServerStatus.h>
#include <app/ra/ca_facility_texts.h>

#include <baselib/messages.h>
#include <baselib/module_paths.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/temp_dir.h>

#include <algprov/g28147.h>

#include <gtest/gtest.h>

#include <platform/file_saves.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The cipher wrappers' built-in GOST 28147 key, a constant of the stored formats.
constexpr std::uint8_t kWrapperKey[32] = {
    0x84, 0xB8, 0x13, 0x5E, 0xCF, 0x3A, 0xB9, 0x84, 0x31, 0xC6, 0x53, 0x75, 0x49, 0x27, 0xF3, 0xA7,
    0x4F, 0x5C, 0xC1, 0x45, 0x3A, 0xB9, 0x15, 0xE7, 0xAF, 0xD7, 0x81, 0xF8, 0xFC, 0x62, 0x26, 0xCF,
};

// The expectations below append names such as "KvoCA.ini" straight to this result, so it has to
// end with a path separator.
std::string programFolder()
{
    char folder[260] = {};
    getModulePath(nullptr, folder, sizeof folder);
    return folder;
}

// Reads the whole file in binary, so line ends and code page 1251 bytes reach the comparisons
// unchanged. A file that cannot be opened gives an empty string, not a failure, so a wrong path
// shows up only in the caller's expectation.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content. The stream is a temporary, closed at the end of the statement, so
// the text is in the file before the next line of a test runs.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The value of key in the ini text ("" when absent).
std::string iniValue(const std::string& text, const std::string& key)
{
    // The search text starts with the line feed before the key, so a longer key that merely ends
    // in the same letters does not match. For the same reason a key on the very first line of the
    // text is not found.
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) {
        return {};
    }
    // The 2 stands for the line feed and the equals sign. For "\nMeanwhile=kept\r\n" found at n
    // the value starts at n + 9 + 2 and runs up to the carriage return. When no line end follows,
    // the count is larger than the rest and substr stops at the end of the text.
    const std::size_t from = at + key.size() + 2;
    return text.substr(from, text.find_first_of("\r\n", from) - from);
}

// An environment variable set (or unset with null) for the scope.
class EnvScope
{
public:
    EnvScope(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before the change below, because the pointer from getenv need
        // not survive a setenv or unsetenv of the same name.
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        // Null and "" are different requests: null removes the variable, "" leaves it present but
        // empty. The data folder test uses both.
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Runs also when a failed assertion leaves the test early, so the changed variable does not
    // leak into later tests of the process.
    ~EnvScope()
    {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    // Without a value when the variable did not exist, which the destructor answers with unsetenv.
    // A variable that existed but was empty is held as an empty string and set again.
    std::optional<std::string> saved_;
};

// Each test gets its own ini file through the process-wide override, and the static time-service
// record back as it was.
class CaConfigTest : public ::testing::Test
{
protected:
    // The time record is copied before the test body can load or change it. The ini file is only
    // named here, not created: a test that writes none begins without a file. The name is kept in
    // a member, so the pointer passed on stays valid through the test.
    void SetUp() override
    {
        savedTime_ = kvoTimeServerRecord();
        ini_ = dir_.file("KvoCA.ini");
        TKvoCaConfig::setIniFileOverride(ini_.c_str());
    }
    // Override, suffix and time record belong to the process, not to a configuration object, so a
    // value left here would change the file name or the defaults that the next test sees.
    void TearDown() override
    {
        TKvoCaConfig::setIniFileOverride(nullptr);
        TKvoCaConfig::setIniFileSuffix(nullptr);
        kvoTimeServerRecord() = savedTime_;
    }

    // Destroyed with the fixture, after TearDown, so the override is already taken back when the
    // folder goes.
    testsupport::TempDir dir_;
    std::string ini_;
    // Besides the restore in TearDown, the save test copies this back half way, to wipe the values
    // it has just saved.
    TKvoTimeServerRecord savedTime_{};
};

TEST_F(CaConfigTest, TimeServiceRecordStartsWithThePortAndDeltaBeforeAnyRead)
{
    // Every test puts the record back, so it is still as the program made it.
    const TKvoTimeServerRecord& time = kvoTimeServerRecord();
    EXPECT_STREQ("", time.server);
    EXPECT_EQ(123, time.port);
    EXPECT_EQ(120, time.delta);
    EXPECT_EQ(0, time.on);
}

TEST_F(CaConfigTest, DefaultsNameTheProgramFolderAndTheDataFolder)
{
    const std::string program = programFolder();
    const struct
    {
        const char* name;
        const char* allUsers;
        // A std::string and not a pointer, because two of the rows are put together from the
        // program folder at run time.
        std::string dataFolder;
    } rows[] = {
        {"all-users folder set", "/srv/shared", "/srv/shared/Velmar/keyshell_tests"},
        {"all-users folder unset", nullptr, program + "Velmar/keyshell_tests"},
        {"all-users folder empty", "", program + "Velmar/keyshell_tests"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The variable has to be in place before the object is built: the data folder is checked
        // straight after construction, with no load between. An unset and an empty variable both
        // fall back to the program folder.
        const EnvScope env("ALLUSERSPROFILE", row.allUsers);
        TKvoCaConfig config;
        EXPECT_EQ(row.dataFolder, config.localDataDir);
        EXPECT_EQ(row.dataFolder + "/Logs", config.logFolder().c_str());
        EXPECT_EQ(row.dataFolder + "/CAKeys", config.keysFolder().c_str());
    }
    TKvoCaConfig config;
    EXPECT_EQ(program, config.programFolder);
    EXPECT_STREQ("RCAData", config.name());
    EXPECT_EQ(0, config.flags);
    EXPECT_STREQ("127.0.0.1", config.ldapAddress);
    EXPECT_EQ(389u, config.ldapPort);
    EXPECT_STREQ("127.0.0.1", config.smtpHost);
    EXPECT_STREQ("127.0.0.1", config.pop3Host);
    EXPECT_EQ(25, config.smtpPort);
    EXPECT_EQ(110, config.pop3Port);
    EXPECT_EQ(15, config.mailTimeOut);
    EXPECT_EQ(831, config.serverPort);
    EXPECT_STREQ("", config.registrationAddress());
    EXPECT_TRUE(config.isConfigured());

    // Without the override the name is made from the program folder. The suffix goes between the
    // base name and the extension, so "-tsp" turns KvoCA.ini into KvoCA-tsp.ini.
    TKvoCaConfig::setIniFileOverride(nullptr);
    EXPECT_EQ(program + "KvoCA.ini", config.iniFileName().c_str());
    // Set after the object was built and still seen by it, so iniFileName works the name out when
    // called and does not keep one from construction.
    TKvoCaConfig::setIniFileSuffix("-tsp");
    EXPECT_EQ(program + "KvoCA-tsp.ini", config.iniFileName().c_str());
}

TEST_F(CaConfigTest, MissingKeysReadAsAFileWithoutThemDefines)
{
    // Only two keys are present, so what the checks below find for the other fields comes from the
    // loader's own fallbacks or was in the object before.
    writeFile(ini_, "[Config]\r\nClientCheckTimeout=1\r\nUserEmail=owner@example.org\r\n");
    TKvoCaConfig config;
    // A marker value: if the load cleared the field or put a default in it, the comparison with
    // "kept" would fail.
    std::strcpy(config.ldapPassword, "kept");
    // Set explicitly so that the 10 expected after the load can only have been put there by
    // loadConfig.
    config.mailTimeOut = 15;
    // A false result does not mean that nothing was read. The fields are filled all the same, and
    // the checks that follow depend on it.
    EXPECT_FALSE(config.loadConfig()) << "the directory port, owner ID and data folder are missing";
    // The constructor leaves flags at 0, so this 1 is the value a file without the key stands for,
    // not an untouched field.
    EXPECT_EQ(1, config.flags);
    EXPECT_EQ(10, config.mailTimeOut) << "the defaults give 15, a file without the key 10";
    EXPECT_EQ(100, config.msgPerseance);
    EXPECT_EQ(0, config.clientCheckTimeout) << "a stored 1 reads as 0";
    EXPECT_STREQ("owner@example.org", config.userEmail);
    EXPECT_STREQ("kept", config.ldapPassword) << "a missing stored password leaves the value";
    EXPECT_STREQ("127.0.0.1", config.db.serverAddress);
    EXPECT_STREQ("sysdba", config.db.user);
    EXPECT_STREQ("zolbatrin", config.db.password);
    // No key names the database file here. The path is built from the data folder the object
    // already had, and it follows the new folder in the second half of the test.
    EXPECT_EQ(std::string(config.localDataDir) + "/DataBase/KvoCA.fdb", config.db.databaseFile);
    EXPECT_EQ(123, kvoTimeServerRecord().port);
    EXPECT_EQ(120, kvoTimeServerRecord().delta);
    EXPECT_EQ(0, kvoTimeServerRecord().on);

    // The flags are written in decimal: 128 is 0x80. The same object is loaded again, so the
    // second load must replace what the first one left, for example 0 by 5 in clientCheckTimeout.
    writeFile(ini_, "[Config]\r\nClientCheckTimeout=5\r\nflags=128\r\nlocalDataDir=/var/ca\r\n");
    // The result is not looked at, since the directory port and the owner ID are still absent from
    // the file. Only the values count here.
    config.loadConfig();
    EXPECT_EQ(5, config.clientCheckTimeout);
    EXPECT_EQ(1, kvoTimeServerRecord().on) << "flag 0x80 turns the time service on";
    EXPECT_STREQ("/var/ca", config.localDataDir);
    EXPECT_STREQ("/var/ca/DataBase/KvoCA.fdb", config.db.databaseFile);
}

TEST_F(CaConfigTest, SaveWritesEveryValueThatLoadReadsBack)
{
    // The file starts with a foreign section and an outdated address, so the save has to change an
    // existing file and not just write a new one.
    writeFile(ini_, "[Other]\r\nkey=value\r\n[Config]\r\nLdapAddress=old\r\n");
    // Opened to group and others on purpose, so that the owner-only check further down proves that
    // the save narrowed the rights itself.
    fs::permissions(ini_, fs::perms(0644));
    // Passwords of the directory, the mail and the database, one of them Cyrillic (code page 1251).
    const char* cyrillic = "\xCF\xE0\xF0\xEE\xEB\xFC-\xB3\xBF";
    TKvoCaConfig saved;
    std::strcpy(saved.ldapAddress, "ldap.example.org");
    saved.ldapPort = 636;
    std::strcpy(saved.ldapLogin, "cn=admin");
    std::strcpy(saved.ldapPassword, "directory-secret");
    std::strcpy(saved.ldapKeyPassword, cyrillic);
    std::strcpy(saved.userEmail, "owner@example.org");
    std::strcpy(saved.userID, "owner");
    std::strcpy(saved.mailPassword, "mail-secret");
    std::strcpy(saved.smtpHost, "smtp.example.org");
    std::strcpy(saved.pop3Host, "pop.example.org");
    saved.mailTimeOut = 42;
    // Only the folder is set, not db.databaseFile. The loaded object must arrive at
    // /var/lib/ca/DataBase/KvoCA.fdb by itself.
    saved.setDataFolder("/var/lib/ca");
    std::strcpy(saved.db.serverAddress, "db.example.org");
    std::strcpy(saved.db.user, "ca");
    std::strcpy(saved.db.password, "db-secret");
    saved.clientCheckTimeout = 7;
    saved.msgPerseance = 55;
    // The time service settings live in the process-wide record and not in the configuration
    // object, yet saveConfig writes them along with its own fields.
    std::strcpy(kvoTimeServerRecord().server, "ntp.example.org");
    kvoTimeServerRecord().port = 1123;
    kvoTimeServerRecord().delta = 30;
    kvoTimeServerRecord().on = 1;

    // Started before the save, so it catches what both the save and the load write to the journal.
    testsupport::JournalRecorder journal;
    ASSERT_TRUE(saved.saveConfig());
    // Without this reset the record would still hold the values set above, and the checks after
    // the load would pass even if the load read none of them.
    kvoTimeServerRecord() = savedTime_;
    TKvoCaConfig loaded;
    EXPECT_TRUE(loaded.loadConfig());

    EXPECT_STREQ("ldap.example.org", loaded.ldapAddress);
    EXPECT_EQ(636u, loaded.ldapPort);
    EXPECT_STREQ("cn=admin", loaded.ldapLogin);
    EXPECT_STREQ("directory-secret", loaded.ldapPassword);
    EXPECT_STREQ(cyrillic, loaded.ldapKeyPassword);
    EXPECT_STREQ("mail-secret", loaded.mailPassword);
    EXPECT_STREQ("smtp.example.org", loaded.smtpHost);
    EXPECT_EQ(42, loaded.mailTimeOut);
    EXPECT_STREQ("/var/lib/ca", loaded.localDataDir);
    EXPECT_STREQ("db.example.org", loaded.db.serverAddress);
    EXPECT_STREQ("/var/lib/ca/DataBase/KvoCA.fdb", loaded.db.databaseFile);
    EXPECT_STREQ("ca", loaded.db.user);
    EXPECT_STREQ("db-secret", loaded.db.password);
    EXPECT_EQ(7, loaded.clientCheckTimeout);
    EXPECT_EQ(55, loaded.msgPerseance);
    // Masked, as other bits may be set too. The test never put this bit into saved.flags: it comes
    // from the record's on field at the time of the save.
    EXPECT_EQ(kCaFlagTimeService, loaded.flags & kCaFlagTimeService) << "the time service's flag is saved";
    EXPECT_STREQ("ntp.example.org", kvoTimeServerRecord().server);
    EXPECT_EQ(1123, kvoTimeServerRecord().port);
    EXPECT_EQ(30, kvoTimeServerRecord().delta);
    EXPECT_EQ(1, kvoTimeServerRecord().on);

    const std::string text = readFile(ini_);
    EXPECT_NE(std::string::npos, text.find("[Other]\r\nkey=value")) << "other sections stay";
    // The mask leaves the nine read, write and execute bits, so set-id and sticky bits play no
    // part in the comparison.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(ini_).permissions() & fs::perms::all)
        << "the file holds passwords: its owner's alone";
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) {
        ++files;
    }
    EXPECT_EQ(1, files) << "no temporary file is left";
    // The search is for raw bytes, so the Cyrillic password is looked for in code page 1251, just
    // as it was put into the field.
    for (const char* secret : {"directory-secret", "mail-secret", "db-secret", cyrillic}) {
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret << " is stored scrambled";
        for (const auto& line : journal.lines()) {
            EXPECT_EQ(std::string::npos, line.second.find(secret)) << "journalled: " << line.second;
        }
    }
}

TEST_F(CaConfigTest, AStoredPasswordIsTheProvidersSimpleReplacementUnderTheWrapperKey)
{
    const struct
    {
        const char* name;
        const char* password;
        const char* read; // what reading gives back
    } rows[] = {
        {"short", "secret", "secret"},
        {"31 characters", "0123456789012345678901234567890", "0123456789012345678901234567890"},
        {"longer than the block", "0123456789012345678901234567890123456789",
         "0123456789012345678901234567890"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TKvoCaConfig config;
        std::strcpy(config.ldapLogin, "admin");
        // The whole field is cleared first, so the bytes behind a short password are zeros and the
        // stored block can be computed: "secret" is 6 bytes of text and 26 of padding.
        std::memset(config.ldapPassword, 0, sizeof config.ldapPassword);
        // At most 31 bytes are copied, so the last of the first 32 stays the terminating zero even
        // for the 40-character row.
        std::memcpy(config.ldapPassword, row.password, std::min<std::size_t>(std::strlen(row.password), 31));
        if (std::strlen(row.password) > 31) {
            // The field holds at most 31 characters; the scrambler is given the whole text.
            std::uint8_t block[33] = {};
            // Thirty-two characters fill the block completely and the 33rd byte stays zero. Only
            // 31 come back after both passes, so the last place of the block is given up to the
            // terminator.
            std::memcpy(block, row.password, 32);
            ASSERT_TRUE(TKvoCaConfig::scrambleIniPassword("admin", block, true));
            ASSERT_TRUE(TKvoCaConfig::scrambleIniPassword("admin", block, false));
            EXPECT_STREQ(row.read, reinterpret_cast<const char*>(block));
            // This row goes through the scrambler alone and saves nothing, so the comparison with
            // the ini file below is for passwords that fit the field.
            continue;
        }
        ASSERT_TRUE(config.saveConfig());

        // The provider's own simple replacement of the zero-padded block, one unused zero byte
        // after it, written as the ini structure: hexadecimal bytes and their sum.
        std::uint8_t block[33] = {};
        std::memcpy(block, row.password, std::strlen(row.password));
        CSPHandle h = 0;
        ASSERT_EQ(0, CSPG28147CreateCtx(&h, 0x101, nullptr, kWrapperKey));
        // The cipher works in place on 32 bytes, which are four independent 8-byte blocks in
        // simple replacement. The 33rd byte is not passed in and stays zero, so the stored text
        // has "00" before its sum.
        ASSERT_EQ(0, CSPG28147ProcessData(h, block, 32));
        CSPG28147DestroyCtx(h);
        std::string expected;
        unsigned sum = 0;
        // Runs over all 33 bytes and gives 66 hexadecimal digits. With the two digits of the sum
        // the expected value has 68 characters.
        for (const std::uint8_t b : block) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            expected += hex;
            sum += b;
        }
        char hex[3];
        // Only the low byte of the sum is stored: a total of 0x1A3 would be written as "A3".
        std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
        expected += hex;
        EXPECT_EQ(expected, iniValue(readFile(ini_), "caIniData1"));

        TKvoCaConfig loaded;
        // The result is ignored because this test is about the password alone, which is compared
        // on the next line.
        loaded.loadConfig();
        EXPECT_STREQ(row.read, loaded.ldapPassword);
    }
}

TEST_F(CaConfigTest, AFailedSaveLeavesTheOldFile)
{
    // A name so long that the copy beside it cannot be named within the configuration file's
    // limit: the save fails before the file is touched.
    std::string name = dir_.file("");
    // Pads the whole path to 250 characters: a folder part of 40 gets 210 letters. The subtraction
    // is unsigned, so the temporary folder's path must be shorter than 250.
    name += std::string(250 - name.size(), 'k');
    writeFile(name, "[Config]\r\nLdapAddress=old\r\n");
    TKvoCaConfig::setIniFileOverride(name.c_str());
    TKvoCaConfig config;
    std::strcpy(config.ldapAddress, "new");
    EXPECT_FALSE(config.saveConfig());
    EXPECT_EQ("[Config]\r\nLdapAddress=old\r\n", readFile(name));
    // One entry means that the failed save left no partial copy beside the old file.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) {
        ++files;
    }
    EXPECT_EQ(1, files);
}

// A save reads the file, changes a copy and puts the copy in its place. A key another writer saves
// meanwhile (under the folder's save lock, as every ini write) stays, however the configured name
// spells the file.
TEST_F(CaConfigTest, ASaveOnAnotherThreadKeepsAKeyAnotherWriterSavesMeanwhile)
{
    const struct
    {
        const char* name;
        const char* spelling; // the configured name, relative to the test's folder
    } rows[] = {
        {"its own name", "real/KvoCA.ini"},
        {"a link in another folder", "links/KvoCA.ini"},
        {"a way round by '..'", "real/sub/../KvoCA.ini"},
    };
    // The folder sub has to exist although nothing is stored in it: the system can follow
    // "real/sub/.." only through a real directory.
    fs::create_directories(dir_.file("real/sub"));
    fs::create_directory(dir_.file("links"));
    const std::string real = dir_.file("real/KvoCA.ini");
    // With this spelling the configured folder is links while the file is in real. The save must
    // lock and copy in real, otherwise it would not meet the other writer at all.
    fs::create_symlink(real, dir_.file("links/KvoCA.ini"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Written anew for every row, so neither "new" nor the Meanwhile key is carried over from
        // the row before.
        writeFile(real, "[Config]\r\nLdapAddress=old\r\n");
        const std::string configured = dir_.file(row.spelling);
        TKvoCaConfig::setIniFileOverride(configured.c_str());
        std::atomic<bool> saved{false};
        // Declared outside the block so that it can be joined after the writer's lock has been
        // released at the closing brace.
        std::thread saver;
        {
            // The other writer holds the folder's lock while the save makes its copy, and changes
            // the file under it.
            kvo::platform::SaveLock writer;
            // Taken before the thread starts, so the save cannot finish before the file is changed
            // below.
            ASSERT_EQ(0, writer.take(real.c_str()));
            saver = std::thread([&saved] {
                TKvoCaConfig config;
                std::strcpy(config.ldapAddress, "new");
                saved = config.saveConfig();
            });
            bool copy = false;
            // Waits up to 500 times 10 ms, about five seconds, for the save's copy. The folder
            // searched is real in each row, whatever the configured spelling.
            for (int i = 0; i < 500 && !copy; ++i) {
                for (const auto& entry : fs::directory_iterator(dir_.file("real"))) {
                    // rfind with position 0 can match only at the start of the name, so this asks
                    // whether the name begins with "KvoCA.ini.~".
                    copy = copy || entry.path().filename().string().rfind("KvoCA.ini.~", 0) == 0;
                }
                if (!copy) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            ASSERT_TRUE(copy) << "the save made no copy";
            // Once the copy exists the saver gets a little more time to run on as far as the lock,
            // so the change below comes as late as possible from its point of view.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // A save that relied on content read before it had the lock would put the file back
            // without the Meanwhile key.
            writeFile(real, "[Config]\r\nLdapAddress=old\r\nMeanwhile=kept\r\n");
        }
        // Joining inside the block would never return: the save waits for the lock that the block
        // holds.
        saver.join();
        EXPECT_TRUE(saved.load());
        const std::string text = readFile(real);
        EXPECT_EQ("kept", iniValue(text, "Meanwhile"));
        EXPECT_EQ("new", iniValue(text, "LdapAddress"));
        // Putting the new file at the configured name itself would have replaced the link by an
        // ordinary file and left the file in real unchanged.
        EXPECT_TRUE(fs::is_symlink(dir_.file("links/KvoCA.ini")));
    }
}

TEST_F(CaConfigTest, CreateFoldersMakesTheCaFolders)
{
    TKvoCaConfig config;
    // The folder data does not exist yet, so createFolders has to make the parents as well, down
    // to Temp/mailIn/mailBox.
    config.setDataFolder(dir_.file("data").c_str());
    // Set before the call, since the expected list includes crlArch, the folder that goes with the
    // CRL archive.
    config.flags = kCaFlagKeepCrlArchive;
    ASSERT_TRUE(config.createFolders(true));
    for (const char* folder :
         {"Logs", "Temp/mailIn/mailBox", "Temp/mailOut/mailBox", "bad", "CAKeys", "DataBase", "crlArch"}) {
        EXPECT_TRUE(fs::is_directory(dir_.path() / "data" / folder)) << folder;
    }
}

TEST(CaFacilities, TextsOfTheServerAndTheTransport)
{
    // The texts have to be registered before the lookups below. The last two codes of the table
    // have no text of their own and get the common "unknown code" text, one in each facility.
    registerFacilityTexts();
    const struct
    {
        std::uint32_t code;
        const char* text;
    } rows[] = {
        {0xC0C00194u, "Ресурс не найден"},
        {0xC0C001F4u, "Внутренняя ошибка сервера"},
        {0xC0C001FEu, "Отсутствуют расширения"},
        {0xC0C00001u, "Ошибка приема эл.почты"},
        {0xC0900019u, "Запрос на сертификат отклонен"},
        {0x80900006u, "Отсутствует сертификат издателя"},
        {0xC0C0012Eu, "Неизвестный код"},
        {0xC0900099u, "Неизвестный код"},
    };
    // The codes are kept unsigned because their top bit is set, and are cast only for the call,
    // which takes an int.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_STREQ(row.text, BRTL_GetTextMessage(static_cast<int>(row.code)));
    }
    // The CA's critical codes carry bit 0x08000000 and so a facility of their own: their texts are
    // the CA text function's, not the registry's.
    EXPECT_STREQ("В процессе работы ЦСК возникла критическая ошибка, приведшая к остановке работы",
                 caErrorText(static_cast<int>(0xC890001Eu)));
    // The upper half of the code selects the facility: 0xC090 gives CA and 0xC0C0 gives TSP. The
    // critical code above has 0xC890, which is 0xC090 with 0x0800 added, and so falls outside
    // both.
    EXPECT_STREQ("CA", BRTL_GetFacilityText(static_cast<int>(0xC0900001u)));
    EXPECT_STREQ("TSP", BRTL_GetFacilityText(static_cast<int>(0xC0C00194u)));
    EXPECT_STREQ("Сервер", BRTL_GetFacilityCaption(static_cast<int>(0xC0900001u)));
    EXPECT_STREQ("Транспорт", BRTL_GetFacilityCaption(static_cast<int>(0xC0C00194u)));
    // The second argument decides whether the registered text follows the hexadecimal code in
    // brackets. The markup around it is the same in both cases.
    EXPECT_EQ(std::string("<font color=maroon>C0C00194(Ресурс не найден)</font>"),
              errorCodeHtml(0xC0C00194u, true).c_str());
    EXPECT_EQ(std::string("<font color=maroon>C0C00194</font>"), errorCodeHtml(0xC0C00194u, false).c_str());
}

TEST(CaStaticRecords, ServerStatusCarriesItsSizesAndStartTime)
{
    // Taken before the object is built and compared with a second reading afterwards, so the start
    // time is pinned between the two without a fixed tolerance.
    const std::time_t before = std::time(nullptr);
    const TKvoCaServerStatus status;
    EXPECT_EQ(92u, status.status()[0]);
    EXPECT_EQ(44u, status.second()[0]);
    EXPECT_GE(status.startTime(), static_cast<std::int64_t>(before));
    EXPECT_LE(status.startTime(), static_cast<std::int64_t>(std::time(nullptr)));
    // Two calls must give the same address: the accessor returns one shared record and not a new
    // one each time.
    EXPECT_EQ(&kvoCaServerStatus(), &kvoCaServerStatus());
    EXPECT_STREQ("RCAData", kvoCaConfig().name());
}

} // namespace

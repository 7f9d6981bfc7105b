// Library start-up, the abort and exit hooks and the fatal path, the single-instance check,
// version records, process helpers and the debug-mask descriptions.
#include "process_impl.h"

#include <baselib/TCPerfCounter.h>
#include <baselib/TCStringList.h>
#include <baselib/TModuleVersionInfo.h>
#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/path_texts.h>
#include <baselib/process_helpers.h>
#include <baselib/process_hooks.h>
#include <platform/version_info.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kvo::process {
const char* kbLayoutName(int layout, bool capsLock, bool shortName);
}

namespace {

// The build puts every library in lib/ beside the programs' bin/.
std::string libraryPath()
{
    return std::string(getMainPathName(nullptr).c_str()) + "/../lib/libbaselib.so";
}

} // namespace

// Nothing in this test calls an initialisation function: the loader ran the library's start-up.
TEST(Startup, RegistersMessagesAndFacilitiesAtLoad)
{
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xC0400000u)), "CL");
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xC1000000u)), "OS");
    EXPECT_EQ(isMessageCodeRegistered(-201), 1);
    EXPECT_EQ(isMessageCodeRegistered(-253), 1);
    EXPECT_TRUE(isRTLError(-201));
    EXPECT_FALSE(isRTLError(-200));
    EXPECT_FALSE(isRTLError(-254));
    EXPECT_STRNE(rtlTextError(-204), "");
    EXPECT_STREQ(rtlTextError(-200), "");
    // No "dbgDescriptors.ini" lies beside the test program: the list is empty.
    EXPECT_EQ(getDbgMaskDesctiptors()->count(), 0);
}

TEST(Startup, DebugMaskDescriptions)
{
    loadDbgDescriptors(KVO_TEST_DATA "/dbg_descriptors_one_bit.ini");
    TCStringList* list = getDbgMaskDesctiptors();
    ASSERT_EQ(list->count(), 1);
    EXPECT_STREQ(list->at(0)->c_str(), "Certificate checks");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list->at(0)->objectPtr()), 0x100u);
    loadDbgDescriptors(KVO_TEST_DATA "/no_such_file.ini");
    EXPECT_EQ(list->count(), 0);
}

namespace {

int32_t clearShow(int32_t user, AbortRecord* record)
{
    std::fprintf(stderr, "hook %d aborting=%d\n", user, aborting());
    record->show = 0;
    return 0;
}

void exitHook(int32_t user)
{
    std::fprintf(stderr, "exit hook %d\n", user);
}

// An exit hook that would change the exit code if the fatal path let it run.
void exitHookChangingCode(int32_t)
{
    std::_Exit(9);
}

} // namespace

TEST(FatalPathDeathTest, EndsWithExitCodeThree)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(bxlAbort(), testing::ExitedWithCode(3), "baselib_tests: ");
    // A hook that clears the show flag suppresses the message; the exit hook does not run.
    EXPECT_EXIT(
        {
            setOnAbort(clearShow, 42);
            setOnExit(exitHookChangingCode, 0);
            bxlAbort();
        },
        testing::ExitedWithCode(3), "^hook 42 aborting=1\n$");
}

TEST(FatalPathDeathTest, ExitHookRunsAtNormalExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setOnExit(exitHook, 5);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "exit hook 5");
}

TEST(Hooks, WordsAndDefaults)
{
    AbortRecord record{};
    EXPECT_EQ(doOnAnbort(&record), 0);
    setAbortring(1);
    EXPECT_EQ(aborting(), 1);
    setAbortring(0);
    EXPECT_EQ(getMainInstance(), nullptr);
    int marker = 0;
    setMainInstance(&marker);
    EXPECT_EQ(getMainInstance(), &marker);
    setMainInstance(nullptr);
}

TEST(SingleInstanceDeathTest, SecondProcessIsToldAndSendsTheMessage)
{
    const std::string name =
        "kvo-test-app-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    EXPECT_FALSE(checkIsAppAlreadyRunning(name.c_str(), 1, 2));
    const unsigned msg = getAppWMCommand();
    EXPECT_GE(msg, 0xC000u);
    EXPECT_EQ(msg, kvo::process::registerMessage(name.c_str()));

    // A second process (a forked child, while this one holds the name) is told the program runs.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(std::_Exit(checkIsAppAlreadyRunning(name.c_str(), 1, 2) ? 0 : 1), testing::ExitedWithCode(0),
                "");

    unsigned got = 0;
    std::uint64_t wp = 0;
    std::int64_t lp = 0;
    ASSERT_TRUE(kvo::process::receiveAppMessage(&got, &wp, &lp));
    EXPECT_EQ(got, msg);
    EXPECT_EQ(wp, 1u);
    EXPECT_EQ(lp, 2);
    EXPECT_FALSE(kvo::process::receiveAppMessage(&got, &wp, &lp));
}

TEST(VersionInfo, ReadsTheLibrarysOwnRecord)
{
    const std::string library = libraryPath();
    const TModuleVersionInfo v(library.c_str());
    const VS_FIXEDFILEINFO* fixed = v.GetFixedInfo();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const char* text = nullptr;
    ASSERT_TRUE(v.GetInternalName(text));
    EXPECT_STREQ(text, "baselib");
    ASSERT_TRUE(v.GetFileVersion(text, v.GetTranslation()));
    EXPECT_FALSE(v.GetSpecialBuild(text));
    EXPECT_FALSE(v.GetFileDescription(text, 0x04090000u)); // another translation

    TCModuleVersionInfo numbers;
    ASSERT_TRUE(getFileVerInfo(library.c_str(), &numbers));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%u.%u.%u.%u", numbers.major, numbers.minor, numbers.release,
                  numbers.build);
    v.GetFileVersion(text);
    EXPECT_STREQ(text, expected);

    // Files without a record: a text file, a missing file, the test program itself.
    EXPECT_EQ(TModuleVersionInfo(KVO_TEST_DATA "/dbg_descriptors_one_bit.ini").GetFixedInfo(), nullptr);
    EXPECT_FALSE(getFileVerInfo("/no/such/file.so", &numbers));
    char lang[64];
    TModuleVersionInfo::GetLanguageName(0x0409, lang, sizeof lang);
    EXPECT_STREQ(lang, "English (United States)");
}

// Exports are found in modules already loaded, by the module's file name with or without the
// version after ".so", whatever the caller's library search path holds.
TEST(VersionInfo, ExportsOfLoadedModulesByFileName)
{
    const struct
    {
        const char* file;
        const char* symbol;
        bool found;
    } cases[] = {
        {"libc.so.6", "getpid", true},
        {"libc.so", "getpid", true}, // the unversioned name on disk is a linker script, not the module
        {"libc.so.6", "no_such_export_anywhere", false},
        {"ibc.so.6", "getpid", false}, // only a whole last name part matches
        {"libnosuch.so", "getpid", false},
        {"", "getpid", false},
        {nullptr, "getpid", false},
        {"libc.so.6", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "(null)");
        EXPECT_EQ(kvo::platform::loadedModuleExport(c.file, c.symbol) != nullptr, c.found);
    }
}

// Damaged files must be refused, not read past their end.
TEST(VersionInfo, DamagedFilesAreRefused)
{
    testsupport::TempDir dir;
    std::FILE* in = std::fopen(libraryPath().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) {
        bytes.append(buf, n);
    }
    std::fclose(in);
    for (const std::size_t cut : {std::size_t{16}, std::size_t{64}, bytes.size() / 2, bytes.size() - 100}) {
        SCOPED_TRACE(cut);
        const std::string path = dir.file("cut.so");
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, cut, out);
        std::fclose(out);
        EXPECT_EQ(TModuleVersionInfo(path.c_str()).GetFixedInfo(), nullptr);
    }
}

TEST(ProcessHelpers, MemoryComparators)
{
    unsigned char a[12] = {0};
    unsigned char b[12] = {0};
    b[11] = 1;
    EXPECT_EQ(voidMemCmp(a, b, 12), -1); // decided in the 32-bit tail
    EXPECT_EQ(voidMemCmp(b, a, 12), 1);
    EXPECT_EQ(voidMemCmp(a, a, 12), 0);
    // Little-endian words: the later byte of a word weighs more than the earlier one.
    const unsigned char c[2] = {0x01, 0x00};
    const unsigned char d[2] = {0x00, 0x01};
    EXPECT_EQ(shortMemCmp(c, d, 2), -1);
    EXPECT_GT(charMemCmp(c, d, 2), 0);
    const unsigned char odd1[3] = {1, 1, 5};
    const unsigned char odd2[3] = {1, 1, 7};
    EXPECT_LT(intMemCmp(odd1, odd2, 3), 0); // the odd last byte goes through memcmp and keeps its sign value
    const std::uint64_t big = 0x8000000000000000ull;
    const std::uint64_t small = 1;
    EXPECT_EQ(int64Cmp(&big, &small), 1); // unsigned
    const std::uint32_t ibig = 0x80000000u;
    const std::uint32_t ismall = 1;
    EXPECT_EQ(intCmp(&ibig, &ismall), 1);
    EXPECT_EQ(stringCmp("b", "a"), 1);
    EXPECT_EQ(stringICmp("ABC", "abc"), 0);
}

TEST(ProcessHelpers, ChecksumsAndTexts)
{
    unsigned char data[130];
    for (int i = 0; i < 130; ++i) {
        data[i] = static_cast<unsigned char>(i);
    }
    std::uint32_t words = 0;
    for (int i = 0; i < 32; ++i) {
        std::uint32_t w = 0;
        std::memcpy(&w, data + 4 * i, 4);
        words += w;
    }
    EXPECT_EQ(static_cast<std::uint32_t>(longCheckSum(data, 130)), words + 128 + 129);
    EXPECT_EQ(longCheckSum(data, 10), 45);
    EXPECT_EQ(checkSum(data, 130), static_cast<short>(129 * 130 / 2));

    const unsigned char three[3] = {0x0A, 0xFF, 0x10};
    char buf[16];
    bin2hex(three, 3, buf, 10);
    EXPECT_STREQ(buf, "0A FF 10 ");
    bin2hex(three, 3, buf, 9);
    EXPECT_STREQ(buf, "");

    char special[] = "a\x03\x03"
                     "b\x03"
                     "c\nd";
    removeSpecial(special);
    EXPECT_STREQ(special, "a\x03"
                          "bc d");
    EXPECT_TRUE(r_isSpace('\t'));
    EXPECT_FALSE(r_isSpace('\r'));

    char ip[16];
    const unsigned char bytes[4] = {192, 168, 1, 20};
    unsigned value = 0;
    std::memcpy(&value, bytes, 4);
    ipToText(value, ip);
    EXPECT_STREQ(ip, "192.168.1.20");
    EXPECT_EQ(textToIp(ip), value);

    std::uint64_t v = 0;
    EXPECT_TRUE(hex2ui64("1F", &v));
    EXPECT_EQ(v, 31u);
    EXPECT_FALSE(hex2ui64("12345678901234567", &v));
    EXPECT_FALSE(hex2ui64("1G", &v));
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(hex2ui64_nc("ffffffffffffffffff"), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(hex2ui64_nc("12x3"), 0x12u);
}

TEST(ProcessHelpers, KeyboardLayoutNames)
{
    struct Row
    {
        int layout;
        bool caps;
        const char* name;
        const char* shortName;
    } rows[] = {
        {409, false, "english", "en"},   {409, true, "ENGLISH", "EN"},     {419, false, "русская", "ru"},
        {422, true, "УКРАЇНСЬКА", "UK"}, {1033, true, "Unknown !", "DEF"}, {0, false, "Unknown !", "def"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.layout);
        EXPECT_STREQ(kvo::process::kbLayoutName(r.layout, r.caps, false), r.name);
        EXPECT_STREQ(kvo::process::kbLayoutName(r.layout, r.caps, true), r.shortName);
    }
    EXPECT_STREQ(getKBLayoutNameSN(), "def");
}

TEST(ProcessHelpers, KeyboardLayoutFromTheProgramsProvider)
{
    const TKBLayoutProvider ukrainianCaps = [](bool* caps) {
        *caps = true;
        return 422;
    };
    const TKBLayoutProvider previous = setKBLayoutProvider(ukrainianCaps);
    EXPECT_STREQ(getKBLayoutNameSN(), "UK");
    EXPECT_STREQ(getKBLayoutName(), "УКРАЇНСЬКА");
    EXPECT_EQ(ukrainianCaps, setKBLayoutProvider(previous));
    EXPECT_STREQ(getKBLayoutNameSN(), "def");
}

TEST(ProcessHelpers, PerfCounter)
{
    TCPerfCounter idle;
    EXPECT_EQ(idle.getDelta(), 0);
    TCPerfCounter counter(true);
    EXPECT_GE(counter.getDelta(), 0);
    EXPECT_EQ(TCPerfCounter::getFreq(), 1000000000);
    const std::string text = counter.strMSec().c_str();
    EXPECT_NE(text.find(" мсек."), std::string::npos);
}

// Exceptions with causes, string formatting and its limit, code page and UTF-8 conversions, time
// texts, the debug trace's line format and where its lines go.
#include "pfx_test_util.h"
#include "trace_impl.h"

#include <baselib/journal.h>
#include <pfxlib/tev_text.h>
#include <pfxlib/tev_trace.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tev::CTvException;

TEST(Exceptions, CodesAndFullTextsFollowTheCause)
{
    // Cause chain: outer (no code) <- middle (code 7, empty message) <- inner (code 9).
    auto* middle = new CTvException(new CTvException(nullptr, "inner", 9), "", 7);
    const tev::TvExceptionHolder outer(new tev::asn1::CASN1Exception(middle, "outer", 0));
    EXPECT_EQ(outer->code(), 7u) << "the first non-zero code down the chain";
    EXPECT_EQ(outer->message(), "outer");
    // An empty message adds no separator: "outer Причина: inner", not "... Причина:  Причина: inner".
    EXPECT_EQ(outer->fullText(), "outer Причина: inner");

    const tev::TvExceptionHolder codeless(new CTvException(new CTvException(nullptr, "x"), "y"));
    EXPECT_EQ(codeless->code(), 0u);
    EXPECT_EQ(codeless->fullText(), "y Причина: x");
}

TEST(Formatting, GrowsToTheLimitThenRefuses)
{
    const std::string short20k(20000, 'a');
    EXPECT_EQ(tev::string_sprintf("%s", short20k.c_str()), short20k);
    const std::string long40k(40000, 'b');
    try {
        tev::string_sprintf("%s", long40k.c_str());
        ADD_FAILURE() << "a 40,000-character text must exceed the limit";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "string_vsprintf: buffer size exceeded 32K limit.");
    }
    EXPECT_EQ(tev::string_sprintf("%d-%s-%04X", -5, "x", 0xAB), "-5-x-00AB");

    // Appending keeps what the string held.
    std::string s = "head:";
    auto append = [&s](const char* f, ...) {
        va_list args;
        va_start(args, f);
        tev::string_vsprintf(s, f, args);
        va_end(args);
    };
    append("%u", 42u);
    EXPECT_EQ(s, "head:42");
}

TEST(TextConversions, CodePage1251RoundTripsEveryByte)
{
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::u16string wide = tev::tevAnsiToWide(all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(wide[0xC0 - 1], u'\u0410') << "0xC0 is Cyrillic A";
    EXPECT_EQ(wide[0xB9 - 1], u'\u2116') << "0xB9 is the numero sign";
    EXPECT_EQ(tev::tevWideToAnsi(wide), all);
    EXPECT_EQ(tev::tevUtf8ToAnsi(tev::tevAnsiToUtf8(all)), all);
    EXPECT_EQ(tev::tevWideToAnsi(u"\u4E2D"), "?") << "a character code page 1251 lacks";
    EXPECT_EQ(tev::tevToWide(tev::kTevCodePageAnsi, static_cast<const char*>(nullptr)), u"");
}

TEST(TextConversions, Utf8)
{
    struct Row
    {
        const char* name;
        std::string utf8;
        std::u16string wide;
    };
    const Row rows[] = {
        {"ascii", "Kyiv", u"Kyiv"},
        {"cyrillic", "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2", u"\u041A\u0438\u0457\u0432"},
        {"outside the basic plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"cut sequence", "a\xD0", u"a\uFFFD"},
        {"overlong form", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"stray continuation", "\x80z", u"\uFFFDz"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(tev::tevUtf8ToWide(r.utf8), r.wide);
    }
    EXPECT_EQ(tev::tevWideToUtf8(u"\U0001F600\u0457"), "\xF0\x9F\x98\x80\xD1\x97");
    EXPECT_EQ(tev::tevWideToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD") << "a lone surrogate";
}

TEST(TextConversions, TimeText)
{
    EXPECT_EQ(tev::tevTimeText(-1), "<Недопустимое значение времени>");
    EXPECT_EQ(tev::tevTimeText(INT64_MAX), "<Недопустимое значение времени>");
    EXPECT_FALSE(tev::tevTimeText(0).empty());
    EXPECT_NE(tev::tevTimeText(0), "<Недопустимое значение времени>");
}

std::vector<std::string> g_lines;

void collect(const char* line)
{
    g_lines.emplace_back(line);
}

TEST(Trace, LinesCarryNameAndThreadAndAreCut)
{
    g_lines.clear();
    tev::tevSetTraceSink(collect);
    tev::tevTrace("pfxkit_open( %p, %u )", static_cast<void*>(nullptr), 5u);
    tev::tevTraceEnable();
    tev::tevTrace("%s", std::string(20000, 'x').c_str());
    tev::tevSetTraceSink(nullptr);

    ASSERT_EQ(g_lines.size(), 3u);
    // The library names its trace "pfxkit" when it loads.
    EXPECT_EQ(g_lines[0].rfind("pfxkit:", 0), 0u) << g_lines[0];
    EXPECT_NE(g_lines[0].find(": pfxkit_open( "), std::string::npos);
    EXPECT_EQ(g_lines[0].back(), '\n');
    EXPECT_NE(g_lines[1].find("Setting new debug state: enabled (current state: enabled)"),
              std::string::npos);
    EXPECT_NE(g_lines[1].back(), '\n') << "the state line has no line feed";
    // The longest line fills the 16,384-byte buffer: 16,381 bytes of prefix and text, "\n" and NUL.
    EXPECT_EQ(g_lines[2].size(), 16382u);
    EXPECT_EQ(g_lines[2].back(), '\n');
}

std::vector<std::string> g_shown;

std::int32_t show(const char* text)
{
    g_shown.emplace_back(text);
    return 0;
}

// Linux has no debugger for the trace to reach: its lines went nowhere. They go to the journal's
// debug output of the service library the process has loaded, under the library's mask bit, each
// once and without its own line end; with the bit off nothing is written.
TEST(Trace, LinesReachTheJournalsDebugOutput)
{
    const int mask = csGetDbgOutMask();
    const int level = csGetDebugDisplayLevel();
    const TDisplayFunc display = csSetDisplayFunc(show);
    csSetDebugDisplayLevel(0);
    g_shown.clear();
    csSetDbgOutMask(0x4000);
    tev::tevTrace("routed %d", 7);
    csSetDbgOutMask(static_cast<int>(~0x4000u));
    tev::tevTrace("not routed");
    csSetDbgOutMask(mask);
    csSetDebugDisplayLevel(level);
    csSetDisplayFunc(display);

    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].rfind("pfxkit:", 0), 0u) << g_shown[0];
    EXPECT_NE(g_shown[0].find(": routed 7"), std::string::npos) << g_shown[0];
    EXPECT_NE(g_shown[0].back(), ' ') << "the line's own end is left off";
}

TEST(Trace, EnvironmentSwitchWritesTheStateLineOnlyForANonZeroNumber)
{
    struct Row
    {
        const char* value;
        bool written;
    };
    const std::string digits31(31, '1');
    const std::string digits32(32, '1');
    const Row rows[] = {{"1", true},
                        {"-1", true},
                        {"7 extra", true},
                        {"0", false},
                        {"0x1", true},
                        {"0x0", false},
                        {"010", true},
                        {"abc", false},
                        {"", false},
                        {nullptr, false},
                        {digits31.c_str(), true},
                        {digits32.c_str(), false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value != nullptr ? r.value : "(unset)");
        g_lines.clear();
        tev::tevSetTraceSink(collect);
        EXPECT_EQ(tev::tevTraceStartFromEnvironment(r.value), r.written);
        tev::tevSetTraceSink(nullptr);
        EXPECT_EQ(g_lines.size(), r.written ? 1u : 0u);
    }
}

} // namespace

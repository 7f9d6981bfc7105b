// Composed texts: a printf text joined with a code's message, sent to the hook, journal, log,
// debug display or standard output.
#include <baselib/journal.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a printf text and a code's message are joined, and that the result reaches the right
// outlet. Each outlet is replaced by a function that appends what it receives to a global list,
// and the tests then compare those lists with exact texts. The hooks and lists outlive a single
// test, so the fixture resets both before and after each one. Joining differs by outlet: journal
// lines use ". " and message boxes a line break.
struct Entry
{
    int code;
    std::string text;
};

std::vector<Entry> g_journal;
std::vector<Entry> g_log;
std::vector<Entry> g_boxes;
std::vector<std::string> g_display;

// The hooks are plain function pointers without a context argument, so the captured calls have to
// go into globals.
int32_t journalOut(int32_t code, const char* text)
{
    g_journal.push_back({code, text});
    return 0;
}

void logOut(int32_t code, const char* text)
{
    g_log.push_back({code, text});
}

int32_t boxOut(const char* text, int32_t isError, int32_t)
{
    // The code field holds the error flag here, not a message code.
    g_boxes.push_back({isError, text});
    return 1;
}

int32_t displayOut(const char* text)
{
    g_display.emplace_back(text);
    return 0;
}

// Stands for a registered range that has no text for its codes, which differs from a code whose
// text is empty.
const char* nullText(int)
{
    return nullptr;
}

// The full status 0xC04000CC, which is negative as a signed int.
const int kOpen = static_cast<int>(bxl::clStatus(bxl::kFileOpen));

class ComposedTexts : public testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        csSetHLogOutFunc(nullptr);
        csSetLogOutFunc(nullptr);
        csSetDisplayFunc(nullptr);
        csSetDebugDisplayLevel(3);
        bxlSetShowMessageFunc(nullptr, nullptr);
        g_journal.clear();
        g_log.clear();
        g_boxes.clear();
        g_display.clear();
    }
};

} // namespace

TEST_F(ComposedTexts, JournalLines)
{
    csSetHLogOutFunc(journalOut);
    // Code 0 means success: it is returned and no line is written.
    EXPECT_EQ(BRTL_hlog(0, "nothing %d", 1), 0);
    EXPECT_TRUE(g_journal.empty());

    // A '%' in the data must arrive as it is.
    EXPECT_EQ(BRTL_hlog(kOpen, "file %s", "a%s.txt"), kOpen);
    csHLogLibFmtText(bxl::kFileNotFound, "file %s", "b%d.txt");
    BX_HLogLibFmtText(-229, "empty message");
    ASSERT_EQ(g_journal.size(), 3u);
    EXPECT_EQ(g_journal[0].code, kOpen);
    EXPECT_EQ(g_journal[0].text, "file a%s.txt. Ошибка открытия файла");
    EXPECT_EQ(g_journal[1].code, bxl::kFileNotFound);
    EXPECT_EQ(g_journal[1].text, "file b%d.txt. Файл не найден!");
    // The message of -229 is an empty string, so only the separator and the closing mark follow
    // the text.
    EXPECT_EQ(g_journal[2].text, "empty message. !");

    // A range whose text function gives nothing leaves the formatted text alone.
    registerBxlMessages(-9301, -9300, nullptr, nullText);
    csHLogLibFmtText(-9300, "alone");
    unregisterBxlMessages(-9301, -9300);
    ASSERT_EQ(g_journal.size(), 4u);
    // Without a message the full stop stays, but the space, the message and the closing mark are
    // left out.
    EXPECT_EQ(g_journal[3].text, "alone.");
}

TEST_F(ComposedTexts, MessageBoxes)
{
    bxlSetShowMessageFunc(boxOut, nullptr);
    csSetHLogOutFunc(journalOut);
    BRTL_ShowErrorMessage(123, kOpen, false, "open %s", "x");
    bxlShowErrorLibMessage(0, bxl::kAccessDenied, false, "write %d", 5);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, "open x\nОшибка открытия файла!");
    EXPECT_EQ(g_boxes[0].code, 1); // negative code: shown as an error
    EXPECT_EQ(g_boxes[1].text, "write 5\nДоступ запрещен!");

    registerBxlMessages(-9311, -9310, nullptr, nullText);
    bxlShowErrorLibMessage(0, -9310, false, "bare");
    unregisterBxlMessages(-9311, -9310);
    ASSERT_EQ(g_boxes.size(), 3u);
    // A box without a message shows the text alone, with no line break and no mark, unlike the
    // journal line.
    EXPECT_EQ(g_boxes[2].text, "bare");
}

TEST_F(ComposedTexts, BufferDumpsAndPrinting)
{
    csSetLogOutFunc(logOut);
    const unsigned char bytes[] = {0x00, 0xAB, 0x10};
    logBuff("key id", bytes, 3);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].code, 0);
    // A dump is the label, the byte count and the bytes as two capital hex digits each, joined by
    // colons.
    EXPECT_EQ(g_log[0].text, "key id:3:00AB10");

    csSetDisplayFunc(displayOut);
    // A display level of 10 still lets the dump through and 11 holds it back, so these two values
    // pin the limit.
    csSetDebugDisplayLevel(10);
    debugBuff("t", bytes, 2);
    ASSERT_EQ(g_display.size(), 1u);
    EXPECT_EQ(g_display[0], "t:2:00AB");
    csSetDebugDisplayLevel(11); // below the display level: not shown
    debugBuff("t", bytes, 2);
    EXPECT_EQ(g_display.size(), 1u);

#ifndef KVO_LITERALS_UTF8 // the texts are code page 1251 bytes only under g++
    testing::internal::CaptureStdout();
    // The printed line holds the text, a fixed word, the status in hex, a colon and the message;
    // the code comes back unchanged.
    EXPECT_EQ(e_printf(kOpen, "open %s", "f"), kOpen);
    const std::string out = testing::internal::GetCapturedStdout();
    // Standard output receives UTF-8.
    EXPECT_EQ(
        out,
        "open f. \xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 C04000CC:\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1"
        "\xD0\xBA\xD0\xB0 \xD0\xBE\xD1\x82\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD0\xB8\xD1\x8F \xD1\x84\xD0\xB0"
        "\xD0\xB9\xD0\xBB\xD0\xB0!\n");
#endif
}

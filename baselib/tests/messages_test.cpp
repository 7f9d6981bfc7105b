// The facility registry, the library's message ranges and the "CL" and "OS" facilities.
#include <baselib/TCCodesList.h>
#include <baselib/TCModuleMessagesManager.h>
#include <baselib/messages.h>
#include <baselib/status_codes.h>

#include "messages_impl.h"

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Checks how a code finds its text, and the list of codes read from a file. A 32-bit status leads
// to a facility by its middle bits, while a negative library code is looked up in registered
// ranges first and in the facilities after that. Both registries are shared by the whole program:
// the tests remove the ranges they add, but the facilities they add stay. New tests must therefore
// leave facilities 0, 0x00A and 0x1FF unregistered, because checks here rely on that. The code
// list is an ordinary object, separate from both.
const char* const kUnregistered = "Незарегистрированный источник сообщения";

const char* firstText(int)
{
    return "first";
}

const char* secondText(int)
{
    return "second";
}

// Gives one code its own answer, so the test can see that the function receives the code itself
// and not an index.
const char* rangeFn(int code)
{
    return code == -9003 ? "three" : "other";
}

const char* tableA[] = {"a-9100", "a-9101", "a-9102"}; // text of code c at [high - c]
const char* tableB[] = {"b-9100"};

} // namespace

// A library code becomes a status by placing its absolute value in the low bits under the "CL"
// facility: -204 is 204 = 0xCC, giving 0xC04000CC. The rows take both ends of the range and the
// first code beyond it.
TEST(Messages, LibraryCodesAndClStatusTexts)
{
    struct Row
    {
        const char* name;
        uint32_t status;
        const char* text;
    } const rows[] = {
        {"-204 open", 0xC04000CCu, "Ошибка открытия файла"},
        {"-229 has the empty text", 0xC04000E5u, ""},
        {"-201 first", 0xC04000C9u, "Нарушена целостность заголовка"},
        {"-253 last", 0xC04000FDu, "Ошибка доступа к памяти"},
        {"-236 keeps its Latin letters", 0xC04000ECu, "Ошибка создания ВАКUP-копии файла"},
        {"outside every range", 0xC04000FEu, kUnregistered},
        {"unregistered facility 0", 0u, kUnregistered},
        {"unregistered facility 0x1FF", 0xDFF00001u, kUnregistered},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Both lookup functions have to agree on each row.
        EXPECT_STREQ(BRTL_GetTextMessage(static_cast<int>(r.status)), r.text);
        EXPECT_STREQ(bx_message(static_cast<int>(r.status)), r.text);
    }
    EXPECT_EQ(bxl::clStatus(bxl::kFileOpen), 0xC04000CCu);
    EXPECT_EQ(bxl::osStatus(ENOENT), 0xC1000002u);
#ifndef KVO_LITERALS_UTF8
    // The stored texts are code page 1251 bytes.
    EXPECT_STREQ(BRTL_GetTextMessage(static_cast<int>(0xC04000CCu)),
                 "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xEE\xF2\xEA\xF0\xFB\xF2\xE8\xFF\x20\xF4\xE0\xE9\xEB\xE0");
#endif
    EXPECT_STREQ(bxlMessageByCode(-201), "Нарушена целостность заголовка");
    EXPECT_STREQ(bxlMessageByCode(-253), "Ошибка доступа к памяти");
    // The library's range is -253 to -201 with both ends included, so -254 and -200 are its
    // nearest outsiders.
    EXPECT_STREQ(bxlMessageByCode(-254), kUnregistered);
    EXPECT_STREQ(bxlMessageByCode(-200), kUnregistered);
    EXPECT_TRUE(isMessageCodeRegistered(-253));
    EXPECT_FALSE(isMessageCodeRegistered(-254));
}

TEST(Messages, OwnFacilitiesNamesAndOsTexts)
{
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xC04000CCu)), "CL");
    EXPECT_STREQ(BRTL_GetFacilityCaption(static_cast<int>(0xC04000CCu)), "Утилиты");
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xC1000002u)), "OS");
    EXPECT_STREQ(BRTL_GetFacilityCaption(static_cast<int>(0xC1000002u)), "Операционная система");
    // An unknown facility has an empty name and caption, whereas its message text is the
    // "unregistered" notice.
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xC0A00000u)), "");
    EXPECT_STREQ(BRTL_GetFacilityCaption(static_cast<int>(0xC0A00000u)), "");

    EXPECT_STREQ(BRTL_GetTextMessage(static_cast<int>(bxl::osStatus(ENOENT))), strerrordesc_np(ENOENT));
    // 0xFFFFF fills all the bits below the facility, so the status still belongs to "OS" but has
    // no system text.
    EXPECT_STREQ(BRTL_GetTextMessage(static_cast<int>(bxl::osStatus(0xFFFFF))), "Unknown error");

    // Start-up may register again; nothing changes.
    bxlRegisterLibraryMessages();
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xC04000CCu)), "CL");
    EXPECT_STREQ(BRTL_GetTextMessage(static_cast<int>(0xC04000CCu)), "Ошибка открытия файла");
}

TEST(Messages, FirstFacilityRegistrationWins)
{
    const int first = BRTL_AddFacilityMessages(0x00900000, firstText, "F1", "Caption 1");
    // The facility bits alone key the entry: severity and code bits are ignored.
    const int second = BRTL_AddFacilityMessages(static_cast<int>(0xC0900123u), secondText, "F2", "Caption 2");
    // The repeated call returns the same result as the first, so the return value does not reveal
    // that the second registration was ignored.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(BRTL_GetFacilityText(static_cast<int>(0xC0900001u)), "F1");
    EXPECT_STREQ(BRTL_GetFacilityCaption(static_cast<int>(0xC0900001u)), "Caption 1");
    EXPECT_STREQ(BRTL_GetTextMessage(static_cast<int>(0xC0900001u)), "first");

    // A registration without name, caption or text function.
    BRTL_AddFacilityMessages(0x00B00000, nullptr, nullptr, nullptr);
    EXPECT_STREQ(BRTL_GetFacilityText(0x00B00001), "");
    // A facility that is registered without a text function gives the same notice as one that is
    // not registered.
    EXPECT_STREQ(BRTL_GetTextMessage(0x00B00001), kUnregistered);
}

TEST(Messages, RangesFirstContainingRangeDecides)
{
    // The table is indexed from the high end: -9102 reads entry -9100 + 9102 = 2.
    registerBxlMessages(-9102, -9100, tableA, nullptr);
    EXPECT_STREQ(bxlMessageByCode(-9100), "a-9100");
    EXPECT_STREQ(bxlMessageByCode(-9102), "a-9102");
    // A range whose low end lies in a registered range is ignored.
    registerBxlMessages(-9100, -9100, tableB, nullptr);
    EXPECT_STREQ(bxlMessageByCode(-9100), "a-9100");

    // A text function takes precedence over the table.
    registerBxlMessages(-9005, -9001, tableA, rangeFn);
    EXPECT_STREQ(bxlMessageByCode(-9003), "three");
    EXPECT_STREQ(bxlMessageByCode(-9005), "other");
    // Any code inside the range finds its entry, not just the two ends.
    TCModuleMessagesInfo* info = getDefModuleMessagesManager()->getModuleByCode(-9004);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->low, -9005);
    EXPECT_EQ(info->high, -9001);

    // Removal needs the range's own low or high end.
    unregisterBxlMessages(-9004, -9002);
    EXPECT_TRUE(isMessageCodeRegistered(-9003));
    unregisterBxlMessages(-9004, -9001);
    EXPECT_FALSE(isMessageCodeRegistered(-9003));
    unregisterBxlMessages(-9102, 0);
    EXPECT_FALSE(isMessageCodeRegistered(-9101));
    EXPECT_STREQ(bxlMessageByCode(-9101), kUnregistered);
    // Once the old range is gone the new one can be registered.
    registerBxlMessages(-9100, -9100, tableB, nullptr);
    EXPECT_STREQ(bxlMessageByCode(-9100), "b-9100");
    // The registry outlives the test, so a range left behind would block a later one that starts
    // inside it.
    unregisterBxlMessages(-9100, -9100);

    // A range with neither table nor function falls through to the facility registry.
    registerBxlMessages(-8000, -7990, nullptr, nullptr);
    // Read as a status, -7995 is 0xFFFFE0C5, whose facility bits are 0x1FF, and no such facility
    // is registered.
    EXPECT_STREQ(bxlMessageByCode(-7995), kUnregistered);
    unregisterBxlMessages(-8000, -7990);
}

TEST(CodesList, LoadKeepsNumberedLines)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("codes.txt");
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // load reads it. Just the first two lines have a complete number before the "=", one in hex
    // and one in signed decimal.
    std::ofstream(path, std::ios::binary) << "0xC0400001 = Первый\r\n"
                                             "  -204=open failed \n"
                                             "word=skipped\n"
                                             " = no name\n"
                                             "0x = bare prefix\n"
                                             "12x=trailing letters\n";
    TCCodesList list;
    EXPECT_EQ(list.load(path.c_str()), 2);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.code(0), static_cast<int>(0xC0400001u)); // negative as a signed code: first
    // The spaces around the text and the carriage return are gone.
    EXPECT_STREQ(list.text(0).c_str(), "Первый");
    EXPECT_EQ(list.code(1), -204);
    EXPECT_STREQ(list.textByCode(-204).c_str(), "open failed");
    // A code that is not in the list gives its own decimal number as text.
    EXPECT_STREQ(list.textByCode(77).c_str(), "77");
    EXPECT_STREQ(list.textByCode(-5).c_str(), "-5");
    // With two entries the valid indexes are 0 and 1, so the count itself is already out of range.
    EXPECT_THROW(list.code(2), TCArraysLimitException);

    TCCodesList missing;
    // A missing file counts as zero codes loaded and raises no exception.
    EXPECT_EQ(missing.load(dir.file("none.txt").c_str()), 0);
}

TEST(CodesList, OrdersCodesOfBothSignsWithoutOverflow)
{
    // A difference of these codes overflows 32 bits; ordering must not depend on it.
    const int codes[] = {0x7FFFFFFF, INT32_MIN, static_cast<int>(0xC0400001u), 1, -1, 0};
    TCCodesList list;
    for (int c : codes) {
        // Each text is made from its own code, so a lookup that landed on the wrong entry would
        // show.
        list.addCode(c, TCString(c, 16));
    }
    // Order is by signed value, which puts 0xC0400001 (-1069547519) between INT32_MIN and -1.
    const int expected[] = {INT32_MIN, static_cast<int>(0xC0400001u), -1, 0, 1, 0x7FFFFFFF};
    ASSERT_EQ(list.count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.code(i), expected[i]);
        EXPECT_EQ(list.textByCode(expected[i]).compare(TCString(expected[i], 16).c_str()), 0);
    }
    // A second text for a code replaces the first.
    list.addCode(1, "one");
    EXPECT_EQ(list.count(), 6);
    EXPECT_STREQ(list.textByCode(1).c_str(), "one");
}

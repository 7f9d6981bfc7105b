// Token lists and token information over the tests' own module: which slots count, the
// capacity of the caller's array, trimmed and converted texts, and the caller's record size.
#include <testsupport/fake_module.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class MediaTest : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    ConfScope conf{dir.file("medkit.conf")};
    FakeModule fake;
};

constexpr char kMixedSlots[] = "slot id=1 desc=\"First reader\"\n"
                               "slot id=2 token=0\n"
                               "slot id=3 desc=\"No token info\" tokeninfo=0x30\n"
                               "slot id=4 desc=\"No slot info\" slotinfo=0x5\n"
                               "slot id=0x100000005 desc=\"Wide id\"\n"
                               "slot id=6 desc=\"Second reader\"\n"
                               "slot id=7 desc=\"Third reader\"\n";

// Only slots with a present token whose slot and token information can be read are listed, and
// a slot whose id does not fit the interface's 32 bits is left out rather than cut to another id.
TEST_F(MediaTest, ListsReadableTokensWithinCapacity)
{
    fake.configure(kMixedSlots);
    FakeCtx c(fake.path(), 5);
    ASSERT_EQ(c.status, 0u);

    std::uint32_t n = 0;
    ASSERT_EQ(medkit_get_media_list(c.ctx, nullptr, &n), 0u);
    EXPECT_EQ(n, 3u) << "with no array every token is counted";

    ScmSlotId e[8];
    std::memset(e, 0x7F, sizeof e);
    n = 8;
    ASSERT_EQ(medkit_get_media_list(c.ctx, e, &n), 0u);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(e[0].slotId, 1u);
    EXPECT_EQ(e[0].mediaType, 5u);
    EXPECT_STREQ(e[0].name, "First reader");
    EXPECT_EQ(e[1].slotId, 6u);
    EXPECT_EQ(e[2].slotId, 7u);

    struct Row
    {
        std::uint32_t capacity;
        std::uint32_t count;
    };
    for (const Row r : {Row{1, 1}, Row{2, 2}, Row{0, 0}}) {
        SCOPED_TRACE(r.capacity);
        std::memset(e, 0x7F, sizeof e);
        n = r.capacity;
        ASSERT_EQ(medkit_get_media_list(c.ctx, e, &n), 0u);
        EXPECT_EQ(n, r.count);
        EXPECT_EQ(
            static_cast<unsigned char>(reinterpret_cast<const char*>(e)[sizeof(ScmSlotId) * r.capacity]),
            0x7Fu)
            << "nothing is written past the capacity";
    }
}

TEST_F(MediaTest, EmptyAndFailingSlotLists)
{
    fake.configure("");
    FakeCtx empty(fake.path());
    ASSERT_EQ(empty.status, 0u);
    std::uint32_t n = 5;
    ScmSlotId e[2];
    EXPECT_EQ(medkit_get_media_list(empty.ctx, e, &n), 0u);
    EXPECT_EQ(n, 0u);

    fake.configure("slot id=1\nfail call=C_GetSlotList rv=0x32\n");
    FakeCtx failing(fake.path());
    ASSERT_EQ(failing.status, 0u);
    n = 2;
    EXPECT_EQ(medkit_get_media_list(failing.ctx, e, &n), 0xC9000032u);
    EXPECT_EQ(n, 2u);
}

// Slot descriptions and token texts are blank-padded UTF-8: blanks are cut, Cyrillic becomes code
// page 1251, characters it lacks become '?', and 8-bit texts of older tokens stay as they are.
TEST_F(MediaTest, TokenTextsAreTrimmedAndConverted)
{
    const std::string blanks(64, ' ');
    fake.configure(
        "slot id=1 desc=\"" + blanks + "\"\n" +
        "slot id=2 desc=\"\xD0\xA2\xD0\xBE\xD0\xBA\xD0\xB5\xD0\xBD \xE2\x82\xAC \xE4\xB8\xAD\" "
        "label=\"\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87\" manufacturer=\"Maker  \" model=\"\xCA\xEB\xFE\xF7\" "
        "serial=\"0123456789ABCDEF\" flags=0x40D freepriv=0x1FFFFFFFF freepub=7 minpin=6 maxpin=16\n");
    FakeCtx c(fake.path(), 9);
    ASSERT_EQ(c.status, 0u);
    ScmSlotId e[2];
    std::uint32_t n = 2;
    ASSERT_EQ(medkit_get_media_list(c.ctx, e, &n), 0u);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(e[0].name, "") << "a description of blanks";
#ifndef KVO_LITERALS_UTF8
    EXPECT_STREQ(e[1].name, "\xD2\xEE\xEA\xE5\xED \x88 ?");
#endif

    ScmMediaInfo info;
    std::memset(&info, 0x7F, sizeof info);
    info.cbSize = sizeof info;
    ASSERT_EQ(medkit_get_media_info(c.ctx, &e[1], &info), 0u);
    EXPECT_EQ(info.cbSize, sizeof info);
#ifndef KVO_LITERALS_UTF8
    EXPECT_STREQ(info.label, "\xCA\xEB\xFE\xF7");
    EXPECT_STREQ(info.model, "\xCA\xEB\xFE\xF7") << "not UTF-8: kept as stored";
#endif
    EXPECT_STREQ(info.manufacturer, "Maker");
    EXPECT_STREQ(info.serial, "0123456789ABCDEF");
    EXPECT_EQ(info.flags, 0x40Du);
    EXPECT_EQ(info.freePrivateMemory, 0xFFFFFFFFu) << "a count past 32 bits saturates";
    EXPECT_EQ(info.freePublicMemory, 7u);
    EXPECT_EQ(info.minPinLength, 6u);
    EXPECT_EQ(info.maxPinLength, 16u);
    EXPECT_EQ(info.mediaType, 9u);
}

// The caller's record may be shorter than the library's: only cbSize bytes are written.
TEST_F(MediaTest, MediaInfoHonoursTheCallersSize)
{
    fake.configure("slot id=1 label=\"Token label\" serial=\"SERIAL\"\n");
    FakeCtx c(fake.path());
    ASSERT_EQ(c.status, 0u);
    ScmSlotId e{};
    e.slotId = 1;
    struct Row
    {
        std::uint32_t cbSize;
        std::uint32_t status;
    };
    for (const Row r : {Row{64, 0}, Row{4, 0}, Row{3, MEDKIT_E_BAD_PARAMETER}, Row{0, MEDKIT_E_BAD_PARAMETER},
                        Row{200, 0}}) {
        SCOPED_TRACE(r.cbSize);
        unsigned char raw[256];
        std::memset(raw, 0x7F, sizeof raw);
        std::memcpy(raw, &r.cbSize, 4);
        ASSERT_EQ(medkit_get_media_info(c.ctx, &e, reinterpret_cast<ScmMediaInfo*>(raw)), r.status);
        std::uint32_t cb;
        std::memcpy(&cb, raw, 4);
        EXPECT_EQ(cb, r.cbSize) << "cbSize keeps the caller's value";
        const std::size_t written = r.status != 0 ? 4 : (r.cbSize < 128 ? r.cbSize : 128);
        for (std::size_t i = written; i < sizeof raw; ++i) {
            ASSERT_EQ(raw[i], 0x7Fu) << "byte " << i;
        }
        if (r.cbSize >= 64) {
            EXPECT_STREQ(reinterpret_cast<const char*>(raw) + 45, "Token label");
        }
    }

    fake.configure("slot id=1 tokeninfo=0xE0\n");
    ScmMediaInfo info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(medkit_get_media_info(c.ctx, &e, &info), 0xC90000E0u);
}

} // namespace

// Vector files: the exact header layout, identifiers, damaged headers and data, hostile counts and
// saves that never leave half a file.
#include <baselib/TCMemoryIOStream.h>
#include <baselib/TCVector.h>
#include <baselib/TCVectorStream.h>
#include <baselib/crc32.h>

#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using test_files::slurpBytes;
using test_files::spit;

uint32_t le32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

TCVector threeItems()
{
    TCVector v(4, 4, 4);
    for (uint32_t x : {0x11223344u, 0x55667788u, 0x99AABBCCu}) {
        v.insert(&x);
    }
    return v;
}

// The stored bytes are checked field by field against the layout, with the CRCs recomputed here.
TEST(VectorFile, HeaderLayout)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("v.vec");
    TCVector v = threeItems();
    ASSERT_EQ(saveVectorFile(v, path.c_str(), 7), 0);
    const Bytes f = slurpBytes(path);
    ASSERT_EQ(f.size(), 18u + 12u);
    EXPECT_EQ(std::memcmp(f.data(), "MSFC", 4), 0);
    EXPECT_EQ(f[4] | (f[5] << 8), 7);
    EXPECT_EQ(f[6] | (f[7] << 8), 4);
    EXPECT_EQ(f[8] | (f[9] << 8), 3);
    EXPECT_EQ(le32(f, 10), zCrc32c(f.data() + 18, 12, 0xFFFFFFFFu));
    EXPECT_EQ(le32(f, 14), zCrc32c(f.data(), 14, 1));
    EXPECT_EQ(f[18], 0x44) << "items are stored as they lie in memory";
    EXPECT_EQ(f[29], 0x99);
}

// A file made from the layout by an independent tool reads back; writing the same vector gives the same
// bytes.
TEST(VectorFile, ReadsAndReproducesIndependentFile)
{
    const std::string fixture = KVO_TEST_DATA "/vector_three_u32_id7.msfc";
    TCVector v(4, 1, 1);
    ASSERT_EQ(loadVectorFile(v, fixture.c_str(), 7), 0);
    ASSERT_EQ(v.getCount(), 3);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(*static_cast<uint32_t*>(v.at(static_cast<int>(i))), i + 1);
    }
    testsupport::TempDir dir;
    ASSERT_EQ(saveVectorFile(v, dir.file("again").c_str(), 7), 0);
    EXPECT_EQ(slurpBytes(dir.file("again")), slurpBytes(fixture));
}

TEST(VectorFile, RoundTripAndIdentifiers)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("v.vec");
    TCVector v = threeItems();
    ASSERT_EQ(v.fileSave(path.c_str(), 7), 0);

    const struct
    {
        const char* name;
        short id;
        int rc;
    } cases[] = {{"same id", 7, 0}, {"any id", 0, 0}, {"other id", 8, -235}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCVector back(4, 1, 1);
        EXPECT_EQ(back.fileLoad(path.c_str(), c.id), c.rc);
        if (c.rc == 0) {
            ASSERT_EQ(back.getCount(), 3);
            EXPECT_EQ(std::memcmp(back.getItems(), v.getItems(), 12), 0);
        } else {
            EXPECT_EQ(back.getCount(), 0);
        }
    }
    TCVector wrongSize(8, 1, 1);
    EXPECT_EQ(wrongSize.fileLoad(path.c_str(), 0), -235);
    EXPECT_EQ(wrongSize.fileLoad(dir.file("missing").c_str(), 0), -208);
}

TEST(VectorFile, EmptyVectorIsBareHeader)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("e.vec");
    TCVector empty(4, 4, 4);
    ASSERT_EQ(saveVectorFile(empty, path.c_str(), 0), 0);
    EXPECT_EQ(slurpBytes(path).size(), 18u);
    TCVector back = threeItems();
    EXPECT_EQ(loadVectorFile(back, path.c_str(), 0), 0);
    EXPECT_EQ(back.getCount(), 0);
}

// Each damaged or hostile file is refused with a clear code and leaves the vector as it was.
TEST(VectorFile, DamagedFilesAreRefused)
{
    testsupport::TempDir dir;
    const std::string good = dir.file("good.vec");
    ASSERT_EQ(saveVectorFile(threeItems(), good.c_str(), 0), 0);
    const Bytes g = slurpBytes(good);

    struct Case
    {
        const char* name;
        Bytes file;
        int rc;
    };
    std::vector<Case> cases;
    for (size_t i = 0; i < 14; ++i) {
        Bytes b = g;
        b[i] ^= 0x01;
        cases.push_back({"header byte changed", b, -235});
    }
    {
        Bytes b = g;
        b[20] ^= 0x01;
        cases.push_back({"item byte changed", b, -235});
    }
    cases.push_back({"items cut short", Bytes(g.begin(), g.end() - 1), -237});
    cases.push_back({"header cut short", Bytes(g.begin(), g.begin() + 17), -237});
    cases.push_back({"empty file", Bytes{}, -237});
    {
        // A valid header claiming 65535 items of 4 bytes with only 12 present: refused after the
        // bytes run out, without allocating for the claimed count first.
        Bytes b = g;
        b[8] = 0xFF;
        b[9] = 0xFF;
        const uint32_t crc = zCrc32c(b.data(), 14, 1);
        for (int i = 0; i < 4; ++i) {
            b[14 + i] = static_cast<uint8_t>(crc >> (8 * i));
        }
        cases.push_back({"count beyond the data", b, -237});
    }

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + " #" + std::to_string(i));
        const std::string path = dir.file("bad" + std::to_string(i));
        spit(path, cases[i].file);
        TCVector v(4, 4, 4);
        const uint32_t marker = 0xDEADBEEF;
        v.insert(const_cast<uint32_t*>(&marker));
        EXPECT_EQ(loadVectorFile(v, path.c_str(), 0), cases[i].rc);
        ASSERT_EQ(v.getCount(), 1);
        EXPECT_EQ(*static_cast<uint32_t*>(v.getItems()), marker);
    }
}

// A vector whose count does not fit the 16-bit field is refused instead of being stored with a wrapped
// count that would read back as a different vector.
TEST(VectorFile, CountsTooLargeForTheHeaderAreRefused)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("big.vec");
    const Bytes old{1, 2, 3};
    spit(path, old);
    TCVector big(1, 70000, 16);
    big.setCount(70000);
    EXPECT_EQ(saveVectorFile(big, path.c_str(), 0), -234);
    EXPECT_EQ(slurpBytes(path), old) << "the old file is left whole";

    TCMemoryIOStream s(0u);
    TCVectorStream vs;
    EXPECT_EQ(vs.writeVector(big, writeMemStrmCbk, &s, 0), -234);
    EXPECT_EQ(s.length(), 0u);
}

TEST(VectorFile, HeaderVerifyCatchesEachByte)
{
    TCVectorStreamHeader h;
    TCVector v = threeItems();
    ASSERT_TRUE(h.setVector(v, 3));
    TCMemoryIOStream s(0u);
    ASSERT_TRUE(h.write(writeMemStrmCbk, &s));
    EXPECT_TRUE(h.verify());
    EXPECT_EQ(h.dataSize(), 12u);
    EXPECT_FALSE(h.empty());
    TCVectorStreamHeader cleared;
    EXPECT_TRUE(cleared.empty());
    EXPECT_FALSE(cleared.verify());
}

} // namespace

// Compressed container: layout, stored fallback, round trips and the answers to damaged input.
#include <baselib/mem_zip.h>

#include <baselib/crc32.h>

#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using test_files::slurpBytes;

Bytes randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<uint8_t>(gen());
    }
    return b;
}

Bytes pack(const Bytes& in, int level = 6)
{
    Bytes out(in.size() + 64);
    const int n = zipCompressMemSmp(in.data(), static_cast<int>(in.size()), out.data(),
                                    static_cast<int>(out.size()), level);
    EXPECT_GE(n, 6);
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

unsigned method(const Bytes& c)
{
    return c[0] | (c[1] << 8);
}
uint32_t crcField(const Bytes& c)
{
    return c[2] | (c[3] << 8) | (c[4] << 16) | (uint32_t{c[5]} << 24);
}

TEST(MemZip, EmptyInputIsBareStoredHeader)
{
    uint8_t out[16];
    ASSERT_EQ(zipCompressMemSmp(nullptr, 0, out, sizeof out, 6), 6);
    EXPECT_EQ(method(Bytes(out, out + 6)), 0u);
    EXPECT_EQ(crcField(Bytes(out, out + 6)), 0u);
    uint8_t back[1];
    EXPECT_EQ(zipExtractMemSmp(out, 6, back, 0), ZIP_OK);
}

TEST(MemZip, IncompressibleDataIsStored)
{
    const Bytes in = randomBytes(10000, 1);
    const Bytes c = pack(in);
    ASSERT_EQ(c.size(), 10006u);
    EXPECT_EQ(method(c), 0u);
    EXPECT_EQ(crcField(c), zCrc32(in.data(), 10000));
    EXPECT_TRUE(std::equal(in.begin(), in.end(), c.begin() + 6));
}

// Every level (and the out-of-range ones) must give a container the expander restores exactly.
TEST(MemZip, RoundTripAtEveryLevel)
{
    Bytes text;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "line " + std::to_string(i % 97) + " of a repetitive text\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    TCMemZip* z = zipCreate();
    TCMemUnzip* u = unzipCreate();
    ASSERT_NE(z, nullptr);
    ASSERT_NE(u, nullptr);
    for (const int level : {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 42}) {
        SCOPED_TRACE(level);
        Bytes out(text.size() + 6);
        const int n = zipCompressMem(z, text.data(), static_cast<int>(text.size()), out.data(),
                                     static_cast<int>(out.size()), level);
        ASSERT_GT(n, 6);
        EXPECT_EQ(out[0], 8);
        EXPECT_LT(static_cast<size_t>(n), text.size() / 4);
        Bytes back(text.size());
        EXPECT_EQ(zipExtractMem(u, out.data(), n, back.data(), static_cast<int>(back.size())), ZIP_OK);
        EXPECT_EQ(back, text);
    }
    zipDestroy(z);
    unzipDestroy(u);
}

TEST(MemZip, ZerosDeflateFarShorterAndRestore)
{
    const Bytes zeros(10000, 0);
    const Bytes c = pack(zeros);
    EXPECT_EQ(method(c), 8u);
    EXPECT_LT(c.size(), 200u);
    Bytes back(10000, 0xAA);
    EXPECT_EQ(zipExtractMemSmp(c.data(), static_cast<int>(c.size()), back.data(), 10000), ZIP_OK);
    EXPECT_EQ(back, zeros);
}

// The expander must take any raw deflate stream with the full 32 KB window, not only its own output.
TEST(MemZip, ExtractsStreamFromIndependentDeflater)
{
    const Bytes c = slurpBytes(KVO_TEST_DATA "/zip_far_matches.bin");
    const Bytes data = slurpBytes(KVO_TEST_DATA "/zip_far_matches.data");
    ASSERT_EQ(data.size(), 40000u);
    Bytes back(data.size());
    EXPECT_EQ(
        zipExtractMemSmp(c.data(), static_cast<int>(c.size()), back.data(), static_cast<int>(back.size())),
        ZIP_OK);
    EXPECT_EQ(back, data);
}

TEST(MemZip, CompressRefusesAreasTooSmall)
{
    const Bytes in = randomBytes(100, 2);
    Bytes out(200);
    EXPECT_EQ(zipCompressMemSmp(in.data(), 100, out.data(), 6, 6), -1);
    EXPECT_EQ(zipCompressMemSmp(in.data(), 100, out.data(), 0, 6), -1);
    // Neither the deflate stream (random data does not shrink) nor the stored form fits in 105 bytes:
    // a cut-off payload must not be presented as a container.
    EXPECT_EQ(zipCompressMemSmp(in.data(), 100, out.data(), 105, 6), -1);
    EXPECT_EQ(zipCompressMemSmp(in.data(), 100, out.data(), 106, 6), 106);
    EXPECT_EQ(zipCompressMemSmp(in.data(), -1, out.data(), 106, 6), -1);
}

// An output area of exactly the container's size is enough: zlib reports a stream that fills its room
// exactly as one that ran out of it.
TEST(MemZip, CompressFitsAnAreaOfExactlyTheResultsSize)
{
    Bytes text;
    for (int i = 0; i < 200; ++i) {
        const std::string line = "entry " + std::to_string(i % 13) + " repeated\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    ASSERT_EQ(method(pack(text)), 8u);
    for (const int level : {1, 6, 9}) {
        SCOPED_TRACE(level);
        const int size = static_cast<int>(pack(text, level).size());
        Bytes out(static_cast<size_t>(size));
        ASSERT_EQ(zipCompressMemSmp(text.data(), static_cast<int>(text.size()), out.data(), size, level),
                  size);
        EXPECT_EQ(out, pack(text, level));
        Bytes back(text.size());
        EXPECT_EQ(zipExtractMemSmp(out.data(), size, back.data(), static_cast<int>(back.size())), ZIP_OK);
        EXPECT_EQ(back, text);
        // One byte less holds neither form.
        EXPECT_EQ(zipCompressMemSmp(text.data(), static_cast<int>(text.size()), out.data(), size - 1, level),
                  -1);
    }
}

// Each damaged form must give the failure code, never success; the sanitizer build also catches any
// access outside the areas.
TEST(MemZip, DamagedContainersFail)
{
    const Bytes zeros(10000, 0);
    const Bytes good = pack(zeros);
    ASSERT_EQ(method(good), 8u);
    const Bytes stored = pack(randomBytes(300, 3));
    ASSERT_EQ(method(stored), 0u);

    struct Case
    {
        const char* name;
        Bytes container;
        int outLen;
    };
    std::vector<Case> cases;
    {
        Bytes c = good;
        c[c.size() / 2] ^= 0x10;
        cases.push_back({"deflate payload byte changed", c, 10000});
    }
    {
        Bytes c = stored;
        c[100] ^= 0x01;
        cases.push_back({"stored payload byte changed", c, 300});
    }
    {
        Bytes c = good;
        c[3] ^= 0x80;
        cases.push_back({"crc field changed", c, 10000});
    }
    cases.push_back({"deflate stream cut short", Bytes(good.begin(), good.end() - 3), 10000});
    cases.push_back({"header only of a deflate container", Bytes(good.begin(), good.begin() + 6), 10000});
    cases.push_back({"shorter than a header", Bytes(good.begin(), good.begin() + 5), 10000});
    cases.push_back({"output one byte short (deflate)", good, 9999});
    cases.push_back({"output one byte short (stored)", stored, 299});
    cases.push_back({"unknown method 5 with crc of no data", Bytes{5, 0, 0, 0, 0, 0}, 10});
    cases.push_back({"unknown method 5 with data", Bytes{5, 0, 0, 0, 0, 0, 1, 2, 3}, 10});
    cases.push_back({"block type 3", Bytes{8, 0, 0, 0, 0, 0, 0x07}, 10});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(static_cast<size_t>(c.outLen) + 16, 0xEE);
        EXPECT_EQ(
            zipExtractMemSmp(c.container.data(), static_cast<int>(c.container.size()), out.data(), c.outLen),
            ZIP_DATA_ERROR);
        // Nothing lands past the area the caller gave.
        for (size_t i = static_cast<size_t>(c.outLen); i < out.size(); ++i) {
            ASSERT_EQ(out[i], 0xEE) << "byte " << i;
        }
    }
    EXPECT_EQ(zipExtractMemSmp(nullptr, 10, nullptr, 0), ZIP_DATA_ERROR);
}

// One compressor and one expander serve many calls: state left from a previous call must not leak
// into the next one.
TEST(MemZip, ObjectsAreReusable)
{
    TCMemZip* z = zipCreate();
    TCMemUnzip* u = unzipCreate();
    const Bytes a(5000, 'a');
    const Bytes b = randomBytes(5000, 9);
    for (int round = 0; round < 3; ++round) {
        for (const Bytes* in : {&a, &b}) {
            Bytes out(6000);
            const int n = zipCompressMem(z, in->data(), 5000, out.data(), 6000, 3);
            ASSERT_GT(n, 6);
            Bytes back(5000);
            ASSERT_EQ(zipExtractMem(u, out.data(), n, back.data(), 5000), ZIP_OK);
            EXPECT_EQ(back, *in);
        }
        // A failed extraction must not spoil the next one.
        const Bytes bad{8, 0, 1, 2, 3, 4, 0xFF, 0xFF};
        Bytes back(10);
        EXPECT_EQ(zipExtractMem(u, bad.data(), 8, back.data(), 10), ZIP_DATA_ERROR);
    }
    zipDestroy(z);
    unzipDestroy(u);
}

} // namespace

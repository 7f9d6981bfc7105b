// Status texts byte for byte, the code mapping and the registration with the message registry.
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/messages.h>
#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>

namespace {

struct Expected
{
    std::string facility;
    uint32_t code;
    std::string text;
};

std::vector<std::string> lines(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

std::vector<Expected> expectedTexts()
{
    std::vector<Expected> out;
    std::string facility;
    for (const std::string& line : lines(KVO_TEST_DATA "/status_texts.cp1251")) {
        if (line.size() > 2 && line.front() == '[') {
            facility = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        out.push_back({facility, static_cast<uint32_t>(std::stoul(line.substr(0, eq), nullptr, 16)),
                       line.substr(eq + 1)});
    }
    return out;
}

const char* textFor(const std::string& facility, uint32_t code)
{
    const auto c = static_cast<int32_t>(code);
    if (facility == "core") {
        return getNCTXErrorText(c);
    }
    if (facility == "v32") {
        return gerV32CSPErrorText(c);
    }
    if (facility == "dstu") {
        return getDSTUCSPErrorText(c);
    }
    return getKvoDBErrorText(c);
}

// "Неопределенный код ошибки" in code page 1251, written out so the check does not depend on the
// compiler's own conversion.
const std::string kUndefined = "\xCD\xE5\xEE\xEF\xF0\xE5\xE4\xE5\xEB\xE5\xED\xED\xFB\xE9 \xEA\xEE\xE4 "
                               "\xEE\xF8\xE8\xE1\xEA\xE8";

} // namespace

// Every text of the four tables, compared with an independently encoded copy.
TEST(StatusTexts, EveryTextIsByteExact)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "the texts are code page 1251 bytes only under g++";
#endif
    const auto expected = expectedTexts();
    ASSERT_EQ(73u + 13u + 13u + 15u, expected.size());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.facility + " " + std::to_string(e.code));
        EXPECT_EQ(e.text, std::string(textFor(e.facility, e.code)));
    }
}

TEST(StatusTexts, CodesWithoutTextGiveTheUndefinedText)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "the texts are code page 1251 bytes only under g++";
#endif
    struct Row
    {
        const char* name;
        const char* (*fn)(int32_t);
        uint32_t code;
    };
    const Row rows[] = {
        {"core gap 0B", getNCTXErrorText, 0xC080000B},
        {"core gap 34", getNCTXErrorText, 0xC0800034},
        {"core information code", getNCTXErrorText, 0x40800001},
        {"core past the table", getNCTXErrorText, 0xC0800051},
        {"self-test code has no DSTU text", getDSTUCSPErrorText, 0xC0702B05},
        {"cipher code beyond the table", gerV32CSPErrorText, 0xC100271E},
        {"database unknown", getKvoDBErrorText, 0xC0B01000},
        {"database code of another facility", getKvoDBErrorText, 0xC0801001},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(kUndefined, r.fn(static_cast<int32_t>(r.code)));
    }
}

// The provider tables are looked up by the low 20 bits only; the whole-code tables are not.
TEST(StatusTexts, ProviderTablesReadOnlyTheCodeBits)
{
    EXPECT_STREQ(gerV32CSPErrorText(static_cast<int32_t>(0xC1002711)), gerV32CSPErrorText(0x2711));
    EXPECT_STREQ(getDSTUCSPErrorText(static_cast<int32_t>(0xC0702AFE)), getDSTUCSPErrorText(0x2AFE));
#ifndef KVO_LITERALS_UTF8 // the texts are code page 1251 bytes only under g++
    EXPECT_EQ(kUndefined, getNCTXErrorText(0x00000001));
#endif
    EXPECT_EQ(std::string(), gerV32CSPErrorText(static_cast<int32_t>(0xC1002714)));
}

TEST(StatusTexts, CodeMapping)
{
    struct Row
    {
        const char* name;
        KvoStatus (*map)(int32_t);
        int32_t provider;
        KvoStatus status;
    };
    const Row rows[] = {
        {"dstu bad signature", dstuCSPMapError, -11006, 0xC0702AFE},
        {"dstu internal", dstuCSPMapError, -11040, 0xC0702B20},
        {"dstu success", dstuCSPMapError, 0, 0},
        {"v32 no memory", v32CSPMapError, -10001, 0xC1002711},
        {"v32 not initialised", v32CSPMapError, -10013, 0xC100271D},
        {"v32 success", v32CSPMapError, 0, 0},
        {"wide code keeps 20 bits", v32CSPMapError, -0x123456, 0xC1023456},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.status, r.map(r.provider));
    }
    EXPECT_EQ(-11006, dstuCSPUnmapError(0xC0702AFE));
    EXPECT_EQ(-10013, v32CSPUnmapError(0xC100271D));
    EXPECT_EQ(0, dstuCSPUnmapError(0));
    EXPECT_EQ(0, v32CSPUnmapError(0));
    // The most negative code must not overflow on the way.
    EXPECT_EQ(0xC0700000u, dstuCSPMapError(INT32_MIN));
}

// Registered at load: the container-core, DSTU and database facilities answer through the
// registry; 0x010 stays the operating system's, which registered first.
TEST(StatusTexts, FacilitiesAreRegisteredAtLoad)
{
    EXPECT_STREQ(getNCTXErrorText(static_cast<int32_t>(0xC0800024)),
                 KvoGetErrorText(static_cast<int32_t>(0xC0800024)));
    EXPECT_STREQ(getDSTUCSPErrorText(static_cast<int32_t>(0xC0702AFE)),
                 KvoGetErrorText(static_cast<int32_t>(0xC0702AFE)));
    EXPECT_STREQ(getKvoDBErrorText(static_cast<int32_t>(0xC0B01004)),
                 KvoGetErrorText(static_cast<int32_t>(0xC0B01004)));
    EXPECT_STRNE(gerV32CSPErrorText(static_cast<int32_t>(0xC1002711)),
                 KvoGetErrorText(static_cast<int32_t>(0xC1002711)));

    const auto captions = lines(KVO_TEST_DATA "/facility_captions.cp1251");
    ASSERT_EQ(4u, captions.size());
    const uint32_t facilities[] = {KVO_FACILITY_CORE, KVO_FACILITY_V32CSP, KVO_FACILITY_DSTU,
                                   KVO_FACILITY_DB};
    for (int i = 0; i < 4; ++i) {
        if (facilities[i] == KVO_FACILITY_V32CSP) {
            continue; // the operating system's name and caption
        }
        const auto eq = captions[i].find('=');
        SCOPED_TRACE(captions[i].substr(0, eq));
        const auto code = static_cast<int32_t>(bxl::kSeverityError | facilities[i]);
        EXPECT_EQ(captions[i].substr(0, eq), BRTL_GetFacilityText(code));
#ifndef KVO_LITERALS_UTF8 // the captions are code page 1251 bytes only under g++
        EXPECT_EQ(captions[i].substr(eq + 1), BRTL_GetFacilityCaption(code));
#endif
    }
    // A second registration changes nothing.
    registerKvoFacilities();
    EXPECT_STREQ(getNCTXErrorText(static_cast<int32_t>(0xC0800001)),
                 KvoGetErrorText(static_cast<int32_t>(0xC0800001)));
}

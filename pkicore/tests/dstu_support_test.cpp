// DSTU 4145 support functions of the key layer.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include <algbridge/algbridge.h>
#include <baselib/file_handles.h>
#include <baselib/status_codes.h>
#include <pkiapi/TCNSDstuDH.h>
#include <pkicore/keys/TCSBaseKey.h>
#include <pkicore/keys/dstu_support.h>
#include <testsupport/retry_settings.h>
#include <testsupport/temp_dir.h>

// Checks the DSTU 4145 helpers of the key layer against fixed numbers and against the built-in
// curve table. The tests do not depend on one another: each builds its own records, and the table
// returned by Kvo_getStdDomainParams serves as the reference, so code that changes a record works
// on a copy. Calls whose outcome shows only on disk are judged by reading the file back, with save
// failures provoked through a held file and an impossible path.
TEST(DstuSupport, AlgorithmWordsAndObjectNumbers)
{
    EXPECT_EQ(1019, dstuAlg2nid(0x401));
    EXPECT_EQ(1017, dstuAlg2nid(0x2400));
    EXPECT_EQ(1018, dstuAlg2nid(0x400));
    EXPECT_EQ(1028, dstuAlg2nid(0x40A));
    EXPECT_EQ(0x401, nid2DSTUAlg(1019));
    EXPECT_EQ(0x40A, nid2DSTUAlg(1028));
    // The mapping is not one to one: 0x2400 gives 1017, but 1017 goes back to 0x400, the same word
    // as 1018, so the 0x2000 bit is lost on a round trip.
    EXPECT_EQ(0x400, nid2DSTUAlg(1017));
    EXPECT_EQ(0x400, nid2DSTUAlg(1018));
    // Numbers outside the standard curves name no algorithm; INT_MIN once overflowed.
    for (const int nid : {INT_MIN, INT_MIN + 1017, -1, 0, 65, 1016, 1029, 1033, INT_MAX}) {
        SCOPED_TRACE(nid);
        EXPECT_EQ(0, nid2DSTUAlg(nid));
    }
    // With 0x2000 set, the low byte does not alter the number: 0x2481 gives 1017 just as 0x2400
    // does above.
    EXPECT_EQ(1017, Kvo_AlgID2Nid(0x2481));
    EXPECT_EQ(65, Kvo_AlgID2Nid(0x801));
    EXPECT_EQ(0, Kvo_AlgID2Nid(0x180));
    EXPECT_EQ(0x400u, Kvo_Nid2AlgID(1018));
    EXPECT_EQ(0x800u, Kvo_Nid2AlgID(65));
    EXPECT_EQ(0u, Kvo_Nid2AlgID(6));
    EXPECT_EQ(vlm_namedCurveByNid(1020), nid2DSTUAlg(1020));
    EXPECT_EQ(vlm_nidByAlgFlags(0x403), dstuAlg2nid(0x403));
}

TEST(DstuSupport, NamedCurveParams)
{
    EXPECT_EQ(Kvo_getStdDomainParams(0), getNamedCurveParams(0x481)); // key-agreement bit ignored
    EXPECT_EQ(Kvo_getStdDomainParams(9), getNamedCurveParams(0x40A));
    // The low part of the word counts curves from 1, so 0x401 is table index 0 and 0x40A is index
    // 9. A low part of 0 names no curve, and 0x40B is one past the last.
    EXPECT_EQ(nullptr, getNamedCurveParams(0x400));
    EXPECT_EQ(nullptr, getNamedCurveParams(0x40B));
}

TEST(DstuSupport, NumberRecords)
{
    std::vector<uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i + 1);
    }
    __Kvo_CDSTUBigNum num;
    // The 0xEE fill makes bytes that the call fails to write show up in the comparison.
    std::memset(&num, 0xEE, sizeof num);
    Kvo_BNSet(&num, data.data(), 300, 0);
    EXPECT_EQ(0, std::memcmp(num.value, data.data(), 256)); // the first 256 bytes
    EXPECT_EQ(0, num.length);                               // the length byte keeps 256's low 8 bits

    // The last argument 1 reverses the bytes, so 1, 2, 3 is stored as 3, 2, 1. value[3] held 4
    // from the previous call, which is why its zero below proves that the tail is cleared.
    Kvo_BNSet(&num, data.data(), 3, 1);
    EXPECT_EQ(3, num.length);
    EXPECT_EQ(3, num.value[0]);
    EXPECT_EQ(1, num.value[2]);
    EXPECT_EQ(0, num.value[3]); // the rest zeroed

    uint8_t out[8] = {};
    // The length goes in as the buffer size and comes out as the number's length. A size of 0 does
    // not refuse the copy, while a size of 2, tried below, does and still reports the 3 bytes
    // needed.
    int len = 0;
    EXPECT_EQ(out, Kvo_BNGet(&num, out, &len, 0));
    EXPECT_EQ(3, len);
    EXPECT_EQ(3, out[0]);
    len = 2;
    EXPECT_EQ(nullptr, Kvo_BNGet(&num, out, &len, 0));
    EXPECT_EQ(3, len);
    len = 8;
    // Reversing on the way out undoes the reversal made when storing, so the first byte is 1
    // again.
    Kvo_BNGet(&num, out, &len, 1);
    EXPECT_EQ(1, out[0]);

    uint8_t buf[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(5, ecReverceArray(buf, buf, 5)); // in place
    const uint8_t reversed[5] = {5, 4, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(buf, reversed, 5));
}

TEST(DstuSupport, PointsAndKeyItems)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    TCSBaseKey key(bytes, 6);
    __Kvo_CDSTUPoint p;
    // Mode 0 splits the key into halves: x takes 1, 2, 3 and y takes 4, 5, 6.
    baseKeyToDSTUPoint(&key, &p, 0);
    EXPECT_EQ(3, p.x.length);
    EXPECT_EQ(3, p.y.length);
    EXPECT_EQ(4, p.y.value[0]);
    // Mode 1 puts the whole key into x. The record still holds the 3-byte y of the call before, so
    // y must be emptied explicitly, or the conversion back would not return just the 6 bytes.
    baseKeyToDSTUPoint(&key, &p, 1);
    EXPECT_EQ(6, p.x.length);
    EXPECT_EQ(0, p.y.length);
    TCSBaseKey back;
    dstuPointToBaseKey(&p, &back);
    EXPECT_EQ(6, back.getSize());
    EXPECT_EQ(0, std::memcmp(back.buffPtr(), bytes, 6));

    __Kvo_CDSTUBigNum num;
    baseKeyToBigNum(&key, &num);
    EXPECT_EQ(6, num.length);
    TCSBaseKey fromNum;
    bigNumToBaseKey(&num, &fromNum);
    EXPECT_EQ(0, std::memcmp(fromNum.buffPtr(), bytes, 6));
}

TEST(DstuSupport, PackBasePoint)
{
    // Packing rewrites the record in place, so it works on a copy and the table entry stays usable
    // as the reference for unpacking.
    __Kvo_CDSTUDomainParams rec = *Kvo_getStdDomainParams(0);
    ASSERT_NE(0, rec.p.y.length);
    ASSERT_EQ(0u, DSTU_PackBasePoint(&rec, 1));
    EXPECT_EQ(0, rec.p.y.length);
    // The field degree is 163 bits: 20 bytes hold only 160, so 21 are needed.
    EXPECT_EQ(21, rec.b.length); // padded to the field's byte length

    // Unpacking again gives the original point back.
    ASSERT_EQ(0u, DSTU_PackBasePoint(&rec, 0));
    const __Kvo_CDSTUDomainParams& std1 = *Kvo_getStdDomainParams(0);
    // The unpacked y may be longer than the table's, so the comparison skips the difference in
    // length and checks the trailing bytes.
    EXPECT_EQ(0,
              std::memcmp(&rec.p.y.value[rec.p.y.length - std1.p.y.length], std1.p.y.value, std1.p.y.length));

    __Kvo_CDSTUDomainParams bad{};
    __Kvo_CDSTUDomainParams before = bad;
    EXPECT_GE(DSTU_PackBasePoint(&bad, 1), bxl::kSeverityError); // the failure is reported
    EXPECT_EQ(0, std::memcmp(&bad, &before, sizeof bad));        // and the record left as it was
}

TEST(DstuSupport, InitDHAndRandom)
{
    TCNSDstuDH dh;
    TCSBaseKey pub;
    ASSERT_EQ(0u, Kvo_InitDH(&dh, &pub, 0x481));
    EXPECT_EQ(1u, dh.checkFlag);
    EXPECT_GT(pub.getSize(), 0);
    TCNSDstuDH other;
    // 0x40B has no named curve, so the setup reports an error code instead of filling the object.
    EXPECT_EQ(0xC0800004u, Kvo_InitDH(&other, &pub, 0x40B));

    uint8_t a[16] = {};
    uint8_t b[16] = {};
    ASSERT_EQ(0u, Kvo_GenRandom(a, 16));
    ASSERT_EQ(0u, Kvo_GenRandom(b, 16));
    // Both buffers start zeroed, so a generator that reports success without writing fails here
    // too. Two real 16-byte draws match by chance about once in 2^128.
    EXPECT_NE(0, std::memcmp(a, b, 16));
}

TEST(DstuSupport, DomainParamsAsCSource)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("curve.c");
    Kvo_DomainParamsSaveToFile(Kvo_getStdDomainParams(0), path.c_str());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    EXPECT_EQ(
        0u, s.find("{\n  163 , //m\n  7 , //l\n  6 , //j\n  3 , //K\n  1 ,//A\n//B\n  {\n   21,\n   {  0x"));
    EXPECT_NE(std::string::npos, s.find("//BasePointOrder\n"));
    EXPECT_NE(std::string::npos, s.find("\n 336,\n}, \n"));

    Kvo_DomainParamsSaveToFile(Kvo_getStdDomainParams(0), (dir.file("missing") + "/x.c").c_str()); // silent
    setDSTU_ValidateParsMode(3);
    EXPECT_EQ(3, DSTU_ValidateParsMode());
    // The mode outlives the setter call, so it is set to 0 before other tests run in the same
    // process.
    setDSTU_ValidateParsMode(0);
}

namespace {

// A file that cannot be opened gives an empty string, not an error, so comparing with the old
// content also catches a deleted file.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// A save that cannot finish must leave the old file whole: here another holder keeps the file
// exclusive (an in-place rewrite would ignore that and overwrite it), then the path runs through a
// regular file. Both fail for the superuser too.
TEST(DstuSupport, FailedParamsSaveKeepsTheOldFile)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("curve.c");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is opened again.
    std::ofstream(target, std::ios::binary) << "old content";
    {
        const testsupport::RetrySettings fast(2, 1);
        const int holder = openFile(target.c_str(), 137); // read, exclusive, share-aware
        // Without a valid holder the save would go through and the test would prove nothing, so it
        // stops here.
        ASSERT_GT(holder, 0);
        Kvo_DomainParamsSaveToFile(Kvo_getStdDomainParams(0), target.c_str());
        closeFile(holder);
    }
    EXPECT_EQ(slurp(target), "old content");

    Kvo_DomainParamsSaveToFile(Kvo_getStdDomainParams(0), (target + "/inner.c").c_str());
    EXPECT_EQ(slurp(target), "old content");
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
        1)
        << "no temporary file is left behind";

    // Without a holder the same save replaces the old content whole.
    Kvo_DomainParamsSaveToFile(Kvo_getStdDomainParams(0), target.c_str());
    EXPECT_EQ(0u, slurp(target).find("{\n  163 , //m\n"));
}

// The path is a code page 1251 text: the file system must get its UTF-8 form, not the raw bytes.
TEST(DstuSupport, ParamsSavePathIsCodePageText)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    testsupport::TempDir dir;
    Kvo_DomainParamsSaveToFile(Kvo_getStdDomainParams(0), (dir.file("крива") + ".c").c_str());
    const char8_t* utf8Name = u8"крива.c";
    // The u8 literal has UTF-8 bytes whatever the compiler's literal encoding; the cast only
    // changes the character type.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / std::string(reinterpret_cast<const char*>(utf8Name))));
}

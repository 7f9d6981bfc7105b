// Stream forms of strings and string lists: exact bytes, round trips and refused input.
#include <baselib/TCMemoryIOStream.h>
#include <baselib/TCStringList.h>
#include <baselib/string_streams.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads from the start of the buffer for length() bytes and does not move the cursor, so the tests
// can call it straight after writing and rewind afterwards. A null buffer gives an empty vector.
Bytes contents(TCMemoryIOStream& s)
{
    const auto* p = static_cast<const uint8_t*>(s.bufferPtr());
    return p != nullptr ? Bytes(p, p + s.length()) : Bytes{};
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

TEST(StringStreams, StringRecordBytesAndRoundTrip)
{
    TCMemoryIOStream s(0u);
    TCString abc("abc");
    ASSERT_EQ(abc.strmWrite(&s), 0);
    // The record is a four-byte length, low byte first, followed by the text without a terminating
    // NUL: 3, 0, 0, 0 and three letters make seven bytes.
    EXPECT_EQ(contents(s), (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));
    ASSERT_EQ(s.topSeek(0), 0);
    // Starting from other text shows that the read replaces it and does not append.
    TCString back("previous");
    ASSERT_EQ(readString(&s, &back), 0);
    EXPECT_STREQ(back.c_str(), "abc");
    EXPECT_EQ(back.length(), 3u);

    // Bytes of every value, NUL included, survive the record.
    TCMemoryIOStream b(0u);
    TCString binary;
    binary.allocate(256, false);
    for (int i = 0; i < 256; ++i) {
        binary.bufferPtr()[i] = static_cast<char>(i);
    }
    // The bytes went in through the raw pointer, so the length has to be set by hand. The first
    // byte is NUL, so a length found by scanning would be 0.
    binary.setLength(256);
    ASSERT_EQ(writeString(&b, &binary), 0);
    ASSERT_EQ(b.topSeek(0), 0);
    TCString out;
    ASSERT_EQ(out.strmRead(&b), 0);
    ASSERT_EQ(out.length(), 256u);
    // Comparing with explicit lengths matters here: a C string comparison would stop at the NUL in
    // position 0 and pass on two empty texts.
    EXPECT_EQ(std::string(out.c_str(), 256), std::string(binary.c_str(), 256));
}

// Records that claim more than the stream holds, or that stop early, fail with -202 and leave the
// string as it was; a zero length keeps the old text as the record form says.
TEST(StringStreams, BadRecordsAreRefused)
{
    // In the first row the length says 4 but three bytes follow. In the third the length field
    // itself has two of its four bytes.
    const struct {
        const char* name;
        Bytes record;
        int rc;
        const char* text;
    } cases[] = {
        {"length beyond the bytes left", {4, 0, 0, 0, 'a', 'b', 'c'}, -202, "keep"},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, -202, "keep"},
        {"length cut short", {3, 0}, -202, "keep"},
        {"nothing at all", {}, -202, "keep"},
        {"zero length", {0, 0, 0, 0}, 0, "keep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCMemoryIOStream s(c.record.data(), static_cast<unsigned>(c.record.size()), 0);
        TCString str("keep");
        EXPECT_EQ(str.strmRead(&s), c.rc);
        EXPECT_STREQ(str.c_str(), c.text);
    }
}

TEST(StringStreams, ListFormBytesAndRoundTrip)
{
    TCStringList list;
    // An empty element still takes a tag and a zero length in the stream, so the count and the
    // number of element records stay equal.
    list.add("ab");
    list.add("");
    TCMemoryIOStream s(0u);
    ASSERT_TRUE(list.writeToStream(&s));
    // The list form is the tag LSCT, a four-byte count, then for each element the tag RTST and a
    // string record. Here that is 4 + 4 + (4 + 4 + 2) + (4 + 4 + 0) = 26 bytes.
    Bytes expected = bytesOf("LSCT");
    for (const uint8_t b : Bytes{2, 0, 0, 0}) {
        expected.push_back(b);
    }
    for (const uint8_t b : bytesOf("RTST")) {
        expected.push_back(b);
    }
    for (const uint8_t b : Bytes{2, 0, 0, 0, 'a', 'b'}) {
        expected.push_back(b);
    }
    for (const uint8_t b : bytesOf("RTST")) {
        expected.push_back(b);
    }
    for (const uint8_t b : Bytes{0, 0, 0, 0}) {
        expected.push_back(b);
    }
    EXPECT_EQ(contents(s), expected);

    ASSERT_EQ(s.topSeek(0), 0);
    TCStringList back;
    // readFromStream drops what the list held: the count afterwards is 2, not 3.
    back.add("old");
    ASSERT_TRUE(back.readFromStream(&s));
    ASSERT_EQ(back.count(), 2);
    EXPECT_STREQ(back.at(0)->c_str(), "ab");
    EXPECT_STREQ(back.at(1)->c_str(), "");

    // appendFromStream keeps what the list held.
    ASSERT_EQ(s.topSeek(0), 0);
    TCStringList more;
    more.add("x");
    ASSERT_TRUE(more.appendFromStream(&s));
    EXPECT_EQ(more.count(), 3);
}

// The list form made from the layout by an independent tool reads back and is reproduced byte for byte.
TEST(StringStreams, ReadsAndReproducesIndependentListForm)
{
    TCMemoryIOStream file(0u);
    ASSERT_EQ(file.loadFromFile(KVO_TEST_DATA "/list_ab_empty.lsct"), 0);
    TCStringList list;
    ASSERT_TRUE(list.readFromStream(&file));
    ASSERT_EQ(list.count(), 2);
    EXPECT_STREQ(list.at(0)->c_str(), "ab");
    TCMemoryIOStream again(0u);
    ASSERT_TRUE(list.writeToStream(&again));
    // The loaded stream has been read by now, but contents() ignores the cursor and still gives
    // the whole file.
    EXPECT_EQ(contents(again), contents(file));
}

TEST(StringStreams, BadListFormsAreRefused)
{
    TCStringList good;
    good.add("one");
    good.add("two");
    TCMemoryIOStream s(0u);
    ASSERT_TRUE(good.writeToStream(&s));
    // The damage below relies on these offsets: list tag at 0, count at 4, first element's tag at
    // 8, its length at 12, "one" at 16, second tag at 19, its length at 23, "two" at 27, end at
    // 30.
    const Bytes g = contents(s);

    struct Case {
        const char* name;
        Bytes bytes;
        int elements; // how many were read before the failure
    };
    std::vector<Case> cases;
    {
        Bytes b = g;
        b[0] = 'X';
        cases.push_back({"wrong list tag", b, 0});
    }
    // Six bytes hold the list tag and half of the count.
    cases.push_back({"count missing", Bytes(g.begin(), g.begin() + 6), 0});
    {
        Bytes b = g;
        b[8 + 4 + 4 + 3] = 'X'; // the second element's tag
        cases.push_back({"wrong element tag", b, 1});
    }
    // The second element claims three bytes and has two left.
    cases.push_back({"second element cut short", Bytes(g.begin(), g.end() - 1), 1});
    {
        Bytes b = g;
        // With the low byte first this count is 0x7FFFFFFF. Both real elements are read, then the
        // third finds no data.
        b[4] = 0xFF;
        b[5] = 0xFF;
        b[6] = 0xFF;
        b[7] = 0x7F;
        cases.push_back({"count far beyond the data", b, 2});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCMemoryIOStream in(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), 0);
        TCStringList list;
        EXPECT_FALSE(list.appendFromStream(&in));
        // A failed append keeps the elements read before the failure; it does not roll the list
        // back.
        EXPECT_EQ(list.count(), c.elements);
    }
}

} // namespace

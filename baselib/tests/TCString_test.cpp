// The string class: storage and growth, assignment and aliasing, numbers, searching, pieces,
// edits, parsing and formatting. Texts in double quotes are code page 1251 bytes.
#include <baselib/TCString.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// memSize counts the object itself as well; taking that off leaves the heap block, which is 0
// while the text is held inline.
unsigned capacityOf(const TCString& s)
{
    return s.memSize() - static_cast<unsigned>(sizeof(TCString));
}

// Copies by length() rather than up to the first NUL, so a length that disagrees with the text
// makes the comparison fail.
std::string str(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

// The block size setting outlives a test, and the capacities expected elsewhere rely on the
// default of 65. Passing 0 on leaving the scope brings that default back.
class DeltaGuard
{
public:
    ~DeltaGuard() { setStringAllocMemDelta(0); }
};

TEST(TCStringStorage, CapacityFollowsInlineBufferAndDelta)
{
    struct Row
    {
        unsigned length;
        unsigned capacity;
    };
    // 32 characters fit inline; beyond, blocks are whole multiples of 65 holding length + 1.
    const Row rows[] = {{0, 0}, {1, 0}, {32, 0}, {33, 65}, {64, 65}, {65, 130}, {129, 130}, {130, 195}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        const TCString s(std::string(r.length, 'x').c_str());
        EXPECT_EQ(capacityOf(s), r.capacity);
        EXPECT_EQ(s.length(), r.length);
        EXPECT_EQ(s.c_str()[r.length], '\0');
    }
}

// 101 bytes round up to 130, and assigning a short text does not give the block back. allocate(0,
// false) does, after which the string must still accept a new text.
TEST(TCStringStorage, HeapBlockIsKeptForShorterTextsUntilAllocateZero)
{
    TCString s(std::string(100, 'a').c_str());
    EXPECT_EQ(capacityOf(s), 130u);
    s = "short";
    EXPECT_EQ(capacityOf(s), 130u);
    EXPECT_EQ(str(s), "short");
    s.allocate(0, false);
    EXPECT_EQ(capacityOf(s), 0u);
    EXPECT_TRUE(s.isEmpty());
    s = "again";
    EXPECT_EQ(str(s), "again");
}

// With a step of 100, the 151 bytes needed here become 200. The last two lines show that 0 selects
// the default instead of a step of zero.
TEST(TCStringStorage, DeltaSettingShapesNewBlocks)
{
    DeltaGuard guard;
    setStringAllocMemDelta(100);
    EXPECT_EQ(getCurrentStringAllocMemDelta(), 100u);
    const TCString s(std::string(150, 'z').c_str());
    EXPECT_EQ(capacityOf(s), 200u);
    setStringAllocMemDelta(0);
    EXPECT_EQ(getCurrentStringAllocMemDelta(), 65u);
}

// Growth doubles the real block behind the reported capacity: content and the reported figure
// must both stay exact across many reallocations.
TEST(TCStringStorage, CharacterByCharacterAppendKeepsTextAndReportedCapacity)
{
    TCString s;
    std::string expect;
    for (int i = 0; i < 5000; ++i) {
        // The append takes a C string, so the single character is given its own terminator.
        const char c[2] = {static_cast<char>('a' + i % 26), 0};
        s += c;
        expect += c[0];
    }
    EXPECT_EQ(str(s), expect);
    // 5000 / 65 is 76, so the expected figure is 77 * 65 = 5005, the first multiple that holds
    // 5001 bytes. The larger real block must not show up in it.
    EXPECT_EQ(capacityOf(s), (5000u / 65 + 1) * 65);
}

// Writing through the index makes room but does not move the length, which stays 2. setLength(41)
// then takes in the byte already written at 40, so growing must not have lost it.
TEST(TCStringStorage, WritableIndexPastEndGrowsAndStaysTerminated)
{
    TCString s("ab");
    s[40] = 'x';
    EXPECT_EQ(s.length(), 2u);
    EXPECT_EQ(capacityOf(s), 65u);
    s.setLength(41);
    EXPECT_EQ(s.length(), 41u);
    EXPECT_EQ(s.c_str()[40], 'x');
    EXPECT_EQ(s.c_str()[41], '\0');

    // A write at the very end of the inline room leaves a guard NUL behind it.
    TCString t(std::string(32, 'a').c_str());
    t[32] = 'y';
    // strlen is used because, as shown above, an index write does not raise length(). The 33
    // characters end at the guard NUL and still need no heap block.
    EXPECT_EQ(std::strlen(t.c_str()), 33u);
    EXPECT_EQ(capacityOf(t), 0u);
}

// The room must cover the 100 characters and a terminator, hence at least 101. A negative length
// is ignored and the earlier one stays.
TEST(TCStringStorage, SetLengthBeyondRoomGrowsInsteadOfWritingPastIt)
{
    TCString s("abc");
    s.setLength(100);
    EXPECT_EQ(s.length(), 100u);
    EXPECT_GE(capacityOf(s), 101u);
    EXPECT_EQ(s.c_str()[100], '\0');
    s.setLength(-1);
    EXPECT_EQ(s.length(), 100u);
}

// The casts pick the const char* overloads, since a bare nullptr could match others. Construction
// from null gives an empty string; assigning, appending and setString leave the text as it was.
TEST(TCStringAssign, NullTextsChangeNothing)
{
    TCString a(static_cast<const char*>(nullptr));
    EXPECT_TRUE(a.isEmpty());
    TCString b("keep");
    b.assign(static_cast<const char*>(nullptr));
    b += static_cast<const char*>(nullptr);
    b.setString(nullptr, 3);
    EXPECT_EQ(str(b), "keep");
}

// Each case feeds the string a piece of its own buffer, which a naive implementation frees,
// zeroes or overwrites before copying.
TEST(TCStringAssign, OwnTextAsSource)
{
    const std::string longText(80, 'q');
    // The six-character text stays inline and the 80-character one lives on the heap, so both
    // kinds of storage go through the same steps.
    for (const char* init : {"abcdef", longText.c_str()}) {
        SCOPED_TRACE(init);
        TCString s(init);
        const TCString& same = s;
        s = same;
        EXPECT_EQ(str(s), init);
        s = s.c_str();
        EXPECT_EQ(str(s), init);
        // Source and destination overlap by all but two characters, so the copy must work within
        // one buffer.
        s = s.c_str() + 2;
        EXPECT_EQ(str(s), std::string(init + 2));

        TCString t(init);
        // For the long text the result needs 161 bytes and the block has to be replaced while it
        // is still the source.
        t += t;
        EXPECT_EQ(str(t), std::string(init) + init);
        TCString u(init);
        u += u.c_str() + 1;
        EXPECT_EQ(str(u), std::string(init) + (init + 1));
        TCString v(init);
        // The arguments point into the buffer that receives the result, so the text has to be
        // formatted before the old one is given up.
        v.printf("%s|%s", v.c_str(), v.c_str());
        EXPECT_EQ(str(v), std::string(init) + "|" + init);
        TCString w(init);
        w.setString(w.c_str() + 1, 3);
        EXPECT_EQ(str(w), std::string(init + 1, 3));
    }
}

// Bytes past a cut length still sit in the buffer; using them as a source must not read what
// the growth or the clearing of the buffer has already overwritten.
TEST(TCStringAssign, SourceBeyondTheCutLength)
{
    // 20 characters are held inline and 60 on the heap.
    for (unsigned len : {20u, 60u}) {
        SCOPED_TRACE(len);
        const std::string init(len, 'k');
        TCString s(init.c_str());
        s.setChar('\0', 3);
        // The cut puts a NUL at index 3, and the source starts just behind it, at old bytes that
        // run to the former end. For 20 characters that appends 16 to the 3 kept, 19 in total.
        s += s.c_str() + 4;
        EXPECT_EQ(str(s), std::string(3, 'k') + std::string(len - 4, 'k'));
        TCString t(init.c_str());
        t.setChar('\0', 2);
        // The source lies beyond the new length of 2, so clearing the buffer before copying would
        // leave nothing to copy. For 20 characters 15 must arrive.
        t.assign(t.c_str() + 5);
        EXPECT_EQ(str(t), std::string(len - 5, 'k'));
    }
}

// The count is an upper limit: 1000 stops at the NUL of a four-byte array, and 2 cuts the text
// short.
TEST(TCStringAssign, SetStringStopsAtTheTextsEnd)
{
    const char text[] = "abc";
    TCString s;
    s.setString(text, 1000);
    EXPECT_EQ(str(s), "abc");
    s.setString(text, 2);
    EXPECT_EQ(str(s), "ab");
}

// Fifty characters force a heap block, so a shared pointer would show when b is changed and a is
// read. A moved-from string must be empty and usable again, which the assignment of "reuse"
// checks.
TEST(TCStringAssign, CopyAndMoveOwnTheirText)
{
    TCString a(std::string(50, 'm').c_str());
    TCString b(a);
    b[0] = 'X';
    EXPECT_EQ(a.first(), 'm');
    TCString c(static_cast<TCString&&>(b));
    EXPECT_EQ(c.first(), 'X');
    EXPECT_TRUE(b.isEmpty());
    b = "reuse";
    EXPECT_EQ(str(b), "reuse");
    TCString d("short");
    // Here a heap text moves into a string that already holds an inline one.
    d = static_cast<TCString&&>(c);
    EXPECT_EQ(d.length(), 50u);
}

TEST(TCStringNumbers, DigitsInRadix)
{
    struct Row
    {
        const char* name;
        TCString value;
        const char* expect;
    };
    // Radix 2 to 36 is the accepted range, and the rows for 1 and 37 give an empty text. A minus
    // sign appears in radix 10; in radix 16 a negative number prints as its two's complement bits,
    // eight digits for int and sixteen for int64. The minimum values are there because their
    // magnitude does not fit the signed type.
    const Row rows[] = {
        {"255u hex", TCString(255u, 16), "ff"},
        {"-1 hex", TCString(-1, 16), "ffffffff"},
        {"-1 dec", TCString(-1, 10), "-1"},
        {"int min", TCString(INT32_MIN, 10), "-2147483648"},
        {"radix 1", TCString(5, 1), ""},
        {"radix 37", TCString(5, 37), ""},
        {"radix 36", TCString(35, 36), "z"},
        {"binary", TCString(5u, 2), "101"},
        {"zero", TCString(0, 10), "0"},
        {"int64 min", TCString(INT64_MIN, 10), "-9223372036854775808"},
        {"int64 -1 hex", TCString(static_cast<std::int64_t>(-1), 16), "ffffffffffffffff"},
        {"uint64 max", TCString(UINT64_MAX, 10), "18446744073709551615"},
        {"true", TCString(true), "true"},
        {"false", TCString(false), "false"},
        {"double", TCString(2.5, nullptr), "2.500000"},
        {"double fmt", TCString(2.5, "%.1f"), "2.5"},
        {"char", TCString('x'), "x"},
        {"nul char", TCString('\0'), ""},
        {"char count", TCString('x', 3), "xxx"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(str(r.value), r.expect);
    }
    TCString f;
    EXPECT_EQ(str(f.fill('x', 3)), "xxx");
    // A count of 0 empties the string instead of leaving the earlier "xxx".
    EXPECT_EQ(str(f.fill('x', 0)), "");
}

// The expected values are bytes, so the test is skipped where the literals are compiled as UTF-8.
// A conversion type outside the known ones, 7 here, must pass the bytes through unchanged.
TEST(TCStringConvert, ConstructorConversionTypes)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    EXPECT_EQ(str(TCString("\x80\xE0", static_cast<TCStrConvertType>(7))), "\x80\xE0");
    EXPECT_EQ(str(TCString("\x80\xE0\xF1", sctOemToAnsi)), "Арё");
    EXPECT_EQ(str(TCString("Ара", sctAnsiToOem)), "\x80\xE0\xA0");
    EXPECT_EQ(str(TCString("Я", sctAnsiToUtf8)), "\xD0\xAF");
    EXPECT_EQ(str(TCString("\xD0\xAF", sctUtf8ToAnsi)), "Я");
}

TEST(TCStringConvert, Utf8MembersLeaveTheStringAloneOnFailure)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    TCString s("Ёж");
    s.toUtf8();
    // Two letters of one byte each become two UTF-8 sequences of two bytes each.
    EXPECT_EQ(str(s), "\xD0\x81\xD0\xB6");
    s.fromUtf8();
    EXPECT_EQ(str(s), "Ёж");
    s.fromUtf8("\xC0\xAF"); // overlong '/'
    EXPECT_EQ(str(s), "Ёж");
    // Empty arguments differ: toUtf8("") leaves the text alone, while fromUtf8("") below empties
    // it.
    s.toUtf8("");
    EXPECT_EQ(str(s), "Ёж");
    s.fromUtf8("");
    EXPECT_EQ(str(s), "");
}

// The converting constructor converts into an empty string: invalid UTF-8 gave its raw bytes back
// instead of the empty text that fromUtf8 leaves.
TEST(TCStringConvert, ConstructorFromInvalidUtf8IsEmpty)
{
    // An overlong form, a byte that UTF-8 does not use, a three-byte sequence cut after two, and
    // an encoded surrogate. The "ok" in front of the cut sequence must not survive either:
    // conversion is all or nothing.
    for (const char* bad : {"\xC0\xAF", "\xFF", "ok\xE2\x82", "\xED\xA0\x80"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        EXPECT_EQ(str(TCString(bad, sctUtf8ToAnsi)), "");
    }
    EXPECT_EQ(str(TCString("plain", sctUtf8ToAnsi)), "plain");
    // A null text also gives an empty string, in both directions.
    EXPECT_EQ(str(TCString(nullptr, sctUtf8ToAnsi)), "");
    EXPECT_EQ(str(TCString(nullptr, sctAnsiToUtf8)), "");
}

TEST(TCStringConvert, Utf16)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    // The last character lies outside the 16-bit range and takes two UTF-16 units, which explains
    // the two question marks at the end.
    const TCString s(u"Їжак €\U0001F600");
    EXPECT_EQ(str(s), "Їжак €??"); // one byte per UTF-16 unit
    char16_t buf[8];
    // The size includes the terminator, so a limit of 4 yields three characters.
    s.w_text(buf, 4);
    EXPECT_EQ(std::u16string(buf), u"Їжа");
    TCString e;
    e.w_text(buf, 8);
    // An empty string still writes its terminator, replacing what the call before left in buf.
    EXPECT_EQ(buf[0], 0);
}

TEST(TCStringSearch, PositionsTable)
{
    const TCString banana("banana");
    const TCString abc("abc");
    struct Row
    {
        const char* name;
        int got;
        int expect;
    };
    // charPos starts at the given index; charRevPos walks back from the end and stops at it, so
    // 'b' at 0 is not found from 2. str_rchr looks at the last character alone, hence -1 for 'n'.
    // str_r_chr counts matches from the right starting at 0, so 1 gives index 3 after passing 5,
    // and it does not look at index 0.
    const Row rows[] = {
        {"charPos", banana.charPos(0, 'a'), 1},
        {"charPos from 2", banana.charPos(2, 'a'), 3},
        {"charPos past end", banana.charPos(6, 'a'), -1},
        {"charRevPos", banana.charRevPos(0, 'a'), 5},
        {"charRevPos none after", banana.charRevPos(2, 'b'), -1},
        {"str_chr", banana.str_chr('n'), 2},
        {"str_rchr not last", banana.str_rchr('n'), -1},
        {"str_rchr last", banana.str_rchr('a'), 5},
        {"str_rchr empty", TCString().str_rchr('a'), -1},
        {"str_r_chr second", banana.str_r_chr('a', 1), 3},
        {"str_r_chr skips index 0", abc.str_r_chr('a', 0), -1},
        {"str_r_chr too many", banana.str_r_chr('a', 3), -1},
        {"pos", banana.pos("nan"), 2},
        {"pos absent", banana.pos("x"), -1},
        {"posIC", TCString("BaNaNa").posIC("ANA"), 1},
        {"countChar", static_cast<int>(banana.countChar('a')), 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.got, r.expect);
    }
}

TEST(TCStringPieces, PiecesTable)
{
    const TCString dots("a.b.c");
    struct Row
    {
        const char* name;
        TCString got;
        const char* expect;
    };
    // The number selects a separator counted from 0, from the left for the First members and from
    // the right for the Last ones; if there are too few, the piece is empty. With a set of
    // separators the order within the set decides, not the position: ",;" splits "a;b,c" at the
    // comma and turns to ';' when no comma exists. subString cuts a count that is too large to
    // what is left.
    const Row rows[] = {
        {"beforeFirst 0", dots.beforeFirst('.', 0), "a"},
        {"beforeFirst 1", dots.beforeFirst('.', 1), "a.b"},
        {"beforeFirst 2", dots.beforeFirst('.', 2), ""},
        {"afterFirst 0", dots.afterFirst('.', 0), "b.c"},
        {"afterLast 0", dots.afterLast('.', 0), "c"},
        {"beforeLast 0", dots.beforeLast('.', 0), "a.b"},
        {"beforeLast 1", dots.beforeLast('.', 1), "a"},
        {"missing", dots.beforeFirst('/', 0), ""},
        {"missing after", dots.afterLast('/', 0), ""},
        {"set order", TCString("a;b,c").beforeFirst(",;", 0), "a;b"},
        {"set falls through", TCString("a;b").afterFirst(",;", 0), "b"},
        {"set none", TCString("abc").beforeLast(",;", 0), ""},
        {"name", TCString(" key = value ").name(), "key"},
        {"value", TCString(" key = value ").value(), "value"},
        {"name no '='", TCString("key").name(), ""},
        {"value no '='", TCString("key").value(), ""},
        {"subString", TCString("hello").subString(2, 100), "llo"},
        {"subString at end", TCString("hello").subString(5, 1), ""},
        {"subString rest", TCString("hello").subString(1, 0xFFFFFFFFu), "ello"},
        {"upper", TCString("abc").upper(), "ABC"},
        {"minus", TCString("aabb") - TCString("ab"), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(str(r.got), r.expect);
    }
}

TEST(TCStringEdit, EditsTable)
{
    struct Row
    {
        const char* name;
        const char* input;
        // The lambdas capture nothing, so they convert to plain function pointers and each row can
        // carry its own edit.
        void (*edit)(TCString&);
        const char* expect;
    };
    // Points that are easy to break: rTrim leaves one blank of an all-blank text while trim
    // empties it; an index equal to the length changes nothing in setChar and insertChar; a NUL
    // from setChar cuts the text. Subtraction starts over after a removal, so "aabb" loses the
    // inner "ab" and then the one that closes up. The escaping edits do not add a second backslash
    // where one already stands.
    const Row rows[] = {
        {"rTrim", "ab  ", [](TCString& s) { s.rTrim(); }, "ab"},
        {"rTrim keeps first", "   ", [](TCString& s) { s.rTrim(); }, " "},
        {"trim blanks", " \t ", [](TCString& s) { s.trim(); }, ""},
        {"trim", "\t a b \t", [](TCString& s) { s.trim(); }, "a b"},
        {"lTrim", "  a ", [](TCString& s) { s.lTrim(); }, "a "},
        {"removeChars", "a  b\t\tc", [](TCString& s) { s.removeChars(" \t", 0); }, "abc"},
        {"removeChars replace", "a//b", [](TCString& s) { s.removeChars("/", '_'); }, "a__b"},
        {"minus again from start", "aabb", [](TCString& s) { s -= "ab"; }, ""},
        {"minus empty", "aabb", [](TCString& s) { s -= ""; }, "aabb"},
        {"minus self", "abab", [](TCString& s) { s -= static_cast<const TCString&>(s); }, ""},
        {"setChar nul", "abcd", [](TCString& s) { s.setChar('\0', 2); }, "ab"},
        {"setChar past end", "abcd", [](TCString& s) { s.setChar('x', 4); }, "abcd"},
        {"insertChar at end", "abcd", [](TCString& s) { s.insertChar(4, 'x'); }, "abcd"},
        {"insertChar front", "abcd", [](TCString& s) { s.insertChar(0, 'x'); }, "xabcd"},
        {"cutFirst", "abc", [](TCString& s) { s.cutFirst(); }, "bc"},
        {"cutLast", "abc", [](TCString& s) { s.cutLast(); }, "ab"},
        {"cutLast empty", "", [](TCString& s) { s.cutLast(); }, ""},
        {"shl", "abcdef", [](TCString& s) { s.shl(1, 2); }, "adef"},
        {"shl past end", "abcdef", [](TCString& s) { s.shl(4, 10); }, "abcd"},
        {"removeChar", "abc", [](TCString& s) { s.removeChar(1); }, "ac"},
        {"substChar", "a-b-c", [](TCString& s) { s.substChar('-', '/'); }, "a/b/c"},
        {"escape quotes", "a\"b\\\"c", [](TCString& s) { s.addQwotesBSlash(); }, "a\\\"b\\\"c"},
        {"escape leading", "\"\"", [](TCString& s) { s.addQwotesBSlash(); }, "\\\"\\\""},
        {"unescape quotes", "a\\\"b\\\"c", [](TCString& s) { s.removeQwotesBSlash(); }, "a\"b\"c"},
        {"escape symbol", "a:b\\:c", [](TCString& s) { s.addSymBSlash(':'); }, "a\\:b\\:c"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCString s(r.input);
        r.edit(s);
        EXPECT_EQ(str(s), r.expect);
        // Checked after every edit, because comparing by length would not notice a lost
        // terminator.
        EXPECT_EQ(s.c_str()[s.length()], '\0');
    }
}

TEST(TCStringEdit, CaseOfCyrillicLetters)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    // Letters such as Ё, Ґ, Ї, Є and Ў lie outside the continuous alphabet range of code page
    // 1251, so a fixed offset between cases does not work for them. Blanks and punctuation must
    // stay as they are.
    TCString s("Привіт, Ґанок! ЁЖ їєў QwE");
    EXPECT_EQ(str(s.upper()), "ПРИВІТ, ҐАНОК! ЁЖ ЇЄЎ QWE");
    EXPECT_EQ(str(s.lower()), "привіт, ґанок! ёж їєў qwe");
}

TEST(TCStringCompare, ExactAndIgnoringCase)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    struct Row
    {
        const char* a;
        const char* b;
        int ic;
    };
    // The result is exactly -1, 0 or 1. The row "_" against "a" fixes the direction of folding:
    // '_' is 0x5F, below 'a' at 0x61 but above 'A' at 0x41, so letters are compared in lower case.
    const Row rows[] = {
        {"abc", "ABC", 0}, {"Привет", "пРИВЕТ", 0}, {"Ёлка", "ёЛКА", 0}, {"Їжак", "їЖАК", 0}, {"a", "B", -1},
        {"b", "A", 1},     {"", "a", -1},           {"abc", "ab", 1},    {"_", "a", -1},      {"я", "Ю", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.a) + " / " + r.b);
        EXPECT_EQ(TCString(r.a).compareIC(r.b), r.ic);
    }
    const TCString s("abc");
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE("abc" == s);
    EXPECT_TRUE(s != "abd");
    EXPECT_TRUE(s == TCString("abc"));
    EXPECT_TRUE(s != TCString("ABC"));
    EXPECT_LT(TCString("a").compare("\xE0"), 0); // bytes compare unsigned
    // Null sorts below a text that is not empty.
    EXPECT_GT(s.compare(nullptr), 0);
}

TEST(TCStringParse, Numbers)
{
    struct Row
    {
        const char* name;
        const char* text;
        int radix;
        bool ok;
        std::uint64_t value;
    };
    // Differs from the values the good rows expect and from the 0 that out starts with, so a
    // refused text must really have stored the default.
    const unsigned defU = 77;
    // asUInt / asInt: the whole trimmed text must be a number in range.
    const Row uintRows[] = {
        {"hex auto", " 0x1F ", 0, true, 31},
        {"octal", "17", 8, true, 15},
        {"trailing", "12z", 0, false, defU},
        {"empty", "", 0, true, 0},
        {"max", "4294967295", 0, true, 4294967295u},
        {"overflow", "4294967296", 0, false, defU},
        {"minus", "-1", 0, false, defU},
        {"bad radix", "10", 37, false, defU},
        {"radix 1", "0", 1, false, defU},
        {"hex given", "ff", 16, true, 255},
        {"bare 0x", "0x", 0, false, defU},
    };
    for (const Row& r : uintRows) {
        SCOPED_TRACE(r.name);
        TCString s(r.text);
        unsigned out = 0;
        EXPECT_EQ(s.asUInt(out, defU, r.radix), r.ok);
        EXPECT_EQ(out, r.value);
    }
    TCString trimmed(" 0x1F ");
    int i = 0;
    EXPECT_TRUE(trimmed.asInt(i, -5, 0));
    EXPECT_EQ(i, 31);
    // Parsing trims the string itself, so the blanks are gone afterwards.
    EXPECT_EQ(str(trimmed), "0x1F");

    struct IntRow
    {
        const char* text;
        int radix;
        bool ok;
        int value;
    };
    // Decimal text is held to the signed range, so 2147483648 is refused. Hexadecimal text is
    // taken as a 32-bit pattern: 0xC0400000 is above INT32_MAX, yet accepted and stored as a
    // negative number.
    const IntRow intRows[] = {
        {"-2147483648", 0, true, INT32_MIN},
        {"2147483648", 0, false, -5},
        {"12z", 0, false, -5},
        {"0xC0400000", 0, true, static_cast<int>(0xC0400000u)},
        {"-12", 10, true, -12},
        {"", 0, true, 0},
    };
    for (const IntRow& r : intRows) {
        SCOPED_TRACE(r.text);
        TCString s(r.text);
        int out = 0;
        EXPECT_EQ(s.asInt(out, -5, r.radix), r.ok);
        EXPECT_EQ(out, r.value);
    }

    // asUInt64 / asInt64: a leading number is enough; only radix 10 and 16.
    const Row u64Rows[] = {
        {"trailing ignored", "42abc", 0, true, 42},
        {"hex", "0xFFFFFFFFFFFFFFFF", 0, true, UINT64_MAX},
        {"overflow", "18446744073709551616", 0, false, 9},
        {"radix 8", "17", 8, false, 9},
        {"radix 8 empty", "", 8, false, 9},
        {"empty leaves the output", "  ", 0, true, 1234},
        {"no digits", "x", 0, false, 9},
    };
    for (const Row& r : u64Rows) {
        SCOPED_TRACE(r.name);
        TCString s(r.text);
        // 1234 is neither a parsed value nor the default 9, so it shows whether out was written.
        // Blank text succeeds without writing, a failure writes 9, and radix 8 is refused even for
        // an empty text.
        std::uint64_t out = 1234;
        EXPECT_EQ(s.asUInt64(out, 9, r.radix), r.ok);
        EXPECT_EQ(out, r.value);
    }
    std::int64_t v = 0;
    // The digits without their sign are one above INT64_MAX, so the range check has to take the
    // minus into account.
    TCString neg("-9223372036854775808");
    EXPECT_TRUE(neg.asInt64(v, 1, 0));
    EXPECT_EQ(v, INT64_MIN);
    TCString big("9223372036854775808");
    EXPECT_FALSE(big.asInt64(v, 0xFFFFFFFFu, 0));
    EXPECT_EQ(v, 0xFFFFFFFFll); // the default is widened with zeros
    // As with asInt, hexadecimal is a bit pattern, and sixteen F digits mean -1.
    TCString hex("0xFFFFFFFFFFFFFFFF");
    EXPECT_TRUE(hex.asInt64(v, 0, 0));
    EXPECT_EQ(v, -1);
    TCString empty("");
    v = 77;
    EXPECT_TRUE(empty.asInt64(v, 5, 0));
    EXPECT_EQ(v, 77) << "the empty text leaves the output as it was";
}

TEST(TCStringParse, DoubleBoolAndBuffer)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    double d = 0;
    TCString a("2.5");
    EXPECT_TRUE(a.asDobule(d, 7.0));
    EXPECT_EQ(d, 2.5);
    // The whole text must be a number; one trailing letter makes the call fail and store the
    // default.
    TCString b("2.5x");
    EXPECT_FALSE(b.asDobule(d, 7.0));
    EXPECT_EQ(d, 7.0);
    TCString c(" -1e3 ");
    EXPECT_TRUE(c.asDobule(d, 7.0));
    EXPECT_EQ(d, -1000.0);

    struct Row
    {
        const char* text;
        bool ok;
        bool value;
    };
    // Case and surrounding blanks do not matter, and Cyrillic words and single letters are known
    // too. The last two rows fail; since out starts as false, the true they expect can come only
    // from the default argument.
    const Row rows[] = {{" Yes ", true, true},  {"Нет", true, false}, {"ДА", true, true},
                        {"д", true, true},      {"N", true, false},   {"TRUE", true, true},
                        {"maybe", false, true}, {"", false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const TCString s(r.text);
        bool out = false;
        EXPECT_EQ(s.asBool(out, true), r.ok);
        EXPECT_EQ(out, r.value);
        EXPECT_EQ(str(s), r.text); // works on a copy
    }

    unsigned char buf[4] = {};
    TCString hex(" 01 AB ff ");
    // The return value is the number of bytes decoded, not of characters read; blanks between the
    // pairs and mixed case are accepted.
    EXPECT_EQ(hex.asBuffer(buf, 4), 3);
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[1], 0xAB);
    EXPECT_EQ(buf[2], 0xFF);
}

TEST(TCStringBuild, HexBufferTexts)
{
    const unsigned char bytes[] = {0x01, 0xAB, 0x7F};
    TCString s;
    EXPECT_EQ(str(s.assignBuffer(bytes, 2)), "01AB");
    EXPECT_EQ(str(s.assignBuffer(bytes, 0)), "");
    // The last argument selects lower-case digits. With a null prefix a blank stands before each
    // byte, the first included.
    EXPECT_EQ(str(s.assignBufferEx(bytes, 2, biaByte, nullptr, true)), " 01 ab");
    // Units wider than a byte are read lowest byte first, so 01 AB becomes ab01.
    EXPECT_EQ(str(s.assignBufferEx(bytes, 2, biaWord, "0x", true)), "0xab01");
    // A byte that does not fill a unit is left out, here 0x7F. With biaDWord three bytes make no
    // full unit and the text is empty, as it is for an unknown unit type.
    EXPECT_EQ(str(s.assignBufferEx(bytes, 3, biaWord, "0x", false)), "0xAB01");
    EXPECT_EQ(str(s.assignBufferEx(bytes, 3, biaDWord, "", false)), "");
    EXPECT_EQ(str(s.assignBufferEx(bytes, 3, static_cast<TBinImportAs>(3), "", false)), "");
    const unsigned char q[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(str(s.assignBufferEx(q, 8, biaQWord, "", false)), "0807060504030201");
}

// Three thousand characters make the text outgrow the inline room by far. printf replaces the text
// and returns 3000 + 2; cat_printf returns the length of the added part alone, 5.
TEST(TCStringBuild, FormattingKeepsWholeText)
{
    TCString s("x");
    const std::string big(3000, 'b');
    EXPECT_EQ(s.printf("%s-%d", big.c_str(), 7), 3002);
    EXPECT_EQ(str(s), big + "-7");
    EXPECT_EQ(s.cat_printf("%05u", 42u), 5);
    EXPECT_EQ(str(s), big + "-700042");
    EXPECT_EQ(str(TCFString("%s=%x", "k", 255u)), "k=ff");
    TCString t("a");
    t.cat_sprintf("%c", 'b').cat_sprintf("%s", "c");
    // cat_sprintf returns the string, so calls can be chained.
    EXPECT_EQ(str(t), "abc");
    EXPECT_EQ(str(TCString("ab") + "cd" + TCString("ef")), "abcdef");
}

// A derived holder that frees its attached object through the callback.
class OwnedString : public TCString
{
public:
    explicit OwnedString(int* counter)
    {
        // The callback adds one to the int it is given, so the test can count the calls and the
        // object may live on the stack.
        freeCallback_ = [](void* p) { ++*static_cast<int*>(p); };
        assignObject(counter);
    }
};

// The copy is destroyed in the same scope as s. If it had taken the pointer along, the counter
// would end at 2 instead of 1, so it is read after the scope closes.
TEST(TCStringObject, FreeCallbackRunsOnShutDownAndCopiesDoNotCarryTheObject)
{
    int freed = 0;
    {
        OwnedString s(&freed);
        EXPECT_EQ(s.objectPtr(), &freed);
        const TCString copy(s);
        EXPECT_EQ(copy.objectPtr(), nullptr);
        EXPECT_EQ(s.object2text(), nullptr);
        EXPECT_EQ(s.object2data(), nullptr);
    }
    EXPECT_EQ(freed, 1);
    TCString plain;
    plain.assignObject(&freed);
    plain.freeObject(); // no callback: nothing happens
    EXPECT_EQ(freed, 1);
}

TEST(TCStringRaw, AccessorsAndCopies)
{
    const TCString s("hello");
    EXPECT_EQ(s.character(1), 'e');
    // s is const, so this is the reading index: past the end it gives NUL and does not grow the
    // string.
    EXPECT_EQ(s[10], '\0');
    EXPECT_EQ(s.first(), 'h');
    EXPECT_EQ(s.last(), 'o');
    EXPECT_EQ(TCString().last(), '\0');
    char buf[4];
    // Three characters and a NUL are written, so the buffer must be one larger than the count.
    EXPECT_STREQ(s.strncpy(buf, 3), "hel");
    char buf2[10];
    EXPECT_STREQ(s.strncpy(buf2, 9), "hello");
    TCString t("abc");
    t.clear();
    EXPECT_TRUE(t.isEmpty());
}

} // namespace

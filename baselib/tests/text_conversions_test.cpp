// Text conversions: code pages 1251 and 866, UTF-8 and UTF-16, base64, hexadecimal bytes,
// replacement and HTML entities, number and period texts, small C helpers, whole-file save.
// Plain literals are code page 1251 bytes (g++ converts the UTF-8 source), u8 literals UTF-8
// and u literals UTF-16, so the compiler's own converter is the independent reference.
#include <baselib/TCB64MemBuff.h>
#include <baselib/TCString.h>
#include <baselib/file_handles.h>
#include <baselib/text_base64.h>
#include <baselib/text_codepage.h>
#include <baselib/text_file.h>
#include <baselib/text_helpers.h>
#include <baselib/text_numbers.h>
#include <baselib/text_replace.h>
#include <baselib/text_utf8.h>

#include <testsupport/retry_settings.h>
#include <testsupport/temp_dir.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies by length and not up to the first NUL, so a text with a NUL inside is compared whole.
std::string str(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

// u8 literals have the type char8_t, which std::string does not accept, hence the cast. The copy
// ends at the first NUL.
std::string bytes(const char8_t* u8)
{
    return std::string(reinterpret_cast<const char*>(u8));
}

// The 127 characters of code page 1251 above 0x7F (0x98 has none), in byte order.
#define KVO_CP1251_HIGH(p)                                                                                                       \
    p##"ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї" p##"АБВГДЕЖЗИЙКЛМНОПРСТУ" \
                                                                                      "ФХЦЧШЩЪЫЬЭЮЯабвгдежз" \
                                                                                      "ийклмнопрстуфхцчшщъы" \
                                                                                      "ьэюя"
// The 128 characters of code page 866 above 0x7F, in byte order.
#define KVO_CP866_HIGH(p)                                                                                                                                                                                                                              \
    p##"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐" \
       "▀" p##"рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0"

std::string cp1251High()
{
    std::string s;
    // The counter is an int because a byte type could not reach the end value 0x100.
    for (int b = 0x80; b < 0x100; ++b) {
        if (b != 0x98) {
            s += static_cast<char>(b);
        }
    }
    return s;
}

TEST(CodePages, TablesAgreeWithTheCompilersConversion)
{
#ifdef KVO_LITERALS_UTF8
    // Without code page 1251 literals the plain texts below would hold UTF-8 bytes, and the
    // comparisons would say nothing about the tables.
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    // The plain literal is what the compiler made of the characters: the bytes 0x80..0xFF in order.
    const std::string compiled = KVO_CP1251_HIGH();
    // Checks the reference itself first. If the literal did not hold the expected 127 bytes, the
    // comparisons after it would be meaningless, so the test stops here.
    ASSERT_EQ(compiled, cp1251High());

    char* utf8 = nullptr;
    ASSERT_EQ(utf8_encode(KVO_CP1251_HIGH(), &utf8), 0);
    // (Expanded outside the check macros, which would quote the literal as a narrow text.)
    const std::string utf8of1251 = bytes(KVO_CP1251_HIGH(u8));
    EXPECT_EQ(std::string(utf8), utf8of1251);
    // The conversion allocates its result; it is released before the same pointer receives the
    // next one.
    deleteString(utf8);

    std::string oem;
    // No byte is left out, since code page 866 assigns a character to each of the 128 values.
    for (int b = 0x80; b < 0x100; ++b) {
        oem += static_cast<char>(b);
    }
    ASSERT_EQ(utf8_encode_cp(oem.c_str(), &utf8, 866), 0);
    const std::string utf8of866 = bytes(KVO_CP866_HIGH(u8));
    EXPECT_EQ(std::string(utf8), utf8of866);
    deleteString(utf8);

    // Each of the 127 characters takes one UTF-16 unit, so 200 units leave room for the
    // terminating NUL.
    std::vector<char16_t> wide(200);
    ch2wc(KVO_CP1251_HIGH(), wide.data(), static_cast<int>(wide.size()));
    const std::u16string utf16of1251 = KVO_CP1251_HIGH(u);
    EXPECT_EQ(std::u16string(wide.data()), utf16of1251);
}

TEST(CodePages, EveryAssignedByteRoundTripsThroughUtf8AndUtf16)
{
    // Starts at 1 because byte 0 would make an empty text, which utf8_encode refuses.
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char one[2] = {static_cast<char>(b), 0};
        const bool assigned = b != 0x98;

        char* utf8 = nullptr;
        ASSERT_EQ(utf8_encode(one, &utf8), 0);
        char* back = nullptr;
        ASSERT_EQ(utf8_decode(utf8, &back), 0);
        // Byte 0x98 has no character, so it does not survive the trip and comes back as a question
        // mark.
        EXPECT_EQ(std::string(back), assigned ? std::string(one) : std::string("?"));
        deleteString(utf8);
        deleteString(back);

        // Room for one unit and the NUL; the size passed to both conversions includes the NUL.
        char16_t w[2];
        ch2wc(one, w, 2);
        char narrow[2];
        wc2ch(w, narrow, 2);
        EXPECT_EQ(std::string(narrow), assigned ? std::string(one) : std::string("?"));
        // The constructor from UTF-16 must agree with wc2ch, including the question mark for 0x98.
        EXPECT_EQ(str(TCString(w)), std::string(narrow));

        TCString s(one);
        // Both members convert the string in place and return it, which is why the calls can be
        // chained and the result read from s.
        s.toUtf8().fromUtf8();
        EXPECT_EQ(str(s), std::string(narrow));
    }
}

TEST(CodePages, OemAndAnsi)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    // Every byte of code page 866 whose character code page 1251 also has comes back unchanged.
    unsigned kept = 0;
    for (int b = 1; b < 256; ++b) {
        const char one[2] = {static_cast<char>(b), 0};
        char ansi[2];
        char oem[2];
        toAnsi(one, ansi);
        toOem(ansi, oem);
        // A question mark means code page 1251 lacks the character. The real '?' (0x3F) is skipped
        // by the same test, so ASCII contributes 126 of its 127 nonzero bytes.
        if (ansi[0] != '?') {
            EXPECT_EQ(oem[0], one[0]) << b;
            ++kept;
        }
    }
    // ASCII but '?' itself, and the 77 shared characters: letters, Ёё Єє Її Ўў, ° · № ¤ and nbsp.
    EXPECT_EQ(kept, 126u + 77u);

    char buf[32] = "Привет, Ї!";
    // Source and target may be the same buffer because each byte turns into exactly one byte.
    toOem(buf, buf);
    EXPECT_STREQ(buf, "\x8F\xE0\xA8\xA2\xA5\xE2, \xF4!");
    toAnsi(buf, buf);
    EXPECT_STREQ(buf, "Привет, Ї!");
    char noI[] = "Іі";
    EXPECT_STREQ(toOem(noI, noI), "??"); // code page 866 has no Ukrainian І
    EXPECT_EQ(str(TCString("Ёё").oem().ansi()), "Ёё");

    // The last argument selects the code page: true compares as 866, false as 1251. The same bytes
    // mean other letters in the other page.
    EXPECT_EQ(rStrICmp("\x8F\xE0\xA8", "\xAF\x90\x88", true), 0); // "При" and "пРИ" in code page 866
    EXPECT_EQ(rStrICmp("Ёж", "ёЖ", false), 0);
    EXPECT_EQ(rStrICmp("а", "б", false), -1);
    // A null text compares equal to an empty one.
    EXPECT_EQ(rStrICmp(nullptr, "", false), 0);
    // The case functions write into the text they are given, so it has to be an array and not a
    // literal. The second call works on the already capitalised text.
    char mixed[] = "AbЁёЇї";
    EXPECT_STREQ(strUpper(mixed), "ABЁЁЇЇ");
    EXPECT_STREQ(strLower(mixed), "abёёїї");
}

// The case maps pair letters one to one: every byte that changes in one direction comes back
// in the other, and applying a map twice changes nothing more.
TEST(CodePages, CaseMapsPairLetters)
{
    // Counts the bytes that strLower changes, that is the capitals.
    unsigned pairs = 0;
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        char lo[2] = {static_cast<char>(b), 0};
        char up[2] = {static_cast<char>(b), 0};
        strLower(lo);
        strUpper(up);
        // Maps the result of one direction back through the other, so a small letter shared by two
        // capitals would be noticed.
        char loUp[2] = {lo[0], 0};
        char upLo[2] = {up[0], 0};
        strUpper(loUp);
        strLower(upLo);
        if (lo[0] != static_cast<char>(b)) {
            EXPECT_EQ(loUp[0], static_cast<char>(b)); // b is a capital: its small letter maps back
            ++pairs;
        }
        if (up[0] != static_cast<char>(b)) {
            EXPECT_EQ(upLo[0], static_cast<char>(b));
        }
        // No byte may change in both directions: a letter is either the capital or the small one
        // of its pair.
        EXPECT_FALSE(lo[0] != static_cast<char>(b) && up[0] != static_cast<char>(b));
        char twice[2] = {lo[0], 0};
        EXPECT_EQ(strLower(twice)[0], lo[0]);
    }
    // 26 Latin capitals, А..Я, and Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Ё Є Ї І Ѕ.
    EXPECT_EQ(pairs, 26u + 32u + 15u);
}

TEST(Utf8, InvalidFormsAreRejected)
{
    struct Row
    {
        const char* name;
        const char* utf8;
    };
    // The overlong rows starting with C0, E0 and F0 spell '/' (0x2F) in more bytes than it needs.
    // ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
    const Row rows[] = {
        {"overlong two-byte '/'", "\xC0\xAF"},
        {"overlong C1", "\xC1\xBF"},
        {"overlong three-byte", "\xE0\x80\xAF"},
        {"overlong four-byte", "\xF0\x80\x80\xAF"},
        {"bad continuation", "\xC3\x28"},
        {"cut three-byte", "\xE2\x82"},
        {"cut at the end", "ab\xD0"},
        {"stray continuation", "\x80"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80"},
        {"FF", "\xFF"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A nonnull start value shows that the function itself sets the pointer to null on
        // failure.
        char* out = reinterpret_cast<char*>(1);
        EXPECT_EQ(utf8_decode(r.utf8, &out), -1);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(make_unicode_string(r.utf8), nullptr);
        // A failed conversion leaves the string's old text in place.
        TCString s("keep");
        s.fromUtf8(r.utf8);
        EXPECT_EQ(str(s), "keep");
    }
}

TEST(Utf8, ValidFormsAndSurrogates)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    char* out = nullptr;
    ASSERT_EQ(utf8_encode("Я", &out), 0);
    EXPECT_EQ(std::string(out), "\xD0\xAF");
    deleteString(out);
    ASSERT_EQ(utf8_decode("\xD0\xAF", &out), 0);
    EXPECT_EQ(std::string(out), "Я");
    deleteString(out);

    // Characters code page 1251 lacks become '?'; the largest scalar value is still valid.
    ASSERT_EQ(utf8_decode("a\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", &out), 0);
    // One question mark stands for each character, not for each byte: the eleven bytes after 'a'
    // are U+4E2D, U+1F600 and U+10FFFF.
    EXPECT_EQ(std::string(out), "a???");
    deleteString(out);
    // Decoding an empty text succeeds and allocates an empty result, which still has to be
    // released. Encoding one is refused, as the checks below show.
    ASSERT_EQ(utf8_decode("", &out), 0);
    EXPECT_EQ(std::string(out), "");
    deleteString(out);

    char* untouched = reinterpret_cast<char*>(1);
    EXPECT_EQ(utf8_encode("", &untouched), kUtf8NoText);
    // With kUtf8NoText the output pointer is not written, unlike a failed decode of bad bytes,
    // which sets it to null. A caller must not release it after this result.
    EXPECT_EQ(untouched, reinterpret_cast<char*>(1));
    EXPECT_EQ(utf8_encode_cp("a", &untouched, 1252), kUtf8NoText);
    // An unsupported code page gives -1 when decoding, but kUtf8NoText when encoding.
    EXPECT_EQ(utf8_decode_cp("a", &out, 437), -1);

    // U+1F600 lies above U+FFFF, so it takes the surrogate pair D83D DE00 in UTF-16 and has to
    // become one four-byte form again on the way back.
    char16_t* w = make_unicode_string("\xF0\x9F\x98\x80z");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w), u"\U0001F600z");
    char* u8 = make_utf8_string(w);
    ASSERT_NE(u8, nullptr);
    EXPECT_EQ(std::string(u8), "\xF0\x9F\x98\x80z");
    deleteString(w);
    deleteString(u8);
    // Half a surrogate pair has no UTF-8 form. Neither a high half followed by a letter nor a low
    // half standing alone gives a partial result; both give null.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(make_utf8_string(lone), nullptr);
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(make_utf8_string(loneLow), nullptr);
}

TEST(Utf8, HexUnitListing)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    // Each UTF-16 unit is written as '#', its hexadecimal value without leading zeros, and a
    // comma, which also follows the last one. The Cyrillic letter is U+0411.
    EXPECT_EQ(str(utf8_encodeHex("AБ", kCodePageAnsi)), "#41,#411,");
    EXPECT_EQ(str(utf8_decodeHex("#41,#411,", kCodePageAnsi)), "AБ");
    // Blanks around the items are ignored and U+4E2D becomes '?'. The zero unit ends the text, so
    // #42 is not added.
    EXPECT_EQ(str(utf8_decodeHex(" #41 , #4E2D ,#0,#42,", kCodePageAnsi)), "A?");
    EXPECT_EQ(str(utf8_encodeHex("", kCodePageAnsi)), "");
    // Byte 0x80 is the Cyrillic capital A, U+0410, in code page 866.
    EXPECT_EQ(str(utf8_encodeHex("\x80", kCodePageOem)), "#410,");
}

TEST(Base64, EncodeDecode)
{
    struct Row
    {
        const char* plain;
        const char* encoded;
    };
    // The rows cover input lengths that leave 0, 1 and 2 bytes in the last group, thus no pad, two
    // pads and one pad, besides empty input.
    const Row rows[] = {
        {"Man", "TWFu"}, {"Ma", "TWE="}, {"M", "TQ=="}, {"", ""}, {"hello!!", "aGVsbG8hIQ=="}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.plain);
        char out[32];
        // The length goes in as the room in the buffer and comes back as the number of symbols
        // written, without the NUL.
        unsigned outLen = sizeof out;
        const unsigned n = static_cast<unsigned>(std::strlen(r.plain));
        ASSERT_EQ(base64_encode(reinterpret_cast<const unsigned char*>(r.plain), n, out, &outLen), 0);
        EXPECT_STREQ(out, r.encoded);
        EXPECT_EQ(outLen, std::strlen(r.encoded));
        // base64_Size does not count the NUL either, so a buffer of exactly that size is one byte
        // too small for base64_encode.
        EXPECT_EQ(base64_Size(static_cast<int>(n)), static_cast<int>(outLen));

        unsigned char back[32];
        unsigned backLen = sizeof back;
        ASSERT_EQ(base64_decode(r.encoded, outLen, back, &backLen), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), backLen), r.plain);
    }
    char small[8];
    // "Man" needs four symbols and a NUL. Four bytes are refused, and the needed five are reported
    // back through the same variable.
    unsigned room = 4;
    EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char*>("Man"), 3, small, &room), -1);
    EXPECT_EQ(room, 5u);
    EXPECT_EQ(base64_Size(-3), 0);
    // The encoded length of the largest inputs does not fit an int: refused, never negative garbage.
    EXPECT_EQ(base64_Size(1610612733), 2147483644);
    // 1610612733 bytes are 536870911 groups of three and give 2147483644 symbols. One byte more
    // starts another group, and 536870912 * 4 = 2147483648 is past INT_MAX.
    EXPECT_EQ(base64_Size(1610612734), -1);
    EXPECT_EQ(base64_Size(INT_MAX), -1);
}

TEST(Base64, BrokenInput)
{
    struct Row
    {
        const char* name;
        const char* text;
        unsigned room;
        int result;
        const char* decoded;
    };
    // The result is -2 for a broken group and -1 for too little room. The decoded bytes get no
    // NUL, so room for 3 is enough for "Man". A padded group does not end the text: "TQ==" gives
    // "M" and decoding goes on with "TWFu".
    const Row rows[] = {
        {"blanks and line end skipped", "TW Fu\r\n", 8, 0, "Man"},
        {"junk skipped", "T*W.F!u", 8, 0, "Man"},
        {"cut group", "TWF", 8, -2, nullptr},
        {"room short", "TWFu", 2, -1, nullptr},
        {"room exact", "TWFu", 3, 0, "Man"},
        {"pad first", "=TWF", 8, -2, nullptr},
        {"pad second", "T=WF", 8, -2, nullptr},
        {"symbol after pad", "TQ=a", 8, -2, nullptr},
        {"two groups", "TQ==TWFu", 8, 0, "MMan"},
        {"only pads", "====", 8, -2, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        unsigned char out[8];
        unsigned outLen = r.room;
        EXPECT_EQ(base64_decode(r.text, static_cast<unsigned>(std::strlen(r.text)), out, &outLen), r.result);
        // The failing rows carry no expected text, and what the buffer then holds is not checked.
        if (r.decoded) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outLen), r.decoded);
        }
    }
    // The length given bounds the read even without a NUL.
    unsigned char out[8];
    unsigned outLen = sizeof out;
    // Four of the eight symbols are passed, so the second group stays unread and three bytes come
    // out.
    EXPECT_EQ(base64_decode("TWFuTWFu", 4, out, &outLen), 0);
    EXPECT_EQ(outLen, 3u);
}

TEST(Base64, StringMembersRoundTripAllByteValues)
{
    std::vector<unsigned char> data(256);
    for (unsigned i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(255 - i);
    }
    // The sizes leave 0, 1 and 2 bytes over in the last group: 3 leaves none, 100 and 256 leave
    // one, 2 leaves two. Size 0 must succeed with an empty text.
    for (int n : {0, 1, 2, 3, 100, 256}) {
        SCOPED_TRACE(n);
        TCString s;
        ASSERT_TRUE(s.toBase64(data.data(), n));
        EXPECT_EQ(static_cast<int>(s.length()), base64_Size(n));
        std::vector<unsigned char> back(300);
        // Holds the room on the way in and the number of decoded bytes on the way out, so it is
        // set afresh in each round.
        std::uint32_t len = static_cast<std::uint32_t>(back.size());
        ASSERT_TRUE(s.fromBase64(back.data(), &len));
        ASSERT_EQ(len, static_cast<unsigned>(n));
        EXPECT_EQ(0, std::memcmp(back.data(), data.data(), len));
    }
    TCString s;
    EXPECT_FALSE(s.toBase64(data.data(), -1));
    // A cut group: the member reports it as false, where base64_decode gives -2.
    s = "TWF";
    std::uint32_t len = 8;
    unsigned char out[8];
    EXPECT_FALSE(s.fromBase64(out, &len));
}

TEST(Base64, GrowableBuffer)
{
    TCB64MemBuff buf;
    unsigned put = 0;
    // putChar returns 0 while it accepts bytes, so the loop ends at the first refusal and put then
    // holds the number of bytes accepted.
    while (buf.putChar(static_cast<unsigned char>(put)) == 0) {
        ++put;
    }
    EXPECT_EQ(put, TCB64MemBuff::kLimit);
    EXPECT_EQ(buf.getCursor(), TCB64MemBuff::kLimit);
    // The stored values wrap at 256, so position 1000 holds 1000 - 3 * 256 = 232. It also shows
    // that bytes put in early are still there once the buffer is full.
    EXPECT_EQ(buf.getBuffer()[1000], static_cast<unsigned char>(1000));

    const unsigned char data[] = {7, 8};
    TCB64MemBuff reader(data, 2);
    unsigned char c = 0;
    EXPECT_EQ(reader.getChar(&c), 0);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(reader.getChar(&c), 0);
    EXPECT_EQ(c, 8);
    // Reading past the last byte gives -1, so a byte value cannot be mistaken for the end.
    EXPECT_EQ(reader.getChar(&c), -1);
    reader.setMaxLineLength(76);
    EXPECT_EQ(reader.getMaxLineLength(), 76u);
}

TEST(Hex, Hex2Bin)
{
    struct Row
    {
        const char* text;
        int n;
        int stored;
        std::vector<unsigned char> expect;
    };
    // n is the largest number of bytes to store, not the text's length, and zero or less stores
    // nothing. Blanks, tabs and line ends are skipped, a single digit left at the end is dropped,
    // and a pair with a bad digit stores 0 before reading goes on: "0G12" gives 00 12.
    const Row rows[] = {
        {"01 AB ff", 8, 3, {0x01, 0xAB, 0xFF}},
        {"ABC", 8, 1, {0xAB}},
        {"01 AB ff", 2, 2, {0x01, 0xAB}},
        {"01AB", 0, 0, {}},
        {"01AB", -1, 0, {}},
        {"", 8, 0, {}},
        {"0G12", 8, 2, {0x00, 0x12}},
        {"GG", 8, 1, {0x00}},
        {"  \n 7f\t80", 8, 2, {0x7F, 0x80}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        unsigned char out[8];
        // The fill value makes a write past the reported count visible. No row stores more than 3
        // bytes, so the byte checked below is inside the buffer.
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(hex2bin(out, r.n, r.text), r.stored);
        EXPECT_EQ(std::vector<unsigned char>(out, out + r.stored), r.expect);
        EXPECT_EQ(out[r.stored], 0xEE); // nothing written past the count
    }
}

TEST(Replace, ReplaceStringTable)
{
    struct Row
    {
        const char* name;
        const char* text;
        const char* from;
        const char* to;
        unsigned flags;
        unsigned count;
        const char* expect;
    };
    // With kReplaceAll a replacement can form a new occurrence with the text before it, which is
    // replaced and counted too: "aab" becomes "ab", then "b", count 2. If the new text contains
    // the old one, that would never end, so each original occurrence is replaced once: "aa"
    // becomes "xaxa". Under kReplaceIgnoreCase this containment test ignores case as well.
    const Row rows[] = {
        {"all", "banana", "a", "b", kReplaceAll, 3, "bbnbnb"},
        {"first only", "banana", "a", "b", 0, 1, "bbnana"},
        {"all ignoring case", "bAnAna", "A", "b", kReplaceAll | kReplaceIgnoreCase, 3, "bbnbnb"},
        {"exact misses case", "bAnAna", "a", "b", 0, 1, "bAnAnb"},
        {"repeat from the start", "aab", "ab", "b", kReplaceAll, 2, "b"},
        {"repeat reaches back", "xaaabbby", "ab", "", kReplaceAll, 3, "xy"},
        {"repeat ignoring case", "AaBb", "ab", "", kReplaceAll | kReplaceIgnoreCase, 2, ""},
        {"replacement meets text", "aXc", "Xc", "Xb", kReplaceAll, 1, "aXb"},
        {"growing", "<<<", "<", "&lt;", kReplaceAll, 3, "&lt;&lt;&lt;"},
        {"to holds from: one pass", "aa", "a", "xa", kReplaceAll, 2, "xaxa"},
        {"to holds from ignoring case", "aA", "a", "A", kReplaceAll | kReplaceIgnoreCase, 2, "AA"},
        {"equal", "abc", "b", "b", kReplaceAll, 0, "abc"},
        {"absent", "abc", "z", "y", kReplaceAll, 0, "abc"},
        {"empty from", "abc", "", "y", kReplaceAll, 0, "abc"},
        {"to empty", "a-b-c", "-", "", kReplaceAll, 2, "abc"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCString s(r.text);
        EXPECT_EQ(tcsReplaceString(s, r.from, r.to, r.flags), r.count);
        EXPECT_EQ(str(s), r.expect);
    }
    TCString self("ab");
    // The text is also the pattern here, so the replacement must not lose the pattern while it
    // changes the text.
    EXPECT_EQ(tcsReplaceString(self, self, "x", kReplaceAll), 1u);
    EXPECT_EQ(str(self), "x");
}

// The one-pass replacement must agree with the plain rule: replace the leftmost occurrence,
// search again from the start, until none is left. Small texts over two letters reach the cases
// where a replacement forms a new occurrence with the text before it.
TEST(Replace, RepeatedReplacementAgreesWithThePlainRule)
{
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper half is used.
        return seed >> 16;
    };
    auto word = [&](unsigned maxLen) {
        // The length runs from 1 to maxLen, so the pattern is never empty.
        std::string w(1 + next() % maxLen, 'a');
        for (char& c : w) {
            c = next() % 2 ? 'a' : 'b';
        }
        return w;
    };
    unsigned checked = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = word(12);
        const std::string from = word(3);
        std::string to = word(3);
        // About a quarter of the rounds delete the pattern, since a deletion easily joins the text
        // on both sides into a new occurrence.
        if (next() % 4 == 0) {
            to.clear();
        }
        // When the new text contains the old one, the plain rule would not end, and the function
        // makes one pass instead. The two are not comparable, so the round is skipped.
        if (to.find(from) != std::string::npos || from == to) {
            continue;
        }
        std::string expect = text;
        unsigned count = 0;
        bool ended = true;
        // The plain rule itself: each search starts again at position 0, after the replacement has
        // been made.
        for (std::size_t p; (p = expect.find(from)) != std::string::npos;) {
            expect.replace(p, from.size(), to);
            // Some pairs might keep forming new occurrences even though the new text does not
            // contain the old one. Such a round is given up after more than 1000 replacements and
            // left out.
            if (++count > 1000) {
                ended = false;
                break;
            }
        }
        if (!ended) {
            continue;
        }
        SCOPED_TRACE(text + " : " + from + " -> " + to);
        TCString s(text.c_str());
        EXPECT_EQ(tcsReplaceString(s, from.c_str(), to.c_str(), kReplaceAll), count);
        EXPECT_EQ(str(s), expect);
        ++checked;
    }
    // Rounds are skipped above, so this makes sure that enough of the 3000 were really compared.
    EXPECT_GT(checked, 1000u);
}

TEST(Replace, HtmlEntities)
{
    // Angle brackets and double quotes are replaced; an ampersand stays as it is, in both
    // directions.
    EXPECT_EQ(str(chr2htm("a<b\"")), "a&lt;b&quot;");
    EXPECT_EQ(str(chr2htm("x>y & z")), "x&gt;y & z");
    EXPECT_EQ(str(htm2chr("&lt;&gt;&quot;&amp;")), "<>\"&amp;");
    for (const char* x : {"", "plain", "<tag attr=\"v\">&amp;</tag>", "&lt;already&gt;"}) {
        SCOPED_TRACE(x);
        // Since the ampersand is not escaped, a text that already contains entities does not come
        // back unchanged: "&lt;already&gt;" passes chr2htm as it is, and htm2chr then turns it
        // into "<already>".
        EXPECT_EQ(str(htm2chr(chr2htm(x))), std::string(x).find("&lt;") == 0 ? "<already>" : x);
    }
    TCString s("a\"b");
    // The Str form changes its argument and returns that same object, unlike chr2htm, which
    // returns a new text.
    EXPECT_EQ(&chr2htmStr(s), &s);
    EXPECT_EQ(str(s), "a&quot;b");
    TCString d("CN=a,");
    EXPECT_EQ(str(removeLastDelimiter(d, ',')), "CN=a");
    // The comma is already gone, so a second call must leave the last letter alone.
    EXPECT_EQ(str(removeLastDelimiter(d, ',')), "CN=a");
    TCString e;
    EXPECT_EQ(str(removeLastDelimiter(e, ',')), "");
}

TEST(NumberTexts, GroupsAndPeriods)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    struct Row
    {
        std::string got;
        const char* expect;
    };
    // getNumberText puts two blanks after the first group and one between the later ones; a single
    // group keeps one trailing blank. getFileSizeText divides by its second argument, takes 0 as
    // no division, and uses single blanks. For periods, 90061 = 86400 + 3600 + 60 + 1. Zero days,
    // hours and minutes are left out, but the seconds are shown even when 0.
    const Row rows[] = {
        {str(getNumberText(5)), "5 "},
        {str(getNumberText(0)), "0 "},
        {str(getNumberText(1234567)), "1  234 567"},
        {str(getNumberText(1000005)), "1  000 005"},
        {str(getNumberText(4294967295u)), "4  294 967 295"},
        {str(getFileSizeText(1002003, 1)), "1 002 003"},
        {str(getFileSizeText(2048, 1024)), "2"},
        {str(getFileSizeText(1000000, 1)), "1 000 000"},
        {str(getFileSizeText(5, 0)), "5"},
        {str(getPeriodText(90061)), "1 дн.1 ч.1 мин.1 cек."},
        {str(getPeriodText(59)), "59 cек."},
        {str(getPeriodText(0)), "0 cек."},
        {str(getPeriodText(3600)), "1 ч.0 cек."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expect);
        EXPECT_EQ(r.got, r.expect);
    }
    // The seconds' word starts with a Latin c, the rest is Cyrillic.
    EXPECT_EQ(str(getPeriodText(1)), std::string("1 c\xE5\xEA."));
}

TEST(Helpers, CStringAndBufferHelpers)
{
    const char zeros[] = {0, 0, 0, 0, 1};
    EXPECT_TRUE(isZeroBuffer(zeros, 4));
    // The two bytes from index 3 are 0 and 1. A length of zero counts as a zero buffer.
    EXPECT_FALSE(isZeroBuffer(zeros + 3, 2));
    EXPECT_TRUE(isZeroBuffer(zeros, 0));

    int pos = 0;
    // The result is the difference of the first unequal bytes, 99 - 88 = 11, and their index is
    // stored in pos.
    EXPECT_EQ(memcmp_ex("abcd", "abXd", 4, &pos), 'c' - 'X');
    EXPECT_EQ(pos, 2);
    // pos is also the index where the comparison starts. Starting at 3 passes over the difference
    // at 2, so the result is 0 and pos stays unchanged. A caller has to set it before each call.
    pos = 3;
    EXPECT_EQ(memcmp_ex("abcd", "abXd", 4, &pos), 0);
    EXPECT_EQ(pos, 3);
    pos = 0;
    EXPECT_GT(memcmp_ex("\x01", "\xFF", 1, &pos), 0); // signed bytes: 1 > -1

    // Both helpers change the text in place, so they get arrays. removeChar takes out neighbouring
    // occurrences as well.
    char colons[] = "a::b";
    EXPECT_STREQ(removeChar(colons, ':'), "ab");
    char dashes[] = "a-b-c";
    EXPECT_STREQ(changeChar(dashes, '-', '/'), "a/b/c");

    char* copy = newString("text");
    EXPECT_STREQ(copy, "text");
    EXPECT_EQ(deleteString(copy), 0);
    // A null source gives an allocated empty text and not null, so it has to be released like any
    // other.
    char* empty = newString(nullptr);
    EXPECT_STREQ(empty, "");
    deleteString(empty);
    EXPECT_EQ(deleteString(nullptr), 0);
}

TEST(TextFile, SaveStrWritesWholeTextAndReportsFailure)
{
#ifdef KVO_LITERALS_UTF8
    GTEST_SKIP() << "code page 1251 literals need g++";
#endif
    testsupport::TempDir dir;
    const TCString text("line 1\nрядок 2\n");
    TCString path(dir.file("out.txt").c_str());
    path += "_файл"; // a code page 1251 name reaches the file system as UTF-8
    ASSERT_TRUE(saveStr(text, path));
    // Opened through the standard library under the UTF-8 name, so the check does not depend on
    // the code that wrote the file. Binary mode keeps the line ends as they were saved.
    std::ifstream in(dir.file("out.txt") + bytes(u8"_файл"), std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), str(text));
    // An empty text is a valid save, even over a file that has content.
    EXPECT_TRUE(saveStr("", path));
    // Folders missing from the path are not created; the save reports failure.
    EXPECT_FALSE(saveStr(text, TCString(dir.file("missing/dir/out.txt").c_str())));
}

// A save that cannot finish must leave the old file whole: here another holder keeps the file
// exclusive (an in-place rewrite would ignore that and overwrite it), then the path runs through a
// regular file. Both fail for the superuser too.
TEST(TextFile, FailedSaveKeepsTheOldFile)
{
    testsupport::TempDir dir;
    const std::string target = dir.file("kept.txt");
    // The unnamed stream is closed at the end of this statement, so the content is in the file
    // before anything else opens it.
    std::ofstream(target, std::ios::binary) << "old content";
    // Opens the file again on each call, so it shows what the path holds at that moment.
    const auto slurp = [&] {
        std::ifstream in(target, std::ios::binary);
        std::stringstream got;
        got << in.rdbuf();
        return got.str();
    };
    {
        const testsupport::RetrySettings fast(2, 1);
        const int holder = openFile(target.c_str(), 137); // read, exclusive, share-aware
        // Without a valid handle nothing would hold the file, and the save below could succeed for
        // the wrong reason.
        ASSERT_GT(holder, 0);
        EXPECT_FALSE(saveStr("new", TCString(target.c_str())));
        // Released before the file is read back, since the exclusive hold could get in the way of
        // the check.
        closeFile(holder);
    }
    EXPECT_EQ(slurp(), "old content");

    // The path uses the regular file as a folder, so nothing can be created below it.
    EXPECT_FALSE(saveStr("new", TCString((target + "/inner.txt").c_str())));
    EXPECT_EQ(slurp(), "old content");
    // Counts the entries in the folder. The one expected is kept.txt, so a leftover from either
    // failed save would make it two.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
        1)
        << "no temporary file is left behind";
}

} // namespace

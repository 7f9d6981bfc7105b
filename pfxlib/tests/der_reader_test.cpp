// DER readers and writer: lengths, the objects both reading paths build, where the two paths
// differ, and clean refusals of truncated, over-long, indefinite and deeply nested input.
#include "pfx_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace tev::asn1;
using pfxtest::derHex;
using pfxtest::hexBytes;
using pfxtest::thrown;

TEST(DerLengths, ReadAndWrite)
{
    struct Row
    {
        const char* bytes;
        std::uint32_t length;
    };
    // A first byte below 0x80 is the length itself; otherwise its low seven bits count the length
    // bytes that follow. 8180 has one such byte, 0x80, and gives 128. A count of zero is the
    // indefinite form, returned as 0xFFFFFFFF, and the second byte of 8000 plays no part in it.
    const Row reads[] = {
        {"00", 0},           {"7F", 127},           {"8180", 128}, {"820100", 256}, {"8400000100", 256},
        {"80", 0xFFFFFFFFu}, {"8000", 0xFFFFFFFFu}, {"8101", 1} /* not minimal, taken */};
    for (const Row& r : reads) {
        SCOPED_TRACE(r.bytes);
        const tev::CTvByteArray b = hexBytes(r.bytes);
        tev::CTvByteArrayInputStream in(b);
        EXPECT_EQ(readDERLength(in), r.length);
        // The first reader has used up its stream, so the second one gets its own over the same
        // bytes.
        tev::CTvByteArrayInputStream in2(b);
        EXPECT_EQ(CTvDERInputStream(&in2).readLength(), r.length);
    }
    // 0x85 announces five length bytes. The count alone decides: the value here is only 256, yet
    // it is refused.
    const tev::CTvByteArray five = hexBytes("850000000100");
    tev::CTvByteArrayInputStream in(five);
    EXPECT_EQ(thrown<CASN1Exception>([&] { readDERLength(in); }),
              "E:DERInputStream: размер длины DER более 4-х байт не поддерживается. Длина DER=5");

    // The writer picks the shortest form: 127 fits one byte, 128 needs the 81 prefix, 256 needs
    // two length bytes, and 0x01000000 is the first value that needs four.
    const Row writes[] = {
        {"7F", 127}, {"8180", 128}, {"820100", 256}, {"8401000000", 0x01000000u}, {"84FFFFFFFF", 0xFFFFFFFFu},
        {"00", 0}};
    for (const Row& r : writes) {
        SCOPED_TRACE(r.bytes);
        tev::CTvByteArrayOutputStream out;
        CTvDEROutputStream(&out).writeLength(r.length);
        EXPECT_EQ(pfxtest::hexOf(out.bytes()), r.bytes);
    }
}

// What a reader makes of the bytes: the class and the DER it writes back, or the refusal.
template <class Read> std::string outcome(Read read, const char* hex)
{
    std::string result;
    const std::string err = thrown<tev::CTvException>([&] {
        // If the reader throws, result stays empty and the text of the exception is returned
        // instead. Writing the object inside the same lambda means that a failure to encode is
        // reported too.
        const auto obj = read(hexBytes(hex));
        // Class name and rewritten DER are joined so that one string shows both what was built and
        // what was lost: C10105 comes back as 810105, since the private class is not kept.
        result = obj->className() + " " + derHex(*obj);
    });
    return err == "<none>" ? result : err;
}

TEST(DerReaders, BothPathsTable)
{
    struct Row
    {
        const char* name;
        const char* input;
        const char* fromStream; // readDERObject
        const char* fromMemory; // CTvDERInputStream::readObject
    };
    // Both columns are needed because the readers check in a different order. For BF1F0100 the
    // stream reader takes 1F as a length of 31 and names the tag, while the memory reader first
    // finds that 31 bytes are not there. An empty bit string, 030100, is refused by one and
    // accepted by the other. In 24020400 the tag is 0x04 with the constructed bit 0x20 added.
    const Row rows[] = {
        {"sequence of one integer", "3003020105", "CTvDERSequence 3003020105", "CTvDERSequence 3003020105"},
        {"explicit tag", "A003020105", "CTvDERTaggedObject A003020105", "CTvDERTaggedObject A003020105"},
        {"several values under a tag are an implicit sequence", "A006020105020106",
         "CTvDERTaggedObject A006020105020106", "CTvDERTaggedObject A006020105020106"},
        {"primitive context tag holds octets", "8002ABCD", "CTvDERTaggedObject 8002ABCD",
         "CTvDERTaggedObject 8002ABCD"},
        {"empty constructed tag", "A100", "CTvDERTaggedObject A100", "CTvDERTaggedObject A100"},
        {"empty primitive tag", "8200", "CTvDERTaggedObject 8200", "CTvDERTaggedObject 8200"},
        {"private class is written back as context", "C10105", "CTvDERTaggedObject 810105",
         "CTvDERTaggedObject 810105"},
        {"high tag number", "BF0100", "E:Обнаружен неподдерживаемый тэг: 0xBF длиной 1.",
         "E:Обнаружен неподдерживаемый тэг"},
        {"high tag number, length beyond the data", "BF1F0100",
         "E:Обнаружен неподдерживаемый тэг: 0xBF длиной 31.", "E:Ошибка чтения объекта."},
        {"empty bit string", "030100", "E:Недопустимая длина DER-кодированного значения BIT_STRING",
         "CTvDERBitString 030100"},
        {"bit string without content", "0300", "E:Недопустимая длина DER-кодированного значения BIT_STRING",
         "E:"},
        {"constructed octet string", "24020400", "E:Неизвестный тэг: 0x24 длиной 2.",
         "CTvDERUnknownTag 24020400"},
        {"boolean of two bytes", "01020000", "E:Недопустимая длина DER-кодированного значения BOOLEAN",
         "E:Недопустимая длина DER-кодированного значения BOOLEAN"},
        {"boolean kept as read", "010101", "CTvDERBoolean 010101", "CTvDERBoolean 010101"},
        {"unknown universal tag", "0703414243", "CTvDERUnknownTag 0703414243", "CTvDERUnknownTag 0703414243"},
        {"enumerated is reduced", "0A020005", "CTvDEREnumerated 0A0105", "CTvDEREnumerated 0A0105"},
        {"integer is kept as read", "02020005", "CTvDERInteger 02020005", "CTvDERInteger 02020005"},
        {"null with content", "050100", "CTvDERNull 0500", "CTvDERNull 0500"},
        {"non-minimal length", "30810402810105", "CTvDERSequence 3003020105", "CTvDERSequence 3003020105"},
        {"odd BMP string", "1E03004100", "E:Недопустимая длина BMPString", "E:Недопустимая длина BMPString"},
        {"universal string of 6 bytes", "1C06000000410000",
         "E:Длина UNIVERSAL_STRING должна быть кратной 4-м байтам",
         "E:Длина UNIVERSAL_STRING должна быть кратной 4-м байтам"},
        {"identifier of 17 bytes", "06112A86240201010101010101010101010101", "E:Слишком длинный OID.",
         "E:Слишком длинный OID."},
        {"unused bits of 8", "03020800", "E:DERBitString: Недопустимое значение pad_bits.",
         "E:DERBitString: Недопустимое значение pad_bits."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each path starts from the hex text again, so neither depends on how far the other one
        // read.
        EXPECT_EQ(outcome(pfxtest::readStream, r.input), r.fromStream);
        EXPECT_EQ(outcome(pfxtest::readMemory, r.input), r.fromMemory);
    }
}

TEST(DerReaders, HostileInputIsRefusedCleanly)
{
    struct Row
    {
        const char* name;
        const char* input;
        const char* fromStream;
        const char* fromMemory;
    };
    // The lengths fail at different levels. In 3005020105 the outer value claims 5 bytes and has
    // 3. In 3003020205 the outer length fits, but the integer inside claims 2 bytes and has 1. In
    // A00402010530 the tag holds a whole integer and then a lone 30 with no length byte. The bare
    // "E:" stands for a refusal whose message is empty.
    const Row rows[] = {
        // The stream reader once took the bytes up to the end of the data as the whole value.
        {"indefinite sequence", "3080020105 0000", "E:Неопределённая длина DER не поддерживается: тэг 0x30.",
         "E:Ошибка чтения объекта."},
        {"indefinite tag", "A080020105 0000", "E:Неопределённая длина DER не поддерживается: тэг 0xA0.",
         "E:Ошибка чтения объекта."},
        {"sequence longer than the data", "3005020105", "E:Неожиданный конец данных.",
         "E:Ошибка чтения объекта."},
        {"element longer than its sequence", "3003020205", "E:Неожиданный конец данных.",
         "E:Ошибка чтения объекта."},
        {"huge length", "0484FFFFFFF0AB", "E:Неожиданный конец данных.", "E:Ошибка чтения объекта."},
        {"primitive cut short", "040501", "E:Неожиданный конец данных.", "E:Ошибка чтения объекта."},
        // The tag reader once ended its list quietly at a value cut short, dropping it.
        {"value cut inside a tag", "A00402010530", "E:", "E:"},
        {"no length byte", "30", "E:", "E:"},
        {"nothing at all", "", "E:", "E:"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(outcome(pfxtest::readStream, r.input), r.fromStream);
        EXPECT_EQ(outcome(pfxtest::readMemory, r.input), r.fromMemory);
    }
}

// kMaxDERDepth nested sequences around an integer, plus `extra` more levels; the tag byte chosen.
std::string nested(unsigned levels, const char* tagHex)
{
    // Starts from INTEGER 5 and wraps it from the inside out, so every length is known before its
    // header is put in front.
    std::string hex = "020105";
    for (unsigned i = 0; i < levels; ++i) {
        // Two hex digits make one byte, so the content length is half the text.
        const std::size_t len = hex.size() / 2;
        char head[16];
        // The first 63 levels have contents of 3 to 127 bytes and short headers. The next content
        // is 129 bytes and gets 82 0081, which is not minimal but is taken by the readers. Four
        // hex digits limit the content to 65535 bytes.
        if (len < 128) {
            std::snprintf(head, sizeof head, "%s%02X", tagHex, static_cast<unsigned>(len));
        } else {
            std::snprintf(head, sizeof head, "%s82%04X", tagHex, static_cast<unsigned>(len));
        }
        hex = head + hex;
    }
    return hex;
}

TEST(DerReaders, NestingIsBounded)
{
    // A sequence, a set and a context tag each have to count towards the same depth.
    for (const char* tag : {"30", "31", "A0"}) {
        SCOPED_TRACE(tag);
        const std::string deepest = nested(kMaxDERDepth, tag);
        // A position of 0 means that the outcome begins with a class name, so the object was read;
        // a refusal would begin with "E:".
        EXPECT_EQ(outcome(pfxtest::readStream, deepest.c_str()).rfind("CT", 0), 0u);
        EXPECT_EQ(outcome(pfxtest::readMemory, deepest.c_str()).rfind("CT", 0), 0u);
        // One level more must fail in both readers, which fixes the bound exactly and not just
        // roughly.
        const std::string tooDeep = nested(kMaxDERDepth + 1, tag);
        const std::string refusal = "E:DER: глубина вложенности объектов больше 64.";
        EXPECT_EQ(outcome(pfxtest::readStream, tooDeep.c_str()), refusal);
        EXPECT_EQ(outcome(pfxtest::readMemory, tooDeep.c_str()), refusal);
    }
    // Far deeper input, of the kind that would exhaust the stack without a bound.
    std::string hostile;
    // 100000 headers of indefinite length. The memory reader refuses this form at the outermost
    // one, so the message is the one for a bad length and not the one for depth.
    for (int i = 0; i < 100000; ++i) {
        hostile += "3080";
    }
    EXPECT_EQ(outcome(pfxtest::readMemory, hostile.c_str()), "E:Ошибка чтения объекта.");
    std::string hostileStream;
    // Each header claims 0x000FFFFF bytes, 1048575, while the whole input has only 120000, so both
    // the length and the depth give a reason to refuse.
    for (int i = 0; i < 20000; ++i) {
        hostileStream += "A084000FFFFF";
    }
    // Either refusal will do here; what matters is that the call returns with an error and does
    // not run out of stack.
    EXPECT_NE(outcome(pfxtest::readStream, hostileStream.c_str()).find("E:"), std::string::npos);
}

TEST(DerReaders, ReaderLeavesFollowingBytes)
{
    const tev::CTvByteArray two = hexBytes("020101 020102");
    tev::CTvByteArrayInputStream in(two);
    // The reader hands over a raw pointer that the caller owns, hence the unique_ptr.
    const std::unique_ptr<CASN1Object> first(readDERObject(in));
    const std::unique_ptr<CASN1Object> second(readDERObject(in));
    EXPECT_EQ(derHex(*first), "020101");
    EXPECT_EQ(derHex(*second), "020102");
    // Each call must take exactly its three bytes: one too many would spoil the second value, one
    // too few would leave the stream short of its end.
    EXPECT_TRUE(in.atEnd());
}

} // namespace

// XML parsers: text, line lists and files into trees, directives and macros with their bounds,
// hostile documents, the thread's current parser, and the writer read back by the parser and by
// expat itself.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <expat.h>

#include <baselib/TCStringList.h>
#include <baselib/text_codepage.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <testsupport/code_page.h>
#include <testsupport/temp_dir.h>

#include "xml_pool.h"
#include "xml_test_util.h"

namespace {

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

int parseText(TCXMLNodeParser& p, const std::string& text)
{
    TCString t(text.c_str());
    return p.doParse(t);
}

// A text of all the bytes, NULs among them.
TCString bytesText(const std::string& bytes)
{
    TCString t;
    t.allocate(static_cast<unsigned>(bytes.size()), false);
    std::memcpy(t.bufferPtr(), bytes.data(), bytes.size());
    t.setLength(static_cast<int>(bytes.size()));
    return t;
}

TEST(XmlParser, TextsBecomeElementText)
{
    struct Row
    {
        const char* name;
        const char* doc;
        const char* expected;
    };
    const Row rows[] = {
        {"one character", "<a>5</a>", "5"},
        {"blanks around", "<a>  x y  </a>", "x y"},
        {"entities keep their blanks", "<a>a &amp; b</a>", "a & b"},
        {"line feeds inside", "<a>\n  one\n  two\n</a>", "one\n  two"},
        {"pieces around children", "<a>x<b/> y</a>", "xy"},
        {"cdata", "<a><![CDATA[<&>]]></a>", "<&>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TCXMLNodeParser p;
        ASSERT_EQ(parseText(p, r.doc), 0);
        EXPECT_STREQ(p.rootPtr()->getValue().c_str(), r.expected);
    }
}

TEST(XmlParser, UnclosedRootLoadsAndBrokenXmlFails)
{
    TCXMLNodeParser p;
    EXPECT_EQ(parseText(p, "<a><b x=\"1\"/>"), 0);
    ASSERT_NE(p.rootPtr(), nullptr);
    EXPECT_EQ(p.rootPtr()->nodesCount(), 1);

    xmltest::JournalRecorder journal;
    EXPECT_EQ(static_cast<uint32_t>(parseText(p, "<a><b></a>")), KVO_E_PARSE);
    EXPECT_TRUE(journal.has(KVO_E_PARSE, "Ошибка XML:Error at 1:"));
    EXPECT_NE(p.getError(), 0);
    char small[8];
    EXPECT_EQ(std::strlen(p.getErrorText(small, sizeof small)), sizeof small - 1); // cut to the buffer
    char untouched[2] = {'q', 'q'};
    p.getErrorText(untouched, 0);
    EXPECT_EQ(untouched[0], 'q');
}

// A text without any element gives no tree: the parse fails instead of answering 0 with no root.
TEST(XmlParser, TextsWithoutAnElementFail)
{
    testsupport::TempDir dir;
    writeFile(dir.file("empty.xml"), "");
    for (const char* text : {"", "   \n", "<?xml version=\"1.0\"?>", "<!-- nothing -->"}) {
        SCOPED_TRACE(text);
        xmltest::JournalRecorder journal;
        TCXMLNodeParser p;
        EXPECT_EQ(static_cast<uint32_t>(parseText(p, text)), KVO_E_PARSE);
        EXPECT_EQ(p.rootPtr(), nullptr);
        EXPECT_TRUE(journal.has(KVO_E_PARSE, "Ошибка XML:"));
        TCStringList lines;
        lines.add(text);
        EXPECT_EQ(p.doParse(&lines), static_cast<int>(XML_ERROR_NO_ELEMENTS));
    }
    TCXMLNodeParser p;
    EXPECT_EQ(static_cast<uint32_t>(p.load(dir.file("empty.xml").c_str())), KVO_E_PARSE);
}

TEST(XmlParser, AttributesConvertToCodePageAndKeepLineFeeds)
{
    KVO_NEEDS_CP1251_LITERALS();
    TCXMLNodeParser p;
    ASSERT_EQ(parseText(p, "<a v=\"Привет\\мир\" w=\"&#x0456;\"/>"), 0);
    EXPECT_STREQ(p.rootPtr()->value("v")->value.c_str(), "Привет\nмир");
    EXPECT_STREQ(p.rootPtr()->value("w")->value.c_str(), "і"); // U+0456 is in the code page

    // Long ASCII runs are taken several bytes at a time: a backslash or a letter at any place of
    // such a run is still found.
    for (size_t at = 0; at < 20; ++at) {
        for (const char* mark : {"\\", "ж"}) {
            std::string v(20, 'x');
            v.replace(at, 1, mark);
            TCXMLNodeParser q;
            ASSERT_EQ(parseText(q, "<a v=\"" + v + "\"/>"), 0);
            std::string want(20, 'x');
            want.replace(at, 1, mark[0] == '\\' ? "\n" : mark);
            ASSERT_STREQ(q.rootPtr()->value("v")->value.c_str(), want.c_str()) << at << mark;
        }
    }
}

// Names and attribute values are held in the code page: a value naming a character outside it
// would be held as '?', so the document is refused. Element text keeps such characters.
TEST(XmlParser, CharactersOutsideTheCodePageAreRefusedInNamesAndValues)
{
    struct Row
    {
        const char* name;
        const char* doc;
        bool refused;
    };
    const Row rows[] = {
        {"value of the root", "<a v=\"&#x4E00;\"/>", true},
        {"value of a child", "<a><b w=\"x&#20013;y\"/></a>", true},
        {"value beyond the basic plane", "<a v=\"&#x1F600;\"/>", true},
        {"value with a character of the code page", "<a v=\"&#x20AC;&#x0456;\"/>", false},
        {"element text", "<a>&#x4E00;</a>", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        xmltest::JournalRecorder journal;
        TCXMLNodeParser p;
        const int status = parseText(p, r.doc);
        if (r.refused) {
            EXPECT_EQ(static_cast<uint32_t>(status), KVO_E_PARSE);
            EXPECT_TRUE(journal.has(KVO_E_PARSE, "вне кодовой страницы"));
        } else {
            EXPECT_EQ(status, 0);
        }
    }
    TCXMLNodeParser p;
    ASSERT_EQ(parseText(p, "<a v=\"&#x20AC;&#x0456;\"/>"), 0);
    EXPECT_STREQ(p.rootPtr()->value("v")->value.c_str(), "€і");
}

// A large document reaches the parser in pieces: values, texts and Cyrillic letters that straddle
// a piece boundary must arrive whole, and an error far into the text must report its own line.
TEST(XmlParser, LargeDocumentsParseAcrossPieces)
{
    std::string doc = "<root>\n";
    int elements = 0;
    while (doc.size() < 200000) {
        doc += "<e n=\"" + std::to_string(elements) + "\" v=\"Значение с\\косой " + std::to_string(elements) +
               "\">Текст &amp; ещё " + std::to_string(elements) + "</e>\n";
        ++elements;
    }
    const std::string good = doc + "</root>\n";
    TCXMLNodeParser p;
    ASSERT_EQ(parseText(p, good), 0);
    ASSERT_EQ(p.rootPtr()->nodesCount(), elements);
    for (int i = 0; i < elements; ++i) {
        TCXMLNode* e = p.rootPtr()->at(i);
        const std::string n = std::to_string(i);
        ASSERT_EQ(e->getIntAttr("n", 10, -1), i);
        ASSERT_STREQ(e->value("v")->value.c_str(), ("Значение с\nкосой " + n).c_str());
        TCString text;
        text.toUtf8(("Текст & ещё " + n).c_str());
        ASSERT_STREQ(e->getValue().c_str(), text.c_str());
    }

    xmltest::JournalRecorder journal;
    const int lines = elements + 1;
    EXPECT_EQ(static_cast<uint32_t>(parseText(p, doc + "<bad></root>\n")), KVO_E_PARSE);
    EXPECT_EQ(p.getLine(), lines + 1);
}

// A NUL byte is no XML: a document holding one is refused with the parser's error at the NUL's
// place, by the file, text and line routes alike, and no tree is left. A file used to load as the
// document cut at its first NUL.
TEST(XmlParser, DocumentsHoldingANulAreRefused)
{
    const std::string nul(1, '\0');
    struct Row
    {
        const char* name;
        std::string document;
        int line;
        int column;
    };
    const Row rows[] = {
        {"between elements", "<cfg><a/>" + std::string(4, '\0') + "<b/><c/></cfg>", 1, 9},
        {"after the root element", "<cfg><a/></cfg>" + nul, 1, 15},
        {"first byte", nul + "<cfg/>", 1, 0},
        {"inside a value on the second line", "<cfg>\n<a v=\"x" + nul + "y\"/></cfg>", 2, 7},
        {"inside text", "<cfg>\n<a>t" + nul + "</a>\n</cfg>", 2, 4},
    };
    testsupport::TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file("nul.xml");
        writeFile(path, row.document);
        TCStringList lines;
        for (size_t from = 0;;) {
            const size_t end = row.document.find('\n', from);
            lines.insert(new TCString(bytesText(row.document.substr(from, end - from))));
            if (end == std::string::npos) {
                break;
            }
            from = end + 1;
        }
        for (const char* route : {"file", "text", "lines"}) {
            SCOPED_TRACE(route);
            xmltest::JournalRecorder journal;
            TCXMLNodeParser p;
            if (std::strcmp(route, "file") == 0) {
                EXPECT_EQ(static_cast<uint32_t>(p.load(path.c_str())), KVO_E_PARSE);
            } else if (std::strcmp(route, "text") == 0) {
                TCString text = bytesText(row.document);
                EXPECT_EQ(static_cast<uint32_t>(p.doParse(text)), KVO_E_PARSE);
            } else {
                EXPECT_EQ(p.doParse(&lines), static_cast<int>(XML_ERROR_INVALID_TOKEN));
            }
            EXPECT_EQ(p.rootPtr(), nullptr);
            EXPECT_EQ(p.getError(), static_cast<int>(XML_ERROR_INVALID_TOKEN));
            EXPECT_EQ(p.getLine(), row.line);
            EXPECT_EQ(p.getColumn(), row.column);
            EXPECT_TRUE(journal.has(KVO_E_PARSE, "Ошибка XML:"));
        }
    }

    // An included file holding a NUL fails the document that includes it.
    writeFile(dir.file("sub.xml"), "<sub/>" + nul + "<more/>");
    writeFile(dir.file("main.xml"), "<main><__include href=\"sub.xml\"/></main>");
    TCXMLNodeParser p;
    EXPECT_EQ(static_cast<uint32_t>(p.load(dir.file("main.xml").c_str())), KVO_E_PARSE);
}

TEST(XmlParser, LinesEndWithLineBreaks)
{
    TCStringList lines;
    lines.add("<a v=\"1\"");
    lines.add("w=\"2\">");
    lines.add("one");
    lines.add("two</a>");
    TCXMLNodeParser p;
    EXPECT_EQ(p.doParse(&lines), 0);
    ASSERT_NE(p.rootPtr(), nullptr);
    EXPECT_NE(p.rootPtr()->value("w"), nullptr);
    EXPECT_STREQ(p.rootPtr()->getValue().c_str(), "one\ntwo");

    xmltest::JournalRecorder journal;
    TCStringList bad;
    bad.add("  <a><b></a>  ");
    EXPECT_EQ(p.doParse(&bad), static_cast<int>(XML_ERROR_TAG_MISMATCH));
    EXPECT_TRUE(journal.has(KVO_E_PARSE, "Стока: \"<a><b></a>\""));
}

TEST(XmlParser, LoadAndSaveFiles)
{
    KVO_NEEDS_CP1251_LITERALS();
    testsupport::TempDir dir;
    xmltest::JournalRecorder journal;
    TCXMLNodeParser p;
    EXPECT_EQ(p.save(nullptr), -1); // nothing loaded or saved
    const std::string missing = dir.file("missing.xml");
    EXPECT_EQ(static_cast<uint32_t>(p.load(missing.c_str())), 0xC0800002u);
    EXPECT_TRUE(journal.has(0xC0800002u, missing));

    // Files are code page 1251 text whatever their declaration says.
    const std::string path = dir.file("doc.xml");
    writeFile(path, "<a n=\"\xCF\xF0\xE8\xE2\xE5\xF2\">\xEC\xE8\xF0</a>");
    ASSERT_EQ(p.load(path.c_str()), 0);
    EXPECT_STREQ(p.rootPtr()->value("n")->value.c_str(), "Привет");
    EXPECT_STREQ(p.rootPtr()->getValue().c_str(), "\xD0\xBC\xD0\xB8\xD1\x80"); // text held as UTF-8

    p.rootPtr()->addAttribute("m", "1");
    p.rootPtr()->setModified(true);
    ASSERT_EQ(p.save(nullptr), 0);
    EXPECT_FALSE(p.rootPtr()->isModified());
    TCXMLNodeParser again;
    ASSERT_EQ(again.load(path.c_str()), 0);
    xmltest::expectSameTree(p.rootPtr(), again.rootPtr());
}

// The tree survives save and load unchanged: names and texts with markup characters, quotes,
// line feeds, Cyrillic and characters the code page lacks.
TEST(XmlParser, WrittenTreeReadsBackTheSame)
{
    KVO_NEEDS_CP1251_LITERALS();
    const char* doc = "<конфиг a=\"x &amp; y &lt;z&gt; &quot;q&quot;\" b=\"перв\\втор\" c=\"&#9;t&#13;\">"
                      "<узел>текст &amp; &lt;разметка&gt; ]]&gt; &#x2603; &#13;</узел>"
                      "<t><![CDATA[a\n  b]]></t>"
                      "<e v=\"Ёё\"/>"
                      "</конфиг>";
    testsupport::TempDir dir;
    TCXMLNodeParser p;
    ASSERT_EQ(parseText(p, doc), 0);
    const std::string path = dir.file("out.xml");
    ASSERT_EQ(p.save(path.c_str()), 0);

    TCXMLNodeParser back;
    ASSERT_EQ(back.load(path.c_str()), 0);
    xmltest::expectSameTree(p.rootPtr(), back.rootPtr());
    EXPECT_STREQ(back.rootPtr()->findNode("t")->getValue().c_str(), "a\n  b");

    // The written file is well-formed for expat too, read as what it is: code page 1251.
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> x(XML_ParserCreate("windows-1251"),
                                                              XML_ParserFree);
    // expat knows no code page 1251 of its own: tell it the byte values.
    XML_SetUnknownEncodingHandler(
        x.get(),
        [](void*, const XML_Char*, XML_Encoding* info) -> int {
            for (int b = 0; b < 256; ++b) {
                const char in[2] = {static_cast<char>(b), 0};
                char16_t w[2] = {0, 0};
                ch2wc(in, w, 2);
                info->map[b] = b < 0x80 ? b : static_cast<int>(w[0]);
            }
            info->data = nullptr;
            info->convert = nullptr;
            info->release = nullptr;
            return XML_STATUS_OK;
        },
        nullptr);
    EXPECT_EQ(XML_Parse(x.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(x.get())) << "\n"
        << bytes;
}

class XmlDirectives : public ::testing::Test
{
protected:
    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = dir_.file(name);
        writeFile(path, text);
        return path;
    }
    testsupport::TempDir dir_;
    xmltest::JournalRecorder journal_;
};

TEST_F(XmlDirectives, IncludeInsertsTheFileRelativeToItsFolder)
{
    file("sub.xml", "<sub k=\"1\"><leaf/></sub>");
    const std::string main =
        file("main.xml", "<root><holder><__include href=\"sub.xml\" extra=\"e\"><in/></__include>"
                         "<after/></holder></root>");
    TCXMLNodeParser p;
    ASSERT_EQ(p.load(main.c_str()), 0);
    TCXMLNode* sub = p.rootPtr()->findNode("holder\\sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->flags().checkFlags(TCXMLNode::kIncludedRoot));
    EXPECT_STREQ(sub->getStringAttr("href", "").c_str(), "sub.xml");
    EXPECT_STREQ(sub->getStringAttr("extra", "").c_str(), "e");
    EXPECT_NE(sub->findNode("in"), nullptr); // nested in the directive: goes to the included root
    EXPECT_NE(p.rootPtr()->findNode("holder\\after"), nullptr);
    EXPECT_EQ(sub->findNode("leaf")->getLevel(), sub->getLevel() + 1);
}

TEST_F(XmlDirectives, SubstitutionAndMacros)
{
    TCXMLNodeParser p;
    ASSERT_EQ(parseText(p, "<root>"
                           "<__defines><dir>abc</dir><bs>a\\b</bs></__defines>"
                           "<templates><common><x/><y/></common></templates>"
                           "<use><__subst href=\"\\templates\\common\"><z/></__subst></use>"
                           "<m v=\"$dir\" w=\"$nothing\" l=\"$bs\"/>"
                           "</root>"),
              0);
    TCXMLNode* use = p.rootPtr()->findNode("use");
    ASSERT_EQ(use->nodesCount(), 3);
    EXPECT_STREQ(use->at(0)->c_str(), "x");
    EXPECT_TRUE(use->at(0)->flags().checkFlags(TCXMLNode::kSubstituted));
    EXPECT_STREQ(use->at(2)->c_str(), "z"); // nested in the directive: goes to the current element
    EXPECT_EQ(p.rootPtr()->findNode("templates\\common")->nodesCount(), 2);
    TCXMLNode* m = p.rootPtr()->findNode("m");
    EXPECT_STREQ(m->value("v")->value.c_str(), "abc");
    EXPECT_STREQ(m->value("w")->value.c_str(), "$nothing");
    EXPECT_STREQ(m->value("l")->value.c_str(), "a\nb");
    EXPECT_NE(p.rootPtr()->findNode("__defines"), nullptr); // stays as an ordinary element
}

// A macro's value is the value the same text written literally gives, whatever form the document
// comes in: the definition's text used to reach the value as UTF-8 while every other value is in
// the code page, and a definition under a Cyrillic name was not found.
TEST_F(XmlDirectives, MacroValuesEqualTheSameTextWrittenLiterally)
{
    KVO_NEEDS_CP1251_LITERALS();
    const std::string body = "<r><__defines><org>Привет, мир</org><орг>Ёж\\ёж №1</орг>"
                             "<ref>&#1055;ривет &amp; &#x44F;</ref></__defines>"
                             "<m a=\"$org\" b=\"$орг\" c=\"$ref\"/>"
                             "<l a=\"Привет, мир\" b=\"Ёж\\ёж №1\" c=\"&#1055;ривет &amp; &#x44F;\"/></r>";
    TCString utf8;
    utf8.toUtf8(body.c_str());
    struct Row
    {
        const char* name;
        std::string document;
        bool codePage; // the document's bytes are code page 1251
    };
    const Row rows[] = {
        {"code page document", body, true},
        {"code page document with its encoding declared",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n" + body, true},
        {"UTF-8 document with its encoding declared",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::string(utf8.c_str()), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "text");
            TCXMLNodeParser p;
            if (fromFile) {
                ASSERT_EQ(p.load(file("macros.xml", row.document).c_str()), 0);
            } else {
                ASSERT_EQ(parseText(p, row.document), 0);
            }
            TCXMLNode* m = p.rootPtr()->findNode("m");
            TCXMLNode* l = p.rootPtr()->findNode("l");
            ASSERT_TRUE(m != nullptr && l != nullptr);
            for (const char* name : {"a", "b", "c"}) {
                SCOPED_TRACE(name);
                ASSERT_NE(m->value(name), nullptr);
                EXPECT_STREQ(m->value(name)->value.c_str(), l->value(name)->value.c_str());
            }
            if (row.codePage) {
                EXPECT_STREQ(m->value("a")->value.c_str(), "Привет, мир");
                EXPECT_STREQ(m->value("b")->value.c_str(), "Ёж\nёж №1");
                EXPECT_STREQ(m->value("c")->value.c_str(), "Привет & я");
            }
        }
    }

    // A character the code page lacks refuses the document whether written in the value or
    // taken from a definition; neither becomes a '?'.
    for (const char* doc : {"<r><l v=\"&#x2603;\"/></r>",
                            "<r><__defines><snow>&#x2603;</snow></__defines><m v=\"$snow\"/></r>"}) {
        SCOPED_TRACE(doc);
        journal_.lines().clear();
        TCXMLNodeParser p;
        EXPECT_EQ(parseText(p, doc), static_cast<int>(KVO_E_PARSE));
        EXPECT_TRUE(journal_.has(KVO_E_PARSE, "1251"));
    }
}

TEST_F(XmlDirectives, DirectiveFailures)
{
    struct Row
    {
        const char* name;
        const char* doc;
        uint32_t code;
        const char* text;
    };
    const Row rows[] = {
        {"unknown directive", "<r><__foo href=\"x\"/></r>", KVO_E_OPERATION,
         "Неизвестная дирректива:  \"__foo\"!"},
        {"missing reference", "<r><__include/></r>", 0xC0D00001u,
         "В директиве \"include\" отсутствует ссылка!"},
        {"substitution not found", "<r><__subst href=\"\\nothing\"/></r>", KVO_E_OPERATION,
         "Макроподстановка \"\\nothing\" не найдена!"},
        {"missing file", "<r><__include href=\"nowhere.xml\"/></r>", 0xC0800002u, "nowhere.xml"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        xmltest::JournalRecorder::lines().clear();
        TCXMLNodeParser p;
        EXPECT_EQ(static_cast<uint32_t>(parseText(p, r.doc)), KVO_E_PARSE);
        EXPECT_TRUE(journal_.has(r.code, r.text));
    }
    // Short names and "__defines" are never directives.
    TCXMLNodeParser p;
    EXPECT_EQ(parseText(p, "<r><_/><__defines/><a/></r>"), 0);
    EXPECT_EQ(p.rootPtr()->nodesCount(), 3);
}

// Each runaway document is refused with its journal line, quickly.
TEST_F(XmlDirectives, RunawayDirectivesAreBounded)
{
    file("self.xml", "<s><__include href=\"self.xml\"/></s>");
    file("one.xml", "<one><__include href=\"two.xml\"/></one>");
    file("two.xml", "<two><__include href=\"./one.xml\"/></two>");
    for (int i = 0; i <= 17; ++i) {
        file("d" + std::to_string(i) + ".xml",
             i < 17 ? "<d><__include href=\"d" + std::to_string(i + 1) + ".xml\"/></d>" : "<d/>");
    }
    std::string substs = "<r><a/>";
    for (int i = 0; i < 40; ++i) {
        substs += "<__subst href=\"\\\"/>";
    }
    substs += "</r>";
    std::string doubling = "<r><l0><x/><x/></l0>";
    for (int i = 1; i <= 25; ++i) {
        doubling += "<l" + std::to_string(i) + "><__subst href=\"\\l" + std::to_string(i - 1) +
                    "\"/><__subst href=\"\\l" + std::to_string(i - 1) + "\"/></l" + std::to_string(i) + ">";
    }
    doubling += "</r>";
    std::string deep;
    for (int i = 0; i < 2000; ++i) {
        deep += "<n>";
    }
    struct Row
    {
        const char* name;
        std::string load; // a file to load, else
        std::string text; // a text to parse
        const char* journal;
    };
    const Row rows[] = {
        {"self-include", dir_.file("self.xml"), "", "Циклическое включение файла"},
        {"include cycle", dir_.file("one.xml"), "", "Циклическое включение файла"},
        {"include depth 17", dir_.file("d0.xml"), "", "Превышена глубина вложения файлов (16)"},
        {"40 substitutions of the root", "", substs, "ссылается на сам элемент или его предка"},
        {"doubling substitutions", "", doubling, "Превышено число элементов документа (1000000)"},
        {"deep nesting", "", deep, "Превышена глубина вложения элементов (1024)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        xmltest::JournalRecorder::lines().clear();
        TCXMLNodeParser p;
        const int status = r.load.empty() ? parseText(p, r.text) : p.load(r.load.c_str());
        EXPECT_EQ(static_cast<uint32_t>(status), KVO_E_PARSE);
        EXPECT_TRUE(journal_.has(KVO_E_OPERATION, r.journal));
    }
    // Sixteen nested includes are still allowed.
    TCXMLNodeParser ok;
    EXPECT_EQ(ok.load(dir_.file("d1.xml").c_str()), 0);
}

TEST_F(XmlDirectives, DirectivesOffForOutsideDocuments)
{
    file("secret.xml", "<secret/>");
    TCXMLNodeParser p;
    p.setDirectives(false);
    ASSERT_EQ(parseText(p, "<r><__defines><d>x</d></__defines><__include href=\"secret.xml\"/>"
                           "<__subst href=\"\\\"/><a v=\"$d\" __inherits=\"\\\"/></r>"),
              0);
    TCXMLNode* r = p.rootPtr();
    EXPECT_EQ(r->nodesCount(), 4); // every directive is an ordinary element
    EXPECT_EQ(r->findNode("secret"), nullptr);
    EXPECT_STREQ(r->findNode("a")->value("v")->value.c_str(), "$d");
    EXPECT_STREQ(r->findNode("a")->value("__inherits")->value.c_str(), "\n");
}

TEST(XmlParser, HostileDocuments)
{
    const std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
                               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                               "<r v=\"&g;\">&g;</r>";
    testsupport::TempDir dir;
    writeFile(dir.file("outside.txt"), "fetched");
    const std::string external =
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + dir.file("outside.txt") + "\">]><r>&x;</r>";
    xmltest::JournalRecorder journal;
    {
        TCXMLNodeParser p;
        EXPECT_EQ(static_cast<uint32_t>(parseText(p, laughs)), KVO_E_PARSE); // amplification refused by expat
    }
    {
        TCXMLNodeParser p;
        EXPECT_EQ(parseText(p, external), 0);
        EXPECT_STREQ(p.rootPtr()->getValue().c_str(), ""); // never fetched
    }
}

TEST(XmlParser, CurrentParserIsPerThreadAndChained)
{
    EXPECT_EQ(TCXMLNodeParser::current(), nullptr);
    {
        TCXMLNodeParser outer;
        EXPECT_EQ(TCXMLNodeParser::current(), &outer);
        {
            TCXMLNodeParser inner;
            TCXMLNodeParser unchained(false);
            EXPECT_EQ(TCXMLNodeParser::current(), &inner);
            TCXMLNodeParser* seen = &inner;
            std::thread([&] { seen = TCXMLNodeParser::current(); }).join();
            EXPECT_EQ(seen, nullptr);
        }
        EXPECT_EQ(TCXMLNodeParser::current(), &outer);
        // Destroyed out of turn: the chain skips it.
        auto* middle = new TCXMLNodeParser;
        TCXMLNodeParser top;
        delete middle;
        {
            TCXMLNodeParser probe;
        }
        EXPECT_EQ(TCXMLNodeParser::current(), &top);
    }
    EXPECT_EQ(TCXMLNodeParser::current(), nullptr);

    // Macros defined on one thread are not seen by a parse on another.
    TCXMLNodeParser defs;
    ASSERT_EQ(parseText(defs, "<r><__defines><d>x</d></__defines></r>"), 0);
    std::string other;
    std::thread([&] {
        TCXMLNode n("n", nullptr);
        n.parcerAddAttribute("v", "$d");
        other = n.value("v")->value.c_str();
    }).join();
    EXPECT_EQ(other, "$d");
}

// Trees are made on several threads at once and freed on another one, so slots change threads;
// every tree still writes back exactly the text of the first.
TEST(XmlParser, TreesAreMadeAndFreedOnSeveralThreadsAtOnce)
{
    std::string doc = "<root>";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        doc += "<item id=\"" + n + "\" name=\"" + std::string(i % 50, 'n') + "\"";
        for (int a = 0; a < i % 12; ++a) {
            doc += " a" + std::to_string(a) + "=\"" + n + "\"";
        }
        doc += ">" + std::string(i % 70, 't') + "<sub/></item>";
    }
    doc += "</root>";
    TCXMLNodeParser first(false);
    ASSERT_EQ(parseText(first, doc), 0);
    const std::string expected = xmltest::written(first.rootPtr());

    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::unique_ptr<TCXMLNodeParser>> made[kThreads];
        int mismatches[kThreads] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int r = 0; r < kRounds; ++r) {
                    auto p = std::make_unique<TCXMLNodeParser>(false);
                    if (parseText(*p, doc) != 0 || xmltest::written(p->rootPtr()) != expected) {
                        ++mismatches[t];
                    }
                    if (r % 2 == 0) {
                        made[t].push_back(std::move(p)); // freed on the main thread
                    }
                }
            });
        }
        for (auto& th : threads) {
            th.join();
        }
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(0, mismatches[t]) << "thread " << t << ", pass " << pass;
        }
    }
}

// A parse keeps its document's objects together and gives that storage back with the last of
// them. An element taken out of a parsed tree outlives the tree, through later parses that reuse
// freed storage, and a document whose parse freed objects on the way (an inherited element
// replaces attributes) still hands its storage back once everything is gone. A store given back
// too early shows as a changed element, one never given back as a store still counted.
TEST(XmlParser, ElementsKeptFromAFreedDocumentOutliveIt)
{
    std::string doc = "<root><base a=\"1\" b=\"2\"><c/></base>";
    for (int i = 0; i < 2000; ++i) {
        const std::string n = std::to_string(i);
        doc += "<item __inherits=\"\\base\" id=\"" + n + "\" long=\"" + std::string(40 + i % 30, 'v') +
               "\">" + (i % 3 == 0 ? std::string(50, 't') : std::string()) + "<leaf k=\"" + n + "\"/></item>";
    }
    doc += "</root>";
    const long before = kvo::xml::documentStoresAlive();

    auto p = std::make_unique<TCXMLNodeParser>(false);
    ASSERT_EQ(parseText(*p, doc), 0);
    TCXMLNode* kept = p->rootPtr()->at(1234);
    const std::string expected = xmltest::written(kept);
    p->rootPtr()->remove(kept);
    p.reset();
    if (before >= 0) {
        EXPECT_EQ(kvo::xml::documentStoresAlive(), before + 1);
    }

    for (int r = 0; r < 3; ++r) {
        TCXMLNodeParser again(false);
        ASSERT_EQ(parseText(again, doc), 0);
    }
    EXPECT_EQ(xmltest::written(kept), expected);
    // The root's first child is the base: this is item 1233.
    EXPECT_STREQ(kept->value("id")->value.c_str(), "1233");
    EXPECT_STREQ(kept->value("long")->value.c_str(), std::string(40 + 1233 % 30, 'v').c_str());

    // Edited after the parse: what it gains comes from elsewhere and goes with it.
    kept->addAttribute("added", std::string(100, 'a').c_str());
    kept->addChild(nullptr, "child")->setValue(std::string(200, 'x').c_str());
    kept->at(0)->setValue(std::string(300, 'y').c_str());
    delete kept;
    if (before >= 0) {
        EXPECT_EQ(kvo::xml::documentStoresAlive(), before);
    }
}

TEST(XmlParser, AttributeArrayHelpers)
{
    const char* attrs[] = {"Href", "a.xml", "num", "42", nullptr};
    EXPECT_EQ(attrsCount(attrs), 4);
    EXPECT_EQ(attrsCount(nullptr), 0);
    EXPECT_STREQ(getStringValue(attrs, "href"), "a.xml");
    EXPECT_EQ(getStringValue(attrs, nullptr), nullptr);
    EXPECT_EQ(getIntValue(attrs, "NUM"), 42);
    EXPECT_EQ(getIntValue(attrs, "absent"), 0);
}

} // namespace

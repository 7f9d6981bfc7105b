// XML parsing speed: a 5 MB profile-like configuration built into a tree by the node parser,
// against expat alone over the same document with no handlers.
#include <benchmark/benchmark.h>

#include <expat.h>

#include <baselib/TCString.h>
#include <pkicore/keys/TCXMLParser.h>

#include <string>

namespace {

constexpr size_t kDocumentBytes = 5u << 20;

// Profiles with captions in Russian, subject entries, extensions and descriptions: the shape of
// the system's configuration files, repeated to the size wanted.
std::string profileDocument()
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<config version=\"3\">\n";
    for (int n = 0; doc.size() < kDocumentBytes; ++n) {
        const std::string id = std::to_string(n);
        doc += "  <profile id=\"1.3.6.1.4.1.7845.2.1.12." + id + "\" caption=\"Профиль подписи " + id +
               "\" flags=\"0x20000\" life=\"365\" template=\"nctx\\kvo509Template.pft\">\n";
        doc += "    <subject>\n";
        static const char* const entries[] = {"CN", "O", "OU", "L", "ST", "C", "SN", "T"};
        for (const char* e : entries) {
            doc += std::string("      <entry name=\"") + e +
                   "\" caption=\"Поле имени субъекта\" required=\"y\" maxLength=\"64\" />\n";
        }
        doc += "    </subject>\n    <extensions>\n";
        doc += "      <ext name=\"keyUsage\" critical=\"y\" value=\"digitalSignature, nonRepudiation\" />\n";
        doc += "      <ext name=\"extendedKeyUsage\" value=\"1.3.6.1.5.5.7.3.2, 1.3.6.1.5.5.7.3.4\" />\n";
        doc += "      <ext name=\"certificatePolicies\" value=\"1.2.804.2.1.1.1.2.2\" />\n";
        doc += "    </extensions>\n";
        doc += "    <text>Описание профиля: ключи подписи &amp; сертификаты пользователя " + id + "</text>\n";
        doc += "  </profile>\n";
    }
    doc += "</config>\n";
    return doc;
}

// The document as the node parser reads files: code page 1251 text.
const TCString& ansiDocument()
{
    static const TCString text(profileDocument().c_str());
    return text;
}

const std::string& utf8Document()
{
    static const std::string text = [] {
        TCString u;
        u.toUtf8(ansiDocument().c_str());
        std::string s(u.c_str(), u.length());
        // The declaration names the code page; expat reads the UTF-8 form here.
        const size_t at = s.find("windows-1251");
        s.replace(at, 12, "utf-8");
        return s;
    }();
    return text;
}

// Each benchmark makes one untimed pass first: the first pass of a process also pays the system
// for fresh pages (on a virtual machine more than for the parse itself), which is not the speed
// of the parser. Google Benchmark reports that cold pass alone whenever it takes longer than its
// minimum time.
void BM_XmlNodeParse(benchmark::State& state)
{
    TCString text(ansiDocument());
    {
        TCXMLNodeParser warm(false);
        if (warm.doParse(text) != 0) {
            state.SkipWithError("parse failed");
            return;
        }
    }
    for (auto _ : state) {
        TCXMLNodeParser p(false);
        if (p.doParse(text) != 0 || p.rootPtr() == nullptr) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(p.rootPtr());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(utf8Document().size()));
}
BENCHMARK(BM_XmlNodeParse)->Unit(benchmark::kMillisecond);

void BM_ExpatRaw(benchmark::State& state)
{
    const std::string& text = utf8Document();
    {
        XML_Parser warm = XML_ParserCreate("utf-8");
        XML_Parse(warm, text.data(), static_cast<int>(text.size()), XML_FALSE);
        XML_ParserFree(warm);
    }
    for (auto _ : state) {
        XML_Parser p = XML_ParserCreate("utf-8");
        if (XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_FALSE) == XML_STATUS_ERROR) {
            state.SkipWithError("expat failed");
        }
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ExpatRaw)->Unit(benchmark::kMillisecond);

} // namespace

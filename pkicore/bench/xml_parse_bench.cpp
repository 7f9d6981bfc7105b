// XML parsing speed: a 6 MB profile-like configuration built into a tree by the node parser,
// against expat alone over the same document, and the time to free the tree. BM_XmlTreeVsExpat
// gives the ratios the tree is judged by: tree_vs_expat (expat's time with empty handlers, fed
// 64 KiB pieces, over the tree's parse time) and free_of_parse (the time to destroy the tree over
// its parse time), each the median over turns taken close together; times are this thread's
// processor time, so that time the machine gives other processes counts on no side.
#include <benchmark/benchmark.h>

#include <expat.h>
#include <time.h>

#include <baselib/TCString.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr size_t kDocumentBytes = 6u << 20;
constexpr size_t kExpatPiece = 64u << 10;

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

// Expat with handlers that do nothing for tags and text, fed the document in 64 KiB pieces.
void XMLCALL emptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL emptyEnd(void*, const XML_Char*) {}
void XMLCALL emptyText(void*, const XML_Char*, int) {}

bool expatEmptyHandlers(const std::string& text)
{
    XML_Parser p = XML_ParserCreate("utf-8");
    XML_SetElementHandler(p, emptyStart, emptyEnd);
    XML_SetCharacterDataHandler(p, emptyText);
    bool ok = true;
    for (size_t at = 0; ok && at < text.size(); at += kExpatPiece) {
        const size_t n = std::min(kExpatPiece, text.size() - at);
        ok = XML_Parse(p, text.data() + at, static_cast<int>(n), XML_FALSE) != XML_STATUS_ERROR;
    }
    ok = ok && XML_Parse(p, nullptr, 0, XML_TRUE) != XML_STATUS_ERROR;
    XML_ParserFree(p);
    return ok;
}

// Processor time of the calling thread, in seconds.
double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_XmlTreeVsExpat(benchmark::State& state)
{
    const auto since = [](double from) { return threadSeconds() - from; };
    TCString text(ansiDocument());
    const std::string& utf8 = utf8Document();
    {
        TCXMLNodeParser warm(false);
        if (warm.doParse(text) != 0 || !expatEmptyHandlers(utf8)) {
            state.SkipWithError("parse failed");
            return;
        }
    }
    std::vector<double> vsExpat, freeShare;
    double parseTime = 0, freeTime = 0, expatTime = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        const bool expatOk = expatEmptyHandlers(utf8);
        const double expat = since(start);

        TCXMLNode* root = nullptr;
        start = threadSeconds();
        {
            TCXMLNodeParser p(false);
            if (p.doParse(text) == 0) {
                root = p.rootPtr();
                p.setRoot(nullptr);
            }
        }
        const double parse = since(start);
        if (!expatOk || root == nullptr) {
            state.SkipWithError("parse failed");
            break;
        }
        start = threadSeconds();
        delete root;
        const double freed = since(start);

        expatTime += expat;
        parseTime += parse;
        freeTime += freed;
        vsExpat.push_back(expat / parse);
        freeShare.push_back(freed / parse);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["expat_ms"] = 1e3 * expatTime / n;
    state.counters["tree_parse_ms"] = 1e3 * parseTime / n;
    state.counters["tree_free_ms"] = 1e3 * freeTime / n;
    state.counters["tree_vs_expat"] = median(vsExpat);
    state.counters["free_of_parse"] = median(freeShare);
}
BENCHMARK(BM_XmlTreeVsExpat)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Fuzz target: bytes loaded as an XML file with directives on (beside a file that includes itself
// and a plain one) and parsed as text with directives off; input holding a NUL must be refused by
// both; each tree is written, read back and compared, and its paths, typed reads and MAC are walked.
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <pkicore/objects/xml/xml_node_mac.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_streams.h"

namespace {

int32_t quietJournal(int32_t, const char*)
{
    return 0;
}

struct Folder
{
    std::string dir;
    std::string input;

    Folder()
    {
        csSetHLogOutFunc(quietJournal);
        char tmpl[] = "/tmp/fuzz_xml_XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made != nullptr ? made : "/tmp";
        write("self.xml", "<s><__include href=\"self.xml\"/></s>");
        write("leaf.xml", "<leaf a=\"1\"><x>t</x></leaf>");
        input = dir + "/input.xml";
    }
    ~Folder() { std::filesystem::remove_all(dir); }

    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
        f << text;
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

// A name survives the code page 1251 file when converting it there and back gives it again.
bool nameFits(const char* utf8)
{
    TCString ansi;
    ansi.fromUtf8(utf8);
    TCString back;
    back.toUtf8(ansi.c_str());
    return utf8[0] == '\0' || std::strcmp(back.c_str(), utf8) == 0;
}

// A value survives when its bytes map to characters and back, and it holds no "&quot;" text (which
// the writer turns into a quote by design).
bool valueFits(const TCString& v)
{
    if (v.pos("&quot;") >= 0) {
        return false;
    }
    if (v.isEmpty()) {
        return true;
    }
    TCString utf8;
    utf8.toUtf8(v.c_str());
    TCString back;
    back.fromUtf8(utf8.c_str());
    return back == v;
}

bool fits(TCXMLNode* n)
{
    if (!nameFits(n->c_str())) {
        return false;
    }
    for (int i = 0; i < n->getAttributes()->count(); ++i) {
        const TCXMLAttribute* a = n->getAttributes()->at(i);
        if (!nameFits(a->c_str()) || !valueFits(a->value)) {
            return false;
        }
    }
    for (int i = 0; i < n->nodesCount(); ++i) {
        if (!fits(n->at(i))) {
            return false;
        }
    }
    return true;
}

bool same(TCXMLNode* a, TCXMLNode* b)
{
    if (std::strcmp(a->c_str(), b->c_str()) != 0 || !(a->getValue() == b->getValue()) ||
        a->getAttributes()->count() != b->getAttributes()->count() || a->nodesCount() != b->nodesCount()) {
        return false;
    }
    for (int i = 0; i < a->getAttributes()->count(); ++i) {
        const TCXMLAttribute* x = a->getAttributes()->at(i);
        const TCXMLAttribute* y = b->getAttributes()->at(i);
        if (std::strcmp(x->c_str(), y->c_str()) != 0 || !(x->value == y->value)) {
            return false;
        }
    }
    for (int i = 0; i < a->nodesCount(); ++i) {
        if (!same(a->at(i), b->at(i))) {
            return false;
        }
    }
    return true;
}

void walk(TCXMLNode* root, const uint8_t* data, size_t size)
{
    // Paths and attribute paths cut from the input itself.
    const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    const std::string path = text.substr(0, text.find('\0'));
    (void)root->findNode(path.c_str());
    (void)root->getNodeAtrribute(path.c_str());
    (void)root->getIntAttr(path.c_str(), 0, 0);
    (void)root->getBoolAttr(path.c_str(), false);
    (void)root->getStringAttr(path.c_str(), "");
    for (int i = 0; i < root->nodesCount() && i < 8; ++i) {
        TCXMLNode* c = root->at(i);
        const std::string p = std::string("\\") + root->c_str() + "\\" + c->c_str();
        (void)root->findNode(p.c_str());
        (void)c->textFromHex();
    }
    (void)calcXMLNodeHeshStr(root, nullptr);
    if (addXMLNodeHesh(root, nullptr, nullptr) && !verifyXMLNodeHesh(root, nullptr, nullptr)) {
        std::abort();
    }
}

// Writes the tree, reads the text back with directives off and compares.
void roundTrip(TCXMLNodeParser& p)
{
    TCXMLNode* root = p.rootPtr();
    if (root == nullptr) {
        return;
    }
    TCStringList lines;
    p.toXML(&lines, false);
    if (!fits(root)) {
        return;
    }
    TCXMLNodeParser again(false);
    again.setDirectives(false);
    if (again.doParse(&lines) != 0 || again.rootPtr() == nullptr || !same(root, again.rootPtr()) ||
        calcXMLNodeHesh(root, nullptr) != calcXMLNodeHesh(again.rootPtr(), nullptr)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Folder& f = folder();
    {
        std::ofstream out(f.input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool nul = kvo_fuzz::holdsNul(data, size);
    {
        TCXMLNodeParser p;
        kvo_fuzz::require(p.load(f.input.c_str()) != 0 || !nul);
        roundTrip(p);
        if (p.rootPtr() != nullptr) {
            walk(p.rootPtr(), data, size);
        }
    }
    {
        TCXMLNodeParser p(false);
        p.setDirectives(false);
        TCString text = kvo_fuzz::wholeText(data, size);
        kvo_fuzz::require(p.doParse(text) != 0 || !nul);
        roundTrip(p);
        if (p.rootPtr() != nullptr) {
            walk(p.rootPtr(), data, size);
        }
    }
    return 0;
}

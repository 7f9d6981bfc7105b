// Fuzz target: bytes tokenised and built into a tree with and without a length, then paths cut
// from the input walked with every getter. Deep nesting must end at once as invalid input.
#include <pkicore/keys/TCJSParser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void walk(TCJSNode* node, int depth)
{
    (void)node->value();
    (void)node->level();
    (void)node->getValueType("");
    if (depth > 8) {
        return;
    }
    for (int i = 0; i < node->nodesCount() && i < 16; ++i) {
        walk(node->at(i), depth + 1);
    }
}

void paths(TCJSNode* root, const std::string& text)
{
    // Pieces of the input between quotes or blanks serve as path and name candidates.
    size_t start = 0;
    int tried = 0;
    while (start < text.size() && tried < 16) {
        const size_t end = text.find_first_of("\" \t\r\n", start);
        const std::string piece =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty()) {
            ++tried;
            (void)root->byPath(piece.c_str());
            (void)root->getStringValue(piece.c_str(), "d");
            (void)root->getIntValue(piece.c_str(), 1);
            (void)root->getHexValue(piece.c_str(), 1);
            (void)root->getBoolValue(piece.c_str(), true);
            (void)root->getValueType(piece.c_str());
            (void)root->firstThat(piece.c_str(), true);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

void checkDeepNesting()
{
    static const bool checked = [] {
        const std::string deep(100000, '[');
        TCJSParser p;
        if (p.parse(deep.c_str(), 0) != TCJSNParser::kInvalid) {
            std::abort();
        }
        return true;
    }();
    (void)checked;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkDeepNesting();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        // With a length: the bytes are not terminated beyond it.
        TCJSParser p;
        const int r = p.parse(text.data(), static_cast<unsigned int>(size));
        if (r == 0) {
            walk(p.root(), 0);
            paths(p.root(), text);
        } else if (r != TCJSNParser::kInvalid && r != TCJSNParser::kIncomplete) {
            std::abort();
        }
    }
    {
        // Up to the terminating zero, twice on one parser (init between).
        TCJSParser p;
        const int first = p.parse(text.c_str(), 0);
        p.init();
        if (p.parse(text.c_str(), 0) != first) {
            std::abort();
        }
        if (first == 0) {
            paths(p.root(), text);
        }
    }
    {
        TCJSNParser tokens;
        const int n = tokens.parse(text.c_str(), 0);
        if (n > 0 && tokens.getCount() != n) {
            std::abort();
        }
    }
    return 0;
}

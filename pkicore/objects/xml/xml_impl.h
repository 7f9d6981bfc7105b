// Helpers shared by the XML tree, the parsers and the node MAC: code page 1251 and UTF-8 forms of
// XML text, the escaped forms the writer uses, and the bounds of one parse.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>

#include <cstdint>

class TCXMLNode;
class TCXMLNodeParser;

namespace kvo::xml {

/// Most elements one parse may build, copies made by directives included.
constexpr uint32_t kMaxElements = 1000000;
/// Deepest chain of included files (the document itself is depth 0).
constexpr int kMaxIncludeDepth = 16;
/// Deepest element nesting one parse accepts; the tree's walks recurse once per level.
constexpr int kMaxNesting = 1024;

/// out becomes the UTF-8 form of the code page 1251 text (n bytes).
void ansiToUtf8(const char* text, unsigned n, TCString& out);
/// Writes the UTF-8 form of the code page 1251 text (n bytes) to out, which holds 3 * n bytes;
/// returns the bytes written.
unsigned ansiToUtf8(const char* text, unsigned n, char* out);
/// out becomes the code page 1251 form of the UTF-8 text; characters the code page lacks become
/// '?'; bytes that are not UTF-8 are taken as they are.
void utf8ToAnsi(const char* text, TCString& out);
/// As utf8ToAnsi, with every backslash turned into a line feed (how attribute values are held).
void utf8ToAnsiValue(const char* text, TCString& out);
/// True when every character of the UTF-8 text (n bytes) has a code page 1251 byte; bytes that
/// are not UTF-8 count as code page bytes already. Names and attribute values that fail it cannot
/// be held or written without turning into '?'.
bool fitsCodePage(const char* utf8, unsigned n);
/// fitsCodePage over a whole C text (null fits).
bool fitsCodePage(const char* utf8);
/// True when the element names and attribute names of the subtree all fit the code page.
bool namesFitCodePage(const TCXMLNode* node);
/// Appends the UTF-8 text (a name) in code page 1251 to out; characters the code page lacks
/// become '?'.
void appendName(TCString& out, const char* utf8);
/// Appends an attribute value (code page 1251) escaped for a double-quoted attribute: & < > "
/// as entities, tab and carriage return as references, a line feed as a backslash.
void appendAttrValue(TCString& out, const char* value, unsigned n);
/// Appends element text (UTF-8) in code page 1251: text holding & < > goes in CDATA sections,
/// carriage returns and characters the code page lacks as character references.
void appendText(TCString& out, const char* utf8, unsigned n);

/// True when name and value are one of the pairs of the start tag the running parse is applying,
/// whose names and values it has found to fit the code page already.
bool checkedPair(const char* name, const char* value);

/// Marks the pairs of a start tag as found to fit the code page while it lives on this thread.
class CheckedTag
{
public:
    explicit CheckedTag(const char** attributes) noexcept;
    ~CheckedTag();
    CheckedTag(const CheckedTag&) = delete;
    CheckedTag& operator=(const CheckedTag&) = delete;

private:
    const char** saved_;
};

/// The node parser running on this thread, or null.
PKICORE_TEST_API TCXMLNodeParser* runningParser();
/// True unless the running parser has directives and macros turned off.
bool directivesOn();
/// Admits one more element at level against the running parse's bounds (element count, nesting);
/// false, with one journal line, when a bound would be passed. Always true outside a parse.
bool admitElement(int level);
/// Admits copies of the children of source (their whole subtrees) placed below an element at
/// targetLevel, as admitElement.
bool admitCopy(const TCXMLNode* source, int targetLevel);
/// Size (elements, node included) and height (levels below node) of the subtree of node.
void measureSubtree(const TCXMLNode* node, uint32_t& size, int& height);
/// True when candidate is node or one of its owners.
bool isSelfOrAncestor(const TCXMLNode* candidate, const TCXMLNode* node);

} // namespace kvo::xml

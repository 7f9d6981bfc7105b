// The OID dictionary: reading the file into a tree of its own, looking objects up, numbering new
// ones under the prefix, and saves that change the file whole or not at all.
#include "app/oids/TKvoOIDsList.h"

#include <baselib/TCStringList.h>
#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/x509/TCXExtList.h>

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kRootName = "objects";
constexpr const char* kPrefixAttribute = "oid";
// The first line of every dictionary written: the file's text is code page 1251, and says so.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

// How a dictionary file's bytes are read.
enum class FileEncoding {
    CodePage,
    Utf8,
    Unsupported,
};

// Whether the n bytes at text equal word, ASCII letters compared without case.
bool equalsIC(const char* text, std::size_t n, const char* word)
{
    if (std::strlen(word) != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        char a = text[i];
        char b = word[i];
        a = a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a;
        b = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
        if (a != b) {
            return false;
        }
    }
    return true;
}

// The encoding a dictionary file is in: the one its XML declaration names, else UTF-8 after a
// UTF-8 byte-order mark, else code page 1251, in which the program wrote every dictionary before
// it wrote the declaration. bom receives whether the file opens with the mark, name the
// declaration's encoding name (empty when none).
FileEncoding fileEncoding(const std::vector<char>& data, bool& bom, TCString& name)
{
    static const char kBom[] = "\xEF\xBB\xBF";
    bom = data.size() >= 3 && std::memcmp(data.data(), kBom, 3) == 0;
    const std::string_view text(data.data() + (bom ? 3 : 0), data.size() - (bom ? 3 : 0));
    name.clear();
    if (text.substr(0, 5) == "<?xml") {
        const std::string_view declaration = text.substr(0, text.find("?>"));
        std::size_t p = declaration.find("encoding");
        if (p != std::string_view::npos) {
            p = declaration.find_first_not_of(" \t\r\n", p + 8);
            if (p != std::string_view::npos && declaration[p] == '=') {
                p = declaration.find_first_not_of(" \t\r\n", p + 1);
            } else {
                p = std::string_view::npos;
            }
            if (p != std::string_view::npos && (declaration[p] == '"' || declaration[p] == '\'')) {
                const std::size_t end = declaration.find(declaration[p], p + 1);
                if (end != std::string_view::npos) {
                    name.setString(declaration.data() + p + 1, static_cast<unsigned>(end - p - 1));
                }
            }
            if (name.isEmpty()) {
                name = "?";
            }
        }
    }
    if (name.isEmpty()) {
        return bom ? FileEncoding::Utf8 : FileEncoding::CodePage;
    }
    const char* n = name.c_str();
    const std::size_t len = name.length();
    if (equalsIC(n, len, "utf-8") || equalsIC(n, len, "utf8")) {
        return FileEncoding::Utf8;
    }
    if (!bom &&
        (equalsIC(n, len, "windows-1251") || equalsIC(n, len, "cp1251") || equalsIC(n, len, "us-ascii"))) {
        return FileEncoding::CodePage;
    }
    return FileEncoding::Unsupported;
}

// The whole file, read as every file read whole is: a regular file only, so a FIFO or a device
// in its place is refused at once. 0, or 0xC0800002 with a journal line.
int readWholeFile(const char* path, std::vector<char>& data)
{
    int len = 0;
    void* block = path != nullptr ? readFileBuff(path, &len) : nullptr;
    if (block == nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_READ), "Ошибка открытия файла \"%s\"",
                       path != nullptr ? path : "");
        return static_cast<int>(KVO_E_READ);
    }
    const char* bytes = static_cast<const char*>(block);
    data.assign(bytes, bytes + len);
    std::free(block);
    return 0;
}

// The dictionary file's text in code page 1251, read in the encoding the file is in (fileEncoding):
// a file in UTF-8 is converted (characters the code page lacks become '?'). 0, or the status of a
// file that cannot be read (0xC0800002) or whose encoding is not one of these or whose text is not
// what it says (0xC0800049), with a journal line.
int readDictionaryText(const char* path, TCString& text)
{
    std::vector<char> data;
    const int r = readWholeFile(path, data);
    if (r != 0) {
        return r;
    }
    bool bom = false;
    TCString name;
    switch (fileEncoding(data, bom, name)) {
    case FileEncoding::CodePage:
        text.setString(data.data(), static_cast<unsigned>(data.size()));
        return 0;
    case FileEncoding::Utf8: {
        const std::size_t from = bom ? 3 : 0;
        TCString utf8;
        utf8.setString(data.data() + from, static_cast<unsigned>(data.size() - from));
        // A NUL would end the conversion early; no XML text holds one.
        const bool whole = std::memchr(data.data() + from, 0, data.size() - from) == nullptr;
        text.clear();
        if (whole && !utf8.isEmpty()) {
            text.fromUtf8(utf8.c_str());
        }
        if (!whole || (text.isEmpty() && !utf8.isEmpty())) {
            BX_HLogFmtText(static_cast<int>(KVO_E_PARSE), "Файл: \"%s\". Текст файла не в кодировке UTF-8!",
                           path);
            return static_cast<int>(KVO_E_PARSE);
        }
        return 0;
    }
    case FileEncoding::Unsupported:
        break;
    }
    BX_HLogFmtText(static_cast<int>(KVO_E_PARSE), "Файл: \"%s\". Кодировка \"%s\" не поддерживается!", path,
                   name.c_str());
    return static_cast<int>(KVO_E_PARSE);
}

// The number n when oid is prefix "." n with 1 <= n <= limit written without leading zeros; 0
// otherwise.
int numberUnder(const TCString& oid, const TCString& prefix, int limit)
{
    const unsigned n = prefix.length();
    if (oid.length() <= n + 1 || std::strncmp(oid.c_str(), prefix.c_str(), n) != 0 || oid[n] != '.') {
        return 0;
    }
    const char* digits = oid.c_str() + n + 1;
    if (digits[0] == '0') {
        return 0;
    }
    int value = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
        value = value * 10 + (*p - '0');
        if (value > limit) {
            return 0;
        }
    }
    return value;
}

} // namespace

TKvoOIDsList::TKvoOIDsList(bool chain) : TCXMLNodeParser(chain)
{
    // What the user picks is read as data: no file includes, no copies of other elements.
    setDirectives(false);
    setRoot(createNode(kRootName, nullptr));
}

TKvoOIDsList::~TKvoOIDsList() = default;

TCXMLNode* TKvoOIDsList::createNode(const char* name, const char** attributes)
{
    return new TKvoOIDNode(name, attributes);
}

int TKvoOIDsList::load(const char* path)
{
    // Read aside: a file that fails half-way leaves the dictionary as it was.
    TKvoOIDsList read(false);
    TCString text;
    int r = readDictionaryText(path, text);
    if (r == 0) {
        read.fileName_.assign(path);
        r = read.doParse(text);
    }
    if (r == 0 && read.depth_ != 0) {
        // The parser takes a document that stops inside an element; a dictionary cut short would
        // lose its tail at the next save.
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE), "Файл: \"%s\".Ошибка XML: документ оборван!",
                       path != nullptr ? path : "");
        r = static_cast<int>(KVO_E_PARSE);
    }
    if (r != 0) {
        return r;
    }
    TCXMLNode* tree = read.nodes();
    read.setRoot(nullptr);
    TCXMLNode* old = nodes();
    setRoot(tree);
    delete old;
    fileName_.assign(read.getFileName());
    registerAllOidObjects();
    return 0;
}

void TKvoOIDsList::toXML(TCStringList* out, bool append)
{
    if (out == nullptr) {
        return;
    }
    const int at = append ? out->count() : 0;
    TCXMLNodeParser::toXML(out, append);
    if (out->count() > at) {
        out->atInsert(new TCString(kDeclaration), at);
    }
}

int TKvoOIDsList::save()
{
    const int r = TCXMLNodeParser::save(nullptr);
    if (r != 0) {
        BX_HLogFmtText(static_cast<int>(KVO_E_WRITE),
                       "Ошибка записи списка описателей объектов в файл \"%s\"!", fileName_.c_str());
    }
    return r;
}

void TKvoOIDsList::reset()
{
    TCXMLNode* old = nodes();
    setRoot(createNode(kRootName, nullptr));
    delete old;
    fileName_.clear();
}

TKvoOIDNode* TKvoOIDsList::root() const
{
    return dynamic_cast<TKvoOIDNode*>(nodes());
}

int TKvoOIDsList::count() const
{
    const TCXMLNode* r = nodes();
    return r != nullptr ? r->nodesCount() : 0;
}

TKvoOIDNode* TKvoOIDsList::at(int index) const
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return dynamic_cast<TKvoOIDNode*>(nodes()->at(index));
}

TKvoOIDNode* TKvoOIDsList::findByShortName(const char* shortName) const
{
    if (shortName == nullptr) {
        return nullptr;
    }
    // The name as written first, then ignoring letter case: two objects whose names differ only
    // in case would be taken for one another.
    for (int i = 0; i < count(); ++i) {
        TKvoOIDNode* n = at(i);
        if (n != nullptr && n->compare(shortName) == 0) {
            return n;
        }
    }
    for (int i = 0; i < count(); ++i) {
        TKvoOIDNode* n = at(i);
        if (n != nullptr && n->compareIC(shortName) == 0) {
            return n;
        }
    }
    return nullptr;
}

TKvoOIDNode* TKvoOIDsList::findByLongName(const char* longName) const
{
    if (longName == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count(); ++i) {
        TKvoOIDNode* n = at(i);
        if (n != nullptr && n->longName().compareIC(longName) == 0) {
            return n;
        }
    }
    return nullptr;
}

TKvoOIDNode* TKvoOIDsList::findByOid(const char* oid) const
{
    if (oid == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count(); ++i) {
        TKvoOIDNode* n = at(i);
        if (n != nullptr && n->oid().compare(oid) == 0) {
            return n;
        }
    }
    return nullptr;
}

TCString TKvoOIDsList::getPrefix() const
{
    TCXMLNode* r = nodes();
    const TCXMLAttribute* a = r != nullptr ? r->getAttribute(kPrefixAttribute) : nullptr;
    TCString prefix(a != nullptr ? a->strValue() : TCString());
    prefix.trim();
    return prefix;
}

bool TKvoOIDsList::setPrefix(const char* oid)
{
    TCXMLNode* r = nodes();
    if (r == nullptr) {
        return false;
    }
    const TCXMLAttribute* a = r->getAttribute(kPrefixAttribute);
    const bool had = a != nullptr;
    const TCString old(had ? a->value : TCString());
    r->addAttribute(kPrefixAttribute, oid != nullptr ? oid : "");
    if (save() == 0) {
        return true;
    }
    if (had) {
        r->addAttribute(kPrefixAttribute, old.c_str());
    } else {
        // No attribute before: it goes again, so the tree is what the file holds.
        TTCSortedStringList<TCXMLAttribute>* attributes = r->getAttributes();
        for (int i = 0; i < attributes->count(); ++i) {
            if (attributes->at(i)->compareIC(kPrefixAttribute) == 0) {
                attributes->free(attributes->at(i));
                break;
            }
        }
    }
    return false;
}

bool TKvoOIDsList::addObject(TKvoOIDNode* node, bool reg)
{
    TCXMLNode* r = nodes();
    if (node == nullptr || r == nullptr) {
        return false;
    }
    if (reg && !node->registerOidObject()) {
        return false;
    }
    r->insert(node);
    if (save() == 0) {
        return true;
    }
    r->remove(node);
    return false;
}

bool TKvoOIDsList::deleteObject(TKvoOIDNode* node)
{
    TCXMLNode* r = nodes();
    if (node == nullptr || r == nullptr || node->owner() != r) {
        return false;
    }
    int index = 0;
    while (index < r->nodesCount() && r->at(index) != node) {
        ++index;
    }
    r->remove(node);
    if (save() != 0) {
        r->atInsert(node, index);
        return false;
    }
    delete node;
    return true;
}

TCString TKvoOIDsList::nextFreeOid() const
{
    const TCString prefix = getPrefix();
    // One pass over the objects, then the first free number: the dictionary may hold many objects.
    std::bitset<kMaxFreeNumber + 1> used;
    for (int i = 0; i < count(); ++i) {
        const TKvoOIDNode* n = at(i);
        const int number = n != nullptr ? numberUnder(n->oid(), prefix, kMaxFreeNumber) : 0;
        if (number > 0) {
            used.set(static_cast<size_t>(number));
        }
    }
    int free = 1;
    while (free < kMaxFreeNumber && used.test(static_cast<size_t>(free))) {
        ++free;
    }
    TCString out;
    out.printf("%s.%d", prefix.c_str(), free);
    return out;
}

int TKvoOIDsList::registerAllOidObjects()
{
    // The formats go into the list in one registration: one each would search the growing list
    // for every object, and a dictionary may hold tens of thousands. A long name holds no line
    // break (registerOidObject refuses it), so each format stays one line of the text.
    TCString formats;
    int registered = 0;
    const TCXMLNode* r = nodes();
    const int n = r != nullptr ? r->nodesCount() : 0;
    for (int i = 0; i < n; ++i) {
        auto* node = dynamic_cast<TKvoOIDNode*>(r->at(i));
        if (node == nullptr) {
            continue;
        }
        node->readAttributes();
        if (node->registerOidObject(&formats)) {
            ++registered;
        }
    }
    if (!formats.isEmpty()) {
        registerExtensionFormat(formats.c_str());
    }
    return registered;
}

// The OID dictionary: reading the file into a tree of its own, looking objects up, numbering new
// ones under the prefix, and saves that change the file whole or not at all.
#include "app/oids/TKvoOIDsList.h"

#include <baselib/journal.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/x509/TCXExtList.h>

#include <bitset>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kRootName = "objects";
constexpr const char* kPrefixAttribute = "oid";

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
    int r = read.TCXMLBaseParser::load(path);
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

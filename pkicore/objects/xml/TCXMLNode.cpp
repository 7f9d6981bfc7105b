// XML tree: attributes, children, paths, typed reads, the line writer and the MAC walk.
#include <pkicore/objects/xml/TCXMLNode.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include <baselib/TCNSSortedCollection.h>
#include <baselib/journal.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "xml_impl.h"
#include "xml_pool.h"

namespace {

// Code page 1251 letters that asBool reads.
constexpr unsigned char kCyrDe = 0xC4;      // "Д"
constexpr unsigned char kCyrDeSmall = 0xE4; // "д"
constexpr unsigned char kCyrEn = 0xCD;      // "Н"
constexpr unsigned char kCyrEnSmall = 0xED; // "н"

TCString macro(const char* text)
{
    TCXMLNodeParser* p = TCXMLNodeParser::current();
    if (p == nullptr || text == nullptr || text[0] != '$' || !kvo::xml::directivesOn()) {
        return TCString(text);
    }
    return p->substMacro(text);
}

} // namespace

// ---- TCXMLAttribute ---------------------------------------------------------------------------

TCXMLAttribute::TCXMLAttribute() = default;

TCXMLAttribute::TCXMLAttribute(const char* name, const char* v) : TCString(name), value(v) {}

TCXMLAttribute::TCXMLAttribute(const TCXMLAttribute& other) : TCString(other), value(other.value) {}

TCXMLAttribute& TCXMLAttribute::operator=(const TCXMLAttribute& other)
{
    TCString::assign(other);
    value.assign(other.value);
    return *this;
}

TCXMLAttribute::~TCXMLAttribute() = default;

void* TCXMLAttribute::operator new(std::size_t size)
{
    return kvo::xml::poolAllocate(size);
}

void TCXMLAttribute::operator delete(void* p, std::size_t size) noexcept
{
    kvo::xml::poolRelease(p, size);
}

TCString TCXMLAttribute::strValue() const
{
    if (value.pos("&quot;") < 0) {
        return value;
    }
    TCString out;
    const char* p = value.c_str();
    while (const char* q = std::strstr(p, "&quot;")) {
        TCString run;
        run.setString(p, static_cast<unsigned>(q - p));
        out += run;
        out += "\"";
        p = q + 6;
    }
    out += p;
    return out;
}

bool TCXMLAttribute::asBool(bool def) const
{
    switch (static_cast<unsigned char>(value.first())) {
    case 'Y':
    case 'y':
    case '1':
    case kCyrDe:
    case kCyrDeSmall:
        return true;
    case 'N':
    case 'n':
    case '0':
    case kCyrEn:
    case kCyrEnSmall:
        return false;
    default:
        return def;
    }
}

int TCXMLAttribute::asInteger(int /*unused*/, int def)
{
    int v = def;
    value.asInt(v, def, 10);
    return v;
}

// ---- TCXMLNode: life ---------------------------------------------------------------------------

namespace {

// An element's lists are made inside the element and keep their slots in slot storage; the
// attribute list holds the slots of its first eight attributes in itself.
using AttributeSlots = kvo::xml::SlotCollection<TCNSSortedCollection, 8>;
using ChildSlots = kvo::xml::SlotCollection<TCNSCollection>;

TCNSSortedCollection* newAttributeSlots(unsigned char* storage)
{
    return AttributeSlots::makeIn(storage, 8, 8, defStringListCompare);
}

TCNSCollection* newChildSlots(unsigned char* storage)
{
    return ChildSlots::makeIn(storage, 16, 16);
}

// The attributes' sorted collection, or null once a caller gave the list an unsorted one. The
// collection made here is recognised by its exact type, which costs a pointer comparison; a
// dynamic_cast across libraries compares type names at every attribute of a parse.
TCNSSortedCollection* sortedAttributes(const TTCSortedStringList<TCXMLAttribute>& list)
{
    TCNSCollection* items = list.items();
    if (typeid(*items) == typeid(AttributeSlots)) {
        return static_cast<TCNSSortedCollection*>(items);
    }
    return list.sList();
}

// The list's own collection when it still searches with the byte-wise string comparison and
// keeps one attribute per name, else null.
AttributeSlots* plainAttributes(const TTCSortedStringList<TCXMLAttribute>& list)
{
    TCNSCollection* items = list.items();
    if (typeid(*items) != typeid(AttributeSlots)) {
        return nullptr;
    }
    auto* slots = static_cast<AttributeSlots*>(items);
    return slots->getTestFunc() == defStringListCompare && !slots->getDuplicates() &&
                   slots->getCompareValue() == 0
               ? slots
               : nullptr;
}

// The attribute collection made with the element while the list still keeps it and frees its
// attributes the usual way (each item destroyed by the list's free callback), else null.
AttributeSlots* ownAttributes(const TTCSortedStringList<TCXMLAttribute>& list)
{
    static const TFreeItemFunc usualFree = [] {
        const TCStringList probe(1, 1);
        return probe.items()->getOnFreeItem();
    }();
    TCNSCollection* items = list.items();
    if (typeid(*items) != typeid(AttributeSlots) || items->getOnFreeItem() != usualFree) {
        return nullptr;
    }
    return static_cast<AttributeSlots*>(items);
}

// True when the string's text sits in its inline buffer: it holds no heap block.
bool heldInline(const TCString& s)
{
    const auto text = reinterpret_cast<std::uintptr_t>(s.c_str());
    const auto object = reinterpret_cast<std::uintptr_t>(&s);
    return text >= object && text < object + sizeof(TCString);
}

// Frees the attributes as the list would, and empties it. An attribute of exactly this class whose
// name and value are both inline owns nothing its destructor would give back (only a derived class
// can give a string a free callback), so only its storage goes back: attributes are most of a
// tree's objects, and each is then left after reading where its two texts are.
void releaseAttributes(AttributeSlots* attrs)
{
    void* const* items = attrs->slots();
    const int n = attrs->getCount();
    for (int i = 0; i < n; ++i) {
        auto* a = static_cast<TCXMLAttribute*>(items[i]);
        if (typeid(*a) == typeid(TCXMLAttribute) && heldInline(*a) && heldInline(a->value)) {
            TCXMLAttribute::operator delete(a, sizeof(TCXMLAttribute));
        } else {
            attrs->freeItem(a);
        }
    }
    attrs->removeAll();
}

// A parsed tree lies in memory in document order, the order its elements are freed in, and has
// gone cold since the parse: while an element goes, the memory a few elements ahead of it (about
// what they take with their attributes) is fetched, so the walk does not wait for each object's
// first touch.
void fetchAhead(const void* element)
{
    constexpr std::size_t kFetchDistance = 4096;
    constexpr std::size_t kFetchBytes = 1536;
    const char* const ahead = static_cast<const char*>(element) + kFetchDistance;
    for (std::size_t line = 0; line < kFetchBytes; line += 64) {
        __builtin_prefetch(ahead + line, 1);
    }
}

} // namespace

TCXMLNode::TCXMLNode()
    : attributes_(newAttributeSlots(attributeStore_), true), children_(newChildSlots(childStore_))
{
    static_assert(sizeof(AttributeSlots) <= kAttributeStoreBytes && alignof(AttributeSlots) <= 8);
    static_assert(sizeof(ChildSlots) <= kChildStoreBytes && alignof(ChildSlots) <= 8);
}

TCXMLNode::TCXMLNode(const char* name, const char** attributes)
    : TCString(name), attributes_(newAttributeSlots(attributeStore_), true),
      children_(newChildSlots(childStore_))
{
    if (attributes != nullptr) {
        setAttributes(attributes);
    }
}

TCXMLNode::TCXMLNode(const TCXMLNode& other)
    : TCString(other), attributes_(newAttributeSlots(attributeStore_), true),
      children_(newChildSlots(childStore_))
{
    copyFrom(other);
}

void* TCXMLNode::operator new(std::size_t size)
{
    return kvo::xml::poolAllocate(size);
}

void TCXMLNode::operator delete(void* p, std::size_t size) noexcept
{
    kvo::xml::poolRelease(p, size);
}

TCXMLNode::~TCXMLNode()
{
    // The subtree's storage goes back in one step.
    const kvo::xml::ReleaseBatch batch;
    fetchAhead(this);
    if (owner_ != nullptr) {
        owner_->children_.remove(this);
        owner_ = nullptr;
    }
    TCNSCollection* const kids = children_.items();
    if (typeid(*kids) != typeid(ChildSlots)) {
        for (int i = 0; i < kids->getCount(); ++i) {
            // Cleared first, so a child does not look for itself in the list being emptied.
            static_cast<TCXMLNode*>(children_.at(i))->owner_ = nullptr;
        }
        children_.freeAll();
        return;
    }
    // As the list's freeAll. Each child's owner is cleared just before it goes, so it does not
    // look for itself in the list being emptied; a child whose destructor removes other children
    // is followed.
    auto* const slots = static_cast<ChildSlots*>(kids);
    int i = 0;
    while (i < slots->getCount()) {
        const int before = slots->getCount();
        auto* const child = static_cast<TCXMLNode*>(slots->slots()[i]);
        if (releaseLeaf(child)) {
            ++i;
            continue;
        }
        child->owner_ = nullptr;
        slots->freeItem(child);
        if (slots->getCount() >= before) {
            ++i;
        }
    }
    slots->removeAll();
    if (AttributeSlots* attrs = ownAttributes(attributes_)) {
        releaseAttributes(attrs);
    }
}

bool TCXMLNode::releaseLeaf(TCXMLNode* child)
{
    // Most of a tree's elements are leaves of exactly this class. Such a leaf with its lists as it
    // was made and its name and text inline owns nothing beyond its attributes and its lists'
    // slots: those go back as its destructor would give them back, and its storage follows
    // without the destructor's walk through the lists' layers. Its owner is emptying its list.
    if (typeid(*child) != typeid(TCXMLNode)) {
        return false;
    }
    TCNSCollection* const kids = child->children_.items();
    AttributeSlots* const attrs = ownAttributes(child->attributes_);
    if (attrs == nullptr || kids->getCount() != 0 || typeid(*kids) != typeid(ChildSlots) ||
        !heldInline(*child) || !heldInline(child->text_value_)) {
        return false;
    }
    fetchAhead(child);
    releaseAttributes(attrs);
    attrs->shutDown();
    kids->shutDown();
    TCXMLNode::operator delete(child, sizeof(TCXMLNode));
    return true;
}

TCXMLNode* TCXMLNode::duplicate()
{
    return new TCXMLNode(*this);
}

TCXMLNode* TCXMLNode::newObject(const char* name)
{
    return new TCXMLNode(name, nullptr);
}

void TCXMLNode::copyFrom(const TCXMLNode& source)
{
    if (&source != this) {
        attributes_.freeAll();
        for (int i = 0; i < source.attributes_.count(); ++i) {
            attributes_.insert(new TCXMLAttribute(*source.attributes_.at(i)));
        }
        text_value_.assign(source.text_value_);
        flags_ = source.flags_;
        level_ = source.level_;
    }
    // The count is taken first: copying an element into itself must not meet its own copies.
    const int n = source.children_.items()->getCount();
    for (int i = 0; i < n; ++i) {
        insert(static_cast<TCXMLNode*>(source.children_.at(i))->duplicate());
    }
}

// ---- attributes ------------------------------------------------------------------------------

void TCXMLNode::heldLineFeeds(TCString& v)
{
    v.substChar('\\', '\n');
}

TCXMLAttribute* TCXMLNode::findOrCreate(const char* name)
{
    AttributeSlots* slots = plainAttributes(attributes_);
    if (slots == nullptr) {
        return findOrInsert(TCString(name), name);
    }
    // The collection's own halving search under its byte-wise comparison, run on the name as it
    // is: no key string is made, and the comparison is not reached through three calls.
    void* const* items = slots->slots();
    int lo = 0;
    int hi = slots->getCount() - 1;
    while (hi >= lo) {
        const int mid = lo + (hi - lo) / 2;
        // Names mostly differ in their first byte: that is compared in line.
        const char* const held = static_cast<const TCString*>(items[mid])->c_str();
        const int c = held[0] != name[0] ? static_cast<int>(static_cast<unsigned char>(held[0])) -
                                               static_cast<int>(static_cast<unsigned char>(name[0]))
                                         : std::strcmp(held, name);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                return static_cast<TCXMLAttribute*>(items[mid]);
            }
        }
    }
    auto owned = std::make_unique<TCXMLAttribute>();
    TCXMLAttribute* a = owned.get();
    a->assign(name);
    attributes_.atInsert(a, lo);
    owned.release();
    return a;
}

// One halving search finds the attribute or the place a new one goes, so a new attribute is not
// searched for a second time by the sorted insertion.
TCXMLAttribute* TCXMLNode::findOrInsert(const TCString& key, const char* name)
{
    TCNSSortedCollection* sorted = sortedAttributes(attributes_);
    if (sorted == nullptr) {
        TCXMLAttribute* a = attributes_.find(key, false);
        if (a == nullptr) {
            a = new TCXMLAttribute(name, "");
            attributes_.insert(a);
        }
        return a;
    }
    // The halving search needs the order the list keeps: a byte-wise one. Under another case rule
    // the list's own exact search answers and the sorted insertion places a new attribute.
    const bool byteOrder = sorted->getCompareValue() == 0;
    int index = 0;
    if (byteOrder) {
        if (sorted->search(const_cast<TCString*>(&key), index)) {
            return static_cast<TCXMLAttribute*>(sorted->at(index));
        }
    } else if (TCXMLAttribute* held = attributes_.find(key, false)) {
        return held;
    }
    auto owned = std::make_unique<TCXMLAttribute>();
    TCXMLAttribute* a = owned.get();
    a->assign(name);
    if (byteOrder && key.compare(name) == 0) {
        attributes_.atInsert(a, index);
    } else {
        // Created under another name than the one looked up: its place follows that name.
        attributes_.insert(a);
    }
    owned.release();
    return a;
}

void TCXMLNode::parcerAddAttribute(const char* name, const char* v)
{
    // A name or value the code page cannot hold would be held with '?' in its place: refused.
    if (name == nullptr ||
        (!kvo::xml::checkedPair(name, v) && (!kvo::xml::fitsCodePage(name) || !kvo::xml::fitsCodePage(v)))) {
        return;
    }
    // Created under the name as written; the lookup uses the substituted one.
    TCXMLAttribute* a = name[0] == '$' ? findOrInsert(macro(name), name) : findOrCreate(name);
    if (v == nullptr || v[0] != '$') {
        kvo::xml::utf8ToAnsiValue(v != nullptr ? v : "", a->value);
        return;
    }
    // A macro is looked up under the value as written, backslashes included: a path of element
    // names, which the tree holds as UTF-8 as the parser delivers them. The definition's text is
    // held as UTF-8 too, so it is converted as a value written in the macro's place would be.
    const TCString text = macro(v);
    kvo::xml::utf8ToAnsiValue(text.c_str(), a->value);
}

void TCXMLNode::addAttribute(const char* name, const char* v)
{
    if (name == nullptr) {
        return;
    }
    TCXMLAttribute* a = findOrCreate(name);
    a->value.assign(v != nullptr ? v : "");
    heldLineFeeds(a->value);
}

void TCXMLNode::addNumAttribute(const char* name, unsigned int v)
{
    addAttribute(name, TCString(v, 10).c_str());
}

bool TCXMLNode::setAttributes(const char** attributes)
{
    if (attributes == nullptr) {
        return true;
    }
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        const char* name = attributes[i];
        const char* v = attributes[i + 1];
        // Checked on the first two bytes before the full comparison: no other byte folds to '_'.
        if (name[0] == '_' && name[1] == '_' && TCString(name).compareIC("__inherits") == 0 &&
            kvo::xml::directivesOn()) {
            const TCXMLNode* source = findNode(v);
            if (source == nullptr) {
                continue;
            }
            if (kvo::xml::isSelfOrAncestor(source, this)) {
                BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION),
                               "Наследование \"%s\" ссылается на сам элемент или его предка!", v);
                return false;
            }
            if (!kvo::xml::admitCopy(source, level_)) {
                return false;
            }
            copyFrom(*source);
            continue;
        }
        parcerAddAttribute(name, v);
    }
    return true;
}

TCXMLAttribute* TCXMLNode::getAttribute(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < attributes_.count(); ++i) {
        TCXMLAttribute* a = attributes_.at(i);
        if (a->compareIC(name) == 0) {
            return a;
        }
    }
    return nullptr;
}

TCXMLAttribute* TCXMLNode::value(const char* name)
{
    return name != nullptr ? attributes_.find(TCString(name), false) : nullptr;
}

TCXMLAttribute* TCXMLNode::getNodeAtrribute(const char* path)
{
    if (path == nullptr) {
        return getAttribute("val");
    }
    const char* dot = std::strchr(path, '.');
    if (dot == nullptr) {
        if (std::strchr(path, '\\') == nullptr) {
            return getAttribute(path);
        }
        TCXMLNode* node = findNode(path);
        return node != nullptr ? node->getAttribute("val") : nullptr;
    }
    if (dot == path || dot[1] == '\0') {
        return nullptr;
    }
    TCString element;
    element.setString(path, static_cast<unsigned>(dot - path));
    TCXMLNode* node = findNode(element.c_str());
    return node != nullptr ? node->getAttribute(dot + 1) : nullptr;
}

TCString TCXMLNode::getStringAttrNC(const char* path, const char* def)
{
    const TCXMLAttribute* a = getNodeAtrribute(path);
    return a != nullptr ? a->value : TCString(def);
}

TCString TCXMLNode::getStringAttr(const char* path, const char* def)
{
    const TCXMLAttribute* a = getNodeAtrribute(path);
    return a != nullptr ? a->strValue() : TCString(def);
}

int TCXMLNode::getIntAttr(const char* path, int radix, int def)
{
    TCXMLAttribute* a = getNodeAtrribute(path);
    if (a == nullptr) {
        return def;
    }
    int v = def;
    a->value.asInt(v, def, radix);
    return v;
}

bool TCXMLNode::getBoolAttr(const char* path, bool def)
{
    const TCXMLAttribute* a = getNodeAtrribute(path);
    return a != nullptr ? a->asBool(def) : def;
}

namespace {

template <class F, class B>
bool readString(TCXMLNode& node, const char* path, char* buffer, int size, F& flags, B bit)
{
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    const TCString v = node.getStringAttr(path, "");
    if (v.isEmpty()) {
        return false;
    }
    const unsigned n =
        v.length() < static_cast<unsigned>(size) ? v.length() : static_cast<unsigned>(size) - 1;
    std::memcpy(buffer, v.c_str(), n);
    buffer[n] = '\0';
    flags.setFlags(bit);
    return true;
}

template <class F, class B>
bool readNum(TCXMLNode& node, const char* path, unsigned int* out, F& flags, B bit)
{
    TCXMLAttribute* a = node.getNodeAtrribute(path);
    unsigned v = 0;
    if (a == nullptr || out == nullptr || !a->value.asUInt(v, 0, 0)) {
        return false;
    }
    *out = v;
    flags.setFlags(bit);
    return true;
}

} // namespace

bool TCXMLNode::getStringAttribute(const char* path, char* buffer, int size, TCFlags<uint64_t>& flags,
                                   uint64_t bit)
{
    return readString(*this, path, buffer, size, flags, bit);
}

bool TCXMLNode::getNumAttribute(const char* path, unsigned int* out, TCFlags<uint64_t>& flags, uint64_t bit)
{
    return readNum(*this, path, out, flags, bit);
}

void TCXMLNode::setStringAttribute(const char* path, const char* v, const TCFlags<uint64_t>& flags,
                                   uint64_t bit)
{
    if (flags.checkFlags(bit)) {
        addAttribute(path, v);
    }
}

void TCXMLNode::setNumAttribute(const char* path, unsigned int v, const TCFlags<uint64_t>& flags,
                                uint64_t bit)
{
    if (flags.checkFlags(bit)) {
        addNumAttribute(path, v);
    }
}

bool TCXMLNode::getStringAttribute(const char* path, char* buffer, int size, TCFlags<uint32_t>& flags,
                                   unsigned int bit)
{
    return readString(*this, path, buffer, size, flags, static_cast<uint32_t>(bit));
}

bool TCXMLNode::getNumAttribute(const char* path, unsigned int* out, TCFlags<uint32_t>& flags,
                                unsigned int bit)
{
    return readNum(*this, path, out, flags, static_cast<uint32_t>(bit));
}

void TCXMLNode::setStringAttribute(const char* path, const char* v, const TCFlags<uint32_t>& flags,
                                   unsigned int bit)
{
    if (flags.checkFlags(bit)) {
        addAttribute(path, v);
    }
}

void TCXMLNode::setNumAttribute(const char* path, unsigned int v, const TCFlags<uint32_t>& flags,
                                unsigned int bit)
{
    if (flags.checkFlags(bit)) {
        addNumAttribute(path, v);
    }
}

// ---- children ----------------------------------------------------------------------------------

void TCXMLNode::insert(TCXMLNode* child)
{
    if (child == nullptr) {
        return;
    }
    child->setOwner(this);
    children_.insert(child);
    child->setLevel(level_ + 1);
}

void TCXMLNode::atInsert(TCXMLNode* child, int index)
{
    if (child == nullptr) {
        return;
    }
    child->setOwner(this);
    children_.atInsert(child, index);
}

void TCXMLNode::remove(TCXMLNode* child)
{
    if (child != nullptr && child->owner_ == this) {
        children_.remove(child);
        child->owner_ = nullptr;
    }
}

void TCXMLNode::setOwner(TCXMLNode* owner)
{
    if (owner_ != nullptr) {
        owner_->children_.remove(this);
    }
    owner_ = owner;
}

TCXMLNode* TCXMLNode::rootNode()
{
    TCXMLNode* n = this;
    while (n->owner_ != nullptr) {
        n = n->owner_;
    }
    return n;
}

void TCXMLNode::setLevel(int level)
{
    level_ = level;
    for (int i = 0; i < children_.items()->getCount(); ++i) {
        static_cast<TCXMLNode*>(children_.at(i))->setLevel(level + 1);
    }
}

TCXMLNode* TCXMLNode::addChild(TCXMLNode* parent, const TCString& name)
{
    TCXMLNode* n = newObject(name.c_str());
    (parent != nullptr ? parent : this)->insert(n);
    return n;
}

TCXMLNode* TCXMLNode::addChildAndAttribute(const char* name, const char* attrName, const char* attrValue)
{
    TCXMLNode* n = addChild(nullptr, TCString(name));
    n->addAttribute(attrName, attrValue);
    return n;
}

void TCXMLNode::freeAll(bool attributesToo)
{
    for (int i = 0; i < children_.items()->getCount(); ++i) {
        static_cast<TCXMLNode*>(children_.at(i))->owner_ = nullptr;
    }
    children_.freeAll();
    if (attributesToo) {
        attributes_.freeAll();
    }
}

TCXMLNode* TCXMLNode::_findNode(const char* name) const
{
    if (compare(name) == 0) {
        return const_cast<TCXMLNode*>(this);
    }
    const int n = children_.items()->getCount();
    for (int i = 0; i < n; ++i) {
        auto* c = static_cast<TCXMLNode*>(children_.at(i));
        if (c->compare(name) == 0) {
            return c;
        }
    }
    for (int i = 0; i < n; ++i) {
        auto* c = static_cast<TCXMLNode*>(children_.at(i));
        if (c->compareIC(name) == 0) {
            return c;
        }
    }
    return nullptr;
}

TCXMLNode* TCXMLNode::findNode(const char* path) const
{
    if (path == nullptr) {
        return nullptr;
    }
    const TCXMLNode* node = this;
    while (true) {
        if (path[0] == '\\') {
            node = const_cast<TCXMLNode*>(node)->rootNode();
            ++path;
            if (path[0] == '\0') {
                return const_cast<TCXMLNode*>(node);
            }
        }
        const char* cut = std::strchr(path, '\\');
        if (cut == nullptr) {
            return node->_findNode(path);
        }
        TCString head;
        head.setString(path, static_cast<unsigned>(cut - path));
        node = node->_findNode(head.c_str());
        if (node == nullptr) {
            return nullptr;
        }
        path = cut + 1;
        if (path[0] == '\0') {
            return const_cast<TCXMLNode*>(node);
        }
    }
}

bool TCXMLNode::moveUp()
{
    if (owner_ == nullptr) {
        return false;
    }
    const int i = owner_->children_.indexOf(this);
    if (i <= 0) {
        return false;
    }
    owner_->children_.atRemove(i);
    owner_->children_.atInsert(this, i - 1);
    return true;
}

bool TCXMLNode::moveDown()
{
    if (owner_ == nullptr) {
        return false;
    }
    const int i = owner_->children_.indexOf(this);
    if (i < 0 || i >= owner_->children_.items()->getCount() - 1) {
        return false;
    }
    owner_->children_.atRemove(i);
    owner_->children_.atInsert(this, i + 1);
    return true;
}

// ---- text ----------------------------------------------------------------------------------------

void TCXMLNode::setValue(const char* text, int length)
{
    if (text == nullptr || length <= 0) {
        return;
    }
    unsigned n = static_cast<unsigned>(length);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) {
        --n;
    }
    if (n == 0) {
        return;
    }
    if (text_value_.isEmpty()) {
        text_value_.setString(text, n);
        return;
    }
    TCString piece;
    piece.setString(text, n);
    text_value_ += piece;
}

void TCXMLNode::setValue(const char* text)
{
    if (text != nullptr) {
        setValue(text, static_cast<int>(std::strlen(text)));
    }
}

const TCString& TCXMLNode::getValue()
{
    return text_value_;
}

// ---- names ---------------------------------------------------------------------------------------

void TCXMLNode::assignHexName(const char* text)
{
    TCString hex;
    hex.assignBuffer(text, text != nullptr ? static_cast<unsigned>(std::strlen(text)) : 0);
    TCString::assign("_Ox");
    TCString::operator+=(hex);
}

TCString TCXMLNode::textFromHex() const
{
    if (length() <= 3 || std::strncmp(c_str(), "_Ox", 3) != 0) {
        return *this;
    }
    unsigned n = (length() - 3) / 2;
    if (n > 1023) {
        n = 1023;
    }
    char buf[1024];
    unsigned k = 0;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        c = static_cast<char>(c | 0x20);
        return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    };
    for (unsigned i = 0; i < n; ++i) {
        const int hi = digit(c_str()[3 + 2 * i]);
        const int lo = digit(c_str()[4 + 2 * i]);
        if (hi < 0 || lo < 0) {
            break;
        }
        buf[k++] = static_cast<char>((hi << 4) | lo);
    }
    buf[k] = '\0';
    return TCString(buf);
}

// ---- output --------------------------------------------------------------------------------------

void TCXMLNode::putString(TCString& out, const TCString& indent, int /*unused*/, const char* tail)
{
    out.assign(indent);
    out += "<";
    kvo::xml::appendName(out, c_str());
    for (int i = 0; i < attributes_.count(); ++i) {
        const TCXMLAttribute* a = attributes_.at(i);
        out += " ";
        kvo::xml::appendName(out, a->c_str());
        out += "=\"";
        const TCString v = a->strValue();
        kvo::xml::appendAttrValue(out, v.c_str(), v.length());
        out += "\"";
    }
    if (tail != nullptr) {
        out += tail;
    } else {
        out += isInline() ? " />" : ">";
    }
}

void TCXMLNode::putStrings(TCStringList* out, int unused, bool indent)
{
    if (out == nullptr) {
        return;
    }
    const TCString ind(' ', indent && level_ > 0 ? 2 * level_ : 0);
    TCString line;
    putString(line, ind, unused, nullptr);
    out->add(line);
    for (int i = 0; i < children_.items()->getCount(); ++i) {
        static_cast<TCXMLNode*>(children_.at(i))->putStrings(out, unused, indent);
    }
    if (!text_value_.isEmpty()) {
        TCString t(ind);
        t += " ";
        kvo::xml::appendText(t, text_value_.c_str(), text_value_.length());
        out->add(t);
    }
    if (!isInline()) {
        TCString end(ind);
        end += "</";
        kvo::xml::appendName(end, c_str());
        end += ">";
        out->add(end);
    }
}

bool TCXMLNode::saveToFile(const char* path, bool indent)
{
    // A name the code page cannot hold would be written with '?' in its place, and the file would
    // no longer parse: nothing is written.
    if (!kvo::xml::namesFitCodePage(this)) {
        return false;
    }
    TCStringList lines;
    putStrings(&lines, 0, indent);
    return lines.saveToFile(path) == lines.count();
}

bool TCXMLNode::calcHesh(TXMLHeshUpdate update, void* user, const char* excluded)
{
    bool r = update(user, c_str(), static_cast<int>(length()));
    if (!r) {
        return false;
    }
    if (!text_value_.isEmpty()) {
        r = update(user, text_value_.c_str(), static_cast<int>(text_value_.length()));
        if (!r) {
            return false;
        }
    }
    for (int i = 0; i < attributes_.count(); ++i) {
        const TCXMLAttribute* a = attributes_.at(i);
        if (excluded != nullptr && a->compareIC(excluded) == 0) {
            continue;
        }
        r = update(user, a->c_str(), static_cast<int>(a->length()));
        if (r) {
            r = update(user, a->value.c_str(), static_cast<int>(a->value.length()));
        }
        if (!r) {
            return false;
        }
    }
    for (int i = 0; i < children_.items()->getCount(); ++i) {
        r = static_cast<TCXMLNode*>(children_.at(i))->calcHesh(update, user, "");
        if (!r) {
            return false;
        }
    }
    return r;
}

// ---- internal helpers ------------------------------------------------------------------------------

namespace kvo::xml {

void measureSubtree(const TCXMLNode* node, uint32_t& size, int& height)
{
    size = 1;
    height = 0;
    for (int i = 0; i < node->nodesCount(); ++i) {
        uint32_t s = 0;
        int h = 0;
        measureSubtree(node->at(i), s, h);
        size += s;
        if (h + 1 > height) {
            height = h + 1;
        }
    }
}

bool namesFitCodePage(const TCXMLNode* node)
{
    if (!fitsCodePage(node->c_str(), node->length())) {
        return false;
    }
    auto* attributes = const_cast<TCXMLNode*>(node)->getAttributes();
    for (int i = 0; i < attributes->count(); ++i) {
        const TCXMLAttribute* a = attributes->at(i);
        if (!fitsCodePage(a->c_str(), a->length())) {
            return false;
        }
    }
    for (int i = 0; i < node->nodesCount(); ++i) {
        if (!namesFitCodePage(node->at(i))) {
            return false;
        }
    }
    return true;
}

bool isSelfOrAncestor(const TCXMLNode* candidate, const TCXMLNode* node)
{
    for (const TCXMLNode* n = node; n != nullptr; n = n->owner()) {
        if (n == candidate) {
            return true;
        }
    }
    return false;
}

} // namespace kvo::xml

// The system's XML tree: elements that are their own names, with name-sorted attributes, owned
// children, text, flags and levels; backslash paths, typed attribute reads, the line writer and
// the walk that feeds a MAC.
#pragma once

#include <cstddef>
#include <cstdint>

#include <baselib/TCFlags.h>
#include <baselib/TCSortedStringList.h>
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <pkicore/export.h>

/// One attribute: the string is its name, `value` its value (code page 1251).
class PKICORE_API TCXMLAttribute : public TCString
{
public:
    TCXMLAttribute();
    TCXMLAttribute(const char* name, const char* value);
    TCXMLAttribute(const TCXMLAttribute& other);
    TCXMLAttribute& operator=(const TCXMLAttribute& other);
    ~TCXMLAttribute() override;

    /// Attributes and elements come from the tree's slot storage.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    /// The value with every "&quot;" turned into a double quote.
    TCString strValue() const;
    /// The first character decides: Y y 1 Д д give true, N n 0 Н н false, anything else def.
    bool asBool(bool def) const;
    /// The value read as a decimal number (blanks around it trimmed off the stored value); def
    /// when it is not one. The first argument has no effect.
    int asInteger(int unused, int def);

    TCString value;
};

/// Callback of TCXMLNode::calcHesh: receives one piece of bytes (no terminator); false stops.
using TXMLHeshUpdate = bool (*)(void* user, const void* data, int length);

/// An XML element; the string is the element name. Owns its attributes and children; a child has
/// exactly one owner. Names and text are held as UTF-8 (as the parser delivers them), attribute
/// values in code page 1251 with every backslash held as a line feed. Not locked.
class PKICORE_API TCXMLNode : public TCString
{
public:
    /// Flag bits.
    static constexpr uint16_t kIncludedRoot = 0x0001;
    static constexpr uint16_t kSubstituted = 0x0002;
    static constexpr uint16_t kModified = 0x1000;

    TCXMLNode();
    /// in attributes: name, value, ..., null (null: none), applied with setAttributes.
    TCXMLNode(const char* name, const char** attributes);
    /// The name, then copyFrom(other).
    TCXMLNode(const TCXMLNode& other);
    TCXMLNode& operator=(const TCXMLNode&) = delete;
    /// Detaches the element from its owner and destroys its subtree and attributes.
    ~TCXMLNode() override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    /// Adds or replaces an attribute from the document: name and value pass the current parser's
    /// macro step, the value is converted from UTF-8 to code page 1251. A name or value holding a
    /// character the code page lacks is refused (nothing is added or changed).
    virtual void parcerAddAttribute(const char* name, const char* value);
    /// A new deep copy (caller owns).
    virtual TCXMLNode* duplicate();
    virtual TCString getStringAttrNC(const char* path, const char* def);
    /// As getStringAttrNC with "&quot;" decoded.
    virtual TCString getStringAttr(const char* path, const char* def);
    /// radix 0: "0x..." hexadecimal, else decimal; def when absent or not a number.
    virtual int getIntAttr(const char* path, int radix, int def);
    virtual bool getBoolAttr(const char* path, bool def);
    /// newObject(name) inserted into parent (this element when null); returns it.
    virtual TCXMLNode* addChild(TCXMLNode* parent, const TCString& name);
    /// A new element of this element's class (caller owns).
    virtual TCXMLNode* newObject(const char* name);
    /// Appends the lines of this element and its subtree to out; indented two blanks per level
    /// when indent. The integer has no effect.
    virtual void putStrings(TCStringList* out, int unused, bool indent);
    /// The start tag into out: indent, "<name", the attributes, then tail (null: " />" when
    /// inline, else ">"). The integer has no effect.
    virtual void putString(TCString& out, const TCString& indent, int unused, const char* tail);
    /// Feeds name, text, attributes (but excluded, any case, on this element only) and the
    /// children to update; false as soon as update returns false. The pieces follow each other
    /// without separators (kept: stored MACs depend on it), so moving bytes between a name and
    /// its value is not seen.
    virtual bool calcHesh(TXMLHeshUpdate update, void* user, const char* excluded);
    /// Adds or replaces an attribute; backslashes in the value become line feeds.
    virtual void addAttribute(const char* name, const char* value);
    virtual void addNumAttribute(const char* name, unsigned int value);
    /// Appends the first length bytes of text, trailing blanks removed, to the element text.
    virtual void setValue(const char* text, int length);
    virtual void setValue(const char* text);
    virtual const TCString& getValue();

    // ---- attributes -----------------------------------------------------------------------
    /// Applies name/value pairs; "__inherits" (any case) copies the element it names. False when
    /// that element is this one or an ancestor, or copying it would pass the parse's element
    /// bound (one journal line; the later pairs are not applied).
    bool setAttributes(const char** attributes);
    TTCSortedStringList<TCXMLAttribute>* getAttributes() { return &attributes_; }
    /// First attribute of that name ignoring case, or null.
    TCXMLAttribute* getAttribute(const char* name);
    /// The attribute of exactly that name, or null.
    TCXMLAttribute* value(const char* name);
    /// The attribute addressed by "element\path.attribute" (null path: "val"), or null.
    TCXMLAttribute* getNodeAtrribute(const char* path);
    void lock() { addAttribute("locked", "y"); }
    void unlock() { addAttribute("locked", "n"); }
    bool islocked() { return getBoolAttr("locked", false); }

    /// Copies the attribute text into buffer (size bytes, always terminated; nothing written when
    /// size <= 0) and sets bit when the text is not empty.
    bool getStringAttribute(const char* path, char* buffer, int size, TCFlags<uint64_t>& flags, uint64_t bit);
    bool getNumAttribute(const char* path, unsigned int* out, TCFlags<uint64_t>& flags, uint64_t bit);
    void setStringAttribute(const char* path, const char* value, const TCFlags<uint64_t>& flags,
                            uint64_t bit);
    void setNumAttribute(const char* path, unsigned int value, const TCFlags<uint64_t>& flags, uint64_t bit);
    bool getStringAttribute(const char* path, char* buffer, int size, TCFlags<uint32_t>& flags,
                            unsigned int bit);
    bool getNumAttribute(const char* path, unsigned int* out, TCFlags<uint32_t>& flags, unsigned int bit);
    void setStringAttribute(const char* path, const char* value, const TCFlags<uint32_t>& flags,
                            unsigned int bit);
    void setNumAttribute(const char* path, unsigned int value, const TCFlags<uint32_t>& flags,
                         unsigned int bit);

    // ---- children -------------------------------------------------------------------------
    int nodesCount() const { return children_.items()->getCount(); }
    /// Throws TCArraysLimitException out of range.
    TCXMLNode* at(int index) const { return static_cast<TCXMLNode*>(children_.at(index)); }
    TCStringList* nodes() { return &children_; }
    TCXMLNode* owner() const { return owner_; }
    /// Detaches child from its former owner, appends it, sets its subtree's levels below this one.
    void insert(TCXMLNode* child);
    /// Detaches child and inserts it at index; levels are not touched.
    void atInsert(TCXMLNode* child, int index);
    /// Takes child out (not destroyed) when this element owns it.
    void remove(TCXMLNode* child);
    /// Detaches from the former owner; records owner without inserting into its list.
    void setOwner(TCXMLNode* owner);
    TCXMLNode* rootNode();
    int getLevel() const { return level_; }
    void setLevel(int level);
    TCXMLNode* addChildAndAttribute(const char* name, const char* attrName, const char* attrValue);
    void freeAll(bool attributesToo);
    /// Element by backslash path (a leading backslash starts at the root), or null.
    TCXMLNode* findNode(const char* path) const;
    /// This element when its name is name, else the first child of that name (exact case first).
    TCXMLNode* _findNode(const char* name) const;
    bool moveUp();
    bool moveDown();
    /// Replaces attributes by copies of source's, copies value, flags and level, appends
    /// duplicates of source's children; name and existing children stay.
    void copyFrom(const TCXMLNode& source);

    // ---- names, flags, output -------------------------------------------------------------
    /// The name becomes "_Ox" and two upper-case hexadecimal digits per byte of text.
    void assignHexName(const char* text);
    /// The bytes a "_Ox" name stands for, else the name.
    TCString textFromHex() const;
    bool isInline() const { return children_.items()->getCount() == 0 && text_value_.isEmpty(); }
    /// Writes putStrings to the file (replaced whole); true when every line was written. False,
    /// nothing written, when an element or attribute name holds a character the code page lacks.
    bool saveToFile(const char* path, bool indent);
    TCFlags<uint16_t>& flags() { return flags_; }
    void setModified(bool on) { flags_.setFlags(kModified, on); }
    bool isModified() const { return flags_.checkFlags(kModified); }

private:
    TCXMLAttribute* findOrCreate(const char* name);
    TCXMLAttribute* findOrInsert(const TCString& key, const char* name);
    static void heldLineFeeds(TCString& v);
    /// Frees a leaf child whose owner is emptying its list without running its destructor, when
    /// that has nothing left to do; false (nothing done) otherwise.
    static bool releaseLeaf(TCXMLNode* child);

    // Room for the attribute and child lists' collections, made in place: an element and its
    // lists are one block of storage. Declared before the lists and left uninitialised.
    static constexpr std::size_t kAttributeStoreBytes = 152;
    static constexpr std::size_t kChildStoreBytes = 56;
    alignas(8) unsigned char attributeStore_[kAttributeStoreBytes];
    alignas(8) unsigned char childStore_[kChildStoreBytes];
    TTCSortedStringList<TCXMLAttribute> attributes_;
    TCStringList children_;
    TCString text_value_;
    TCXMLNode* owner_ = nullptr;
    TCFlags<uint16_t> flags_;
    int32_t level_ = 0;
};

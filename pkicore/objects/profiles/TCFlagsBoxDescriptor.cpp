// Flags-box descriptors and their registry: fields, single and multiple conversions between flag
// words and texts, the XML form, and the registry lookups with their fallbacks.
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>

#include <baselib/TCSortedStringList.h>
#include <pkicore/objects/xml/TCXMLNode.h>

#include "edits_impl.h"
#include "xml_impl.h"

namespace {

// Holds the descriptors from the library's start to its unloading; lookups ignore letter case.
TTCSortedStringList<TCFlagsBoxDescriptor>& registry()
{
    // Being local to the function, the list is built on first use, so code that registers
    // descriptors during static initialisation finds it ready whatever the order.
    static TTCSortedStringList<TCFlagsBoxDescriptor> list(false);
    return list;
}

TCFlagsBoxDescriptor* registered(const char* name)
{
    return name != nullptr ? registry().find(TCString(name), true) : nullptr;
}

// Returns the descriptor of that name, creating and registering an empty one if there is none.
// Null comes back only for a null name.
TCFlagsBoxDescriptor* registerDescriptor(const char* name)
{
    TCFlagsBoxDescriptor* d = registered(name);
    if (d == nullptr && name != nullptr) {
        d = new TCFlagsBoxDescriptor(name);
        registry().insert(d);
    }
    return d;
}

// An element name as the system's text: the tree holds names as UTF-8.
TCString elementName(const TCXMLNode* node)
{
    TCString name;
    kvo::xml::utf8ToAnsi(node->c_str(), name);
    return name;
}

} // namespace

TCFBoxField::TCFBoxField(const char* n, const char* c, uint64_t m, uint32_t f)
    : name(n), caption(c), mask(m), flags(f)
{
}

TCFlagsBoxDescriptor::TCFlagsBoxDescriptor(const char* name) : TCString(name), values_(8, 8) {}

TCFlagsBoxDescriptor::TCFlagsBoxDescriptor(const char* name, const TCFBoxField* fields)
    : TCFlagsBoxDescriptor(name)
{
    addFields(fields);
}

TCFlagsBoxDescriptor::~TCFlagsBoxDescriptor() = default;

// Names are unique within a descriptor, ignoring letter case. A field with a known name overwrites
// the old one in its place, flags included; a new name is appended.
bool TCFlagsBoxDescriptor::addField(const TCFBoxField* field)
{
    if (field == nullptr) {
        return false;
    }
    TCFBoxField* target = fieldByName(field->name);
    if (target == nullptr) {
        target = values_.addItem();
    }
    target->name = field->name;
    target->caption = field->caption;
    target->mask = field->mask;
    target->flags = field->flags;
    return true;
}

// Fields added this way carry no flags, so they are not hidden, even if they replace one that was.
bool TCFlagsBoxDescriptor::addField(const char* name, const char* caption, uint64_t mask)
{
    const TCFBoxField f(name, caption, mask, 0);
    return addField(&f);
}

// The array must end with a field whose name is empty, since that is what stops the loop. A null
// or empty array gives false.
bool TCFlagsBoxDescriptor::addFields(const TCFBoxField* fields)
{
    bool result = false;
    for (const TCFBoxField* f = fields; f != nullptr && !f->name.isEmpty(); ++f) {
        result = addField(f);
    }
    return result;
}

TCFBoxField* TCFlagsBoxDescriptor::fieldByName(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < values_.getCount(); ++i) {
        if (values_.at(i)->name.compareIC(name) == 0) {
            return values_.at(i);
        }
    }
    return nullptr;
}

// Compares whole masks, not single bits: 3 finds only a field with mask 3, not those with 1 or 2.
// Among equal masks the one added first wins.
TCFBoxField* TCFlagsBoxDescriptor::fieldByValue(uint64_t value) const
{
    for (int i = 0; i < values_.getCount(); ++i) {
        if (values_.at(i)->mask == value) {
            return values_.at(i);
        }
    }
    return nullptr;
}

// A missing name gives kNoValue rather than 0, because 0 is a legitimate mask for a field.
uint64_t TCFlagsBoxDescriptor::valueByName(const char* name) const
{
    const TCFBoxField* f = fieldByName(name);
    return f != nullptr ? f->mask : kNoValue;
}

TCString TCFlagsBoxDescriptor::captionByName(const char* name) const
{
    const TCFBoxField* f = fieldByName(name);
    return f != nullptr ? f->caption : TCString();
}

// The single form takes names as one name and gives nothing for a hidden field. The multiple form
// splits at commas, skips unknown names and does not look at kHidden.
TCString TCFlagsBoxDescriptor::captionByNames(const char* names, bool multi) const
{
    TCString out;
    if (!multi) {
        const TCFBoxField* f = fieldByName(names);
        if (f != nullptr && (f->flags & TCFBoxField::kHidden) == 0) {
            out = f->caption;
        }
        return out;
    }
    TCStringList parts;
    parts.assignText(TCString(names), ',');
    for (int i = 0; i < parts.count(); ++i) {
        const TCFBoxField* f = fieldByName(*parts.at(i));
        if (f != nullptr) {
            out += f->caption;
            if (i + 1 < parts.count()) {
                out += ", ";
            }
        }
    }
    return out;
}

// The single form needs a field whose mask equals value. The multiple form goes bit by bit from
// the lowest: with A as 1 and C as 4, the value 5 gives "A,C". Bits without a field are left out,
// a field with several bits in its mask is not found there, and 0 gives an empty text.
TCString TCFlagsBoxDescriptor::byFlag(uint64_t value, bool multi, bool captions) const
{
    TCString out;
    if (!multi) {
        const TCFBoxField* f = fieldByValue(value);
        if (f != nullptr && (f->flags & TCFBoxField::kHidden) == 0) {
            out = captions ? f->caption : f->name;
        }
        return out;
    }
    for (int bit = 0; bit < 64; ++bit) {
        const uint64_t mask = uint64_t{1} << bit;
        if ((value & mask) == 0) {
            continue;
        }
        const TCFBoxField* f = fieldByValue(mask);
        if (f != nullptr) {
            out += captions ? f->caption : f->name;
            out += ",";
        }
    }
    // Removes the comma after the last item; the check matters when no bit had a field.
    if (!out.isEmpty()) {
        out.cutLast();
    }
    return out;
}

TCString TCFlagsBoxDescriptor::captionByFlag(uint64_t value, bool multi) const
{
    return byFlag(value, multi, true);
}

TCString TCFlagsBoxDescriptor::textByFlag(uint64_t value, bool multi) const
{
    return byFlag(value, multi, false);
}

// Takes a number written as text and gives the caption for it. Empty text, or text that is no
// number, gives an empty string.
TCString TCFlagsBoxDescriptor::captionByValue(const char* text, bool multi) const
{
    TCString t(text);
    t.trim();
    if (t.isEmpty()) {
        return TCString();
    }
    // Kept: the digits are read as hexadecimal first, so "10" is 16.
    uint64_t v = 0;
    TCString copy(t);
    if (!copy.asUInt64(v, 0, 16) && !t.asUInt64(v, 0, 10)) {
        return TCString();
    }
    return captionByFlag(v, multi);
}

// The reverse of textByFlag: with A as 1 and C as 4, "A,C" gives 5. The single form answers
// kNoValue for an unknown name, whereas the multiple form ignores unknown names and gives 0 if
// none is known.
uint64_t TCFlagsBoxDescriptor::flagsByText(const char* text, bool multi) const
{
    if (!multi) {
        return valueByName(text);
    }
    TCStringList parts;
    parts.assignText(TCString(text), ',');
    uint64_t v = 0;
    for (int i = 0; i < parts.count(); ++i) {
        const TCFBoxField* f = fieldByName(*parts.at(i));
        if (f != nullptr) {
            v |= f->mask;
        }
    }
    return v;
}

// Only adds fields whose names are missing here, so existing captions and masks win over those of
// other. The result is the number of fields in other, not the number added.
int TCFlagsBoxDescriptor::updateFrom(const TCFlagsBoxDescriptor* other)
{
    if (other == nullptr) {
        return 0;
    }
    for (int i = 0; i < other->values_.getCount(); ++i) {
        const TCFBoxField* f = other->values_.at(i);
        if (fieldByName(f->name) == nullptr) {
            addField(f);
        }
    }
    return other->values_.getCount();
}

// ---- registry ------------------------------------------------------------------------------

TCFlagsBoxDescriptor* findFBFields(const char* name)
{
    return registered(name);
}

// Creates the descriptor if it is not yet registered, so callers need not register it first.
bool addFBField(const char* descriptor, const TCFBoxField* field)
{
    TCFlagsBoxDescriptor* d = registerDescriptor(descriptor);
    return d != nullptr && d->addField(field);
}

bool addFBFields(const char* descriptor, const TCFBoxField* fields)
{
    TCFlagsBoxDescriptor* d = registerDescriptor(descriptor);
    return d != nullptr && d->addFields(fields);
}

// The alias is a copy taken at this moment: fields added to the existing descriptor later do not
// show up in it. The source must already be registered. If the alias name is taken, nothing
// changes and the result is true.
bool addFBAlias(const char* existing, const char* alias)
{
    if (alias == nullptr || existing == nullptr) {
        return false;
    }
    if (registered(alias) != nullptr) {
        return true;
    }
    const TCFlagsBoxDescriptor* source = registered(existing);
    if (source == nullptr) {
        return false;
    }
    auto* copy = new TCFlagsBoxDescriptor(alias);
    // The remembered name lets toXMLAllFBDescriptors write a reference instead of the copied
    // fields.
    copy->setAliasName(existing);
    copy->updateFrom(source);
    registry().insert(copy);
    return true;
}

// Each child gives a field: its element name, "capt" as caption and "val" as mask. Children
// lacking a caption or a readable number are skipped without affecting the result.
bool fromXMLFBDescriptor(TCXMLNode* element, TCFlagsBoxDescriptor* target)
{
    if (element == nullptr || target == nullptr) {
        return false;
    }
    for (int i = 0; i < element->nodesCount(); ++i) {
        TCXMLNode* f = element->at(i);
        const TCString caption = f->getStringAttr("capt", "");
        const TCXMLAttribute* val = f->getAttribute("val");
        if (caption.isEmpty() || val == nullptr) {
            continue;
        }
        TCString text(val->value);
        text.trim();
        uint64_t mask = 0;
        TCString number(text);
        if (!number.asUInt64(mask, 0, 0) || text.isEmpty()) {
            continue;
        }
        // A mask of 0 counts only when the text is exactly "0"; other text that reads as 0, such
        // as "00", is skipped.
        if (mask == 0 && !(text == "0")) {
            continue;
        }
        target->addField(elementName(f), caption, mask);
    }
    return true;
}

// Elements are handled in document order, so an alias takes effect only if its source is
// registered by then, from an earlier element or from code. The result counts all children,
// including those that added nothing.
int addXMLFBDescriptors(TCXMLNode* parent)
{
    if (parent == nullptr) {
        return 0;
    }
    for (int i = 0; i < parent->nodesCount(); ++i) {
        TCXMLNode* element = parent->at(i);
        const TCString name = elementName(element);
        const TCString alias = element->getStringAttr("alias", "");
        if (!alias.isEmpty()) {
            addFBAlias(alias, name);
            continue;
        }
        // The element is read into a temporary first and then merged. Merging only adds missing
        // names, so XML cannot change a registered field, whereas calling fromXMLFBDescriptor on
        // the registered descriptor would overwrite it.
        TCFlagsBoxDescriptor read(name);
        fromXMLFBDescriptor(element, &read);
        registerDescriptor(name)->updateFrom(&read);
    }
    return parent->nodesCount();
}

// Appends one line for each field, with the mask in hexadecimal: 31 is written as 0x1F. Lines
// already in out are kept.
void toXMLFBDescriptor(TCStringList& out, const TCFlagsBoxDescriptor* descriptor)
{
    if (descriptor == nullptr) {
        return;
    }
    // The caption is escaped: a quote or an ampersand in it would otherwise break the line for
    // every reader.
    const TCCollection<TCFBoxField>& fields = descriptor->values();
    for (int i = 0; i < fields.getCount(); ++i) {
        const TCFBoxField* f = fields.at(i);
        TCString line;
        line.printf("        <%s val = \"0x%llX\" capt = \"", f->name.c_str(),
                    static_cast<unsigned long long>(f->mask));
        kvo::xml::appendAttrValue(line, f->caption.c_str(), f->caption.length());
        line += "\"/>";
        out.add(line);
    }
}

void toXMLAllFBDescriptors(TCStringList& out)
{
    TTCSortedStringList<TCFlagsBoxDescriptor>& list = registry();
    for (int i = 0; i < list.count(); ++i) {
        const TCFlagsBoxDescriptor* d = list.at(i);
        // An alias is written as a single line naming its source, without its copied fields.
        if (!d->aliasName().isEmpty()) {
            out.add(TCFString("    <%s alias =\"%s\" />", d->c_str(), d->aliasName().c_str()));
            continue;
        }
        out.add(TCFString("    <%s>", d->c_str()));
        toXMLFBDescriptor(out, d);
        out.add(TCFString("    </%s>", d->c_str()));
    }
}

// ---- lookups with fallbacks --------------------------------------------------------------------

namespace {

// The cast shows a value with the top bit set as a negative number: all 64 bits set gives -1.
TCString signedText(uint64_t value)
{
    return TCString(static_cast<int64_t>(value), 10);
}

} // namespace

// The number stands in only when no descriptor has this name. If there is one but no field
// matches, the result is empty.
TCString fbTextByFlag(const char* name, uint64_t value, bool multi)
{
    const TCFlagsBoxDescriptor* d = registered(name);
    return d != nullptr ? d->textByFlag(value, multi) : signedText(value);
}

TCString fbCaptionByFlag(const char* name, uint64_t value, bool multi)
{
    const TCFlagsBoxDescriptor* d = registered(name);
    return d != nullptr ? d->captionByFlag(value, multi) : signedText(value);
}

// There is no number to fall back on here, so an unregistered name gives an empty text.
TCString fbCaptionByNames(const char* name, const char* names, bool multi)
{
    const TCFlagsBoxDescriptor* d = registered(name);
    return d != nullptr ? d->captionByNames(names, multi) : TCString();
}

// Without a descriptor the caller gets its own text back unchanged, neither trimmed nor parsed.
TCString fbCaptionByValue(const char* name, const char* text, bool multi)
{
    const TCFlagsBoxDescriptor* d = registered(name);
    return d != nullptr ? d->captionByValue(text, multi) : TCString(text);
}

// An unregistered descriptor gives kNoValue in both forms, which tells it apart from a registered
// one where no listed name is known and the multiple form gives 0.
uint64_t fbFlagsByText(const char* name, const char* text, bool multi)
{
    const TCFlagsBoxDescriptor* d = registered(name);
    return d != nullptr ? d->flagsByText(text, multi) : TCFlagsBoxDescriptor::kNoValue;
}

// Entry descriptors of names and extensions, the stub entry, the descriptor list, the
// distinguished-name template and the attribute names of a name.
#include <pkicore/objects/x509/TCX509Entry.h>

#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include <cstring>

#include "edits_impl.h"
#include "xml_impl.h"

namespace {

// Value type of an entry made for an object number: every name attribute is free text.
TCEditsEntryType typeOfNid(int)
{
    return xvtStr;
}

TCString ansiFromUtf8(const char* text)
{
    TCString out;
    kvo::xml::utf8ToAnsi(text, out);
    return out;
}

} // namespace

// ---- descriptor ----------------------------------------------------------------------------

TCX509Entry::TCX509Entry() = default;

TCX509Entry::TCX509Entry(const char* text)
{
    // Takes the whole format line, not just a name: "!CN|Owner=A" gives a critical entry CN with
    // caption "Owner" and value "A".
    TCX509Entry::setName(text);
}

TCX509Entry::TCX509Entry(int nid)
{
    // The caption stays empty here, so getName shows the short name; a number without one leaves
    // the entry's text empty.
    nid_ = nid;
    const char* sn = Kvo_OBJ_nid2sn(nid);
    assign(sn != nullptr ? sn : "");
    valueType_ = typeOfNid(nid);
}

// The copy is made by this class's copyTo only, so that sub-entries land in a list of this class.
TCX509Entry::TCX509Entry(const TCX509Entry& other) : TCXEditsEntry()
{
    // The cast is needed because copyTo is not const. In this constructor's body the object
    // already counts as a TCX509Entry, so the dynamic_cast in copyTo succeeds and the caption and
    // critical flag are copied too.
    const_cast<TCX509Entry&>(other).copyTo(this);
}

TCX509Entry::~TCX509Entry() = default;

TCString TCX509Entry::getName() const
{
    // The caption is the display name; without one the entry's own text, its attribute name,
    // stands in.
    return caption_.isEmpty() ? TCString(*this) : caption_;
}

TCString TCX509Entry::longName()
{
    if (nid_ != 0) {
        const char* ln = Kvo_OBJ_nid2ln(nid_);
        if (ln != nullptr) {
            return TCString(ln);
        }
    }
    return getName();
}

TCString TCX509Entry::snByNid(int nid)
{
    const char* sn = Kvo_OBJ_nid2sn(nid);
    return TCString(sn != nullptr ? sn : "");
}

int TCX509Entry::nidBySN(const char* sn)
{
    return sn != nullptr && *sn != '\0' ? Kvo_OBJ_sn2nid(sn) : 0;
}

// Splits a format line "!name|caption=value" in which every part but the name is optional. The
// value is cut off before the caption is looked for, so a bar inside the value stays there:
// "!CN|Owner=A|B" gives value "A|B", caption "Owner" and name "CN".
void TCX509Entry::setName(const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    if (*text == '!') {
        // The flag is only raised here: a later name without "!" does not clear it.
        critical_ = true;
        ++text;
    }
    TCString rest;
    // The limit covers name, caption and value together, and a longer text is cut without notice.
    // Long values should go through setValue.
    rest.setString(text, static_cast<unsigned>(strnlen(text, kXvtNameBuffer - 1)));
    const int eq = rest.str_chr('=');
    if (eq >= 0) {
        TCXEditsEntry::setValue(TCString(rest.c_str() + eq + 1));
        rest.setLength(eq);
    }
    const int bar = rest.str_chr('|');
    if (bar >= 0) {
        caption_ = rest.c_str() + bar + 1;
        rest.setLength(bar);
    }
    TCXEditsEntry::setName(rest);
    // A type chosen earlier survives renaming; only an undefined one gets the default.
    if (valueType_ == xvtUndef) {
        valueType_ = typeOfNid(nid_);
    }
}

void TCX509Entry::copyTo(TCXEditsEntry* target)
{
    TCXEditsEntry::copyTo(target);
    // A target of another class receives the base part alone. The test against this skips a
    // pointless copy onto itself.
    auto* x = dynamic_cast<TCX509Entry*>(target);
    if (x != nullptr && x != this) {
        x->caption_ = caption_;
        x->critical_ = critical_;
    }
}

TCXEditsEntry* TCX509Entry::newEntry()
{
    return new TCX509Entry();
}

TCXEditsList* TCX509Entry::newSubEntries()
{
    // The list must be of this class, since its fromXML creates TCX509Entry items and its at()
    // returns null for other entries.
    return new TCX509EntryList();
}

bool TCX509Entry::fromXML(TCXMLNode* node)
{
    if (node == nullptr) {
        return false;
    }
    // Runs first because the node's text may itself carry a caption, value and critical mark. The
    // attributes read below then replace them, even with their defaults.
    setName(ansiFromUtf8(node->c_str()));
    valueType_ = xvtByName(node->getStringAttr("type", ""));
    TCString value = node->getStringAttr("val", "");
    if (value.isEmpty()) {
        value = ansiFromUtf8(node->getValue().c_str());
    }
    setValue(value);
    setInputMask(node->getStringAttr("editMask", ""));
    critical_ = node->getBoolAttr("crit", false);
    caption_ = node->getStringAttr("capt", "");
    uint32_t flags = static_cast<uint32_t>(node->getIntAttr("opts", 16, 0));
    // A non-zero "opts" number decides alone. Only when it is 0 are the named attributes gathered:
    // "empty" and "rdOnly" both true give kCanEmpty | kReadOnly.
    if (flags == 0) {
        struct Bit
        {
            const char* attribute;
            uint32_t bit;
        };
        static constexpr Bit kBits[] = {{"empty", kCanEmpty},
                                        {"disabled", kDisabled},
                                        {"rdOnly", kReadOnly},
                                        {"noStan", kNoStandard},
                                        {"emptyIfChange", kEmptyIfChange}};
        for (const Bit& b : kBits) {
            if (node->getBoolAttr(b.attribute, false)) {
                flags |= b.bit;
            }
        }
    }
    flags_ = flags;
    setAltList(node->getStringAttr("alt", ""));
    if (node->nodesCount() > 0) {
        // One refused child makes the result false although this entry is already filled, and a
        // parent list then deletes the whole entry.
        return getSubEntries()->fromXML(node);
    }
    return true;
}

// ---- stub entry ----------------------------------------------------------------------------

TCX509StubListEntry::TCX509StubListEntry() = default;

TCX509StubListEntry::TCX509StubListEntry(TCXEditsList& list)
{
    setList(list);
}

TCX509StubListEntry::~TCX509StubListEntry()
{
    // An attached list belongs to the caller, so the pointer is dropped before the base destructor
    // can delete it.
    if (subEntries_ == attached_) {
        subEntries_ = nullptr;
    }
}

// Replaces the sub-entries with a list that the caller owns and must keep alive as long as this
// entry uses it. A list of the entry's own is deleted first; one attached earlier is merely let
// go.
void TCX509StubListEntry::setList(TCXEditsList& list)
{
    if (subEntries_ != attached_) {
        delete subEntries_;
    }
    subEntries_ = &list;
    attached_ = &list;
}

TCXEditsEntry* TCX509StubListEntry::newEntry()
{
    return new TCX509StubListEntry();
}

// ---- descriptor list -----------------------------------------------------------------------

TCX509EntryList::TCX509EntryList() = default;

TCX509EntryList::TCX509EntryList(const char* names)
{
    fromShortNames(names);
}

TCX509EntryList::~TCX509EntryList() = default;

TCXEditsEntry* TCX509EntryList::newEntry(const char* text)
{
    return new TCX509Entry(text);
}

TCXEditsEntry* TCX509EntryList::addEntry(const char* text)
{
    TCXEditsEntry* e = newEntry(text);
    // The list owns the entry from here on; the returned pointer is for filling it in and must not
    // be deleted.
    insert(e);
    return e;
}

bool TCX509EntryList::fromXML(TCXMLNode* node)
{
    // Old entries go even when the node is null.
    freeAll();
    if (node == nullptr) {
        return false;
    }
    for (int i = 0; i < node->nodesCount(); ++i) {
        TCXEditsEntry* e = newEntry("");
        if (e->fromXML(node->at(i))) {
            insert(e);
        } else {
            delete e;
        }
    }
    // Refused nodes are left out and the others kept: with three nodes and one refused, the list
    // holds two entries and the result is false.
    return count() == node->nodesCount();
}

TCX509Entry* TCX509EntryList::at(int i) const
{
    return dynamic_cast<TCX509Entry*>(TCXEditsList::at(i));
}

namespace {

// The trimmed pieces of a comma-separated text.
void commaItems(const char* text, TCStringList& out)
{
    TCStringList pieces;
    kvo::edits::splitAny(text, ",", pieces);
    for (int i = 0; i < pieces.count(); ++i) {
        TCString p(*pieces.at(i));
        p.trim();
        out.add(p);
    }
}

} // namespace

void TCX509EntryList::append(const char* items)
{
    TCStringList list;
    commaItems(items, list);
    for (int i = 0; i < list.count(); ++i) {
        const TCString& item = *list.at(i);
        // Entries inserted by earlier rounds are found too, so a plain name repeated in the text
        // is added once.
        if (!item.isEmpty() && find(item, true) == nullptr) {
            insert(new TCX509Entry(item));
        }
    }
}

// Copies the named entries in the order of the names, not of this list, and passes over names it
// does not have. Only name and value go across; caption, flags and type are not taken from the
// source.
void TCX509EntryList::getEntries(TCX509EntryList& target, const char* names)
{
    TCStringList list;
    commaItems(names, list);
    for (int i = 0; i < list.count(); ++i) {
        auto* found = static_cast<TCXEditsEntry*>(find(*list.at(i), true));
        if (found != nullptr) {
            const TCString name(*found);
            const TCString value = found->getValue();
            target.addEntry(name)->setValue(value);
        }
    }
}

// Copies whole entries in this list's order, then adds the mask names that found no match. With
// entries CN, O, C and the mask "C,L" the target receives the copy of C and a new, empty L. A null
// or empty mask copies everything.
void TCX509EntryList::maskEntries(TCX509EntryList& target, const char* mask)
{
    TCStringList list;
    commaItems(mask, list);
    const bool all = mask == nullptr || *mask == '\0';
    for (int i = 0; i < count(); ++i) {
        TCXEditsEntry* e = TCXEditsList::at(i);
        TCString name(*e);
        name.trim();
        if (all || list.find(name, true) != nullptr) {
            target.insert(e->duplicate(nullptr));
        }
    }
    target.append(mask);
}

// ---- name template -------------------------------------------------------------------------

TCX509NameList::TCX509NameList() = default;

TCX509NameList::TCX509NameList(const char* names) : TCX509EntryList(names) {}

TCX509NameList::TCX509NameList(const TKvo509Name& name)
{
    assignName(name);
}

TCX509NameList::~TCX509NameList() = default;

void TCX509NameList::assignName(const TKvo509Name& name)
{
    // The list is rebuilt to mirror the name: one entry for each of its entries, in the same
    // order, repeated attributes included.
    freeAll();
    for (int i = 0; i < name.entryCount(); ++i) {
        auto* e = new TCX509Entry(name.nid(i));
        e->setValue(name.getEntry(i));
        insert(e);
    }
}

void TCX509NameList::valuesFromName(const TKvo509Name& name)
{
    for (int i = 0; i < count(); ++i) {
        TCXEditsEntry* e = TCXEditsList::at(i);
        // Unlike assignName, this keeps the template's entries and order and replaces values only.
        // Two entries with the same number get the same value.
        e->setValue(name.getEntryByNid(e->getNid()));
    }
}

TKvo509Name TCX509NameList::asX509name()
{
    TKvo509Name name;
    for (int i = 0; i < count(); ++i) {
        TCXEditsEntry* e = TCXEditsList::at(i);
        name.addEntryByNid(e->getNid(), e->getValue());
    }
    return name;
}

void TCX509NameList::prepareValues2DN()
{
    // The backslash must stay first: the later passes add backslashes of their own, which it would
    // otherwise double. The values are changed in place, so a second call would escape them again.
    static const char kSpecial[] = "\\\",=+<>#;";
    for (int i = 0; i < count(); ++i) {
        TCString& v = TCXEditsList::at(i)->Value();
        for (const char* c = kSpecial; *c != '\0'; ++c) {
            v.addSymBSlash(*c);
        }
    }
}

void TCX509NameList::parseOSSLOneLine(const char* text)
{
    TCStringList parts;
    kvo::edits::splitAny(text, "/", parts);
    // The text starts with a slash, so the piece before the first one holds no attribute. Entries
    // are added to those already in the list.
    for (int i = 1; i < parts.count(); ++i) {
        const TCString& part = *parts.at(i);
        const int eq = part.str_chr('=');
        // Skips pieces with no "=", no name or no value: "CN=" has eq 2 and length 3, and 2 + 1 >=
        // 3 drops it.
        if (eq <= 0 || static_cast<unsigned>(eq) + 1 >= part.length()) {
            continue;
        }
        auto* e = new TCX509Entry(part.subString(0, static_cast<unsigned>(eq)));
        // Set apart from the name, so a bar or "=" in the value is not taken for format marks and
        // the name length limit does not apply.
        e->setValue(TCString(part.c_str() + eq + 1));
        insert(e);
    }
}

TCString TCX509NameList::getHTML(bool table)
{
    TCString out;
    // Without the table tags the result is bare rows, for a caller that puts them into a table of
    // its own.
    if (table) {
        out += "<table>";
    }
    // Names and values come from certificates and requests: escaped, so no markup of theirs
    // reaches the view.
    for (int i = 0; i < count(); ++i) {
        TCXEditsEntry* e = TCXEditsList::at(i);
        out += "<tr><td><b>";
        kvo::edits::appendHtml(out, e->longName());
        out += " :</b></td><td><font color=navy>";
        kvo::edits::appendHtml(out, e->getValue());
        out += "</font></td></tr>";
    }
    if (table) {
        out += "</table>";
    }
    return out;
}

// ---- attribute names -----------------------------------------------------------------------

TCString getObjectName(const TKvo509Name& name, const char* attributes, const char* separator)
{
    TCX509NameList list(name);
    TCStringList wanted;
    kvo::edits::splitAny(attributes, ",;", wanted);
    const TCString sep(separator);
    TCString out;
    for (int i = 0; i < wanted.count(); ++i) {
        TCString attr(*wanted.at(i));
        attr.trim();
        if (attr.isEmpty()) {
            continue;
        }
        auto* e = static_cast<TCXEditsEntry*>(list.find(attr, true));
        if (e == nullptr) {
            continue;
        }
        TCStringList parts;
        kvo::edits::splitAny(e->Value(), ",;", parts);
        // A value holding several parts is written last part first, each with the attribute name:
        // O with value "a,b" and separator "," gives " O=b, O=a,", which ends as "O=b, O=a".
        for (int k = parts.count() - 1; k >= 0; --k) {
            TCString part(*parts.at(k));
            part.trim();
            out.cat_printf(" %s=%s%s", e->c_str(), part.c_str(), sep.c_str());
        }
    }
    // Every part was written with a separator after it, so one is left over at the end. It is cut
    // before the trim, because trimming first would strip the blank of a separator such as ", "
    // and the comparison would fail.
    if (!sep.isEmpty() && out.length() >= sep.length() &&
        std::strcmp(out.c_str() + out.length() - sep.length(), sep.c_str()) == 0) {
        out.setLength(static_cast<int>(out.length() - sep.length()));
    }
    out.trim();
    return out;
}

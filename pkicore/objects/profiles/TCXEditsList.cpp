// The owning list of edit entries: adding and merging, deleting by name, lookups by name, NID and
// path, short-name texts, one-line texts, walks and the required-value check.
#include <pkicore/objects/profiles/TCXEditsEntry.h>

#include "edits_impl.h"

namespace {

// Entries of any derived class are freed through their virtual destructor.
void* destroyEntry(void* item)
{
    // The cast goes back through TCString*, the type under which the pointer was stored, so that
    // the step down to TCXEditsEntry* can adjust the address if the two differ.
    delete static_cast<TCXEditsEntry*>(static_cast<TCString*>(item));
    return nullptr;
}

} // namespace

TCXEditsList::TCXEditsList()
{
    setOnFreeItem(destroyEntry);
}

TCXEditsList::~TCXEditsList()
{
    freeAll();
}

// The new entry is not in the list yet: the caller has to insert it or delete it. fromShortNames()
// and addValue() create their entries here.
TCXEditsEntry* TCXEditsList::newEntry(const char* text)
{
    return new TCXEditsEntry(text);
}

bool TCXEditsList::fromXML(TCXMLNode*)
{
    return true;
}

// The argument stays with the caller: a match in the list is updated in place, otherwise a copy is
// inserted. The result is the entry the list owns, so later changes belong on it and not on the
// argument.
TCXEditsEntry* TCXEditsList::addEntry(TCXEditsEntry& entry)
{
    auto* existing = static_cast<TCXEditsEntry*>(find(entry, true));
    if (existing != nullptr) {
        if (existing != &entry) {
            entry.copyTo(existing);
        }
        return existing;
    }
    TCXEditsEntry* copy = entry.duplicate(nullptr);
    insert(copy);
    return copy;
}

// Returns the size of this list after the merge, not the number of entries added.
int TCXEditsList::copyEnries(TCXEditsList& other)
{
    if (&other != this) {
        for (int i = 0; i < other.count(); ++i) {
            addEntry(*other.at(i));
        }
    }
    return count();
}

// Removes from the match the sub-entries named in entry, then the match itself once none are left.
// With A{x,y} in the list, deleting A{x} leaves A{y}, and deleting A{x,y} removes A. If entry is
// the list's own childless element, the reference is dead after the call.
bool TCXEditsList::deleteEntry(TCXEditsEntry& entry)
{
    auto* found = static_cast<TCXEditsEntry*>(find(entry, true));
    if (found == nullptr) {
        return false;
    }
    if (found != &entry && entry.subEntries() != nullptr && found->subEntries() != nullptr) {
        found->subEntries()->deleteEntries(*entry.subEntries());
    }
    if (found->isSimple()) {
        free(found);
    }
    return true;
}

int TCXEditsList::deleteEntries(TCXEditsList& other)
{
    const int n = other.count();
    // Walking a list while deleting from it would skip elements, so deleting a list from itself
    // becomes freeAll(). The count is taken beforehand for the same reason.
    if (&other == this) {
        freeAll();
        return n;
    }
    for (int i = 0; i < other.count(); ++i) {
        deleteEntry(*other.at(i));
    }
    return n;
}

// The search is depth first: with recursive, everything below one entry is tried before the next
// entry.
TCXEditsEntry* TCXEditsList::findByName(const char* name, bool recursive)
{
    for (int i = 0; i < count(); ++i) {
        TCXEditsEntry* hit = at(i)->findByName(name, recursive);
        if (hit != nullptr) {
            return hit;
        }
    }
    return nullptr;
}

// Returns the first match. Plain entries named through setName() share the number -1, so -1 does
// not identify one of them.
TCXEditsEntry* TCXEditsList::entrybyNid(int nid) const
{
    for (int i = 0; i < count(); ++i) {
        if (at(i)->getNid() == nid) {
            return at(i);
        }
    }
    return nullptr;
}

// Names are separated by backslashes and each level is looked up in the sub-entries of the one
// before. "a\b" finds b below a; "a\" gives a itself, provided it has sub-entries. A path with a
// leading backslash is looked up whole, as one name.
TCXEditsEntry* TCXEditsList::findByPath(const char* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const TCString p(path);
    const int slash = p.str_chr('\\');
    if (slash <= 0) {
        return static_cast<TCXEditsEntry*>(find(p, true));
    }
    auto* e = static_cast<TCXEditsEntry*>(find(p.subString(0, static_cast<unsigned>(slash)), true));
    if (e == nullptr || e->isSimple()) {
        return nullptr;
    }
    const char* rest = path + slash + 1;
    if (*rest == '\0') {
        return e;
    }
    return e->subEntries()->findByPath(rest);
}

bool TCXEditsList::setValue(int nid, const TCString& text)
{
    TCXEditsEntry* e = entrybyNid(nid);
    if (e == nullptr) {
        return false;
    }
    e->setValue(text);
    return true;
}

bool TCXEditsList::getValue(int nid, TCString& text)
{
    TCXEditsEntry* e = entrybyNid(nid);
    if (e == nullptr) {
        return false;
    }
    text = e->getValue();
    return true;
}

bool TCXEditsList::setValue(const TCString& name, const TCString& text)
{
    auto* e = static_cast<TCXEditsEntry*>(find(name, false));
    if (e == nullptr) {
        return false;
    }
    e->setValue(text);
    return true;
}

bool TCXEditsList::getValue(const TCString& name, TCString& text)
{
    auto* e = static_cast<TCXEditsEntry*>(find(name, false));
    if (e == nullptr) {
        return false;
    }
    text = e->getValue();
    return true;
}

bool TCXEditsList::addValue(const TCString& name, const TCString& text, TCEditsEntryType type)
{
    if (setValue(name, text)) {
        return true;
    }
    TCXEditsEntry* e = newEntry(name);
    // The type is set before the value because setValue() splits the text into sub-entries for a
    // set. An entry that already existed took the value above and kept its own type.
    e->setValueType(type);
    e->setValue(text);
    insert(e);
    return true;
}

void TCXEditsList::fromShortNames(const char* text)
{
    TCStringList pieces;
    // The text is read to its end before freeAll(), since it may belong to an entry that is about
    // to be freed.
    kvo::edits::splitAny(text, ",;", pieces);
    freeAll();
    for (int i = 0; i < pieces.count(); ++i) {
        TCString piece(*pieces.at(i));
        piece.trim();
        if (piece.isEmpty()) {
            continue;
        }
        // One- and two-letter names become upper case, so that "l" and "st" match the "L" and "ST"
        // of the required-value check. "cn; o,,title" gives CN, O and title, the empty piece being
        // skipped.
        if (piece.length() <= 2) {
            piece.toUpper();
        }
        insert(newEntry(piece));
    }
}

TCString TCXEditsList::buildLine(char separator, char prefix, bool backwards)
{
    TCString out;
    const int n = count();
    for (int k = 0; k < n; ++k) {
        const TCXEditsEntry* e = at(backwards ? n - 1 - k : k);
        if (prefix != '\0') {
            out.cat_printf("%c%s=%s%c", prefix, e->c_str(), e->Value().c_str(), separator);
        } else {
            out.cat_printf("%s=%s%c", e->c_str(), e->Value().c_str(), separator);
        }
    }
    // Each item ends with the separator, and only a comma is cut from the end of the line: with
    // ',' the result is "CN=a,O=b", with ';' it is "CN=a;O=b;".
    if (out.last() == ',') {
        out.cutLast();
    }
    return out;
}

TCString TCXEditsList::oneLine(char separator, char prefix)
{
    return buildLine(separator, prefix, false);
}

TCString TCXEditsList::bkOneLine(char separator, char prefix)
{
    return buildLine(separator, prefix, true);
}

int TCXEditsList::enumerateEnties(TXEditsEnumCbk callback, void* user, bool recursive)
{
    if (callback == nullptr) {
        return 0;
    }
    for (int i = 0; i < count(); ++i) {
        TCXEditsEntry* e = at(i);
        // The entry is used again after the callback for its sub-entries, so a callback must not
        // delete it.
        callback(e, user);
        if (recursive) {
            e->enumerateEnties(callback, user, true);
        }
    }
    return 0;
}

bool TCXEditsList::checkEmpty(bool recursive, TCStringList* missing)
{
    TCStringList local;
    // One state serves all entries of the list, so an "L" in one entry can excuse an "ST" in
    // another. Separate TCXEditsEntry::checkEmpty() calls would not see each other's findings.
    TCXEditsEntry::CheckState state;
    state.missing = missing != nullptr ? missing : &local;
    for (int i = 0; i < count(); ++i) {
        at(i)->visitEmpty(state, recursive);
    }
    return state.finish();
}

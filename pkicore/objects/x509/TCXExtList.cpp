// Lists of extension templates, and the registered extension formats with their text views.
#include <pkicore/objects/x509/TCXExtList.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <baselib/TCStringList.h>
#include <pkicore/objects/x509/x509v3ext.h>

#include "edits_impl.h"
#include "ext_templates_impl.h"

namespace {

// The list made when the library loads; the pointer may be replaced by the viewer or a test.
struct Registered
{
    TCXExtList own;
    TCXExtList* current = &own;
};

Registered& registered()
{
    static Registered r;
    return r;
}

} // namespace

TCXExtList::TCXExtList() = default;

TCXExtList::~TCXExtList() = default;

TCXEditsEntry* TCXExtList::newEntry(const char* text)
{
    return new TCX509ExtEntry(text);
}

TCXEditsEntry* TCXExtList::addEntry(const char* line)
{
    auto entry = std::make_unique<TCX509ExtEntry>();
    if (!entry->parse(line)) {
        return nullptr;
    }
    TCX509ExtEntry* e = entry.release();
    insert(e);
    return e;
}

void TCXExtList::moveFrom(TCXExtList* other, bool replace)
{
    if (other == nullptr || other == this) {
        return;
    }
    // Linear in both lists: a format list may hold tens of thousands of entries (a dictionary of
    // objects registers one each). The outcome is that of taking the incoming entries one by one:
    // the first entry of the same name is found; without one the entry is appended, with one it
    // is freed and the entry appended (replace) or the entry is dropped.
    std::vector<TCXEditsEntry*> incoming;
    incoming.reserve(static_cast<std::size_t>(other->count()));
    for (int i = 0; i < other->count(); ++i) {
        incoming.push_back(static_cast<TCXEditsEntry*>(other->TCStringList::at(i)));
    }
    for (int i = other->count() - 1; i >= 0; --i) {
        other->atRemove(i);
    }

    // This list's entries, then the appended ones, in list order; each name's entries in order.
    std::vector<TCXEditsEntry*> entries;
    std::vector<bool> freed;
    entries.reserve(static_cast<std::size_t>(count()) + incoming.size());
    std::unordered_map<std::string, std::deque<std::size_t>> byName;
    for (int i = 0; i < count(); ++i) {
        TCXEditsEntry* e = TCXEditsList::at(i);
        if (e != nullptr) {
            byName[e->c_str()].push_back(entries.size());
        }
        entries.push_back(e);
    }
    freed.assign(entries.size(), false);
    const std::size_t kept = entries.size();
    bool dropped = false;
    for (TCXEditsEntry* e : incoming) {
        std::deque<std::size_t>& same = byName[e->c_str()];
        auto* existing = same.empty() ? nullptr : dynamic_cast<TCX509ExtEntry*>(entries[same.front()]);
        if (existing != nullptr && !replace) {
            delete e;
            continue;
        }
        if (existing != nullptr) {
            freed[same.front()] = true;
            same.pop_front();
            delete existing;
            dropped = true;
        }
        same.push_back(entries.size());
        entries.push_back(e);
        freed.push_back(false);
    }

    if (!dropped) {
        for (std::size_t i = kept; i < entries.size(); ++i) {
            insert(entries[i]);
        }
        return;
    }
    // Freed entries leave the list in one pass: the others keep their order.
    for (int i = count() - 1; i >= 0; --i) {
        atRemove(i);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!freed[i]) {
            insert(entries[i]);
        }
    }
}

TCX509ExtEntry* TCXExtList::at(int i) const
{
    return dynamic_cast<TCX509ExtEntry*>(TCXEditsList::at(i));
}

TCX509ExtEntry* TCXExtList::findEntry(const TCString& name) const
{
    for (int i = 0; i < count(); ++i) {
        TCXEditsEntry* e = TCXEditsList::at(i);
        if (e != nullptr && *e == name.c_str()) {
            return dynamic_cast<TCX509ExtEntry*>(e);
        }
    }
    return nullptr;
}

bool TCXExtList::parse(const char* text)
{
    TCStringList lines;
    kvo::edits::splitAny(text, "\n\\", lines);
    for (int i = 0; i < lines.count(); ++i) {
        TCString line(*lines.at(i));
        line.trim();
        if (!line.isEmpty()) {
            addEntry(line.c_str());
        }
    }
    return true;
}

bool TCXExtList::setValueTo(int nid, bool critical, const char* text)
{
    auto* e = dynamic_cast<TCX509ExtEntry*>(entrybyNid(nid));
    if (e == nullptr) {
        return false;
    }
    e->setCritical(critical);
    e->parseExtValue(TCString(text != nullptr ? text : ""));
    return true;
}

int TCXExtList::getExtValues(TX509v3ExtList* exts)
{
    if (exts == nullptr) {
        return 0;
    }
    int filled = 0;
    for (int i = 0; i < count(); ++i) {
        TCX509ExtEntry* e = at(i);
        x509v3ext* ext = e != nullptr ? exts->byNid(e->getNid()) : nullptr;
        if (ext != nullptr) {
            e->getValueFromExt(ext);
            ++filled;
        }
    }
    return filled;
}

TCXExtList* getRegisteredExtList()
{
    return registered().current;
}

TCXExtList* setRegisteredExtList(TCXExtList* list)
{
    TCXExtList* previous = registered().current;
    registered().current = list;
    return previous;
}

void registerExtensionFormat(const char* text)
{
    TCXExtList* target = getRegisteredExtList();
    if (target == nullptr) {
        return;
    }
    TCXExtList incoming;
    incoming.parse(text);
    target->moveFrom(&incoming, true);
}

bool getExtensionTextView(const x509v3ext* ext, TCString& out)
{
    TCXExtList* list = getRegisteredExtList();
    // An empty list means no formats were loaded: the callers' own printers stay in charge.
    if (ext == nullptr || list == nullptr || list->count() == 0 || !ext->isValid()) {
        return false;
    }
    const int nid = ext->nid();
    auto* format = nid != 0 ? dynamic_cast<TCX509ExtEntry*>(list->entrybyNid(nid)) : nullptr;
    if (format != nullptr) {
        return format->getExtensionTextView(ext, out);
    }
    return kvo::keys::extTextView(ext, xvtBin, out);
}

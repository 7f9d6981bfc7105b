// Lists of extension templates, and the registered extension formats with their text views.
#include <pkicore/objects/x509/TCXExtList.h>

#include <memory>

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
    while (other->count() > 0) {
        auto* incoming = static_cast<TCXEditsEntry*>(other->TCStringList::at(0));
        other->atRemove(0);
        TCX509ExtEntry* existing = findEntry(*incoming);
        if (existing == nullptr) {
            insert(incoming);
        } else if (replace) {
            TCStringList::free(existing);
            insert(incoming);
        } else {
            delete incoming;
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

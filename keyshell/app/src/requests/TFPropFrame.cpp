// The property-frame registry: constructors sorted by name without case, made on first use and
// freed with their records when the program ends.
#include "app/requests/TFPropFrame.h"

#include <baselib/TCSortedCollection.h>
#include <baselib/TCStringList.h>

namespace {

// Maps frame names to constructor functions and builds frames from a comma-separated list of
// names. Registering, removing and looking up share one sorted collection, ordered by this
// comparison, so names that differ only in case are one entry. A frame has to be registered before
// a list naming it is built, because unknown names are skipped without a message.
int compareNames(void* a, void* b, int /*value*/)
{
    return static_cast<TFPropFrmConctructorRec*>(a)->name.compareIC(
        static_cast<TFPropFrmConctructorRec*>(b)->name);
}

TCSortedCollection<TFPropFrmConctructorRec>& registry()
{
    static TCSortedCollection<TFPropFrmConctructorRec> records(4, 4, compareNames);
    return records;
}

int indexOf(const char* name)
{
    // The search compares whole records, so a temporary one carries the name; the comparison reads
    // no other field.
    TFPropFrmConctructorRec key;
    key.name = name;
    return registry().find(&key);
}

} // namespace

void registerPropFrame(const char* name, TFPropFrmConstructor create)
{
    if (name == nullptr || name[0] == '\0' || create == nullptr) {
        return;
    }
    auto* record = new TFPropFrmConctructorRec;
    record->name = name;
    record->create = create;
    // Without duplicates the collection releases the older record of an equal name.
    registry().insert(record);
}

bool unregisterPropFrame(const char* name)
{
    const int i = name != nullptr ? indexOf(name) : -1;
    if (i < 0) {
        return false;
    }
    registry().atFree(i);
    return true;
}

TFPropFrmConstructor findPropFrame(const char* name)
{
    const int i = name != nullptr ? indexOf(name) : -1;
    return i < 0 ? nullptr : registry().at(i)->create;
}

// The result can be shorter than the list, since blank names, unknown names and constructors
// returning null add nothing; positions in the two need not match.
std::vector<TFPropFrame*> createPropFrames(const char* names, QWidget* owner)
{
    std::vector<TFPropFrame*> frames;
    const TCStringList list(TCString(names != nullptr ? names : ""), ',');
    for (int i = 0; i < list.count(); ++i) {
        TCString name(*list.at(i));
        name.trim();
        const TFPropFrmConstructor create = name.isEmpty() ? nullptr : findPropFrame(name.c_str());
        if (create == nullptr) {
            continue;
        }
        if (TFPropFrame* frame = create(owner)) {
            frames.push_back(frame);
        }
    }
    return frames;
}

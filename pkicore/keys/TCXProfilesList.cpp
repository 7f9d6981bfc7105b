// The profile registry: profiles by name and number, the default profile, the new-keys list, the
// process defaults and the C functions over them.
#include <pkicore/keys/TCXProfilesList.h>

#include <cstring>
#include <memory>

#include <baselib/TCStringList.h>
#include <baselib/journal.h>

#include "../objects/profiles/edits_impl.h"
#include "../objects/profiles/profile_registry_impl.h"
#include "profile_lookup_impl.h"

namespace {

constexpr int kDefaultWarnDays = 14;
constexpr size_t kNameEntriesRoom = 256;

// The process-wide state, made on first use and emptied at unload (the new-keys list first, so it
// never frees a profile the registry owns).
struct Registries
{
    TCCollection<TCXProfileDescriptor> newKeys{4, 4};
    TCXProfilesList profiles{&newKeys};
    char nameEntries[kNameEntriesRoom] = {};

    Registries() { newKeys.setOnFreeItem(defNoFreeItemFunc); }
    ~Registries() { newKeys.removeAll(); }
};

// Never destroyed: the unload step empties the registries among the exit handlers, and other
// modules' exit-time code may look a profile up, in whatever order the process runs them; what
// the registries hold is freed by the unload step.
Registries& registries()
{
    static Registries* const r = new Registries;
    return *r;
}

TCXProfileDescriptor* findByOid(const TCString& oid)
{
    TCXProfilesList& list = registries().profiles;
    for (int i = 0; i < list.count(); ++i) {
        TCXProfileDescriptor* p = list.at(i);
        if (p != nullptr && p->profileOID == oid.c_str()) {
            return p;
        }
    }
    return nullptr;
}

kvo::keys::XProfileFinder g_finder = &findByOid;

} // namespace

namespace kvo::keys {

XProfileFinder setXProfileFinder(XProfileFinder finder)
{
    const XProfileFinder previous = g_finder;
    g_finder = finder;
    return previous;
}

} // namespace kvo::keys

// ---- registry ------------------------------------------------------------------------------

TCXProfilesList::TCXProfilesList(TCCollection<TCXProfileDescriptor>* newKeys)
    : TTCSortedStringList<TCXProfileDescriptor>(false), newKeys_(newKeys)
{
}

TCXProfilesList::~TCXProfilesList()
{
    releaseAll();
}

TCXProfileDescriptor* TCXProfilesList::findProfile(const char* name)
{
    return name != nullptr ? find(TCString(name), true) : nullptr;
}

TCXProfileDescriptor* TCXProfilesList::getXProfile(int id)
{
    if (id == 0) {
        return default_;
    }
    for (int i = 0; i < count(); ++i) {
        TCXProfileDescriptor* p = at(i);
        if (p != nullptr && p->number == id) {
            return p;
        }
    }
    return nullptr;
}

// A profile leaves every place that points at it before it is freed: the new-keys list holds the
// registry's profiles without owning them, and the default pointer is the registry's own.
void TCXProfilesList::drop(TCXProfileDescriptor* p)
{
    if (p == nullptr) {
        return;
    }
    while (newKeys_ != nullptr && newKeys_->indexOf(p) >= 0) {
        newKeys_->remove(p);
    }
    if (default_ == p) {
        default_ = nullptr;
    }
    TCStringList::free(p);
}

bool TCXProfilesList::registerXProfile(TCXProfileDescriptor* p)
{
    if (p == nullptr) {
        return false;
    }
    // By address: the sorted list's own search would find an equal name instead.
    for (int i = 0; i < count(); ++i) {
        if (at(i) == p) {
            return true;
        }
    }
    // A profile without its object would make requests without the profile-ID extension, and their
    // certificates would read back as the default profile: it is refused before it displaces the
    // registered profile of its number or name (initAdditionalExts journals why).
    if (!p->initAdditionalExts()) {
        const std::unique_ptr<TCXProfileDescriptor> refused(p);
        return false;
    }
    for (int i = count() - 1; i >= 0; --i) {
        TCXProfileDescriptor* old = at(i);
        // The sorted list would also drop a profile of the same name by itself, behind the
        // new-keys list's and the default pointer's back.
        if (old != nullptr && (old->number == p->number || old->compareIC(p->c_str()) == 0)) {
            drop(old);
        }
    }
    insert(p);
    if (p->number == 0) {
        default_ = p;
    }
    return true;
}

void TCXProfilesList::unRegisterXProfile(int id)
{
    for (int i = 0; i < count(); ++i) {
        TCXProfileDescriptor* p = at(i);
        if (p != nullptr && p->number == id) {
            drop(p);
            return;
        }
    }
}

void TCXProfilesList::releaseAll()
{
    while (count() > 0) {
        drop(at(count() - 1));
    }
}

// ---- C functions ---------------------------------------------------------------------------

TCXProfilesList* getDefPFList()
{
    return &registries().profiles;
}

bool registerXProfile(TCXProfileDescriptor* p)
{
    return registries().profiles.registerXProfile(p);
}

void unRegisterXProfile(int id)
{
    registries().profiles.unRegisterXProfile(id);
}

TCXProfileDescriptor* getXProfileAt(int i)
{
    TCXProfilesList& list = registries().profiles;
    return i >= 0 && i < list.count() ? list.at(i) : nullptr;
}

TCXProfileDescriptor* getXProfileInt(int id)
{
    return registries().profiles.getXProfile(id);
}

TCXProfileDescriptor* getXProfileStr(const TCString& id)
{
    return g_finder != nullptr ? g_finder(id) : nullptr;
}

TCCollection<TCXProfileDescriptor>* newKeysItemList()
{
    return &registries().newKeys;
}

bool isUsableProfile(int id)
{
    const TCCollection<TCXProfileDescriptor>& keys = registries().newKeys;
    for (int i = 0; i < keys.getCount(); ++i) {
        if (keys.at(i) != nullptr && keys.at(i)->number == id) {
            return true;
        }
    }
    return false;
}

void initNewKeysItemList(const char* names)
{
    Registries& r = registries();
    r.newKeys.setOnFreeItem(defNoFreeItemFunc);
    TCStringList items;
    kvo::edits::splitAny(names, ",", items);
    for (int i = 0; i < items.count(); ++i) {
        TCString name(*items.at(i));
        name.trim();
        if (name.isEmpty()) {
            continue;
        }
        TCXProfileDescriptor* p = r.profiles.findProfile(name.c_str());
        if (p == nullptr) {
            csDisplayFmtDebugText(1, "Профиль \"%s\" не поддерживается текущей конфигурацией", name.c_str());
            continue;
        }
        r.newKeys.insert(p);
    }
}

void pfEnumerate(void* user, bool (*callback)(void* user, TCXProfileDescriptor*))
{
    if (callback == nullptr) {
        return;
    }
    TCXProfilesList& list = registries().profiles;
    for (int i = 0; i < list.count(); ++i) {
        if (!callback(user, list.at(i))) {
            return;
        }
    }
}

void pfSetDefCertLifeDays(int days)
{
    kvo::keys::setDefaultCertLifeDays(days);
}

int pfGetCertLifeDays(int id, bool start)
{
    const TCXProfileDescriptor* p = getXProfileInt(id);
    return p != nullptr ? p->getCertLifeDays(start) : kvo::keys::defaultCertLifeDays();
}

int pfGetCertLifeDaysStr(const TCString& oid, bool start)
{
    const TCXProfileDescriptor* p = oid.isEmpty() ? nullptr : getXProfileStr(oid);
    return p != nullptr ? p->getCertLifeDays(start) : kvo::keys::defaultCertLifeDays();
}

int pfGetChangeWarnDays(int id)
{
    const TCXProfileDescriptor* p = getXProfileInt(id);
    return p != nullptr && p->changeWarnDays != 0 ? p->changeWarnDays : kDefaultWarnDays;
}

TCString getProfileCaptionInt(int id)
{
    const TCXProfileDescriptor* p = id != 0 ? getXProfileInt(id) : nullptr;
    return p != nullptr ? p->caption : TCString();
}

TCString getProfileCaption(const TCString& oid)
{
    const TCXProfileDescriptor* p = oid.isEmpty() ? nullptr : getXProfileStr(oid);
    return p != nullptr ? p->caption : TCString();
}

const char* pfGetNameEntries(const TCString& oid)
{
    const TCXProfileDescriptor* p = oid.isEmpty() ? nullptr : getXProfileStr(oid);
    if (p != nullptr && !p->subjectTemplate.isEmpty()) {
        return p->subjectTemplate.c_str();
    }
    return defNameEntries();
}

char* defNameEntries()
{
    return registries().nameEntries;
}

void releaseProfileRegistries()
{
    Registries& r = registries();
    r.newKeys.removeAll();
    r.profiles.releaseAll();
}

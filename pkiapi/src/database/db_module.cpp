// The database module shared by all sessions: loading it by its configured file name, looking up
// its entry points, counting the sessions bound to it and freeing it after the last one, and the
// registry that turns session handles into sessions.
#include "db_module_impl.h"

#include "db_session_impl.h"
#include "plugin_loader_impl.h"

#include <baselib/handle_registry.h>
#include <pkiapi/TKvoDBCtx.h>
#include <platform/module_loader.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace kvo::pkiapi {
namespace {

struct ModuleState
{
    std::mutex lock;
    void* library = nullptr; // the loaded module file; null while none or the test table
    bool held = false;       // the module (or the test table) is loaded
    const TKvoDBModuleEntries* testEntries = nullptr;
    int useCount = 0;
};

ModuleState& moduleState()
{
    static ModuleState* state = new ModuleState();
    return *state;
}

THandleRegistry<TKvoDBCtx>& handleRegistry()
{
    // The session kind's tag is mixed into every handle: its top four bits are this kind's alone, so
    // no database handle is ever a container or checker handle.
    static auto* registry = new THandleRegistry<TKvoDBCtx>(TKvoDBCtx::kKindTag, kKindHandleCountBits);
    return *registry;
}

std::string moduleFileName()
{
    const char* setting = std::getenv(kKvoDBModuleSetting);
    if (setting != nullptr && setting[0] != '\0') {
        return setting;
    }
    return KVO_DB_MODULE_NAME;
}

void* findEntry(void* library, const char* name)
{
    if (void* p = kvo::platform::moduleSymbol(library, name)) {
        return p;
    }
    const std::string decorated = std::string("_") + name;
    return kvo::platform::moduleSymbol(library, decorated.c_str());
}

template <typename Fn> void take(Fn& slot, void* p)
{
    slot = reinterpret_cast<Fn>(p);
}

// Looks up the eight entries in their order; false at the first one missing.
bool lookUpEntries(void* library, TKvoDBModuleEntries& e)
{
    void* p = nullptr;
    const auto next = [&](const char* name) { return (p = findEntry(library, name)) != nullptr; };
    if (!next(KVO_DB_ENTRY_INITIALIZE)) {
        return false;
    }
    take(e.Initialize, p);
    if (!next(KVO_DB_ENTRY_DEINITIALIZE)) {
        return false;
    }
    take(e.DeInitialize, p);
    if (!next(KVO_DB_ENTRY_GET_OBJECT_BLOB)) {
        return false;
    }
    take(e.GetObjectBLOB, p);
    if (!next(KVO_DB_ENTRY_GET_OBJECT_DESCRIPTOR)) {
        return false;
    }
    take(e.GetObjectDescriptor, p);
    if (!next(KVO_DB_ENTRY_SELECT_OBJECTS)) {
        return false;
    }
    take(e.SelectObjects, p);
    if (!next(KVO_DB_ENTRY_PUT_OBJECT)) {
        return false;
    }
    take(e.PutObject, p);
    if (!next(KVO_DB_ENTRY_DELETE_OBJECT)) {
        return false;
    }
    take(e.DeleteObject, p);
    if (!next(KVO_DB_ENTRY_LOAD_RECORDS)) {
        return false;
    }
    take(e.LoadRecords, p);
    return true;
}

bool allEntries(const TKvoDBModuleEntries& e)
{
    return e.Initialize != nullptr && e.DeInitialize != nullptr && e.GetObjectBLOB != nullptr &&
           e.GetObjectDescriptor != nullptr && e.SelectObjects != nullptr && e.PutObject != nullptr &&
           e.DeleteObject != nullptr && e.LoadRecords != nullptr;
}

// Lets the module go when no session is bound to it. Called under the lock.
void releaseIfUnused(ModuleState& s)
{
    if (s.useCount > 0) {
        return;
    }
    s.useCount = 0;
    if (s.library != nullptr) {
        kvo::platform::unloadModule(s.library);
        s.library = nullptr;
    }
    s.held = false;
}

} // namespace

KvoStatus bindModule(TKvoDBModuleEntries& entries)
{
    ModuleState& s = moduleState();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (!s.held) {
        if (s.testEntries == nullptr) {
            s.library = loadPlugin(moduleFileName());
            if (s.library == nullptr) {
                return KVO_E_NO_MODULE;
            }
        }
        s.held = true;
    }
    TKvoDBModuleEntries found{};
    const bool complete = s.testEntries != nullptr ? (found = *s.testEntries, allEntries(found))
                                                   : lookUpEntries(s.library, found);
    if (!complete) {
        releaseIfUnused(s);
        return KVO_E_NO_MODULE_ENTRY;
    }
    entries = found;
    ++s.useCount;
    return 0;
}

void releaseModule()
{
    ModuleState& s = moduleState();
    const std::lock_guard<std::mutex> guard(s.lock);
    --s.useCount;
    releaseIfUnused(s);
}

HKvoDB registerSession(TKvoDBCtx* session)
{
    // Ids are never given out twice: a closed handle stays refused even after many opens.
    return handleRegistry().add(session);
}

void unregisterSession(HKvoDB id)
{
    handleRegistry().remove(id);
}

TKvoDBCtx* findSession(HKvoDB id)
{
    return handleRegistry().find(id);
}

} // namespace kvo::pkiapi

void kvoDBSetModuleEntries(const TKvoDBModuleEntries* entries)
{
    auto& s = kvo::pkiapi::moduleState();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.testEntries = entries;
}

int kvoDBModuleUseCount()
{
    auto& s = kvo::pkiapi::moduleState();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.useCount;
}

bool kvoDBModuleLoaded()
{
    auto& s = kvo::pkiapi::moduleState();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.held;
}

// Loading, initialising and finalising PKCS#11 modules. One module may serve several contexts
// of the process at once (the loader hands out one copy of a file): the users of each module
// are counted, and only when the last user that this library counted lets go, and only when
// this library's C_Initialize was the one that succeeded, is the module finalised. A module
// another component of the process initialised is never finalised here.
#include "CTvPKCS11Lib.h"

#include "module_files_impl.h"

#include <platform/module_loader.h>

#include <map>
#include <mutex>
#include <utility>

namespace tev::scm {
namespace {

struct ModuleUsers
{
    int users = 0;
    bool ownInit = false; // this library's C_Initialize succeeded and C_Finalize is still due
};

struct UserTable
{
    std::mutex lock;
    std::map<void*, ModuleUsers> modules;
};

// Lives until the process ends: contexts may be destroyed from other libraries' destructors.
UserTable& users()
{
    static UserTable* const t = new UserTable;
    return *t;
}

// A module is used only through these calls; one without them cannot serve a context.
bool hasCalls(const CK_FUNCTION_LIST* f)
{
    return f->C_Initialize != nullptr && f->C_Finalize != nullptr && f->C_GetSlotList != nullptr &&
           f->C_GetSlotInfo != nullptr && f->C_GetTokenInfo != nullptr && f->C_OpenSession != nullptr &&
           f->C_CloseSession != nullptr && f->C_Login != nullptr && f->C_Logout != nullptr &&
           f->C_SetPIN != nullptr && f->C_FindObjectsInit != nullptr && f->C_FindObjects != nullptr &&
           f->C_FindObjectsFinal != nullptr && f->C_GetAttributeValue != nullptr &&
           f->C_SetAttributeValue != nullptr && f->C_CreateObject != nullptr && f->C_DestroyObject != nullptr;
}

} // namespace

CTvPKCS11Lib::CTvPKCS11Lib(std::string moduleFile) : moduleFile_(std::move(moduleFile)) {}

CK_RV CTvPKCS11Lib::load()
{
    if (initialised_) {
        return CKR_OK;
    }
    void* module = openModuleFile(moduleFile_);
    if (module == nullptr) {
        return CKR_FUNCTION_FAILED;
    }
    const auto getList =
        reinterpret_cast<CK_C_GetFunctionList>(kvo::platform::moduleSymbol(module, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR list = nullptr;
    if (getList == nullptr || getList(&list) != CKR_OK || list == nullptr || !hasCalls(list)) {
        kvo::platform::unloadModule(module);
        return CKR_FUNCTION_FAILED;
    }
    UserTable& t = users();
    std::unique_lock<std::mutex> guard(t.lock);
    ModuleUsers& u = t.modules[module];
    const CK_RV rv = list->C_Initialize(nullptr);
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        if (u.users == 0) {
            t.modules.erase(module);
        }
        guard.unlock();
        kvo::platform::unloadModule(module);
        return rv;
    }
    ++u.users;
    if (rv == CKR_OK) {
        u.ownInit = true;
        ++initCount_;
    }
    module_ = module;
    functionList_ = list;
    initialised_ = true;
    return CKR_OK;
}

CTvPKCS11Lib::~CTvPKCS11Lib()
{
    if (module_ == nullptr) {
        return;
    }
    {
        UserTable& t = users();
        const std::lock_guard<std::mutex> guard(t.lock);
        const auto it = t.modules.find(module_);
        if (it != t.modules.end() && --it->second.users == 0) {
            if (it->second.ownInit) {
                functionList_->C_Finalize(nullptr);
            }
            t.modules.erase(it);
        }
        initialised_ = false;
        initCount_ = 0;
    }
    kvo::platform::unloadModule(module_);
}

} // namespace tev::scm

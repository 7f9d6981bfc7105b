// Opening and closing PKCS#11 sessions.
#include "CTvPKCS11Session.h"

namespace tev::scm {

CK_RV CTvPKCS11Session::open(CTvPKCS11Lib* module, CK_SLOT_ID slotId, CK_FLAGS flags,
                             std::shared_ptr<CTvPKCS11Session>& out)
{
    out.reset();
    if (module == nullptr || !module->initialised()) {
        return CKR_OPERATION_NOT_INITIALIZED;
    }
    CK_SESSION_HANDLE h = 0;
    const CK_RV rv =
        module->functionList()->C_OpenSession(slotId, flags | CKF_SERIAL_SESSION, nullptr, nullptr, &h);
    if (rv != CKR_OK) {
        return rv;
    }
    // If the allocation throws, no object exists yet whose destructor would close h, so the handle
    // is closed here before the exception travels on.
    try {
        out = std::make_shared<CTvPKCS11Session>(module, h);
    } catch (...) {
        module->functionList()->C_CloseSession(h);
        throw;
    }
    return CKR_OK;
}

CTvPKCS11Session::~CTvPKCS11Session()
{
    // module_ is a bare pointer, so the module object must still exist here. C_CloseSession's
    // answer is dropped.
    if (module_->initialised()) {
        module_->functionList()->C_CloseSession(handle_);
    }
}

} // namespace tev::scm

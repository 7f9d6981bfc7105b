// One open PKCS#11 session on a token; closed when its last holder lets go.
#pragma once

#include "CTvPKCS11Lib.h"

#include <memory>

namespace tev::scm {

class CTvPKCS11Session
{
public:
    /// Opens a session on the slot with flags | CKF_SERIAL_SESSION. out: the session, empty on
    /// failure. Answers CKR_OPERATION_NOT_INITIALIZED for a module not initialised, else the
    /// value of C_OpenSession. The module must outlive the session.
    static CK_RV open(CTvPKCS11Lib* module, CK_SLOT_ID slotId, CK_FLAGS flags,
                      std::shared_ptr<CTvPKCS11Session>& out);

    CTvPKCS11Session(CTvPKCS11Lib* module, CK_SESSION_HANDLE handle) : module_(module), handle_(handle) {}
    virtual ~CTvPKCS11Session();
    CTvPKCS11Session(const CTvPKCS11Session&) = delete;
    CTvPKCS11Session& operator=(const CTvPKCS11Session&) = delete;

    CK_SESSION_HANDLE handle() const { return handle_; }

private:
    CTvPKCS11Lib* module_; // not owned
    CK_SESSION_HANDLE handle_;
};

} // namespace tev::scm

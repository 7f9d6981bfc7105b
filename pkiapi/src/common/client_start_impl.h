// Whether the client set-up (Kvo_Initalize) has run: key generation and request making need the
// profiles and request parameters it registers.
#pragma once

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

namespace kvo::pkiapi {

/// True once Kvo_Initalize has run in this process.
PKIAPI_TEST_API bool clientStarted();
/// Tests only: sets or clears the mark Kvo_Initalize leaves.
PKIAPI_TEST_API void setClientStarted(bool started);
/// 0 once Kvo_Initalize has run; else KVO_E_NOT_INITIALIZED with a journal line that names the
/// operation (what) and the missing set-up call.
KvoStatus requireClientStart(const char* what);

} // namespace kvo::pkiapi

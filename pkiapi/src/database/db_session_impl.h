// Inside the database binding: the shared module's use count and the session handle registry.
#pragma once

#include <pkiapi/kvo509db.h>
#include <pkiapi/kvo_db_api.h>

class TKvoDBCtx;

namespace kvo::pkiapi {

/// Loads the module when none is held and fills entries; the use count grows by one on success.
/// KVO_E_NO_MODULE, KVO_E_NO_MODULE_ENTRY (the module is let go again when no session holds it)
/// or 0.
KvoStatus bindModule(TKvoDBModuleEntries& entries);
/// One bound session fewer; the module is freed after the last.
void releaseModule();

/// A new handle for the session, or 0 when none is left.
HKvoDB registerSession(TKvoDBCtx* session);
void unregisterSession(HKvoDB id);
/// The live session under id, or null.
TKvoDBCtx* findSession(HKvoDB id);

} // namespace kvo::pkiapi

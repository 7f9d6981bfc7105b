// The database module binding inside pkiapi: the loaded module and its use count, and the hook
// through which tests bind sessions to entry points in the test program itself.
#pragma once

#include <pkiapi/export.h>
#include <pkiapi/kvo509db.h>

/// While set (not null), binding a session takes these entry points in place of loading the
/// module file; the table counts as the loaded module, with the same use count. A null entry in
/// it is a missing entry point. Null restores loading. The table must outlive the sessions bound
/// while it was set; set it while no session is bound.
PKIAPI_TEST_API void kvoDBSetModuleEntries(const TKvoDBModuleEntries* entries);
/// Sessions bound to the module now.
PKIAPI_TEST_API int kvoDBModuleUseCount();
/// True while the module (or the test table) is held.
PKIAPI_TEST_API bool kvoDBModuleLoaded();

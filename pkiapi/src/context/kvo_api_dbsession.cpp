// The database session of a container context: opened on a path and kept in the context, closed
// on request (and by the context when it is destroyed).
#include <pkiapi/kvo_ca_api.h>

#include <baselib/status_codes.h>

#include "ca_ops_impl.h"
#include "csp_handle_impl.h"

using kvo::pkiapi::closeSession;
using kvo::pkiapi::withCsp;

extern "C" {

KvoStatus Kvo_OpenDataBaseInt(HKvoCnt handle, const char* path, int32_t flags, const char* user,
                              const char* password)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        closeSession(csp);
        HKvoDB db = 0;
        const KvoStatus st = KvoDB_OpenEx(&db, path, flags, user, password);
        if (!bxl::isFailure(st)) {
            csp.setDbSession(db);
        }
        return st;
    });
}

KvoStatus Kvo_CloseDataBase(HKvoCnt handle)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        closeSession(csp);
        return 0;
    });
}

} // extern "C"

KVO_C_ALIAS(Kvo_OpenDataBase, Kvo_OpenDataBaseInt);

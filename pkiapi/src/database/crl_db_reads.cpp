// The CRL cache's reads through a database session.
#include "crl_db_reads_impl.h"

#include <pkiapi/TKvoDBCtx.h>

namespace kvo::pkiapi {

KvoStatus crlDbReadRecord(HKvoDB db, int objectClass, const char* idText, TKvo509ObjInfo& out)
{
    // A null ID is refused before the session is touched, and out stays as it was.
    if (idText == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return KvoDB_GetX509ObjDescriptor(db, objectClass, idText, &out);
}

KvoStatus crlDbReadObject(HKvoDB db, TKvo509Base& object, const char* idText)
{
    // Same rule as crlDbReadRecord: with a null ID, object is left unchanged and no database call
    // is made.
    if (idText == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    return loadObjectFromBase(db, object, idText);
}

} // namespace kvo::pkiapi

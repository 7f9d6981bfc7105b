// The two database reads of the CRL cache: a record (for a CRL's stored number, a certificate's
// issuer key and serial) and an object's DER decoded into a PKI object.
#pragma once

#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_status.h>

class TKvo509Base;

namespace kvo::pkiapi {

/// The client form of the record of class objectClass stored under idText.
KvoStatus crlDbReadRecord(HKvoDB db, int objectClass, const char* idText, TKvo509ObjInfo& out);
/// The object of its own class stored under idText, decoded into object.
KvoStatus crlDbReadObject(HKvoDB db, TKvo509Base& object, const char* idText);

} // namespace kvo::pkiapi

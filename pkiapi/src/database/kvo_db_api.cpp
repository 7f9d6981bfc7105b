// The client functions on database sessions: open and close by handle, reads of records and
// objects, and the certificate search.
#include <pkiapi/kvo_db_api.h>

#include "api_guard_impl.h"
#include "dstu_records_impl.h"

#include <baselib/TCString.h>
#include <pkiapi/TKvoDBCtx.h>

#include <memory>

using kvo::pkiapi::guardStatus;

namespace {

// The key ID's upper-case hexadecimal text; false for a null or empty key ID.
bool keyIdText(const __Kvo_CDSTUBigNum* keyId, TCString& text)
{
    // An empty key ID is refused here so that no lookup is made with an empty ID text; text is
    // left untouched when false is returned.
    if (keyId == nullptr || kvo::pkiapi::numLength(*keyId) == 0) {
        return false;
    }
    text.assignBuffer(kvo::pkiapi::numValue(*keyId), kvo::pkiapi::numLength(*keyId));
    return true;
}

} // namespace

extern "C" {

KvoStatus KvoDB_OpenEx(HKvoDB* out, const char* path, int32_t flags, const char* user, const char* password)
{
    // The session belongs to the unique_ptr until the very end, so each early return destroys it.
    // The out handle is zeroed before any work, and a caller who gets an error after that point
    // finds 0 there, not an old handle.
    return guardStatus([&]() -> KvoStatus {
        if (out == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        *out = 0;
        auto session = std::make_unique<TKvoDBCtx>();
        // A session with handle 0 could not be named by any later call, so it is given up before
        // the module is bound.
        if (session->handle() == 0) {
            return KVO_E_NO_MEMORY;
        }
        KvoStatus r = session->bind();
        if (r != 0) {
            return r;
        }
        // Opening is tried only once bind has succeeded; a failure of either step goes to the
        // caller unchanged.
        r = session->open(path, flags, user, password);
        if (r != 0) {
            return r;
        }
        *out = session.release()->handle();
        return 0;
    });
}

KvoStatus KvoDB_Open(HKvoDB* out, const char* path, int32_t flags)
{
    // The null user and password are passed straight on to the session's open, which decides what
    // they mean.
    return KvoDB_OpenEx(out, path, flags, nullptr, nullptr);
}

KvoStatus KvoDB_Close(HKvoDB db)
{
    return guardStatus([&]() -> KvoStatus {
        // The unique_ptr takes over the session that KvoDB_OpenEx released to its handle. The
        // result of close is computed first and the session is destroyed after it, whatever the
        // status, so a failed close can't be repeated on the same session. No other call may still
        // be using the session at that time.
        std::unique_ptr<TKvoDBCtx> session(TKvoDBCtx::fromHandle(db));
        if (!session) {
            return KVO_E_BAD_HANDLE;
        }
        return session->close();
    });
}

KvoStatus KvoDB_GetX509ObjDescriptor(HKvoDB db, int32_t objectClass, const char* idText,
                                     TKvo509ObjInfo* record)
{
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        // This form has no extra argument, so readRecord gets null for it.
        return s == nullptr ? KVO_E_BAD_HANDLE : s->readRecord(objectClass, idText, record, nullptr);
    });
}

KvoStatus KvoDB_GetCertificateDescriptor(HKvoDB db, const __Kvo_CDSTUBigNum* keyId, TKvo509ObjInfo* record,
                                         void* extra)
{
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        if (s == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        TCString id;
        // The binary key ID becomes the ID text that readRecord looks up; a null or empty one ends
        // the call before the session is used.
        if (!keyIdText(keyId, id)) {
            return KVO_E_MISSING_PARAM;
        }
        // The class is fixed at 2, the same value KvoDB_GetCertificate passes, so the record and
        // the object of one key ID are looked up under the same class and text. Change both
        // together.
        return s->readRecord(2, id.c_str(), record, extra);
    });
}

KvoStatus KvoDB_GetX509Object(HKvoDB db, int32_t objectClass, const char* idText, void* buffer,
                              uint32_t* size, void* extra)
{
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        // Buffer and size go on unchecked; their rules are those of readObject.
        return s == nullptr ? KVO_E_BAD_HANDLE : s->readObject(objectClass, idText, buffer, size, extra);
    });
}

KvoStatus KvoDB_GetCertificate(HKvoDB db, const __Kvo_CDSTUBigNum* keyId, void* buffer, uint32_t* size,
                               void* extra)
{
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        if (s == nullptr) {
            return KVO_E_BAD_HANDLE;
        }
        TCString id;
        if (!keyIdText(keyId, id)) {
            return KVO_E_MISSING_PARAM;
        }
        // The ID text is a local that lives until readObject returns, so its pointer is valid for
        // this call only.
        return s->readObject(2, id.c_str(), buffer, size, extra);
    });
}

KvoStatus KvoDB_SearchCertificates(HKvoDB db, const TKvo509ObjInfo* filter, TKvoDBSearchCbk callback,
                                   void* user, int32_t passThrough, bool ignoreCase)
{
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        // A null session is the only case answered here; the callback, its user pointer and
        // passThrough reach search unchanged.
        return s == nullptr ? KVO_E_BAD_HANDLE : s->search(filter, callback, user, passThrough, ignoreCase);
    });
}

} // extern "C"

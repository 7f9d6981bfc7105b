// The eight entry points of the certificate database module, over SQLite sessions kept behind
// 32-bit session handles.
#include <pkiapi/kvo509db.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "TKvoSQLiteSession.h"
#include "db_codes.h"

// Puts a function in the module's dynamic symbol table even when the build hides symbols by
// default. The helpers below need no such mark, as the unnamed namespace gives them internal
// linkage.
#define KVO_DB_EXPORT __attribute__((visibility("default")))

namespace {

using kvo::db509::Status;
using kvo::db509::TKvoSQLiteSession;
namespace code = kvo::db509;

// Open sessions by handle. A handle is never 0 and is not reused while the module is loaded, so a
// closed or made-up handle is refused rather than reaching another session.
class SessionTable
{
public:
    // Takes ownership of the session and returns its handle, or 0 when the handles have run out;
    // in that case the session is destroyed with the parameter.
    TKvoDBSession add(std::unique_ptr<TKvoSQLiteSession> session)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // next_ is the last handle given out, so the first is 1 and the last is 0xFFFFFFFF. One
        // more increment would wrap to 0 and then repeat old handles.
        if (next_ == UINT32_MAX) {
            return 0;
        }
        const TKvoDBSession handle = ++next_;
        sessions_.emplace(handle, std::shared_ptr<TKvoSQLiteSession>(std::move(session)));
        return handle;
    }

    // The shared pointer is copied under the lock and returned, so the caller can use the session
    // without holding the table's lock, and a removal meanwhile cannot destroy it.
    std::shared_ptr<TKvoSQLiteSession> find(TKvoDBSession handle)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = sessions_.find(handle);
        return it == sessions_.end() ? nullptr : it->second;
    }

    bool remove(TKvoDBSession handle)
    {
        // Declared before the lock guard and so destroyed after it: if this is the last reference,
        // the session is torn down with the table already unlocked.
        std::shared_ptr<TKvoSQLiteSession> gone;
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = sessions_.find(handle);
        if (it == sessions_.end()) {
            return false;
        }
        // The reference must be moved out before the erase, which would otherwise destroy the
        // session while the lock is held.
        gone = std::move(it->second);
        sessions_.erase(it);
        return true;
    }

private:
    std::mutex lock_;
    std::unordered_map<TKvoDBSession, std::shared_ptr<TKvoSQLiteSession>> sessions_;
    TKvoDBSession next_ = 0;
};

SessionTable& sessions()
{
    // Built on the first call; the language makes that initialisation safe when several threads
    // arrive at once.
    static SessionTable table;
    return table;
}

// Runs an entry point's body; nothing thrown leaves the module.
template <class Body> TKvoDBStatus guarded(Body body) noexcept
{
    // The function is noexcept, so an exception passing this point would end the process. Caught
    // here, a failed allocation, for example, becomes a status.
    try {
        return body();
    } catch (...) {
        return code::kInternal;
    }
}

// Runs body on the session of the handle, or refuses an unknown handle.
template <class Body> TKvoDBStatus onSession(TKvoDBSession handle, Body body) noexcept
{
    return guarded([&]() -> Status {
        // This copy keeps the session alive until body returns, even if x509dbDeInitialize takes
        // the handle out meanwhile. No lock is held on the session itself, so callers must not use
        // one handle from two threads at once.
        const std::shared_ptr<TKvoSQLiteSession> session = sessions().find(handle);
        if (!session) {
            return code::kNotInitialized;
        }
        return body(*session);
    });
}

} // namespace

extern "C" {

KVO_DB_EXPORT TKvoDBStatus x509dbInitialize(TKvoDBSession* session, int32_t /*flags*/, const char* path,
                                            const char* user, const char* password, const char* /*charset*/)
{
    if (session == nullptr) {
        return code::kNullPointer;
    }
    *session = 0;
    // The handle was zeroed above and is written again only at the end, so a failure on the way
    // leaves the caller with 0, which find() refuses.
    return guarded([&]() -> Status {
        std::unique_ptr<TKvoSQLiteSession> opened;
        if (const Status st = TKvoSQLiteSession::open(path, user, password, opened); st != code::kOk) {
            return st;
        }
        const TKvoDBSession handle = sessions().add(std::move(opened));
        if (handle == 0) {
            return code::kInternal;
        }
        *session = handle;
        return code::kOk;
    });
}

KVO_DB_EXPORT TKvoDBStatus x509dbDeInitialize(TKvoDBSession session)
{
    // A second close of the same handle finds no entry and gives kNotInitialized. A call still
    // running on the session keeps it alive until that call ends.
    return guarded(
        [&]() -> Status { return sessions().remove(session) ? code::kOk : code::kNotInitialized; });
}

KVO_DB_EXPORT TKvoDBStatus x509dbGetObjectBLOB(TKvoDBSession session, int32_t objectClass, const char* idText,
                                               void* buffer, uint32_t* size, void* /*extra*/,
                                               int32_t /*reserved*/)
{
    return onSession(session,
                     [&](TKvoSQLiteSession& s) { return s.getObject(objectClass, idText, buffer, size); });
}

KVO_DB_EXPORT TKvoDBStatus x509dbGetObjectDescriptor(TKvoDBSession session, int32_t objectClass,
                                                     const char* idText, TKvo509ObjInfoEx* record,
                                                     void* /*extra*/, int32_t /*reserved*/)
{
    return onSession(session, [&](TKvoSQLiteSession& s) -> Status {
        // Checked inside the body, so an unknown handle is reported before a null record.
        if (record == nullptr) {
            return code::kNullPointer;
        }
        return s.getRecord(objectClass, idText, *record);
    });
}

KVO_DB_EXPORT TKvoDBStatus x509dbSelectObjects(TKvoDBSession session, const TKvo509ObjInfoEx* filter,
                                               int32_t ignoreCase, void* userContext, TKvoDBSelectRowFn row,
                                               int32_t /*passThrough*/, const char* sqlCondition)
{
    return onSession(session, [&](TKvoSQLiteSession& s) -> Status {
        if (filter == nullptr || row == nullptr) {
            return code::kNullPointer;
        }
        // Rows are gathered first: the callback may call the module again.
        std::vector<std::string> ids;
        if (const Status st = s.select(*filter, ignoreCase != 0, sqlCondition, ids); st != code::kOk) {
            return st;
        }
        // Reached only when the whole selection succeeded, so a failed one calls row not even
        // once. The text passed to row belongs to ids and lasts only until this call returns.
        for (const std::string& id : ids) {
            row(userContext, id.c_str());
        }
        return code::kOk;
    });
}

KVO_DB_EXPORT TKvoDBStatus x509dbPutObject(TKvoDBSession session, const TKvo509ObjInfoEx* record,
                                           int32_t /*mode*/, int32_t /*update*/)
{
    // The mode and update arguments have no effect: put itself inserts or replaces by class and
    // key ID.
    return onSession(session, [&](TKvoSQLiteSession& s) -> Status {
        if (record == nullptr) {
            return code::kNullPointer;
        }
        return s.put(*record);
    });
}

KVO_DB_EXPORT TKvoDBStatus x509dbDeleteObject(TKvoDBSession session, int32_t objectClass, const char* idText)
{
    return onSession(session, [&](TKvoSQLiteSession& s) { return s.remove(objectClass, idText); });
}

KVO_DB_EXPORT TKvoDBStatus x509dbLoadRecords(TKvoDBSession session, const TKvoDBFilterInfoEx* filter,
                                             int32_t orderMode, void* userContext, TKvoDBLoadRowFn row,
                                             uint32_t* counter, const char* sqlCondition, int32_t /*flags*/)
{
    // Done before the handle is looked up, so the count is 0 after a refused call as well.
    if (counter != nullptr) {
        *counter = 0;
    }
    return onSession(session, [&](TKvoSQLiteSession& s) -> Status {
        if (filter == nullptr || row == nullptr) {
            return code::kNullPointer;
        }
        std::vector<TKvo509ObjInfoEx> records;
        if (const Status st = s.load(filter->Record, orderMode, sqlCondition, records); st != code::kOk) {
            return st;
        }
        // The counter rises after each callback returns: with three records the callbacks see 0, 1
        // and 2, and the caller ends with 3. The record pointer is valid only within this call.
        for (const TKvo509ObjInfoEx& record : records) {
            row(userContext, &record);
            if (counter != nullptr) {
                ++*counter;
            }
        }
        return code::kOk;
    });
}

} // extern "C"

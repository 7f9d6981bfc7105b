// One session of the certificate database module: an SQLite connection to one database file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pkiapi/TKvo509ObjInfo.h>

#include "db_codes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kvo::db509 {

class TKvoSQLCondition;

/// A session on one database file. Objects are named by their class and key ID (the record's
/// SubjectKeyID); every value a caller gives is bound, never written into the SQL text.
/// A session is used by one thread at a time.
class TKvoSQLiteSession
{
public:
    ~TKvoSQLiteSession();
    TKvoSQLiteSession(const TKvoSQLiteSession&) = delete;
    TKvoSQLiteSession& operator=(const TKvoSQLiteSession&) = delete;

    /// Checks the login against the database login settings, then opens the file at path,
    /// creating it (mode 0600) with its table when absent; a failed open leaves no file it
    /// created. A file the user may read but not write opens read-only: searches and reads work,
    /// writes give kReadOnly. in path, user, password: code page 1251 texts. out session.
    /// Returns kBadLogin, kNullPointer, kConnectFailed, a write failure (kDiskFull, ...) or kOk.
    static Status open(const char* path, const char* user, const char* password,
                       std::unique_ptr<TKvoSQLiteSession>& session);

    /// Inserts the object and its record, or replaces the record of the same class and key ID;
    /// a record without DER keeps the object's stored DER. kKeyViolation for an empty key ID.
    Status put(const TKvo509ObjInfoEx& record);
    /// The object's DER into buffer of *size bytes; *size becomes its length. kBufferTooSmall
    /// (with *size the length) when the buffer is null or short; kNoData when absent.
    Status getObject(std::int32_t objectClass, const char* id, void* buffer, std::uint32_t* size);
    /// The object's record in the module form (no DER reference). kNoData when absent.
    Status getRecord(std::int32_t objectClass, const char* id, TKvo509ObjInfoEx& record);
    /// Deletes the object; kNoData when absent.
    Status remove(std::int32_t objectClass, const char* id);

    /// Key IDs of the objects of the filter's class that its used fields select, in storage order.
    Status select(const TKvo509ObjInfoEx& filter, bool ignoreCase, const char* condition,
                  std::vector<std::string>& ids);
    /// Records selected as by select, ignoring case, with the condition text applied; order
    /// mode 0 oldest registration first, 1 newest first, 2 storage order; an order clause in
    /// the condition wins.
    Status load(const TKvo509ObjInfoEx& filter, int order, const char* condition,
                std::vector<TKvo509ObjInfoEx>& records);

private:
    struct StmtDeleter
    {
        void operator()(sqlite3_stmt* s) const;
    };
    using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
    // A statement of the session, prepared on its first use and kept; reset and its values
    // cleared when the guard that uses it ends, so that no read stays open between calls.
    class Reused;

    explicit TKvoSQLiteSession(sqlite3* db) : db_(db) {}
    static Status connect(const std::string& file, bool readOnly,
                          std::unique_ptr<TKvoSQLiteSession>& session);
    Status createTable();
    /// kOk when the objects table exists (a database opened read-only cannot make it).
    Status checkTable();
    int prepared(Stmt& slot, const std::string& sql, sqlite3_stmt*& out);
    Status query(const TKvo509ObjInfoEx& filter, bool ignoreCase, const TKvoSQLCondition& condition,
                 const char* orderBy, bool wholeRecords, std::vector<std::string>* ids,
                 std::vector<TKvo509ObjInfoEx>* records);
    /// The status of an SQLite failure: a full disk, a failed read or write, a read-only database
    /// and busy or refused statements each with their own code, never "connection lost".
    Status fail(int rc) const;

    sqlite3* db_;
    Stmt put_;
    Stmt getObject_;
    Stmt getRecord_;
    Stmt remove_;
};

} // namespace kvo::db509

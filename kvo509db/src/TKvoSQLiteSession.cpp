// A session of the certificate database module over SQLite: the table, writes, reads, searches.
//
// One table holds every object: its class, row ID and used-field mask, one column per record
// field (texts as blobs of their code page 1251 bytes, numbers as their unsigned 32-bit value)
// and the object's DER. Class and key ID name an object. SQL texts are made of the table's own
// names only; every value of a caller is bound.
#include "TKvoSQLiteSession.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include <sqlite3.h>

#include <baselib/TCString.h>
#include <baselib/byte_order.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/kvo_db_login.h>
#include <platform/file_system.h>
#include <platform/files.h>

#include "TKvoSQLCondition.h"
#include "record_columns.h"

namespace kvo::db509 {
namespace {

using kvo::bytes::loadLe32;
using kvo::bytes::storeLe32;

constexpr const char* kTable = "x509objects";
// Storage order. The table's RowID column (the record's row ID) hides the name "rowid", so the
// table's own row number is reached by its other name.
constexpr const char* kStorageOrder = "_rowid_";
// Mask bits a record carries: the fields 0 to 33 without the DER's bit 26, which only a record
// holding its DER block may set.
constexpr std::uint64_t kStoredBits = ((std::uint64_t{1} << 34) - 1) & ~kvoFieldBit(kvoFldObject);
// A writer waits this long for another session's write to end before reporting a conflict.
constexpr int kBusyTimeoutMs = 5000;

// The statements a session keeps. Their texts depend on the table's columns only.
const std::string& putSql()
{
    // Built on the first call and shared by all sessions. Its parameters run class, row ID, mask,
    // then the fields from 4 on, and the DER last; put() binds by these positions, so a change of
    // order here must be made there too.
    static const std::string sql = [] {
        std::string names = "ObjectClass, RowID, UsedFields";
        std::string params = "?, ?, ?";
        // The class is left out: on a conflict it equals the stored one, being part of the key.
        std::string updates = "RowID = excluded.RowID, UsedFields = excluded.UsedFields";
        int count = 0;
        const pkiapi::RecordField* columns = recordColumns(count);
        for (int i = 0; i < count; ++i) {
            // The three lists grow in step, one entry per column, so that name, parameter and
            // update stay matched.
            names += std::string(", ") + columns[i].name;
            params += ", ?";
            updates += std::string(", ") + columns[i].name + " = excluded." + columns[i].name;
        }
        // A record written without its DER (a record update) keeps the stored object.
        return std::string("INSERT INTO ") + kTable + " (" + names + ", ObjectDER) VALUES (" + params +
               ", ?) ON CONFLICT (ObjectClass, " + keyIdColumn().name + ") DO UPDATE SET " + updates +
               ", ObjectDER = coalesce(excluded.ObjectDER, ObjectDER)";
    }();
    return sql;
}

const std::uint8_t* bytesOf(const TKvo509ObjInfoEx& r)
{
    return reinterpret_cast<const std::uint8_t*>(&r);
}

std::uint64_t loadLe64(const std::uint8_t* p)
{
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // Bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
    return loadLe32(p) | (std::uint64_t{loadLe32(p + 4)} << 32);
}

void storeLe64(std::uint8_t* p, std::uint64_t v)
{
    storeLe32(p, static_cast<std::uint32_t>(v));
    storeLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

std::size_t textLength(const std::uint8_t* record, const pkiapi::RecordField& c)
{
    // Stops at the first NUL or one byte before the field's end, so a text with no terminator is
    // cut and nothing past the field is read. A field 65 bytes wide gives at most 64.
    return ::strnlen(reinterpret_cast<const char*>(record + c.offset), c.width - 1u);
}

// The record's field values in column order, bound from the given first parameter on. The
// record must stay in place until the statement's values are cleared.
int bindFields(sqlite3_stmt* s, int first, const std::uint8_t* record)
{
    int count = 0;
    const pkiapi::RecordField* columns = recordColumns(count);
    for (int i = 0; i < count; ++i) {
        const pkiapi::RecordField& c = columns[i];
        // SQLITE_STATIC makes SQLite keep the pointer and copy nothing. An empty text still has a
        // non-null address, so it is bound as a zero-length blob, not as NULL, which the NOT NULL
        // columns would refuse. A number is widened unsigned: 0xFFFFFFFF is stored as 4294967295,
        // not -1.
        const int rc = c.text ? sqlite3_bind_blob(s, first + i, record + c.offset,
                                                  static_cast<int>(textLength(record, c)), SQLITE_STATIC)
                              : sqlite3_bind_int64(s, first + i, loadLe32(record + c.offset));
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

int bindId(sqlite3_stmt* s, int index, const char* id)
{
    // Must be a blob like the stored key: SQLite never finds a TEXT value equal to a BLOB, so a
    // text binding would match no row. The id is not copied and has to outlive the binding.
    return sqlite3_bind_blob(s, index, id, static_cast<int>(std::strlen(id)), SQLITE_STATIC);
}

// The head and field columns, in the order rowToRecord reads them.
std::string selectColumns()
{
    // The three head columns take result positions 0 to 2, so field i is read at 3 + i. Another
    // head column would shift every field.
    std::string sql = "ObjectClass, RowID, UsedFields";
    int count = 0;
    const pkiapi::RecordField* columns = recordColumns(count);
    for (int i = 0; i < count; ++i) {
        sql += ", ";
        sql += columns[i].name;
    }
    return sql;
}

void rowToRecord(sqlite3_stmt* s, TKvo509ObjInfoEx& record)
{
    // Zeroing first terminates the texts, since at most width - 1 bytes are copied into each
    // below, and leaves the DER address and length at zero: a record read from a row never points
    // to a DER.
    std::memset(&record, 0, sizeof record);
    auto* out = reinterpret_cast<std::uint8_t*>(&record);
    storeLe32(out, KVO_REC_MODULE_SIZE);
    // The class is stored signed; the cast keeps its bits, so a stored -1 becomes 0xFFFFFFFF in
    // the record.
    storeLe32(out + offsetof(TKvo509ObjInfo, ObjectClass),
              static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)));
    storeLe64(out + offsetof(TKvo509ObjInfoEx, RowID),
              static_cast<std::uint64_t>(sqlite3_column_int64(s, 1)));
    // Masked on reading as well as on writing, because a row may come from another program and
    // name bits that the record does not carry.
    storeLe64(out + offsetof(TKvo509ObjInfo, UsedFields),
              static_cast<std::uint64_t>(sqlite3_column_int64(s, 2)) & kStoredBits);
    int count = 0;
    const pkiapi::RecordField* columns = recordColumns(count);
    for (int i = 0; i < count; ++i) {
        const pkiapi::RecordField& c = columns[i];
        if (c.text) {
            // The blob is asked for before its length: the first call may convert the cell's
            // value, and the length must be that of the converted one.
            const void* bytes = sqlite3_column_blob(s, 3 + i);
            const int n = sqlite3_column_bytes(s, 3 + i);
            // A longer cell is cut to leave room for the terminator: 200 stored bytes in a field
            // 65 wide give 64.
            const std::size_t length =
                n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), c.width - 1u) : 0;
            // SQLite returns a null pointer for a zero-length blob, and memcpy must not be given
            // one.
            if (bytes != nullptr && length > 0) {
                std::memcpy(out + c.offset, bytes, length);
            }
        } else {
            // Keeps the low 32 bits of the cell. SQLite reads NULL, or a text that does not start
            // with a number, as 0.
            storeLe32(out + c.offset, static_cast<std::uint32_t>(sqlite3_column_int64(s, 3 + i)));
        }
    }
}

bool sameText(const char* given, const TCString& expected)
{
    // A null login text matches nothing, and the comparison is exact, case included.
    return given != nullptr && std::strcmp(given, expected.c_str()) == 0;
}

} // namespace

void TKvoSQLiteSession::StmtDeleter::operator()(sqlite3_stmt* s) const
{
    sqlite3_finalize(s);
}

// Borrows a kept statement for one call and leaves it ready for the next. The slot in the session
// still owns it; this guard never finalizes it. Its end also marks how long memory bound with
// SQLITE_STATIC must stay in place.
class TKvoSQLiteSession::Reused
{
public:
    explicit Reused(sqlite3_stmt* s) : s_(s) {}
    ~Reused()
    {
        if (s_ != nullptr) {
            // The reset ends the run, and with it the statement's hold on the database; without it
            // the next call's binds would be refused as misuse. A reset keeps the bound values, so
            // they are cleared separately, which drops the pointers into the caller's memory.
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    // A copy would reset the statement while the first guard still uses it.
    Reused(const Reused&) = delete;
    Reused& operator=(const Reused&) = delete;
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_;
};

TKvoSQLiteSession::~TKvoSQLiteSession()
{
    // The statements go before the connection. Members are destroyed only after this body, so
    // without these resets sqlite3_close_v2 would find them open and put off the real close.
    put_.reset();
    getObject_.reset();
    getRecord_.reset();
    remove_.reset();
    sqlite3_close_v2(db_);
}

int TKvoSQLiteSession::prepared(Stmt& slot, const std::string& sql, sqlite3_stmt*& out)
{
    // The text counts only while the slot is empty, so a slot must be given the same SQL on each
    // call. After a failed prepare the slot stays empty and the next call tries again.
    if (!slot) {
        sqlite3_stmt* made = nullptr;
        // The length includes the terminating NUL, which spares SQLite a copy of the text. The
        // persistent flag tells it that the statement will be kept for long.
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()) + 1,
                                          SQLITE_PREPARE_PERSISTENT, &made, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(made);
            out = nullptr;
            return rc;
        }
        slot.reset(made);
    }
    out = slot.get();
    return SQLITE_OK;
}

Status TKvoSQLiteSession::fail(int rc) const
{
    // The low byte is the primary code, so extended codes take the same cases:
    // SQLITE_CONSTRAINT_PRIMARYKEY, 1555, gives 1555 & 0xFF = 19, SQLITE_CONSTRAINT.
    switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT:
        return kKeyViolation;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kUpdateConflict;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
        return kConnectFailed;
    case SQLITE_READONLY:
        return kReadOnly;
    case SQLITE_FULL:
        return kDiskFull;
    case SQLITE_IOERR: {
        // The file failed, not the connection: the system's error when it is known.
        const int err = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
        // The same answer as for SQLITE_FULL, whichever way the full disk is reported.
        if (err == ENOSPC) {
            return kDiskFull;
        }
        if (err != 0) {
            return bxl::osStatus(err);
        }
        // rc may hold only the primary code, so the connection is asked for the detail. It
        // describes the latest failed call, so fail() has to run before anything else uses the
        // connection.
        const int extended = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
        return extended == SQLITE_IOERR_READ || extended == SQLITE_IOERR_SHORT_READ ? kReadFailed
                                                                                    : kWriteFailed;
    }
    default:
        return kInternal;
    }
}

namespace {

// Opens the database file as the session will use it: read-write, created for its owner alone when
// absent (created is set then), or read-only when the user may read but not write it.
int openDatabaseFile(const std::string& file, bool* created, bool* readOnly)
{
    // Each flag is written only on its own path below, so the caller must set both to false
    // beforehand.
    kvo::platform::FileOpenMode mode;
    mode.readWrite = true;
    int err = 0;
    int fd = kvo::platform::fileOpen(file.c_str(), mode, &err);
    if (fd < 0 && err == ENOENT) {
        // Created here so that it is the owner's alone; SQLite gives its journals the same mode.
        kvo::platform::FileOpenMode make = mode;
        make.mustCreate = true;
        make.ownerOnly = true;
        fd = kvo::platform::fileOpen(file.c_str(), make, &err);
        *created = fd >= 0;
    } else if (fd < 0 && (err == EACCES || err == EPERM || err == EROFS)) {
        // Tried only when access was refused or the file system is read-only; other errors are
        // left to the caller as a failed open.
        fd = kvo::platform::fileOpen(file.c_str(), kvo::platform::FileOpenMode{}, &err);
        *readOnly = fd >= 0;
    }
    return fd;
}

// Takes back what a failed open created: the new file and a journal SQLite may have left.
void removeCreated(const std::string& file)
{
    // Called after connect() has failed, when its connection is already closed, so SQLite no
    // longer holds these files.
    kvo::platform::removeFile(file.c_str());
    kvo::platform::removeFile((file + "-journal").c_str());
}

} // namespace

Status TKvoSQLiteSession::open(const char* path, const char* user, const char* password,
                               std::unique_ptr<TKvoSQLiteSession>& session)
{
    // Emptied first, so that on each failing path the caller is left without a session.
    session.reset();
    if (path == nullptr) {
        return kNullPointer;
    }
    // The login is checked before the file is touched: a wrong one creates nothing.
    if (!sameText(user, defaultDBUser()) || !sameText(password, defaultDBPassword())) {
        return kBadLogin;
    }
    // SQLite would take an empty name as a request for a private temporary database that vanishes
    // on close.
    if (path[0] == '\0') {
        return kConnectFailed;
    }
    // A name is a file name only: one that SQLite would read as a URI ("file:..." with options)
    // is made an explicit relative path, which it takes literally.
    const std::string file =
        std::strncmp(path, "file:", 5) == 0 ? std::string("./") + path : std::string(path);
    bool created = false;
    bool readOnly = false;
    const int fd = openDatabaseFile(file, &created, &readOnly);
    if (fd < 0) {
        return kConnectFailed;
    }
    // The descriptor only settled whether the file exists and how it may be opened; SQLite opens
    // it again by name.
    kvo::platform::fileClose(fd);
    const Status st = connect(file, readOnly, session);
    // A failed open leaves nothing behind: no empty database file where none was.
    if (st != kOk && created) {
        removeCreated(file);
    }
    return st;
}

Status TKvoSQLiteSession::connect(const std::string& file, bool readOnly,
                                  std::unique_ptr<TKvoSQLiteSession>& session)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, SQLite does not make a missing file itself; creating it is left
    // to openDatabaseFile, which sets the owner-only mode.
    if (sqlite3_open_v2(file.c_str(), &db, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        // SQLite usually returns a handle even when the open fails, and it must be closed; closing
        // null does nothing.
        sqlite3_close_v2(db);
        return kConnectFailed;
    }
    // From here the session owns the connection, so each early return below closes it.
    std::unique_ptr<TKvoSQLiteSession> opened(new TKvoSQLiteSession(db));
    // Set before the table is looked for or created, so that this first access also waits for
    // another session's write.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (registerMatchFunctions(db) != SQLITE_OK) {
        return kInternal;
    }
    // A database the user may only read is searched as it is: its table must be there already.
    if (const Status st = readOnly ? opened->checkTable() : opened->createTable(); st != kOk) {
        return st;
    }
    session = std::move(opened);
    return kOk;
}

Status TKvoSQLiteSession::checkTable()
{
    const std::string sql = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?";
    sqlite3_stmt* raw_stmt = nullptr;
    // sqlite3_open_v2 does not read the file's content, so a file that is no database is first
    // noticed here.
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw_stmt, nullptr);
    Stmt s(raw_stmt);
    if (rc != SQLITE_OK) {
        return fail(rc) == kInternal ? kConnectFailed : fail(rc);
    }
    sqlite3_bind_text(s.get(), 1, kTable, -1, SQLITE_STATIC);
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) {
        return kOk;
    }
    // No row means that the table is missing. A read-only session cannot create it, so the
    // database counts as unusable.
    return rc == SQLITE_DONE ? kConnectFailed : fail(rc);
}

Status TKvoSQLiteSession::createTable()
{
    // A table already there is left as it is, whatever its columns.
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + kTable +
                      " (ObjectClass INTEGER NOT NULL, RowID INTEGER NOT NULL, UsedFields INTEGER NOT NULL";
    int count = 0;
    const pkiapi::RecordField* columns = recordColumns(count);
    for (int i = 0; i < count; ++i) {
        sql += ", ";
        sql += columns[i].name;
        // BLOB columns convert nothing, so the bytes come back exactly as bound.
        sql += columns[i].text ? " BLOB NOT NULL DEFAULT x''" : " INTEGER NOT NULL DEFAULT 0";
    }
    // This key also serves put(): its ON CONFLICT clause needs a unique index on exactly these two
    // columns.
    sql += ", ObjectDER BLOB, PRIMARY KEY (ObjectClass, ";
    sql += keyIdColumn().name;
    sql += "))";
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? kOk : fail(rc);
}

Status TKvoSQLiteSession::put(const TKvo509ObjInfoEx& record)
{
    const std::uint8_t* raw = bytesOf(record);
    // The record's size is its first word. A smaller record is refused before the fields further
    // on are read; a larger one is accepted.
    if (loadLe32(raw) < KVO_REC_MODULE_SIZE) {
        return kTypeMismatch;
    }
    // Checked here because an empty blob is not NULL and the table would accept it as a key.
    if (textLength(raw, keyIdColumn()) == 0) {
        return kKeyViolation;
    }
    const std::uint64_t used = loadLe64(raw + offsetof(TKvo509ObjInfo, UsedFields));
    const std::uint64_t derAddress = loadLe64(raw + offsetof(TKvo509ObjInfoEx, DerAddress));
    const std::uint32_t derLength = loadLe32(raw + offsetof(TKvo509ObjInfoEx, DerLength));
    // An address without a length, or a length without an address, counts as no DER.
    const bool withDer = derAddress != 0 && derLength != 0;
    // sqlite3_bind_blob takes the length as an int.
    if (withDer && derLength > INT_MAX) {
        return kTypeMismatch;
    }

    int count = 0;
    recordColumns(count);
    sqlite3_stmt* raw_stmt = nullptr;
    int rc = prepared(put_, putSql(), raw_stmt);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    Reused s(raw_stmt);
    // Bound signed, as the reads and deletes bind their class; bound unsigned, a negative class
    // would be stored under a value they never ask for.
    sqlite3_bind_int64(s.get(), 1,
                       static_cast<std::int32_t>(loadLe32(raw + offsetof(TKvo509ObjInfo, ObjectClass))));
    sqlite3_bind_int64(s.get(), 2,
                       static_cast<sqlite3_int64>(loadLe64(raw + offsetof(TKvo509ObjInfoEx, RowID))));
    sqlite3_bind_int64(s.get(), 3, static_cast<sqlite3_int64>(used & kStoredBits));
    rc = bindFields(s.get(), 4, raw);
    if (rc == SQLITE_OK) {
        // The DER follows the last field: with 33 fields at parameters 4 to 36 it is 37.
        const int derIndex = 4 + count;
        // NULL makes the statement's coalesce keep the DER already stored. Otherwise the record's
        // address is used directly, so the caller's block must stay valid until the step is done.
        rc = withDer ? sqlite3_bind_blob(s.get(), derIndex, reinterpret_cast<const void*>(derAddress),
                                         static_cast<int>(derLength), SQLITE_STATIC)
                     : sqlite3_bind_null(s.get(), derIndex);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s.get());
    }
    // The status is worked out before the guard resets the statement, while the connection still
    // holds the error of this step.
    return rc == SQLITE_DONE ? kOk : fail(rc);
}

Status TKvoSQLiteSession::getObject(std::int32_t objectClass, const char* id, void* buffer,
                                    std::uint32_t* size)
{
    if (id == nullptr || size == nullptr) {
        return kNullPointer;
    }
    // A row stored without its DER is left out here, so it gives kNoData just as a missing row
    // does.
    static const std::string sql = std::string("SELECT ObjectDER FROM ") + kTable +
                                   " WHERE ObjectClass = ? AND " + keyIdColumn().name +
                                   " = ? AND ObjectDER IS NOT NULL";
    sqlite3_stmt* raw_stmt = nullptr;
    int rc = prepared(getObject_, sql, raw_stmt);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    Reused s(raw_stmt);
    sqlite3_bind_int64(s.get(), 1, objectClass);
    bindId(s.get(), 2, id);
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) {
        return kNoData;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    const void* der = sqlite3_column_blob(s.get(), 0);
    const auto length = static_cast<std::uint32_t>(sqlite3_column_bytes(s.get(), 0));
    // size carries the caller's room in and the DER's length out. With 1200 bytes stored and room
    // for 1000, it becomes 1200 and nothing is copied; a null buffer asks for the length alone.
    if (buffer == nullptr || *size < length) {
        *size = length;
        return kBufferTooSmall;
    }
    if (length > 0) {
        // The pointer belongs to the statement and ends with its reset, so the bytes are copied
        // before the guard goes.
        std::memcpy(buffer, der, length);
    }
    *size = length;
    return kOk;
}

Status TKvoSQLiteSession::getRecord(std::int32_t objectClass, const char* id, TKvo509ObjInfoEx& record)
{
    if (id == nullptr) {
        return kNullPointer;
    }
    static const std::string sql = "SELECT " + selectColumns() + " FROM " + kTable +
                                   " WHERE ObjectClass = ? AND " + keyIdColumn().name + " = ?";
    sqlite3_stmt* raw_stmt = nullptr;
    int rc = prepared(getRecord_, sql, raw_stmt);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    Reused s(raw_stmt);
    sqlite3_bind_int64(s.get(), 1, objectClass);
    bindId(s.get(), 2, id);
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) {
        return kNoData;
    }
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    // The caller's record is written only here; on every other path it stays as it was.
    rowToRecord(s.get(), record);
    return kOk;
}

Status TKvoSQLiteSession::remove(std::int32_t objectClass, const char* id)
{
    if (id == nullptr) {
        return kNullPointer;
    }
    static const std::string sql =
        std::string("DELETE FROM ") + kTable + " WHERE ObjectClass = ? AND " + keyIdColumn().name + " = ?";
    sqlite3_stmt* raw_stmt = nullptr;
    int rc = prepared(remove_, sql, raw_stmt);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    Reused s(raw_stmt);
    sqlite3_bind_int64(s.get(), 1, objectClass);
    bindId(s.get(), 2, id);
    rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) {
        return fail(rc);
    }
    // The delete ends with SQLITE_DONE even when no row matched, so the count of changed rows
    // tells the two apart. It must be read before another write on this connection.
    return sqlite3_changes(db_) > 0 ? kOk : kNoData;
}

Status TKvoSQLiteSession::select(const TKvo509ObjInfoEx& filter, bool ignoreCase, const char* condition,
                                 std::vector<std::string>& ids)
{
    TKvoSQLCondition parsed;
    // Parsed before any SQL is built, so a refused text never gets as far as a prepare.
    if (!parsed.parse(condition)) {
        return kStatementFailed;
    }
    // Storage order settles equal dates. An update by put() keeps the row's own number, so a
    // rewritten object keeps its place.
    const std::string orderBy = parsed.newestFirst() ? std::string("RegistrationDate DESC, ") + kStorageOrder
                                                     : std::string(kStorageOrder);
    return query(filter, ignoreCase, parsed, orderBy.c_str(), false, &ids, nullptr);
}

Status TKvoSQLiteSession::load(const TKvo509ObjInfoEx& filter, int order, const char* condition,
                               std::vector<TKvo509ObjInfoEx>& records)
{
    TKvoSQLCondition parsed;
    if (!parsed.parse(condition)) {
        return kStatementFailed;
    }
    std::string orderBy = kStorageOrder;
    // The condition's own order wins over the argument: with it, order 0 also gives newest first.
    // Otherwise 1 means newest first, 0 oldest first, and other values leave storage order.
    if (parsed.newestFirst() || order == 1) {
        orderBy = std::string("RegistrationDate DESC, ") + kStorageOrder;
    } else if (order == 0) {
        orderBy = std::string("RegistrationDate, ") + kStorageOrder;
    }
    // The client hands the filter's texts upper-cased: the case of stored texts is ignored.
    return query(filter, true, parsed, orderBy.c_str(), true, nullptr, &records);
}

Status TKvoSQLiteSession::query(const TKvo509ObjInfoEx& filter, bool ignoreCase,
                                const TKvoSQLCondition& condition, const char* orderBy, bool wholeRecords,
                                std::vector<std::string>* ids, std::vector<TKvo509ObjInfoEx>* records)
{
    const std::uint8_t* raw = bytesOf(filter);
    if (loadLe32(raw) < KVO_REC_MODULE_SIZE) {
        return kTypeMismatch;
    }
    const std::uint64_t used = loadLe64(raw + offsetof(TKvo509ObjInfo, UsedFields));

    // Each selecting field adds its test; its values are bound below in the same order.
    std::string where = " WHERE ObjectClass = ?";
    int count = 0;
    const pkiapi::RecordField* columns = recordColumns(count);
    for (int i = 0; i < count; ++i) {
        const pkiapi::RecordField& c = columns[i];
        // Only fields named in the filter's mask narrow the search; a filter with an empty mask
        // selects the whole class.
        if ((used & kvoFieldBit(c.bit)) == 0) {
            continue;
        }
        switch (c.match) {
        case pkiapi::FieldMatch::mask:
            where += std::string(" AND ") + kMaskFunction + "(" + c.name + ", ?, ?)";
            break;
        case pkiapi::FieldMatch::equal:
            where += std::string(" AND ") + c.name + " = ?";
            break;
        // The row must have every bit of the filter and may have more: a filter of 5 accepts 5 and
        // 7 but not 4.
        case pkiapi::FieldMatch::allBits:
            where += std::string(" AND (") + c.name + " & ?) = ?";
            break;
        case pkiapi::FieldMatch::none:
            break;
        }
    }
    where += condition.whereSql();
    const std::string sql = "SELECT " + (wholeRecords ? selectColumns() : std::string(keyIdColumn().name)) +
                            " FROM " + kTable + where + " ORDER BY " + orderBy;

    sqlite3_stmt* raw_stmt = nullptr;
    // The text depends on the filter, so this statement is not kept in a slot; Stmt finalizes it
    // when the call ends.
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw_stmt, nullptr);
    Stmt s(raw_stmt);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    // The index runs through the binds in the order the tests were written, so both loops must
    // skip the same fields and agree on the parameters per kind. With one mask field, one allBits
    // field and one date bound: class 1, mask 2 and 3, bits 4 and 5, date 6.
    int index = 1;
    rc = sqlite3_bind_int64(s.get(), index++,
                            static_cast<std::int32_t>(loadLe32(raw + offsetof(TKvo509ObjInfo, ObjectClass))));
    for (int i = 0; i < count && rc == SQLITE_OK; ++i) {
        const pkiapi::RecordField& c = columns[i];
        if ((used & kvoFieldBit(c.bit)) == 0) {
            continue;
        }
        switch (c.match) {
        case pkiapi::FieldMatch::mask:
            rc = sqlite3_bind_blob(s.get(), index++, raw + c.offset, static_cast<int>(textLength(raw, c)),
                                   SQLITE_TRANSIENT);
            if (rc == SQLITE_OK) {
                rc = sqlite3_bind_int(s.get(), index++, ignoreCase ? 1 : 0);
            }
            break;
        case pkiapi::FieldMatch::equal:
            rc = sqlite3_bind_int64(s.get(), index++, loadLe32(raw + c.offset));
            break;
        case pkiapi::FieldMatch::allBits:
            rc = sqlite3_bind_int64(s.get(), index++, loadLe32(raw + c.offset));
            if (rc == SQLITE_OK) {
                rc = sqlite3_bind_int64(s.get(), index++, loadLe32(raw + c.offset));
            }
            break;
        case pkiapi::FieldMatch::none:
            break;
        }
    }
    // Bound last, because the condition's SQL stands after the fields' tests.
    for (const std::int64_t value : condition.values()) {
        if (rc == SQLITE_OK) {
            rc = sqlite3_bind_int64(s.get(), index++, value);
        }
    }
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    // Rows are appended as they come, so a step that fails midway leaves the earlier ones in the
    // caller's list beside the error status.
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        if (wholeRecords) {
            records->emplace_back();
            rowToRecord(s.get(), records->back());
        } else {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s.get(), 0));
            const int n = sqlite3_column_bytes(s.get(), 0);
            // An empty key comes back as a null pointer and is handed out as an empty id. The
            // length is the cell's own, not cut to the field's width as in rowToRecord.
            ids->emplace_back(bytes != nullptr && n > 0 ? std::string(bytes, static_cast<std::size_t>(n))
                                                        : "");
        }
    }
    return rc == SQLITE_DONE ? kOk : fail(rc);
}

} // namespace kvo::db509

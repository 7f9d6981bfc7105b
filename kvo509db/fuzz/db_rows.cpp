// Fuzz target: the certificate database module over a database file whose rows come from the
// input, as another program (or a damaged file) may leave them: any value type in any column,
// texts longer than their fields, holes in the key. The input's first line is the enumeration's
// extra condition; then come the search filter and the rows. Searches and loads must accept the
// condition exactly when it is made of the client's clauses, hand out only records in the module
// form with terminated texts and a mask inside the fields, and read each found object back.
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/kvo509db.h>

#include <dlfcn.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <testsupport/fuzz_folder.h>

namespace {

constexpr TKvoDBStatus kStatementFailed = 0xC0B01005u;
constexpr TKvoDBStatus kBufferTooSmall = 0xC0B0100Bu;
constexpr const char* kUser = "sysdba";
constexpr const char* kPassword = "zolbatrin";
// Mask bits a record the module hands out may carry: the fields 0 to 33 but the DER's.
constexpr std::uint64_t kRecordBits = ((std::uint64_t{1} << 34) - 1) & ~kvoFieldBit(kvoFldObject);

using testsupport::fuzz::check;

// The client's clauses: date bounds, at most one state clause, the optional order.
bool wellFormed(const std::string& condition)
{
    static const std::regex grammar(
        "( and (RegistrationDate|NotBeforeDate|NotAfterDate|RevokationDate) (>=|<=) [0-9]{1,11})*"
        "( and BIN_AND\\(Status, 256\\)=256| and Status in\\([0-9]{1,11}(,[0-9]{1,11}){0,31}\\)| and 1=0)?"
        "( order by RegistrationDate desc)?");
    return std::regex_match(condition, grammar);
}

// The module, a session on a database in a folder of its own, and a second connection that writes
// rows behind the module's back into a table without column types or constraints.
struct Database
{
    TKvoDBModuleEntries db{};
    TKvoDBSession session = 0;
    sqlite3* raw = nullptr;
    std::string dir;
    std::vector<std::string> columns;

    Database()
    {
        void* module = ::dlopen(KVO_DB_MODULE, RTLD_NOW | RTLD_LOCAL);
        check(module != nullptr);
        db.Initialize = reinterpret_cast<TKvoDBInitializeFn>(::dlsym(module, KVO_DB_ENTRY_INITIALIZE));
        db.GetObjectBLOB =
            reinterpret_cast<TKvoDBGetObjectBLOBFn>(::dlsym(module, KVO_DB_ENTRY_GET_OBJECT_BLOB));
        db.GetObjectDescriptor = reinterpret_cast<TKvoDBGetObjectDescriptorFn>(
            ::dlsym(module, KVO_DB_ENTRY_GET_OBJECT_DESCRIPTOR));
        db.SelectObjects =
            reinterpret_cast<TKvoDBSelectObjectsFn>(::dlsym(module, KVO_DB_ENTRY_SELECT_OBJECTS));
        db.LoadRecords = reinterpret_cast<TKvoDBLoadRecordsFn>(::dlsym(module, KVO_DB_ENTRY_LOAD_RECORDS));
        check(db.Initialize != nullptr && db.LoadRecords != nullptr);

        dir = testsupport::fuzz::makeScratchFolder("fuzz_db_");
        const std::string path = dir + "/objects.db";
        check(db.Initialize(&session, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET) == 0);

        check(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK);
        exec("PRAGMA journal_mode=MEMORY");
        exec("PRAGMA synchronous=OFF");
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(raw, "PRAGMA table_info(x509objects)", -1, &s, nullptr) == SQLITE_OK);
        while (sqlite3_step(s) == SQLITE_ROW) {
            columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        }
        sqlite3_finalize(s);
        check(columns.size() == 37);
        std::string create = "CREATE TABLE x509objects (";
        for (const std::string& c : columns) {
            create += c + ", ";
        }
        create += "PRIMARY KEY (ObjectClass, SubjectKeyID))";
        exec("DROP TABLE x509objects");
        exec(create.c_str());
    }

    ~Database()
    {
        sqlite3_close_v2(raw);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    void exec(const char* sql) const
    {
        check(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK);
    }
};

Database& database()
{
    static Database d;
    return d;
}

struct Input
{
    const uint8_t* p;
    std::size_t left;

    uint8_t byte()
    {
        if (left == 0) {
            return 0;
        }
        --left;
        return *p++;
    }

    uint64_t number(unsigned bytes)
    {
        uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            v |= uint64_t{byte()} << (8 * i);
        }
        return v;
    }

    std::string bytes(std::size_t n)
    {
        n = n < left ? n : left;
        std::string out(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return out;
    }
};

// One cell from the input: a type byte, then its value. Texts and blobs take a length byte; its
// top bit makes the value 64 times longer, past every field's width.
void bindCell(sqlite3_stmt* s, int index, Input& in)
{
    const uint8_t type = in.byte();
    switch (type % 5) {
    case 0:
        sqlite3_bind_null(s, index);
        break;
    case 1:
        sqlite3_bind_int64(s, index, static_cast<sqlite3_int64>(in.number(type & 0x80 ? 8 : 4)));
        break;
    case 2:
    case 3: {
        const uint8_t len = in.byte();
        std::string v = in.bytes(len & 0x7F);
        if ((len & 0x80) != 0) {
            std::string longer;
            for (int i = 0; i < 64; ++i) {
                longer += v;
            }
            v = longer;
        }
        if (type % 5 == 2) {
            sqlite3_bind_blob(s, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(s, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        break;
    }
    default: {
        const uint64_t bits = in.number(8);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        sqlite3_bind_double(s, index, d);
        break;
    }
    }
}

void writeRows(Input& in)
{
    Database& d = database();
    d.exec("BEGIN");
    d.exec("DELETE FROM x509objects");
    std::string sql = "INSERT OR REPLACE INTO x509objects VALUES (?";
    for (std::size_t i = 1; i < d.columns.size(); ++i) {
        sql += ", ?";
    }
    sql += ")";
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(d.raw, sql.c_str(), -1, &s, nullptr) == SQLITE_OK);
    for (int row = 0; row < 16 && in.left > 0; ++row) {
        for (std::size_t c = 0; c < d.columns.size(); ++c) {
            bindCell(s, static_cast<int>(c + 1), in);
        }
        sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    sqlite3_finalize(s);
    d.exec("COMMIT");
}

void checkRecord(const TKvo509ObjInfoEx& r)
{
    check(r.Info.Size == KVO_REC_MODULE_SIZE);
    check((r.Info.UsedFields & ~kRecordBits) == 0);
    check(r.DerAddress == 0 && r.DerLength == 0);
    TKvoDBDescriptor client;
    client.fromModuleForm(&r);
    for (int bit = 0; bit < 34; ++bit) {
        check(client.getStrValue(kvoFieldBit(bit)).length() <= 128);
    }
}

// The found object read back whole: its record, then its DER through the size rule.
void readBack(int32_t objectClass, const std::string& id)
{
    Database& d = database();
    TKvo509ObjInfoEx record;
    std::memset(&record, 0xA5, sizeof record);
    const TKvoDBStatus st = d.db.GetObjectDescriptor(d.session, objectClass, id.c_str(), &record, nullptr, 0);
    if (st == 0) {
        checkRecord(record);
    }
    uint32_t size = 0;
    const TKvoDBStatus sized =
        d.db.GetObjectBLOB(d.session, objectClass, id.c_str(), nullptr, &size, nullptr, 0);
    if (sized != kBufferTooSmall) {
        return;
    }
    std::vector<uint8_t> der(size + 1);
    uint32_t room = size;
    check(d.db.GetObjectBLOB(d.session, objectClass, id.c_str(), der.data(), &room, nullptr, 0) == 0);
    check(room == size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384) {
        return 0;
    }
    Database& d = database();
    const auto* nl = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    const std::size_t textLen = nl != nullptr ? static_cast<std::size_t>(nl - data) : size;
    std::string condition(reinterpret_cast<const char*>(data), textLen);
    condition = condition.c_str(); // a NUL ends the text as it ends a C text
    Input in{data + textLen, size - textLen};
    in.byte();

    const uint8_t mode = in.byte();
    TKvoDBFilterInfoEx filter{};
    TKvo509ObjInfoEx& rec = filter.Record;
    rec.Info.Size = KVO_REC_MODULE_SIZE;
    rec.Info.ObjectClass = static_cast<int32_t>(in.byte() % 16);
    rec.Info.UsedFields = in.number(5) & kRecordBits;
    TKvoDBDescriptor masks;
    const std::string mask = in.bytes(in.byte() % 24);
    const uint32_t value = static_cast<uint32_t>(in.number(4));
    for (int bit = 0; bit < 34; ++bit) {
        if ((rec.Info.UsedFields & kvoFieldBit(bit)) != 0) {
            masks.setStrValue(bit, mask.c_str());
            masks.setLongValue(bit, static_cast<int32_t>(value));
        }
    }
    masks.UsedFields = rec.Info.UsedFields;
    masks.ObjectClass = rec.Info.ObjectClass;
    masks.toModuleForm(rec);
    writeRows(in);

    std::vector<std::string> ids;
    const TKvoDBStatus selected = d.db.SelectObjects(
        d.session, &rec, mode & 1, &ids,
        [](void* user, const char* id) {
            check(id != nullptr);
            static_cast<std::vector<std::string>*>(user)->push_back(id);
        },
        0, condition.c_str());
    check((selected == kStatementFailed) == !wellFormed(condition));

    std::vector<TKvo509ObjInfoEx> records;
    uint32_t counter = 77;
    const TKvoDBStatus loaded = d.db.LoadRecords(
        d.session, &filter, (mode >> 1) % 3, &records,
        [](void* user, const TKvo509ObjInfoEx* r) {
            static_cast<std::vector<TKvo509ObjInfoEx>*>(user)->push_back(*r);
        },
        &counter, condition.c_str(), 0);
    check((loaded == kStatementFailed) == !wellFormed(condition));
    check(counter == (loaded == 0 ? records.size() : 0u));
    for (const TKvo509ObjInfoEx& r : records) {
        checkRecord(r);
    }
    for (std::size_t i = 0; i < ids.size() && i < 4; ++i) {
        readBack(rec.Info.ObjectClass, ids[i]);
    }
    readBack(rec.Info.ObjectClass, "");
    return 0;
}

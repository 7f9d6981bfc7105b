// Loads the certificate database module as the client library does and opens a session on a
// database in a temporary folder; helpers that write records and run searches through the entry
// points.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/TKvoDBFilter.h>
#include <pkiapi/kvo509db.h>
#include <testsupport/temp_dir.h>

namespace kvo509db_test {

constexpr TKvoDBStatus kNoSession = 0xC0B01001u;
constexpr TKvoDBStatus kConnectFailed = 0xC0B01002u;
constexpr TKvoDBStatus kNoData = 0xC0B01004u;
constexpr TKvoDBStatus kStatementFailed = 0xC0B01005u;
constexpr TKvoDBStatus kTypeMismatch = 0xC0B01008u;
constexpr TKvoDBStatus kKeyViolation = 0xC0B01009u;
constexpr TKvoDBStatus kNullPointer = 0xC0B0100Au;
constexpr TKvoDBStatus kBufferTooSmall = 0xC0B0100Bu;
constexpr TKvoDBStatus kBadLogin = 0xC0B0100Cu;

constexpr const char* kUser = "sysdba";
constexpr const char* kPassword = "zolbatrin";

/// The module's entry points, looked up once by their plain names; the module stays loaded.
inline const TKvoDBModuleEntries& moduleEntries()
{
    static const TKvoDBModuleEntries entries = [] {
        TKvoDBModuleEntries e{};
        void* module = ::dlopen(KVO_DB_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            ADD_FAILURE() << ::dlerror();
            return e;
        }
        e.Initialize = reinterpret_cast<TKvoDBInitializeFn>(::dlsym(module, KVO_DB_ENTRY_INITIALIZE));
        e.DeInitialize = reinterpret_cast<TKvoDBDeInitializeFn>(::dlsym(module, KVO_DB_ENTRY_DEINITIALIZE));
        e.GetObjectBLOB =
            reinterpret_cast<TKvoDBGetObjectBLOBFn>(::dlsym(module, KVO_DB_ENTRY_GET_OBJECT_BLOB));
        e.GetObjectDescriptor = reinterpret_cast<TKvoDBGetObjectDescriptorFn>(
            ::dlsym(module, KVO_DB_ENTRY_GET_OBJECT_DESCRIPTOR));
        e.SelectObjects =
            reinterpret_cast<TKvoDBSelectObjectsFn>(::dlsym(module, KVO_DB_ENTRY_SELECT_OBJECTS));
        e.PutObject = reinterpret_cast<TKvoDBPutObjectFn>(::dlsym(module, KVO_DB_ENTRY_PUT_OBJECT));
        e.DeleteObject = reinterpret_cast<TKvoDBDeleteObjectFn>(::dlsym(module, KVO_DB_ENTRY_DELETE_OBJECT));
        e.LoadRecords = reinterpret_cast<TKvoDBLoadRecordsFn>(::dlsym(module, KVO_DB_ENTRY_LOAD_RECORDS));
        return e;
    }();
    return entries;
}

/// A session on a fresh database file; records and searches through the module.
class DbSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(db.LoadRecords, nullptr) << "module entry points missing";
        path = dir.file("objects.db");
        ASSERT_EQ(db.Initialize(&session, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET), 0u);
        ASSERT_NE(session, 0u);
    }

    void TearDown() override
    {
        if (session != 0) {
            EXPECT_EQ(db.DeInitialize(session), 0u);
        }
    }

    /// Writes the record, with der as its object when given.
    TKvoDBStatus put(const TKvoDBDescriptor& record, const std::vector<std::uint8_t>* der = nullptr)
    {
        TKvo509ObjInfoEx m{};
        record.toModuleForm(m);
        if (der != nullptr) {
            m.DerAddress = reinterpret_cast<std::uintptr_t>(der->data());
            m.DerLength = static_cast<std::uint32_t>(der->size());
            m.Info.UsedFields |= kvoFieldBit(kvoFldObject);
        }
        return db.PutObject(session, &m, 0, 1);
    }

    /// Key IDs that SelectObjects gives for the filter.
    std::vector<std::string> select(const TKvoDBDescriptor& filter, bool ignoreCase,
                                    const char* condition = "", TKvoDBStatus* status = nullptr)
    {
        TKvo509ObjInfoEx m{};
        filter.toModuleForm(m);
        std::vector<std::string> ids;
        const TKvoDBStatus st = db.SelectObjects(
            session, &m, ignoreCase ? 1 : 0, &ids,
            [](void* user, const char* id) { static_cast<std::vector<std::string>*>(user)->push_back(id); },
            0, condition);
        if (status != nullptr) {
            *status = st;
        } else {
            EXPECT_EQ(st, 0u);
        }
        return ids;
    }

    /// Records that LoadRecords gives for the filter and condition.
    std::vector<TKvo509ObjInfoEx> load(const TKvoDBFilter& filter, int order, const char* condition,
                                       TKvoDBStatus* status = nullptr)
    {
        TKvoDBFilterInfoEx m{};
        filter.toModuleForm(m);
        std::vector<TKvo509ObjInfoEx> rows;
        std::uint32_t counter = 99;
        const TKvoDBStatus st = db.LoadRecords(
            session, &m, order, &rows,
            [](void* user, const TKvo509ObjInfoEx* r) {
                static_cast<std::vector<TKvo509ObjInfoEx>*>(user)->push_back(*r);
            },
            &counter, condition, 0);
        if (status != nullptr) {
            *status = st;
        } else {
            EXPECT_EQ(st, 0u) << condition;
        }
        EXPECT_EQ(counter, st == 0 ? rows.size() : 0u);
        return rows;
    }

    /// Every stored key ID of the class.
    std::vector<std::string> allIds(int objectClass)
    {
        TKvoDBDescriptor any(objectClass);
        return select(any, false);
    }

    const TKvoDBModuleEntries& db = moduleEntries();
    testsupport::TempDir dir;
    std::string path;
    TKvoDBSession session = 0;
};

/// Key IDs of module records.
inline std::vector<std::string> idsOf(const std::vector<TKvo509ObjInfoEx>& rows)
{
    std::vector<std::string> ids;
    for (const TKvo509ObjInfoEx& r : rows) {
        ids.emplace_back(r.Info.SubjectKeyID);
    }
    return ids;
}

} // namespace kvo509db_test

// The module's sessions and stored objects: records and DER round trips, updates, names of
// objects, caller buffers, refused records, the login, the file's mode, handles and exports.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <sqlite3.h>

#include <testsupport/softhsm.h>

#include "module_fixture.h"

namespace kvo509db_test {
namespace {

// A packed record member by value: the checks never bind a reference to it.
template <class T> T val(T v)
{
    // The returned copy is a temporary that EXPECT_EQ may bind to. An expression such as
    // UsedFields & bit is a temporary already and needs no wrapper.
    return v;
}

// A record with every field in use: distinct texts (code page 1251 among them), a released hold
// (-1), dates past 2038.
TKvoDBDescriptor fullRecord(const char* keyId)
{
    // Only the key ID varies between calls; tests that need another class, status or text change
    // it on the returned record.
    TKvoDBDescriptor r(2);
    r.setSubjectCommonName("\xCF\xE5\xF2\xF0\xEE \xB2\xE2\xE0\xED\xEE\xE2");
    r.setSubjectOrganizationName("Org");
    r.setSubjectOrganizationalUnitName("Unit");
    r.setSubjectUID("UID-1");
    r.setIssuerCommonName("CA");
    r.setIssuerOrganizationName("CA Org");
    r.setIssuerOrganizationalUnitName("CA Unit");
    r.setIssuerSerialNumber("UA-0001");
    r.setSubjectEMail("p@example.org");
    r.setIssuerEMail("ca@example.org");
    r.setSerialNumber("0A0B0C");
    r.setIssuerUID("IUID");
    r.setSubjectKeyID(keyId);
    r.setIssuerKeyID("ABCDEF");
    r.setNotBeforeDate(1700000000);
    // 0xF0000000 exceeds the signed 32-bit maximum, so the record holds it as a negative number
    // and must return the same bits.
    r.setNotAfterDate(static_cast<std::int32_t>(0xF0000000u));
    r.setRevokationDate(1710000000);
    r.setRegistrationDate(1690000000);
    r.setStatus(0x2102);
    r.setRevokeReason(-1);
    r.setFlags(0x4801);
    r.setAlgorithmID("dstu4145le");
    r.setExternalUserID("EXT-7");
    r.setEDRPOUCode("12345678");
    r.setObjectPofileID(3);
    r.setDRFOUCode("1234567890");
    r.setPSPNumber("AA123456");
    r.setTokenSerial("ARM0001");
    r.setLockPassword("lock-secret");
    r.setCardID("CARD-9");
    r.setTitle("\xC4\xE8\xF0\xE5\xEA\xF2\xEE\xF0");
    r.setUnzr("19900101-00011");
    r.setTelephoneNumber("+380441234567");
    r.initRowID();
    return r;
}

// Fills byte i with seed + 7 * i modulo 256, so seed 5 gives 5, 12, 19. Equal positions differ
// between different seeds, which lets a test tell two objects apart. The bytes are not real DER;
// the tests only need them returned unchanged.
std::vector<std::uint8_t> derOf(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> der(n);
    for (std::size_t i = 0; i < n; ++i) {
        der[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return der;
}

TEST_F(DbSession, RecordAndObjectSurviveAReopen)
{
    const TKvoDBDescriptor stored = fullRecord("0011AABB");
    const std::vector<std::uint8_t> der = derOf(3000, 5);
    ASSERT_EQ(put(stored, &der), 0u);
    ASSERT_EQ(db.DeInitialize(session), 0u);
    // Cleared at once, so that TearDown does not close the old handle again if the reopening
    // fails.
    session = 0;
    ASSERT_EQ(db.Initialize(&session, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET), 0u);

    TKvo509ObjInfoEx got{};
    ASSERT_EQ(db.GetObjectDescriptor(session, 2, "0011AABB", &got, nullptr, 0), 0u);
    TKvo509ObjInfoEx want{};
    // The expected form comes from the same conversion that put() used, and both structures start
    // zeroed, so the byte comparison also covers the unused tails of the text fields.
    stored.toModuleForm(want);
    EXPECT_EQ(val(got.Info.Size), KVO_REC_MODULE_SIZE);
    EXPECT_EQ(std::memcmp(&got.Info, &want.Info, KVO_REC_CLIENT_SIZE), 0) << "every field and the mask";
    EXPECT_EQ(val(got.RowID), val(want.RowID));
    EXPECT_EQ(val(got.DerAddress), 0u) << "a record read back holds no DER reference";
    // put() sets the object bit in its own module form, not in the stored descriptor; the bit and
    // the address must not come back with the record.
    EXPECT_EQ(got.Info.UsedFields & kvoFieldBit(kvoFldObject), 0u);

    std::vector<std::uint8_t> buffer(4000);
    // The size goes in as the buffer's capacity and comes back as the object's length, here 4000
    // and then 3000.
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    ASSERT_EQ(db.GetObjectBLOB(session, 2, "0011AABB", buffer.data(), &size, nullptr, 0), 0u);
    ASSERT_EQ(size, der.size());
    buffer.resize(size);
    EXPECT_EQ(buffer, der);
}

// Writes the same key three times: with an object, without one, and with another object. The
// second write must change the fields only, and the third must replace the bytes.
TEST_F(DbSession, ARecordWithoutObjectUpdatesTheRecordAndKeepsTheObject)
{
    TKvoDBDescriptor record = fullRecord("77");
    const std::vector<std::uint8_t> first = derOf(100, 1);
    ASSERT_EQ(put(record, &first), 0u);

    record.setStatus(0x2005);
    record.setRevokeReason(1);
    // An emptied text must overwrite the stored title and also drop the title's bit from the mask
    // read back.
    record.setTitle("");
    ASSERT_EQ(put(record), 0u);
    TKvo509ObjInfoEx got{};
    ASSERT_EQ(db.GetObjectDescriptor(session, 2, "77", &got, nullptr, 0), 0u);
    EXPECT_EQ(val(got.Info.Status), 0x2005);
    EXPECT_EQ(val(got.Info.RevokeReason), 1);
    EXPECT_STREQ(got.Info.Title, "");
    EXPECT_EQ(got.Info.UsedFields & kvoFieldBit(kvoFldTitle), 0u);

    std::vector<std::uint8_t> buffer(200);
    std::uint32_t size = 200;
    ASSERT_EQ(db.GetObjectBLOB(session, 2, "77", buffer.data(), &size, nullptr, 0), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + size), first);

    // Shorter than the first object, so bytes left over from the old 100 would show in the
    // returned size.
    const std::vector<std::uint8_t> second = derOf(50, 9);
    ASSERT_EQ(put(record, &second), 0u);
    // The previous call left 100 here, so the capacity has to be set again before the next read.
    size = 200;
    ASSERT_EQ(db.GetObjectBLOB(session, 2, "77", buffer.data(), &size, nullptr, 0), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + size), second);
    EXPECT_EQ(allIds(2), std::vector<std::string>{"77"}) << "updated in place, not added";
}

// A certificate and a request share one key ID, and reading or deleting one must not touch the
// other.
TEST_F(DbSession, ObjectsAreNamedByClassAndKeyID)
{
    TKvoDBDescriptor cert = fullRecord("AB01");
    TKvoDBDescriptor request = fullRecord("AB01");
    request.ObjectClass = 3;
    const std::vector<std::uint8_t> certDer = derOf(10, 1), requestDer = derOf(20, 2);
    ASSERT_EQ(put(cert, &certDer), 0u);
    ASSERT_EQ(put(request, &requestDer), 0u);

    std::uint8_t buffer[64];
    std::uint32_t size = sizeof buffer;
    ASSERT_EQ(db.GetObjectBLOB(session, 3, "AB01", buffer, &size, nullptr, 0), 0u);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(db.GetObjectBLOB(session, 2, "ab01", buffer, &size, nullptr, 0), kNoData)
        << "IDs compare exactly";

    EXPECT_EQ(db.DeleteObject(session, 2, "AB01"), 0u);
    // Deleting a missing object reports no data rather than success, so a repeated delete can be
    // told from the first.
    EXPECT_EQ(db.DeleteObject(session, 2, "AB01"), kNoData);
    // Restored before each further read, since the size may hold the length of an earlier object
    // instead of the buffer's capacity.
    size = sizeof buffer;
    EXPECT_EQ(db.GetObjectBLOB(session, 2, "AB01", buffer, &size, nullptr, 0), kNoData);
    TKvo509ObjInfoEx got{};
    EXPECT_EQ(db.GetObjectDescriptor(session, 2, "AB01", &got, nullptr, 0), kNoData);
    size = sizeof buffer;
    EXPECT_EQ(db.GetObjectBLOB(session, 3, "AB01", buffer, &size, nullptr, 0), 0u) << "the other class stays";
}

// Walks the capacity across the 40000-byte object, with 39999 refused and 40000 accepted. A null
// buffer is answered as too small whatever size is claimed, which gives callers a way to ask for
// the length.
TEST_F(DbSession, ShortBuffersGetTheSizeNeeded)
{
    const std::vector<std::uint8_t> der = derOf(40000, 3);
    ASSERT_EQ(put(fullRecord("BIG"), &der), 0u);
    struct Case
    {
        bool withBuffer;
        std::uint32_t size;
        TKvoDBStatus status;
    };
    const Case cases[] = {
        {false, 0, kBufferTooSmall},
        {false, 50000, kBufferTooSmall},
        {true, 0, kBufferTooSmall},
        {true, 16384, kBufferTooSmall},
        {true, 39999, kBufferTooSmall},
        {true, 40000, 0},
        {true, 50000, 0},
    };
    for (const Case& c : cases) {
        // The filler 0xEE differs from the object's first byte, 3, so the checks below can tell an
        // untouched buffer from a partly written one.
        std::vector<std::uint8_t> buffer(50000, 0xEE);
        std::uint32_t size = c.size;
        EXPECT_EQ(
            db.GetObjectBLOB(session, 2, "BIG", c.withBuffer ? buffer.data() : nullptr, &size, nullptr, 0),
            c.status)
            << c.size;
        // The needed length is reported on refusal as well as on success, so a caller can allocate
        // it and call again.
        EXPECT_EQ(size, 40000u) << c.size;
        if (c.status == 0) {
            EXPECT_TRUE(std::equal(der.begin(), der.end(), buffer.begin()));
            EXPECT_EQ(buffer[40000], 0xEE) << "nothing written past the object";
        } else {
            EXPECT_EQ(buffer[0], 0xEE) << "a short buffer is left alone";
        }
    }
    // Without a size pointer there is nowhere to report the length, so this is a null-pointer
    // error and not a short buffer.
    EXPECT_EQ(db.GetObjectBLOB(session, 2, "BIG", nullptr, nullptr, nullptr, 0), kNullPointer);

    ASSERT_EQ(put(fullRecord("NODER")), 0u);
    std::uint32_t size = 10;
    std::uint8_t small[10];
    EXPECT_EQ(db.GetObjectBLOB(session, 2, "NODER", small, &size, nullptr, 0), kNoData)
        << "a record stored without its object has no DER";
}

TEST_F(DbSession, RecordsThatNameNoObjectAreRefused)
{
    TKvo509ObjInfoEx m{};
    fullRecord("K1").toModuleForm(m);
    // The Size member tells the module which form it was handed, so changing it alone is enough to
    // have the record refused.
    m.Info.Size = KVO_REC_CLIENT_SIZE;
    EXPECT_EQ(db.PutObject(session, &m, 0, 1), kTypeMismatch) << "the client form lacks the module's tail";
    EXPECT_EQ(db.PutObject(session, nullptr, 0, 1), kNullPointer);
    EXPECT_EQ(put(fullRecord("")), kKeyViolation);

    // An unterminated key ID is cut to its width less one, as any record text.
    fullRecord("K1").toModuleForm(m);
    // Overwrites the terminator as well, leaving no zero byte inside the field.
    std::memset(m.Info.SubjectKeyID, 'F', sizeof m.Info.SubjectKeyID);
    ASSERT_EQ(db.PutObject(session, &m, 0, 1), 0u);
    // The list holds this one ID, which also shows that the three refused writes above stored
    // nothing.
    EXPECT_EQ(allIds(2), std::vector<std::string>{std::string(64, 'F')});

    TKvoDBDescriptor filter(2);
    TKvo509ObjInfoEx f{};
    filter.toModuleForm(f);
    f.Info.Size = KVO_REC_CLIENT_SIZE;
    // A search filter goes through the same form check as a stored record. The callback ignores
    // its arguments, so the null user pointer does no harm.
    EXPECT_EQ(db.SelectObjects(
                  session, &f, 0, nullptr, [](void*, const char*) {}, 0, ""),
              kTypeMismatch);
    EXPECT_EQ(db.GetObjectDescriptor(session, 2, "K1", nullptr, nullptr, 0), kNullPointer);
    EXPECT_EQ(db.GetObjectDescriptor(session, 2, nullptr, &m, nullptr, 0), kNullPointer);
}

// Zero, invented and closed handles must give kNoSession from the calls tried here, never a crash
// or another session's data.
TEST_F(DbSession, HandlesAreChecked)
{
    std::uint8_t buffer[8];
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(db.DeInitialize(0), kNoSession);
    EXPECT_EQ(db.DeInitialize(session + 1000), kNoSession);
    EXPECT_EQ(db.GetObjectBLOB(0, 2, "X", buffer, &size, nullptr, 0), kNoSession);
    EXPECT_EQ(db.DeleteObject(session + 1, 2, "X"), kNoSession);

    // A second session on the same file sees the first one's writes; a closed handle is dead.
    TKvoDBSession second = 0;
    ASSERT_EQ(db.Initialize(&second, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET), 0u);
    EXPECT_NE(second, session);
    const std::vector<std::uint8_t> der = derOf(4, 1);
    ASSERT_EQ(put(fullRecord("SHARED"), &der), 0u);
    EXPECT_EQ(db.GetObjectBLOB(second, 2, "SHARED", buffer, &size, nullptr, 0), 0u);
    EXPECT_EQ(db.DeInitialize(second), 0u);
    EXPECT_EQ(db.GetObjectBLOB(second, 2, "SHARED", buffer, &size, nullptr, 0), kNoSession);
    // Closing twice is reported as an unknown session, so a handle is good for a single close.
    EXPECT_EQ(db.DeInitialize(second), kNoSession);
}

// ---- statements a session keeps between calls -----------------------------------------------

// Open descriptors of this process.
std::size_t openFiles()
{
    // Counts the entries in /proc/self/fd, so it needs Linux. The directory being read holds a
    // descriptor of its own in each count, so only a comparison of two counts means anything.
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

TEST_F(DbSession, ReadsThatStopAtTheirRowLeaveNoLockForOtherWriters)
{
    const std::vector<std::uint8_t> der = derOf(500, 2);
    ASSERT_EQ(put(fullRecord("R1"), &der), 0u);
    TKvoDBSession writer = 0;
    ASSERT_EQ(db.Initialize(&writer, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET), 0u);

    // Each read of this session ends on a found row (or a short buffer); then the other session
    // writes: a read left open would hold the file until the writer gives up busy.
    std::uint8_t small[8];
    std::uint32_t size = sizeof small;
    TKvo509ObjInfoEx got{};
    const struct
    {
        const char* what;
        // The lambdas capture by reference and run inside the loop below, so each one works on the
        // current size and got.
        std::function<TKvoDBStatus()> read;
        TKvoDBStatus want;
    } reads[] = {
        {"short buffer",
         [&] {
             // The call replaces the size with the object's 500 bytes, so the capacity is set
             // again on each run.
             size = sizeof small;
             return db.GetObjectBLOB(session, 2, "R1", small, &size, nullptr, 0);
         },
         kBufferTooSmall},
        {"record", [&] { return db.GetObjectDescriptor(session, 2, "R1", &got, nullptr, 0); }, 0u},
        {"absent", [&] { return db.GetObjectDescriptor(session, 2, "NONE", &got, nullptr, 0); }, kNoData},
    };
    int n = 0;
    for (const auto& r : reads) {
        ASSERT_EQ(r.read(), r.want) << r.what;
        // Gives the writer a new key in each round, W0 to W2; the last one is read back after the
        // loop.
        TKvoDBDescriptor other = fullRecord(("W" + std::to_string(n++)).c_str());
        TKvo509ObjInfoEx m{};
        other.toModuleForm(m);
        EXPECT_EQ(db.PutObject(writer, &m, 0, 1), 0u) << "after a read of " << r.what;
        // The writer deletes the row and the reading session stores it again, so both connections
        // write after each read, and the next read finds R1 in place.
        EXPECT_EQ(db.DeleteObject(writer, 2, "R1") == 0u && put(fullRecord("R1"), &der) == 0u, true)
            << "after a read of " << r.what;
    }
    // The reading session sees what the other one wrote since.
    EXPECT_EQ(db.GetObjectDescriptor(session, 2, "W2", &got, nullptr, 0), 0u);
    EXPECT_STREQ(got.Info.SubjectKeyID, "W2");
    EXPECT_EQ(db.DeInitialize(writer), 0u);
}

TEST_F(DbSession, AFailedWriteLeavesTheNextWriteItsOwnValues)
{
    // Another connection makes the table refuse one serial number: the write fails in the
    // database itself, after every value was bound.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // The trigger is part of the database file, so it still acts on the module's connection after
    // this one closes. The cast is needed because SQLite never treats a text value as equal to a
    // blob, and the serial number is compared here as a blob.
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER refuse BEFORE INSERT ON x509objects "
                           "WHEN NEW.SerialNumber = CAST('REFUSED' AS BLOB) "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    TKvoDBDescriptor refused = fullRecord("F1");
    refused.setSerialNumber("REFUSED");
    const std::vector<std::uint8_t> der = derOf(300, 4);
    // RAISE(ABORT) undoes the insert and surfaces as a constraint failure, which the module
    // reports as a key violation.
    EXPECT_EQ(put(refused, &der), kKeyViolation);

    // The next write, without DER and with fewer fields, stores exactly its own.
    TKvoDBDescriptor plain(2);
    plain.setSubjectKeyID("F2");
    plain.setSerialNumber("01");
    plain.initRowID();
    ASSERT_EQ(put(plain), 0u);
    TKvo509ObjInfoEx got{};
    ASSERT_EQ(db.GetObjectDescriptor(session, 2, "F2", &got, nullptr, 0), 0u);
    TKvo509ObjInfoEx want{};
    plain.toModuleForm(want);
    // Any field of the failed record still bound to the statement would show up as a difference in
    // these bytes.
    EXPECT_EQ(std::memcmp(&got.Info, &want.Info, KVO_REC_CLIENT_SIZE), 0);
    std::uint8_t buffer[400];
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(db.GetObjectBLOB(session, 2, "F2", buffer, &size, nullptr, 0), kNoData)
        << "no DER carried over";
    EXPECT_EQ(db.GetObjectDescriptor(session, 2, "F1", &got, nullptr, 0), kNoData);
    EXPECT_EQ(allIds(2), std::vector<std::string>{"F2"});

    // The refused record with another serial number goes in with its DER.
    refused.setSerialNumber("02");
    // Shows the other direction too: the refusal left nothing behind that blocks the same key from
    // being stored later.
    ASSERT_EQ(put(refused, &der), 0u);
    size = sizeof buffer;
    ASSERT_EQ(db.GetObjectBLOB(session, 2, "F1", buffer, &size, nullptr, 0), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + size), der);
}

// Uses write, read and delete calls on one session and then expects the descriptor count to return
// to its start. SQLite keeps a connection's file open while statements on it remain unfinalized,
// so one forgotten statement would raise the count.
TEST_F(DbSession, ClosingASessionThatKeptStatementsClosesItsFile)
{
    // The fixture's own session is closed first, so the baseline holds no database file of this
    // test.
    ASSERT_EQ(db.DeInitialize(session), 0u);
    session = 0;
    const std::size_t before = openFiles();
    TKvoDBSession s = 0;
    ASSERT_EQ(db.Initialize(&s, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET), 0u);
    TKvoDBDescriptor r = fullRecord("C1");
    TKvo509ObjInfoEx m{};
    r.toModuleForm(m);
    ASSERT_EQ(db.PutObject(s, &m, 0, 1), 0u);
    std::uint8_t small[2];
    std::uint32_t size = sizeof small;
    TKvo509ObjInfoEx got{};
    // The record was stored without an object, so the outcome is no data even though the buffer is
    // tiny.
    EXPECT_EQ(db.GetObjectBLOB(s, 2, "C1", small, &size, nullptr, 0), kNoData);
    EXPECT_EQ(db.GetObjectDescriptor(s, 2, "C1", &got, nullptr, 0), 0u);
    EXPECT_EQ(db.DeleteObject(s, 2, "C1"), 0u);
    ASSERT_EQ(db.DeInitialize(s), 0u);
    EXPECT_EQ(openFiles(), before);
}

// Sets or clears an environment variable for one scope.
class EnvScope
{
public:
    // Copies the old value before changing the variable, because setenv may invalidate the pointer
    // that getenv returned. A null value removes the variable. The change applies to the whole
    // process until the scope ends.
    EnvScope(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name); old != nullptr) {
            old_ = old;
            had_ = true;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvScope()
    {
        // Puts back the saved value, or removes the variable if it was not set before, so later
        // tests see the environment as it was.
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Kept as a pointer, so the name must outlive the object; the callers pass string literals.
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty text.
    bool had_ = false;
};

TEST(DbLogin, AWrongLoginOpensAndCreatesNothing)
{
    const TKvoDBModuleEntries& db = moduleEntries();
    ASSERT_NE(db.Initialize, nullptr);
    testsupport::TempDir dir;
    const std::string path = dir.file("login.db");
    struct Case
    {
        const char* user;
        const char* password;
    };
    // Besides plainly wrong values, the cases cover letter case, a trailing space, an empty
    // password and null pointers, so the comparison has to be exact and must cope with null.
    const Case cases[] = {
        {"sysdba", "wrong"}, {"other", "zolbatrin"}, {"SYSDBA", "zolbatrin"}, {"sysdba", "ZOLBATRIN"},
        {"sysdba", ""},      {nullptr, "zolbatrin"}, {"sysdba", nullptr},     {"sysdba", "zolbatrin "},
    };
    for (const Case& c : cases) {
        // Starts at a non-zero value so that the check for 0 proves the module cleared it on
        // refusal.
        TKvoDBSession s = 77;
        EXPECT_EQ(db.Initialize(&s, 0, path.c_str(), c.user, c.password, KVO_DB_CHARSET), kBadLogin)
            << (c.user ? c.user : "(null)") << " / " << (c.password ? c.password : "(null)");
        EXPECT_EQ(s, 0u);
    }
    // The struct keyword is required, since stat is also the name of a function.
    struct stat st
    {
    };
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "no database file after a refused login";
    EXPECT_EQ(db.Initialize(nullptr, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET), kNullPointer);
}

// The module is already loaded when the variables are set, so it has to read them at login and not
// while loading. With them in place the built-in pair must stop working.
TEST(DbLogin, TheSettingsReplaceTheBuiltInLogin)
{
    const TKvoDBModuleEntries& db = moduleEntries();
    ASSERT_NE(db.Initialize, nullptr);
    testsupport::TempDir dir;
    const std::string path = dir.file("login.db");
    const EnvScope user("KVO_DB_USER", "clerk");
    const EnvScope password("KVO_DB_PASSWORD", "s3cret");
    TKvoDBSession s = 0;
    EXPECT_EQ(db.Initialize(&s, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET), kBadLogin);
    ASSERT_EQ(db.Initialize(&s, 0, path.c_str(), "clerk", "s3cret", KVO_DB_CHARSET), 0u);
    EXPECT_EQ(db.DeInitialize(s), 0u);
}

TEST(DbFile, CreatedForItsOwnerOnly)
{
    const TKvoDBModuleEntries& db = moduleEntries();
    ASSERT_NE(db.Initialize, nullptr);
    testsupport::TempDir dir;
    const std::string path = dir.file("mode.db");
    // With the mask at 0 the file's mode is what the module asked for; a strict mask such as 077
    // would make a 0666 request look like 0600. The old mask is restored before any assertion can
    // leave the test, as it belongs to the process.
    const mode_t old = ::umask(0);
    TKvoDBSession s = 0;
    const TKvoDBStatus opened = db.Initialize(&s, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET);
    ::umask(old);
    ASSERT_EQ(opened, 0u);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The lower nine bits are the permissions; the rest of st_mode holds the file type and special
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(db.DeInitialize(s), 0u);
}

TEST(DbFile, NotADatabaseOrNoFolderFailsToConnect)
{
    const TKvoDBModuleEntries& db = moduleEntries();
    ASSERT_NE(db.Initialize, nullptr);
    testsupport::TempDir dir;
    const std::string junk = dir.file("junk.db");
    {
        FILE* f = std::fopen(junk.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // 4096 bytes of 'x' have no SQLite header, so the file exists and can be read but is not a
        // database.
        const std::string text(4096, 'x');
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Covers a file of the wrong kind, a folder that does not exist and an empty name. SQLite
    // itself would accept the empty name as a temporary database, so the module has to refuse it.
    for (const std::string& path : {junk, dir.file("missing/folder.db"), std::string()}) {
        TKvoDBSession s = 5;
        EXPECT_EQ(db.Initialize(&s, 0, path.c_str(), kUser, kPassword, KVO_DB_CHARSET), kConnectFailed)
            << path;
        EXPECT_EQ(s, 0u);
    }
    TKvoDBSession s = 5;
    // A null path is a caller's mistake and gets its own status, apart from a path that cannot be
    // opened.
    EXPECT_EQ(db.Initialize(&s, 0, nullptr, kUser, kPassword, KVO_DB_CHARSET), kNullPointer);
}

TEST(DbFile, ANameIsAFileNameNeverASQLiteURI)
{
    const TKvoDBModuleEntries& db = moduleEntries();
    ASSERT_NE(db.Initialize, nullptr);
    testsupport::TempDir dir;
    const std::filesystem::path old = std::filesystem::current_path();
    // The name has to stay relative to begin with "file:", so the working directory moves to the
    // temporary folder and the file is created there.
    std::filesystem::current_path(dir.path());
    // Read as a URI, this would be a database in memory, gone with the session.
    const char* name = "file:objects.db?mode=memory";
    TKvoDBSession s = 0;
    TKvoDBStatus status = db.Initialize(&s, 0, name, kUser, kPassword, KVO_DB_CHARSET);
    // Failures are carried in status instead of asserted, because an assertion would leave the
    // test with the process still in the temporary folder.
    if (status == 0) {
        TKvoDBDescriptor r(2);
        r.setSubjectKeyID("KEEP");
        TKvo509ObjInfoEx m{};
        r.toModuleForm(m);
        status = db.PutObject(s, &m, 0, 1);
        // Closed even when the write failed; the reopening below then shows whether the record
        // outlived the session.
        db.DeInitialize(s);
        s = 0;
    }
    if (status == 0) {
        status = db.Initialize(&s, 0, name, kUser, kPassword, KVO_DB_CHARSET);
    }
    std::filesystem::current_path(old);
    ASSERT_EQ(status, 0u);
    TKvo509ObjInfoEx got{};
    EXPECT_EQ(db.GetObjectDescriptor(s, 2, "KEEP", &got, nullptr, 0), 0u);
    EXPECT_EQ(db.DeInitialize(s), 0u);
    // The file on disk must carry the whole text as its name, with "?mode=memory" included.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name));
}

// Lists the dynamic symbols the library defines and compares them as a set, so an extra export
// fails the test just as a missing one does.
TEST(DbExports, OnlyTheEightEntryPoints)
{
    std::string out;
    ASSERT_EQ(testsupport::runShell(std::string("nm -D --defined-only '") + KVO_DB_MODULE + "'", &out), 0);
    std::set<std::string> names;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // Handles a last line without a newline, which would otherwise be lost.
        if (end == std::string::npos) {
            end = out.size();
        }
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        const std::size_t last = line.rfind(' ');
        // A line such as "0000000000001139 T Name" is split at its last space: the character
        // before it is the type letter, and the rest is the name. Requiring last >= 2 keeps the
        // index valid and skips lines of another shape.
        if (last != std::string::npos && last >= 2 && line[last - 1] != ' ') {
            names.insert(line.substr(last + 1));
        }
    }
    const std::set<std::string> expected = {
        KVO_DB_ENTRY_INITIALIZE,      KVO_DB_ENTRY_DEINITIALIZE,
        KVO_DB_ENTRY_GET_OBJECT_BLOB, KVO_DB_ENTRY_GET_OBJECT_DESCRIPTOR,
        KVO_DB_ENTRY_SELECT_OBJECTS,  KVO_DB_ENTRY_PUT_OBJECT,
        KVO_DB_ENTRY_DELETE_OBJECT,   KVO_DB_ENTRY_LOAD_RECORDS,
    };
    EXPECT_EQ(names, expected) << out;
}

} // namespace
} // namespace kvo509db_test

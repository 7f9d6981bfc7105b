// Certificate database writes: 10,000 certificates put one by one through putObjectIntoBase (the
// record made from each certificate, then written by the SQLite module), against plain SQLite
// inserting the very rows the module wrote into a table of the same columns with one statement
// prepared once. Both sides commit each row on its own, on files in one folder (in memory
// unless KVO_BENCH_DIR names a folder on a disk). The counter put_vs_plain_sqlite is the median
// over batches of (module time / plain time), times being this thread's processor time, so that
// time the machine gives other processes counts on neither side.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sqlite3.h>

#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/kvo_db_api.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

constexpr int kCertificates = 10000;
constexpr int kBatch = 500;

// Processor time of the calling thread, in seconds.
double threadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A folder of its own, removed with its files. It is in memory (/dev/shm) unless KVO_BENCH_DIR
// names another: on a disk each commit waits for the device, which both sides pay alike and
// which would hide the cost of the write path measured here.
class ScratchDir
{
public:
    ScratchDir()
    {
        const char* base = std::getenv("KVO_BENCH_DIR");
        std::string pattern =
            std::string(base != nullptr && base[0] != '\0' ? base : "/dev/shm") + "/kvo-db-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir()
    {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The program's own texts are compiled into code page 1251: the names' UTF-8 is written as UTF-8
// literals, or the library refuses them and the certificates carry none of these names.
std::string utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

bool addText(X509_NAME* name, const char* field, const std::string& value)
{
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1;
}

// Certificates as a CA issues them to people: a Ukrainian name, organisation, unit, title,
// e-mail, subject and authority key IDs; each signed by one P-256 key (the signature does not
// matter to the database).
std::vector<std::unique_ptr<TKvo509>> makeCertificates(int count)
{
    std::vector<std::unique_ptr<TKvo509>> out;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) {
        return out;
    }
    const unsigned char aki[20] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18, 0x29, 0x3A,
                                   0x4B, 0x5C, 0x6D, 0x7E, 0x8F, 0x90, 0x01, 0x12, 0x23, 0x34};
    for (int i = 0; i < count; ++i) {
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 0x10000000L + i);
        X509_gmtime_adj(X509_getm_notBefore(x), 0);
        X509_gmtime_adj(X509_getm_notAfter(x), 365L * 86400);
        bool named = true;
        X509_NAME* subject = X509_get_subject_name(x);
        named = named && addText(subject, "CN", utf8(u8"Петренко Олександр Іванович ") + std::to_string(i));
        named = named && addText(subject, "O", utf8(u8"ТОВ \"Приклад\""));
        named = named && addText(subject, "OU", utf8(u8"Відділ розрахунків"));
        named = named && addText(subject, "title", utf8(u8"Бухгалтер"));
        named = named && addText(subject, "serialNumber", "UA-" + std::to_string(3000000000LL + i));
        named = named && addText(subject, "emailAddress", "user" + std::to_string(i) + "@example.org");
        X509_NAME* issuer = X509_get_issuer_name(x);
        named = named && addText(issuer, "CN", utf8(u8"Центр сертифікації ключів"));
        named = named && addText(issuer, "O", utf8(u8"Центр"));
        named = named && addText(issuer, "serialNumber", "UA-00000001");
        X509_set_pubkey(x, key);

        unsigned char ski[20];
        for (int b = 0; b < 20; ++b) {
            ski[b] = static_cast<unsigned char>((i >> (8 * (b % 4))) ^ (b * 37));
        }
        ASN1_OCTET_STRING* skiValue = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(skiValue, ski, sizeof ski);
        X509_add1_ext_i2d(x, NID_subject_key_identifier, skiValue, 0, X509V3_ADD_DEFAULT);
        ASN1_OCTET_STRING_free(skiValue);
        AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
        akid->keyid = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(akid->keyid, aki, sizeof aki);
        X509_add1_ext_i2d(x, NID_authority_key_identifier, akid, 0, X509V3_ADD_DEFAULT);
        AUTHORITY_KEYID_free(akid);
        X509_sign(x, key, EVP_sha256());

        unsigned char* der = nullptr;
        const int n = i2d_X509(x, &der);
        X509_free(x);
        if (!named || n <= 0) {
            OPENSSL_free(der);
            out.clear();
            break;
        }
        out.push_back(std::make_unique<TKvo509>(der, n));
        OPENSSL_free(der);
    }
    EVP_PKEY_free(key);
    return out;
}

// One row's column values as SQLite holds them.
struct Value
{
    int type = SQLITE_NULL;
    sqlite3_int64 number = 0;
    std::string bytes;
};
using Row = std::vector<Value>;

// Every row of the module's table in storage order, and the table's definition.
bool readRows(const std::string& path, std::vector<Row>& rows, std::string& create)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'table'", -1, &s, nullptr) ==
                  SQLITE_OK &&
              sqlite3_step(s) == SQLITE_ROW;
    if (ok) {
        create = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    ok = ok &&
         sqlite3_prepare_v2(db, "SELECT * FROM x509objects ORDER BY _rowid_", -1, &s, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(s) == SQLITE_ROW) {
        Row row(static_cast<size_t>(sqlite3_column_count(s)));
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            Value& v = row[static_cast<size_t>(c)];
            v.type = sqlite3_column_type(s, c);
            if (v.type == SQLITE_INTEGER) {
                v.number = sqlite3_column_int64(s, c);
            } else if (v.type != SQLITE_NULL) {
                const auto* p = static_cast<const char*>(sqlite3_column_blob(s, c));
                v.bytes.assign(p != nullptr ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ok && !rows.empty();
}

// Plain SQLite: one prepared insert, rebound for each row, each row its own transaction.
class PlainWriter
{
public:
    bool open(const std::string& path, const std::string& create, size_t columns)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
        std::string sql = "INSERT INTO x509objects VALUES (?";
        for (size_t i = 1; i < columns; ++i) {
            sql += ", ?";
        }
        sql += ")";
        return sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) == SQLITE_OK;
    }
    ~PlainWriter()
    {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    bool put(const Row& row)
    {
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            const Value& v = row[static_cast<size_t>(c)];
            if (v.type == SQLITE_INTEGER) {
                sqlite3_bind_int64(insert_, c + 1, v.number);
            } else if (v.type == SQLITE_NULL) {
                sqlite3_bind_null(insert_, c + 1);
            } else {
                sqlite3_bind_blob(insert_, c + 1, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                  SQLITE_STATIC);
            }
        }
        const bool ok = sqlite3_step(insert_) == SQLITE_DONE;
        sqlite3_reset(insert_);
        return ok;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_DbPutVsPlainSqlite(benchmark::State& state)
{
    // The module built beside this program, unless the setting names another.
    ::setenv(kKvoDBModuleSetting, KVO_DB_MODULE_FILE, 0);
    ScratchDir dir;
    std::vector<std::unique_ptr<TKvo509>> certs = makeCertificates(kCertificates);
    if (!dir.ok() || certs.size() != static_cast<size_t>(kCertificates)) {
        state.SkipWithError("no scratch folder or certificates");
        return;
    }
    // The rows the module writes, taken from a first untimed pass; the plain side inserts these.
    std::vector<Row> rows;
    std::string create;
    {
        const std::string first = dir.file("first.db");
        HKvoDB h = 0;
        if (KvoDB_Open(&h, first.c_str(), 0) != 0) {
            state.SkipWithError("the database module does not open");
            return;
        }
        for (auto& c : certs) {
            putObjectIntoBase(h, *c, nullptr, 0, nullptr);
        }
        KvoDB_Close(h);
        if (!readRows(first, rows, create) || rows.size() != certs.size()) {
            state.SkipWithError("the module's rows do not read back");
            return;
        }
    }

    double module = 0, plain = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const std::string moduleFile = dir.file("module.db"), plainFile = dir.file("plain.db");
        std::filesystem::remove(moduleFile);
        std::filesystem::remove(plainFile);
        HKvoDB h = 0;
        PlainWriter p;
        if (KvoDB_Open(&h, moduleFile.c_str(), 0) != 0 || !p.open(plainFile, create, rows.front().size())) {
            state.SkipWithError("open failed");
            break;
        }
        bool ok = true;
        // Batches taking turns, so that both sides meet the same load of the machine.
        for (int from = 0; from < kCertificates && ok; from += kBatch) {
            const int to = std::min(kCertificates, from + kBatch);
            double start = threadSeconds();
            for (int i = from; i < to; ++i) {
                ok = ok && putObjectIntoBase(h, *certs[static_cast<size_t>(i)], nullptr, 0, nullptr) == 0;
            }
            const double m = threadSeconds() - start;
            start = threadSeconds();
            for (int i = from; i < to; ++i) {
                ok = ok && p.put(rows[static_cast<size_t>(i)]);
            }
            const double q = threadSeconds() - start;
            module += m;
            plain += q;
            ratios.push_back(m / q);
        }
        KvoDB_Close(h);
        if (!ok) {
            state.SkipWithError("a write failed");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations()) * kCertificates;
    state.counters["put_per_s"] = n / module;
    state.counters["plain_sqlite_per_s"] = n / plain;
    state.counters["put_vs_plain_sqlite"] = median(ratios);
}
BENCHMARK(BM_DbPutVsPlainSqlite)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

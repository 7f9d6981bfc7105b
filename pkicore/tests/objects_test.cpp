// The system object table: numbers, names, identifiers both ways, the map to the crypto library's
// numbers, run-time objects and the signature-algorithm rows.
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <pkicore/ossl/nids/kvo_objects.h>

#include "obj_table_impl.h"

using namespace kvo::ossl;

namespace {

std::string objText(const ASN1_OBJECT* obj, int noName)
{
    char buf[256];
    Kvo_OBJ_obj2txt(buf, sizeof buf, obj, noName);
    return buf;
}

std::string dottedOf(int nid)
{
    return objText(Kvo_OBJ_nid2obj(nid), 1);
}

// Unsigned byte order, written out apart from the registry's comparison.
bool bytesLess(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        if (x != y) {
            return x < y;
        }
        if (x == 0) {
            return false;
        }
    }
}

} // namespace

TEST(Objects, RegistryStartsAndEveryRowRoundTrips)
{
    ASSERT_EQ(1, Kvo_OBJ_init());
    ASSERT_EQ(1059u, kvoObjRowCount);
    for (size_t i = 0; i < kvoObjRowCount; ++i) {
        const KvoObjRow& row = kvoObjRows[i];
        SCOPED_TRACE(row.sn);
        const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(row.nid);
        ASSERT_NE(nullptr, obj);
        ASSERT_EQ(static_cast<int>(row.derLen), OBJ_length(obj));
        if (row.derLen != 0) {
            EXPECT_EQ(0, std::memcmp(OBJ_get0_data(obj), row.der, row.derLen));
        }
        EXPECT_STREQ(row.sn, Kvo_OBJ_nid2sn(row.nid));
        EXPECT_STREQ(row.ln, Kvo_OBJ_nid2ln(row.nid));
        if (row.derLen == 0) {
            continue;
        }
        // Dotted text written by the library and read back, and the full DER decoded by the
        // library, both lead to an object with this identifier (NIDs 379 and 676 share 1.3).
        const std::string dotted = dottedOf(row.nid);
        const int viaText = Kvo_OBJ_txt2nid(dotted.c_str());
        ASSERT_NE(NID_undef, viaText) << dotted;
        EXPECT_EQ(row.derLen, kvo::ossl::rowOf(viaText)->derLen);
        EXPECT_EQ(0, std::memcmp(kvo::ossl::rowOf(viaText)->der, row.der, row.derLen));
        std::vector<unsigned char> der{0x06, static_cast<unsigned char>(row.derLen)};
        der.insert(der.end(), row.der, row.der + row.derLen);
        const unsigned char* p = der.data();
        ASN1_OBJECT* decoded = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(nullptr, decoded);
        EXPECT_EQ(viaText, Kvo_OBJ_obj2nid(decoded));
        ASN1_OBJECT_free(decoded);
        if (row.nid != 676) {
            EXPECT_EQ(row.nid, viaText);
        }
    }
}

TEST(Objects, NamesOfNumbers)
{
    struct Row
    {
        const char* name;
        int nid;
        const char* sn;
        const char* ln;
    };
    const Row rows[] = {
        {"common name has a Russian long name", 13, "CN", "Полное имя"},
        {"key usage", 83, "keyUsage", "Назначение сертификата"},
        {"client auth keeps its spelling", 130, "clientAuth", "TLS-аутентификация клиета"},
        {"standard row keeps the library's names", 6, "rsaEncryption", "rsaEncryption"},
        {"row the library no longer has", 124, "RLE", "run length compression"},
        {"first later object", 958, "AES-128-OCB", "aes-128-ocb"},
        {"later object under the system's number", 991, "INN", "INN"},
        {"last later object", 1008, "id-scrypt", "scrypt"},
        {"national arc", 1009, "ISO-UA", "ISO-UA"},
        {"DSTU 4145 little-endian key", 1017, "DSTUkeyFormat(PB)", "ДСТУ 4145-2002,ПБ"},
        {"DSTU 4145 big-endian key", 1018, "algprovbe", "ДСТУ 4145-2002,ПБ BE"},
        {"object without identifier", 1012, "dstu28147-ofb", "ДСТУ ГОСТ 28147-2009 Гаммирование"},
        {"number sign in a long name", 1044, "cardID", "№ удостоверения"},
        {"last row", 1065, "unzr", "№ записи в дем. реестре"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.sn, Kvo_OBJ_nid2sn(r.nid));
        EXPECT_STREQ(r.ln, Kvo_OBJ_nid2ln(r.nid));
        EXPECT_EQ(r.nid, Kvo_OBJ_sn2nid(r.sn));
        EXPECT_EQ(r.nid, Kvo_OBJ_ln2nid(r.ln));
    }
}

TEST(Objects, NumbersWithoutObjectFailClearly)
{
    // Run-time objects take the numbers after the table in turn and stay for the life of the
    // process, so the number after a new one has no object whatever other tests made.
    const int made = Kvo_OBJ_create("1.3.6.1.4.1.7845.95.1", "kvoTestNextFree", nullptr);
    ASSERT_GE(made, 1066);
    for (const int nid : {102, 118, 350, 511, 772, 774, 775, -1, made + 1, 100000}) {
        SCOPED_TRACE(nid);
        ERR_clear_error();
        EXPECT_EQ(nullptr, Kvo_OBJ_nid2obj(nid));
        EXPECT_EQ(OBJ_R_UNKNOWN_NID, ERR_GET_REASON(ERR_peek_last_error()));
        EXPECT_EQ(nullptr, Kvo_OBJ_nid2sn(nid));
        EXPECT_EQ(nullptr, Kvo_OBJ_nid2ln(nid));
    }
    ERR_clear_error();
}

TEST(Objects, TextsToNumbers)
{
    struct Row
    {
        const char* text;
        int nid;
    };
    const Row rows[] = {
        {"ИНН", 1033},
        {"INN", 991},
        {"1.2.804.2.1.1.1.1.3.1.1", 1017},
        {"DSTUkeyFormat(PB)", 1017},
        {"ДСТУ 4145-2002,ПБ", 1017},
        {"1.2.804.2.1.1.1.1.3.1.1.1.1", 1018},
        {"1.2.804", 1009},
        {"1.3.6.1.4.1.7845.2.1.12.333", 1046},
        {"Полное имя", 13},
        {"CN", 13},
        {"2.5.4.3", 13},
        {"1.3.6.1.4.1.11591.4.11", 1008},
        // Names are compared byte for byte.
        {"cn", 0},
        {"полное имя", 0},
        // The library's own names and identifiers that the system's table lacks.
        {"ED25519", 0},
        {"dstu4145le", 0},
        {"1.2.804.2.1.1.1.1.1.1.2", 0},
        {"1.3.6.1.4.1.7845.77.77", 0},
        // Not names and not identifiers.
        {"no-such-object", 0},
        {"", 0},
        {"1..2", 0},
        {"1.2.a", 0},
        {"99999999999999999999999.1", 0},
    };
    // Earlier calls of this thread may have left errors of their own.
    ERR_clear_error();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.nid, Kvo_OBJ_txt2nid(r.text));
        EXPECT_EQ(0UL, ERR_peek_error()) << "txt2nid leaves no error behind";
    }
    EXPECT_EQ(NID_undef, Kvo_OBJ_sn2nid("no-such-object"));
    EXPECT_EQ(NID_undef, Kvo_OBJ_ln2nid("no-such-object"));
    EXPECT_EQ(NID_undef, Kvo_OBJ_sn2nid(nullptr));
    EXPECT_EQ(NID_undef, Kvo_OBJ_txt2nid(nullptr));
    ERR_clear_error();
    EXPECT_EQ(nullptr, Kvo_OBJ_txt2obj("no-such-object", 0));
    EXPECT_NE(0UL, ERR_peek_error());
    ERR_clear_error();
    // With names switched off a name is not read.
    EXPECT_EQ(nullptr, Kvo_OBJ_txt2obj("CN", 1));
    ERR_clear_error();
}

TEST(Objects, ObjectsToTexts)
{
    struct Row
    {
        int nid;
        const char* named;
        const char* dotted;
    };
    const Row rows[] = {
        {83, "Назначение сертификата", "2.5.29.15"},
        {13, "Полное имя", "2.5.4.3"},
        {1009, "ISO-UA", "1.2.804"},
        {1017, "ДСТУ 4145-2002,ПБ", "1.2.804.2.1.1.1.1.3.1.1"},
        {1028, "ЦП ДСТУ 4145-2003, ОП 431", "1.2.804.2.1.1.1.1.3.1.1.2.9"},
        {1059, "ДСТУ ISO/IEC 15946-3 2006, ОП 431", "1.2.804.2.1.1.1.1.3.1.7845.1.1.2.9"},
        {1060, "PKCS12-контейнер запроса на сертификат", "1.3.6.1.4.1.7845.123.12.5.1"},
        {966, "GOST R 34.10-2012 with 256 bit modulus", "1.2.643.7.1.1.1.1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nid);
        const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(r.nid);
        EXPECT_EQ(r.named, objText(obj, 0));
        EXPECT_EQ(r.dotted, objText(obj, 1));
        EXPECT_EQ(r.nid, Kvo_OBJ_obj2nid(obj));
        ASN1_OBJECT* parsed = Kvo_OBJ_txt2obj(r.dotted, 1);
        EXPECT_EQ(r.nid, Kvo_OBJ_obj2nid(parsed));
        ASN1_OBJECT_free(parsed);
    }

    // Objects without an identifier give an empty text and 0, though they have names.
    for (const int nid : {1012, 958, 962, 963, 0}) {
        SCOPED_TRACE(nid);
        const ASN1_OBJECT* obj = Kvo_OBJ_nid2obj(nid);
        ASSERT_NE(nullptr, obj);
        char buf[16] = "x";
        EXPECT_EQ(0, Kvo_OBJ_obj2txt(buf, sizeof buf, obj, 0));
        EXPECT_STREQ("", buf);
        EXPECT_EQ(nid, Kvo_OBJ_obj2nid(obj));
        EXPECT_NE(nullptr, Kvo_OBJ_nid2ln(nid));
    }
    EXPECT_EQ(NID_undef, Kvo_OBJ_obj2nid(nullptr));

    // A short buffer is cut and terminated; the result is the whole length.
    char small[5];
    const std::string full = objText(Kvo_OBJ_nid2obj(83), 0);
    EXPECT_EQ(static_cast<int>(full.size()), Kvo_OBJ_obj2txt(small, sizeof small, Kvo_OBJ_nid2obj(83), 0));
    EXPECT_EQ(full.substr(0, 4), small);
    EXPECT_EQ(static_cast<int>(full.size()), Kvo_OBJ_obj2txt(nullptr, 0, Kvo_OBJ_nid2obj(83), 0));

    // An identifier nobody registered prints dotted either way.
    ASN1_OBJECT* unknown = Kvo_OBJ_txt2obj("1.3.6.1.4.1.7845.77.78", 0);
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ("1.3.6.1.4.1.7845.77.78", objText(unknown, 0));
    EXPECT_EQ(NID_undef, Kvo_OBJ_obj2nid(unknown));
    ASN1_OBJECT_free(unknown);
}

TEST(Objects, LibraryNumbersStayBehindTheMap)
{
    struct Row
    {
        int nid;
        int ossl;
    };
    // The system's numbers from 958 on name other objects than the library's same numbers.
    const Row rows[] = {
        {13, NID_commonName},   {958, NID_aes_128_ocb}, {961, NID_id_tc26},    {991, NID_INN},
        {1008, NID_id_scrypt},  {1009, NID_ISO_UA},     {1016, NID_dstu34311}, {1017, NID_dstu4145le},
        {1018, NID_dstu4145be}, {1019, NID_uacurve0},   {1028, NID_uacurve9},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nid);
        EXPECT_EQ(r.ossl, nidToOssl(r.nid));
        EXPECT_EQ(r.nid, nidFromOssl(r.ossl));
        // An object the library hands back (as from a decoded certificate) reads as the system's number.
        EXPECT_EQ(r.nid, Kvo_OBJ_obj2nid(OBJ_nid2obj(r.ossl)));
    }
    // The library's dstu28147-ofb has an identifier; the system's object of that name has none, so
    // it is a separate library object.
    EXPECT_NE(NID_dstu28147_ofb, nidToOssl(1012));
    EXPECT_EQ(0, OBJ_length(OBJ_nid2obj(nidToOssl(1012))));
    EXPECT_EQ(NID_undef, nidFromOssl(NID_ED25519));
    EXPECT_EQ(NID_undef, Kvo_OBJ_obj2nid(OBJ_nid2obj(NID_ED25519)));
    // Every mapped number is distinct, so the map is one-to-one both ways.
    for (size_t i = 1; i < kvoObjRowCount; ++i) {
        EXPECT_EQ(kvoObjRows[i].nid, nidFromOssl(nidToOssl(kvoObjRows[i].nid))) << kvoObjRows[i].sn;
    }
}

TEST(Objects, IndexesAreSortedByCodePageBytes)
{
    struct Index
    {
        const char* name;
        const KvoObjRow* const* rows;
        size_t count;
        const char* KvoObjRow::*field;
    };
    size_t snCount = 0;
    size_t lnCount = 0;
    size_t oidCount = 0;
    const KvoObjRow* const* sn = snIndex(&snCount);
    const KvoObjRow* const* ln = lnIndex(&lnCount);
    const KvoObjRow* const* oid = oidIndex(&oidCount);
    EXPECT_EQ(1059u, snCount);
    EXPECT_EQ(1059u, lnCount);
    for (const Index& index :
         {Index{"short", sn, snCount, &KvoObjRow::sn}, Index{"long", ln, lnCount, &KvoObjRow::ln}}) {
        SCOPED_TRACE(index.name);
        for (size_t i = 1; i < index.count; ++i) {
            ASSERT_FALSE(bytesLess(index.rows[i]->*index.field, index.rows[i - 1]->*index.field))
                << index.rows[i - 1]->*index.field << " / " << index.rows[i]->*index.field;
        }
    }
    // Cyrillic long names (bytes from 0x80) come after every Latin one.
    bool seenHigh = false;
    for (size_t i = 0; i < lnCount; ++i) {
        const bool high = static_cast<unsigned char>(ln[i]->ln[0]) >= 0x80;
        EXPECT_FALSE(seenHigh && !high) << ln[i]->ln;
        seenHigh = seenHigh || high;
    }
    EXPECT_TRUE(seenHigh);
    for (size_t i = 1; i < oidCount; ++i) {
        const KvoObjRow* a = oid[i - 1];
        const KvoObjRow* b = oid[i];
        ASSERT_TRUE(a->derLen < b->derLen ||
                    (a->derLen == b->derLen && std::memcmp(a->der, b->der, a->derLen) <= 0))
            << a->sn << " / " << b->sn;
    }
}

TEST(Objects, SignatureAlgorithmRows)
{
    int dig = 0;
    int pkey = 0;
    ASSERT_EQ(1, Kvo_OBJ_find_sigid_algs(1018, &dig, &pkey));
    EXPECT_EQ(1016, dig);
    EXPECT_EQ(1018, pkey);
    ASSERT_EQ(1, Kvo_OBJ_find_sigid_algs(1017, &dig, &pkey));
    EXPECT_EQ(1016, dig);
    EXPECT_EQ(1017, pkey);
    int sig = 0;
    ASSERT_EQ(1, Kvo_OBJ_find_sigid_by_algs(&sig, 1016, 1017));
    EXPECT_EQ(1017, sig);
    ASSERT_EQ(1, Kvo_OBJ_find_sigid_by_algs(&sig, 1016, 1018));
    EXPECT_EQ(1018, sig);
    // A standard row answers in the same numbers as before.
    ASSERT_EQ(1, Kvo_OBJ_find_sigid_algs(NID_sha256WithRSAEncryption, &dig, &pkey));
    EXPECT_EQ(NID_sha256, dig);
    EXPECT_EQ(NID_rsaEncryption, pkey);
    EXPECT_EQ(0, Kvo_OBJ_find_sigid_algs(1016, &dig, &pkey));
    EXPECT_EQ(0, Kvo_OBJ_find_sigid_algs(102, &dig, &pkey));
    EXPECT_EQ(0, Kvo_OBJ_find_sigid_by_algs(&sig, 1016, 1019));
    ERR_clear_error();
}

// The identifiers under 1.3.6.1.4.1.7845.99 are this test's own.
TEST(Objects, ObjectsCreatedAtRunTime)
{
    const int first = Kvo_OBJ_create("1.3.6.1.4.1.7845.99.1", "kvoTestObjectA", "Тестовый объект А");
    ASSERT_GE(first, 1066);
    EXPECT_STREQ("kvoTestObjectA", Kvo_OBJ_nid2sn(first));
    EXPECT_STREQ("Тестовый объект А", Kvo_OBJ_nid2ln(first));
    EXPECT_EQ(first, Kvo_OBJ_sn2nid("kvoTestObjectA"));
    EXPECT_EQ(first, Kvo_OBJ_ln2nid("Тестовый объект А"));
    EXPECT_EQ(first, Kvo_OBJ_txt2nid("1.3.6.1.4.1.7845.99.1"));
    EXPECT_EQ("Тестовый объект А", objText(Kvo_OBJ_nid2obj(first), 0));
    EXPECT_EQ("1.3.6.1.4.1.7845.99.1", dottedOf(first));

    // An object made at run time enters the library's table only when its object is first asked for
    // (a dictionary's thousands of objects would otherwise crowd that table); from then on the
    // library's number and the system's map to each other.
    const int later = Kvo_OBJ_create("1.3.6.1.4.1.7845.99.6", "kvoTestObjectLater", nullptr);
    ASSERT_NE(NID_undef, later);
    ASN1_OBJECT* parsed = OBJ_txt2obj("1.3.6.1.4.1.7845.99.6", 1);
    EXPECT_EQ(NID_undef, OBJ_obj2nid(parsed));
    EXPECT_EQ(later, Kvo_OBJ_obj2nid(parsed));
    EXPECT_EQ("kvoTestObjectLater", objText(Kvo_OBJ_nid2obj(later), 0));
    const int libNid = OBJ_obj2nid(parsed);
    EXPECT_NE(NID_undef, libNid);
    EXPECT_EQ(libNid, nidToOssl(later));
    EXPECT_EQ(later, nidFromOssl(libNid));
    ASN1_OBJECT_free(parsed);

    // An identifier the library already knows under its own number joins the system's numbers (X448
    // here: the other tests count on ED25519 staying outside them).
    const int known = Kvo_OBJ_create("1.3.101.111", "kvoTestX448", nullptr);
    ASSERT_EQ(later + 1, known);
    EXPECT_EQ(known, Kvo_OBJ_obj2nid(OBJ_nid2obj(NID_X448)));
    EXPECT_EQ(known, nidFromOssl(NID_X448));
    EXPECT_EQ(nullptr, Kvo_OBJ_nid2ln(known));
    EXPECT_EQ("kvoTestX448", objText(Kvo_OBJ_nid2obj(known), 0));

    struct Row
    {
        const char* name;
        const char* oid;
        const char* sn;
        const char* ln;
    };
    const Row refused[] = {
        {"short name of the table", "1.3.6.1.4.1.7845.99.2", "CN", nullptr},
        {"long name of the table", "1.3.6.1.4.1.7845.99.3", nullptr, "ИНН"},
        {"short name added before", "1.3.6.1.4.1.7845.99.4", "kvoTestObjectA", nullptr},
        {"identifier of the table", "1.2.804.2.1.1.1.1.3.1.1", "kvoTestDup", nullptr},
        {"identifier added before", "1.3.6.1.4.1.7845.99.1", "kvoTestDup2", nullptr},
        {"no identifier", nullptr, "kvoTestNoOid", "x"},
        {"not an identifier", "abc", "kvoTestBad", nullptr},
        {"empty identifier", "", "kvoTestEmpty", nullptr},
    };
    for (const Row& r : refused) {
        SCOPED_TRACE(r.name);
        ERR_clear_error();
        EXPECT_EQ(NID_undef, Kvo_OBJ_create(r.oid, r.sn, r.ln));
        EXPECT_NE(0UL, ERR_peek_error());
    }
    ERR_clear_error();
    // Refusals take no number.
    EXPECT_EQ(known + 1, Kvo_OBJ_create("1.3.6.1.4.1.7845.99.5", "kvoTestObjectB", nullptr));
    EXPECT_EQ(nullptr, Kvo_OBJ_nid2sn(known + 2));
}

TEST(Objects, CreationAndLookupsFromSeveralThreads)
{
    // Run-time objects are added under a lock while other threads read names and numbers; every
    // object must end up with its own number and be found by its names and identifier.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    std::vector<std::vector<int>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &made] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string oid = "1.3.6.1.4.1.7845.98." + std::to_string(t) + "." + std::to_string(i);
                const std::string sn = "kvoThread" + std::to_string(t) + "_" + std::to_string(i);
                made[t].push_back(Kvo_OBJ_create(oid.c_str(), sn.c_str(), nullptr));
                Kvo_OBJ_sn2nid("CN");
                Kvo_OBJ_nid2ln(made[t].back());
                // Half the objects enter the library's table while the other threads make theirs.
                if (i % 2 == 0) {
                    Kvo_OBJ_nid2obj(made[t].back());
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    std::vector<int> all;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const int nid = made[t][i];
            ASSERT_GE(nid, 1066);
            const std::string sn = "kvoThread" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(nid, Kvo_OBJ_sn2nid(sn.c_str()));
            EXPECT_EQ(sn, Kvo_OBJ_nid2sn(nid));
            EXPECT_EQ("1.3.6.1.4.1.7845.98." + std::to_string(t) + "." + std::to_string(i), dottedOf(nid));
            all.push_back(nid);
        }
    }
    // The other half enter it from several threads at once, each object once.
    std::vector<std::vector<int>> libNids(kThreads);
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &all, &libNids] {
            for (const int nid : all) {
                libNids[t].push_back(OBJ_obj2nid(Kvo_OBJ_nid2obj(nid)));
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (size_t k = 0; k < all.size(); ++k) {
        ASSERT_NE(NID_undef, libNids[0][k]);
        EXPECT_EQ(all[k], nidFromOssl(libNids[0][k]));
        for (int t = 1; t < kThreads; ++t) {
            EXPECT_EQ(libNids[0][k], libNids[t][k]);
        }
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
}

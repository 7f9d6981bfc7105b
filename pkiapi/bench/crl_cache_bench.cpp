// The CRL cache's first revocation answer from a large list: a new cache asked about one serial of
// an issuer whose base CRL holds 100k, 400k or 930k entries (20-byte serials, one entry in fifty a
// hold or release of an earlier serial; 930k entries make a list of about 55 MB). The answer reads
// the CRL and the issuer certificate from the database, checks the list's signature and builds the
// issuer's revocation map. The CA and its lists are made once per process, outside the timing; the
// database is an in-process module serving them from memory, so the figure is the cache's own.
// BM_CrlDecode decodes the same list alone, the floor the first answer stands on. peak_rss_MB is
// the process's peak resident size: run one size per process to read it for that size alone.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkiapi/TKvoLibCrlList.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_classes.h>
#include <testsupport/crl_gen.h>
#include <testsupport/db_module_parts.h>

#include "db_module_impl.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

using testsupport::dbCloseSession;
using testsupport::dbOpenAnySession;

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kCaName = "Bench CRL CA";
constexpr int kRelease = 8;

// ---- the CA and its lists ----------------------------------------------------------------------

std::string hexText(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

/// A self-issued CA allowed to sign CRLs; its database ID is its key ID text.
struct Ca
{
    EVP_PKEY* key = nullptr;
    Bytes certDer;
    Bytes keyId;
    std::string id;
};

void addExtension(X509* x, X509V3_CTX& ctx, int nid, const char* value)
{
    X509_EXTENSION* e = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    if (e != nullptr) {
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    }
}

Ca makeCa()
{
    Ca ca;
    ca.key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    if (ca.key == nullptr || x == nullptr) {
        X509_free(x);
        return ca;
    }
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -86400L);
    X509_gmtime_adj(X509_getm_notAfter(x), 3650L * 86400);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(kCaName), -1, -1, 0);
    X509_set_issuer_name(x, X509_get_subject_name(x));
    X509_set_pubkey(x, ca.key);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    addExtension(x, ctx, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(x, ctx, NID_subject_key_identifier, "hash");
    X509_sign(x, ca.key, EVP_sha256());
    if (const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x)) {
        ca.keyId.assign(ski->data, ski->data + ski->length);
        ca.id = hexText(ca.keyId.data(), ca.keyId.size());
    }
    unsigned char* der = nullptr;
    const int n = i2d_X509(x, &der);
    if (n > 0) {
        ca.certDer.assign(der, der + n);
    }
    OPENSSL_free(der);
    X509_free(x);
    return ca;
}

const Ca& ca()
{
    static const Ca made = makeCa();
    return made;
}

// Position after the tag and length of the element at pos; its content length into len.
std::size_t contentStart(const Bytes& der, std::size_t pos, std::size_t& len)
{
    std::size_t p = pos + 1;
    const std::uint8_t first = der[p++];
    if (first < 0x80) {
        len = first;
        return p;
    }
    len = 0;
    for (int k = first & 0x7F; k > 0; --k) {
        len = (len << 8) | der[p++];
    }
    return p;
}

/// The list signed by the CA: the generator's to-be-signed part, signed directly (decoding and
/// encoding a list of a million entries to sign it would take longer than the run).
Bytes signedCrl(const std::vector<testsupport::CrlGenEntry>& entries)
{
    testsupport::CrlGenParams p;
    p.issuerKeyId = ca().keyId;
    p.issuerCN = kCaName;
    p.crlNumber = 1;
    const Bytes unsignedDer = testsupport::makeCrlDer(p, entries);
    std::size_t len = 0;
    const std::size_t tbsAt = contentStart(unsignedDer, 0, len);
    const std::size_t tbsEnd = contentStart(unsignedDer, tbsAt, len) + len;
    const std::size_t algEnd = contentStart(unsignedDer, tbsEnd, len) + len;

    Bytes sig;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    std::size_t sigLen = 0;
    if (md != nullptr && EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, ca().key) == 1 &&
        EVP_DigestSign(md, nullptr, &sigLen, &unsignedDer[tbsAt], tbsEnd - tbsAt) == 1) {
        sig.resize(sigLen + 1);
        sig[0] = 0; // no unused bits
        if (EVP_DigestSign(md, &sig[1], &sigLen, &unsignedDer[tbsAt], tbsEnd - tbsAt) == 1) {
            sig.resize(sigLen + 1);
        } else {
            sig.clear();
        }
    }
    EVP_MD_CTX_free(md);
    if (sig.empty()) {
        return {};
    }
    Bytes body(unsignedDer.begin() + static_cast<std::ptrdiff_t>(tbsAt),
               unsignedDer.begin() + static_cast<std::ptrdiff_t>(algEnd));
    testsupport::crlgen_detail::put(body, 0x03, sig);
    return testsupport::crlgen_detail::tlv(0x30, body);
}

/// One size's list and the serial asked about: the last entry's, whose answer that entry decides.
struct SizedList
{
    Bytes der;
    std::string serial;
    KvoStatus expected = 0;
};

const SizedList& listOf(std::size_t n)
{
    static std::map<std::size_t, SizedList> made;
    auto it = made.find(n);
    if (it == made.end()) {
        SizedList l;
        {
            const std::vector<testsupport::CrlGenEntry> entries = testsupport::makeEntries(n, 20, n, 50);
            l.der = signedCrl(entries);
            l.serial = hexText(entries.back().serial.data(), entries.back().serial.size());
            l.expected = entries.back().reason == kRelease ? 0 : KVO_E_CERT_REVOKED;
        }
        it = made.emplace(n, std::move(l)).first;
    }
    return it->second;
}

// ---- the database ------------------------------------------------------------------------------

// What the module serves: the issuer certificate and the base CRL under the CA's ID; no delta.
const Bytes* g_certDer = nullptr;
const Bytes* g_crlDer = nullptr;

const Bytes* stored(std::int32_t cls, const char* id)
{
    if (id == nullptr || ca().id != id) {
        return nullptr;
    }
    return cls == kcnCertificate ? g_certDer : cls == kcnCrl ? g_crlDer : nullptr;
}

TKvoDBStatus dbGetObjectBLOB(TKvoDBSession, std::int32_t cls, const char* id, void* buffer,
                             std::uint32_t* size, void*, std::int32_t)
{
    const Bytes* der = stored(cls, id);
    if (der == nullptr) {
        return KVO_E_DB_NO_DATA;
    }
    return testsupport::dbCopyDer(*der, buffer, size);
}

TKvoDBStatus dbGetObjectDescriptor(TKvoDBSession, std::int32_t cls, const char* id, TKvo509ObjInfoEx* record,
                                   void*, std::int32_t)
{
    if (stored(cls, id) == nullptr) {
        return KVO_E_DB_NO_DATA;
    }
    std::memset(record, 0, sizeof *record);
    record->Info.Size = KVO_REC_MODULE_SIZE;
    record->Info.ObjectClass = cls;
    record->Info.Status = cls == kcnCrl ? 1 : 0x2002; // the CRL's number
    std::snprintf(record->Info.SubjectKeyID, sizeof record->Info.SubjectKeyID, "%s", id);
    return 0;
}

TKvoDBStatus dbSelectObjects(TKvoDBSession, const TKvo509ObjInfoEx*, std::int32_t, void*, TKvoDBSelectRowFn,
                             std::int32_t, const char*)
{
    return KVO_E_NOT_SUPPORTED;
}

TKvoDBStatus dbPutObject(TKvoDBSession, const TKvo509ObjInfoEx*, std::int32_t, std::int32_t)
{
    return KVO_E_NOT_SUPPORTED;
}

TKvoDBStatus dbDeleteObject(TKvoDBSession, std::int32_t, const char*)
{
    return KVO_E_NOT_SUPPORTED;
}

TKvoDBStatus dbLoadRecords(TKvoDBSession, const TKvoDBFilterInfoEx*, std::int32_t, void*, TKvoDBLoadRowFn,
                           std::uint32_t*, const char*, std::int32_t)
{
    return KVO_E_NOT_SUPPORTED;
}

const TKvoDBModuleEntries kEntries{dbOpenAnySession, dbCloseSession, dbGetObjectBLOB, dbGetObjectDescriptor,
                                   dbSelectObjects,  dbPutObject,    dbDeleteObject,  dbLoadRecords};

double peakRssMB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_CrlCacheFirstAnswer(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const SizedList& list = listOf(n);
    if (ca().id.empty() || list.der.empty()) {
        state.SkipWithError("the CA or its list could not be made");
        return;
    }
    g_certDer = &ca().certDer;
    g_crlDer = &list.der;
    kvoDBSetModuleEntries(&kEntries);
    HKvoDB db = 0;
    if (KvoDB_Open(&db, "memory", 0) != 0) {
        kvoDBSetModuleEntries(nullptr);
        state.SkipWithError("the database session does not open");
        return;
    }
    TKvo509ObjInfo record;
    std::memset(&record, 0, sizeof record);
    record.Size = KVO_REC_CLIENT_SIZE;
    record.ObjectClass = kcnCertificate;
    std::snprintf(record.IssuerKeyID, sizeof record.IssuerKeyID, "%s", ca().id.c_str());
    std::snprintf(record.SerialNumber, sizeof record.SerialNumber, "%s", list.serial.c_str());

    for (auto _ : state) {
        auto cache = std::make_unique<TKvoLibCrlList>();
        TKvoCrlStatusRec answer{};
        const KvoStatus st = cache->checkRecord(db, &record, &answer);
        state.PauseTiming();
        // Releasing the cache is no part of the answer.
        cache.reset();
        if (st != list.expected) {
            state.SkipWithError("the answer differs from the list's");
        }
        state.ResumeTiming();
    }
    KvoDB_Close(db);
    kvoDBSetModuleEntries(nullptr);
    state.counters["entries"] = static_cast<double>(n);
    state.counters["der_MB"] = static_cast<double>(list.der.size()) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMB();
}

void BM_CrlDecode(benchmark::State& state)
{
    const SizedList& list = listOf(static_cast<std::size_t>(state.range(0)));
    Bytes der = list.der;
    for (auto _ : state) {
        auto crl = std::make_unique<TKvoCrl>();
        benchmark::DoNotOptimize(crl->d2i(der.data(), static_cast<int>(der.size())));
        state.PauseTiming();
        crl.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peakRssMB();
}

} // namespace

BENCHMARK(BM_CrlCacheFirstAnswer)
    ->Arg(100000)
    ->Arg(400000)
    ->Arg(930000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CrlDecode)->Arg(100000)->Arg(400000)->Arg(930000)->Unit(benchmark::kMillisecond)->UseRealTime();

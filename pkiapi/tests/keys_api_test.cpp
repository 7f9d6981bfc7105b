// The client functions on a context's keys and stored items, over a loaded owner container: key
// records that sign, key agreement between two contexts, stored items by identifier and by key-ID
// text, the journal and debug forwarders, searches, and every function's refusal of bad handles.
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <algbridge/algbridge.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/kvo_keys_api.h>
#include <pkicore/keys/TCSBaseKeysList.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>
#include <testsupport/softhsm.h>

#include "api_fixture.h"
#include "csp_handle_impl.h"
#include "db_ops_impl.h"

namespace {

using apifx::ApiFixture;
using apifx::ownObjectDer;

std::vector<uint8_t> bytesOf(const __Kvo_CDSTUBigNum& n)
{
    return std::vector<uint8_t>(n.value, n.value + n.length);
}

__Kvo_CDSTUBigNum numOf(const std::vector<uint8_t>& bytes)
{
    __Kvo_CDSTUBigNum n{};
    n.length = static_cast<uint8_t>(bytes.size());
    std::memcpy(n.value, bytes.data(), bytes.size());
    return n;
}

// The compressed point of the certificate's public key, as its bit string carries it.
std::vector<uint8_t> certPoint(const std::vector<unsigned char>& der)
{
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    EXPECT_NE(nullptr, x);
    std::vector<uint8_t> out;
    const unsigned char* bits = nullptr;
    int len = 0;
    if (x != nullptr && X509_PUBKEY_get0_param(nullptr, &bits, &len, nullptr, X509_get_X509_PUBKEY(x)) == 1) {
        const unsigned char* q = bits;
        ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(nullptr, &q, len);
        if (os != nullptr) {
            out.assign(ASN1_STRING_get0_data(os), ASN1_STRING_get0_data(os) + ASN1_STRING_length(os));
            ASN1_OCTET_STRING_free(os);
        }
    }
    X509_free(x);
    return out;
}

class KeysApi : public ApiFixture
{
protected:
    // The context's certificates in the order the enumeration hands them, with their ID texts.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> ctxCerts(HKvoCnt h)
    {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> seen;
        const int32_t stop = Kvo_EnumCtxCertificates(
            h,
            [](void* user, const void* der, int32_t size, const char* idText) -> int32_t {
                auto* s = static_cast<std::vector<std::pair<std::string, std::vector<uint8_t>>>*>(user);
                const auto* b = static_cast<const uint8_t*>(der);
                s->emplace_back(idText, std::vector<uint8_t>(b, b + size));
                return 0;
            },
            &seen);
        EXPECT_EQ(-1, stop);
        return seen;
    }
};

// The active signing key's record signs through the provider, and the signature checks with the
// public key the owner's certificate carries.
TEST_F(KeysApi, SignKeyRecordSignsForTheCertificatesKey)
{
    __Kvo_CDSTUDomainKey rec{};
    ASSERT_EQ(0u, Kvo_GetDefSignPrivateKey(handle_, &rec, 0));
    ASSERT_GT(rec.privateKey.length, 0);

    CSPHandle h = 0;
    ASSERT_EQ(0, Kvo_DSTUCreateCtx(&h, rec.params.haseSBlock() ? rec.params.sblock : nullptr));
    ASSERT_EQ(0, Kvo_DSTUSetParams(h, &rec.params.params, 1));
    ASSERT_EQ(0, Kvo_DSTUSetPublicKey(h, &rec.publicKey, 1));
    ASSERT_EQ(0, Kvo_DSTUSetPrivateKey(h, &rec.privateKey, 1));
    __Kvo_CDSTUBigNum hash{};
    hash.length = 32;
    for (uint8_t i = 0; i < 32; ++i) {
        hash.value[i] = static_cast<uint8_t>(0xA5 ^ (i * 13));
    }
    __Kvo_CDSTUBigNum sig{};
    ASSERT_EQ(0, Kvo_DSTUSignHash(h, &hash, &sig));
    Kvo_DSTUDestroyCtx(h);

    // The point taken from the certificate, not from the record.
    const std::vector<uint8_t> point = certPoint(certDer_);
    ASSERT_FALSE(point.empty());
    __Kvo_CDSTUPoint certKey{};
    certKey.x = numOf(point);
    CSPHandle v = 0;
    ASSERT_EQ(0, Kvo_DSTUCreateCtx(&v, nullptr));
    ASSERT_EQ(0, Kvo_DSTUSetParams(v, &rec.params.params, 1));
    ASSERT_EQ(0, Kvo_DSTUSetPublicKey(v, &certKey, 1));
    EXPECT_EQ(0, Kvo_DSTUVerifyHashSign(v, &hash, &sig));
    hash.value[31] ^= 1; // the low end: the top bits beyond the field degree are not used
    EXPECT_NE(0, Kvo_DSTUVerifyHashSign(v, &hash, &sig));
    Kvo_DSTUDestroyCtx(v);

    // The new key is another key; a null record is refused.
    __Kvo_CDSTUDomainKey next{};
    ASSERT_EQ(0u, Kvo_GetDefSignPrivateKey(handle_, &next, 1));
    EXPECT_NE(bytesOf(rec.id), bytesOf(next.id));
    EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_GetDefSignPrivateKey(handle_, nullptr, 0));
}

// Two owners agree the same key, each from the other's certificate.
TEST_F(KeysApi, TwoContextsAgreeEqualKeysThroughCertificates)
{
    const std::string otherPath = dir_.file("other.nctx");
    std::unique_ptr<TKvo509> otherCert;
    ASSERT_NO_FATAL_FAILURE(saveOwner(otherPath, apifx::OwnerKind{"Other"}, &otherCert));
    const std::vector<unsigned char> otherDer = apifx::derOf(*otherCert);
    const HKvoCnt other = loaded(otherPath);

    uint8_t mine[32] = {};
    uint8_t theirs[32] = {};
    ASSERT_EQ(0u, Kvo_GetDHEncodeKeyCrt(handle_, otherDer.data(), static_cast<uint32_t>(otherDer.size()),
                                        mine, nullptr, nullptr));
    ASSERT_EQ(0u, Kvo_GetDHEncodeKeyCrt(other, certDer_.data(), static_cast<uint32_t>(certDer_.size()),
                                        theirs, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(mine, theirs, sizeof mine));
    EXPECT_NE(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(mine, mine + 32));

    // The same through the peer's public key given directly.
    __Kvo_CDSTUBigNum peer{};
    unsigned len = sizeof peer.value;
    ASSERT_TRUE(otherCert->getDHPubKey(peer.value, len));
    peer.length = static_cast<uint8_t>(len);
    uint8_t direct[32] = {};
    ASSERT_EQ(0u, Kvo_GetDHEncodeKey(handle_, &peer, direct, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(mine, direct, sizeof mine));
    EXPECT_EQ(0u, Kvo_DestroyCtx(other));
}

// Default parameters: the key-agreement ones fall back to the signature ones; neither present is
// refused.
TEST_F(KeysApi, DefaultParametersAndKeyCounts)
{
    auto signOnly = apifx::newCsp(false);
    const HKvoCnt h = signOnly->initHandle();
    __Kvo_CDSTUDomainParamsEx sign{};
    __Kvo_CDSTUDomainParamsEx encode{};
    ASSERT_EQ(0u, Kvo_GetDefSignParams(h, &sign));
    ASSERT_EQ(0u, Kvo_GetDefEncodeParams(h, &encode));
    EXPECT_EQ(0, std::memcmp(&sign, &encode, sizeof sign));
    EXPECT_TRUE(sign.haseParams());

    TKvo509Csp bare;
    const HKvoCnt none = bare.initHandle();
    EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_GetDefSignParams(none, &sign));
    EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_GetDefEncodeParams(none, &encode));

    // The owner has active keys and, after its request of next keys, new keys too.
    TCBaseUserKeysContext* ctx = kvo::pkiapi::cspFromHandle(handle_)->container();
    for (const int32_t isNew : {0, 1}) {
        int32_t n = -1;
        ASSERT_EQ(0u, Kvo_GetPrivateKeysCount(handle_, &n, isNew));
        EXPECT_EQ(ctx->list(isNew != 0 ? KVO_LIST_NEW_KEYS : KVO_LIST_KEYS)->getCount(), n);
        EXPECT_GT(n, 0);
        int32_t walked = 0;
        EXPECT_EQ(0u, Kvo_EnumStoragePrivateKeys(
                          handle_,
                          [](void* user, __Kvo_CDSTUDomainKey* r) -> int32_t {
                              ++*static_cast<int32_t*>(user);
                              return r->privateKey.length == 0; // a record without key stops
                          },
                          &walked, isNew));
        EXPECT_EQ(n, walked);
    }
    EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_GetPrivateKeysCount(handle_, nullptr, 0));
}

// Certificates by key-ID text: the enumeration hands the text the getter and the deletion take;
// texts of fewer than 8 bytes are refused before any lookup.
TEST_F(KeysApi, CertificatesByKeyIdText)
{
    const auto certs = ctxCerts(handle_);
    int32_t count = 0;
    ASSERT_EQ(0u, Kvo_GetStorageCertsCount(handle_, &count));
    ASSERT_EQ(static_cast<size_t>(count), certs.size());
    ASSERT_GE(certs.size(), 2u); // root and own certificate
    for (const auto& [text, der] : certs) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.size() % 2, 0u);
        EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789ABCDEF"));
        uint32_t size = 0;
        ASSERT_EQ(0u, Kvo_GetCtxCertificate(handle_, nullptr, &size, text.c_str()));
        ASSERT_EQ(der.size(), size);
        std::vector<uint8_t> got(size);
        ASSERT_EQ(0u, Kvo_GetCtxCertificate(handle_, got.data(), &size, text.c_str()));
        EXPECT_EQ(der, got);
    }
    EXPECT_EQ(certDer_, [&] {
        uint32_t size = 4096;
        std::vector<uint8_t> own(size);
        EXPECT_EQ(0u, Kvo_GetStorageCertificate(handle_, own.data(), &size, nullptr));
        own.resize(size);
        return own;
    }());

    const std::string own = certs.back().first;
    struct Row
    {
        const char* name;
        std::string text;
        KvoStatus want;
    };
    const Row rows[] = {
        {"7 bytes", own.substr(0, 14), KVO_E_PARSE},
        {"empty", "", KVO_E_PARSE},
        {"8 bytes of no certificate", "0011223344556677", KVO_E_NO_CERTIFICATE},
        {"255 bytes of no certificate", std::string(510, 'A'), KVO_E_NO_CERTIFICATE},
        {"256 bytes: more than an identifier holds", std::string(512, 'A'), KVO_E_PARSE},
        {"lower case",
         [&] {
             std::string s = own;
             for (char& c : s) {
                 c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             }
             return s;
         }(),
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t size = 0;
        EXPECT_EQ(r.want, Kvo_GetCtxCertificate(handle_, nullptr, &size, r.text.c_str()));
    }
    EXPECT_EQ(KVO_E_PARSE, Kvo_GetCtxCertificate(handle_, nullptr, nullptr, nullptr));
    EXPECT_EQ(KVO_E_PARSE, Kvo_DeleteCtxCertificate(handle_, own.substr(0, 14).c_str()));
    uint32_t size = 0;
    EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_GetCtxCertificate(handle_, nullptr, nullptr, own.c_str()));

    // Deleted by its text, stored again through the other name.
    ASSERT_EQ(0u, Kvo_DeleteCtxCertificate(handle_, own.c_str()));
    EXPECT_EQ(KVO_E_NO_CERTIFICATE, Kvo_GetCtxCertificate(handle_, nullptr, &size, own.c_str()));
    ASSERT_EQ(0u, Kvo_PutCtxCertificate(handle_, certDer_.data(), static_cast<uint32_t>(certDer_.size())));
    EXPECT_EQ(0u, Kvo_GetCtxCertificate(handle_, nullptr, &size, own.c_str()));
    EXPECT_EQ(certDer_.size(), size);

    // A non-zero answer stops the walk at that index.
    EXPECT_EQ(0,
              Kvo_EnumCtxCertificates(
                  handle_, [](void*, const void*, int32_t, const char*) -> int32_t { return 1; }, nullptr));
}

// The all-zero filter matches each certificate once; a filter on the common name only the
// certificates of that name; a certificate's record by its identifier.
TEST_F(KeysApi, SearchesAndRecordsOfStoredCertificates)
{
    std::vector<std::vector<uint8_t>> ids;
    auto collect = [](void* user, const __Kvo_CDSTUBigNum* id) {
        static_cast<std::vector<std::vector<uint8_t>>*>(user)->push_back(bytesOf(*id));
    };
    TKvo509ObjInfo filter{};
    int32_t count = -1;
    ASSERT_EQ(0u, Kvo_SearchCertificatesInCtx(handle_, &filter, collect, &ids, &count));
    int32_t stored = 0;
    ASSERT_EQ(0u, Kvo_GetStorageCertsCount(handle_, &stored));
    EXPECT_EQ(stored, count);
    ASSERT_EQ(static_cast<size_t>(stored), ids.size());

    ids.clear();
    KvoRec_Clear(&filter);
    KvoRec_setSubjectCommonName(&filter, "test*");
    ASSERT_EQ(0u, Kvo_SearchCertificatesInCtx(handle_, &filter, collect, &ids, &count));
    ASSERT_EQ(1, count);
    const __Kvo_CDSTUBigNum rootId = numOf(ids.at(0));

    TKvo509ObjInfo record{};
    ASSERT_EQ(0u, Kvo_CtxGetCertificateDescriptor(handle_, &record, &rootId));
    EXPECT_EQ(2409u, static_cast<uint32_t>(record.Size));
    EXPECT_STREQ("Test CA", record.SubjectCommonName);
    __Kvo_CDSTUBigNum unknown = rootId;
    unknown.value[0] ^= 0xFF;
    EXPECT_EQ(KVO_E_NO_CERTIFICATE, Kvo_CtxGetCertificateDescriptor(handle_, &record, &unknown));
}

// Requests and S-blocks: an S-block added twice is kept once; counts follow additions and
// deletions.
TEST_F(KeysApi, StoredRequestsAndSblocks)
{
    int32_t before = 0;
    ASSERT_EQ(0u, Kvo_GetStorageSblocksCount(handle_, &before));
    uint8_t sblock[128];
    for (int i = 0; i < 128; ++i) {
        sblock[i] = static_cast<uint8_t>((i * 7 + i / 16) & 0x0F);
    }
    __Kvo_CDSTUBigNum id{};
    ASSERT_EQ(0u, Kvo_AddStorageSblock(handle_, sblock, &id));
    ASSERT_GT(id.length, 0);
    __Kvo_CDSTUBigNum again{};
    ASSERT_EQ(0u, Kvo_AddStorageSblock(handle_, sblock, &again));
    EXPECT_EQ(bytesOf(id), bytesOf(again));
    int32_t after = 0;
    ASSERT_EQ(0u, Kvo_GetStorageSblocksCount(handle_, &after));
    EXPECT_EQ(before + 1, after);
    uint8_t back[128] = {};
    ASSERT_EQ(0u, Kvo_GetStorageSblock(handle_, back, &id));
    EXPECT_EQ(0, std::memcmp(sblock, back, sizeof back));
    ASSERT_EQ(0u, Kvo_DeleteStorageSblock(handle_, &id));
    EXPECT_EQ(KVO_E_KEY_MISSING, Kvo_GetStorageSblock(handle_, back, &id));

    int32_t requests = 0;
    ASSERT_EQ(0u, Kvo_GetStorageRequestsCount(handle_, &requests));
    ASSERT_GT(requests, 0); // the request of next keys
    uint32_t size = 0;
    ASSERT_EQ(0u, Kvo_GetStorageRequest(handle_, nullptr, &size, nullptr));
    EXPECT_GT(size, 0u);
    int32_t walked = 0;
    EXPECT_EQ(-1, Kvo_EnumStorageRequests(
                      handle_,
                      [](void* user, const void*, int32_t, const __Kvo_CDSTUBigNum*) -> int32_t {
                          ++*static_cast<int32_t*>(user);
                          return 0;
                      },
                      &walked));
    EXPECT_EQ(requests, walked);
}

// An S-block entry above 15 cannot be packed: once its high half was dropped (or ran into its
// neighbour's) and another S-block was stored under a success. Refused, nothing stored, neither as
// a listed S-block nor as the default, whichever entry (even or odd) holds the bad value.
TEST_F(KeysApi, SblockEntriesAboveFifteenAreRefused)
{
    uint8_t good[128];
    for (int i = 0; i < 128; ++i) {
        good[i] = static_cast<uint8_t>((i * 5 + i / 16) & 0x0F);
    }
    ASSERT_EQ(0u, Kvo_AddStorageSblock(handle_, good, nullptr));
    int32_t before = 0;
    ASSERT_EQ(0u, Kvo_GetStorageSblocksCount(handle_, &before));
    struct Row
    {
        const char* name;
        int index;
        uint8_t value;
    };
    const Row rows[] = {
        {"16 in an even entry", 0, 0x10},
        {"17 in an odd entry", 1, 0x11},
        {"0xF0 in the last entry", 127, 0xF0},
        {"0xFF in the middle", 64, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint8_t bad[128];
        std::memcpy(bad, good, sizeof bad);
        bad[row.index] = row.value;
        __Kvo_CDSTUBigNum id{};
        EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_AddStorageSblock(handle_, bad, &id));
        EXPECT_EQ(0, id.length);
        EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_AddStorageSblock(handle_, bad, nullptr));
        int32_t after = 0;
        ASSERT_EQ(0u, Kvo_GetStorageSblocksCount(handle_, &after));
        EXPECT_EQ(before, after);
        uint8_t def[128] = {};
        ASSERT_EQ(0u, Kvo_GetStorageSblock(handle_, def, nullptr));
        EXPECT_EQ(0, std::memcmp(good, def, sizeof def));
    }
}

// Kvo_GetPutStorageRequest stores PKCS#10 requests only: other bytes are refused with a status
// and leave the container and its file as they were (they were once stored as a request with an
// empty identifier, which no deletion could reach).
TEST_F(KeysApi, OnlyRequestsAreStoredAsRequests)
{
    auto csp = apifx::newCsp(true);
    TKvo509Req req;
    ASSERT_EQ(0, req.generate(csp.get(), apifx::nameOf("Requester"), nullptr, false));
    const std::vector<uint8_t> request = apifx::derOf(req);
    std::vector<uint8_t> junk(64);
    for (size_t i = 0; i < junk.size(); ++i) {
        junk[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    const std::vector<uint8_t> emptySequence = {0x30, 0x00};
    const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
    std::vector<uint8_t> trailing = request;
    trailing.push_back(0x00);

    struct Row
    {
        const char* name;
        const std::vector<uint8_t>& bytes;
        bool stored;
    };
    const Row rows[] = {
        {"64 junk bytes", junk, false},
        {"an empty SEQUENCE", emptySequence, false},
        {"text", hello, false},
        {"a request with a byte after it", trailing, false},
        {"a PKCS#10 request", request, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t count = 0;
        ASSERT_EQ(0u, Kvo_GetStorageRequestsCount(handle_, &count));
        const std::vector<uint8_t> before = testsupport::readBytes(path_);
        const KvoStatus st =
            Kvo_GetPutStorageRequest(handle_, row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
        int32_t after = 0;
        ASSERT_EQ(0u, Kvo_GetStorageRequestsCount(handle_, &after));
        if (row.stored) {
            EXPECT_EQ(0u, st);
            EXPECT_EQ(count + 1, after);
            EXPECT_NE(before, testsupport::readBytes(path_));
        } else {
            EXPECT_EQ(KVO_E_DECODE_ASN1, st);
            EXPECT_EQ(count, after);
            EXPECT_EQ(before, testsupport::readBytes(path_));
        }
    }
}

// Key change through the client functions: the request of a change is dropped when no buffer is
// given, and the keys change all the same; the check names the kinds due within the look-ahead.
TEST_F(KeysApi, ChangeCtxKeysWithoutBufferStillChangesKeys)
{
    const std::string path = dir_.file("plain.nctx");
    apifx::OwnerKind kind;
    kind.withNextRequest = false;
    ASSERT_NO_FATAL_FAILURE(saveOwner(path, kind));
    const HKvoCnt h = loaded(path);

    for (const auto& [days, due] : {std::pair{30, false}, std::pair{400, true}}) {
        SCOPED_TRACE(days);
        uint32_t flags = 0xFFFFFFFFu;
        const KvoStatus st = Kvo_NeedChangeCtxKeysEx(h, days, &flags);
        EXPECT_EQ(st, Kvo_NeedChangeCtxKeys(h, days));
        EXPECT_EQ(st, Kvo_NeedChangeDefaultKeys(h, days));
        EXPECT_EQ(due, flags != 0) << std::hex << flags;
        EXPECT_EQ(0u, flags & ~0x30000u);
    }

    __Kvo_CDSTUDomainKey next{};
    ASSERT_EQ(KVO_E_KEY_MISSING, Kvo_GetDefSignPrivateKey(h, &next, 1));
    int32_t requests = 0;
    ASSERT_EQ(0u, Kvo_GetStorageRequestsCount(h, &requests));
    ASSERT_EQ(0u, Kvo_ChangeCtxKeys(h, nullptr, nullptr));
    ASSERT_EQ(0u, Kvo_GetDefSignPrivateKey(h, &next, 1));
    EXPECT_GT(next.privateKey.length, 0);
    int32_t after = 0;
    ASSERT_EQ(0u, Kvo_GetStorageRequestsCount(h, &after));
    EXPECT_EQ(requests + 1, after);
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
}

// The journal forwarder calls the client, then the output installed before; removing it puts that
// output back. Installing twice does not make the forwarder its own previous output.
struct Lines
{
    std::vector<std::string> client;
    std::vector<std::string> before;
};
Lines* g_lines = nullptr;

int32_t previousOutput(int32_t, const char* text)
{
    g_lines->before.emplace_back(text);
    return 0;
}

TEST(KeysApiCallbacks, JournalForwarderChainsAndRestores)
{
    Lines lines;
    g_lines = &lines;
    const THLogOutFunc original = csSetHLogOutFunc(previousOutput);
    auto onLog = [](void* user, int32_t, const char* text) {
        static_cast<Lines*>(user)->client.emplace_back(text);
    };
    ASSERT_EQ(0u, Kvo_SetOnLog(onLog, &lines));
    ASSERT_EQ(0u, Kvo_SetOnLog(onLog, &lines)); // twice in a row
    void* user = nullptr;
    EXPECT_EQ(static_cast<TKvoOnLogCbk>(onLog), KVO_GetOnLog(&user));
    EXPECT_EQ(&lines, user);
    csHLogFmtText(static_cast<int>(0xC0800005u), "line %d", 1);
    EXPECT_EQ(std::vector<std::string>{"line 1"}, lines.client);
    EXPECT_EQ(std::vector<std::string>{"line 1"}, lines.before); // once: no loop through itself

    ASSERT_EQ(0u, Kvo_SetOnLog(nullptr, nullptr));
    EXPECT_EQ(static_cast<THLogOutFunc>(previousOutput), csGetHLogOutFunc());
    EXPECT_EQ(nullptr, KVO_GetOnLog(&user));
    EXPECT_EQ(nullptr, user);
    csHLogFmtText(static_cast<int>(0xC0800005u), "line %d", 2);
    EXPECT_EQ(1u, lines.client.size());
    EXPECT_EQ(2u, lines.before.size());
    csSetHLogOutFunc(original);
    g_lines = nullptr;
}

TEST(KeysApiCallbacks, DebugForwarderClearsOnlyItsOwnSlot)
{
    int logUser = 1;
    int debugUser = 2;
    auto onLog = [](void*, int32_t, const char*) {};
    std::vector<std::string> seen;
    auto onDebug = [](void* user, const char* text) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    };
    const TDisplayFunc original = csGetDisplayFunc();
    ASSERT_EQ(0u, Kvo_SetOnLog(onLog, &logUser));
    ASSERT_EQ(0u, Kvo_SetOnDebug(onDebug, &seen));
    csGetDisplayFunc()("debug text");
    EXPECT_EQ(std::vector<std::string>{"debug text"}, seen);

    ASSERT_EQ(0u, Kvo_SetOnDebug(nullptr, nullptr));
    void* user = &debugUser;
    EXPECT_EQ(nullptr, KVO_GetOnDebug(&user));
    EXPECT_EQ(nullptr, user);
    EXPECT_EQ(original, csGetDisplayFunc());
    EXPECT_NE(nullptr, KVO_GetOnLog(&user));
    EXPECT_EQ(&logUser, user);
    ASSERT_EQ(0u, Kvo_SetOnLog(nullptr, nullptr));
}

TEST(KeysApiCallbacks, TextsAndStubs)
{
    EXPECT_STREQ(KvoGetErrorText(static_cast<int32_t>(KVO_E_BAD_HANDLE)),
                 Kvo_GetTextByCode(static_cast<int32_t>(KVO_E_BAD_HANDLE)));
    EXPECT_STREQ(getRevokedReason(1), Kvo_GetRevokeText(1));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, Kvo_VerifyOSSL_TSR(0, nullptr, 0, nullptr));
    EXPECT_EQ(KVO_E_NOT_SUPPORTED, Kvo_CreateNSKZTimeStampReq(0, nullptr, 0, nullptr, nullptr));
}

X509* x509Of(const std::vector<unsigned char>& der)
{
    const unsigned char* p = der.data();
    return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

// OpenSSL objects checked with the context: the owner's certificate against the root and not the
// other way round; a CRL of the CA in memory and from its file, against the root and against
// another certificate; an unreadable CRL file.
TEST_F(KeysApi, OpenSslObjectChecks)
{
    X509* cert = x509Of(certDer_);
    X509* root = x509Of(rootDer_);
    ASSERT_NE(nullptr, cert);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(0u, Kvo_VerifyOSSL_X509(handle_, cert, root));
    EXPECT_NE(0u, Kvo_VerifyOSSL_X509(handle_, root, cert));
    EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_VerifyOSSL_X509(handle_, cert, nullptr));

    TKvoCrl crl;
    ASSERT_EQ(0, crl.issue(ca_.get(), now_ + 7 * apifx::kDay, 0));
    const std::string crlPath = dir_.file("ca.crl");
    ASSERT_TRUE(crl.write(TCString(crlPath.c_str()), false));
    X509_CRL* held = crl.get(false);
    EXPECT_EQ(0u, Kvo_VerifyMemCRL(handle_, held, root));
    EXPECT_NE(0u, Kvo_VerifyMemCRL(handle_, held, cert));
    EXPECT_EQ(held, crl.get(false)); // the caller's CRL stays the caller's
    EXPECT_EQ(0u, Kvo_VerifyFileCRL(handle_, crlPath.c_str(), root));
    EXPECT_NE(0u, Kvo_VerifyFileCRL(handle_, crlPath.c_str(), cert));
    EXPECT_EQ(KVO_E_READ, Kvo_VerifyFileCRL(handle_, dir_.file("missing.crl").c_str(), root));
    EXPECT_EQ(KVO_E_READ, Kvo_VerifyFileCRL(handle_, nullptr, root));
    X509_free(cert);
    X509_free(root);
}

// The system's own signed envelope: the owner's signed request of next keys checks with the
// owner's certificate and with no other; the caller's envelope is only read.
TEST_F(KeysApi, OwnEnvelopeChecksWithItsSignersCertificate)
{
    std::vector<unsigned char> der = ownObjectDer(handle_, 2);
    ASSERT_FALSE(der.empty());
    TKvoSignedReq req;
    ASSERT_NE(nullptr, req.d2i(der.data(), static_cast<int>(der.size())));
    NSKZ_PKCS7* envelope = req.get(false);
    ASSERT_NE(nullptr, envelope);

    std::unique_ptr<TKvo509> otherCert;
    apifx::OwnerKind other;
    other.cn = "Other";
    other.withNextRequest = false;
    ASSERT_NO_FATAL_FAILURE(saveOwner(dir_.file("other.nctx"), other, &otherCert));
    const std::vector<unsigned char> otherDer = apifx::derOf(*otherCert);

    X509* cert = x509Of(certDer_);
    X509* root = x509Of(rootDer_);
    X509* stranger = x509Of(otherDer);
    ASSERT_NE(nullptr, cert);
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, stranger);
    EXPECT_EQ(0u, Kvo_VerifyOSSL_P7(handle_, envelope, cert));
    EXPECT_NE(0u, Kvo_VerifyOSSL_P7(handle_, envelope, root));
    EXPECT_NE(0u, Kvo_VerifyOSSL_P7(handle_, envelope, stranger));
    EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_VerifyOSSL_P7(handle_, envelope, nullptr));
    EXPECT_EQ(KVO_E_MISSING_PARAM, Kvo_VerifyOSSL_P7(handle_, nullptr, cert));
    // Still the caller's, unchanged: it checks again and encodes to the same bytes.
    EXPECT_EQ(envelope, req.get(false));
    EXPECT_EQ(0u, Kvo_VerifyOSSL_P7(handle_, envelope, cert));
    unsigned n = 0;
    void* again = req.i2d(n, nullptr);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(der, std::vector<unsigned char>(static_cast<unsigned char*>(again),
                                              static_cast<unsigned char*>(again) + n));
    OPENSSL_free(again);
    X509_free(cert);
    X509_free(root);
    X509_free(stranger);
}

// The container's password: changed in place (the file then opens only with the new one), and a
// new password written to the file; an empty container has nothing to save.
TEST_F(KeysApi, PasswordsOfTheContainerFile)
{
    auto opens = [&](const char* password) {
        HKvoCnt h = 0;
        EXPECT_EQ(0u, Kvo_CreateCtx(&h));
        const KvoStatus st = Kvo_LoadCtx(h, path_.c_str(), password);
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
        return !bxl::isFailure(st);
    };
    // Changed in the container only: it was not marked changed, so the file keeps its password.
    ASSERT_EQ(0u, Kvo_ChangeCntPassword(handle_, apifx::kPassword, "Changed-pass-4"));
    EXPECT_TRUE(opens(apifx::kPassword));

    ASSERT_EQ(0u, Kvo_SetNewPassword(handle_, "Second-pass-2"));
    EXPECT_TRUE(opens("Second-pass-2"));
    EXPECT_FALSE(opens(apifx::kPassword));

    ASSERT_EQ(0u, Kvo_SetNewPassword(handle_, "Third-pass-3"));
    EXPECT_TRUE(opens("Third-pass-3"));
    EXPECT_FALSE(opens("Second-pass-2"));

    HKvoCnt empty = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&empty));
    EXPECT_EQ(KVO_E_NOT_INITIALIZED, Kvo_SetNewPassword(empty, "x"));
    EXPECT_EQ(0u, Kvo_DestroyCtx(empty));
}

namespace {

// A walk whose callback tries to destroy the context it walks, at every item it is handed.
struct DestroyingWalk
{
    HKvoCnt handle = 0;
    bool destroy = false;
    int seen = 0;
    std::vector<KvoStatus> answers;

    int32_t step()
    {
        ++seen;
        if (destroy) {
            answers.push_back(Kvo_DestroyCtx(handle));
        }
        return 0;
    }
    static int32_t item(void* user, const void*, int32_t, const __Kvo_CDSTUBigNum*)
    {
        return static_cast<DestroyingWalk*>(user)->step();
    }
    static int32_t cert(void* user, const void*, int32_t, const char*)
    {
        return static_cast<DestroyingWalk*>(user)->step();
    }
    static int32_t key(void* user, __Kvo_CDSTUDomainKey*)
    {
        return static_cast<DestroyingWalk*>(user)->step();
    }
};

} // namespace

// A context is not destroyed while a call runs on it: a walk whose callback destroys the context
// it walks gets 0xC0800040 and goes on to its end over a live context; once the walk is over the
// context goes as asked.
TEST_F(KeysApi, AWalkIsNotCutShortByItsCallbackDestroyingTheContext)
{
    const struct
    {
        const char* name;
        std::function<void(DestroyingWalk&)> walk;
    } rows[] = {
        {"stored certificates",
         [](DestroyingWalk& w) { EXPECT_EQ(-1, Kvo_EnumStorageCerts(w.handle, DestroyingWalk::item, &w)); }},
        {"stored requests",
         [](DestroyingWalk& w) {
             EXPECT_EQ(-1, Kvo_EnumStorageRequests(w.handle, DestroyingWalk::item, &w));
         }},
        {"certificates by key-ID text",
         [](DestroyingWalk& w) {
             EXPECT_EQ(-1, Kvo_EnumCtxCertificates(w.handle, DestroyingWalk::cert, &w));
         }},
        {"private keys",
         [](DestroyingWalk& w) {
             EXPECT_EQ(0u, Kvo_EnumStoragePrivateKeys(w.handle, DestroyingWalk::key, &w, 0));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HKvoCnt h = 0;
        ASSERT_EQ(0u, Kvo_DuplicateCtx(&h, handle_));
        DestroyingWalk count;
        count.handle = h;
        row.walk(count);
        ASSERT_GT(count.seen, 0);

        DestroyingWalk walk;
        walk.handle = h;
        walk.destroy = true;
        row.walk(walk);
        EXPECT_EQ(count.seen, walk.seen);
        EXPECT_EQ(walk.answers,
                  std::vector<KvoStatus>(static_cast<std::size_t>(count.seen), KVO_E_ACCESS_DENIED));
        EXPECT_EQ(0u, Kvo_DestroyCtx(h));
        EXPECT_EQ(KVO_E_BAD_HANDLE, Kvo_DestroyCtx(h));
    }
}

// Another thread's destroy is refused the same way while a call runs on the context, and the
// call finishes over a live context.
TEST_F(KeysApi, AnotherThreadCannotDestroyAContextWhileACallRunsOnIt)
{
    HKvoCnt h = 0;
    ASSERT_EQ(0u, Kvo_DuplicateCtx(&h, handle_));
    struct Meeting
    {
        std::mutex lock;
        std::condition_variable changed;
        bool inside = false;
        bool tried = false;
        int seen = 0;
    } m;
    std::thread walker([&] {
        const int32_t stop = Kvo_EnumStorageCerts(
            h,
            [](void* user, const void* der, int32_t size, const __Kvo_CDSTUBigNum*) -> int32_t {
                auto* meeting = static_cast<Meeting*>(user);
                std::unique_lock<std::mutex> guard(meeting->lock);
                if (meeting->seen++ == 0) {
                    meeting->inside = true;
                    meeting->changed.notify_all();
                    meeting->changed.wait(guard, [&] { return meeting->tried; });
                }
                // The bytes handed over are still the context's.
                return der != nullptr && size > 0 && static_cast<const uint8_t*>(der)[0] == 0x30 ? 0 : 1;
            },
            &m);
        EXPECT_EQ(-1, stop);
    });
    {
        std::unique_lock<std::mutex> guard(m.lock);
        m.changed.wait(guard, [&] { return m.inside; });
    }
    EXPECT_EQ(KVO_E_ACCESS_DENIED, Kvo_DestroyCtx(h));
    {
        const std::lock_guard<std::mutex> guard(m.lock);
        m.tried = true;
    }
    m.changed.notify_all();
    walker.join();
    EXPECT_GT(m.seen, 0);
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));
}

// Every function refuses a zero handle, the handle of a destroyed context and a handle with one
// bit changed, before it reads any other argument.
TEST_F(KeysApi, BadHandlesAreRefusedEverywhere)
{
    HKvoCnt destroyed = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&destroyed));
    ASSERT_EQ(0u, Kvo_DestroyCtx(destroyed));
    const HKvoCnt bad[] = {0, destroyed, handle_ ^ 0x10u, handle_ ^ 0x80000000u};

    uint8_t buf[256] = {};
    uint32_t size = sizeof buf;
    int32_t n = 0;
    uint32_t flags = 0;
    __Kvo_CDSTUBigNum num{};
    __Kvo_CDSTUDomainKey rec{};
    __Kvo_CDSTUDomainParamsEx pars{};
    TKvo509ObjInfo info{};
    auto noItems = [](void*, const void*, int32_t, const __Kvo_CDSTUBigNum*) -> int32_t { return 0; };
    const std::vector<std::pair<const char*, std::function<KvoStatus(HKvoCnt)>>> calls = {
        {"ChangeCntPassword", [&](HKvoCnt h) { return Kvo_ChangeCntPassword(h, "a", "b"); }},
        {"SetNewPassword", [&](HKvoCnt h) { return Kvo_SetNewPassword(h, "b"); }},
        {"GetDefSignPrivateKey", [&](HKvoCnt h) { return Kvo_GetDefSignPrivateKey(h, &rec, 0); }},
        {"GetDefEncodePrivateKey", [&](HKvoCnt h) { return Kvo_GetDefEncodePrivateKey(h, &rec, 0); }},
        {"GetDefSignParams", [&](HKvoCnt h) { return Kvo_GetDefSignParams(h, &pars); }},
        {"GetDefEncodeParams", [&](HKvoCnt h) { return Kvo_GetDefEncodeParams(h, &pars); }},
        {"GetPrivateKeysCount", [&](HKvoCnt h) { return Kvo_GetPrivateKeysCount(h, &n, 0); }},
        {"EnumStoragePrivateKeys",
         [&](HKvoCnt h) {
             return Kvo_EnumStoragePrivateKeys(
                 h, [](void*, __Kvo_CDSTUDomainKey*) -> int32_t { return 0; }, nullptr, 0);
         }},
        {"GetDHEncodeKey", [&](HKvoCnt h) { return Kvo_GetDHEncodeKey(h, &num, buf, nullptr, nullptr); }},
        {"GetDHEncodeKeyCrt",
         [&](HKvoCnt h) {
             return Kvo_GetDHEncodeKeyCrt(h, certDer_.data(), static_cast<uint32_t>(certDer_.size()), buf,
                                          nullptr, nullptr);
         }},
        {"GetDefRootCertificate", [&](HKvoCnt h) { return Kvo_GetDefRootCertificate(h, buf, &size); }},
        {"GetStorageCertificate",
         [&](HKvoCnt h) { return Kvo_GetStorageCertificate(h, buf, &size, nullptr); }},
        {"PutStorageCertificate",
         [&](HKvoCnt h) {
             return Kvo_PutStorageCertificate(h, certDer_.data(), static_cast<uint32_t>(certDer_.size()));
         }},
        {"DeleteStorageCertificate", [&](HKvoCnt h) { return Kvo_DeleteStorageCertificate(h, &num); }},
        {"EnumStorageCerts",
         [&](HKvoCnt h) { return static_cast<KvoStatus>(Kvo_EnumStorageCerts(h, noItems, nullptr)); }},
        {"GetStorageCertsCount", [&](HKvoCnt h) { return Kvo_GetStorageCertsCount(h, &n); }},
        {"GetStorageRequest", [&](HKvoCnt h) { return Kvo_GetStorageRequest(h, buf, &size, nullptr); }},
        {"GetPutStorageRequest", [&](HKvoCnt h) { return Kvo_GetPutStorageRequest(h, buf, 16); }},
        {"DeleteStorageRequest", [&](HKvoCnt h) { return Kvo_DeleteStorageRequest(h, &num); }},
        {"EnumStorageRequests",
         [&](HKvoCnt h) { return static_cast<KvoStatus>(Kvo_EnumStorageRequests(h, noItems, nullptr)); }},
        {"GetStorageRequestsCount", [&](HKvoCnt h) { return Kvo_GetStorageRequestsCount(h, &n); }},
        {"AddStorageSblock", [&](HKvoCnt h) { return Kvo_AddStorageSblock(h, buf, &num); }},
        {"GetStorageSblock", [&](HKvoCnt h) { return Kvo_GetStorageSblock(h, buf, nullptr); }},
        {"DeleteStorageSblock", [&](HKvoCnt h) { return Kvo_DeleteStorageSblock(h, &num); }},
        {"EnumStorageSblocks",
         [&](HKvoCnt h) { return static_cast<KvoStatus>(Kvo_EnumStorageSblocks(h, noItems, nullptr)); }},
        {"GetStorageSblocksCount", [&](HKvoCnt h) { return Kvo_GetStorageSblocksCount(h, &n); }},
        {"GetCtxCertificate",
         [&](HKvoCnt h) { return Kvo_GetCtxCertificate(h, buf, &size, "00112233445566778899"); }},
        {"DeleteCtxCertificate", [&](HKvoCnt h) { return Kvo_DeleteCtxCertificate(h, "0011223344556677"); }},
        {"PutCtxCertificate",
         [&](HKvoCnt h) {
             return Kvo_PutCtxCertificate(h, certDer_.data(), static_cast<uint32_t>(certDer_.size()));
         }},
        {"EnumCtxCertificates",
         [&](HKvoCnt h) {
             return static_cast<KvoStatus>(Kvo_EnumCtxCertificates(
                 h, [](void*, const void*, int32_t, const char*) -> int32_t { return 0; }, nullptr));
         }},
        {"NeedChangeDefaultKeys", [&](HKvoCnt h) { return Kvo_NeedChangeDefaultKeys(h, 30); }},
        {"NeedChangeCtxKeys", [&](HKvoCnt h) { return Kvo_NeedChangeCtxKeys(h, 30); }},
        {"NeedChangeCtxKeysEx", [&](HKvoCnt h) { return Kvo_NeedChangeCtxKeysEx(h, 30, &flags); }},
        {"ChangeDefaultKeys", [&](HKvoCnt h) { return Kvo_ChangeDefaultKeys(h, buf, &size); }},
        {"ChangeDefaultKeysEx", [&](HKvoCnt h) { return Kvo_ChangeDefaultKeysEx(h, buf, &size, 1); }},
        {"ChangeCtxKeys", [&](HKvoCnt h) { return Kvo_ChangeCtxKeys(h, nullptr, nullptr); }},
        {"GetDefKeysRequest", [&](HKvoCnt h) { return Kvo_GetDefKeysRequest(h, buf, &size); }},
        {"GetDefKeysRequestEx", [&](HKvoCnt h) { return Kvo_GetDefKeysRequestEx(h, buf, &size, 1); }},
        {"NeedSearchNewKeysCertificate",
         [&](HKvoCnt h) { return Kvo_NeedSearchNewKeysCertificate(h, &num); }},
        {"ActivateDefaultNewKeys", [&](HKvoCnt h) { return Kvo_ActivateDefaultNewKeys(h); }},
        {"AddDSTU4145EncodeKeys", [&](HKvoCnt h) { return Kvo_AddDSTU4145EncodeKeys(h, buf, &size); }},
        {"VerifyOSSL_X509", [&](HKvoCnt h) { return Kvo_VerifyOSSL_X509(h, nullptr, nullptr); }},
        {"VerifyOSSL_P7", [&](HKvoCnt h) { return Kvo_VerifyOSSL_P7(h, nullptr, nullptr); }},
        {"VerifyMemCRL", [&](HKvoCnt h) { return Kvo_VerifyMemCRL(h, nullptr, nullptr); }},
        {"VerifyFileCRL", [&](HKvoCnt h) { return Kvo_VerifyFileCRL(h, "missing.crl", nullptr); }},
        {"SearchCertificatesInCtx",
         [&](HKvoCnt h) { return Kvo_SearchCertificatesInCtx(h, &info, nullptr, nullptr, &n); }},
        {"CtxGetCertificateDescriptor",
         [&](HKvoCnt h) { return Kvo_CtxGetCertificateDescriptor(h, &info, &num); }},
    };
    for (const auto& [name, call] : calls) {
        for (const HKvoCnt h : bad) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(h));
            EXPECT_EQ(KVO_E_BAD_HANDLE, call(h));
        }
    }
    // The owner was never touched.
    int32_t certs = 0;
    ASSERT_EQ(0u, Kvo_GetStorageCertsCount(handle_, &certs));
    EXPECT_EQ(ctxCerts(handle_).size(), static_cast<size_t>(certs));
}

// The database work behind the context functions refuses bad database handles, and the issuer
// lookup answers "no issuer certificate" for a key ID the CRL cache does not hold.
TEST(DbOps, BadHandlesAndIssuerNotInCache)
{
    TKvo509ObjInfo record{};
    EXPECT_EQ(KVO_E_BAD_HANDLE, kvo::pkiapi::deleteIssuedObject(0, &record));
    EXPECT_EQ(KVO_E_BAD_HANDLE, kvo::pkiapi::deleteIssuedObject(0x12345u, &record));
    EXPECT_EQ(KVO_E_BAD_HANDLE, kvo::pkiapi::enumerateRecords(0, &record, nullptr, nullptr, 0, 0, nullptr));
    EXPECT_EQ(nullptr, kvo::pkiapi::sessionOfHandle(0));
    EXPECT_EQ(nullptr, kvo::pkiapi::sessionOfHandle(0x12345u));

    TKvo509 issuer;
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASN1_OCTET_STRING* keyId = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(keyId, bytes, sizeof bytes);
    EXPECT_EQ(KVO_E_NO_ISSUER_CERT, kvo::pkiapi::cachedIssuer(issuer, keyId));
    EXPECT_EQ(KVO_E_NO_ISSUER_CERT, kvo::pkiapi::cachedIssuerLookup(issuer, nullptr, keyId, nullptr));
    EXPECT_EQ(KVO_E_NO_ISSUER_CERT, kvo::pkiapi::cachedIssuer(issuer, nullptr));
    ASN1_OCTET_STRING_free(keyId);
}

} // namespace

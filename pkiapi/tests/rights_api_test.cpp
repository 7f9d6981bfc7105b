// Client functions on rights and extension views: purposes listed and matched (short name in any
// case, dotted identifier exactly), the own objects' rights by kind, extension enumeration and
// print functions registered by identifier or name; a context closes its database session.
#include <pkiapi/kvo_ctx_api.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <pkiapi/kvo_db_api.h>

#include "api_fixture.h"
#include "csp_handle_impl.h"
#include "db_module_impl.h"

namespace {

using apifx::ApiFixture;

constexpr const char* kEku = "clientAuth, emailProtection, 1.2.3.4.5.6";

struct Purpose
{
    std::string oid, sn, ln;
    bool hasSn, hasLn;
};

struct Seen
{
    std::vector<Purpose> purposes;
    size_t stopAfter = 0; // 0: never stop
};

int32_t collect(const char* oid, const char* sn, const char* ln, void* user)
{
    auto* seen = static_cast<Seen*>(user);
    seen->purposes.push_back(
        {oid, sn != nullptr ? sn : "", ln != nullptr ? ln : "", sn != nullptr, ln != nullptr});
    return seen->stopAfter != 0 && seen->purposes.size() == seen->stopAfter ? 1 : 0;
}

class RightsApi : public ApiFixture
{
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const std::string path = dir_.file("eku.nctx");
        std::unique_ptr<TKvo509> cert;
        ASSERT_NO_FATAL_FAILURE(saveOwner(path, apifx::OwnerKind{.eku = kEku}, &cert));
        ekuDer_ = apifx::derOf(*cert);
        KvoStatus st = 0;
        eku_ = loaded(path, &st);
        ASSERT_EQ(0u, st);
    }
    void TearDown() override
    {
        EXPECT_EQ(0u, Kvo_DestroyCtx(eku_));
        ApiFixture::TearDown();
    }

    uint32_t ekuSize() const { return static_cast<uint32_t>(ekuDer_.size()); }

    std::vector<unsigned char> ekuDer_;
    HKvoCnt eku_ = 0;
};

// Purposes come in order with their names; an unknown identifier has none; a non-zero answer
// stops; an object without extended key usage calls nothing.
TEST_F(RightsApi, PurposesAreListedInOrder)
{
    Seen seen;
    ASSERT_EQ(0u, Kvo_EnumCertRights(ekuDer_.data(), ekuSize(), collect, &seen));
    ASSERT_EQ(3u, seen.purposes.size());
    EXPECT_EQ("1.3.6.1.5.5.7.3.2", seen.purposes[0].oid);
    EXPECT_EQ("clientAuth", seen.purposes[0].sn);
    EXPECT_TRUE(seen.purposes[0].hasLn);
    EXPECT_EQ("1.3.6.1.5.5.7.3.4", seen.purposes[1].oid);
    EXPECT_EQ("1.2.3.4.5.6", seen.purposes[2].oid);
    EXPECT_FALSE(seen.purposes[2].hasSn);
    EXPECT_FALSE(seen.purposes[2].hasLn);

    Seen stopped;
    stopped.stopAfter = 1;
    EXPECT_EQ(0u, Kvo_EnumCertRights(ekuDer_.data(), ekuSize(), collect, &stopped));
    EXPECT_EQ(1u, stopped.purposes.size());

    Seen none;
    EXPECT_EQ(0u,
              Kvo_EnumCertRights(rootDer_.data(), static_cast<uint32_t>(rootDer_.size()), collect, &none));
    EXPECT_TRUE(none.purposes.empty());

    // The own objects: the certificate of active keys has them, the root none; kinds past 5 and
    // absent objects are answered as absent.
    Seen own;
    EXPECT_EQ(0u, Kvo_EnumObjectRights(eku_, collect, &own, 3));
    EXPECT_EQ(3u, own.purposes.size());
    Seen ofRoot;
    EXPECT_EQ(0u, Kvo_EnumObjectRights(eku_, collect, &ofRoot, 5));
    EXPECT_TRUE(ofRoot.purposes.empty());
    for (const int kind : {4, 6, 9, 0}) {
        EXPECT_EQ(0xC0800019u, Kvo_EnumObjectRights(eku_, collect, &own, kind)) << kind;
    }
    EXPECT_EQ(0u, Kvo_EnumObjectRights(eku_, collect, &own, 1)); // the request of next keys
    EXPECT_EQ(0u, Kvo_EnumObjectRights(eku_, collect, &own, 2));
}

// A right matches a purpose's short name in any case, or its dotted identifier only exactly.
TEST_F(RightsApi, RightMatching)
{
    struct Row
    {
        const char* right;
        KvoStatus want;
    };
    const Row rows[] = {
        {"clientAuth", 0},
        {"CLIENTAUTH", 0},
        {"clientauth", 0},
        {"EmailProtection", 0},
        {"1.3.6.1.5.5.7.3.2", 0},
        {"1.2.3.4.5.6", 0},
        {"1.3.6.1.5.5.7.3.2 ", 0xC0800005u},
        {"1.3.6.1.5.5.7.3", 0xC0800005u},
        {"1.3.6.1.5.5.7.3.22", 0xC0800005u},
        {"clientAut", 0xC0800005u},
        {"codeSigning", 0xC0800005u},
        {"1.3.6.1.5.5.7.3.3", 0xC0800005u},
        {"", 0xC0800005u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.right);
        EXPECT_EQ(row.want, Kvo_CheckCertRight(ekuDer_.data(), ekuSize(), row.right));
        EXPECT_EQ(row.want, Kvo_CheckObjectRight(eku_, row.right, 3));
        EXPECT_EQ(0xC0800005u,
                  Kvo_CheckCertRight(rootDer_.data(), static_cast<uint32_t>(rootDer_.size()), row.right));
    }
    EXPECT_EQ(0xC0800005u, Kvo_CheckCertRight(ekuDer_.data(), ekuSize(), nullptr));
    EXPECT_EQ(0xC0800005u, Kvo_CheckObjectRight(eku_, "clientAuth", 5));
    EXPECT_EQ(0xC0800019u, Kvo_CheckObjectRight(eku_, "clientAuth", 4));
    EXPECT_EQ(0xC0800019u, Kvo_CheckObjectRight(eku_, "clientAuth", 7));
}

// Every function that reads a certificate refuses bytes that are none.
TEST_F(RightsApi, UnreadableCertificates)
{
    std::vector<unsigned char> cut(ekuDer_.begin(), ekuDer_.end() - 7);
    std::vector<unsigned char> flipped = ekuDer_;
    flipped[1] ^= 0x40; // the outer length
    const std::vector<unsigned char> empty;
    Seen seen;
    const std::vector<unsigned char>* cases[] = {&cut, &flipped, &empty};
    for (const std::vector<unsigned char>* der : cases) {
        const auto n = static_cast<uint32_t>(der->size());
        EXPECT_EQ(0xC080000Du, Kvo_EnumCertRights(der->data(), n, collect, &seen));
        EXPECT_EQ(0xC080000Du, Kvo_CheckCertRight(der->data(), n, "clientAuth"));
        EXPECT_EQ(0xC080000Du, Kvo_EnumCertExts(der->data(), n, "2.5.29.37", nullptr, nullptr));
    }
    EXPECT_EQ(0xC080000Du, Kvo_CheckCertRight(nullptr, 10, "clientAuth"));
    EXPECT_TRUE(seen.purposes.empty());
}

// ---- extensions -------------------------------------------------------------------------------

constexpr const char* kTestExtOid = "1.2.3.4.77.1";

// The certificate with an extra extension of kTestExtOid holding the bytes 01 02 03.
std::vector<unsigned char> withTestExtension(const std::vector<unsigned char>& der)
{
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ASN1_OBJECT* obj = OBJ_txt2obj(kTestExtOid, 1);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    const unsigned char bytes[] = {1, 2, 3};
    ASN1_OCTET_STRING_set(value, bytes, sizeof bytes);
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, obj, 0, value);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(value);
    ASN1_OBJECT_free(obj);
    X509_sign(x, ctxfx::issuerKey(), EVP_sha256());
    unsigned char* out = nullptr;
    const int n = i2d_X509(x, &out);
    std::vector<unsigned char> result(out, out + (n > 0 ? n : 0));
    OPENSSL_free(out);
    X509_free(x);
    return result;
}

int32_t printTest(const char* sn, const unsigned char* data, int32_t size, int32_t user, char* out,
                  int32_t outSize)
{
    std::snprintf(out, static_cast<size_t>(outSize), "printed %s %d bytes by %d", sn, size, user);
    (void)data;
    return 0;
}

std::string bufView(const std::vector<unsigned char>& der)
{
    uint32_t size = 0;
    EXPECT_EQ(0u,
              Kvo_GetX509ObjectBufView(der.data(), static_cast<uint32_t>(der.size()), nullptr, &size, 2, 1));
    std::string text(size, '\0');
    EXPECT_EQ(0u, Kvo_GetX509ObjectBufView(der.data(), static_cast<uint32_t>(der.size()), text.data(), &size,
                                           2, 1));
    text.resize(size > 0 ? size - 1 : 0);
    return text;
}

// An extension is named for its print function by identifier and short name (registering it), by
// the identifier alone or by the short name alone; what names nothing is refused. The view of a
// certificate with that extension shows what the function printed.
TEST_F(RightsApi, PrintFunctionsByIdentifierOrName)
{
    const auto der = withTestExtension(ekuDer_);
    ASSERT_FALSE(der.empty());

    EXPECT_EQ(0u, Kvo_RegisterPrintExtFunc(kTestExtOid, "kvoTestExtA", "Test extension", printTest, 7));
    EXPECT_NE(std::string::npos, bufView(der).find("printed kvoTestExtA 3 bytes by 7"));
    EXPECT_EQ(0u, Kvo_RegisterPrintExtFunc(kTestExtOid, nullptr, nullptr, printTest, 8));
    EXPECT_NE(std::string::npos, bufView(der).find("bytes by 8"));
    EXPECT_EQ(0u, Kvo_RegisterPrintExtFunc(nullptr, "kvoTestExtA", nullptr, printTest, 9));
    EXPECT_NE(std::string::npos, bufView(der).find("bytes by 9"));
    EXPECT_EQ(0u, Kvo_RegisterPrintExtFunc(kTestExtOid, nullptr, nullptr, nullptr, 0)); // removed
    EXPECT_EQ(std::string::npos, bufView(der).find("printed"));

    struct Row
    {
        const char* oid;
        const char* sn;
    };
    for (const Row row : {Row{"1.2.3.4.77.99", nullptr}, Row{nullptr, "kvoNoSuchName"}, Row{nullptr, nullptr},
                          Row{"", ""}, Row{"not an oid", nullptr}}) {
        SCOPED_TRACE(row.oid != nullptr ? row.oid : row.sn != nullptr ? row.sn : "none");
        EXPECT_EQ(0xC0800005u, Kvo_RegisterPrintExtFunc(row.oid, row.sn, nullptr, printTest, 1));
    }
}

struct ExtSeen
{
    std::vector<std::string> oids;
    std::vector<int> sizes;
};

int32_t collectExt(const char* oid, const char*, const char*, const unsigned char*, int32_t size, void* user)
{
    auto* seen = static_cast<ExtSeen*>(user);
    seen->oids.emplace_back(oid);
    seen->sizes.push_back(size);
    return 1;
}

// The extensions of the identifiers asked for are visited with their value bytes; the answer
// counts the identifiers visited.
TEST_F(RightsApi, ExtensionsOfTheIdentifiersAskedFor)
{
    const auto der = withTestExtension(ekuDer_);
    ExtSeen seen;
    const std::string oids = std::string("2.5.29.37;") + kTestExtOid + ";1.2.3.4.77.98";
    EXPECT_EQ(
        2u, Kvo_EnumCertExts(der.data(), static_cast<uint32_t>(der.size()), oids.c_str(), collectExt, &seen));
    ASSERT_EQ(2u, seen.oids.size());
    EXPECT_EQ("2.5.29.37", seen.oids[0]);
    EXPECT_EQ(kTestExtOid, seen.oids[1]);
    EXPECT_GT(seen.sizes[0], 0);
    EXPECT_EQ(0xC0800005u, Kvo_EnumCertExts(der.data(), static_cast<uint32_t>(der.size()), oids.c_str(),
                                            nullptr, nullptr));
}

// The extension text buffer only grows; the answer is the size before.
TEST(ExtBuffer, SizeOnlyGrows)
{
    const int32_t before = Kvo_SetExtBufSize(0);
    EXPECT_EQ(before, Kvo_SetExtBufSize(before + 4096));
    EXPECT_EQ(before + 4096, Kvo_SetExtBufSize(16));
    EXPECT_EQ(before + 4096, Kvo_SetExtBufSize(0));
}

// ---- database session of a context ------------------------------------------------------------

template <typename Fn> struct Stub;
template <typename R, typename... A> struct Stub<R (*)(A...)>
{
    static R call(A...) { return 0; }
};

int g_sessions = 0;

TKvoDBStatus stubInit(TKvoDBSession* session, int32_t, const char*, const char*, const char*, const char*)
{
    *session = static_cast<TKvoDBSession>(++g_sessions);
    return 0;
}

// A context given back closes the database session it holds, whichever name destroys it: the
// module is released with it.
TEST(CtxDbSession, DestroyClosesTheSession)
{
    const TKvoDBModuleEntries entries = {stubInit,
                                         Stub<TKvoDBDeInitializeFn>::call,
                                         Stub<TKvoDBGetObjectBLOBFn>::call,
                                         Stub<TKvoDBGetObjectDescriptorFn>::call,
                                         Stub<TKvoDBSelectObjectsFn>::call,
                                         Stub<TKvoDBPutObjectFn>::call,
                                         Stub<TKvoDBDeleteObjectFn>::call,
                                         Stub<TKvoDBLoadRecordsFn>::call};
    kvoDBSetModuleEntries(&entries);
    for (const auto destroy : {&Kvo_DestroyCnt, &Kvo_DestroyCtx}) {
        HKvoCnt h = 0;
        ASSERT_EQ(0u, Kvo_CreateCtx(&h));
        HKvoDB db = 0;
        ASSERT_EQ(0u, KvoDB_Open(&db, "/db/ctx", 0));
        kvo::pkiapi::cspFromHandle(h)->setDbSession(db);
        EXPECT_EQ(1, kvoDBModuleUseCount());
        EXPECT_EQ(0u, destroy(h));
        EXPECT_EQ(0, kvoDBModuleUseCount());
        EXPECT_FALSE(kvoDBModuleLoaded());
        EXPECT_NE(0u, KvoDB_Close(db)); // already closed
    }
    kvoDBSetModuleEntries(nullptr);
}

} // namespace

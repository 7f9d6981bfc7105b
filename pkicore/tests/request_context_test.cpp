// Request contexts: the stored record read and written byte for byte (records made by the openssl
// command line), the request forms a context takes, the copy-out length rules, bare requests
// accepted on decoding, the cached identifiers and calls on an empty or malformed context.
#include <pkicore/objects/requests/TKvo509ReqCtx.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/pkcs/kvo_req_evp.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>
#include <testsupport/tz_scope.h>

#include "envelope_fixture.h"
#include "req_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 2024-01-02 03:04:05 UTC, the time written into the fixture records.
constexpr long kFixtureTime = 1704164645;

Bytes fixture(const char* name)
{
    const std::vector<std::uint8_t> b =
        testsupport::readBytes(std::string(KVO_TEST_DATA) + "/reqctx/" + name);
    return Bytes(b.begin(), b.end());
}

Bytes encode(TKvo509Base& obj)
{
    Bytes der(static_cast<std::size_t>(obj.derSize()));
    const int n = obj._do_i2d(der.data());
    der.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return der;
}

bool decode(TKvo509ReqCtx& ctx, Bytes& der)
{
    return ctx.d2i(der.data(), static_cast<int>(der.size())) == der.data() + der.size();
}

Bytes stored(TKvo509ReqCtx& ctx)
{
    unsigned len = ctx.getKeySize();
    Bytes out(len);
    if (ctx.getReqData(out.data(), &len) != 0) {
        return {};
    }
    out.resize(len);
    return out;
}

class RequestContext : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(0, Kvo_OSSLInit());
        key_ = reqfx::dstuKey().release();
        ASSERT_NE(nullptr, key_);
    }
    static void TearDownTestSuite()
    {
        EVP_PKEY_free(key_);
        key_ = nullptr;
    }

    /// A request object for CN=cn over the suite's DSTU 4145 key.
    static TKvo509Req request(const char* cn, const char* serial = nullptr)
    {
        reqfx::ReqPtr r = reqfx::signedReq(key_, cn, nullptr, serial);
        return TKvo509Req(r.get());
    }

    static EVP_PKEY* key_;
};

EVP_PKEY* RequestContext::key_ = nullptr;

// A record made elsewhere decodes into its parts and encodes again to the same bytes; the
// signed-request selector is kept as written even though the bytes inside are a PKCS#10 request.
TEST_F(RequestContext, RecordsMadeElsewhereRoundTripByteForByte)
{
    const TzScope tz("Europe/Kyiv");
    const Bytes p10 = fixture("p10.der");
    struct Row
    {
        const char* file;
        int type;
    };
    for (const Row row : {Row{"ctx_selector0.der", 0}, Row{"ctx_selector1.der", 1}}) {
        SCOPED_TRACE(row.file);
        Bytes der = fixture(row.file);
        TKvo509ReqCtx ctx;
        ASSERT_TRUE(decode(ctx, der));
        EXPECT_FALSE(ctx.empty());
        EXPECT_EQ(row.type, ctx.getType());
        EXPECT_EQ(kFixtureTime, ctx.getGenTime());
        EXPECT_EQ(p10.size(), ctx.getKeySize());
        EXPECT_EQ(p10, stored(ctx));
        EXPECT_EQ(der, encode(ctx));
    }
}

TEST_F(RequestContext, ReadsItsDerFile)
{
    TKvo509ReqCtx ctx;
    ASSERT_TRUE(ctx.read(TCString((std::string(KVO_TEST_DATA) + "/reqctx/ctx_selector0.der").c_str())));
    EXPECT_EQ(fixture("ctx_selector0.der"), encode(ctx));
    EXPECT_EQ(kcnReqCtx, ctx.getClass());
}

// The stored form follows the class of the object handed over; a class that is no request stores
// nothing, so the context stays empty rather than holding bytes it cannot read back.
TEST_F(RequestContext, StoresRequestsByTheirClass)
{
    TKvo509Req req = request("Owner");
    TKvo509ReqCtx ctx;
    ASSERT_TRUE(ctx.assignReq(&req));
    EXPECT_EQ(0, ctx.getType());
    EXPECT_EQ(reqfx::reqDer(req.get(false)), stored(ctx));

    reqfx::X509Ptr x = reqfx::selfSigned(key_, "Owner");
    TKvo509 cert(x.get());
    TKvo509ReqCtx other;
    EXPECT_FALSE(other.assignReq(&cert));
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(-1, other.getType());

    const Bytes der = reqfx::reqDer(req.get(false));
    EXPECT_FALSE(other.assignReq(der.data(), static_cast<int>(der.size()), kcnCertificate));
    EXPECT_FALSE(other.assignReq(nullptr, 10, kcnRequest));
    EXPECT_FALSE(other.assignReq(der.data(), 0, kcnRequest));
    EXPECT_TRUE(other.empty());
    EXPECT_FALSE(other.assignReq(static_cast<TKvo509Base*>(nullptr)));
}

// A request stored here comes back whole through the record's DER in a new context: the same
// bytes, the same identifiers, a request object that encodes to the original.
TEST_F(RequestContext, Pkcs10FormRoundTrips)
{
    TKvo509Req req = request("Round Trip", "0A0B0C");
    TKvo509ReqCtx ctx;
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(ctx.assignReq(&req));
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(ctx.getGenTime(), before);
    EXPECT_LE(ctx.getGenTime(), after);

    Bytes der = encode(ctx);
    ASSERT_FALSE(der.empty());
    TKvo509ReqCtx back;
    ASSERT_TRUE(decode(back, der));
    EXPECT_EQ(der, encode(back));
    EXPECT_EQ(0, back.getType());
    EXPECT_EQ(ctx.getGenTime(), back.getGenTime());

    EXPECT_FALSE(req.getKeyID().empty());
    EXPECT_TRUE(req.getKeyID() == back.getKeyID());
    EXPECT_TRUE(req.getUserID() == back.getUserID());
    TKvo509Req* inside = back.getReq();
    ASSERT_NE(nullptr, inside);
    EXPECT_EQ(inside, back.getReq());
    EXPECT_EQ(reqfx::reqDer(req.get(false)), reqfx::reqDer(inside->get(false)));
    EXPECT_EQ(req.getFlags(), back.getFlags());

    TKvo509Req out;
    ASSERT_TRUE(back.asP10Req(&out));
    EXPECT_EQ(reqfx::reqDer(req.get(false)), reqfx::reqDer(out.get(false)));
    unsigned len = back.getKeySize();
    Bytes p10(len);
    EXPECT_EQ(0u, back.getP10ReqData(p10.data(), &len));
    EXPECT_EQ(reqfx::reqDer(req.get(false)), p10);
    EXPECT_EQ(KVO_E_KEY_MISSING, back.getP7ReqData(p10.data(), &len));

    // A copy holds its own record: freeing the original leaves it whole.
    std::unique_ptr<TKvo509Base> copy(back.duplicate());
    back.free();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(kcnReqCtx, copy->getClass());
    EXPECT_EQ(der, encode(*copy));
}

// The copy-out calls tell the length needed before copying and never copy without knowing the
// room of the buffer.
TEST_F(RequestContext, CopyOutLengthRules)
{
    TKvo509Req req = request("Lengths");
    TKvo509ReqCtx ctx;
    ASSERT_TRUE(ctx.assignReq(&req));
    const Bytes want = reqfx::reqDer(req.get(false));
    const auto n = static_cast<unsigned>(want.size());
    using Call = std::uint32_t (TKvo509ReqCtx::*)(void*, unsigned*);
    struct Row
    {
        const char* name;
        bool withBuf;
        unsigned room;
        bool withLen;
        std::uint32_t status;
        unsigned lenAfter;
        bool copied;
    };
    const Row rows[] = {
        {"length query", false, 0, true, KVO_E_BUFFER_TOO_SMALL, n, false},
        {"length query with room", false, n, true, 0, n, false},
        {"one byte short", true, n - 1, true, KVO_E_BUFFER_TOO_SMALL, n, false},
        {"exact room", true, n, true, 0, n, true},
        {"more room", true, n + 10, true, 0, n, true},
        {"no length pointer", true, n + 10, false, KVO_E_MISSING_PARAM, n + 10, false},
    };
    for (const Call call : {&TKvo509ReqCtx::getReqData, &TKvo509ReqCtx::getP10ReqData}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            Bytes buf(std::max(row.room, n) + 10, 0xEE);
            unsigned len = row.room;
            EXPECT_EQ(row.status,
                      (ctx.*call)(row.withBuf ? buf.data() : nullptr, row.withLen ? &len : nullptr));
            EXPECT_EQ(row.lenAfter, len);
            EXPECT_EQ(row.copied, Bytes(buf.begin(), buf.begin() + n) == want);
            EXPECT_EQ(0xEE, buf[row.room]) << "written past the room given";
        }
    }
}

// Every call on a context without a record, or with a record without request bytes, fails with
// its status or gives its empty answer instead of reading through a null record.
TEST_F(RequestContext, EmptyContextCallsFailCleanly)
{
    TKvo509ReqCtx none;
    TKvo509ReqCtx timeOnly;
    timeOnly.setGenTime(kFixtureTime);
    for (TKvo509ReqCtx* ctx : {&none, &timeOnly}) {
        SCOPED_TRACE(ctx == &none ? "no record" : "record without a request");
        EXPECT_TRUE(ctx->empty());
        EXPECT_EQ(-1, ctx->getType());
        EXPECT_EQ(0u, ctx->getKeySize());
        unsigned len = 100;
        Bytes buf(100);
        EXPECT_EQ(KVO_E_KEY_MISSING, ctx->getReqData(buf.data(), &len));
        EXPECT_EQ(KVO_E_KEY_MISSING, ctx->getReqData(nullptr, nullptr));
        EXPECT_EQ(KVO_E_KEY_MISSING, ctx->getP7ReqData(buf.data(), &len));
        EXPECT_EQ(KVO_E_KEY_MISSING, ctx->getP10ReqData(buf.data(), &len));
        EXPECT_EQ(KVO_E_KEY_MISSING, ctx->getP10ReqData(nullptr, nullptr));
        TKvo509Req req;
        EXPECT_FALSE(ctx->asP10Req(&req));
        EXPECT_FALSE(ctx->asP7Req(nullptr));
        EXPECT_EQ(nullptr, ctx->getReq());
        EXPECT_TRUE(ctx->getKeyID().empty());
        EXPECT_TRUE(ctx->getUserID().empty());
        EXPECT_EQ(0u, ctx->getFlags());
    }
    EXPECT_EQ(0, none.getGenTime());
    EXPECT_EQ(0, none.derSize());
    EXPECT_EQ(nullptr, none.get(true));
    std::unique_ptr<TKvo509Base> copy(none.duplicate());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->empty());
    EXPECT_EQ(kFixtureTime, timeOnly.getGenTime());
}

// A bare PKCS#10 request handed to the decoder is wrapped with the decoding time, and encodes as
// a record afterwards.
TEST_F(RequestContext, BareRequestIsWrapped)
{
    Bytes p10 = fixture("p10.der");
    TKvo509ReqCtx ctx;
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(decode(ctx, p10));
    EXPECT_EQ(0, ctx.getType());
    EXPECT_GE(ctx.getGenTime(), before);
    EXPECT_LE(ctx.getGenTime(), std::time(nullptr));
    EXPECT_EQ(p10, stored(ctx));

    const Bytes der = encode(ctx);
    const unsigned char* p = der.data();
    KVO_REQ_EVP* rec = d2i_KVO_REQ_EVP(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(nullptr, rec);
    EXPECT_EQ(0, rec->version);
    EXPECT_EQ(der.data() + der.size(), p);
    KVO_REQ_EVP_free(rec);
}

// Input that is no record and no request leaves an empty context (also one that held a request)
// and answers null (it answered the input, which a caller testing for null took as success); a
// record whose request bytes are not a request is kept but reads as no request.
TEST_F(RequestContext, MalformedInput)
{
    const Bytes good = fixture("ctx_selector0.der");
    Bytes truncated(good.begin(), good.end() - 1);
    Bytes badSelector = good;
    badSelector[23] = 0xA2; // [2] is neither request form
    Bytes noTime = {0x30, 0x0B, 0x02, 0x01, 0x00, 0xA0, 0x06, 0x04, 0x04, 0x30, 0x02, 0x05, 0x00};
    Bytes garbage = {0x01, 0x02, 0x03, 0x04};
    struct Row
    {
        const char* name;
        Bytes* der;
    };
    for (const Row& row : {Row{"truncated", &truncated}, Row{"unknown selector", &badSelector},
                           Row{"time missing", &noTime}, Row{"not ASN.1", &garbage}}) {
        SCOPED_TRACE(row.name);
        TKvo509ReqCtx ctx;
        Bytes held = good;
        ASSERT_TRUE(decode(ctx, held));
        unsigned char* in = row.der->data();
        EXPECT_EQ(nullptr, ctx.d2i(in, static_cast<int>(row.der->size())));
        EXPECT_TRUE(ctx.empty());
        EXPECT_EQ(0, ctx.derSize());
    }
    TKvo509ReqCtx ctx;
    EXPECT_EQ(nullptr, ctx.d2i(nullptr, 10));
    EXPECT_TRUE(ctx.empty());
    Bytes held = good;
    EXPECT_EQ(nullptr, ctx.d2i(held.data(), 0));
    EXPECT_TRUE(ctx.empty());

    // Record with [0] EXPLICIT OCTET STRING { 30 02 05 00 }: stored, but no request inside.
    Bytes notARequest = {0x30, 0x1C, 0x02, 0x01, 0x00, 0x18, 0x0F, '2',  '0',  '2',
                         '4',  '0',  '1',  '0',  '2',  '0',  '3',  '0',  '4',  '0',
                         '5',  'Z',  0xA0, 0x06, 0x04, 0x04, 0x30, 0x02, 0x05, 0x00};
    ASSERT_TRUE(decode(ctx, notARequest));
    EXPECT_FALSE(ctx.empty());
    TKvo509Req req;
    EXPECT_FALSE(ctx.asP10Req(&req));
    EXPECT_EQ(nullptr, ctx.getReq());
    EXPECT_TRUE(ctx.getKeyID().empty());
    EXPECT_EQ(notARequest, encode(ctx));
}

// The cached identifiers and the request object belong to the stored request: replacing it
// (a new request, a new record) gives the new request's answers.
TEST_F(RequestContext, ReplacingTheRequestDropsCachedValues)
{
    TKvo509Req first = request("First", "01");
    reqfx::PkeyPtr otherKey = reqfx::dstuKey();
    ASSERT_NE(nullptr, otherKey);
    reqfx::ReqPtr r = reqfx::signedReq(otherKey.get(), "Second", nullptr, "02");
    TKvo509Req second(r.get());
    ASSERT_FALSE(first.getKeyID() == second.getKeyID());

    TKvo509ReqCtx ctx;
    ASSERT_TRUE(ctx.assignReq(&first));
    EXPECT_TRUE(ctx.getKeyID() == first.getKeyID());
    ASSERT_NE(nullptr, ctx.getReq());
    ASSERT_TRUE(ctx.assignReq(&second));
    EXPECT_TRUE(ctx.getKeyID() == second.getKeyID());
    EXPECT_TRUE(ctx.getUserID() == second.getUserID());
    EXPECT_EQ(reqfx::reqDer(second.get(false)), reqfx::reqDer(ctx.getReq()->get(false)));

    TKvo509ReqCtx holder;
    ASSERT_TRUE(holder.assignReq(&first));
    ctx.set(holder.get(true));
    EXPECT_TRUE(ctx.getKeyID() == first.getKeyID());
    EXPECT_EQ(reqfx::reqDer(first.get(false)), reqfx::reqDer(ctx.getReq()->get(false)));

    ctx.clean();
    EXPECT_TRUE(ctx.empty());
    EXPECT_TRUE(ctx.getKeyID().empty());
    EXPECT_EQ(kcnReqCtx, ctx.getClass());
}

// The stored time is UTC whatever the local zone; 0 stands for now.
TEST_F(RequestContext, GenerationTimeIsUtc)
{
    const TzScope tz("America/New_York");
    TKvo509Req req = request("Time");
    TKvo509ReqCtx ctx;
    ASSERT_TRUE(ctx.assignReq(&req));
    ctx.setGenTime(kFixtureTime);
    EXPECT_EQ(kFixtureTime, ctx.getGenTime());
    const Bytes der = encode(ctx);
    const std::string text(der.begin(), der.end());
    EXPECT_NE(std::string::npos, text.find("20240102030405Z"));
    const std::time_t before = std::time(nullptr);
    ctx.setGenTime(0);
    EXPECT_GE(ctx.getGenTime(), before);
    EXPECT_LE(ctx.getGenTime(), std::time(nullptr));
}

// A signed request stored here keeps its envelope byte for byte through the record's DER, hands
// out the envelope or the PKCS#10 request inside it, and still verifies when taken out.
TEST_F(RequestContext, SignedFormRoundTrips)
{
    envfx::Signer owner("Owner");
    ASSERT_TRUE(owner.ok);
    reqfx::ReqPtr raw(X509_REQ_new());
    X509_REQ_set_subject_name(raw.get(), X509_get_subject_name(owner.x509()));
    ASSERT_EQ(1, X509_REQ_set_pubkey(raw.get(), owner.key()));
    ASSERT_GT(X509_REQ_sign(raw.get(), owner.key(), nullptr), 0);
    const Bytes p10 = reqfx::reqDer(raw.get());
    TKvoSignedReq signedReq;
    ASSERT_TRUE(signedReq.set(raw.get()));
    ASSERT_EQ(0, signedReq.x509Sign(&owner.cert));
    signedReq.addCert(&owner.cert, true);
    const Bytes envelope = encode(signedReq);

    TKvo509ReqCtx ctx;
    ASSERT_TRUE(ctx.assignReq(&signedReq));
    EXPECT_EQ(1, ctx.getType());
    Bytes der = encode(ctx);
    TKvo509ReqCtx back;
    ASSERT_TRUE(decode(back, der));
    EXPECT_EQ(der, encode(back));
    EXPECT_EQ(1, back.getType());

    unsigned len = back.getKeySize();
    Bytes out(len);
    ASSERT_EQ(0u, back.getP7ReqData(out.data(), &len));
    EXPECT_EQ(envelope, out);
    len = 0;
    EXPECT_EQ(KVO_E_BUFFER_TOO_SMALL, back.getP10ReqData(nullptr, &len));
    EXPECT_EQ(p10.size(), len);
    out.assign(len, 0);
    ASSERT_EQ(0u, back.getP10ReqData(out.data(), &len));
    EXPECT_EQ(p10, out);
    EXPECT_EQ(KVO_E_MISSING_PARAM, back.getP10ReqData(out.data(), nullptr));

    TKvoSignedReq taken;
    ASSERT_TRUE(back.asP7Req(&taken));
    EXPECT_EQ(envelope, encode(taken));
    int index = -1;
    EXPECT_EQ(0, taken.verifyAll(index));
    EXPECT_EQ(1, index);
    TKvo509Req req;
    ASSERT_TRUE(back.asP10Req(&req));
    EXPECT_EQ(p10, reqfx::reqDer(req.get(false)));
    EXPECT_TRUE(back.getKeyID() == signedReq.getKeyID());
    ASSERT_NE(nullptr, back.getReq());
    EXPECT_EQ(p10, reqfx::reqDer(back.getReq()->get(false)));

    // A PKCS#10 context is no signed request.
    TKvo509ReqCtx plain;
    ASSERT_TRUE(plain.assignReq(p10.data(), static_cast<int>(p10.size()), kcnRequest));
    EXPECT_FALSE(plain.asP7Req(&taken));

    // A bare signed request handed to the decoder is wrapped as one.
    Bytes bare = envelope;
    TKvo509ReqCtx wrapped;
    ASSERT_TRUE(decode(wrapped, bare));
    EXPECT_EQ(1, wrapped.getType());
    EXPECT_EQ(envelope, stored(wrapped));

    // Bytes stored under the signed selector that are no envelope give no request.
    TKvo509ReqCtx broken;
    ASSERT_TRUE(broken.assignReq(p10.data(), static_cast<int>(p10.size()), kcnSignReq));
    len = 4096;
    out.assign(len, 0);
    EXPECT_EQ(KVO_E_PARSE, broken.getP10ReqData(out.data(), &len));
    EXPECT_FALSE(broken.asP7Req(&taken));
    EXPECT_FALSE(broken.asP10Req(&req));
}

} // namespace

// Client functions on a context's own objects and on objects given as DER: the DER by kind with
// its size rules, the HTML view's buffer rule, the database record and its size word, and the
// classes objects are read as.
#include <pkiapi/kvo_ctx_api.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include "api_fixture.h"

namespace {

using apifx::ApiFixture;
using apifx::ownObjectDer;

class ObjectsApi : public ApiFixture
{
protected:
    // The DER of the own object of kind; empty with the status in st when it fails.
    std::vector<unsigned char> object(int kind, KvoStatus* st = nullptr)
    {
        return ownObjectDer(handle_, kind, st);
    }

    std::string view(int kind, bool fullPage)
    {
        uint32_t size = 0;
        EXPECT_EQ(0u, Kvo_GetX509ObjectView(handle_, nullptr, &size, kind, fullPage ? 1 : 0));
        std::string text(size, '\0');
        EXPECT_EQ(0u, Kvo_GetX509ObjectView(handle_, text.data(), &size, kind, fullPage ? 1 : 0));
        text.resize(size > 0 ? size - 1 : 0);
        return text;
    }
};

bool isRequest(const std::vector<unsigned char>& der)
{
    const unsigned char* p = der.data();
    X509_REQ* r = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
    X509_REQ_free(r);
    return r != nullptr && p == der.data() + der.size();
}

// The owner holds its certificate of active keys (for key agreement too), the root that issued it
// and next keys with a signed request; no certificate of new keys.
TEST_F(ObjectsApi, OwnObjectsByKind)
{
    struct Row
    {
        int kind;
        KvoStatus want;
        const std::vector<unsigned char>* equals;
    };
    const Row rows[] = {
        {1, 0, nullptr},
        {2, 0, nullptr},
        {3, 0, &certDer_},
        {4, 0xC0800019u, nullptr},
        {5, 0, &rootDer_},
        {6, 0, &rootDer_},
        {7, 0, nullptr},
        {8, 0, nullptr},
        {9, 0, &certDer_},
        {10, 0xC0800019u, nullptr},
        {0, 0xC080000Fu, nullptr},
        {11, 0xC080000Fu, nullptr},
        {-1, 0xC080000Fu, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        KvoStatus st = 0;
        const auto der = object(row.kind, &st);
        EXPECT_EQ(row.want, st);
        if (row.equals != nullptr) {
            EXPECT_EQ(*row.equals, der);
        }
    }
    // The PKCS#10 form is the request inside the signed form.
    const auto p10 = object(1);
    const auto p7 = object(2);
    EXPECT_TRUE(isRequest(p10));
    EXPECT_FALSE(isRequest(p7));
    EXPECT_NE(p7.end(), std::search(p7.begin(), p7.end(), p10.begin(), p10.end()));
    // The next key-agreement key shares the next signing key's identifier: one request for both.
    EXPECT_EQ(p10, object(7));
    EXPECT_EQ(p7, object(8));

    // A container whose request is a PKCS#10 one has no signed form.
    const std::string path = dir_.file("p10.nctx");
    ASSERT_NO_FATAL_FAILURE(saveOwner(path, apifx::OwnerKind{.nextKeysDue = true}));
    HKvoCnt h = loaded(path);
    uint32_t size = 0;
    EXPECT_EQ(0u, Kvo_GetX509Object(h, nullptr, &size, 3));
    EXPECT_EQ(0xC0800019u, Kvo_GetX509Object(h, nullptr, &size, 1)); // answered: the request went
    EXPECT_EQ(0u, Kvo_DestroyCtx(h));

    HKvoCnt empty = 0;
    ASSERT_EQ(0u, Kvo_CreateCtx(&empty));
    for (int kind = 1; kind <= 10; ++kind) {
        EXPECT_EQ(0xC0800019u, Kvo_GetX509Object(empty, nullptr, &size, kind)) << kind;
    }
    EXPECT_EQ(0u, Kvo_DestroyCtx(empty));
}

// A null buffer asks the size, a short one gets it with 0xC0800006 and is not written; a null
// size pointer is refused.
TEST_F(ObjectsApi, ObjectSizeRules)
{
    const auto n = static_cast<uint32_t>(certDer_.size());
    uint32_t size = 0;
    EXPECT_EQ(0u, Kvo_GetX509Object(handle_, nullptr, &size, 3));
    EXPECT_EQ(n, size);
    std::vector<unsigned char> buf(n + 4, 0xEE);
    size = n - 1;
    EXPECT_EQ(0xC0800006u, Kvo_GetX509Object(handle_, buf.data(), &size, 3));
    EXPECT_EQ(n, size);
    EXPECT_EQ(std::vector<unsigned char>(n + 4, 0xEE), buf);
    size = n + 4;
    EXPECT_EQ(0u, Kvo_GetX509Object(handle_, buf.data(), &size, 3));
    EXPECT_EQ(n, size);
    EXPECT_EQ(0, std::memcmp(buf.data(), certDer_.data(), n));
    EXPECT_EQ(0xEE, buf[n]);
    EXPECT_EQ(0xC0800005u, Kvo_GetX509Object(handle_, buf.data(), nullptr, 3));
}

// The view's buffer rule: a room of the text's length or less gets length + 1, 0xC0800006 with a
// buffer and 0 without; a room of length + 1 takes the text and its NUL.
TEST_F(ObjectsApi, ViewBufferRule)
{
    const std::string text = view(3, false);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(std::string::npos, text.find("Owner"));
    const std::string page = view(3, true);
    EXPECT_NE(text, page);

    const auto n = static_cast<uint32_t>(text.size());
    std::vector<char> buf(n + 8, 'x');
    struct Row
    {
        bool withBuffer;
        uint32_t room;
        KvoStatus want;
    };
    for (const Row row : {Row{true, n, 0xC0800006u}, Row{true, 0, 0xC0800006u}, Row{false, n, 0},
                          Row{false, 0, 0}, Row{false, n + 1, 0}, Row{true, n + 1, 0}, Row{true, n + 8, 0}}) {
        SCOPED_TRACE(testing::Message() << row.withBuffer << " " << row.room);
        std::fill(buf.begin(), buf.end(), 'x');
        uint32_t size = row.room;
        EXPECT_EQ(row.want,
                  Kvo_GetX509ObjectView(handle_, row.withBuffer ? buf.data() : nullptr, &size, 3, 0));
        EXPECT_EQ(n + 1, size);
        const bool copied = row.withBuffer && row.want == 0;
        EXPECT_EQ(copied ? text : std::string(), copied ? std::string(buf.data()) : std::string());
        if (!copied) {
            EXPECT_EQ(std::vector<char>(n + 8, 'x'), buf);
        }
    }
    uint32_t size = n + 1;
    EXPECT_EQ(0xC0800005u, Kvo_GetX509ObjectView(handle_, buf.data(), nullptr, 3, 0));
    for (const int kind : {4, 10, 0, 11}) {
        EXPECT_EQ(0xC0800019u, Kvo_GetX509ObjectView(handle_, buf.data(), &size, kind, 0)) << kind;
    }
    EXPECT_FALSE(view(1, false).empty());
    EXPECT_FALSE(view(5, false).empty());
}

// The record is written only into a record whose size word leaves room for the client form; it
// then holds the client form and its size word 2409, and bytes past it stay.
TEST_F(ObjectsApi, DescriptorNeedsRoomForTheClientForm)
{
    struct Big
    {
        TKvo509ObjInfo rec;
        unsigned char tail[24];
    };
    Big big;
    std::memset(&big, 0x5C, sizeof big);
    big.rec.Size = 2408;
    EXPECT_EQ(0xC080004Bu, Kvo_GetX509ObjectDescriptor(handle_, &big.rec, 3));
    EXPECT_EQ(2408u, apifx::val(big.rec.Size));
    EXPECT_EQ(0x5C, static_cast<unsigned char>(big.rec.SubjectCommonName[0]));

    big.rec.Size = sizeof big;
    ASSERT_EQ(0u, Kvo_GetX509ObjectDescriptor(handle_, &big.rec, 3));
    EXPECT_EQ(2409u, apifx::val(big.rec.Size));
    EXPECT_EQ(2, apifx::val(big.rec.ObjectClass));
    EXPECT_STREQ("Owner", big.rec.SubjectCommonName);
    EXPECT_EQ(std::vector<unsigned char>(24, 0x5C), std::vector<unsigned char>(big.tail, big.tail + 24));

    big.rec.Size = 2409;
    EXPECT_EQ(0xC0800019u, Kvo_GetX509ObjectDescriptor(handle_, &big.rec, 4));
    EXPECT_EQ(0xC0800019u, Kvo_GetX509ObjectDescriptor(handle_, &big.rec, 12));
    EXPECT_EQ(0xC0800005u, Kvo_GetX509ObjectDescriptor(handle_, nullptr, 3));

    // The same record from the certificate's DER.
    TKvo509ObjInfo fromDer{};
    fromDer.Size = 2409;
    ASSERT_EQ(0u, Kvo_GetX509ObjectBufDescriptor(certDer_.data(), static_cast<uint32_t>(certDer_.size()),
                                                 &fromDer, 2));
    EXPECT_STREQ("Owner", fromDer.SubjectCommonName);
    EXPECT_EQ(0, std::memcmp(fromDer.SubjectKeyID, big.rec.SubjectKeyID, sizeof fromDer.SubjectKeyID));
    fromDer.Size = 2408;
    EXPECT_EQ(0xC080004Bu, Kvo_GetX509ObjectBufDescriptor(
                               certDer_.data(), static_cast<uint32_t>(certDer_.size()), &fromDer, 2));
}

// Objects given as DER are read as the class says: other classes are refused, bytes that are no
// such object are unreadable.
TEST_F(ObjectsApi, ObjectsFromDerByClass)
{
    const auto p10 = object(1);
    const auto p7 = object(2);
    const std::vector<unsigned char> garbage = {0x30, 0x03, 0x02, 0x01, 0x05};
    std::vector<unsigned char> cut(certDer_.begin(), certDer_.begin() + certDer_.size() / 2);
    struct Row
    {
        const char* what;
        const std::vector<unsigned char>* der;
        int cls;
        KvoStatus want;
    };
    const Row rows[] = {
        {"certificate", &certDer_, 2, 0},
        {"request", &p10, 3, 0},
        {"signed request", &p7, 8, 0},
        {"request as request context", &p10, 11, 0},
        {"signed request as request context", &p7, 11, 0},
        {"certificate as request", &certDer_, 3, 0xC080000Du},
        {"request as certificate", &p10, 2, 0xC080000Du},
        {"certificate as CRL", &certDer_, 6, 0xC080000Du},
        {"garbage", &garbage, 2, 0xC080000Du},
        {"cut certificate", &cut, 2, 0xC080000Du},
        {"PKCS#12 class", &certDer_, 4, 0xC0800011u},
        {"object base class", &certDer_, 1, 0xC0800011u},
        {"signed envelope class", &p7, 7, 0xC0800011u},
        {"class 0", &certDer_, 0, 0xC0800011u},
        {"class 15", &certDer_, 15, 0xC0800011u},
        {"class -1", &certDer_, -1, 0xC0800011u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        uint32_t size = 0;
        EXPECT_EQ(row.want, Kvo_GetX509ObjectBufView(row.der->data(), static_cast<uint32_t>(row.der->size()),
                                                     nullptr, &size, row.cls, 0));
        if (row.want == 0 && row.cls != 11) { // a request context has no view of its own
            EXPECT_GT(size, 1u);
        }
        TKvo509ObjInfo rec{};
        rec.Size = 2409;
        EXPECT_EQ(row.want, Kvo_GetX509ObjectBufDescriptor(
                                row.der->data(), static_cast<uint32_t>(row.der->size()), &rec, row.cls));
    }
    uint32_t size = 0;
    EXPECT_EQ(0xC080000Du, Kvo_GetX509ObjectBufView(nullptr, 100, nullptr, &size, 2, 0));
    EXPECT_EQ(0xC080000Du, Kvo_GetX509ObjectBufView(certDer_.data(), 0, nullptr, &size, 2, 0));
    EXPECT_EQ(0xC0800005u, Kvo_GetX509ObjectBufView(certDer_.data(), static_cast<uint32_t>(certDer_.size()),
                                                    nullptr, nullptr, 2, 0));

    // The view of the DER is the view of the own object.
    size = 0;
    ASSERT_EQ(0u, Kvo_GetX509ObjectBufView(certDer_.data(), static_cast<uint32_t>(certDer_.size()), nullptr,
                                           &size, 2, 0));
    std::string text(size, '\0');
    ASSERT_EQ(0u, Kvo_GetX509ObjectBufView(certDer_.data(), static_cast<uint32_t>(certDer_.size()),
                                           text.data(), &size, 2, 0));
    text.resize(size - 1);
    EXPECT_EQ(view(3, false), text);
}

} // namespace

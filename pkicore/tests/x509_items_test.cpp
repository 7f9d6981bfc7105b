// Certificate and request items of container lists over a chain and requests made by the openssl
// command line: the lists' stream form byte-exact, replacing a re-issued certificate in place,
// adding requests with and without replacement, chains built from the list, the root CA lookup,
// and the object buffer's own encoding and copies.
#include <pkicore/keys/TCSBaseKeysList.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCX509CertBuffer.h>
#include <pkicore/keys/TCX509ReqBuffer.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>

#include "mem_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Root, intermediate and leaf of one chain, a second issue of the leaf for the same key, a second
// root whose validity begins in a year, and PKCS#10 requests: two for the leaf's key, one for the
// intermediate's. Made once for the suite.
struct Chain
{
    Bytes root, inter, leaf, leafAgain, futureRoot;
    Bytes leafReq, leafReqAgain, interReq;
    std::string error;
};

std::string makeChain(const testsupport::TempDir& dir, Chain& c)
{
    {
        std::ofstream cnf(dir.file("ext.cnf"));
        cnf << "[ca]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
               "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n"
               "[leaf]\nbasicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
               "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid:always\n";
    }
    const std::string d = "'" + dir.path().string() + "'";
    const std::string key = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ";
    const std::string root =
        "openssl req -x509 -days 3650 -addext 'basicConstraints=critical,CA:TRUE' -addext "
        "'keyUsage=critical,keyCertSign,cRLSign' ";
    const std::string issue = "openssl x509 -req -days 3650 -extfile ext.cnf ";
    const std::string cmds[] = {
        key + "root.key",
        key + "inter.key",
        key + "leaf.key",
        key + "future.key",
        root + "-key root.key -subj '/O=Items/CN=Items Root' -set_serial 1 -out root.pem",
        root + "-key future.key -subj '/O=Items/CN=Items Future Root' -set_serial 9 -out future.pem",
        "openssl req -new -key inter.key -subj '/O=Items/CN=Items Intermediate' -out inter.csr",
        "openssl req -new -key leaf.key -subj '/O=Items/CN=Items Leaf' -out leaf.csr",
        issue + "-extensions ca -in inter.csr -CA root.pem -CAkey root.key -set_serial 2 -out inter.pem",
        issue + "-extensions leaf -in leaf.csr -CA inter.pem -CAkey inter.key -set_serial 3 -out leaf.pem",
        issue + "-extensions leaf -in leaf.csr -CA inter.pem -CAkey inter.key -set_serial 4 -out leaf2.pem",
        "openssl req -in leaf.csr -outform DER -out leaf_req.der",
        "openssl req -in inter.csr -outform DER -out inter_req.der",
        "openssl req -new -key leaf.key -subj '/O=Items/CN=Items Leaf Again' -outform DER -out leaf_req2.der",
    };
    std::string out;
    for (const std::string& cmd : cmds) {
        if (testsupport::runShell("cd " + d + " && " + cmd, &out) != 0) {
            return cmd + ": " + out;
        }
    }
    for (const char* name : {"root", "inter", "leaf", "leaf2", "future"}) {
        const std::string cmd =
            std::string("openssl x509 -in ") + name + ".pem -outform DER -out " + name + ".der";
        if (testsupport::runShell("cd " + d + " && " + cmd, &out) != 0) {
            return cmd + ": " + out;
        }
    }
    c.root = testsupport::readBytes(dir.file("root.der"));
    c.inter = testsupport::readBytes(dir.file("inter.der"));
    c.leaf = testsupport::readBytes(dir.file("leaf.der"));
    c.leafAgain = testsupport::readBytes(dir.file("leaf2.der"));
    c.leafReq = testsupport::readBytes(dir.file("leaf_req.der"));
    c.leafReqAgain = testsupport::readBytes(dir.file("leaf_req2.der"));
    c.interReq = testsupport::readBytes(dir.file("inter_req.der"));

    // The command line of this OpenSSL cannot date a certificate ahead: the future root is moved
    // a year on and signed again with its own key.
    const Bytes self = testsupport::readBytes(dir.file("future.der"));
    const unsigned char* p = self.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(self.size()));
    FILE* f = std::fopen(dir.file("future.key").c_str(), "r");
    EVP_PKEY* k = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f != nullptr) {
        std::fclose(f);
    }
    std::string err;
    if (x == nullptr || k == nullptr || X509_gmtime_adj(X509_getm_notBefore(x), 365L * 86400) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(x), 2 * 365L * 86400) == nullptr ||
        X509_sign(x, k, EVP_sha256()) <= 0) {
        err = "future root";
    } else {
        unsigned char* der = nullptr;
        const int n = i2d_X509(x, &der);
        c.futureRoot.assign(der, der + n);
        OPENSSL_free(der);
    }
    X509_free(x);
    EVP_PKEY_free(k);
    return err;
}

class X509Items : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        testsupport::TempDir dir;
        chain_ = new Chain;
        chain_->error = makeChain(dir, *chain_);
    }
    static void TearDownTestSuite()
    {
        delete chain_;
        chain_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(chain_->error.empty()) << chain_->error; }

    static const Chain& c() { return *chain_; }
    static int add(TCSBaseKeysList& list, const Bytes& der)
    {
        return list.addCertificate(der.data(), static_cast<int>(der.size()));
    }
    static Bytes streamOf(const TCSBaseKeysList& list)
    {
        MemStream s;
        EXPECT_EQ(0u, list.write(&MemStream::write, &s));
        return s.bytes;
    }
    static Bytes itemBytes(const TCSBaseBuff* item)
    {
        return Bytes(item->buffPtr(), item->buffPtr() + item->getSize());
    }
    static TCIdentifier keyIdOf(const Bytes& der)
    {
        TKvo509 cert(der.data(), static_cast<int>(der.size()));
        return TCIdentifier(cert.getKeyID());
    }
    // The request in the request context form a container keeps.
    static Bytes contextOf(const Bytes& p10)
    {
        TKvo509ReqCtx ctx;
        EXPECT_TRUE(ctx.assignReq(p10.data(), static_cast<int>(p10.size()), kcnRequest));
        Bytes der(static_cast<std::size_t>(ctx.derSize()));
        der.resize(static_cast<std::size_t>(ctx._do_i2d(der.data())));
        return der;
    }
    static int addReq(TCSBaseKeysList& list, const Bytes& der, bool replace)
    {
        return list.addRequest(der.data(), static_cast<int>(der.size()), replace);
    }

private:
    static Chain* chain_;
};

Chain* X509Items::chain_ = nullptr;

int countNulls(void* user, TCPrivateKey* key)
{
    *static_cast<int*>(user) += key == nullptr ? 1 : 0;
    return 0;
}

TEST_F(X509Items, ListRoundTripsByteExact)
{
    TCSBaseKeysList list(0x20 | KVO_LIST_CERTS);
    ASSERT_EQ(0, add(list, c().root));
    ASSERT_EQ(1, add(list, c().inter));
    ASSERT_EQ(2, add(list, c().leaf));
    const Bytes bytes = streamOf(list);

    // Type byte, count, then each certificate as a 32-bit size and its DER.
    Bytes expected{0x24, 0x03, 0x00};
    for (const Bytes* der : {&c().root, &c().inter, &c().leaf}) {
        const auto n = static_cast<uint32_t>(der->size());
        expected.insert(expected.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                         static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)});
        expected.insert(expected.end(), der->begin(), der->end());
    }
    EXPECT_EQ(expected, bytes);

    // Read into a list of another type: the stream's type byte decides the items' class.
    TCSBaseKeysList back(KVO_LIST_KEYS);
    MemStream s;
    s.bytes = bytes;
    ASSERT_EQ(0u, back.read(&MemStream::read, &s));
    EXPECT_EQ(bytes.size(), s.pos);
    ASSERT_EQ(3, back.getCount());
    EXPECT_EQ(bytes, streamOf(back));
    const char* names[] = {"Items Root", "Items Intermediate", "Items Leaf"};
    const Bytes* ders[] = {&c().root, &c().inter, &c().leaf};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(nullptr, back.asX509(i));
        EXPECT_STREQ(names[i], back.asX509(i)->commonName().c_str());
        EXPECT_EQ(0, back.at(i)->getID()->compare(keyIdOf(*ders[i])));
        EXPECT_EQ(i, back.indexById(keyIdOf(*ders[i])));
        EXPECT_EQ(nullptr, back.asTKvo509Req(i));
        EXPECT_EQ(nullptr, back.asPrivateKey(i));
    }
    // The identifier is the subject key identifier, not a hash of the DER.
    EXPECT_EQ(20, back.at(0)->getID()->getSize());
    EXPECT_EQ(nullptr, back.asX509(3));
    int nulls = 0;
    EXPECT_EQ(-1, back.enumeratePKeys(&nulls, &countNulls));
    EXPECT_EQ(3, nulls);

    // A copied list finds its items by identifier too.
    TCSBaseKeysList copy;
    ASSERT_EQ(0u, copy.copy(back));
    EXPECT_EQ(bytes, streamOf(copy));
    EXPECT_EQ(2, copy.indexById(keyIdOf(c().leaf)));
    ASSERT_NE(nullptr, copy.asX509(2));
    EXPECT_NE(back.asX509(2), copy.asX509(2));
}

TEST_F(X509Items, BadCertificateItemsLeaveTheListAsItWas)
{
    Bytes cut{0x04, 0x01, 0x00};
    const auto n = static_cast<uint32_t>(c().root.size());
    cut.insert(cut.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0});
    Bytes whole = cut;
    whole.insert(whole.end(), c().root.begin(), c().root.end());
    cut.insert(cut.end(), c().root.begin(), c().root.end() - 1);
    Bytes twoClaimed = whole;
    twoClaimed[1] = 2;
    const Bytes garbage{0x04, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x30, 0x02, 0x05, 0x00};
    struct Row
    {
        const char* name;
        Bytes bytes;
        KvoStatus expected;
    };
    const Row rows[] = {
        {"empty DER", {0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, KVO_E_DECODE_ASN1},
        {"not a certificate", garbage, KVO_E_DECODE_ASN1},
        {"DER cut", cut, KVO_E_READ},
        {"second item missing", twoClaimed, KVO_E_READ},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCSBaseKeysList list(KVO_LIST_CERTS);
        ASSERT_EQ(0, add(list, c().inter));
        const Bytes before = streamOf(list);
        MemStream s;
        s.bytes = row.bytes;
        EXPECT_EQ(row.expected, list.read(&MemStream::read, &s));
        EXPECT_EQ(before, streamOf(list));
    }
    TCSBaseKeysList list(KVO_LIST_CERTS);
    const uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(-1, list.addCertificate(junk, sizeof junk));
    EXPECT_EQ(-1, list.addCertificate(nullptr, 10));
    EXPECT_EQ(0, list.getCount());
}

TEST_F(X509Items, AddingTheSameKeyAgainReplacesInPlace)
{
    TCSBaseKeysList list(KVO_LIST_CERTS);
    ASSERT_EQ(0, add(list, c().root));
    ASSERT_EQ(1, add(list, c().leaf));
    ASSERT_EQ(2, add(list, c().inter));
    TCSBaseBuff* held = list.at(1);
    int bag = 0;
    held->setHPfx(&bag);
    const std::string oldSerial = list.asX509(1)->getSerialStr().c_str();

    // The second issue of the leaf has the same key, so the same identifier.
    EXPECT_EQ(1, add(list, c().leafAgain));
    EXPECT_EQ(3, list.getCount());
    EXPECT_EQ(held, list.at(1));
    EXPECT_EQ(c().leafAgain, itemBytes(held));
    EXPECT_EQ(nullptr, held->hPfx());
    EXPECT_NE(oldSerial, std::string(list.asX509(1)->getSerialStr().c_str()));
    EXPECT_EQ(0, held->getID()->compare(keyIdOf(c().leaf)));
    // The rest are untouched.
    EXPECT_EQ(c().root, itemBytes(list.at(0)));
    EXPECT_EQ(c().inter, itemBytes(list.at(2)));
}

TEST_F(X509Items, ChainsAndRootsComeFromTheList)
{
    TKvo509 leaf(c().leaf.data(), static_cast<int>(c().leaf.size()));
    TCSBaseKeysList list(KVO_LIST_CERTS);
    ASSERT_EQ(0, add(list, c().futureRoot));
    ASSERT_EQ(1, add(list, c().inter));
    ASSERT_EQ(2, add(list, c().root));

    TCXCertsChain chain;
    ASSERT_EQ(0u, list.loadChain(&chain, &leaf));
    ASSERT_EQ(3, chain.getCount());
    EXPECT_STREQ("Items Leaf", chain.at(0)->commonName().c_str());
    EXPECT_STREQ("Items Intermediate", chain.at(1)->commonName().c_str());
    ASSERT_NE(nullptr, chain.getRoot());
    EXPECT_STREQ("Items Root", chain.getRoot()->commonName().c_str());
    int failed = -5;
    EXPECT_EQ(0u, chain.verify(&failed, nullptr, nullptr));
    // The chain holds copies: the list's certificates stay its own.
    EXPECT_NE(list.asX509(2), chain.getRoot());

    EXPECT_EQ(KVO_E_NO_CERTIFICATE, list.loadChain(&chain, nullptr));
    EXPECT_EQ(KVO_E_MISSING_PARAM, list.loadChain(nullptr, &leaf));

    // The root of the leaf's chain, though another root CA comes first in the list.
    EXPECT_EQ(list.at(2), list.findCARootRec(&leaf, false));
    // Without a certificate: the first root CA.
    EXPECT_EQ(list.at(0), list.findCARootRec(nullptr, false));

    // Without the intermediate the chain breaks and the lookup falls back to the first root CA;
    // with the flag, the first one whose validity has not begun.
    TCSBaseKeysList partial(KVO_LIST_CERTS);
    ASSERT_EQ(0, add(partial, c().root));
    ASSERT_EQ(1, add(partial, c().futureRoot));
    EXPECT_EQ(KVO_E_CHAIN_BROKEN, partial.loadChain(&chain, &leaf));
    EXPECT_EQ(partial.at(0), partial.findCARootRec(&leaf, false));
    EXPECT_EQ(partial.at(1), partial.findCARootRec(&leaf, true));

    // A chain whose root is not in the list gives no item.
    TCSBaseKeysList noRoot(KVO_LIST_CERTS);
    ASSERT_EQ(0, add(noRoot, c().futureRoot));
    TKvo509 root(c().root.data(), static_cast<int>(c().root.size()));
    EXPECT_EQ(nullptr, noRoot.findCARootRec(&root, false));
    EXPECT_EQ(noRoot.at(0), noRoot.findCARootRec(nullptr, false));

    // Only certificate lists have roots.
    TCSBaseKeysList keys(KVO_LIST_KEYS);
    EXPECT_EQ(nullptr, keys.findCARootRec(nullptr, false));
    EXPECT_EQ(nullptr, keys.asX509(0));
}

TEST_F(X509Items, RequestListRoundTripsByteExact)
{
    // A context and a bare PKCS#10 request (which the context form also reads) keep their bytes.
    TCSBaseKeysList list(KVO_LIST_REQUESTS);
    const Bytes ctx = contextOf(c().leafReq);
    ASSERT_EQ(0, addReq(list, ctx, false));
    ASSERT_EQ(1, addReq(list, c().interReq, false));
    const Bytes bytes = streamOf(list);
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(Bytes({0x03, 0x02, 0x00}), Bytes(bytes.begin(), bytes.begin() + 3));

    TCSBaseKeysList back;
    MemStream s;
    s.bytes = bytes;
    ASSERT_EQ(0u, back.read(&MemStream::read, &s));
    EXPECT_EQ(bytes.size(), s.pos);
    EXPECT_EQ(bytes, streamOf(back));
    ASSERT_EQ(2, back.getCount());
    EXPECT_EQ(ctx, itemBytes(back.at(0)));
    EXPECT_EQ(c().interReq, itemBytes(back.at(1)));
    const char* names[] = {"Items Leaf", "Items Intermediate"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TKvo509Req* req = back.asTKvo509Req(i);
        ASSERT_NE(nullptr, req);
        EXPECT_STREQ(names[i], req->commonName().c_str());
        EXPECT_EQ(0, back.at(i)->getID()->compare(TCIdentifier(req->getKeyID())));
        EXPECT_GT(back.at(i)->getID()->getSize(), 0);
        EXPECT_EQ(i, back.indexById(*back.at(i)->getID()));
        EXPECT_EQ(nullptr, back.asX509(i));
    }
    EXPECT_NE(0, back.at(0)->compare(*back.at(1)));
    EXPECT_EQ(nullptr, back.findCARootRec(nullptr, false));

    TCSBaseKeysList copy;
    ASSERT_EQ(0u, copy.copy(back));
    EXPECT_EQ(bytes, streamOf(copy));
    ASSERT_NE(nullptr, copy.asTKvo509Req(1));
}

TEST_F(X509Items, AddingARequestForAHeldKeyReplacesOnlyWhenAsked)
{
    TCSBaseKeysList list(KVO_LIST_REQUESTS);
    const Bytes first = contextOf(c().leafReq);
    const Bytes again = contextOf(c().leafReqAgain);
    ASSERT_EQ(0, addReq(list, first, false));
    ASSERT_EQ(1, addReq(list, contextOf(c().interReq), false));

    // The same key without replacement: the old request stays.
    EXPECT_EQ(0, addReq(list, again, false));
    EXPECT_EQ(2, list.getCount());
    EXPECT_EQ(first, itemBytes(list.at(0)));
    EXPECT_STREQ("Items Leaf", list.asTKvo509Req(0)->commonName().c_str());

    // With replacement the old one goes and the new one is appended.
    EXPECT_EQ(1, addReq(list, again, true));
    EXPECT_EQ(2, list.getCount());
    EXPECT_EQ(again, itemBytes(list.at(1)));
    EXPECT_STREQ("Items Leaf Again", list.asTKvo509Req(1)->commonName().c_str());
    EXPECT_STREQ("Items Intermediate", list.asTKvo509Req(0)->commonName().c_str());

    const uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    EXPECT_EQ(-1, list.addRequest(junk, sizeof junk, true));
    EXPECT_EQ(-1, list.addRequest(nullptr, 5, true));
    EXPECT_EQ(2, list.getCount());

    // A request item reads only what decodes as a request.
    TCX509ReqBuffer item(c().root.data(), static_cast<int>(c().root.size()));
    EXPECT_EQ(0, item.getID()->getSize());
    EXPECT_EQ(KVO_E_DECODE_ASN1, item.loaded());
    TCX509ReqBuffer good(first.data(), static_cast<int>(first.size()));
    EXPECT_EQ(0, good.compare(*list.at(1)));
}

TEST_F(X509Items, ObjectBufferTakesAnObjectsEncoding)
{
    auto* cert = new TKvo509(c().inter.data(), static_cast<int>(c().inter.size()));
    TCX509ObjBuffer buf(cert);
    EXPECT_EQ(cert, buf.object());
    EXPECT_EQ(cert, buf.asX509());
    EXPECT_EQ(nullptr, buf.asReq());
    EXPECT_EQ(c().inter, itemBytes(&buf));
    EXPECT_EQ(0, buf.getID()->compare(keyIdOf(c().inter)));

    // Stream form and reading back through a certificate item.
    MemStream s;
    ASSERT_EQ(0u, buf.write(&MemStream::write, &s));
    TCX509CertBuffer back;
    ASSERT_EQ(0u, back.read(&MemStream::read, &s));
    EXPECT_EQ(0, back.compare(buf));
    EXPECT_EQ(c().inter, itemBytes(&back));

    // A copy decodes what it copied; one of different bytes compares different.
    TCX509CertBuffer copy;
    ASSERT_EQ(0u, copy.copy(buf));
    EXPECT_EQ(0, copy.compare(buf));
    ASSERT_NE(nullptr, copy.asX509());
    EXPECT_STREQ("Items Intermediate", copy.asX509()->commonName().c_str());
    TCX509CertBuffer other(c().root.data(), static_cast<int>(c().root.size()));
    EXPECT_NE(0, other.compare(buf));

    // An object that cannot be encoded leaves the buffer empty (but owned).
    EXPECT_FALSE(buf.set(new TKvo509(static_cast<X509*>(nullptr))));
    EXPECT_EQ(0, buf.getSize());
    EXPECT_EQ(0, buf.getID()->getSize());

    // After shutDown the buffer has no object left to decode into.
    other.shutDown();
    EXPECT_EQ(nullptr, other.object());
    EXPECT_EQ(0, other.getID()->getSize());
    ASSERT_EQ(0u, other.setData(c().root.data(), static_cast<int>(c().root.size())));
    EXPECT_EQ(KVO_E_NO_ITEM_CLASS, other.loaded());
}

} // namespace

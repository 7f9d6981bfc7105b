// Signed requests, revocation requests and messages: a request signed by its owner and a
// registration officer through files and signer-by-signer checks, the rights of each kind of
// signer, revocation requests with their entry and common name, message headers in the tag
// data, and what malformed or empty objects answer.
#include <pkicore/objects/envelopes/TKvo509Message.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <baselib/TCMemoryIOStream.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/ossl/pkcs/nskz_pk7.h>
#include <testsupport/softhsm.h>
#include <testsupport/temp_dir.h>
#include <testsupport/tz_scope.h>

#include "envelope_fixture.h"
#include "req_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr long kRevokedAt = 1704164645; // 2024-01-02 03:04:05 UTC

/// A key-container context with a fresh key and a self-issued certificate of it (a CA
/// certificate when ca is set), valid from fromDays to toDays around now.
struct Certifier
{
    Certifier(const char* cn, bool ca, long serial, long fromDays = -1, long toDays = 1)
        : ctx(generateDstuKey())
    {
        prepareCert(cert, cn, ctx.key(), ca, true);
        cert.setSerial(TCASN1Integer(serial));
        const long now = static_cast<long>(std::time(nullptr));
        ok =
            ctx.key() != nullptr && cert.mkSelfIssued(ctx, now + fromDays * 86400, now + toDays * 86400) == 0;
        cert.setCSP(ctx);
    }

    TestCsp ctx;
    TKvo509 cert;
    bool ok = false;
};

/// The owner's request: the certificate's subject and key, signed with that key.
reqfx::ReqPtr ownerRequest(const Certifier& owner)
{
    reqfx::ReqPtr req(X509_REQ_new());
    X509_REQ_set_version(req.get(), 0);
    X509_REQ_set_subject_name(req.get(), X509_get_subject_name(owner.cert.getCert()));
    if (X509_REQ_set_pubkey(req.get(), owner.ctx.key()) != 1 ||
        X509_REQ_sign(req.get(), owner.ctx.key(), nullptr) <= 0) {
        return nullptr;
    }
    return req;
}

Bytes encode(TKvo509Base& obj)
{
    Bytes der(static_cast<std::size_t>(obj.derSize()));
    const int n = obj._do_i2d(der.data());
    der.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return der;
}

/// The signature bytes of the i-th signer of an envelope.
Bytes signatureOf(TKvoNPkcs7& env, int i)
{
    STACK_OF(NSKZ_PKCS7_SIGNER_INFO)* signers = NSKZ_PKCS7_get_signer_info(env.get(false));
    if (signers == nullptr || i >= sk_NSKZ_PKCS7_SIGNER_INFO_num(signers)) {
        return {};
    }
    return envfx::bytesOf(sk_NSKZ_PKCS7_SIGNER_INFO_value(signers, i)->enc_digest);
}

std::string str(const TCString& s)
{
    return std::string(s.c_str(), s.length());
}

class SignedRequest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_NE(0, Kvo_OSSLInit()); }
};

// The owner and a CA officer sign; the request survives DER and PEM files and every signer
// verifies on its own; one flipped byte of the owner's signature fails the owner only.
TEST_F(SignedRequest, OwnerAndOfficerSignAndVerifySignerBySigner)
{
    Certifier owner("Owner", false, 1);
    Certifier officer("Officer", true, 2);
    ASSERT_TRUE(owner.ok && officer.ok);
    reqfx::ReqPtr raw = ownerRequest(owner);
    ASSERT_TRUE(raw);
    TKvo509Req req(raw.get());
    const Bytes reqDer = reqfx::reqDer(raw.get());

    TKvoSignedReq signedReq(&req);
    EXPECT_EQ(kcnSignReq, signedReq.getClass());
    EXPECT_FALSE(signedReq.empty());
    EXPECT_EQ(0, signedReq.numOfSign());
    EXPECT_TRUE(signedReq.getKeyID() == req.getKeyID());
    int index = -1;
    EXPECT_EQ(KVO_E_VERIFY, static_cast<std::uint32_t>(signedReq.verifyAll(index)));
    EXPECT_EQ(0, index);

    ASSERT_EQ(0, signedReq.x509Sign(&owner.cert));
    ASSERT_EQ(0, signedReq.x509Sign(&officer.cert));
    signedReq.addCert(&owner.cert, true);
    signedReq.addCert(&officer.cert, true);
    ASSERT_EQ(2, signedReq.numOfSign());
    EXPECT_TRUE(signedReq.isSelfIssued());
    const Bytes der = encode(signedReq);

    testsupport::TempDir dir;
    for (const bool pem : {false, true}) {
        SCOPED_TRACE(pem ? "PEM" : "DER");
        const std::string path = dir.file(pem ? "req.pem" : "req.rq7");
        ASSERT_TRUE(signedReq.write(TCString(path.c_str()), pem));
        TKvoSignedReq back{TCString(path.c_str())};
        EXPECT_EQ(kcnSignReq, back.getClass());
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(der, encode(back));
        EXPECT_EQ(reqDer, reqfx::reqDer(back.get()));
        EXPECT_EQ(0, back.verifyAll(index));
        EXPECT_EQ(2, index);
        EXPECT_EQ(0, back.x509verify(&owner.cert));
        EXPECT_EQ(0, back.x509verify(&officer.cert));
    }

    const Bytes sig = signatureOf(signedReq, 0);
    ASSERT_FALSE(sig.empty());
    Bytes flipped = der;
    const auto at = std::search(flipped.begin(), flipped.end(), sig.begin(), sig.end());
    ASSERT_NE(flipped.end(), at);
    at[static_cast<long>(sig.size() / 2)] ^= 0x01;
    TKvoSignedReq bad;
    ASSERT_NE(nullptr, bad.d2i(flipped.data(), static_cast<int>(flipped.size())));
    // The signers form a SET, so the encoding may order them either way: the count of signers
    // verified before the failure is 0 or 1.
    EXPECT_EQ(KVO_E_VERIFY, static_cast<std::uint32_t>(bad.verifyAll(index)));
    EXPECT_LT(index, 2);
    EXPECT_EQ(KVO_E_VERIFY, static_cast<std::uint32_t>(bad.x509verify(&owner.cert)));
    EXPECT_EQ(0, bad.x509verify(&officer.cert));
}

// A certificate a CA issues keeps its owner's identifier through DER, a file and a copy (its
// subject gains a serialNumber on issue, which must not change it): a request built from the
// certificate read back and signed by its owner verifies.
TEST_F(SignedRequest, OwnerSignsARequestFromTheIssuedCertificateReadBack)
{
    Certifier officer("Officer", true, 0x71);
    ASSERT_TRUE(officer.ok);
    TestCsp ownerCtx(generateDstuKey());
    ASSERT_NE(nullptr, ownerCtx.key());
    TKvo509 issued;
    prepareCert(issued, "Owner", ownerCtx.key(), false);
    ASSERT_EQ(0u, officer.cert.produseCertificate(&issued, -1, 30));
    const TCString id = issued.getUserID().toHex(false);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(str(id), str(issued.getSubjectSerial()));

    testsupport::TempDir dir;
    const std::string path = dir.file("owner.crt");
    ASSERT_TRUE(issued.write(TCString(path.c_str()), false));
    Bytes der = encode(issued);
    TKvo509 fromDer(der.data(), static_cast<int>(der.size()));
    TKvo509 fromFile{TCString(path.c_str())};
    TKvo509 copy(fromFile);
    for (TKvo509* back : {&fromDer, &fromFile, &copy}) {
        SCOPED_TRACE(back == &fromDer ? "DER" : back == &fromFile ? "file" : "copy");
        ASSERT_FALSE(back->empty());
        EXPECT_EQ(str(id), str(back->getUserID().toHex(false)));
        back->setCSP(ownerCtx);

        reqfx::ReqPtr raw(X509_REQ_new());
        X509_REQ_set_version(raw.get(), 0);
        X509_REQ_set_subject_name(raw.get(), X509_get_subject_name(back->getCert()));
        ASSERT_EQ(1, X509_REQ_set_pubkey(raw.get(), ownerCtx.key()));
        ASSERT_GT(X509_REQ_sign(raw.get(), ownerCtx.key(), nullptr), 0);
        TKvoSignedReq signedReq;
        ASSERT_TRUE(signedReq.set(raw.get()));
        EXPECT_TRUE(signedReq.isSelfRequest(back));
        ASSERT_EQ(0, signedReq.x509Sign(back));
        signedReq.addCert(back, true);
        int index = -1;
        EXPECT_EQ(0, signedReq.verifyAll(index));
        EXPECT_EQ(1, index);
    }
}

// Who may certify which kind of envelope: the owner's own certificate certifies its request
// without the request-signing flag, the revoked certificate its own revocation request, a CA
// either; a stranger neither; a message takes any signer.
TEST_F(SignedRequest, RightsOfEachKind)
{
    Certifier owner("Owner", false, 0x51);
    Certifier officer("Officer", true, 0x52);
    Certifier stranger("Stranger", false, 0x53);
    ASSERT_TRUE(owner.ok && officer.ok && stranger.ok);
    ASSERT_FALSE(owner.cert.canSignRequests() || owner.cert.isCA() || owner.cert.canSignRevRequests());
    ASSERT_FALSE(stranger.cert.canSignRequests() || stranger.cert.isCA() ||
                 stranger.cert.canSignRevRequests());

    reqfx::ReqPtr raw = ownerRequest(owner);
    ASSERT_TRUE(raw);
    TKvoSignedReq signedReq;
    ASSERT_TRUE(signedReq.set(raw.get()));
    TKvo509Rev entry(&owner.cert, 1, kRevokedAt, 0);
    TKvoRevReq revReq(&entry);
    TKvo509Message message;
    const unsigned char body[] = {0x02, 0x01, 0x05};
    ASSERT_TRUE(message.setData(body, sizeof body, 1));

    struct Row
    {
        const char* name;
        TKvoNPkcs7* env;
        bool owner, officer, stranger;
    };
    for (const Row& row : {Row{"signed request", &signedReq, true, true, false},
                           Row{"revocation request", &revReq, true, true, false},
                           Row{"message", &message, true, true, true}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.owner, row.env->x509verifyRightsInt(&owner.cert));
        EXPECT_EQ(row.officer, row.env->x509verifyRightsInt(&officer.cert));
        EXPECT_EQ(row.stranger, row.env->x509verifyRightsInt(&stranger.cert));
        // Without the right nothing is signed and nothing verifies.
        const int expected = row.stranger ? 0 : static_cast<int>(KVO_E_NO_AUTHORITY);
        EXPECT_EQ(expected, row.env->x509Sign(&stranger.cert));
        EXPECT_EQ(row.stranger ? 1 : 0, row.env->numOfSign());
    }
    EXPECT_FALSE(signedReq.x509verifyRightsInt(nullptr));
    EXPECT_FALSE(revReq.x509verifyRightsInt(nullptr));
    EXPECT_TRUE(signedReq.isSelfRequest(&owner.cert));
    EXPECT_FALSE(signedReq.isSelfRequest(&stranger.cert));
    EXPECT_TRUE(revReq.isSameRequest(&owner.cert));
    EXPECT_FALSE(revReq.isSameRequest(&officer.cert));
}

// Two objects that both lack an identifier are not the same owner: an empty request is not
// certified by an empty certificate, an empty revocation request is not "the" revoked one.
TEST_F(SignedRequest, EmptyIdentifiersNeverMatch)
{
    reqfx::PkeyPtr key = reqfx::dstuKey();
    reqfx::ReqPtr raw(X509_REQ_new());
    ASSERT_EQ(1, X509_REQ_set_pubkey(raw.get(), key.get()));
    ASSERT_GT(X509_REQ_sign(raw.get(), key.get(), nullptr), 0);
    TKvoSignedReq nameless;
    ASSERT_TRUE(nameless.set(raw.get()));
    ASSERT_TRUE(nameless.getUserID().empty());
    TKvo509 blank;
    ASSERT_TRUE(blank.getUserID().empty());
    ASSERT_TRUE(blank.getKeyID().empty());
    EXPECT_FALSE(nameless.isSelfRequest(&blank));
    EXPECT_FALSE(nameless.x509verifyRightsInt(&blank));

    TKvoRevReq noEntry;
    EXPECT_FALSE(noEntry.isSameRequest(&blank));
    EXPECT_FALSE(noEntry.x509verifyRightsInt(&blank));

    TKvoSignedReq none;
    EXPECT_FALSE(none.isSameRequest(&blank));
    EXPECT_FALSE(none.isSelfRequest(nullptr));
}

// Empty and malformed signed requests: no request, no view beyond the notice, no signing.
TEST_F(SignedRequest, EmptyAndMalformed)
{
    TKvoSignedReq none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(kcnSignReq, none.getClass());
    EXPECT_FALSE(none.set(static_cast<X509_REQ*>(nullptr)));
    EXPECT_FALSE(none.setReq(nullptr));
    EXPECT_TRUE(none.getKeyID().empty());
    TCString html;
    none.getView(html, false);
    EXPECT_EQ("<<Запрос отсутствует>>", str(html));

    Bytes garbage = {0x30, 0x03, 0x02, 0x01};
    EXPECT_EQ(nullptr, none.d2i(garbage.data(), static_cast<int>(garbage.size())));
    EXPECT_TRUE(none.empty());

    // An envelope that carries a revoked entry is no signed request.
    TKvo509Rev entry(TCASN1Integer(static_cast<long>(5)), TCASN1Time(kRevokedAt));
    TKvoRevReq revReq(&entry);
    TKvoSignedReq wrong(revReq.TKvoNPkcs7::get(false));
    EXPECT_TRUE(wrong.empty());
    EXPECT_EQ(nullptr, wrong.get());

    testsupport::TempDir dir;
    EXPECT_FALSE(none.read(TCString(dir.file("missing.rq7").c_str())));
    EXPECT_EQ(kcnSignReq, none.getClass());
    none.clean();
    EXPECT_EQ(kcnSignReq, none.getClass());
}

// The view shows a rejection as text (markup from the envelope is escaped), the request and the
// signers; a copy is a signed request of its own.
TEST_F(SignedRequest, ViewAndCopy)
{
    Certifier owner("Owner", false, 7);
    ASSERT_TRUE(owner.ok);
    reqfx::ReqPtr raw = ownerRequest(owner);
    ASSERT_TRUE(raw);
    TKvoSignedReq signedReq;
    ASSERT_TRUE(signedReq.set(raw.get()));
    ASSERT_EQ(0, signedReq.x509Sign(&owner.cert));
    signedReq.addCert(&owner.cert, true);
    ASSERT_TRUE(signedReq.setRejectInfo("<script>", 7));

    TCString html;
    signedReq.getView(html, false);
    const std::string view = str(html);
    EXPECT_NE(std::string::npos, view.find("&lt;script&gt;"));
    EXPECT_EQ(std::string::npos, view.find("<script>"));
    EXPECT_NE(std::string::npos, view.find("Запрос удостоверен"));

    std::unique_ptr<TKvo509Base> copy(signedReq.duplicate());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(kcnSignReq, copy->getClass());
    EXPECT_EQ(encode(signedReq), encode(*copy));
    auto* asSigned = dynamic_cast<TKvoSignedReq*>(copy.get());
    ASSERT_NE(nullptr, asSigned);
    EXPECT_EQ(reqfx::reqDer(raw.get()), reqfx::reqDer(asSigned->get()));
}

// A revocation request carries its entry through a signed file: serial, reason, date and key
// identifier come back; the common name travels as additional data.
TEST_F(SignedRequest, RevocationRequestRoundTrips)
{
    Certifier owner("Owner", false, 0x61);
    Certifier officer("Officer", true, 0x62);
    ASSERT_TRUE(owner.ok && officer.ok);
    TKvo509Rev entry(&owner.cert, 1, kRevokedAt, 0);
    TKvoRevReq revReq(&entry);
    EXPECT_EQ(kcnRevReq, revReq.getClass());
    ASSERT_FALSE(revReq.empty());
    ASSERT_EQ(0, revReq.x509Sign(&owner.cert));
    ASSERT_EQ(0, revReq.x509Sign(&officer.cert));
    revReq.addCert(&owner.cert, true);
    revReq.addCert(&officer.cert, true);

    testsupport::TempDir dir;
    const std::string path = dir.file("rev.rv7");
    ASSERT_TRUE(revReq.write(TCString(path.c_str()), false));
    TKvoRevReq back;
    ASSERT_TRUE(back.read(TCString(path.c_str())));
    EXPECT_EQ(encode(revReq), encode(back));
    int index = -1;
    EXPECT_EQ(0, back.verifyAll(index));
    EXPECT_EQ(2, index);
    EXPECT_TRUE(back.getSerial() == owner.cert.getSerial());
    EXPECT_EQ(1, back.getRevokeReason());
    {
        // The revocation date is the instant, whatever the zone.
        TzScope kyiv("Europe/Kyiv");
        EXPECT_EQ(kRevokedAt, back.getRevokeTime());
    }
    EXPECT_TRUE(back.getKeyID() == revReq.getKeyID());
    EXPECT_FALSE(back.getDBIDStr().isEmpty());

    // Without a subject key identifier the serial's octets stand for the key ID.
    TKvo509Rev bare(TCASN1Integer(static_cast<long>(0x0102)), TCASN1Time(kRevokedAt));
    TKvoRevReq bareReq(&bare);
    const unsigned char serialOctets[] = {0x01, 0x02};
    EXPECT_TRUE(bareReq.getKeyID() == TCASN1OctetString(serialOctets, 2));

    // The common name and status survive the additional data; a short stream is a clear failure.
    revReq.assignCommonName("Іван Петренко");
    revReq.setStatus(0x1003);
    TCMemoryIOStream stream;
    ASSERT_EQ(0, revReq.writeAdditionalData(&stream));
    ASSERT_EQ(0, stream.seek(0, SEEK_SET));
    TKvoRevReq fresh;
    ASSERT_EQ(0, fresh.readAdditionalData(&stream));
    EXPECT_EQ(str(revReq.commonName()), str(fresh.commonName()));
    EXPECT_EQ(0x1003, *fresh.status());
    unsigned char four[4] = {3, 0x10, 0, 0};
    TCMemoryIOStream statusOnly(four, 4, 0);
    EXPECT_EQ(KVO_E_LOAD_OBJECT, static_cast<std::uint32_t>(fresh.readAdditionalData(&statusOnly)));
    EXPECT_EQ(KVO_E_SAVE_OBJECT, static_cast<std::uint32_t>(fresh.writeAdditionalData(nullptr)));

    // A copy keeps the revoked certificate's object.
    revReq.revokedCert(true)->operator=(owner.cert);
    TKvoRevReq copy(revReq);
    ASSERT_NE(nullptr, copy.revokedCert(false));
    EXPECT_TRUE(copy.revokedCert(false)->getSerial() == owner.cert.getSerial());
    EXPECT_EQ(nullptr, back.revokedCert(false));
}

// A message's header travels in the tag data (8 bytes, little-endian, magic first) and comes back
// from the encoding; another magic or another tag form is no message.
TEST_F(SignedRequest, MessageHeaders)
{
    const unsigned char body[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    TKvo509Message message;
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(kcnMessage, message.getClass());
    ASSERT_TRUE(message.setData(body, sizeof body, 3));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(3, message.messageType());
    unsigned char tag[16] = {};
    int len = sizeof tag;
    ASSERT_TRUE(message.getTagData(tag, len));
    const Bytes wantTag = {0x4D, 0x6F, 0x76, 0x4B, 0x03, 0x00, 0x00, 0x00};
    EXPECT_EQ(wantTag, Bytes(tag, tag + len));

    Bytes der = encode(message);
    TKvo509Message back;
    ASSERT_NE(nullptr, back.d2i(der.data(), static_cast<int>(der.size())));
    EXPECT_FALSE(back.empty());
    EXPECT_EQ(3, back.messageType());
    EXPECT_EQ(der, encode(back));
    unsigned n = 0;
    const unsigned char* data = back.getData(n);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(Bytes(body, body + sizeof body), Bytes(data, data + n));

    // The held type changes alone; the tag only with the next setData.
    back.setMessageType(9);
    EXPECT_EQ(9, back.messageType());
    EXPECT_TRUE(back.loadHeader());
    EXPECT_EQ(3, back.messageType());

    struct Row
    {
        const char* name;
        Bytes tag;
    };
    for (const Row& row : {Row{"other magic", {0x4D, 0x6F, 0x76, 0x4C, 0x03, 0x00, 0x00, 0x00}},
                           Row{"numeric code", {0x05, 0x00, 0x00, 0x00}},
                           Row{"header and more", {0x4D, 0x6F, 0x76, 0x4B, 0x03, 0x00, 0x00, 0x00, 0x00}}}) {
        SCOPED_TRACE(row.name);
        TKvoNPkcs7 env(message.get(false));
        ASSERT_TRUE(env.setTagData(row.tag.data(), static_cast<int>(row.tag.size())));
        TKvo509Message other(env.get(false));
        EXPECT_TRUE(other.empty());
        EXPECT_EQ(0, other.messageType());
    }

    // Only one whole DER element is a message body.
    const unsigned char notDer[] = {0x01, 0x02, 0x03};
    const unsigned char trailing[] = {0x02, 0x01, 0x05, 0x00};
    EXPECT_FALSE(message.setData(notDer, sizeof notDer, 3));
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(message.setData(trailing, sizeof trailing, 3));
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(message.setData(nullptr, 0, 3));
    message.clean();
    EXPECT_EQ(kcnMessage, message.getClass());
}

// An envelope file that picked up bytes after the envelope on its way (a line end, CR LF, NUL
// padding) reads as its decoding does: the first envelope, whole, with what the kind takes out of
// it (the request, the revoked entry, the message header). Such a file used to open as nothing.
TEST_F(SignedRequest, EnvelopeFilesWithBytesAfterTheEnvelopeReadAsTheirDecoding)
{
    Certifier owner("Owner", false, 0x81);
    ASSERT_TRUE(owner.ok);
    reqfx::ReqPtr raw = ownerRequest(owner);
    ASSERT_TRUE(raw);
    TKvoSignedReq signedReq;
    ASSERT_TRUE(signedReq.set(raw.get()));
    ASSERT_EQ(0, signedReq.x509Sign(&owner.cert));
    TKvo509Rev entry(&owner.cert, 1, kRevokedAt, 0);
    TKvoRevReq revReq(&entry);
    ASSERT_EQ(0, revReq.x509Sign(&owner.cert));
    const unsigned char body[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    TKvo509Message message;
    ASSERT_TRUE(message.setData(body, sizeof body, 3));
    TKvoNPkcs7 envelope(signedReq.TKvoNPkcs7::get(false));

    struct Kind
    {
        const char* name;
        TKvoNPkcs7& sample;
        std::function<std::unique_ptr<TKvoNPkcs7>()> fresh;
        // What the kind takes out of its envelope, as the sample holds it.
        std::function<std::string(TKvoNPkcs7&)> content;
    };
    const Kind kinds[] = {
        {"signed envelope", envelope, [] { return std::make_unique<TKvoNPkcs7>(); },
         [](TKvoNPkcs7& e) { return str(e.getSignerKeyIDStr(0)); }},
        {"signed request", signedReq, [] { return std::make_unique<TKvoSignedReq>(); },
         [](TKvoNPkcs7& e) {
             const X509_REQ* req = static_cast<TKvoSignedReq&>(e).get();
             const Bytes der = req != nullptr ? reqfx::reqDer(req) : Bytes();
             return std::string(der.begin(), der.end());
         }},
        {"revocation request", revReq, [] { return std::make_unique<TKvoRevReq>(); },
         [](TKvoNPkcs7& e) { return str(static_cast<TKvoRevReq&>(e).getSerial().toHex()); }},
        {"message", message, [] { return std::make_unique<TKvo509Message>(); },
         [](TKvoNPkcs7& e) { return std::to_string(static_cast<TKvo509Message&>(e).messageType()); }},
    };
    const struct
    {
        const char* name;
        Bytes bytes;
    } suffixes[] = {{"LF", {'\n'}}, {"CR LF", {'\r', '\n'}}, {"two NUL bytes", {0, 0}}};

    testsupport::TempDir dir;
    for (const Kind& kind : kinds) {
        const Bytes der = encode(kind.sample);
        ASSERT_FALSE(der.empty()) << kind.name;
        const std::string want = kind.content(kind.sample);
        ASSERT_FALSE(want.empty()) << kind.name;
        for (const auto& suffix : suffixes) {
            SCOPED_TRACE(std::string(kind.name) + ", " + suffix.name);
            Bytes bytes = der;
            bytes.insert(bytes.end(), suffix.bytes.begin(), suffix.bytes.end());
            const std::string path = dir.file("envelope.p7n");
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            }

            std::unique_ptr<TKvoNPkcs7> decoded = kind.fresh();
            EXPECT_EQ(bytes.data() + der.size(), decoded->d2i(bytes.data(), static_cast<int>(bytes.size())));
            std::unique_ptr<TKvoNPkcs7> read = kind.fresh();
            const bool opened = read->read(TCString(path.c_str()));
            EXPECT_TRUE(opened);
            if (!opened) {
                continue;
            }
            EXPECT_FALSE(read->empty());
            EXPECT_EQ(der, encode(*read));
            EXPECT_EQ(encode(*decoded), encode(*read));
            EXPECT_EQ(want, kind.content(*read));
        }
    }
}

// The certifiers' dates: an expired certifier is flagged and shown; an expired certificate of
// someone else is not the owner's own; temporary certificates give no earlier end date.
TEST_F(SignedRequest, CertifierDates)
{
    Certifier expiredOwner("Owner", false, 0x71, -30, -2);
    Certifier validOwner("Owner", false, 0x72, -1, 400);
    Certifier expiredOther("Other", true, 0x73, -30, -2);
    ASSERT_TRUE(expiredOwner.ok && validOwner.ok && expiredOther.ok);
    reqfx::ReqPtr raw = ownerRequest(validOwner);
    ASSERT_TRUE(raw);

    struct Row
    {
        const char* name;
        std::vector<Certifier*> attached;
        bool expiredFlag;
        bool onlySelfExpired;
        int index;
    };
    const Row rows[] = {
        {"none attached", {}, false, true, -1},
        {"valid own", {&validOwner}, false, true, -1},
        {"expired own", {&validOwner, &expiredOwner}, true, true, 1},
        {"expired other", {&expiredOther, &validOwner}, true, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TKvoSignedReq signedReq;
        ASSERT_TRUE(signedReq.set(raw.get()));
        for (Certifier* c : row.attached) {
            signedReq.addCert(&c->cert, true);
        }
        signedReq.checkGenDates();
        EXPECT_EQ(row.expiredFlag, (signedReq.getFlags() & kvoRfIssuerKeyExpired) != 0);
        int index = 7;
        EXPECT_EQ(row.onlySelfExpired, signedReq.isExpiredSelfCertOnlyOrNone(index));
        EXPECT_EQ(row.index, index);
        TCString html;
        signedReq.getView(html, false);
        EXPECT_EQ(row.expiredFlag,
                  str(html).find("Просрочен сертификат удостоверителя") != std::string::npos);
    }

    TKvoSignedReq signedReq;
    ASSERT_TRUE(signedReq.set(raw.get()));
    EXPECT_EQ(0, signedReq.getPrevCertNATime(false));
    // Attached certificates with no start certificate after them are the owner's temporary
    // (start) ones: none of them is an earlier working certificate.
    signedReq.addCert(&expiredOther.cert, true);
    signedReq.addCert(&validOwner.cert, true);
    ASSERT_TRUE(signedReq.issuers().at(1)->isStart());
    EXPECT_EQ(0, signedReq.getPrevCertNATime(false));
}

} // namespace

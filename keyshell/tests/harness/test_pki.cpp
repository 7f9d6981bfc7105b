// The viewer tests' PKI: containers, the test CA and the issuing registration service.
#include "harness/test_pki.h"

#include <baselib/TCStringList.h>

#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace kstest {

namespace {

using demopki::kDay;

// The outcome travels in the reason phrase; the HTTP code stays 200 even for a refusal, and the
// body is empty.
RaReply textReply(const std::string& reason)
{
    RaReply r;
    r.reason = reason;
    return r;
}

} // namespace

// Asks for the size first, then encodes into a buffer of exactly that size. A different length
// from the second call counts as failure and clears the result.
std::vector<std::uint8_t> derOf(TKvo509Base& obj)
{
    const int n = obj.derSize();
    std::vector<std::uint8_t> der(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n <= 0 || obj._do_i2d(der.data()) != n) {
        der.clear();
    }
    return der;
}

// Both the keys of issued_ and the identifiers asked for pass through here, so lookups do not
// depend on letter case.
std::string upperHex(const std::string& hex)
{
    std::string out(hex);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// A failure is only printed and leaves root null, so users of the CA must test root, as
// issuedCertificate and crlOf do.
TestCa::TestCa(const char* cn) : demopki::Ca(cn, static_cast<long>(std::time(nullptr)))
{
    if (root == nullptr) {
        std::fprintf(stderr, "the test CA's keys or its root cannot be made\n");
    }
}

std::unique_ptr<TKvo509> TestCa::issue(const std::vector<std::uint8_t>& der, int objClass, long startsIn)
{
    std::vector<std::uint8_t> copy(der);
    std::unique_ptr<TKvo509> cert;
    // Class 3 is a bare request and class 8 a signed wrapper around one. Any other class leaves
    // cert null and ends in a null result.
    if (objClass == 3) {
        TKvo509Req req(copy.data(), static_cast<unsigned>(copy.size()));
        if (!req.empty()) {
            cert = std::make_unique<TKvo509>(&req);
        }
    } else if (objClass == 8) {
        TKvoSignedReq signedReq;
        unsigned char* end = signedReq.d2i(copy.data(), static_cast<int>(copy.size()));
        if (end != copy.data() && signedReq.getReq() != nullptr && !signedReq.getReq()->empty()) {
            cert = std::make_unique<TKvo509>(signedReq.getReq());
        }
    }
    const long now = static_cast<long>(std::time(nullptr));
    // startsIn moves only the beginning: with 3600 the certificate becomes valid in an hour, yet
    // still ends 365 days from now.
    if (cert == nullptr || csp->produceCertificate(cert.get(), now + startsIn, now + 365 * kDay) != 0) {
        return nullptr;
    }
    return cert;
}

void IssuingService::setObjectStatus(std::uint32_t status, const std::string& utf8Text)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // Status and text change under one lock, so an answer cannot mix old and new. An empty text
    // selects the default wording in answer().
    objectStatus_ = status;
    statusText_ = utf8Text;
}

void IssuingService::setValidityStart(long startsIn)
{
    const std::lock_guard<std::mutex> hold(lock_);
    startsIn_ = startsIn;
}

std::map<std::string, std::vector<std::uint8_t>> IssuingService::issued() const
{
    const std::lock_guard<std::mutex> hold(lock_);
    return issued_;
}

// Called through handler() on the service's thread while a test may change settings, so the lock
// is held for the whole decision. A registration stores the certificate by key identifier;
// getObjectStatus and getObject then look it up.
RaReply IssuingService::answer(const RaRequest& request)
{
    const std::string mode = request.param("mode");
    const std::string id = upperHex(request.param("id"));
    const std::lock_guard<std::mutex> hold(lock_);
    // Must precede the general registration branch, where TestCa::issue would refuse class 9. It
    // only acknowledges: issued_ is left unchanged.
    if (mode == "regX509Object" && request.objClass() == 9) {
        return textReply(utf8(u8"0x00000000:Запрос на отмену принят"));
    }
    if (mode == "regX509Object") {
        std::unique_ptr<TKvo509> cert = ca_.issue(request.body, request.objClass(), startsIn_);
        if (cert == nullptr) {
            return textReply(utf8(u8"0xC0900019:Запрос на сертификат отклонен"));
        }
        // A second request for the same key replaces the earlier certificate.
        issued_[upperHex(cert->getKeyIDStr().c_str())] = derOf(*cert);
        return textReply(utf8(u8"0x00000000:Запрос принят"));
    }
    if (mode == "getObjectStatus") {
        if (issued_.count(id) == 0) {
            return textReply(utf8(u8"0xC090001F:Объект не найден"));
        }
        // The reason phrase says that the query succeeded; the object's own status goes in the
        // body, so 0x1008 becomes "0x00001008:" and the text.
        RaReply r = textReply("0x00000000");
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", objectStatus_);
        const std::string body =
            std::string(code) + ":" + (statusText_.empty() ? utf8(u8"Сертификат издан") : statusText_);
        r.body.assign(body.begin(), body.end());
        return r;
    }
    if (mode == "getObject" && request.objClass() == 2) {
        RaReply r = textReply("0x00000000:OK");
        if (issued_.count(id) != 0) {
            r.body = issued_[id];
            return r;
        }
        // The root is not kept in issued_, so it is compared separately and encoded on demand.
        if (ca_.root != nullptr && upperHex(ca_.root->getKeyIDStr().c_str()) == id) {
            r.body = derOf(*ca_.root);
            return r;
        }
    }
    return textReply(utf8(u8"0xC090001F:Объект не найден"));
}

// The ASSERT macros return from this function only; the calling test goes on unless it checks for
// a fatal failure itself.
void writeCryptoTemplate(const std::string& file, int profileNumber, const char* caption, bool withKA)
{
    TKvoP12Template t;
    TCDSTUDomainPars sign;
    ASSERT_EQ(0u, sign.setAlgID(kTemplateSignWord));
    ASSERT_EQ(0u, t.addParameters(&sign, 1));
    TCDSTUDomainPars ka;
    ASSERT_EQ(0u, ka.setAlgID(kTemplateEncodeWord));
    ASSERT_EQ(0u, t.addParameters(&ka, 2));
    // Without key agreement the profile gets -1 in place of entry 2, though entry 2 itself is
    // still in the template.
    ASSERT_NE(nullptr, t.addProfile(profileNumber, caption, 1, withKA ? 2 : -1));
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_EQ(0u, saveP12Template(file.c_str(), &t));
}

std::vector<std::string> pendingIds(TKvo509Csp& csp)
{
    TCStringList list;
    csp.getReqsIDList(list);
    std::vector<std::string> ids;
    for (int i = 0; i < list.count(); ++i) {
        ids.emplace_back(list.at(i)->c_str());
    }
    return ids;
}

} // namespace kstest

// A PKI of the viewer's tests: key containers with default DSTU 4145 parameters, a test CA with a
// self-issued root, and a registration service that issues real certificates from that CA for the
// requests it receives.
#pragma once

#include "harness/ra_standin.h"

#include <demo_pki.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kstest {

// Names and contexts of the demonstration PKI.
using demopki::nameOf;
using demopki::newContext;
/// The DER of an object; empty when it does not encode.
std::vector<std::uint8_t> derOf(TKvo509Base& obj);
/// Upper-case hexadecimal text of a key identifier as the client sends it.
std::string upperHex(const std::string& hex);

/// A CA of the demonstration PKI whose root is valid from a day ago for five years, and which
/// issues certificates for requests as they reach a registration service.
struct TestCa : demopki::Ca
{
    explicit TestCa(const char* cn);
    /// A certificate issued from the request (DER, class 3 or 8), valid from startsIn seconds from
    /// now (an hour ago by default) for a year; null when it cannot be read or issued.
    std::unique_ptr<TKvo509> issue(const std::vector<std::uint8_t>& der, int objClass, long startsIn = -3600);
};

/// A registration service over a test CA: registered requests get certificates at once, their
/// status is 0x1008 (or objectStatus when set), and certificates and the CA's root are fetched by
/// key identifier. Unknown objects are answered "0xC090001F:Объект не найден" with no body. Use
/// through handler().
class IssuingService
{
public:
    explicit IssuingService(TestCa& ca) : ca_(ca) {}
    RaStandIn::Handler handler()
    {
        return [this](const RaRequest& r) { return answer(r); };
    }
    RaReply answer(const RaRequest& request);

    /// The object status that status queries answer (0x1008 at start).
    void setObjectStatus(std::uint32_t status, const std::string& utf8Text);
    /// Certificates issued from now on are valid from startsIn seconds from the moment of issue
    /// (-3600 at start: an hour ago); a positive value gives a certificate of a later date.
    void setValidityStart(long startsIn);
    /// The certificates issued so far, by upper-case key identifier.
    std::map<std::string, std::vector<std::uint8_t>> issued() const;

private:
    TestCa& ca_;
    mutable std::mutex lock_;
    std::map<std::string, std::vector<std::uint8_t>> issued_;
    std::uint32_t objectStatus_ = 0x1008;
    long startsIn_ = -3600;
    std::string statusText_;
};

/// The parameter words of the templates tests write: DSTU 4145 curve 1, the smallest standard
/// curve, for signatures and for key agreement.
inline constexpr std::uint16_t kTemplateSignWord = demopki::kSignWord;
inline constexpr std::uint16_t kTemplateEncodeWord = demopki::kEncodeWord;

/// Writes a crypto-parameter template (creating its folder): entry 1 for signatures, entry 2 for
/// key agreement, and the record of profileNumber captioned caption, naming entry 2 only withKA.
/// Fails the calling test when it cannot be written.
void writeCryptoTemplate(const std::string& file, int profileNumber, const char* caption, bool withKA);

/// The identifiers of the requests the container holds that wait for their certificates.
std::vector<std::string> pendingIds(TKvo509Csp& csp);

} // namespace kstest

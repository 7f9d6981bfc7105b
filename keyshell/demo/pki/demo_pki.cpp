// The demonstration PKI: names, contexts, the CA and an owner's key-agreement keys.
#include "demo_pki.h"

#include <baselib/TCString.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace demopki {

namespace {

// The extension that names a certificate's profile.
constexpr const char* kProfileExtOid = "1.3.6.1.4.1.7845.2.1.3";

} // namespace

// Appends the entries in the order given: location -1 adds at the end, set 0 starts a new RDN for
// each, and length -1 takes the value up to its terminating zero.
TKvo509Name nameOf(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    const kvo::ossl::Ptr<X509_NAME, X509_NAME_free> n(X509_NAME_new());
    for (const auto& [field, value] : entries) {
        X509_NAME_add_entry_by_txt(n.get(), field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
    }
    return TKvo509Name(n.get());
}

TKvo509Name nameOf(const char* utf8Cn)
{
    return nameOf({{"CN", utf8Cn}});
}

// Signature parameters are always set, key-agreement ones only on request. Both go in before
// initID.
std::unique_ptr<TKvo509Csp> newContext(bool withKeyAgreementPars)
{
    auto ctx = std::make_unique<TCBaseUserKeysContext>();
    TCDSTUDomainPars sign;
    sign.setAlgID(kSignWord);
    ctx->setDefSignPars(&sign);
    if (withKeyAgreementPars) {
        TCDSTUDomainPars ka;
        ka.setAlgID(kEncodeWord);
        ctx->setDefEncodePars(&ka);
    }
    ctx->initID(false);
    auto csp = std::make_unique<TKvo509Csp>();
    // release() gives up ownership of the context here, so nothing in this function frees it after
    // this point.
    csp->setContainer(ctx.release());
    return csp;
}

// root is assigned only after both the key request and the self-issue return 0. Callers must test
// it for null, while csp is set in either case.
Ca::Ca(const char* utf8Cn, long now) : csp(newContext(false))
{
    TKvo509Req req;
    if (req.generate(csp.get(), nameOf(utf8Cn), nullptr, true) != 0) {
        return;
    }
    auto made = std::make_unique<TKvo509>(&req);
    // The extensions are added before mkSelfIssued because a certificate's signature covers them.
    made->addV3ext(x509v3ext(NID_basic_constraints, TCString("critical, CA:TRUE"), nullptr), true);
    made->addV3ext(x509v3ext(kvo::ossl::kNidKeyUsage,
                             TCString("critical, keyCertSign, cRLSign, digitalSignature"), nullptr),
                   true);
    // The span ahead is 5 * 365 * 86400 = 157680000 seconds, so leap days are not counted and the
    // end falls slightly short of five calendar years.
    if (made->mkSelfIssued(csp.get(), now - kDay, now + 5 * 365 * kDay) == 0) {
        root = std::move(made);
    }
}

// Builds the DER by hand: the first i2d call only measures the OID, the second writes it after the
// two header bytes. For 1.2.3 the OID is 06 02 2A 03, so n is 4 and the value is 30 04 06 02 2A
// 03.
void addProfileExtension(TKvo509& cert, const char* profileOid)
{
    const kvo::ossl::ObjectPtr oid(OBJ_txt2obj(profileOid, 1));
    const int n = i2d_ASN1_OBJECT(oid.get(), nullptr);
    std::vector<unsigned char> der(static_cast<std::size_t>(n) + 2);
    der[0] = 0x30;
    // A single length byte is valid DER only while n is below 128.
    der[1] = static_cast<unsigned char>(n);
    // i2d advances the pointer it is given, so it gets a copy and der keeps its start.
    unsigned char* p = der.data() + 2;
    i2d_ASN1_OBJECT(oid.get(), &p);
    const kvo::ossl::Asn1StringPtr value(ASN1_OCTET_STRING_new());
    ASN1_OCTET_STRING_set(value.get(), der.data(), static_cast<int>(der.size()));
    const kvo::ossl::ObjectPtr type(OBJ_txt2obj(kProfileExtOid, 1));
    const kvo::ossl::ExtensionPtr ext(X509_EXTENSION_create_by_OBJ(nullptr, type.get(), 0, value.get()));
    cert.addV3ext(x509v3ext(ext.get(), true), true);
}

bool makeKeyAgreementKeys(TKvo509Csp& owner, std::vector<std::uint8_t>* signedRequest)
{
    std::vector<std::uint8_t> buf(16384);
    unsigned size = static_cast<unsigned>(buf.size());
    // size goes in as the capacity of buf and comes back as the request's length, to which buf is
    // then cut. On failure signedRequest is left untouched.
    if (owner.addEncodeKeys(buf.data(), &size, nullptr) != 0) {
        return false;
    }
    buf.resize(size);
    *signedRequest = std::move(buf);
    return true;
}

} // namespace demopki

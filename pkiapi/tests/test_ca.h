// What the context tests share to make a PKI of their own: subject names, contexts over new
// containers, a test CA's self-issued root, and a look at what a request asks for.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>

#include <testsupport/container_fixture.h>

namespace testca {

constexpr long kDay = 86400;

/// A subject name of one common name.
inline TKvo509Name nameOf(const char* cn)
{
    X509_NAME* n = X509_NAME_new();
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    TKvo509Name name(n);
    X509_NAME_free(n);
    return name;
}

/// A context over a new container with default signature parameters (and key-agreement ones).
inline std::unique_ptr<TKvo509Csp> newCsp(bool withEncodePars)
{
    auto csp = std::make_unique<TKvo509Csp>();
    EXPECT_EQ(0u, csp->setContainer(ctxfx::newContainer(withEncodePars).release()));
    return csp;
}

/// The self-issued root of "Test CA" over a new key of ca, valid from a day before now for days
/// days; a CA certificate that signs certificates and CRLs unless caOnly (basic constraints alone).
/// Null (with a test failure) when it cannot be made.
inline std::unique_ptr<TKvo509> makeRoot(TKvo509Csp& ca, long now, long days, bool caOnly = false)
{
    TKvo509Req req;
    EXPECT_EQ(0, req.generate(&ca, nameOf("Test CA"), nullptr, true));
    auto root = std::make_unique<TKvo509>(&req);
    root->addV3ext(x509v3ext(NID_basic_constraints, TCString("critical, CA:TRUE"), nullptr), true);
    if (!caOnly) {
        root->addV3ext(
            x509v3ext(NID_key_usage, TCString("critical, keyCertSign, cRLSign, digitalSignature"), nullptr),
            true);
    }
    const KvoStatus st = root->mkSelfIssued(&ca, now - kDay, now + days * kDay);
    EXPECT_EQ(0u, st);
    return st == 0 ? std::move(root) : nullptr;
}

/// A CA context and its root, for fixtures whose owners the CA certifies.
class CaHolder
{
protected:
    /// now_ becomes the time; the CA gets a new key and its root, valid for rootDays.
    void makeCa(long rootDays)
    {
        now_ = static_cast<long>(std::time(nullptr));
        ca_ = newCsp(false);
        root_ = makeRoot(*ca_, now_, rootDays);
        ASSERT_NE(nullptr, root_);
        ASSERT_NE(nullptr, ca_->getSelfCrt());
    }

    long now_ = 0;
    std::unique_ptr<TKvo509Csp> ca_;
    std::unique_ptr<TKvo509> root_;
};

/// The key usage a request asks for, bit i of the bit string as 1 << i (bit 0 digitalSignature);
/// -1 without the extension.
inline long requestKeyUsage(X509_REQ* req)
{
    STACK_OF(X509_EXTENSION)* exts = X509_REQ_get_extensions(req);
    long bits = -1;
    if (auto* ku = static_cast<ASN1_BIT_STRING*>(X509V3_get_d2i(exts, NID_key_usage, nullptr, nullptr));
        ku != nullptr) {
        bits = 0;
        for (int i = 0; i < 9; ++i) {
            if (ASN1_BIT_STRING_get_bit(ku, i) != 0) {
                bits |= 1L << i;
            }
        }
        ASN1_BIT_STRING_free(ku);
    }
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
    return bits;
}

/// Whether the request asks for the extension of the system's object number.
inline bool requestHasExt(X509_REQ* req, int systemNid)
{
    STACK_OF(X509_EXTENSION)* exts = X509_REQ_get_extensions(req);
    const std::string wanted = ctxfx::oidText(systemNid);
    bool found = false;
    for (int i = 0; i < sk_X509_EXTENSION_num(exts); ++i) {
        char text[128] = {};
        OBJ_obj2txt(text, sizeof text, X509_EXTENSION_get_object(sk_X509_EXTENSION_value(exts, i)), 1);
        found = found || wanted == text;
    }
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
    return found;
}

/// The request inside a signed request is signed by its own key, and that key is the context's
/// new key-agreement key.
inline void expectCarriesNewEncodeKey(const TKvoSignedReq& signedReq, TKvo509Csp& csp)
{
    X509_REQ* inner = signedReq.get();
    ASSERT_NE(nullptr, inner);
    EVP_PKEY* carried = X509_REQ_get0_pubkey(inner);
    ASSERT_NE(nullptr, carried);
    EXPECT_EQ(1, X509_REQ_verify(inner, carried));
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> nextKey(csp.velmarGetEVP_EncodeKey(true),
                                                                      EVP_PKEY_free);
    ASSERT_NE(nullptr, nextKey.get());
    EXPECT_EQ(1, EVP_PKEY_eq(carried, nextKey.get()));
}

} // namespace testca

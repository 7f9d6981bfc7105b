// A container context for tests: it answers with keys generated in the test and keeps the
// certificates and requests stored through it. The object tests reach the context only through
// this class, so a context over a real key container can take its place here alone.
#pragma once

#include <memory>
#include <vector>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkicore/objects/TKvo509.h>
#include <pkicore/ossl/dstu_keys.h>

#include "csp_keys_impl.h"

struct TestPkeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using TestPkey = std::unique_ptr<EVP_PKEY, TestPkeyFree>;

/// A new DSTU 4145 key pair on a standard curve, or null.
inline TestPkey generateDstuKey(int curve = 1, bool littleEndian = true)
{
    TKvoDSTUCtx ctx;
    ctx.doCtrl(112, littleEndian ? 1 : 0, nullptr);
    if (ctx.setStdParams(static_cast<uint32_t>(curve) | TKvoDSTUCtx::kDstuClass) != 0) {
        return nullptr;
    }
    TestPkey key(EVP_PKEY_new());
    if (ctx.doKeygen(key.get()) != 0) {
        return nullptr;
    }
    return key;
}

/// A new RSA (bits) or P-256 EC key pair, or null.
inline TestPkey generateRsaKey(unsigned bits = 2048)
{
    return TestPkey(EVP_RSA_gen(bits));
}
inline TestPkey generateEcKey()
{
    return TestPkey(EVP_EC_gen("P-256"));
}

/// A context holding one signing key (and optionally an own certificate). Certificates stored
/// through the context are kept as copies, in order.
class TestCsp
{
public:
    /// Takes key (may be null: a context without keys).
    explicit TestCsp(TestPkey key) : source_(std::move(key)) { setCspKeySource(csp_, &source_); }
    TestCsp(const TestCsp&) = delete;
    TestCsp& operator=(const TestCsp&) = delete;
    ~TestCsp() { setCspKeySource(csp_, nullptr); }

    TKvo509Csp* get() { return &csp_; }
    operator TKvo509Csp*() { return &csp_; }
    /// The signing key (owned here).
    EVP_PKEY* key() const { return source_.key.get(); }
    /// The own certificate the context answers with (not owned; null: none).
    void setSelf(TKvo509* cert) { source_.self = cert; }
    /// The certificates stored through the context.
    const std::vector<std::unique_ptr<TKvo509Base>>& stored() const { return source_.stored; }
    /// The status the next stores answer with.
    void failStores(KvoStatus status) { source_.storeStatus = status; }

private:
    struct Source : TKvoCspKeySource
    {
        explicit Source(TestPkey k) : key(std::move(k)) {}
        EVP_PKEY* signKey(bool next) override
        {
            if (next || !key) {
                return nullptr;
            }
            EVP_PKEY_up_ref(key.get());
            return key.get();
        }
        TKvo509* selfCertificate() override { return self; }
        KvoStatus addCertificate(const TKvo509& cert) override
        {
            if (storeStatus >= 0xC0000000u) {
                return storeStatus;
            }
            stored.emplace_back(const_cast<TKvo509&>(cert).duplicate());
            return 0;
        }
        TestPkey key;
        TKvo509* self = nullptr;
        KvoStatus storeStatus = 0;
        std::vector<std::unique_ptr<TKvo509Base>> stored;
    };
    Source source_;
    TKvo509Csp csp_;
};

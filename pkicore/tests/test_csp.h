// A container context for tests: a real key container made from keys generated in the test, so
// the PKI objects sign, find their issuer and store what they make through the same context a
// client uses.
#pragma once

#include <memory>
#include <vector>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseDomainPars.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/base/ossl_ptr.h>
#include <pkicore/ossl/dstu/dstu_keys.h>

using TestPkey = kvo::ossl::PkeyPtr;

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

namespace cspfx {

/// A container private key holding key (DSTU 4145 or RSA; null for any other type), its public
/// key and an identifier: the public key's hash, or id when given.
inline std::unique_ptr<TCPrivateKey> privateKeyOf(EVP_PKEY* key, bool keyAgreement = false,
                                                  const TCIdentifier* id = nullptr)
{
    if (key == nullptr) {
        return nullptr;
    }
    auto pk = std::make_unique<TCPrivateKey>();
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
        TCRSAPars pars(static_cast<uint16_t>(EVP_PKEY_get_bits(key)), 0x800);
        unsigned char* der = nullptr;
        const int n = i2d_PrivateKey(key, &der);
        unsigned char* pub = nullptr;
        const int pn = i2d_PublicKey(key, &pub);
        const bool ok = n > 0 && pn > 0 && pk->setDomainPars(&pars, false) == 0 && pk->setData(der, n) == 0 &&
                        pk->setPublicKey(pub, pn) == 0;
        OPENSSL_clear_free(der, n > 0 ? static_cast<size_t>(n) : 0);
        OPENSSL_free(pub);
        if (!ok) {
            return nullptr;
        }
    } else {
        EVP_PKEY_up_ref(key);
        TVmEvpKey holder(key);
        if (pk->fromEVP_PKEY(key) != 0 || pk->pubKeyFromX509Base(holder) != 0) {
            return nullptr;
        }
    }
    if (keyAgreement) {
        pk->setFlags(KVO_PKEY_KEY_AGREEMENT, true);
    }
    if (id != nullptr) {
        *pk->getID() = *id;
    } else if (!pk->initID(nullptr)) {
        return nullptr;
    }
    pk->setupFlags();
    return pk;
}

/// Adds key to the container's list (KVO_LIST_KEYS active, KVO_LIST_NEW_KEYS next) and locates
/// the container's keys again. False when the key cannot be held.
inline bool addKey(TCBaseUserKeysContext& ctx, EVP_PKEY* key, uint8_t list, bool keyAgreement = false,
                   const TCIdentifier* id = nullptr)
{
    std::unique_ptr<TCPrivateKey> pk = privateKeyOf(key, keyAgreement, id);
    if (pk == nullptr) {
        return false;
    }
    if (!keyAgreement && ctx.getDefSignPars() == nullptr) {
        ctx.setDefSignPars(pk->getDomainPars());
    }
    ctx.list(list)->insert(pk.release());
    ctx.initID(false);
    ctx.loaded();
    return true;
}

/// Gives the container default key-agreement parameters (DSTU 4145 curve 1 as a key-agreement
/// set), under which the context's key generation makes a next key-agreement key too.
inline void setDefEncodePars(TCBaseUserKeysContext& ctx)
{
    TCDSTUDomainPars ka;
    ka.setAlgID(0x481);
    ctx.setDefEncodePars(&ka);
}

/// The DER of a certificate.
inline std::vector<unsigned char> certDer(const TKvo509& cert)
{
    unsigned char* p = nullptr;
    const int n = cert.getCert() != nullptr ? i2d_X509(cert.getCert(), &p) : 0;
    std::vector<unsigned char> out;
    if (n > 0) {
        out.assign(p, p + n);
    }
    OPENSSL_free(p);
    return out;
}

} // namespace cspfx

/// A context over a key container holding one active signing key (and, after setSelf, an own
/// certificate). Certificates stored through the context are kept by the container, in order.
/// A key the container cannot hold (a P-256 key, say) leaves it without keys; key() still
/// answers with it.
class TestCsp
{
public:
    /// Takes key (may be null: a context without keys).
    explicit TestCsp(TestPkey key) : key_(std::move(key))
    {
        csp_.setContainer(new TCBaseUserKeysContext(true));
        if (key_) {
            cspfx::addKey(*csp_.container(), key_.get(), KVO_LIST_KEYS);
        }
    }
    TestCsp(const TestCsp&) = delete;
    TestCsp& operator=(const TestCsp&) = delete;

    TKvo509Csp* get() { return &csp_; }
    operator TKvo509Csp*() { return &csp_; }
    /// The signing key (owned here).
    EVP_PKEY* key() const { return key_.get(); }
    /// The container's key takes the certificate's key identifier and the container stores a
    /// copy of the certificate, which is then its own certificate; the certificate is bound to
    /// the context. A certificate without data is only bound.
    void setSelf(TKvo509* cert)
    {
        cert->setCSP(&csp_);
        TCBaseUserKeysContext* ctx = csp_.container();
        const std::vector<unsigned char> der = cspfx::certDer(*cert);
        if (der.empty()) {
            return;
        }
        if (TCPrivateKey* own = ctx->actSignKey(); own != nullptr) {
            *own->getID() = TCIdentifier(cert->getKeyID());
        }
        ctx->addCertificate(der.data(), static_cast<int>(der.size()));
        ctx->setupSelfBuffs();
        csp_.reset();
    }
    /// Copies of the certificates the container holds, in order.
    const std::vector<std::unique_ptr<TKvo509Base>>& stored()
    {
        stored_.clear();
        const TCSBaseKeysList* certs = csp_.container()->list(KVO_LIST_CERTS);
        for (int i = 0; i < certs->getCount(); ++i) {
            if (TKvo509* c = certs->asX509(i); c != nullptr) {
                stored_.emplace_back(c->duplicate());
            }
        }
        return stored_;
    }
    /// Later stores fail: the container is named after a folder that does not exist, so saving
    /// what it stores fails.
    void failStores() { csp_.container()->setFileName("/nonexistent-kvo-folder/refused.nctx"); }

private:
    TestPkey key_;
    TKvo509Csp csp_;
    std::vector<std::unique_ptr<TKvo509Base>> stored_;
};

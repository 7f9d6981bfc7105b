// The client-function tests' world: a test CA context with a self-issued root, and an owner
// container certified by it, saved to a file (with the root, the owner's certificate and a signed
// request of next keys) and loaded through Kvo_CreateCtx / Kvo_LoadCtx to a handle.
#pragma once

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/kvo_ctx_api.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <pkicore/ossl/nids/kvo_nids.h>
#include <testsupport/temp_dir.h>

#include "test_ca.h"
#include <testsupport/container_fixture.h>

namespace apifx {

using testca::kDay;
using testca::nameOf;
using testca::newCsp;
/// The password of the owner containers the fixture saves.
constexpr const char* kPassword = "Owner-pass-1";

/// A packed record member by value (gtest binds references to its arguments).
template <typename T> T val(T v)
{
    return v;
}

inline std::vector<unsigned char> derOf(TKvo509Base& obj)
{
    const int n = obj.derSize();
    std::vector<unsigned char> der(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) {
        obj._do_i2d(der.data());
    }
    return der;
}

/// The DER of the handle's own object of kind, by a size query and a fetch; empty with the status
/// in st when either fails.
inline std::vector<unsigned char> ownObjectDer(HKvoCnt h, int kind, KvoStatus* st = nullptr)
{
    uint32_t size = 0;
    KvoStatus r = Kvo_GetX509Object(h, nullptr, &size, kind);
    std::vector<unsigned char> der;
    if (r == 0) {
        der.resize(size);
        r = Kvo_GetX509Object(h, der.data(), &size, kind);
        der.resize(r == 0 ? size : 0);
    }
    if (st != nullptr) {
        *st = r;
    }
    return der;
}

/// How an owner container is made.
struct OwnerKind
{
    const char* cn = "Owner";
    long fromDays = 0; ///< certificate validity start, days from now (less an hour)
    long days = 365;   ///< certificate validity length in days
    bool nextKeysDue =
        false; ///< store the certificate of not yet active keys: the next load puts them in force
    bool withNextRequest = true; ///< after certification, next keys with their signed request
    const char* eku = nullptr;   ///< extended key usage of the certificate (configuration text), when given
    const char* profileOid = nullptr; ///< profile object of the certificate, when given
    bool encodePars = true;           ///< default key-agreement parameters: one key serves both roles
    bool littleEndian = false;        ///< signature keys in the little-endian form (key algorithm 1017)
};

/// A test CA and owner containers saved under a TempDir; SetUp leaves handle_ on a loaded owner
/// with its certificate (cert_, certDer_), root (root_, rootDer_) and request of next keys.
class ApiFixture : public ::testing::Test, protected testca::CaHolder
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(makeCa(rootDays_));
        rootDer_ = derOf(*root_);

        path_ = dir_.file("owner.nctx");
        ASSERT_NO_FATAL_FAILURE(saveOwner(path_, OwnerKind{}, &cert_));
        certDer_ = derOf(*cert_);
        ASSERT_EQ(0u, Kvo_CreateCtx(&handle_));
        ASSERT_EQ(0u, Kvo_LoadCtx(handle_, path_.c_str(), kPassword));
    }

    void TearDown() override
    {
        if (handle_ != 0) {
            EXPECT_EQ(0u, Kvo_DestroyCtx(handle_));
        }
    }

    /// Makes an owner container of that kind certified by the CA, saves it to path under
    /// kPassword; cert (when given) receives the owner's certificate.
    void saveOwner(const std::string& path, const OwnerKind& kind, std::unique_ptr<TKvo509>* cert = nullptr)
    {
        auto csp = newCsp(kind.encodePars);
        if (kind.littleEndian) {
            const std::unique_ptr<TCBaseDomainPars> sign(csp->container()->getDefSignPars()->duplicate());
            sign->setLittleEndianMode(true);
            csp->container()->setDefSignPars(sign.get());
        }
        TKvo509Req req;
        ASSERT_EQ(0, req.generate(csp.get(), nameOf(kind.cn), nullptr, false));
        ASSERT_NE(nullptr, csp->container()->newSignKey());
        auto made = std::make_unique<TKvo509>(&req);
        if (kind.eku != nullptr) {
            made->addV3ext(x509v3ext(NID_ext_key_usage, TCString(kind.eku), nullptr), true);
        }
        if (kind.profileOid != nullptr) {
            made->addV3ext(x509v3ext(KVO_NID_velmarProfileID, TCString(kind.profileOid), nullptr), true);
        }
        const long from = now_ + kind.fromDays * kDay - 3600;
        ASSERT_EQ(0u, ca_->produceCertificate(made.get(), from, from + kind.days * kDay));
        ASSERT_TRUE(csp->addCertificate(root_.get()));
        TCBaseUserKeysContext* ctx = csp->container();
        if (kind.nextKeysDue) {
            ctx->setCSP(nullptr); // stored while no context knows: the keys stay waiting
            ASSERT_EQ(0u, ctx->addCertificate(made.get()));
            ctx->setCSP(csp.get());
            ASSERT_NE(nullptr, ctx->newSignKey());
        } else {
            ASSERT_TRUE(csp->addCertificate(made.get()));
            ASSERT_NE(nullptr, ctx->actSignKey());
            if (kind.withNextRequest) {
                ASSERT_EQ(0u, csp->Kvo_ChangeDefaultKeys(nullptr, nullptr, 1));
                ASSERT_NE(nullptr, ctx->newSignKey());
            }
        }
        ASSERT_EQ(0u, ctx->save(path.c_str(), kPassword));
        if (cert != nullptr) {
            *cert = std::move(made);
        }
    }

    /// A new handle with the container at path loaded (Kvo_LoadCtx's status into st when given).
    HKvoCnt loaded(const std::string& path, KvoStatus* st = nullptr)
    {
        HKvoCnt h = 0;
        EXPECT_EQ(0u, Kvo_CreateCtx(&h));
        const KvoStatus r = Kvo_LoadCtx(h, path.c_str(), kPassword);
        if (st != nullptr) {
            *st = r;
        }
        return h;
    }

    /// Validity of the root from a day ago, in days; a derived fixture may set it before SetUp.
    long rootDays_ = 5 * 365;
    testsupport::TempDir dir_;
    std::unique_ptr<TKvo509> cert_;
    std::vector<unsigned char> rootDer_;
    std::vector<unsigned char> certDer_;
    std::string path_;
    HKvoCnt handle_ = 0;
};

} // namespace apifx

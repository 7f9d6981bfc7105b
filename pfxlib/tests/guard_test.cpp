// The C entry points' guard: no exception leaves it, the library's exceptions become the status
// the call maps them to (and are freed), anything else becomes the call's fallback status.
#include "pfx_guard_impl.h"

#include <pfxlib/asn1/CTvDERSequence.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace tev;

PfxStatus mapOpen(const CTvException& e)
{
    if (dynamic_cast<const crypto::CTvCryptoException*>(&e) != nullptr) {
        return PFX_E_CRYPTO;
    }
    return PFX_E_FORMAT;
}

TEST(PfxGuard, EveryExceptionBecomesAStatus)
{
    struct Row
    {
        const char* name;
        std::function<PfxStatus()> body;
        PfxStatus expected;
    };
    const Row rows[] = {
        {"success passes through", [] { return PFX_OK; }, PFX_OK},
        {"a status passes through", [] { return PFX_E_INDEX; }, PFX_E_INDEX},
        {"DER error", []() -> PfxStatus { throw new asn1::CASN1Exception("bad"); }, PFX_E_FORMAT},
        {"crypto error", []() -> PfxStatus { throw new crypto::CTvCryptoException(nullptr, "key", 5); },
         PFX_E_CRYPTO},
        {"index beyond a vector",
         []() -> PfxStatus {
             asn1::CTvDERSequence seq;
             seq.elementAt(3);
             return PFX_OK;
         },
         PFX_E_ENCODE},
        {"memory", []() -> PfxStatus { throw std::bad_alloc(); }, PFX_E_ENCODE},
        {"formatting limit", []() -> PfxStatus { throw std::runtime_error("limit"); }, PFX_E_ENCODE},
        {"something else entirely", []() -> PfxStatus { throw 42; }, PFX_E_ENCODE},
        {"an exception thrown by value", []() -> PfxStatus { throw std::string("x"); }, PFX_E_ENCODE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const PfxStatus s = pfxGuard("test", PFX_E_ENCODE, r.body, [](const CTvException& e) {
            return e.message() == "bad" ? PFX_E_FORMAT : mapOpen(e);
        });
        EXPECT_EQ(s, r.expected);
    }
    // Without a map every library exception becomes the fallback.
    EXPECT_EQ(pfxGuard("test", PFX_E_FORMAT,
                       []() -> PfxStatus { throw new crypto::CTvCryptoException(nullptr, "k"); }),
              PFX_E_FORMAT);
}

} // namespace

// A request carrying what a request-parameter maker built (subject and extensions), signed with a
// throw-away key: for tests that read back what requests made under given parameters hold.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TKvo509Name.h>

inline std::unique_ptr<TKvo509Req> makeRequest(TCBaseRequestParamMaker& m)
{
    EXPECT_EQ(0, m.prepareParams(TCFlags<unsigned long>()));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(X509_REQ_new(), X509_REQ_free);
    EXPECT_NE(nullptr, key);
    TKvo509Name name = m.nameList().asX509name();
    X509_REQ_set_subject_name(req.get(), name.get(false));
    X509_REQ_set_pubkey(req.get(), key.get());
    STACK_OF(X509_EXTENSION)* exts = m.x509Extensions().makeExtStack();
    if (exts != nullptr) {
        X509_REQ_add_extensions(req.get(), exts);
        sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
    }
    EXPECT_GT(X509_REQ_sign(req.get(), key.get(), EVP_sha256()), 0);
    return std::make_unique<TKvo509Req>(req.get());
}

// The example client, a C program of the public headers, run against an owner container: every
// step it takes goes as a client expects.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <testsupport/softhsm.h>

#include "api_fixture.h"

namespace {

class ExampleClient : public apifx::ApiFixture
{
};

// The program to run: the build's own, or, with KVO_EXAMPLE_CLIENT_PROGRAM set, a build of the same
// source against an installed tree (the installed-tree test sets it).
std::string clientProgram()
{
    const char* other = std::getenv("KVO_EXAMPLE_CLIENT_PROGRAM");
    return other != nullptr && *other != '\0' ? other : KVO_EXAMPLE_CLIENT;
}

// The dotted key algorithm of a certificate's public key.
std::string keyAlgorithm(const std::vector<unsigned char>& der)
{
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ASN1_OBJECT* algorithm = nullptr;
    char oid[64] = "";
    if (cert != nullptr &&
        X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(cert)) == 1) {
        OBJ_obj2txt(oid, sizeof oid, algorithm, 1);
    }
    X509_free(cert);
    return oid;
}

// Both key forms: a certificate's key written least significant byte first (as certificates
// issued through the client functions carry it) must be reversed before the algorithm library
// takes it, or the signature check fails.
TEST_F(ExampleClient, RunsAgainstAnOwnerContainer)
{
    for (const bool littleEndian : {false, true}) {
        SCOPED_TRACE(littleEndian ? "little-endian key" : "big-endian key");
        const std::string path = dir_.file(littleEndian ? "client-le.nctx" : "client.nctx");
        std::unique_ptr<TKvo509> cert;
        ASSERT_NO_FATAL_FAILURE(saveOwner(
            path, apifx::OwnerKind{.eku = "clientAuth, emailProtection", .littleEndian = littleEndian},
            &cert));
        ASSERT_EQ(littleEndian ? "1.2.804.2.1.1.1.1.3.1.1" : "1.2.804.2.1.1.1.1.3.1.1.1.1",
                  keyAlgorithm(apifx::derOf(*cert)));
        std::string out;
        const int rc = testsupport::runShell(
            "'" + clientProgram() + "' '" + path + "' '" + apifx::kPassword + "'", &out);
        EXPECT_EQ(0, rc) << out;
        EXPECT_NE(std::string::npos, out.find("all steps passed")) << out;
    }
}

} // namespace

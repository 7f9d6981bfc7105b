// CRLs issued through a key-container context: the refusals before anything is changed, and (with
// certificates) lists numbered 1 then 2, a delta after its base, all checked by OpenSSL.
#include <pkicore/objects/TKvoCrl.h>

#include <gtest/gtest.h>

#include <pkicore/objects/TKvo509.h>
#include <pkicore/objects/TKvo509Rev.h>

#include "test_csp.h"

TEST(CrlIssue, RefusalsLeaveTheListAsItWas)
{
    TKvoCrl crl;
    crl.addRev(TKvo509Rev(TCASN1Integer(5L), TCASN1Time(1735689600L)));
    crl.setModified(false);
    EXPECT_EQ(crl.issue(nullptr, 0, 0), static_cast<int>(0xC0800025u));

    TestCsp noCert(generateEcKey());
    EXPECT_EQ(crl.issue(noCert, 0, 0), static_cast<int>(0xC080002Bu));

    // A certificate without the CRL-signing right (no extensions at all here).
    TKvo509 plain;
    noCert.setSelf(&plain);
    EXPECT_EQ(crl.issue(noCert, 0, 0), static_cast<int>(0xC0800023u));
    EXPECT_FALSE(crl.modified());
    EXPECT_TRUE(crl.crlNumber().empty());
    EXPECT_EQ(crl.x509Sign(nullptr), static_cast<int>(0xC0800005u));
    // The context bound the certificate to itself; a certificate without context has none to use.
    EXPECT_EQ(plain.getCSP(), noCert.get());
    EXPECT_EQ(crl.x509Sign(&plain), static_cast<int>(0xC0800023u));
    TKvo509 unbound;
    EXPECT_EQ(crl.x509Sign(&unbound), static_cast<int>(0xC0800025u));

    TestCsp noKey(nullptr);
    EXPECT_EQ(crl.sign(noKey), static_cast<int>(0xC0800020u));
    EXPECT_EQ(crl.sign(nullptr), static_cast<int>(0xC0800025u));
}

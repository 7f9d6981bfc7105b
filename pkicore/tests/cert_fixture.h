// Certificates for tests: the fixture files made by the openssl command line, certificates
// prepared here for issuing, and a record of the journal lines a test causes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/journal.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <testsupport/journal_recorder.h>

#include "test_csp.h"

inline std::string certData(const char* name)
{
    return std::string(KVO_TEST_DATA) + "/" + name;
}

/// Journal lines written while the scope lives (code, text).
using JournalRecord = testsupport::JournalRecorder;

/// A subject name of the entries ("CN", value) in order.
inline TKvo509Name testName(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    X509_NAME* n = X509_NAME_new();
    for (const auto& e : entries) {
        X509_NAME_add_entry_by_txt(n, e.first, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(e.second), -1, -1, 0);
    }
    TKvo509Name name(n);
    X509_NAME_free(n);
    return name;
}

/// Adds an extension made from a configuration value, with the certificate as its own subject
/// (for "hash" key identifiers).
inline void addConfExt(TKvo509& cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, cert.getCert(), cert.getCert(), nullptr, nullptr, 0);
    cert.addV3ext(x509v3ext(nid, TCString(value), &ctx), true);
}

/// A certificate prepared for issuing: subject CN, the key's public half, a subject key
/// identifier (unless withKeyId is false); with ca, CA basic constraints and key usage for signing
/// certificates and CRLs.
inline void prepareCert(TKvo509& cert, const char* cn, EVP_PKEY* key, bool ca, bool withKeyId = true)
{
    cert.setSubject(testName({{"C", "UA"}, {"O", "Test Org"}, {"CN", cn}}));
    EVP_PKEY_up_ref(key);
    TVmEvpKey holder(key);
    cert.setPubKey(&holder);
    TCASN1Integer serial(static_cast<long>(0x1234));
    cert.setSerial(serial);
    if (withKeyId) {
        addConfExt(cert, NID_subject_key_identifier, "hash");
    }
    if (ca) {
        addConfExt(cert, NID_basic_constraints, "critical, CA:TRUE");
        addConfExt(cert, NID_key_usage, "critical, keyCertSign, cRLSign, digitalSignature");
    } else {
        addConfExt(cert, NID_key_usage, "critical, digitalSignature");
    }
}

/// The DER bytes of the certificate (empty when it does not encode).
inline std::vector<unsigned char> derOf(const TKvo509& cert)
{
    unsigned char* p = nullptr;
    const int n = i2d_X509(cert.getCert(), &p);
    std::vector<unsigned char> out;
    if (n > 0) {
        out.assign(p, p + n);
    }
    OPENSSL_free(p);
    return out;
}

// Fuzz target: arbitrary bytes decoded as a CRL and taken through its queries, entries, views and
// edits (release of a hold, next update removed), with the result encoded again.
#include <algbridge/algbridge.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/crl/TKvoCrl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "openssl_reread.h"

namespace {

// Enough entries to reach every path without spending the run on one large list.
constexpr int kMaxEntries = 64;

void walkEntries(TKvoCrl& crl)
{
    const int n = crl.totalRev() < kMaxEntries ? crl.totalRev() : kMaxEntries;
    for (int i = 0; i < n; ++i) {
        TCString serial;
        crl.getSerialAt(serial, i);
        X509_REVOKED* e = crl.at(i);
        if (e == nullptr) {
            continue;
        }
        (void)getRevokationDate(e, true);
        (void)getInvalidityDate(e, false);
        (void)getRevRecID(e);
        char skid[16];
        (void)getRevokedSKID(e, skid, sizeof skid);
        TKvo509Rev rev = crl.getRev(i);
        TCString text;
        rev.getDescription(text);
        (void)rev.shortDescr();
        rev.getView(text, false);
        (void)rev.getRevokeIDStr();
        (void)rev.getSubjectKeyIDStr();
        const TCASN1Integer s = rev.getSerial();
        int current = 0;
        (void)crl.isCompartibleReasons(s, 6, &current);
        (void)crl.findRevoked(serial.c_str(), current, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Revocation identifiers are MACs: the provider is started as the library's users have it.
    Kvo_CSPInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) {
        return 0;
    }
    std::vector<unsigned char> in(data, data + size);
    TKvoCrl crl;
    if (crl.d2i(in.data(), static_cast<int>(in.size())) == nullptr) {
        if (crl.get(false) != nullptr) {
            std::abort();
        }
        ERR_clear_error();
        return 0;
    }
    TKvoCrl delta;
    delta.d2i(in.data(), static_cast<int>(in.size()));
    delta.crlNumber().setLong(crl.longNumber() + 1);
    if (!crl.assignDeltaCrl(&delta) || delta.assignDeltaCrl(&crl)) {
        std::abort();
    }
    (void)crl.getDBIDStr();
    (void)crl.absCrlNumber();
    (void)crl.isDelta();
    (void)crl.getHttpDCDP();
    (void)crl.getLdapDCDP();
    (void)crl.isActual(0, true);
    walkEntries(crl);
    TCString html;
    crl.htmlView(html, true);
    crl.getView(html, false);
    if (crl.numRev() > 0) {
        TCString first;
        crl.getSerialAt(first, 0);
        TKvo509Rev rev = crl.getRev(0);
        (void)crl.unhold(rev.getSerial());
    }
    crl.clearNextUpdate();
    (void)crl.copyDeltaElements();
    unsigned size2 = 0;
    void* der = crl.i2d(size2, nullptr);
    if (der != nullptr) {
        TKvoCrl back;
        if (back.d2i(static_cast<unsigned char*>(der), static_cast<int>(size2)) == nullptr &&
            kvo_fuzz::opensslRereads(crl.get(false), i2d_X509_CRL, d2i_X509_CRL, X509_CRL_free)) {
            std::abort();
        }
        OPENSSL_free(der);
    }
    ERR_clear_error();
    return 0;
}

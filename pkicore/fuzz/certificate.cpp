// Fuzz target for certificates: arbitrary bytes read as a DER certificate (and, when they are PEM
// armour, as its content), and every query the viewer and the chain walk make of one: names,
// identifiers, keys, rights, status, extensions, the HTML view, copies and a self-check.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <openssl/err.h>

#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/ossl/dstu/dstu_engine.h>

#include "objects_impl.h"

namespace {

void useCertificate(const uint8_t* data, size_t size)
{
    TKvo509 cert(data, static_cast<int>(size));
    if (cert.getCert() == nullptr) {
        return;
    }
    TCString html;
    cert.getView(html, true);
    cert.getKeyID();
    cert.getIssuerKeyID();
    cert.getUserID();
    cert.getEmails();
    cert.getFlags();
    cert.getStatus();
    cert.getDBStatus();
    cert.isRootCA();
    cert.canSign(true);
    cert.getSubjectSerial();
    cert.issuedBySameCA(&cert);
    cert.fingerprint(nullptr);
    unsigned char dh[64];
    unsigned len = sizeof dh;
    cert.getDHPubKey(dh, len);
    TCStringList points;
    cert.getCDP(points, TCFlags<unsigned>(0xFFu));
    cert.x509verify(&cert);
    TKvo509 copy(cert);
    copy.setupUserSerial();
    copy.derSize();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    useCertificate(data, size);
    std::vector<unsigned char> der;
    if (kvo_objects::pemToDer(data, size, "CERTIFICATE", der) == kvo_objects::PemStatus::ok) {
        useCertificate(der.data(), der.size());
    }
    ERR_clear_error();
    return 0;
}

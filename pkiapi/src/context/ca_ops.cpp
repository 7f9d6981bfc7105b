// The routines the certification and database functions on contexts share: CA mode, the live
// session of a context, the administrator tests, issuer and chain loading.
#include "ca_ops_impl.h"

#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/TKvoLibCrlList.h>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>

namespace kvo::pkiapi {

namespace {

// Rights of the rights test and the certificate flag each needs.
struct Right
{
    std::uint32_t right;
    std::uint32_t flag;
};
// checkAdminRights walks this table, so a new right needs a row here to be tested. Asking for 0x5
// needs flags 0x2 and 0x80: a certificate with only 0x2 passes the first row and fails on the
// third.
constexpr Right kRights[] = {{0x1, 0x2}, {0x2, 0x2000}, {0x4, 0x80}};

// Issuer lookup of a chain: the context's container first, then its live session.
KvoStatus issuerFromContextOrBase(TKvo509& issuer, void* user, ASN1_OCTET_STRING* authorityKeyID, TKvo509*)
{
    if (authorityKeyID == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    // user must be the TKvo509Csp pointer that loadChainWithBase passes to load; the cast has no
    // check of its own.
    TKvo509Csp& csp = *static_cast<TKvo509Csp*>(user);
    const TCASN1OctetString id(authorityKeyID, true);
    if (csp.getCertificate(issuer, id) == 0) {
        return 0;
    }
    const HKvoDB db = liveSession(csp);
    if (db == 0) {
        return KVO_E_NO_CERTIFICATE;
    }
    // Whatever the database answers, a failure is reported to the chain as a missing certificate.
    return loadObjectFromBase(db, issuer, id.toHex(false).c_str()) == 0 ? 0 : KVO_E_NO_CERTIFICATE;
}

bool g_caMode = false;

} // namespace

bool caMode()
{
    return g_caMode;
}

void setCaMode(bool on)
{
    g_caMode = on;
}

std::int32_t adminRequestStatus()
{
    return caMode() ? kStatusSignedCA : kStatusSigned;
}

std::int32_t nextKeysRequestStatus(TKvo509& cert)
{
    // The two profiles get the ordinary signed status, 4100; for example, profile 112 gives 4101.
    const int profile = cert.getProfileID();
    return profile == 110 || profile == 111 ? kStatusSigned : kStatusNextKeys;
}

void closeSession(TKvo509Csp& csp)
{
    if (csp.dbSession() != 0) {
        KvoDB_Close(csp.dbSession());
        // Resetting the stored handle makes a second closeSession do nothing instead of closing
        // the same session twice.
        csp.setDbSession(0);
    }
}

HKvoDB liveSession(TKvo509Csp& csp)
{
    const HKvoDB db = csp.dbSession();
    // A stored handle can outlast its session, so it is looked up again on each call and replaced
    // by 0 when no session stands behind it.
    return db != 0 && TKvoDBCtx::fromHandle(db) != nullptr ? db : 0;
}

KvoStatus checkAdminRights(TKvo509Csp& csp, std::uint32_t rights)
{
    TKvo509* self = csp.empty() ? nullptr : csp.getSelfCrt();
    if (self == nullptr) {
        return KVO_E_NOT_INITIALIZED;
    }
    const unsigned flags = self->getFlags();
    for (const Right& r : kRights) {
        if ((rights & r.right) != 0 && (flags & r.flag) == 0) {
            return KVO_E_NO_AUTHORITY;
        }
    }
    return 0;
}

KvoStatus loadOwnIssuer(TKvo509Csp& csp, HKvoDB db, TKvo509& issuer)
{
    TKvo509* self = csp.getSelfCrt();
    if (self == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    const TCASN1OctetString issuerId = self->getIssuerKeyID();
    // An own certificate without an issuer identifier skips both sources and ends in the journal
    // entry below. The container is asked first, so the database is read only when the container
    // lacks the issuer.
    if (!issuerId.empty()) {
        if (csp.getCertificate(issuer, issuerId) == 0) {
            return 0;
        }
        if (db != 0 && loadObjectFromBase(db, issuer, issuerId.toHex(false).c_str()) == 0) {
            return 0;
        }
    }
    csHLogFmtText(static_cast<int>(KVO_E_UNKNOWN_ISSUER),
                  "Не удалось загрузить сертификат издателя ключей владельца \"%s\"",
                  self->commonName().c_str());
    return KVO_E_UNKNOWN_ISSUER;
}

KvoStatus checkAdminCertificate(TKvo509Csp& csp, HKvoDB db, bool verify)
{
    TKvo509* self = csp.getSelfCrt();
    if (self == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    if (self->isStart()) {
        return KVO_E_CERT_REVOKED;
    }
    TKvo509* root = csp.getRootCACrt();
    if (root == nullptr) {
        return KVO_E_NO_ROOT;
    }
    // Without a session the test ends here with success, after the start and root checks; verify
    // has no effect in that case.
    if (db == 0) {
        return 0;
    }
    TKvo509 loaded;
    // When the own certificate names the root's key identifier, the root itself is the issuer and
    // nothing is loaded. Otherwise issuer points at loaded, which must therefore live until the
    // signature check at the end.
    TKvo509* issuer = root;
    if (!(self->getIssuerKeyID() == root->getKeyID())) {
        const KvoStatus st = loadOwnIssuer(csp, db, loaded);
        if (st != 0) {
            return st;
        }
        issuer = &loaded;
    }
    const KvoStatus crl =
        TKvoLibCrlList::instance().checkCertificate(db, self->getKeyIDStr().c_str(), nullptr);
    // Only failure codes stop the test; a warning or information status from the revocation check
    // lets it go on.
    if (bxl::isFailure(crl)) {
        return crl;
    }
    if (!verify) {
        return 0;
    }
    return static_cast<KvoStatus>(self->x509verify(issuer));
}

KvoStatus loadChainWithBase(TKvo509Csp& csp, TCXCertsChain* chain, TKvo509* cert)
{
    if (chain == nullptr || cert == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // The context travels as the untyped user pointer, which the callback casts back to
    // TKvo509Csp, so the type passed here and the cast there must change together.
    return chain->load(cert, issuerFromContextOrBase, &csp);
}

} // namespace kvo::pkiapi

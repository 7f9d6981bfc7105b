// Revocation and lock requests an administrator makes for certificates of the database, and the
// revocation request made for a certificate without the database.
#include <pkiapi/kvo_ca_api.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <baselib/status_codes.h>
#include <pkiapi/TKvoDBCtx.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "api_args_impl.h"
#include "ca_ops_impl.h"
#include "csp_handle_impl.h"
#include "db_ops_impl.h"
#include "own_objects_impl.h"

using namespace kvo::pkiapi;

namespace {

// Turns an administrator's decision about a certificate into a signed revocation request, with
// locking and unlocking treated as revocations for the hold and release reasons. The database
// entry points check the session, the rights and the record's state, then pass to one shared path
// that loads the certificate, builds the request, looks for a duplicate, signs and stores. The
// variants that take DER first look up the record by the certificate's key ID and then call the
// record-based functions. The variant without a database builds and signs in the same way but
// hands the encoded request back to the caller.
constexpr int kReasonHold = 6;
constexpr int kReasonRelease = 8;
constexpr std::int32_t kLockOp = 1;
constexpr std::int32_t kUnlockOp = 2;

// The lock bit is masked out before the comparison, so a locked certificate still counts as in
// force. Without this an unlock, or the revocation of a locked certificate, would be refused.
bool inForce(const TKvo509ObjInfo& record)
{
    return (record.Status & ~kStatusLocked) == kStatusInForce;
}

// A certificate read from the client's DER: 0, 0xC0800005 for a size above INT_MAX, or 0xC080000D.
KvoStatus readCertificate(const void* der, uint32_t size, std::unique_ptr<TKvo509>& cert)
{
    if (const KvoStatus bad = kvo::pkiapi::checkInputSize(size); bad != 0) {
        return bad;
    }
    std::unique_ptr<TKvo509Base> obj;
    if (objectFromDer(der, size, kcnCertificate, obj) != 0) {
        return KVO_E_DECODE_ASN1;
    }
    cert.reset(static_cast<TKvo509*>(obj.release())); // the certificate class reads as TKvo509
    return 0;
}

// The revocation request of cert with the reason and dates (0: now); cert is marked revoked.
std::unique_ptr<TKvoRevReq> revokeRequest(TKvo509& cert, int reason, std::int32_t revTime,
                                          std::int32_t invTime)
{
    cert.setRevoked(reason, revTime);
    // The entry is built after setRevoked, so it sees cert already marked. It ends with this
    // function, so the request has to take what it needs from it in its constructor.
    const TKvo509Rev entry(&cert, reason, revTime, invTime);
    return std::make_unique<TKvoRevReq>(&entry);
}

// req signed with the administrator's own certificate once cert is known to come from its CA.
KvoStatus signRevokeRequest(TKvo509& signer, TKvo509& cert, TKvoRevReq& req)
{
    // An administrator can only sign for certificates of the CA that issued their own. The test
    // comes before x509Sign, so a request for another CA's certificate is never signed here.
    if (!signer.issuedBySameCA(&cert)) {
        return KVO_E_UNKNOWN_ISSUER;
    }
    return static_cast<KvoStatus>(req.x509Sign(&signer));
}

// Steps shared by revocation and lock requests of certificates other than start certificates:
// the request made from the stored certificate, refused when the database has it already, signed
// and stored with the administrator's status, which is returned.
KvoStatus revokeStored(TKvo509Csp& admin, HKvoDB db, int reason, std::int32_t revTime, std::int32_t invTime,
                       const TKvo509ObjInfo& record)
{
    TKvo509 cert;
    // One byte longer than the record's field and zeroed, so the copied key ID always ends in a
    // zero even when it fills the whole field.
    char id[sizeof record.SubjectKeyID + 1] = {};
    std::memcpy(id, record.SubjectKeyID, sizeof record.SubjectKeyID);
    KvoStatus st = loadObjectFromBase(db, cert, id);
    // Tested with isFailure and not against 0, because a status can be nonzero without being a
    // failure.
    if (bxl::isFailure(st)) {
        return st;
    }
    TKvo509* signer = admin.getSelfCrt();
    if (signer == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    const std::unique_ptr<TKvoRevReq> req = revokeRequest(cert, reason, revTime, invTime);
    // The lookup answers 0 when a request with this identifier is already stored, which is the
    // refused case here. It runs before signing, so a duplicate costs no signature.
    TKvo509ObjInfo existing{};
    existing.Size = KVO_REC_CLIENT_SIZE;
    if (KvoDB_GetX509ObjDescriptor(db, kcnRevReq, req->getDBIDStr().c_str(), &existing) == 0) {
        return KVO_E_OBJECT_EXISTS;
    }
    st = signRevokeRequest(*signer, cert, *req);
    if (st != 0) {
        return st;
    }
    // The same value is stored with the request and returned to the caller. Success may therefore
    // be a nonzero status, and callers should test the result with isFailure.
    const std::int32_t status = adminRequestStatus();
    st = putObjectIntoBase(db, *req, signer, status, &record);
    return bxl::isFailure(st) ? st : static_cast<KvoStatus>(status);
}

// The DER serves only to find the key ID; the status and flags that later checks rely on come from
// the database record. If the DER cannot be read, record is left as it was.
KvoStatus storedRecord(HKvoDB db, const void* der, uint32_t size, TKvo509ObjInfo& record)
{
    std::unique_ptr<TKvo509> cert;
    const KvoStatus st = readCertificate(der, size, cert);
    if (st != 0) {
        return st;
    }
    std::memset(&record, 0, sizeof record);
    record.Size = KVO_REC_CLIENT_SIZE;
    return KvoDB_GetX509ObjDescriptor(db, kcnCertificate, cert->getKeyIDStr().c_str(), &record);
}

} // namespace

extern "C" {

KvoStatus Kvo_ProduseLockRequest(HKvoCnt admin, int32_t op, TKvo509ObjInfo* record)
{
    return withCsp(admin, [&](TKvo509Csp& csp) -> KvoStatus {
        // The size test has to come first: Flags may be read only once the record is known to be
        // large enough, and the || keeps that order.
        if (recordTooSmall(record) || (static_cast<std::uint32_t>(record->Flags) & kFlagCA) != 0) {
            return KVO_E_INCOMPATIBLE;
        }
        const HKvoDB db = liveSession(csp);
        if (db == 0) {
            return KVO_E_NOT_INITIALIZED;
        }
        const KvoStatus st = checkAdminRights(csp, KVO_ADMIN_REVOKE);
        if (st != 0) {
            return st;
        }
        if (!inForce(*record)) {
            return KVO_E_INCOMPATIBLE;
        }
        const bool locked = (record->Status & kStatusLocked) != 0;
        // Only a real change of state passes: op 1 on an unlocked record or op 2 on a locked one.
        // Op 1 on a record already locked, or an op such as 3, gives KVO_E_INCOMPATIBLE.
        if (!((op == kLockOp && !locked) || (op == kUnlockOp && locked))) {
            return KVO_E_INCOMPATIBLE;
        }
        if ((static_cast<std::uint32_t>(record->Flags) & kFlagStart) != 0) {
            // A start certificate is locked in its record alone; the caller's record follows only
            // once the database holds the change.
            TKvo509ObjInfo changed = *record;
            changed.Status =
                op == kLockOp ? (changed.Status | kStatusLocked) : (changed.Status & ~kStatusLocked);
            const KvoStatus put = putRecordIntoBase(db, &changed);
            if (!bxl::isFailure(put)) {
                record->Status = changed.Status;
            }
            return put;
        }
        // Both dates are 0, so a lock or unlock takes effect from now.
        return revokeStored(csp, db, op == kLockOp ? kReasonHold : kReasonRelease, 0, 0, *record);
    });
}

KvoStatus Kvo_ProduseRevokeRequest(HKvoCnt admin, int32_t reason, int32_t revocationTime,
                                   int32_t invalidityTime, TKvo509ObjInfo* record)
{
    // Checked before the reason is looked at, since the revocation path below reads the record's
    // fields directly.
    if (recordTooSmall(record)) {
        return KVO_E_INCOMPATIBLE;
    }
    // Hold and release become lock operations, and the caller's two dates are dropped on the way.
    // This route also accepts start certificates, which the revocation path below refuses.
    if (reason == kReasonHold) {
        return Kvo_ProduseLockRequest(admin, kLockOp, record);
    }
    if (reason == kReasonRelease) {
        return Kvo_ProduseLockRequest(admin, kUnlockOp, record);
    }
    return withCsp(admin, [&](TKvo509Csp& csp) -> KvoStatus {
        const HKvoDB db = liveSession(csp);
        if (db == 0) {
            return KVO_E_NOT_INITIALIZED;
        }
        if ((static_cast<std::uint32_t>(record->Flags) & (kFlagCA | kFlagStart)) != 0) {
            return KVO_E_INCOMPATIBLE;
        }
        KvoStatus st = checkAdminRights(csp, KVO_ADMIN_REVOKE);
        if (st == 0) {
            st = checkAdminCertificate(csp, db, true);
        }
        if (st != 0) {
            return st;
        }
        // A locked certificate passes this test, so it can be revoked without being unlocked
        // first.
        if (!inForce(*record)) {
            return KVO_E_INCOMPATIBLE;
        }
        return revokeStored(csp, db, reason, revocationTime, invalidityTime, *record);
    });
}

KvoStatus Kvo_ProduseRevokeRequestCert(HKvoCnt admin, int32_t reason, int32_t revocationTime,
                                       int32_t invalidityTime, const void* der, uint32_t size)
{
    TKvo509ObjInfo record{};
    // The lookup finishes inside its own withCsp call before the record-based function enters the
    // context again, so the two uses of the handle follow one another and are not nested.
    const KvoStatus st = withCsp(admin, [&](TKvo509Csp& csp) -> KvoStatus {
        const HKvoDB db = liveSession(csp);
        return db == 0 ? KVO_E_NOT_INITIALIZED : storedRecord(db, der, size, record);
    });
    return st != 0 ? st : Kvo_ProduseRevokeRequest(admin, reason, revocationTime, invalidityTime, &record);
}

KvoStatus Kvo_ProduseLockRequestCert(HKvoCnt admin, int32_t op, const void* der, uint32_t size)
{
    TKvo509ObjInfo record{};
    const KvoStatus st = withCsp(admin, [&](TKvo509Csp& csp) -> KvoStatus {
        const HKvoDB db = liveSession(csp);
        return db == 0 ? KVO_E_NOT_INITIALIZED : storedRecord(db, der, size, record);
    });
    // Any nonzero lookup status ends the call here, so the lock function only sees a record that
    // was found.
    return st != 0 ? st : Kvo_ProduseLockRequest(admin, op, &record);
}

KvoStatus Kvo_ProduseRevokeRequestCertNoDB(HKvoCnt admin, int32_t reason, int32_t revocationTime,
                                           int32_t invalidityTime, const void* der, uint32_t size,
                                           void* buffer, uint32_t* bufferSize)
{
    return withCsp(admin, [&](TKvo509Csp& csp) -> KvoStatus {
        std::unique_ptr<TKvo509> cert;
        KvoStatus st = readCertificate(der, size, cert);
        if (st != 0) {
            return st;
        }
        // The output arguments are checked before the request is built and signed, so a bad buffer
        // costs no signature.
        if (const KvoStatus bad = kvo::pkiapi::checkOutSize(buffer, bufferSize); bad != 0) {
            return bad;
        }
        // With no database record to consult, the flags are taken from the certificate itself.
        if ((cert->getFlags() & (kFlagCA | kFlagStart)) != 0) {
            return KVO_E_INCOMPATIBLE;
        }
        TKvo509* signer = csp.getSelfCrt();
        if (signer == nullptr) {
            return KVO_E_NO_CERTIFICATE;
        }
        const std::unique_ptr<TKvoRevReq> req = revokeRequest(*cert, reason, revocationTime, invalidityTime);
        st = signRevokeRequest(*signer, *cert, *req);
        if (st != 0) {
            return st;
        }
        const std::vector<std::uint8_t> out = objectDer(*req);
        if (out.empty()) {
            return KVO_E_DER_ENCODE;
        }
        const auto n = static_cast<uint32_t>(out.size());
        st = 0;
        if (buffer != nullptr) {
            // A null buffer asks for the size alone, and the needed size is written in every case
            // that gets this far. With a request of 900 bytes and room for 512, nothing is copied,
            // *bufferSize becomes 900 and the status is KVO_E_BUFFER_TOO_SMALL.
            if (n > *bufferSize) {
                st = KVO_E_BUFFER_TOO_SMALL;
            } else {
                std::memcpy(buffer, out.data(), n);
            }
        }
        *bufferSize = n;
        return st;
    });
}

} // extern "C"

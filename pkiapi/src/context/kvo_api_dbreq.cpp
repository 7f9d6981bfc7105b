// Database work of a context: reads, revocation answers from the stored CRLs, deletion and
// enumeration of issued objects, next-key requests stored with a key change, fetching issued
// certificates and storing users' signed requests.
#include <pkiapi/kvo_ca_api.h>

#include <cstdint>
#include <cstring>

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvoDBCtx.h>
#include <pkiapi/TKvoLibCrlList.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/keys/TCX509ObjBuffer.h>
#include <pkicore/objects/TCIdentifier.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>

#include "api_args_impl.h"
#include "ca_ops_impl.h"
#include "container_change_impl.h"
#include "csp_handle_impl.h"
#include "db_ops_impl.h"
#include "key_life_impl.h"

using namespace kvo::pkiapi;

namespace {

// Runs body(csp, db) for a context with a live session; 0xC0800025 without one.
template <typename Body> KvoStatus withSession(HKvoCnt handle, Body&& body) noexcept
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // The session is looked up afresh on each call, so a body never runs with a session handle
        // of 0 and a context whose session was closed gets the status instead.
        const HKvoDB db = liveSession(csp);
        if (db == 0) {
            return KVO_E_NOT_INITIALIZED;
        }
        return body(csp, db);
    });
}

// A record's text field, which a full width leaves without its NUL.
TCString fieldText(const char* field, std::size_t width)
{
    // The array is zeroed and one byte longer than KVO_REC_TEXT_LONG, so the text ends in a NUL
    // even when the field fills its whole width. A wider field is cut to KVO_REC_TEXT_LONG bytes.
    char text[KVO_REC_TEXT_LONG + 1] = {};
    std::memcpy(text, field, width < sizeof text - 1 ? width : sizeof text - 1);
    return TCString(text);
}

// The signed-request form of a request item; false when it has none.
bool signedRequestOf(TCX509ObjBuffer* item, TKvoSignedReq& out)
{
    // A null item, an item without an object and an object of another type all end as a null ctx,
    // so the one test below covers them. out is for use only after a true result.
    auto* ctx = item != nullptr ? dynamic_cast<TKvo509ReqCtx*>(item->object()) : nullptr;
    return ctx != nullptr && ctx->asP7Req(&out);
}

// Stores a signed next-key request signed with one of the container's certificates, with the
// status its signer's profile asks; journalled on success.
KvoStatus storeNextKeysRequest(TKvo509Csp& csp, HKvoDB db, TKvoSignedReq& req, const char* kind)
{
    // The signer is looked up in the container by the issuer key ID the request itself carries,
    // not taken from the context's current certificate. Without it neither the profile status nor
    // the issuer is known, so nothing is stored.
    TKvo509 signer;
    if (csp.getCertificate(signer, req.getIssuerKeyID()) != 0) {
        return KVO_E_NO_ISSUER_CERT;
    }
    // The result is tested with isFailure and not against 0: a status that is nonzero but no
    // failure still counts as stored, is journalled and goes back to the caller unchanged.
    const KvoStatus st = putObjectIntoBase(db, req, &signer, nextKeysRequestStatus(signer), nullptr);
    if (!bxl::isFailure(st)) {
        csHLogFmtText(
            static_cast<int>(KVO_I_NEXT_REQ_SAVED),
            "Запроc на сертификат очередных ключей%s владельца \"%s\" успешно сохранен в базу данных", kind,
            req.commonName().c_str());
    }
    return st;
}

// Finds the request made for a key by the key's identifier, turns it into the signed form and
// hands it to storeNextKeysRequest. A missing key, a missing request and a request without a
// signed form all give KVO_E_KEY_MISSING.
KvoStatus storeNewKeyRequest(TKvo509Csp& csp, HKvoDB db, TCPrivateKey* key)
{
    if (key == nullptr) {
        return KVO_E_KEY_MISSING;
    }
    TCBaseUserKeysContext& c = *csp.container();
    TKvoSignedReq req;
    TKvo509Base* obj = c.findCertReq(*key->getID(), true);
    auto* ctx = dynamic_cast<TKvo509ReqCtx*>(obj);
    if (ctx == nullptr || !ctx->asP7Req(&req)) {
        return KVO_E_KEY_MISSING;
    }
    return storeNextKeysRequest(csp, db, req, req.getKindDescirption(false).c_str());
}

} // namespace

extern "C" {

KvoStatus Kvo_GetDBX509Object(HKvoCnt handle, int32_t objectClass, void* buffer, uint32_t* size,
                              const char* idText)
{
    if (const KvoStatus bad = kvo::pkiapi::checkOutSize(buffer, size); bad != 0) {
        return bad;
    }
    return withSession(handle, [&](TKvo509Csp&, HKvoDB db) -> KvoStatus {
        if (buffer == nullptr) {
            // A size question: the size the object needs, and no failure.
            *size = 0;
        }
        const KvoStatus st = KvoDB_GetX509Object(db, objectClass, idText, buffer, size, nullptr);
        // Only the "too small" answer to a size question becomes 0. Any other status, such as the
        // one for an object that can't be read, is returned even without a buffer.
        return buffer == nullptr && st == KVO_E_BUFFER_TOO_SMALL ? 0 : st;
    });
}

KvoStatus Kvo_GetDBX509Record(HKvoCnt handle, int32_t objectClass, const char* idText, TKvo509ObjInfo* record)
{
    // The record is checked before the session is looked up, so a record of the wrong size is
    // refused without any database work and whatever the state of the context.
    if (recordTooSmall(record)) {
        return KVO_E_INCOMPATIBLE;
    }
    return withSession(handle, [&](TKvo509Csp&, HKvoDB db) -> KvoStatus {
        return KvoDB_GetX509ObjDescriptor(db, objectClass, idText, record);
    });
}

KvoStatus Kvo_DeleteIssuedObject(HKvoCnt admin, const TKvo509ObjInfo* record)
{
    if (recordTooSmall(record)) {
        return KVO_E_INCOMPATIBLE;
    }
    // The caller's record only names the object, by its class and subject key ID. The issuer test
    // and the deletion both work on the record read back from the database, so the other fields
    // the caller filled in have no say in what is deleted.
    return withSession(admin, [&](TKvo509Csp& csp, HKvoDB db) -> KvoStatus {
        TKvo509ObjInfo stored{};
        // The size word tells how much room the record has, so it has to be set before the read.
        stored.Size = KVO_REC_CLIENT_SIZE;
        const TCString id = fieldText(record->SubjectKeyID, sizeof record->SubjectKeyID);
        const KvoStatus st = KvoDB_GetX509ObjDescriptor(db, record->ObjectClass, id.c_str(), &stored);
        if (st != 0) {
            return st;
        }
        TKvo509* self = csp.getSelfCrt();
        // Only the issuer itself may delete: the stored issuer UID must equal the user ID in the
        // context's own certificate. A context without a certificate of its own gets the same
        // refusal.
        if (self == nullptr ||
            !(fieldText(stored.IssuerUID, sizeof stored.IssuerUID) == self->getUserIDStr())) {
            return KVO_E_UNKNOWN_ISSUER;
        }
        return deleteIssuedObject(db, &stored);
    });
}

KvoStatus Kvo_EnumDBX509ObjectsEx(HKvoCnt handle, const TKvo509ObjInfo* filter, void* user,
                                  TKvoDBEnumCbk callback, int32_t mode, int32_t flags,
                                  const TKvoDBDateRanges* ranges)
{
    if (recordTooSmall(filter)) {
        return KVO_E_INCOMPATIBLE;
    }
    // enumerateRecords takes the callback before the user pointer, the reverse of the client
    // signature.
    return withSession(handle, [&](TKvo509Csp&, HKvoDB db) -> KvoStatus {
        return enumerateRecords(db, filter, callback, user, mode, flags, ranges);
    });
}

KvoStatus Kvo_EnumDBX509Objects(HKvoCnt handle, const TKvo509ObjInfo* filter, void* user,
                                TKvoDBEnumCbk callback)
{
    // The short form is the full one with mode 3, no flags and no date ranges; the filter's size
    // is checked there.
    return Kvo_EnumDBX509ObjectsEx(handle, filter, user, callback, 3, 0, nullptr);
}

KvoStatus Kvo_CheckCertCRLStatusEx(HKvoCnt handle, const char* idText, TKvoCrlStatusRec* out)
{
    return withSession(handle, [&](TKvo509Csp&, HKvoDB db) -> KvoStatus {
        // The answer comes from the list behind TKvoLibCrlList::instance(), not from the context,
        // which only supplies the database session.
        return TKvoLibCrlList::instance().checkCertificate(db, idText, out);
    });
}

KvoStatus Kvo_CheckCertCRLStatus(HKvoCnt handle, const char* idText, uint32_t* out)
{
    // Zeroed because the call below may end before anything fills it, for instance without a
    // session; the caller then receives zeros and not stray values.
    TKvoCrlStatusRec rec{};
    const KvoStatus st = Kvo_CheckCertCRLStatusEx(handle, idText, &rec);
    // out must have room for three 32-bit words: reason, revocation date and invalidity date, in
    // that order. They are written whatever the status, so a caller has to look at the status
    // first.
    if (out != nullptr) {
        out[0] = static_cast<uint32_t>(rec.reason);
        out[1] = static_cast<uint32_t>(rec.revocationDate);
        out[2] = static_cast<uint32_t>(rec.invalidityDate);
    }
    return st;
}

KvoStatus Kvo_CheckRecCRLStatus(HKvoCnt handle, const TKvo509ObjInfo* record, TKvoCrlStatusRec* out)
{
    if (recordTooSmall(record)) {
        return KVO_E_INCOMPATIBLE;
    }
    return withSession(handle, [&](TKvo509Csp&, HKvoDB db) -> KvoStatus {
        return TKvoLibCrlList::instance().checkRecord(db, record, out);
    });
}

KvoStatus Kvo_ChangeCtxKeysEx(HKvoCnt handle, uint32_t flags)
{
    return withCsp(handle, [&](TKvo509Csp& csp) -> KvoStatus {
        // The keys are changed and saved first: a failure leaves the container as it was and
        // nothing goes to the database.
        KvoStatus st = changeContainer(
            csp, [&] { return csp.Kvo_ChangeDefaultKeysEx(flags, nullptr, nullptr, nullptr, nullptr); });
        if (bxl::isFailure(st)) {
            return st;
        }
        const HKvoDB db = liveSession(csp);
        // The session is optional here, which is why this function uses withCsp and not
        // withSession: without a database the key change still stands and its own status is
        // returned.
        if (db == 0) {
            return st;
        }
        TCBaseUserKeysContext& c = *csp.container();
        if ((flags & kKeysSign) != 0) {
            // The new keys are already saved at this point, so a failure to store the request is
            // reported but does not bring the old keys back.
            const KvoStatus put = storeNewKeyRequest(csp, db, c.newSignKey());
            if (bxl::isFailure(put)) {
                return put;
            }
        }
        // One next key serving both roles has one request, stored once.
        const bool storedWithSign = (flags & kKeysSign) != 0 && nextKeyShared(c);
        // With both flags set and one shared next key, storedWithSign is true and this step is
        // skipped. With both flags and two separate keys, two requests are stored. With only
        // kKeysAgreement set, the request is stored here even if the key is shared, since the
        // signature step did not run.
        if ((flags & kKeysAgreement) != 0 && !storedWithSign) {
            const KvoStatus put = storeNewKeyRequest(csp, db, c.newEncodeKey());
            if (bxl::isFailure(put)) {
                return put;
            }
        }
        return st;
    });
}

// Unlike Kvo_ChangeCtxKeysEx, this change needs a session from the start. The context's
// certificate is checked for its dates and against the CRLs before any key is changed, so a
// refusal there leaves the container untouched.
KvoStatus Kvo_ChangeCtxKeysDB(HKvoCnt handle)
{
    return withSession(handle, [&](TKvo509Csp& csp, HKvoDB db) -> KvoStatus {
        TKvo509* self = csp.getSelfCrt();
        if (self == nullptr) {
            return KVO_E_KEY_MISSING;
        }
        // Any nonzero answer from checkDate is reported with the same status as a revoked
        // certificate.
        if (self->checkDate() != 0) {
            return KVO_E_CERT_REVOKED;
        }
        KvoStatus st = TKvoLibCrlList::instance().checkCertificate(db, self->getKeyIDStr().c_str(), nullptr);
        if (bxl::isFailure(st)) {
            return st;
        }
        st = changeContainer(csp, [&] { return csp.Kvo_ChangeDefaultKeys(nullptr, nullptr, 0); });
        if (bxl::isFailure(st)) {
            return st;
        }
        TCBaseUserKeysContext& c = *csp.container();
        TKvoSignedReq req;
        // The request is read only after the change, since it is the one belonging to the new keys
        // that has to be stored.
        if (!signedRequestOf(c.getSelfReqBuff(), req)) {
            return KVO_E_KEY_MISSING;
        }
        TKvo509 signer = *csp.getSelfCrt();
        st = putObjectIntoBase(db, req, &signer, nextKeysRequestStatus(signer), nullptr);
        if (!bxl::isFailure(st)) {
            csHLogFmtText(
                static_cast<int>(KVO_I_NEXT_REQ_SAVED),
                "Запроc на сертификат очередных ключей владельца \"%s\" успешно сохранен в базу данных",
                req.commonName().c_str());
        }
        return st;
    });
}

KvoStatus Kvo_CheckRegisterNewCert(HKvoCnt handle)
{
    return withSession(handle, [&](TKvo509Csp& csp, HKvoDB db) -> KvoStatus {
        TCStringList ids;
        // Three outcomes are told apart: 0 when the container has no requests waiting,
        // KVO_I_CERTS_REGISTERED when at least one certificate was added, and KVO_W_NO_NEW_CERTS
        // when there were requests but nothing was added.
        if (csp.getReqsIDList(ids) == 0) {
            return 0;
        }
        // The certificates found are saved once, together; when that fails none of them stays.
        return changeContainer(csp, [&]() -> KvoStatus {
            int added = 0;
            for (int i = 0; i < ids.count(); ++i) {
                TKvo509 cert;
                // An ID with no certificate in the database, or a certificate the container does
                // not take, is passed over and does not stop the loop. With three IDs, two
                // certificates found and one of those not taken, added is 1 and the result is
                // KVO_I_CERTS_REGISTERED.
                if (loadObjectFromBase(db, cert, ids.at(i)->c_str()) == 0 && csp.addCertificate(&cert)) {
                    ++added;
                }
            }
            return added > 0 ? KVO_I_CERTS_REGISTERED : KVO_W_NO_NEW_CERTS;
        });
    });
}

KvoStatus Kvo_SaveRequestInDB(HKvoCnt handle, const void* der, uint32_t size)
{
    return guardStatus([&]() -> KvoStatus {
        if (const KvoStatus bad = kvo::pkiapi::checkInputSize(size); bad != 0) {
            return bad;
        }
        TKvoSignedReq req;
        // Decoding comes before the context is touched, so input that is no signed request gives
        // KVO_E_DECODE_ASN1 whatever the handle.
        if (der == nullptr || size == 0 ||
            req.d2i(static_cast<unsigned char*>(const_cast<void*>(der)), static_cast<int>(size)) == nullptr) {
            return KVO_E_DECODE_ASN1;
        }
        return withSession(handle, [&](TKvo509Csp&, HKvoDB db) -> KvoStatus {
            TKvo509 issuer;
            // The issuer is looked up in the database, not in the container: the request comes
            // from a user whose certificate this context need not hold.
            if (loadObjectFromBase(db, issuer, req.getIssuerKeyID().toHex(false).c_str()) != 0) {
                return KVO_E_NO_ISSUER_CERT;
            }
            if (issuer.getDefStatus() != kStatusInForce) {
                return KVO_E_ISSUER_STATUS;
            }
            const KvoStatus crl =
                TKvoLibCrlList::instance().checkCertificate(db, issuer.getKeyIDStr().c_str(), nullptr);
            // A revoked issuer gets the same status as one not in force. Any other nonzero answer
            // is passed on, even one that is no failure, so the request goes further only on an
            // exact 0.
            if (crl == KVO_E_CERT_REVOKED) {
                return KVO_E_ISSUER_STATUS;
            }
            if (crl != 0) {
                return crl;
            }
            // The signature is checked against the issuer just loaded and before the write, so a
            // request that does not verify never reaches the database.
            const KvoStatus st = static_cast<KvoStatus>(req.x509verify(&issuer));
            if (st != 0) {
                return st;
            }
            return putObjectIntoBase(db, req, &issuer, 0, nullptr);
        });
    });
}

} // extern "C"

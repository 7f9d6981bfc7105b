// One certificate database session: binding to the module, the object buffer and its read loop,
// and the reads, writes, searches and enumerations pkiapi makes through the module.
#include <pkiapi/TKvoDBCtx.h>

#include "api_guard_impl.h"
#include "db_session_impl.h"
#include "dstu_records_impl.h"

#include <baselib/TCString.h>
#include <baselib/status_codes.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/TKvoDBFilter.h>
#include <pkiapi/kvo_db_login.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Base.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

using kvo::pkiapi::guardStatus;

namespace {

// Runs one session with the certificate database module: the module's entry points are bound once,
// a database is opened, and objects and records then pass between client forms and module forms.
// Reads of whole objects go through one growing buffer that belongs to the session and are decoded
// before the call returns; records and filters go through a descriptor that checks, terminates and
// converts them. Searches and enumerations hand the module a callback here, which turns each row
// into the client's form. The order is bind, open, work, close; the free functions at the end
// reach the same methods through a handle. The constant is the object class used when a caller
// gives class 0.
constexpr std::int32_t kClassCertificate = 2;

// Lets a caller leave the class out: 0 becomes 2, while 5 stays 5. Only methods that call this
// accept class 0 in that sense; readIntoBuffer() and deleteObject() hand the class on as they got
// it.
std::int32_t classOrCertificate(std::int32_t objectClass)
{
    return objectClass == 0 ? kClassCertificate : objectClass;
}

// A module result that is a failure is passed on unchanged; anything else succeeded.
KvoStatus moduleResult(TKvoDBStatus r)
{
    return bxl::isFailure(r) ? r : 0;
}

// Lives on the stack of search(), which hands its address to the module as the user context, so
// rows can be delivered only while SelectObjects is running.
struct SearchContext
{
    TKvoDBSearchCbk callback;
    void* user;
};

// Rows whose key ID text is no identifier that fits a number record are passed over.
void searchRow(void* userContext, const char* keyIdText)
{
    try {
        const auto* c = static_cast<const SearchContext*>(userContext);
        if (keyIdText == nullptr || keyIdText[0] == '\0') {
            return;
        }
        TCASN1OctetString id;
        if (!id.fromHex(TCString(keyIdText))) {
            return;
        }
        const int n = id.getLength();
        // The length must be checked before it is narrowed to one byte and used to fill the
        // number's fixed array; an empty identifier is passed over too.
        if (n <= 0 || n > DSTU_BIGNUM_MAX) {
            return;
        }
        __Kvo_CDSTUBigNum number{};
        kvo::pkiapi::setNumLength(number, static_cast<std::uint8_t>(n));
        id.getData(kvo::pkiapi::numValue(number), n);
        // The number is a local of this call, so the client has to copy what it wants to keep
        // before its callback returns.
        c->callback(c->user, &number);
    } catch (...) {
        // Nothing may leave a callback the module calls; the row is lost, the search goes on.
    }
}

// The counterpart of SearchContext for enumerate(): it too lives on the caller's stack, until
// LoadRecords returns.
struct EnumContext
{
    TKvoDBEnumCbk callback;
    void* user;
};

// Each row reaches the client as a clean 2409-byte record: texts cut and terminated, whatever the
// module wrote. A row with a size word below a record's is passed over.
void enumRow(void* userContext, const TKvo509ObjInfoEx* record)
{
    try {
        const auto* c = static_cast<const EnumContext*>(userContext);
        TKvoDBDescriptor row;
        // The conversion copies the row into a descriptor, so the client is never given a pointer
        // into the module's own memory.
        if (record == nullptr || !row.fromModuleForm(record)) {
            return;
        }
        TKvo509ObjInfo out;
        std::memset(&out, 0, sizeof out);
        row.toClientForm(out);
        c->callback(c->user, &out);
    } catch (...) {
        // See searchRow.
    }
}

// The issuer lookup of chain building: the issuer certificate read by its key ID.
KvoStatus issuerFromBase(TKvo509& issuer, void* user, ASN1_OCTET_STRING* authorityKeyID, TKvo509* /*subject*/)
{
    // Without an authority key ID there is nothing to look up, so the answer is the same as for an
    // issuer that cannot be named.
    if (authorityKeyID == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    const TCASN1OctetString keyId(authorityKeyID, true);
    const TCString idText = keyId.toHex(false);
    if (idText.length() == 0) {
        return KVO_E_NO_CERTIFICATE;
    }
    // The user pointer is the session that loadChain() passed in. The read goes through that
    // session's shared buffer and is decoded before the next lookup can overwrite it.
    return static_cast<TKvoDBCtx*>(user)->loadObject(issuer, idText.c_str());
}

} // namespace

// Registration comes last, when the buffer and the kind tag are already set, so the handle never
// leads to a session without them.
TKvoDBCtx::TKvoDBCtx()
    : buffer_(new std::uint8_t[kInitialBufferSize]), bufferSize_(kInitialBufferSize), kind_(kKindTag)
{
    handle_ = kvo::pkiapi::registerSession(this);
}

TKvoDBCtx::~TKvoDBCtx()
{
    // Unregistered first: from here on the handle names nothing.
    if (handle_ != 0) {
        // A handle of 0 means the session was not registered, so there is nothing to take out.
        kvo::pkiapi::unregisterSession(handle_);
    }
    // The database session has to end while the module is still bound, because close() calls
    // through entries_. Its status is dropped, as a destructor has nobody to report it to.
    close();
    kind_ = 0;
    if (bound_) {
        // The entry points are cleared before the module is released, so no pointer into it
        // remains here. bound_ pairs this release with the one successful bindModule().
        entries_ = TKvoDBModuleEntries{};
        bound_ = false;
        kvo::pkiapi::releaseModule();
    }
    delete[] buffer_;
}

// Looks the handle up among the registered sessions instead of treating it as an address, so a
// handle that names nothing gives null, which callers turn into KVO_E_BAD_HANDLE.
TKvoDBCtx* TKvoDBCtx::fromHandle(HKvoDB db)
{
    TKvoDBCtx* s = kvo::pkiapi::findSession(db);
    return s != nullptr && s->valid() ? s : nullptr;
}

// May be called repeatedly: once bound, it returns 0 without asking for the module again. After a
// failure bound_ stays false, so a later call can try again and the destructor releases nothing.
KvoStatus TKvoDBCtx::bind()
{
    if (bound_) {
        return 0;
    }
    const KvoStatus r = kvo::pkiapi::bindModule(entries_);
    bound_ = r == 0;
    return r;
}

KvoStatus TKvoDBCtx::open(const char* path, std::int32_t flags, const char* user, const char* password)
{
    // The entry points come from bind(); each operation tests the one it needs and answers
    // KVO_E_NO_MODULE_ENTRY when it is absent.
    if (entries_.Initialize == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    if (path == nullptr || path[0] == '\0') {
        return KVO_E_MISSING_PARAM;
    }
    // Only a null user or password selects the default; an empty string is passed to the module as
    // given. The defaults are held in named locals because their c_str() pointers must stay valid
    // through the Initialize call.
    const TCString defaultUser = user == nullptr ? defaultDBUser() : TCString();
    const TCString defaultPassword = password == nullptr ? defaultDBPassword() : TCString();
    TKvoDBSession session = 0;
    const KvoStatus r = moduleResult(
        entries_.Initialize(&session, flags, path, user != nullptr ? user : defaultUser.c_str(),
                            password != nullptr ? password : defaultPassword.c_str(), KVO_DB_CHARSET));
    // The session number is stored only on success, so a failed open does not give close() a
    // session to end.
    if (r == 0) {
        session_ = session;
    }
    return r;
}

KvoStatus TKvoDBCtx::close()
{
    // Session 0 means nothing is open, which makes a second close(), such as the destructor's
    // after an explicit one, harmless.
    if (session_ == 0) {
        return 0;
    }
    if (entries_.DeInitialize == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    const TKvoDBSession session = session_;
    // Cleared before the call, so that a failing DeInitialize is reported once and the same
    // session is not ended a second time.
    session_ = 0;
    return moduleResult(entries_.DeInitialize(session));
}

KvoStatus TKvoDBCtx::readObject(std::int32_t objectClass, const char* idText, void* buffer,
                                std::uint32_t* size, void* extra)
{
    if (entries_.GetObjectBLOB == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    // The room of a caller's buffer is taken as a signed length further in.
    if (idText == nullptr || size == nullptr || (buffer != nullptr && *size > 0x7FFFFFFFu)) {
        return KVO_E_MISSING_PARAM;
    }
    const TKvoDBStatus r =
        entries_.GetObjectBLOB(session_, classOrCertificate(objectClass), idText, buffer, size, extra, 0);
    // The buffer belongs to the caller and cannot be grown here, so lack of room becomes
    // KVO_E_BUFFER_TOO_SMALL; readIntoBuffer() is the variant that enlarges its buffer and asks
    // again.
    return r == KVO_E_DB_NO_ROOM ? KVO_E_BUFFER_TOO_SMALL : moduleResult(r);
}

KvoStatus TKvoDBCtx::readRecord(std::int32_t objectClass, const char* idText, TKvo509ObjInfo* record,
                                void* extra)
{
    if (entries_.GetObjectDescriptor == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    if (idText == nullptr || record == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TKvo509ObjInfoEx stored;
    std::memset(&stored, 0, sizeof stored);
    // The size goes in before the call and is tested after it: fromModuleForm() refuses a record
    // whose size word is below the client size, and that ends in KVO_E_READ.
    stored.Info.Size = KVO_REC_MODULE_SIZE;
    const KvoStatus r = moduleResult(
        entries_.GetObjectDescriptor(session_, classOrCertificate(objectClass), idText, &stored, extra, 0));
    if (r != 0) {
        return r;
    }
    TKvoDBDescriptor d;
    if (!d.fromModuleForm(&stored)) {
        return KVO_E_READ;
    }
    // The mask is rebuilt from the fields that hold a value, whatever the module put there. The
    // caller's record is written only after every check has passed.
    d.setupUsedFields();
    d.toClientForm(*record);
    return 0;
}

// Leaves the object in buffer_ and its length in *length; both hold only until the next read on
// this session. The caller has already refused a null idText.
KvoStatus TKvoDBCtx::readIntoBuffer(std::int32_t objectClass, const char* idText, std::uint32_t* length)
{
    if (entries_.GetObjectBLOB == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    // Goes in as the room available and comes back as the size needed or written. With a buffer of
    // 1000 bytes and an object of 1500, the first answer is "no room" with 1500; the buffer
    // becomes 1500 and the second call fills it.
    std::uint32_t size = bufferSize_;
    TKvoDBStatus r = entries_.GetObjectBLOB(session_, objectClass, idText, buffer_, &size, nullptr, 0);
    while (r == KVO_E_DB_NO_ROOM) {
        // Each round must ask for more room than the buffer has, within a bound: a module that
        // keeps answering "too small" otherwise would hold the caller forever or exhaust memory.
        if (size <= bufferSize_ || size > kMaxObjectSize) {
            return KVO_E_BUFFER_TOO_SMALL;
        }
        // Allocated before the old block is deleted: if new throws, buffer_ and bufferSize_ still
        // describe a valid block. The old bytes are not copied, since the module is asked for the
        // whole object again.
        auto* grown = new std::uint8_t[size];
        delete[] buffer_;
        buffer_ = grown;
        bufferSize_ = size;
        r = entries_.GetObjectBLOB(session_, objectClass, idText, buffer_, &size, nullptr, 0);
    }
    const KvoStatus status = moduleResult(r);
    if (status != 0) {
        return status;
    }
    if (size > bufferSize_) {
        // A module that claims to have written more than the buffer holds is not believed.
        return KVO_E_READ;
    }
    *length = size;
    return 0;
}

// The object supplies its own class for the lookup, so an object of the wanted type must be passed
// in; it is then filled from the bytes found.
KvoStatus TKvoDBCtx::loadObject(TKvo509Base& object, const char* idText)
{
    if (idText == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    std::uint32_t length = 0;
    const KvoStatus r = readIntoBuffer(object.getClass(), idText, &length);
    if (r != 0) {
        return r;
    }
    // Exceptions from the decoder become KVO_E_DECODE_ASN1, the same answer as for undecodable or
    // empty data, so callers have one status to test.
    try {
        // Classes differ in how they report nothing decoded: the input position or null.
        const unsigned char* end = length == 0 ? nullptr : object.d2i(buffer_, static_cast<int>(length));
        if (end == nullptr || end == buffer_) {
            return KVO_E_DECODE_ASN1;
        }
    } catch (...) {
        return KVO_E_DECODE_ASN1;
    }
    return 0;
}

KvoStatus TKvoDBCtx::putObject(TKvo509Base& object, TKvo509* issuer, std::int32_t status,
                               const TKvo509ObjInfo* record)
{
    if (entries_.PutObject == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    // A CRL's record carries its CRL number: the CRL cache compares it with the cached CRL's and
    // reads the CRL again only when the two differ.
    if (status == 0 && object.getClass() == kcnCrl) {
        // The class number alone does not prove the C++ type, so the cast is checked. A status
        // other than 0 given by the caller is kept and the CRL number is not used.
        if (auto* crl = dynamic_cast<TKvoCrl*>(&object); crl != nullptr) {
            status = static_cast<std::int32_t>(crl->longNumber());
        }
    }
    TKvoDBDescriptor d;
    d.assignObject(&object, 0, status, 0, issuer);
    if (d.objectLength() > kMaxObjectSize) {
        // The read loop takes no object longer than this: stored, it could never be read back.
        return bxl::osStatus(EFBIG);
    }
    // An empty issuer e-mail is the state in which isNoDelivered(nullptr) answers true for the
    // record.
    d.setIssuerEMail("");
    // A revocation request is stored with the details of the certificate record it concerns. That
    // record's key ID goes into the external user ID and its issuer key ID into the issuer serial
    // number, so the request's own key ID is not overwritten.
    if (object.getClass() == kcnRevReq && record != nullptr) {
        TKvoDBDescriptor revoked;
        if (!revoked.fromClientForm(record)) {
            return KVO_E_MISSING_PARAM;
        }
        d.setExternalUserID(revoked.SubjectKeyID);
        d.setSubjectCommonName(revoked.SubjectCommonName);
        d.setSubjectOrganizationName(revoked.SubjectOrganizationName);
        d.setSubjectOrganizationalUnitName(revoked.SubjectOrganizationalUnitName);
        d.setSubjectUID(revoked.SubjectUID);
        d.setTitle(revoked.Title);
        d.setIssuerSerialNumber(revoked.IssuerKeyID);
        d.setFlags(revoked.Flags);
    }
    // The module form holds only the address of the DER block, so d must stay alive until
    // PutObject has returned.
    TKvo509ObjInfoEx out;
    d.toModuleForm(out);
    return moduleResult(entries_.PutObject(session_, &out, 0, 1));
}

KvoStatus TKvoDBCtx::putRecord(const TKvo509ObjInfo* record)
{
    if (entries_.PutObject == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    TKvoDBDescriptor d;
    if (!d.fromClientForm(record)) {
        return KVO_E_MISSING_PARAM;
    }
    // fromClientForm() has set the row ID to 0, so it is computed here from class and key ID. The
    // mask is then rebuilt from the field contents, and the client's own mask does not reach the
    // module.
    d.initRowID();
    d.setupUsedFields();
    TKvo509ObjInfoEx out;
    d.toModuleForm(out);
    return moduleResult(entries_.PutObject(session_, &out, 0, 1));
}

KvoStatus TKvoDBCtx::deleteObject(const TKvo509ObjInfo* record)
{
    if (entries_.DeleteObject == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    TKvoDBDescriptor d;
    if (!d.fromClientForm(record)) {
        return KVO_E_MISSING_PARAM;
    }
    // Only the class and the subject key ID select what is deleted; the record's other fields play
    // no part.
    return moduleResult(entries_.DeleteObject(session_, d.ObjectClass, d.SubjectKeyID));
}

KvoStatus TKvoDBCtx::search(const TKvo509ObjInfo* filter, TKvoDBSearchCbk callback, void* user,
                            std::int32_t passThrough, bool ignoreCase)
{
    if (entries_.SelectObjects == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    if (callback == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TKvoDBDescriptor d;
    if (!d.fromClientForm(filter)) {
        return KVO_E_MISSING_PARAM;
    }
    // The class must be settled before initRowID(), which computes the row ID from it: class 0 and
    // class 2 would otherwise give different IDs for the same filter.
    d.ObjectClass = classOrCertificate(d.ObjectClass);
    d.initRowID();
    TKvo509ObjInfoEx out;
    d.toModuleForm(out);
    SearchContext c{callback, user};
    return moduleResult(
        entries_.SelectObjects(session_, &out, ignoreCase ? 1 : 0, &c, searchRow, passThrough, ""));
}

KvoStatus TKvoDBCtx::enumerate(const TKvo509ObjInfo* filter, TKvoDBEnumCbk callback, void* user,
                               std::int32_t mode, std::int32_t flags, const TKvoDBDateRanges* ranges)
{
    if (entries_.LoadRecords == nullptr) {
        return KVO_E_NO_MODULE_ENTRY;
    }
    if (callback == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    TKvoDBFilter f;
    if (!f.fromClientForm(filter)) {
        return KVO_E_MISSING_PARAM;
    }
    f.ObjectClass = classOrCertificate(f.ObjectClass);
    f.initRowID();
    if (ranges != nullptr) {
        // A bound of 0 means no limit on that side, so its setter is not called and the filter is
        // left without that condition.
        const auto apply = [](std::uint32_t bound, auto&& set) {
            if (bound != 0) {
                set(bound);
            }
        };
        apply(ranges->RegistrationFrom, [&](std::uint32_t t) { f.setRegistrationDateFrom(t); });
        apply(ranges->RegistrationTo, [&](std::uint32_t t) { f.setRegistrationDateTo(t); });
        apply(ranges->NotBeforeFrom, [&](std::uint32_t t) { f.setNotBeforeDateFrom(t); });
        apply(ranges->NotBeforeTo, [&](std::uint32_t t) { f.setNotBeforeDateTo(t); });
        apply(ranges->NotAfterFrom, [&](std::uint32_t t) { f.setNotAfterDateFrom(t); });
        apply(ranges->NotAfterTo, [&](std::uint32_t t) { f.setNotAfterDateTo(t); });
        apply(ranges->RevokationFrom, [&](std::uint32_t t) { f.setRevokationDateFrom(t); });
        apply(ranges->RevokationTo, [&](std::uint32_t t) { f.setRevokationDateTo(t); });
    }
    // Translates the client's mode into the module's order: 1 gives 0, 2 gives 1, and every other
    // value gives 2.
    const std::int32_t order = mode == 1 ? 0 : mode == 2 ? 1 : 2;
    TCString sql;
    // Taken while the filter still holds the client's texts; the two calls after it change them by
    // dropping masks and raising case.
    f.getAditionalSQLCondition(sql);
    f.removeDumbMasks();
    f.toUpperCase();
    TKvoDBFilterInfoEx out;
    f.toModuleForm(out);
    EnumContext c{callback, user};
    std::uint32_t counter = 0;
    return moduleResult(
        entries_.LoadRecords(session_, &out, order, &c, enumRow, &counter, sql.c_str(), flags));
}

KvoStatus TKvoDBCtx::loadChain(TCXCertsChain* chain, TKvo509* certificate)
{
    if (certificate == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    if (chain == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    // Passes this session as the user pointer, which issuerFromBase() casts back; each issuer
    // asked for is one loadObject() call on it.
    return chain->load(certificate, issuerFromBase, this);
}

// ---- the exported functions on handles ----------------------------------------------------------

KvoStatus loadObjectFromBase(HKvoDB db, TKvo509Base& object, const char* idText)
{
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        return s == nullptr ? KVO_E_BAD_HANDLE : s->loadObject(object, idText);
    });
}

KvoStatus putObjectIntoBase(HKvoDB db, TKvo509Base& object, TKvo509* issuer, std::int32_t status,
                            const TKvo509ObjInfo* record)
{
    // The record matters only for a revocation request; for other classes putObject() does not
    // look at it.
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        return s == nullptr ? KVO_E_BAD_HANDLE : s->putObject(object, issuer, status, record);
    });
}

KvoStatus putRecordIntoBase(HKvoDB db, const TKvo509ObjInfo* record)
{
    // A null record needs no test here: fromClientForm() refuses it inside putRecord(), and the
    // caller gets KVO_E_MISSING_PARAM.
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        return s == nullptr ? KVO_E_BAD_HANDLE : s->putRecord(record);
    });
}

KvoStatus loadChain(HKvoDB db, TCXCertsChain* chain, TKvo509* certificate)
{
    return guardStatus([&]() -> KvoStatus {
        TKvoDBCtx* s = TKvoDBCtx::fromHandle(db);
        return s == nullptr ? KVO_E_BAD_HANDLE : s->loadChain(chain, certificate);
    });
}

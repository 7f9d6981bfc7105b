// One certificate database session: the database module's entry points it is bound to, the buffer
// objects are read into, and the operations pkiapi builds on the module (reads, writes, delete,
// search, enumeration, chain building).
#pragma once

#include <cstdint>

#include <pkiapi/TKvo509ObjInfo.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo509db.h>
#include <pkiapi/kvo_db_api.h>
#include <pkiapi/kvo_status.h>

class TCXCertsChain;
class TKvo509;
class TKvo509Base;

/// Setting (environment variable): the database module's file name (absolute, or looked for beside
/// pkiapi, then through the loader's search) in place of KVO_DB_MODULE_NAME.
constexpr const char* kKvoDBModuleSetting = "KVO_DB_MODULE";

/// One database session. The module is loaded by the first session bound and freed when the last
/// bound session is destroyed. A session is used by one thread at a time; opening and closing
/// sessions may happen on any thread.
class PKIAPI_API TKvoDBCtx
{
public:
    /// The kind tag a live session carries.
    static constexpr std::uint32_t kKindTag = 0x4B564442u;
    /// Size of a new session's object buffer.
    static constexpr std::uint32_t kInitialBufferSize = 16384;
    /// Largest object a read loop grows the object buffer to, and so the largest object a write
    /// takes.
    static constexpr std::uint32_t kMaxObjectSize = 64u * 1024u * 1024u;

    TKvoDBCtx();
    /// Closes an open session, releases the use of the module and unregisters the handle.
    ~TKvoDBCtx();
    TKvoDBCtx(const TKvoDBCtx&) = delete;
    TKvoDBCtx& operator=(const TKvoDBCtx&) = delete;

    /// The session named by a handle, or null for 0, an unknown or a closed handle.
    static TKvoDBCtx* fromHandle(HKvoDB db);
    /// This session's handle (never 0).
    HKvoDB handle() const { return handle_; }
    bool valid() const { return kind_ == kKindTag; }

    /// Loads the module when no session holds it and takes the eight entry points; the use count
    /// grows only when all are found. KVO_E_NO_MODULE, KVO_E_NO_MODULE_ENTRY or 0.
    KvoStatus bind();
    /// Initialize with the login (null user or password: the default login). 0 or the module's
    /// failure.
    KvoStatus open(const char* path, std::int32_t flags, const char* user, const char* password);
    /// DeInitialize when a session is open; its status.
    KvoStatus close();
    bool isOpen() const { return session_ != 0; }

    /// DER of the object of that class (0: 2) and ID text into the caller's buffer (see
    /// KvoDB_GetX509Object).
    KvoStatus readObject(std::int32_t objectClass, const char* idText, void* buffer, std::uint32_t* size,
                         void* extra);
    /// The stored record into the caller's client record (see KvoDB_GetX509ObjDescriptor).
    KvoStatus readRecord(std::int32_t objectClass, const char* idText, TKvo509ObjInfo* record, void* extra);
    /// Reads the DER of the object's own class and that ID text into the object buffer (growing it
    /// as the module asks, up to kMaxObjectSize) and decodes it into object. A reply asking no more
    /// room than the buffer has, or more than kMaxObjectSize, gives KVO_E_BUFFER_TOO_SMALL;
    /// undecodable DER KVO_E_DECODE_ASN1.
    KvoStatus loadObject(TKvo509Base& object, const char* idText);
    /// Writes object with a record made from it (see putObjectIntoBase); an object whose DER is
    /// longer than kMaxObjectSize is refused, nothing written.
    KvoStatus putObject(TKvo509Base& object, TKvo509* issuer, std::int32_t status,
                        const TKvo509ObjInfo* record);
    /// Writes a client record (see putRecordIntoBase).
    KvoStatus putRecord(const TKvo509ObjInfo* record);
    /// Deletes the object of the record's class and SubjectKeyID.
    KvoStatus deleteObject(const TKvo509ObjInfo* record);
    /// See KvoDB_SearchCertificates.
    KvoStatus search(const TKvo509ObjInfo* filter, TKvoDBSearchCbk callback, void* user,
                     std::int32_t passThrough, bool ignoreCase);
    /// Enumerates the records matching the filter record and date ranges (may be null); mode 1
    /// asks the module for order 0, mode 2 for 1, any other for 2.
    KvoStatus enumerate(const TKvo509ObjInfo* filter, TKvoDBEnumCbk callback, void* user, std::int32_t mode,
                        std::int32_t flags, const TKvoDBDateRanges* ranges);
    /// Builds the chain of certificate, reading each issuer by its key ID (see loadChain).
    KvoStatus loadChain(TCXCertsChain* chain, TKvo509* certificate);

    /// Current size of the object buffer (it only grows).
    std::uint32_t bufferSize() const { return bufferSize_; }

private:
    KvoStatus readIntoBuffer(std::int32_t objectClass, const char* idText, std::uint32_t* length);

    TKvoDBModuleEntries entries_{};
    std::uint8_t* buffer_ = nullptr;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t kind_ = 0;
    TKvoDBSession session_ = 0;
    HKvoDB handle_ = 0;
    bool bound_ = false;
};

/// Reads the DER of the object's own class with that ID text from the session and decodes it into
/// object. KVO_E_BAD_HANDLE, KVO_E_DECODE_ASN1, KVO_E_BUFFER_TOO_SMALL or the module's failure.
PKIAPI_API KvoStatus loadObjectFromBase(HKvoDB db, TKvo509Base& object, const char* idText);
/// Writes object with a record made from it: registration date now, status (0: the object's
/// default, for a CRL its CRL number, which the CRL cache compares), its flags and issuer; for a revocation
/// request, record (may be null) is the revoked certificate's record and gives the request's owner fields.
/// An object whose DER is longer than a read takes (TKvoDBCtx::kMaxObjectSize) is refused with the
/// system's "file too large" status (EFBIG in facility OS) and nothing is written.
PKIAPI_API KvoStatus putObjectIntoBase(HKvoDB db, TKvo509Base& object, TKvo509* issuer, std::int32_t status,
                                       const TKvo509ObjInfo* record);
/// Writes a client record (2409 bytes), with a row ID when it has none and its mask recomputed.
PKIAPI_API KvoStatus putRecordIntoBase(HKvoDB db, const TKvo509ObjInfo* record);
/// Fills chain from certificate up, each issuer read from the database by its key ID.
/// KVO_E_NO_CERTIFICATE without a certificate.
PKIAPI_API KvoStatus loadChain(HKvoDB db, TCXCertsChain* chain, TKvo509* certificate);

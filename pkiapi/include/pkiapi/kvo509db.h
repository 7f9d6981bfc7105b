/* The certificate database module's interface: the eight entry points a database module exports and
   pkiapi calls, with the records in their module forms. Valid C; the module uses the C calling
   convention. */
#pragma once

#include <stdint.h>

#include <pkiapi/TKvo509ObjInfo.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The module's default file name, looked for beside pkiapi, then through the loader's search. */
#define KVO_DB_MODULE_NAME "libKvo509db.so"

/* Character set handed to Initialize. */
#define KVO_DB_CHARSET "WIN1251"

/* A module session, 0 while none is open. */
typedef uint32_t TKvoDBSession;

/* A status code: 0 success; at or above 0xC0000000 a failure (passed back to pkiapi's caller
   unchanged); anything else counts as success. The module's own failures are in facility 0x0B0;
   0xC0B0100B says the caller's buffer is too small. */
typedef uint32_t TKvoDBStatus;

/* Row callback of SelectObjects: once per matching object, with the user context given to
   SelectObjects and the object's key ID in hexadecimal (NUL-terminated). */
typedef void (*TKvoDBSelectRowFn)(void* userContext, const char* keyIdText);

/* Row callback of LoadRecords: once per matching record, in the module form (size word 2433).
   The record and the DER it names are the module's; they live until the callback returns. */
typedef void (*TKvoDBLoadRowFn)(void* userContext, const TKvo509ObjInfoEx* record);

/* Opens a session on the database at path as user/password (charset is always "WIN1251") and
   writes its handle to *session. flags are the module's. */
typedef TKvoDBStatus (*TKvoDBInitializeFn)(TKvoDBSession* session, int32_t flags, const char* path,
                                           const char* user, const char* password, const char* charset);

/* Closes the session. */
typedef TKvoDBStatus (*TKvoDBDeInitializeFn)(TKvoDBSession session);

/* Copies the DER of the object of that class and ID text into buffer and sets *size to its length.
   When *size is smaller than the DER, returns 0xC0B0100B with the needed size in *size and writes
   nothing. extra is passed through from the client; reserved is 0. */
typedef TKvoDBStatus (*TKvoDBGetObjectBLOBFn)(TKvoDBSession session, int32_t objectClass, const char* idText,
                                              void* buffer, uint32_t* size, void* extra, int32_t reserved);

/* Fills record (module form, 2433 bytes; its DER reference is not filled) with the stored record of
   the object of that class and ID text. extra is passed through; reserved is 0. */
typedef TKvoDBStatus (*TKvoDBGetObjectDescriptorFn)(TKvoDBSession session, int32_t objectClass,
                                                    const char* idText, TKvo509ObjInfoEx* record, void* extra,
                                                    int32_t reserved);

/* Calls row once for each stored object whose record matches the fields the filter's used-field
   mask names (module record form, size word 2433; texts may hold the wildcards '*' and '?'),
   ignoring case when ignoreCase is 1. passThrough is the client's; sqlCondition is "". */
typedef TKvoDBStatus (*TKvoDBSelectObjectsFn)(TKvoDBSession session, const TKvo509ObjInfoEx* filter,
                                              int32_t ignoreCase, void* userContext, TKvoDBSelectRowFn row,
                                              int32_t passThrough, const char* sqlCondition);

/* Inserts or updates the object named by the record's class and SubjectKeyID: the record's fields
   and the DER block at DerAddress (DerLength bytes; none when 0). mode is 0 and update 1. */
typedef TKvoDBStatus (*TKvoDBPutObjectFn)(TKvoDBSession session, const TKvo509ObjInfoEx* record, int32_t mode,
                                          int32_t update);

/* Deletes the object of that class and ID text. */
typedef TKvoDBStatus (*TKvoDBDeleteObjectFn)(TKvoDBSession session, int32_t objectClass, const char* idText);

/* Calls row once for each record matching the filter (module filter form, size word 2469: the
   fields its mask names, upper-cased texts, wildcard-only masks removed) and the additional
   condition sqlCondition (only the clauses pkiapi writes: date bounds, state set, order), in the
   order mode (0, 1 or 2). *counter and flags are the module's. */
typedef TKvoDBStatus (*TKvoDBLoadRecordsFn)(TKvoDBSession session, const TKvoDBFilterInfoEx* filter,
                                            int32_t orderMode, void* userContext, TKvoDBLoadRowFn row,
                                            uint32_t* counter, const char* sqlCondition, int32_t flags);

/* The eight entry points in their binding order. */
typedef struct TKvoDBModuleEntries
{
    TKvoDBInitializeFn Initialize;
    TKvoDBDeInitializeFn DeInitialize;
    TKvoDBGetObjectBLOBFn GetObjectBLOB;
    TKvoDBGetObjectDescriptorFn GetObjectDescriptor;
    TKvoDBSelectObjectsFn SelectObjects;
    TKvoDBPutObjectFn PutObject;
    TKvoDBDeleteObjectFn DeleteObject;
    TKvoDBLoadRecordsFn LoadRecords;
} TKvoDBModuleEntries;

/* Exported names of the entry points, in the binding order. The loader looks up each plain name
   first and, when a module lacks it, the same name with a leading underscore. */
#define KVO_DB_ENTRY_INITIALIZE            "x509dbInitialize"
#define KVO_DB_ENTRY_DEINITIALIZE          "x509dbDeInitialize"
#define KVO_DB_ENTRY_GET_OBJECT_BLOB       "x509dbGetObjectBLOB"
#define KVO_DB_ENTRY_GET_OBJECT_DESCRIPTOR "x509dbGetObjectDescriptor"
#define KVO_DB_ENTRY_SELECT_OBJECTS        "x509dbSelectObjects"
#define KVO_DB_ENTRY_PUT_OBJECT            "x509dbPutObject"
#define KVO_DB_ENTRY_DELETE_OBJECT         "x509dbDeleteObject"
#define KVO_DB_ENTRY_LOAD_RECORDS          "x509dbLoadRecords"

/* Declarations a module includes to define its entry points with the right types. */
TKvoDBStatus x509dbInitialize(TKvoDBSession* session, int32_t flags, const char* path, const char* user,
                              const char* password, const char* charset);
TKvoDBStatus x509dbDeInitialize(TKvoDBSession session);
TKvoDBStatus x509dbGetObjectBLOB(TKvoDBSession session, int32_t objectClass, const char* idText, void* buffer,
                                 uint32_t* size, void* extra, int32_t reserved);
TKvoDBStatus x509dbGetObjectDescriptor(TKvoDBSession session, int32_t objectClass, const char* idText,
                                       TKvo509ObjInfoEx* record, void* extra, int32_t reserved);
TKvoDBStatus x509dbSelectObjects(TKvoDBSession session, const TKvo509ObjInfoEx* filter, int32_t ignoreCase,
                                 void* userContext, TKvoDBSelectRowFn row, int32_t passThrough,
                                 const char* sqlCondition);
TKvoDBStatus x509dbPutObject(TKvoDBSession session, const TKvo509ObjInfoEx* record, int32_t mode,
                             int32_t update);
TKvoDBStatus x509dbDeleteObject(TKvoDBSession session, int32_t objectClass, const char* idText);
TKvoDBStatus x509dbLoadRecords(TKvoDBSession session, const TKvoDBFilterInfoEx* filter, int32_t orderMode,
                               void* userContext, TKvoDBLoadRowFn row, uint32_t* counter,
                               const char* sqlCondition, int32_t flags);

#ifdef __cplusplus
} /* extern "C" */
#endif

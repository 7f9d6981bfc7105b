/* The certificate database record as clients and the database module exchange it: a size word, a
   64-bit used-field mask, the object class and 33 fixed-width fields (client form, 2409 bytes);
   the module form adds the object's DER reference and a 64-bit row ID; a module filter adds the
   range flags and eight date bounds. All integers little-endian, no padding. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the three forms, as the first word of each carries them. */
#define KVO_REC_CLIENT_SIZE    2409u
#define KVO_REC_MODULE_SIZE    2433u
#define KVO_FILTER_MODULE_SIZE 2469u

/* Widths of the text fields, the terminating NUL included. */
#define KVO_REC_TEXT_LONG  129
#define KVO_REC_TEXT_SHORT 65
#define KVO_REC_TEXT_UNZR  33

#pragma pack(push, 1)

/* Client form of a record. Texts are NUL-terminated code page 1251, cut to the width less one;
   dates are seconds since 1970 (UTC), 0 meaning absent. */
typedef struct TKvo509ObjInfo
{
    uint32_t Size;       /* 2409 from a client, 2433 in the module form, 2469 for a module filter */
    uint64_t UsedFields; /* bit n set: the field of used bit n holds a value (or is matched) */
    int32_t ObjectClass; /* PKI object class, 2 for a certificate */
    char SubjectCommonName[KVO_REC_TEXT_LONG];
    char SubjectOrganizationName[KVO_REC_TEXT_LONG];
    char SubjectOrganizationalUnitName[KVO_REC_TEXT_LONG];
    char SubjectUID[KVO_REC_TEXT_LONG];
    char IssuerCommonName[KVO_REC_TEXT_LONG];
    char IssuerOrganizationName[KVO_REC_TEXT_LONG];
    char IssuerOrganizationalUnitName[KVO_REC_TEXT_LONG];
    char IssuerSerialNumber[KVO_REC_TEXT_SHORT];
    char SubjectEMail[KVO_REC_TEXT_SHORT];
    char IssuerEMail[KVO_REC_TEXT_SHORT];
    char SerialNumber[KVO_REC_TEXT_SHORT];
    char IssuerUID[KVO_REC_TEXT_SHORT];
    char SubjectKeyID[KVO_REC_TEXT_SHORT];
    char IssuerKeyID[KVO_REC_TEXT_SHORT];
    int32_t NotBeforeDate;
    int32_t NotAfterDate;
    int32_t RevokationDate;
    int32_t RegistrationDate;
    int32_t Status;
    int32_t RevokeReason;
    int32_t Flags;
    char AlgorithmID[KVO_REC_TEXT_LONG];
    char ExternalUserID[KVO_REC_TEXT_LONG];
    char EDRPOUCode[KVO_REC_TEXT_SHORT];
    int32_t ObjectPofileID;
    char DRFOUCode[KVO_REC_TEXT_SHORT];
    char PSPNumber[KVO_REC_TEXT_SHORT];
    char TokenSerial[KVO_REC_TEXT_SHORT];
    char LockPassword[KVO_REC_TEXT_LONG];
    char CardID[KVO_REC_TEXT_SHORT];
    char Title[KVO_REC_TEXT_LONG];
    char Unzr[KVO_REC_TEXT_UNZR];
    char TelephoneNumber[KVO_REC_TEXT_LONG];
} TKvo509ObjInfo;

/* Module form: the client form, then the DER block's address widened to 64 bits, its length, a
   reserved word (0) and the row ID. */
typedef struct TKvo509ObjInfoEx
{
    TKvo509ObjInfo Info;
    uint64_t DerAddress;
    uint32_t DerLength;
    uint32_t Reserved;
    uint64_t RowID;
} TKvo509ObjInfoEx;

/* Module form of a search filter: the module record, the range flags and eight bounds (not-before
   from/to, not-after from/to, revocation from/to, registration from/to), seconds since 1970. */
typedef struct TKvoDBFilterInfoEx
{
    TKvo509ObjInfoEx Record;
    uint32_t RangeFlags;
    uint32_t Bounds[8];
} TKvoDBFilterInfoEx;

#pragma pack(pop)

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(TKvo509ObjInfo) == KVO_REC_CLIENT_SIZE, "client record size");
static_assert(sizeof(TKvo509ObjInfoEx) == KVO_REC_MODULE_SIZE, "module record size");
static_assert(sizeof(TKvoDBFilterInfoEx) == KVO_FILTER_MODULE_SIZE, "module filter size");
#endif

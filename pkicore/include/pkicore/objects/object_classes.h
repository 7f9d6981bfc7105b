// The registry of the PKI object classes: for each class number its class name, captions and
// default file extension, and the lookups by number, name and extension.
#pragma once

#include <pkicore/export.h>

/// One row of the registry. A null text is one the class does not have at all.
struct KvoClassDescriptor
{
    const char* className;
    const char* caption;
    const char* giCaption; ///< genitive caption
    const char* defExt;    ///< default file extension, without the dot
    const char* plural;    ///< plural caption
};

/// Number of rows; class numbers run from 0 to kKvoClassCount - 1.
constexpr int kKvoClassCount = 15;

/// Class numbers the other libraries test for.
enum TKvoClassNo : int {
    kcnASN1Base = 0,
    kcnBase = 1,
    kcnCertificate = 2,
    kcnRequest = 3,
    kcnPkcs12 = 4,
    kcnPkcs7 = 5,
    kcnCrl = 6,
    kcnNSPkcs7 = 7,
    kcnSignReq = 8,
    kcnRevReq = 9,
    kcnRevoked = 10,
    kcnReqCtx = 11,
    kcnSafeBag = 12,
    kcnMessage = 14,
};

/// The row of class n; null outside the table. The texts are static.
PKICORE_API const KvoClassDescriptor* getKvoDescriptor(int n);
/// Class name; "unknown" outside the table.
PKICORE_API const char* getKvoClassName(int n);
/// Caption, or the plural caption when plural is true; "unknown" outside the table. A class
/// without a plural caption gives null.
PKICORE_API const char* getKvoCaption(int n, bool plural);
/// Genitive caption; "unknown" outside the table.
PKICORE_API const char* getKvoGI_caption(int n);
/// Default file extension; null outside the table.
PKICORE_API const char* getKvoDef_ext(int n);
/// The first class whose name equals name ignoring case; -1 when none (or name is null).
PKICORE_API int getKvoClassType(const char* name);
/// The first class whose default extension equals ext (one leading dot skipped) ignoring case;
/// else 2 for "cer", -1 for anything else. An empty extension matches the first row without one.
PKICORE_API int getKvoClassTypeByExt(const char* ext);

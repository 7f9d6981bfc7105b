// Status codes of the service library: the layout of a 32-bit status code, the library's own
// facilities "CL" and "OS", and the library's negative result codes -201 to -253.
#pragma once

#include <cstdint>

namespace bxl {

// A status code: bits 31-30 severity (3 error), bits 28-20 facility, bits 19-0 the code within it.
inline constexpr uint32_t kFacilityMask = 0x1FF00000u;
inline constexpr uint32_t kCodeMask = 0x000FFFFFu;
inline constexpr uint32_t kSeverityError = 0xC0000000u;

/// Facility "CL": the library's own result codes as status codes.
inline constexpr uint32_t kFacilityCL = 0x00400000u;
/// Facility "OS": failed run-time and system calls, carrying errno.
inline constexpr uint32_t kFacilityOS = 0x01000000u;

/// The facility key of a status code.
constexpr uint32_t facilityOf(uint32_t status)
{
    return status & kFacilityMask;
}
/// True for a failure: at least 0xC0000000 read as unsigned.
constexpr bool isFailure(uint32_t status)
{
    return status >= kSeverityError;
}
/// The "CL" status code of a library result code c (negative): -204 gives 0xC04000CC.
constexpr uint32_t clStatus(int32_t c)
{
    return kSeverityError | kFacilityCL | (static_cast<uint32_t>(-static_cast<int64_t>(c)) & kCodeMask);
}
/// The "OS" status code of a C run-time error number.
constexpr uint32_t osStatus(int err)
{
    return kSeverityError | kFacilityOS | (static_cast<uint32_t>(err) & kCodeMask);
}

// The library's result codes. Functions of the service library return 0 or one of these.
inline constexpr int32_t kHeaderCorrupt = -201;
inline constexpr int32_t kHeaderRead = -202;
inline constexpr int32_t kHeaderWrite = -203;
inline constexpr int32_t kFileOpen = -204;
inline constexpr int32_t kFileNotOpen = -205;
inline constexpr int32_t kBadDataId = -206;
inline constexpr int32_t kBadHeaderSignature = -207;
inline constexpr int32_t kFileNotFound = -208;
inline constexpr int32_t kFileExists = -209;
inline constexpr int32_t kNotInitialized = -210;
inline constexpr int32_t kCipherBlockSize = -211;
inline constexpr int32_t kCipherBufferSmall = -212;
inline constexpr int32_t kDataCorrupt = -213;
inline constexpr int32_t kBadRecordNumber = -214;
inline constexpr int32_t kRecordSave = -215;
inline constexpr int32_t kRecordRead = -216;
inline constexpr int32_t kRecordDeleted = -217;
inline constexpr int32_t kBadHeaderDataType = -218;
inline constexpr int32_t kObjectBusy = -219;
inline constexpr int32_t kCryptoLibrary = -220;
inline constexpr int32_t kRecordNotFound = -221;
inline constexpr int32_t kIndexFileNotFound = -222;
inline constexpr int32_t kBadIndexFileRef = -223;
inline constexpr int32_t kDataFileNotInitialized = -224;
inline constexpr int32_t kSearchKeyExists = -225;
inline constexpr int32_t kBadStorageKey = -226;
inline constexpr int32_t kRecordExists = -227;
inline constexpr int32_t kBadRecordSize = -228;
inline constexpr int32_t kUnnamed229 = -229; // its text is empty
inline constexpr int32_t kStreamReadOnly = -230;
inline constexpr int32_t kStreamWriteOnly = -231;
inline constexpr int32_t kBlockCorrupt = -232;
inline constexpr int32_t kUnpackBlock = -233;
inline constexpr int32_t kBadDataSize = -234;
inline constexpr int32_t kBadDataFormat = -235;
inline constexpr int32_t kBackupCopy = -236;
inline constexpr int32_t kDataRead = -237;
inline constexpr int32_t kDataWrite = -238;
inline constexpr int32_t kFilePartsMissing = -239;
inline constexpr int32_t kFileNameTooLong = -240;
inline constexpr int32_t kEmailTooLong = -241;
inline constexpr int32_t kClassNotRegistered = -242;
inline constexpr int32_t kDataMissing = -243;
inline constexpr int32_t kFileLock = -244;
inline constexpr int32_t kFileUnlock = -245;
inline constexpr int32_t kNoVerifyKey = -246;
inline constexpr int32_t kReceiptMismatch = -247;
inline constexpr int32_t kReceiptedMessageNotFound = -248;
inline constexpr int32_t kNotSupported = -249;
inline constexpr int32_t kBadObjectPath = -250;
inline constexpr int32_t kSharingViolation = -251;
inline constexpr int32_t kAccessDenied = -252;
inline constexpr int32_t kMemoryAccess = -253;

/// The range of the library's result codes.
inline constexpr int32_t kFirstCode = kMemoryAccess;
inline constexpr int32_t kLastCode = kHeaderCorrupt;

} // namespace bxl
